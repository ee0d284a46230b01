// Morvalink: configuration of CAN measurement systems.
#include <QApplication>
#include <clocale>

#include "app/MainFrame.h"
#include "app/TAV_KonfigApp.h"
#include "platform/qt/QtPromptHooks.h"

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    // QApplication has put the C library into the user's locale; files and
    // instruments need the point as decimal separator, so numbers go back to "C".
    std::setlocale(LC_NUMERIC, "C");

    platform::QtPromptHooks prompts;
    CTAV_KonfigApp app(AppStartOptions::FromProcess());
    if (!app.InitInstance())
        return app.ExitInstance();
    if (app.GetMainFrame())
        prompts.SetParentWindow(app.GetMainFrame());
    if (!app.QuitPosted())
        app.SetFrameworkExitCode(qapp.exec());
    return app.ExitInstance();
}
