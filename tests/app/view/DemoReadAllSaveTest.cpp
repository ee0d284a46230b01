// "Alle Lesen" and "Speichern" on each shipped demo whose modules are
// simulated from that very file (MORVALINK_CAN=...:sim=FILE, as `make run`
// starts it): the modules hold what the set-up says, so the saved file is the
// one that was opened, byte for byte, but for the fields a read itself sets
// (each listed below with its reason).
#include <QPushButton>
#include <QStringList>
#include <ostream>
#include <string>
#include <vector>

#include "app/MainFrame.h"
#include "app/SimulatedBusAppTest.h"
#include "common/ProgramThreadClock.h"
#include "common/TestPaths.h"
#include "model/Module.h"

namespace {

// A key line a read changes: its new value, or dropped when `value` is null.
struct ReadChange {
    const char* section;
    const char* key;
    const char* value;
};

struct DemoCase {
    const char* name;
    const char* file;
    int selectSerial;
    std::vector<ReadChange> changes;
};

void PrintTo(const DemoCase& c, std::ostream* os)
{
    *os << c.file;
}

// A first-family module has no channel types of its own: a read derives
// each channel's type from the second-type bit of its flag byte, and both
// types of a module spoken to over CCP are 0. A type the grid gave (2, an
// analog channel switched on) comes back as 0, and the save leaves out the
// CHANNEL_TYPE_n key of a type 0.
std::vector<ReadChange> CcpChannelTypesDropped(const char* section, int channels)
{
    std::vector<ReadChange> changes;
    static const char* const kKeys[] = {"CHANNEL_TYPE_1",  "CHANNEL_TYPE_2",  "CHANNEL_TYPE_3",  "CHANNEL_TYPE_4",
                                        "CHANNEL_TYPE_5",  "CHANNEL_TYPE_6",  "CHANNEL_TYPE_7",  "CHANNEL_TYPE_8",
                                        "CHANNEL_TYPE_9",  "CHANNEL_TYPE_10", "CHANNEL_TYPE_11", "CHANNEL_TYPE_12",
                                        "CHANNEL_TYPE_13", "CHANNEL_TYPE_14", "CHANNEL_TYPE_15", "CHANNEL_TYPE_16"};
    for (int n = 0; n < channels; ++n)
        changes.push_back({section, kKeys[n], nullptr});
    return changes;
}

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file with the changes applied: each named key line of its section
// takes the new value or goes. A change whose line is missing fails.
QByteArray Expected(const QByteArray& original, const std::vector<ReadChange>& changes)
{
    QStringList lines = QString::fromLatin1(original).split(QStringLiteral("\r\n"));
    for (const ReadChange& c : changes) {
        const QString section = QStringLiteral("[%1]").arg(QLatin1String(c.section));
        const QString prefix = QLatin1String(c.key) + QStringLiteral(" = ");
        bool inSection = false, found = false;
        for (int i = 0; i < lines.size() && !found; ++i) {
            if (lines[i].startsWith(QLatin1Char('[')))
                inSection = lines[i] == section;
            else if (inSection && lines[i].startsWith(prefix)) {
                found = true;
                if (c.value)
                    lines[i] = prefix + QLatin1String(c.value);
                else
                    lines.removeAt(i);
            }
        }
        EXPECT_TRUE(found) << c.section << " " << c.key;
    }
    return lines.join(QStringLiteral("\r\n")).toLatin1();
}

// The lines that differ, section by section, for the failure message.
std::string LineDiff(const QByteArray& want, const QByteArray& got)
{
    const QStringList a = QString::fromLatin1(want).split(QStringLiteral("\r\n"));
    const QStringList b = QString::fromLatin1(got).split(QStringLiteral("\r\n"));
    std::string out;
    QString section;
    int shown = 0;
    for (int i = 0, j = 0; (i < a.size() || j < b.size()) && shown < 60; ++shown) {
        if (i < a.size() && j < b.size() && a[i] == b[j]) {
            if (a[i].startsWith(QLatin1Char('[')))
                section = a[i];
            ++i, ++j;
            --shown;
            continue;
        }
        // A line only one side has: skip it on that side when the other's next line matches.
        if (i < a.size() && (j >= b.size() || b.indexOf(a[i], j) < 0)) {
            out += section.toStdString() + " - " + a[i].toStdString() + "\n";
            ++i;
        } else {
            out += section.toStdString() + " + " + b[j].toStdString() + "\n";
            ++j;
        }
    }
    return out;
}

class DemoReadAllSave : public SimulatedBusAppTest, public ::testing::WithParamInterface<DemoCase> {
protected:
    // "Alle Lesen" as clicked: no message, and every module on the bus was
    // read (the data logger is none). Then "Speichern"; what it wrote.
    QByteArray ReadAllAndSave()
    {
        prompts.Clear();
        view->Button(IDC_READ_ALL)->click();
        std::string boxes;
        for (const auto& box : prompts.Boxes())
            boxes += box.text + "\n";
        EXPECT_TRUE(prompts.Boxes().empty()) << boxes;
        for (int i = 0; i < g_pConfiguration->GetModuleCount(); ++i) {
            const CModule& m = *g_pConfiguration->GetModule(i);
            if (m.GetDesignation() != "VanDrel") {
                EXPECT_EQ(m.IsInSync(), 1) << m.GetDesignation();
            }
        }
        app->GetMainFrame()->Action(ID_FILE_SAVE)->trigger();
        EXPECT_TRUE(prompts.Boxes().empty()) << prompts.Boxes()[0].text;
        EXPECT_FALSE(app->GetDocument()->IsModified());
        return FileBytes(Path("cfg/demo.vdr"));
    }

    ProgramThreadClock clock;
    platform::ScopedClock scopedClock{clock};
};

TEST_P(DemoReadAllSave, SavesTheFileItOpenedButForWhatAReadSets)
{
    const DemoCase& demo = GetParam();
    StartOnSimulatedBus(TestDataQ(demo.file), demo.selectSerial);
    const QByteArray original = FileBytes(Path("cfg/demo.vdr"));
    ASSERT_FALSE(original.isEmpty());
    const QByteArray saved = ReadAllAndSave();
    const QByteArray expected = Expected(original, demo.changes);
    EXPECT_TRUE(saved == expected) << LineDiff(expected, saved);
}

// Every second-family kind, each with extras other than the loader's
// defaults (the filter records count from firmware 4800 on; a clock module
// keeps no flow record in the file): the modules made from the file hold them, so "Alle Lesen" takes
// over what the file says and the next save writes the same file.
TEST_F(DemoReadAllSave, EverySecondFamilyKindKeepsItsExtras)
{
    const QString source = Path("kinds.vdr");
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const auto module = [](int serial, const char* name, int product, const char* extras) {
            return QStringLiteral("[MODUL_%1_%2]\r\nMODUL_NAME = %2\r\nMODUL_VERSIONSNUMMER = %1\r\n"
                                  "PRODUCT_NUMBER = %3\r\nMEASCALIBPROTOCOLTYPE = 2\r\nTRANSPORTLAYERTYPE = 1\r\n"
                                  "XCPMASTERADDR = %4\r\nXCPSLAVEADDR = %5\r\n%6\r\n")
                .arg(serial)
                .arg(QLatin1String(name))
                .arg(product)
                .arg(0x0C000000 + serial)
                .arg(0x14000000 + serial)
                .arg(QLatin1String(extras))
                .toLatin1();
        };
        f.write("[TAV_KONF]\r\nMODUL_ADRESSE = 81b00\r\nKANAL_ADRESSE = 81c00\r\n\r\n");
        f.write(module(4701, "VOSK_Dobrix8HTL", 730421, "LED_INTENSITY = 33\r\nFABPARAM_OPTIONS = 6\r\n"));
        f.write(module(4702, "VOSK_Quvena4", 730418,
                       "VERSION = 4800\r\nLED_INTENSITY = 77\r\nFABPARAM_OPTIONS = -2147483643\r\n"
                       "AC_HIGH_WATER_MARK_1 = 5000\r\nAC_LOW_WATER_MARK_1 = -5000\r\nAC_DENOISE_1 = 3\r\n"
                       "AC_PREDIVIDER_2 = 4\r\nAC_TIMEOUT_3 = 1500\r\nAC_FILTER_4 = 7\r\n"
                       "FILTER_NAME_3 = Eigenfilter\r\nFILTER_PERCENT_3 = -20\r\nFILTER_NAME_16 = Aus\r\n"));
        f.write(module(4703, "VOSK_FlowRate", 731620,
                       "LED_INTENSITY = 12\r\nFABPARAM_OPTIONS = 1\r\nFL_WEIGHT_OF_LAST_SAMPLED_1 = 0.25\r\n"
                       "FL_MIN_WEIGHT_OF_LAST_SAMPLE_1 = 0.125\r\nFL_CUT_OFF_TIME_1 = 700\r\n"));
        f.write(module(4704, "VOSK_CAN_Clock", 731621, "LED_INTENSITY = 9\r\nFABPARAM_OPTIONS = 2\r\n"));
    }
    StartOnSimulatedBus(source, 4702);
    app->GetMainFrame()->Action(ID_FILE_SAVE)->trigger();
    const QByteArray opened = FileBytes(Path("cfg/demo.vdr"));
    // The loader took the extras (else the comparison below proves nothing).
    for (const char* line :
         {"LED_INTENSITY = 33\r\n", "FABPARAM_OPTIONS = 6\r\n", "LED_INTENSITY = 77\r\n",
          "FABPARAM_OPTIONS = -2147483643\r\n", "AC_HIGH_WATER_MARK_1 = 5000\r\n", "AC_PREDIVIDER_2 = 4\r\n",
          "FILTER_NAME_3 = Eigenfilter\r\n", "FILTER_PERCENT_3 = -20\r\n", "FILTER_NAME_16 = Aus\r\n",
          "LED_INTENSITY = 12\r\n", "FL_WEIGHT_OF_LAST_SAMPLED_1 = 0.250000\r\n", "FL_CUT_OFF_TIME_1 = 700\r\n",
          "LED_INTENSITY = 9\r\n", "FABPARAM_OPTIONS = 2\r\n"})
        EXPECT_TRUE(opened.contains(line)) << line;
    ASSERT_EQ(g_pConfiguration->GetModuleCount(), 4);
    const QByteArray saved = ReadAllAndSave();
    EXPECT_TRUE(saved == opened) << LineDiff(opened, saved);
}

std::vector<ReadChange> Joined(std::vector<std::vector<ReadChange>> parts)
{
    std::vector<ReadChange> all;
    for (auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

INSTANTIATE_TEST_SUITE_P(Demos, DemoReadAllSave,
                         ::testing::Values(DemoCase{"Small", "/demo.vdr", 4711,
                                                    CcpChannelTypesDropped("MODUL_12_ZEB_Quvena4HT", 4)},
                                           DemoCase{"Rich", "/moduledlgs/demo.vdr", 12,
                                                    Joined({CcpChannelTypesDropped("MODUL_12_ZEB_Quvena8", 8)})}),
                         [](const ::testing::TestParamInfo<DemoCase>& info) { return std::string(info.param.name); });

} // namespace
