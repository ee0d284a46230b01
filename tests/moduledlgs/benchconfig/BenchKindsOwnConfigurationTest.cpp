// After a complete "Justierung" on the bench the running program starts with
// MORVALINK_INSTRUMENTS=sim, dialog, record and module hold their own
// configuration again, and the dialog shows it.
#include <QApplication>
#include <QPaintEvent>

#include "grid/GridParts.h"
#include "moduledlgs/calibration/BenchKindsFixture.h"
#include "modulegrids/ModuleGrid.h"
#include "platform/Numbers.h"

namespace {

// The texts of a dialog's grids, all but the live column ("Anzeige").
std::vector<std::string> GridTexts(QDialog& dialog)
{
    std::vector<std::string> texts;
    for (CModuleGrid* grid : dialog.findChildren<CModuleGrid*>()) {
        for (int32_t col = 0; col < grid->GetColumnCount(); ++col) {
            QString heading;
            grid->GetCellText(col, -1, &heading);
            if (heading == QStringLiteral("Anzeige"))
                continue;
            for (int32_t row = 0; row < grid->GetRowCount(); ++row) {
                QString text;
                grid->GetCellText(col, row, &text);
                texts.push_back(std::to_string(col) + "/" + std::to_string(row) + " " + text.toStdString());
            }
        }
    }
    return texts;
}

// What a channel record holds of its configuration (not its live values).
std::vector<std::string> RecordFields(const CModule& module)
{
    std::vector<std::string> fields;
    for (int n = 0; n < module.GetChannelCount(); ++n) {
        const CModuleChannel& ch = module.ChannelTable().Channel(n);
        fields.push_back(platform::FormatC("%d: on %d range %d rate %d supply %d offset %.9g scale %.9g unit ", n,
                                           ch.GetFlags(), ch.GetRangeCode(), ch.GetSampleRateCode(),
                                           ch.GetSensorSupply(), ch.GetOffset(), ch.GetScale()) +
                         ch.GetUnit());
    }
    return fields;
}

// Which parts of its grids' cell areas a shown dialog repaints.
class PaintedCells : public QObject {
public:
    void Watch(QDialog& dialog)
    {
        for (CModuleGrid* grid : dialog.findChildren<CModuleGrid*>()) {
            grid->GetCellArea()->installEventFilter(this);
            m_regions[grid->GetCellArea()] = QRegion();
        }
    }
    void Clear()
    {
        for (auto& [area, region] : m_regions)
            region = QRegion();
    }
    // True when every cell area painted all of itself since Clear.
    bool AllRepainted() const
    {
        for (const auto& [area, region] : m_regions)
            if (!region.contains(area->rect()))
                return false;
        return true;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            m_regions[static_cast<QWidget*>(watched)] += static_cast<QPaintEvent*>(event)->region();
        return false;
    }

private:
    std::map<QWidget*, QRegion> m_regions;
};

// After a complete run the dialog, the record and the module hold the
// module's own configuration again, not the run's calibration set-up; the
// grids show it on the screen, not only in their cells.
struct OwnConfiguration {
    const char* name;
    const char* setUp;
    int serial;
    const char* designation;
};

class BenchKindsOwnConfiguration : public BenchKindsFixture, public ::testing::WithParamInterface<OwnConfiguration> {};

TEST_P(BenchKindsOwnConfiguration, ComesBackInDialogRecordAndModuleAfterACompleteRun)
{
    const OwnConfiguration& kind = GetParam();
    Start(TestDataQ(kind.setUp), kind.serial);
    sim::SimCcpModule* dut = SimModule(kind.serial);
    ASSERT_NE(dut, nullptr);
    const CModule* module = g_pConfiguration->GetModule(FindModuleBySerial(kind.serial));
    ASSERT_NE(module, nullptr);
    const uint32_t tableBytes = static_cast<uint32_t>(dut->Config().channelRecords) * 76;
    const std::vector<std::string> fields = RecordFields(*module);
    const std::vector<uint8_t> memory = dut->Memory().Bytes(dut->Config().channelAddress, tableBytes);
    std::vector<std::string> opened, ended;
    QDialog* dialog = nullptr;
    PaintedCells painted;
    bool repainted = false;
    RunJustierung(
        Path(QString::fromLatin1(kind.designation) + QStringLiteral(".html")), QStringLiteral("Justierung"),
        [&] {
            // What the run asked to be painted, as the event loop after it paints.
            QApplication::processEvents();
            repainted = painted.AllRepainted();
            ended = GridTexts(*dialog);
        },
        [&](QDialog& d) {
            dialog = &d;
            opened = GridTexts(d);
            painted.Watch(d);
            d.show();
            // The first paint of the shown dialog, then only what follows counts.
            for (int i = 0; i < 100 && !painted.AllRepainted(); ++i)
                QApplication::processEvents();
            ASSERT_TRUE(painted.AllRepainted());
            painted.Clear();
        });
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(ended, opened);
    EXPECT_TRUE(repainted) << "the grids still show the run's set-up";
    EXPECT_EQ(RecordFields(*module), fields);
    EXPECT_EQ(dut->Memory().Bytes(dut->Config().channelAddress, tableBytes), memory);
    // The run's one message says it ended.
    ASSERT_EQ(Boxes().size(), 1u) << ::testing::PrintToString(Boxes());
    EXPECT_EQ(Boxes()[0].rfind("Calibration Done", 0), 0u) << Boxes()[0];
}

const OwnConfiguration kOwnConfigurations[] = {
    {"Analog", "/calibration/bench.vdr", 12, "Quvena8"},     {"Counter", "/calibration/bench.vdr", 22, "Wembrok8"},
    {"Universal", "/moduledlgs/demo.vdr", 44, "Universal7"}, {"Mixed", "/moduledlgs/demo.vdr", 52, "MixQuv4Wmb4"},
    {"StrainGauge", "/moduledlgs/demo.vdr", 51, "DMS8"},
};

INSTANTIATE_TEST_SUITE_P(Kinds, BenchKindsOwnConfiguration, ::testing::ValuesIn(kOwnConfigurations),
                         [](const ::testing::TestParamInfo<OwnConfiguration>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
