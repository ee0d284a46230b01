#pragma once
// A newcomer's tour of the dialogs on the demo set-up: the channel dialog of
// every module kind, the main window's buttons and the menus' dialogs, each
// run through the test's dialog scripts, with the manual's chapter of each.
#include <QString>
#include <map>

#include "app/KonfigViewForm.h"
#include "app/MainFrame.h"
#include "common/TestPaths.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "moduledlgs/ModuleDlgViewTest.h"

namespace dialogtour {

class DialogTourTest : public moduledlgs_test::ModuleDlgViewTest {
protected:
    QString SourceFile() const override { return TestDataQ("/moduledlgs/demo.vdr"); }

    // Queues what runs on the next `count` dialogs; `module` is the module's
    // designation for a channel dialog, else empty.
    virtual void QueueNext(int count, const QString& module) = 0;

    // Opens every dialog of the tour once (two for "Modulbaudrate": the
    // password dialog first). The menus' service dialogs need start mode 1.
    void RunTour()
    {
        for (int index = 0; index < g_pConfiguration->GetModuleCount(); ++index) {
            const CModule& module = *g_pConfiguration->GetModule(index);
            Select(module.GetSerialNumber());
            QueueNext(1, QString::fromStdString(module.GetDesignation()));
            view->Button(IDC_CHANNEL_SETTINGS)->click();
            dialogs.execScripts.clear();
            prompts.Clear();
        }
        // The main window's buttons and the menus' dialogs, on the analog module.
        Select(12);
        CMainFrame* frame = app->GetMainFrame();
        const auto command = [&](int id, int count = 1) {
            QueueNext(count, {});
            frame->RunCommand(id);
            dialogs.execScripts.clear();
            prompts.Clear();
        };
        QueueNext(1, {});
        view->Button(IDC_GLOBAL_SETTINGS)->click();
        QueueNext(1, {});
        view->Button(IDC_MODULE_SETTINGS)->click();
        dialogs.execScripts.clear();
        command(ID_MODULE_NEW);
        command(ID_MODULE_DUPLICATE);
        command(ID_MODULE_COPY_TO);
        command(ID_TOOLS_MULTICOPY);
        command(ID_TOOLS_ID_NUMBERING);
        command(ID_TOOLS_ID_OVERLAP);
        command(ID_TOOLS_MODULE_BAUDRATE, 2);
        command(ID_IMPORT_PLAN);
        const int mode = g_nStartMode;
        g_nStartMode = 1;
        command(ID_TOOLS_SERVICE);
        Select(27);
        command(ID_TOOLS_SERVICE);
        g_nStartMode = mode;
    }
};

// Dialog of the tour (class name, and the designation for channel dialogs)
// -> the manual's chapter that explains it (an anchor of the manual).
inline const std::map<QString, QString>& TourChapters()
{
    static const std::map<QString, QString> chapters = {
        {QStringLiteral("CAnalogModuleDlg Quvena8"), QStringLiteral("Analogmodul")},
        {QStringLiteral("CTAV_Digital_Prop Nastiku16"), QStringLiteral("Digitalmodul")},
        {QStringLiteral("CGatewayModuleDlg Gateway4"), QStringLiteral("Gatewaymodul")},
        {QStringLiteral("CDmsModuleDlg DMS8"), QStringLiteral("DMSmodul")},
        {QStringLiteral("CSensorModuleDlg SensorQJ"), QStringLiteral("Sensormodul")},
        {QStringLiteral("CSingleSensorModuleDlg SensorKQ"), QStringLiteral("Einzelsensormodul")},
        {QStringLiteral("CThermoModuleDlg Dobrix8"), QStringLiteral("Thermomodul")},
        {QStringLiteral("CUniversalModuleDlg Universal7"), QStringLiteral("Universalmodul")},
        {QStringLiteral("CPt100ModuleDlg PT100_8"), QStringLiteral("PT100modul")},
        {QStringLiteral("CMixModuleDlg MixQuv4Wmb4"), QStringLiteral("Mischmodul")},
        {QStringLiteral("CCounterModuleDlg Wembrok8"), QStringLiteral("Zaehlermodul")},
        {QStringLiteral("CVanDrelModuleDlg VanDrel"), QStringLiteral("Datenlogger")},
        {QStringLiteral("CSingleSensorModuleDlg FlowRate"), QStringLiteral("Durchflussmodul")},
        {QStringLiteral("CGlobalSettingsDlg"), QStringLiteral("GlobaleEinstellungen")},
        {QStringLiteral("CModuleParamDlg"), QStringLiteral("Moduleinstellungen")},
        {QStringLiteral("CNewModuleDlg"), QStringLiteral("NeuesModul")},
        {QStringLiteral("CDuplicateModuleDlg"), QStringLiteral("Duplizieren")},
        {QStringLiteral("CCopyModuleDlg"), QStringLiteral("KopierenNach")},
        {QStringLiteral("CMultiCopyDlg"), QStringLiteral("Mehrfachkopie")},
        {QStringLiteral("CCanIdAutoDlg"), QStringLiteral("IdNumerieren")},
        {QStringLiteral("CIdCheckOptionsDlg"), QStringLiteral("IdSignalaufteilung")},
        {QStringLiteral("CPasswordDlg"), QStringLiteral("Servicepasswort")},
        {QStringLiteral("CModuleBaudRateDlg"), QStringLiteral("Modulbaudrate")},
        {QStringLiteral("CPlanImportDlg"), QStringLiteral("Messstellenplan")},
        {QStringLiteral("CModuleServiceDlg"), QStringLiteral("Service")},
        {QStringLiteral("CThermoServiceDlg"), QStringLiteral("Thermoservice")},
    };
    return chapters;
}

// Dialogs whose help opens a part of their chapter (the data logger: the
// row of the page shown, at first "Busse") -> that part's anchor.
inline const std::map<QString, QString>& TourHelpParts()
{
    static const std::map<QString, QString> parts = {
        {QStringLiteral("CVanDrelModuleDlg VanDrel"), QStringLiteral("DatenloggerBusse")},
    };
    return parts;
}

} // namespace dialogtour
