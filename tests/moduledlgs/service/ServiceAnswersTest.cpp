// The service dialogs say what the module answered, on both families: a
// first-family module of the demo set-up and a second-family module, each
// simulated on the virtual bus, in fake time.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "ServiceFixture.h"
#include "SimBus.h"
#include "app/SimulatedBusAppTest.h"
#include "app/shell/ShellDlgSupport.h"
#include "common/TestPaths.h"
#include "model/Module.h"
#include "moduledlgs/ModuleServiceDlg.h"
#include "platform/Clock.h"

namespace {

using namespace servicetest;
using shelltest::Click;
using shelltest::Item;

enum : int {
    kDataRead = 1089,
    kDataWrite = 1090,
    kDataWriteFlag = 1351,
    kDataValue = 1120,
    kDataAddress = 1154,
    kDataType = 1356,
};

struct Family {
    const char* name;
    const char* setUp;
    int serial;
    const char* serialWord; // the serial word at header + 8, most significant byte first
};

class ServiceAnswers : public SimulatedBusAppTest, public ::testing::WithParamInterface<Family> {
protected:
    void StartOn(const Family& f)
    {
        StartOnSimulatedBus(TestDataQ(f.setUp), f.serial);
        g_nStartMode = 1;
        prompts.Clear();
    }
    static void Silence(int serial)
    {
        for (sim::SimCcpModule* m : sim::SimBus::Instance().CcpModules())
            if (m->Config().station == serial)
                m->Faults().silent = true;
        for (sim::SimXcpModule* m : sim::SimBus::Instance().XcpModules())
            if (static_cast<int>(m->Config().serial) == serial)
                m->Faults().silent = true;
    }
    static void SetText(QDialog& d, int id, const QString& text) { Item<QLineEdit>(d, id)->setText(text); }
    static QString Text(QDialog& d, int id) { return Item<QLineEdit>(d, id)->text(); }
    void RunService(std::function<void(QDialog&)> script)
    {
        dialogs.execScripts.push_back(std::move(script));
        CModuleServiceDlg::RunFor(view->GetSelectedModule(), nullptr);
    }

    platform::FakeClock clock{1000};
    platform::ScopedClock scopedClock{clock};
};

// "Daten lesen" of a module that does not answer: no value of an earlier read
// stays in "Wert", and a message says that the read failed; so does a failed
// write and a flag that could not be set.
TEST_P(ServiceAnswers, FailedDataTransfersAreShownAndNoOldValueStays)
{
    const Family& f = GetParam();
    StartOn(f);
    const std::string serial = std::to_string(f.serial);
    RunService([&](QDialog& service) {
        dialogs.execScripts.push_back([&](QDialog& d) {
            Item<QComboBox>(d, kDataType)->setCurrentIndex(1);
            SetText(d, kDataAddress, QStringLiteral("81B08"));
            Click(d, kDataRead);
            EXPECT_EQ(Text(d, kDataValue), QString::fromLatin1(f.serialWord));
            EXPECT_TRUE(prompts.BoxTexts().empty()) << prompts.BoxTexts().front();
            Silence(f.serial);
            Click(d, kDataRead);
            EXPECT_EQ(Text(d, kDataValue), QString());
            SetText(d, kDataValue, QStringLiteral("1234"));
            Click(d, kDataWrite);
            Click(d, kDataWriteFlag);
        });
        Click(service, kData);
    });
    EXPECT_EQ(
        prompts.BoxTexts(),
        (std::vector<std::string>{"Modul " + serial + ": 2 Byte an Adresse 81B08 konnten nicht gelesen werden.",
                                  "Modul " + serial + ": 2 Byte an Adresse 81B08 konnten nicht geschrieben werden.",
                                  "Write-Flag konnte nicht richtig gesetzt werden(, Kommando konnte vielleicht nicht "
                                  "(richtig) ausgef\xFChrt werden)."}));
}

INSTANTIATE_TEST_SUITE_P(Families, ServiceAnswers,
                         ::testing::Values(Family{"Ccp", "/moduledlgs/demo.vdr", 12, "C00"},
                                           Family{"Xcp", "/moduledlgs/xcp_analog.vdr", 4711, "6712"}),
                         [](const auto& info) { return std::string(info.param.name); });

using XcpIdentifierAnswers = ServiceAnswers;

// "Xcp Identifier übernehmen" says whether the module confirmed the write.
TEST_F(XcpIdentifierAnswers, TakingTheIdentifiersShowsTheModulesConfirmation)
{
    StartOn({"Xcp", "/moduledlgs/xcp_analog.vdr", 4711, ""});
    RunService([&](QDialog& d) {
        SetText(d, kMaster, QStringLiteral("C001267"));
        SetText(d, kSlave, QStringLiteral("14001267"));
        Click(d, kTakeIds);
        EXPECT_EQ(AnswerLine(d),
                  QStringLiteral("Xcp Identifier \u00FCbernommen (Master C001267, Slave 14001267): Modul 4711 hat den "
                                 "Schreibvorgang best\u00E4tigt."));
        Silence(4711);
        Click(d, kTakeIds);
        EXPECT_EQ(AnswerLine(d),
                  QStringLiteral("Xcp Identifier: Modul 4711 hat den Schreibvorgang nicht best\u00E4tigt."));
    });
    // The bus layer's own failure box, then the dialog's.
    EXPECT_EQ(prompts.BoxTexts(),
              (std::vector<std::string>{"Download fehlgeschlagen!",
                                        "Fehler bei der Kommunikation, Ergebnis des Neusetzens bitte \xFC"
                                        "berpr\xFC"
                                        "fen."}));
}

} // namespace
