// Morvalink: configuration of CAN measurement systems.
#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <clocale>
#include <cstdio>

#include "SimBus.h"
#include "SimInstruments.h"
#include "SimLiveFramePump.h"
#include "app/AppHooks.h"
#include "app/KonfigViewForm.h"
#include "app/ServicePassword.h"
#include "app/TAV_KonfigApp.h"
#include "calibration/ReportTemplates.h"
#include "calibration/ThermoAutoAdjust.h"
#include "candrv/StandIns.h"
#include "platform/SerialDevice.h"
#include "widgets/AppSettings.h"

int main(int argc, char** argv)
{
    // "-set_service_password": stores the password read from standard input
    // and ends. It needs no display, so it runs before any window system is asked for.
    {
        QCoreApplication core(argc, argv);
        const int passwordSet = RunSetServicePasswordSwitch(QCoreApplication::arguments(), stdin, stderr);
        if (passwordSet >= 0)
            return passwordSet;
    }

    QApplication qapp(argc, argv);
    // QApplication has put the C library into the user's locale; files and
    // instruments need the point as decimal separator, so numbers go back to "C".
    std::setlocale(LC_NUMERIC, "C");

    // The simulated modules of MORVALINK_CAN's "sim=FILE" join the virtual bus
    // before any configuration opens it. A malformed value was reported by the
    // stand-ins already.
    // (The no-hardware warning names that one.) A simulation file that could
    // not be read leaves the hardware without modules: shown at start-up.
    std::string simError = sim::AttachSimulatedModulesFromEnvironment();
    if (simError == candrv::CurrentSetup().error)
        simError.clear();
    if (!simError.empty())
        std::fprintf(stderr, "%s\n", simError.c_str());

    // Instrument ports and report templates from the settings; the simulated
    // instruments of MORVALINK_INSTRUMENTS=sim take their COM numbers over.
    {
        auto settings = OpenAppSettings();
        platform::SetComDevicePrefix(settings->value("Settings/SerialDevicePrefix").toString().toStdString());
        const QString reports = settings->value("Settings/ReportTemplateFolder").toString();
        if (!reports.isEmpty())
            SetReportTemplateFolder(reports.toStdString());
        // Production files default to the program's data folder of this user,
        // never to a folder others can write to.
        QString production = settings->value("Settings/ProductionDataFolder").toString();
        if (production.isEmpty())
            production = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + '/' +
                         QString::fromLatin1(kSettingsOrganisation) + '/' + QString::fromLatin1(kSettingsApplication);
        SetProductionDataFolder(production.toStdString());
        settings->beginGroup("SerialPorts");
        for (const QString& key : settings->childKeys()) {
            bool ok = false;
            const int com = key.mid(3).toInt(&ok);
            if (key.startsWith("COM", Qt::CaseInsensitive) && ok)
                platform::SetComDeviceOverride(com, settings->value(key).toString().toStdString());
        }
    }
    std::string instrumentError;
    auto instruments = sim::StartSimulatedInstrumentsFromEnvironment(&instrumentError);
    if (!instrumentError.empty())
        std::fprintf(stderr, "%s\n", instrumentError.c_str());

    QTimer liveFrames;
    sim::StartLiveFramePump(liveFrames);

    const std::unique_ptr<CAppHooks> hooks = InstallAppHooks(AppFront::Windows);
    AppStartOptions options = AppStartOptions::FromProcess();
    options.startWarning = simError;
    options.createView = [](CTAV_KonfigApp& app) -> IKonfigView* { return new CTAV_KonfigView(app); };
    int code = 0;
    {
        CTAV_KonfigApp app(std::move(options));
        if (app.InitInstance() && !app.QuitPosted())
            app.SetFrameworkExitCode(qapp.exec());
        code = app.ExitInstance();
        liveFrames.stop();
        // The application's end closes the second-family sessions: the
        // simulated modules are still there to answer (a DISCONNECT into a bus
        // without them waits out every time-out, seconds for a large set-up).
    }
    // The bench's senders use the simulated modules: they stop first. The
    // simulated modules leave the virtual bus while it still exists: as
    // statics they would be destroyed after it and wait on its lock forever.
    instruments.reset();
    sim::SimBus::Instance().Clear();
    return code;
}
