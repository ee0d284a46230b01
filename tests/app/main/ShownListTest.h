#pragma once
// The program's window on the set-up at `path`, shown and active, with its
// module list at hand: keys posted to the widget with the focus reach the
// window's shortcuts as the user's do.
#include <QTest>

#include "app/AppTestSupport.h"
#include "app/KonfigViewForm.h"
#include "app/MainFrame.h"
#include "app/ModuleListGrid.h"

class ShownListTest : public AppTest {
protected:
    // Starts on `path` ("-i") with the program's own view. On X11 the window
    // becomes active only once the server has mapped and focused it;
    // offscreen at once.
    void StartShown()
    {
        AppStartOptions options = Options();
        options.arguments << QStringLiteral("-i") << path;
        options.createView = [this](CTAV_KonfigApp& a) -> IKonfigView* { return view = new CTAV_KonfigView(a); };
        Start(std::move(options));
        CMainFrame* frame = app->GetMainFrame();
        grid = view->Grid();
        ASSERT_NE(grid, nullptr);
        frame->show();
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    }

    QString path;
    CTAV_KonfigView* view = nullptr;
    CModuleListGrid* grid = nullptr;
};
