// "Justierung" of the module dialog (service mode) on a module of a kind that
// names another in its row (tests/common/ExtraKinds.h) goes where it goes for
// that kind: the same checks and messages, the same start dialog. Every
// module of one set-up simulated on the bus, the start dialog cancelled.
#include <QPushButton>
#include <fstream>
#include <set>

#include "app/SimulatedBusAppTest.h"
#include "common/ExtraKinds.h"
#include "common/KindPairs.h"
#include "common/KindRowCheck.h"
#include "model/Module.h"
#include "moduledlgs/MixModuleDlg.h"
#include "moduledlgs/ModuleDlg.h"
#include "moduledlgs/Pt100ModuleDlg.h"
#include "moduledlgs/UniversalModuleDlg.h"
#include "platform/Clock.h"

namespace {

// The dialogs' "Justierung" buttons (the mixed dialog's shares the common id).
const std::set<int> kCalibrationButtons = {IDC_MODDLG_CALIBRATE, IDC_MIX_CALIBRATE, IDC_PT100_CALIBRATE,
                                           IDC_UNIVERSAL_CALIBRATE};

struct Dispatched {
    testutil::DesignationPair names;
    int mySerial;
    int ourSerial;
};

class CalibrationOfANamedKind : public SimulatedBusAppTest {
protected:
    // One module of each designation, a serial each, in one set-up.
    QString WriteSetUp(std::vector<Dispatched>& pairs)
    {
        int serial = 200;
        std::string text = "[TAV_KONF]\r\nCCP_VERSION = 201\r\nMODUL_ADRESSE = 81b00\r\nKANAL_ADRESSE = 81c00\r\n"
                           "CRO_ID = 667\r\nDTO_ID = 7e1\r\nTIME_OUT = 10\r\nCAN_BUS_BAUDRATE = 500000\r\n"
                           "ACTIVE_CAN_HARDWARE = 1\r\n\r\n";
        for (const testutil::DesignationPair& p : testutil::ResemblingDesignations({"", "8"})) {
            Dispatched d{p, serial, serial + 1};
            serial += 2;
            const std::pair<std::string, int> modules[] = {{p.mine, d.mySerial}, {p.ours, d.ourSerial}};
            for (const auto& [designation, number] : modules)
                text += testutil::Swapped(testutil::Section(*testutil::Filled(designation, 1300, number)), "[S]",
                                          "[MODUL_" + std::to_string(number) + "_" + designation + "]") +
                        "\r\n";
            pairs.push_back(d);
        }
        const QString path = Path("named.vdr");
        std::ofstream(path.toStdString(), std::ios::binary | std::ios::trunc) << text;
        return path;
    }

    // What "Justierung" of the module's dialog showed: the dialog, its
    // calibration buttons, then per button the windows and messages.
    std::string Dispatch(int serial)
    {
        const int index = FindModuleBySerial(serial);
        if (index < 0)
            return "no module " + std::to_string(serial);
        view->Grid()->MoveToRow(view->Grid()->ModuleToRow(index));
        prompts.Clear();
        dialogs.execTitles.clear();
        std::string out;
        dialogs.execScripts.push_back([&](QDialog& d) {
            out += d.metaObject()->className();
            for (int id : kCalibrationButtons) {
                auto* button = d.findChild<QPushButton*>(QString::number(id));
                if (button == nullptr)
                    continue;
                out += "\nbutton " + std::to_string(id) + ":";
                dialogs.execScripts.push_back([&out](QDialog& start) {
                    out += " start dialog " + start.windowTitle().toStdString();
                    start.reject();
                });
                button->click();
                dialogs.execScripts.clear();
                for (const auto& box : prompts.Boxes())
                    out += " box " + box.text;
                prompts.Clear();
            }
        });
        view->Button(IDC_CHANNEL_SETTINGS)->click();
        dialogs.execScripts.clear();
        for (const QString& title : dialogs.execTitles)
            out += "\nwindow " + title.toStdString();
        for (const auto& box : prompts.Boxes())
            out += "\nbox " + box.text;
        return out;
    }
};

TEST_F(CalibrationOfANamedKind, GoesWhereItGoesForTheKindItNames)
{
    std::vector<Dispatched> pairs;
    const QString path = WriteSetUp(pairs);
    platform::FakeClock clock;
    platform::ScopedClock scoped(clock);
    StartOnSimulatedBus(path, pairs.front().ourSerial);
    g_nStartMode = 1; // service mode: the dialogs show "Justierung"
    int started = 0;
    for (const Dispatched& d : pairs) {
        const std::string expected = Dispatch(d.ourSerial);
        const std::string answered = testutil::Swapped(d.names.AsOurs(Dispatch(d.mySerial)), std::to_string(d.mySerial),
                                                       std::to_string(d.ourSerial));
        EXPECT_EQ(answered, expected) << d.names.mine << " against " << d.names.ours;
        started += expected.find("start dialog") != std::string::npos ? 1 : 0;
    }
    // The analog, PT100, analog sensor, universal, mixed, counter and strain-gauge calibrations at least.
    EXPECT_GE(started, 7);
}

} // namespace
