// Every dialog opens its own chapter of the manual, with "Hilfe" where it has
// one and with F1 everywhere, and the help window opens beside the dialog
// without covering its buttons.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <map>
#include <optional>
#include <set>

#include "app/DialogTour.h"
#include "app/KonfigViewForm.h"
#include "app/MainFrame.h"
#include "app/ServicePassword.h"
#include "common/TestPaths.h"
#include "dbc/qt/AppendDbcDlg.h"
#include "grid/CellGrid.h"
#include "model/Configuration.h"
#include "model/GlobalSettings.h"
#include "model/Module.h"
#include "moduledlgs/ModuleDlgViewTest.h"
#include "widgets/HelpWindow.h"

namespace {

// What one dialog opened: the chapters of "Hilfe" (empty: no such button) and of F1.
struct Probe {
    QString dialog; // class name, and the module's designation for channel dialogs
    QString button;
    QString f1;
    bool hasButton = false;
};

QList<QRect> ButtonsOnScreen(QWidget& window)
{
    QList<QRect> rects;
    for (QPushButton* b : window.findChildren<QPushButton*>())
        if (b->isVisible())
            rects << QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
    return rects;
}

void CloseHelp()
{
    if (CHelpWindow* open = OpenHelpWindow())
        open->close();
}

// The chapter the help window shows, checked for being in view and for
// lying clear of the dialog's buttons (when the dialog fits on the screen).
QString ShownChapter(QDialog& d, const QString& what)
{
    CHelpWindow* help = OpenHelpWindow();
    if (help == nullptr)
        return QStringLiteral("<kein Hilfefenster>");
    const QString chapter = help->Chapter();
    if (!chapter.isEmpty()) {
        EXPECT_TRUE(help->Browser()->viewport()->rect().contains(help->ChapterRect(chapter).topLeft()))
            << what.toStdString();
    }
    const QRect screen = d.screen()->availableGeometry();
    if (screen.contains(d.frameGeometry())) {
        for (const QRect& b : ButtonsOnScreen(d))
            EXPECT_FALSE(help->frameGeometry().intersects(b)) << what.toStdString() << ": help over a button";
    }
    EXPECT_TRUE(d.isVisible()) << what.toStdString() << ": help ended the dialog";
    return chapter;
}

class DialogHelpTest : public dialogtour::DialogTourTest {
protected:
    void SetUp() override
    {
        DialogTourTest::SetUp();
        ASSERT_TRUE(SetServicePassword(QStringLiteral("Geheim")));
    }
    void TearDown() override
    {
        CloseHelp();
        g_nStartMode = 0;
        DialogTourTest::TearDown();
    }
    void QueueNext(int count, const QString& module) override { ProbeNext(count, module); }

    // Queues a probe for each of the next `count` dialogs; a password dialog
    // is answered so that the dialog behind it opens.
    void ProbeNext(int count, const QString& module = {})
    {
        for (int i = 0; i < count; ++i)
            dialogs.execScripts.push_back([this, module](QDialog& d) {
                Probe p;
                p.dialog = QString::fromLatin1(d.metaObject()->className());
                if (!module.isEmpty())
                    p.dialog += QLatin1Char(' ') + module;
                CloseHelp();
                // The key goes to the control that has the focus: a grid takes keys itself.
                QWidget* target = d.findChild<CCellGrid*>();
                if (target == nullptr)
                    target = &d;
                QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
                QApplication::sendEvent(target, &press);
                p.f1 = ShownChapter(d, p.dialog + QStringLiteral(" F1"));
                CloseHelp();
                for (QPushButton* b : d.findChildren<QPushButton*>()) {
                    if (b->text().remove(QLatin1Char('&')) != QStringLiteral("Hilfe") || b->window() != &d)
                        continue;
                    p.hasButton = true;
                    b->click();
                    p.button = ShownChapter(d, p.dialog + QStringLiteral(" Hilfe"));
                    CloseHelp();
                }
                probes.push_back(p);
                if (p.dialog == QLatin1String("CPasswordDlg")) {
                    d.findChild<QLineEdit*>()->setText(QStringLiteral("Geheim"));
                    d.accept();
                }
            });
    }

    std::vector<Probe> probes;
};

TEST_F(DialogHelpTest, EveryDialogOpensItsOwnChapter)
{
    RunTour();

    // Dialog -> chapter; every chapter a heading of the manual (an unknown
    // one shows as the start, "").
    const std::map<QString, QString>& expected = dialogtour::TourChapters();
    std::set<QString> seen;
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.dialog.toStdString());
        seen.insert(p.dialog);
        const auto it = expected.find(p.dialog);
        ASSERT_NE(it, expected.end()) << "a dialog this test does not know";
        const auto part = dialogtour::TourHelpParts().find(p.dialog);
        const QString& chapter = part != dialogtour::TourHelpParts().end() ? part->second : it->second;
        EXPECT_EQ(p.f1.toStdString(), chapter.toStdString());
        if (p.hasButton) {
            EXPECT_EQ(p.button.toStdString(), chapter.toStdString());
        }
    }
    for (const auto& [dialog, chapter] : expected)
        EXPECT_TRUE(seen.count(dialog)) << dialog.toStdString() << " did not open";
    EXPECT_TRUE(dialogs.opened.isEmpty()) << "no outside viewer";
}

// F1 in a window that names no chapter of its own (the flow module's
// "Kennlinien" editor) opens the chapter of the window that owns it, and one
// whose layer answers a help context (the DBC list) the chapter mapped to it:
// either way the help window lies beside the window the key went to.
TEST_F(DialogHelpTest, F1HelpLiesBesideTheWindowTheKeyWentTo)
{
    const QRect screen = app->GetMainFrame()->screen()->availableGeometry();
    ASSERT_GE(screen.width(), 760);
    ASSERT_GE(screen.height(), 500);
    const auto pressF1 = [](QWidget& window) {
        CloseHelp();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(&window, &press);
        CHelpWindow* help = OpenHelpWindow();
        EXPECT_NE(help, nullptr);
        return help;
    };

    QDialog owner(app->GetMainFrame());
    SetHelpChapter(&owner, QStringLiteral("Durchflussmodul"));
    owner.setGeometry(QRect(screen.topLeft(), QSize(400, 300)));
    owner.show();
    QDialog editor(&owner);
    editor.setGeometry(QRect(screen.topLeft() + QPoint(420, 0), QSize(300, 200)));
    (new QPushButton(QStringLiteral("OK"), &editor))->setGeometry(200, 160, 80, 25);
    editor.show();
    if (CHelpWindow* help = pressF1(editor)) {
        EXPECT_EQ(help->Chapter().toStdString(), "Durchflussmodul");
        EXPECT_FALSE(help->frameGeometry().intersects(editor.frameGeometry())) << "help over the editor";
    }
    editor.hide();
    owner.hide();

    CAppendDbcDlg dbc({}, app->GetMainFrame());
    dbc.setGeometry(QRect(screen.topLeft(), QSize(520, 260)));
    dbc.show();
    if (CHelpWindow* help = pressF1(dbc)) {
        EXPECT_EQ(help->Chapter().toStdString(), "MenueKonfiguration");
        EXPECT_FALSE(help->frameGeometry().intersects(dbc.frameGeometry())) << "help over the DBC list";
    }
    CloseHelp();
}

// The windows a menu command opens over the main window without a chapter
// of their own, its questions, notices and file dialogs, open the command's
// chapter with F1, not the main window's; after the command, F1 in a window
// over the main window opens the main window's chapter again.
class F1InACommandsWindows : public DialogHelpTest, public platform::IPromptHooks, public FakeAppDialogs {
protected:
    void SetUp() override
    {
        DialogHelpTest::SetUp();
        m_ownPrompts.emplace(*this);
        SetAppDialogs(this);
    }
    void TearDown() override
    {
        m_ownPrompts.reset();
        SetAppDialogs(&dialogs);
        DialogHelpTest::TearDown();
    }
    // F1 in a window shown over the main window, as a box or a file dialog is.
    void PressF1InAWindow()
    {
        CloseHelp();
        QDialog window(app->GetMainFrame());
        window.show();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(&window, &press);
        CHelpWindow* help = OpenHelpWindow();
        chapters << (help ? help->Chapter() : QStringLiteral("<kein Hilfefenster>"));
        CloseHelp();
    }
    int MessageBox(const std::string&, const std::string&, unsigned type) override
    {
        PressF1InAWindow();
        return (type & 0xF) == platform::MB_YESNO ? platform::IDNO : platform::IDCANCEL;
    }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    QString GetOpenFileName(QWidget*, const QString&) override
    {
        PressF1InAWindow();
        return {};
    }
    QString GetSaveFileName(QWidget*, const QString&, const QString&, const QString&) override
    {
        PressF1InAWindow();
        return {};
    }

    QStringList chapters;

private:
    std::optional<platform::ScopedPrompts> m_ownPrompts;
};

TEST_F(F1InACommandsWindows, OpenTheCommandsChapter)
{
    struct Case {
        int command;
        const char* chapter;
    };
    const Case cases[] = {
        {ID_MODULE_DELETE, "Loeschen"},
        {ID_TOOLS_MODULE_INFO, "ModulInfoStatus"},
        {ID_TOOLS_MODULE_STATUS, "ModulInfoStatus"},
        {ID_FILE_OPEN, "MenueKonfiguration"},
        {ID_FILE_SAVE_AS, "Datei"},
        {ID_TOOLS_MODULE_PROTOCOL, "Modulprotokoll"},
    };
    Select(12);
    for (const Case& c : cases) {
        chapters.clear();
        app->GetMainFrame()->RunCommand(c.command);
        ASSERT_FALSE(chapters.isEmpty()) << c.chapter << ": no window opened";
        for (const QString& chapter : chapters)
            EXPECT_EQ(chapter.toStdString(), c.chapter);
    }
    chapters.clear();
    PressF1InAWindow();
    EXPECT_EQ(chapters, QStringList{QStringLiteral("Modultabelle")});
}

// Where the help window goes on the screens the program meets: beside the
// dialog when there is room, narrowed, below or above it, and with no room
// at all off the dialog's buttons.
TEST(HelpWindowPlace, BesideTheDialogAndNeverOverItsButtons)
{
    const QSize help(650, 590);
    struct Case {
        const char* label;
        QRect screen;
        QRect dialog;
        QList<QRect> buttons;
        QRect place;
    };
    const Case cases[] = {
        {"room on the right", {0, 0, 1600, 1000}, {100, 100, 700, 400}, {{700, 460, 80, 25}}, {800, 100, 650, 590}},
        {"room on the left only",
         {0, 0, 1600, 1000},
         {800, 100, 700, 400},
         {{1400, 460, 80, 25}},
         {150, 100, 650, 590}},
        {"narrowed on the wider side",
         {0, 0, 1280, 800},
         {300, 50, 550, 500},
         {{700, 500, 80, 25}},
         {850, 50, 430, 590}},
        {"below a wide low dialog", {0, 0, 1280, 800}, {0, 0, 1200, 200}, {{1000, 160, 80, 25}}, {0, 200, 650, 590}},
        {"raised to the screen", {0, 0, 1280, 800}, {400, 600, 500, 190}, {{800, 760, 80, 25}}, {0, 210, 400, 590}},
        {"too little room beside: a low window below",
         {0, 0, 1280, 800},
         {283, 113, 695, 476},
         {{523, 277, 430, 22}, {713, 555, 80, 22}, {885, 555, 80, 22}},
         {283, 589, 650, 211}},
        {"no room: the corner that hides least of the dialog",
         {0, 0, 1280, 800},
         {0, 0, 1280, 760},
         {{900, 720, 100, 25}, {1100, 720, 100, 25}},
         {0, 210, 650, 590}},
        {"no room, buttons on the left: the right corner",
         {0, 0, 1280, 800},
         {0, 0, 1280, 780},
         {{10, 10, 100, 25}, {10, 740, 100, 25}},
         {630, 210, 650, 590}},
    };
    for (const Case& c : cases) {
        const QRect place = HelpWindowPlace(c.dialog, c.buttons, help, c.screen);
        EXPECT_EQ(place, c.place) << c.label;
        EXPECT_TRUE(c.screen.contains(place)) << c.label;
        for (const QRect& b : c.buttons)
            EXPECT_FALSE(place.intersects(b)) << c.label;
    }
}

// With no room beside the dialog, the dialog moves to the screen's edge
// where that leaves room for a narrower help window beside or below it, so
// that the manual covers none of it; where even that leaves none, the dialog
// stays and the help covers as little as it can.
TEST(HelpWindowPlace, MovesTheDialogToMakeRoomRatherThanCoverIt)
{
    const QSize help(650, 590);
    const QRect screen(0, 0, 1280, 800);
    struct Case {
        const char* label;
        QRect dialog;
        QRect moved; // invalid: stays
        QRect place;
    };
    const Case cases[] = {
        {"a wide dialog goes left, the help beside it", {140, 30, 980, 660}, {0, 30, 980, 660}, {980, 30, 300, 590}},
        {"a low wide dialog goes up, the help below it",
         {100, 150, 1100, 560},
         {100, 0, 1100, 560},
         {100, 560, 650, 240}},
        {"no room even so: the dialog stays", {0, 0, 1280, 760}, {}, {0, 210, 650, 590}},
    };
    for (const Case& c : cases) {
        QRect moved;
        const QList<QRect> buttons{{c.dialog.right() - 100, c.dialog.bottom() - 30, 80, 25}};
        const QRect place = HelpWindowPlace(c.dialog, buttons, help, screen, 360, &moved);
        EXPECT_EQ(moved, c.moved) << c.label;
        EXPECT_EQ(place, c.place) << c.label;
        EXPECT_TRUE(screen.contains(place)) << c.label;
        if (c.moved.isValid()) {
            EXPECT_FALSE(place.intersects(moved)) << c.label << ": help over the dialog";
            EXPECT_TRUE(screen.contains(moved)) << c.label;
        }
    }
}

// A help window placed with a frame thinner than the one the window manager
// gives it (beside a maximized main window, whose frame has no borders) ran
// a border off the screen's left edge and 5 px off its bottom; once framed it
// is moved back, and a frame larger than the screen is cut to it.
TEST(HelpWindowPlace, AFramedWindowIsKeptOnTheScreen)
{
    struct Case {
        const char* label;
        QRect screen;
        QRect frame;
        QRect kept;
    };
    const Case cases[] = {
        {"on the screen", {0, 0, 1280, 800}, {0, 374, 642, 426}, {0, 374, 642, 426}},
        {"one border left, 5 px below", {0, 0, 1280, 800}, {-1, 373, 642, 432}, {0, 368, 642, 432}},
        {"past the right and the top", {0, 0, 1600, 1000}, {1000, -20, 642, 600}, {958, 0, 642, 600}},
        {"a screen area not at the origin", {0, 30, 1600, 970}, {-5, 10, 642, 600}, {0, 30, 642, 600}},
        {"larger than the screen", {0, 0, 1280, 800}, {-1, -1, 1400, 900}, {0, 0, 1280, 800}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeepFrameOnScreen(c.frame, c.screen), c.kept) << c.label;
        EXPECT_TRUE(c.screen.contains(KeepFrameOnScreen(c.frame, c.screen))) << c.label;
    }
}

} // namespace
