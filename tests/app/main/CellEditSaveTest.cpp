// "Speichern" and "Speichern unter" with a name still open in the module
// list's cell: the keys go to the window as a user types them, and the save
// stores what the cell shows, or stops with the cell's refusal.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <vector>

#include "SimBus.h"
#include "app/AppTestSupport.h"
#include "app/KonfigViewForm.h"
#include "app/MainFrame.h"
#include "app/ModuleListGrid.h"
#include "app/TAV_KonfigDoc.h"
#include "app/main/ShownListTest.h"
#include "candrv/StandIns.h"
#include "common/ProgramThreadClock.h"
#include "common/TestPaths.h"
#include "grid/GridParts.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "platform/Clock.h"
#include "platform/qt/QtProgressHooks.h"
#include "widgets/AppStrings.h"

namespace {

class CellEditSaveTest : public ShownListTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        CTAV_KonfigView::ParseCommandLineAgain();
        QDir().mkpath(Path("cfg"));
        path = Path("cfg/anlage.vdr");
        ASSERT_TRUE(QFile::copy(TestDataQ("/app/two.vdr"), path));
    }

    // The program's window, shown and active (the keys reach its shortcuts),
    // on the two-module set-up.
    void StartOnSetUp()
    {
        StartShown();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(QApplication::activeWindow(), app->GetMainFrame());
        prompts.Clear();
    }

    // A key as the user presses it, posted to the widget with the focus.
    static void Post(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QCoreApplication::postEvent(focus, new QKeyEvent(QEvent::KeyPress, key, mods, text));
        QCoreApplication::postEvent(focus, new QKeyEvent(QEvent::KeyRelease, key, mods, text));
        QCoreApplication::processEvents();
    }
    static void Type(const char* text)
    {
        for (const char* c = text; *c; ++c) {
            const QChar ch = QChar::fromLatin1(*c);
            Post(ch.isDigit() ? Qt::Key_0 + (*c - '0') : Qt::Key_A + (ch.toUpper().unicode() - 'A'), Qt::NoModifier,
                 QString(ch));
        }
    }
    // Opens the name cell of `row` for typing, as a click on it does.
    void EditName(int row)
    {
        ASSERT_EQ(grid->BeginEditAt(2, row, 0), 0);
        ASSERT_NE(grid->GetActiveEdit(), nullptr);
        grid->GetActiveEdit()->setFocus();
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), grid->GetActiveEdit());
    }
    std::string UserName(int row) { return g_pConfiguration->GetModule(grid->RowToModule(row))->GetUserName(); }
};

struct KeyCase {
    const char* label;
    bool enterFirst; // Enter after the name: the edit moves on to the next row and stays open
    int command;     // by its key, or from the menu
    bool byKey;
};

class CellEditSaveKeyTest : public CellEditSaveTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(CellEditSaveKeyTest, SaveStoresTheNameTypedIntoTheCell)
{
    const KeyCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartOnSetUp());
    const QString target = c.command == ID_FILE_SAVE_AS ? Path("cfg/kopie.vdr") : path;
    dialogs.saveNames.push_back(target);
    EditName(0);
    Type("Neuname");
    if (c.enterFirst) {
        Post(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        ASSERT_TRUE(grid->IsEditing()) << c.label; // open on the next row
    }
    if (c.byKey)
        Post(c.command == ID_FILE_SAVE ? Qt::Key_S : Qt::Key_U, Qt::ControlModifier);
    else
        app->GetMainFrame()->Action(c.command)->trigger();
    EXPECT_TRUE(ReadFile(target).contains("MODUL_NAME_USER = Neuname\r\n")) << c.label;
    EXPECT_FALSE(app->GetDocument()->IsModified()) << c.label;
    EXPECT_EQ(UserName(0), "Neuname") << c.label;
    EXPECT_TRUE(prompts.Boxes().empty()) << prompts.Boxes()[0].text;
    grid->CancelCellEdit();
}

INSTANTIATE_TEST_SUITE_P(Keys, CellEditSaveKeyTest,
                         ::testing::Values(KeyCase{"Ctrl+S in the open cell", false, ID_FILE_SAVE, true},
                                           KeyCase{"Ctrl+S after Enter", true, ID_FILE_SAVE, true},
                                           KeyCase{"menu Speichern", false, ID_FILE_SAVE, false},
                                           KeyCase{"Ctrl+U in the open cell", false, ID_FILE_SAVE_AS, true},
                                           KeyCase{"menu Speichern unter", false, ID_FILE_SAVE_AS, false}));

// A name the cell refuses stops the save with the cell's message: nothing
// is written, the edit stays open with the text, the document unchanged.
TEST_F(CellEditSaveTest, RefusedNameStopsTheSaveWithItsMessage)
{
    ASSERT_NO_FATAL_FAILURE(StartOnSetUp());
    const QByteArray before = ReadFile(path);
    const std::string name = UserName(0);
    EditName(0);
    Type("9abc");
    Post(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_NE(prompts.Boxes()[0].text.find("erste Zeichen"), std::string::npos) << prompts.Boxes()[0].text;
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(UserName(0), name);
    EXPECT_TRUE(grid->IsEditing());
    EXPECT_EQ(dialogs.saveDialogs, 0);
    grid->CancelCellEdit();
}

// Every key of the menus, pressed in the open cell (QTest on the editor, as
// the window system delivers it): the typed name is taken as Enter takes it,
// then the command runs and sees it.
struct MenuKeyCase {
    const char* label;
    Qt::Key key;
    int answer;        // the answer to the command's question (0: none asked)
    const char* asked; // a word of the command's question, message or dialog title
};

class CellEditMenuKeyTest : public CellEditSaveTest, public ::testing::WithParamInterface<MenuKeyCase> {};

TEST_P(CellEditMenuKeyTest, KeyTakesTheNameThenRunsItsCommand)
{
    const MenuKeyCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartOnSetUp());
    std::string nameSeen = "(no dialog)";
    dialogs.saveNames.push_back(Path("cfg/kopie.vdr"));
    dialogs.openNames.push_back(path);
    dialogs.execScripts.push_back([&](QDialog&) { nameSeen = UserName(0); });
    if (c.answer)
        prompts.ScriptAnswer(c.answer);
    EditName(0);
    QWidget* edit = grid->GetActiveEdit();
    QTest::keyClicks(edit, "Neuname");
    QTest::keyClick(edit, c.key, Qt::ControlModifier);
    EXPECT_EQ(UserName(0), "Neuname") << c.label;
    EXPECT_FALSE(grid->IsEditing() && grid->GetEditRow() == 0) << c.label;
    std::string said;
    for (const auto& box : prompts.Boxes())
        said += box.text + "|";
    said += dialogs.execTitles.join(QLatin1Char('|')).toStdString();
    if (dialogs.saveDialogs)
        said += "|save dialog";
    EXPECT_NE(said.find(c.asked), std::string::npos) << c.label << ": " << said;
    if (!dialogs.execTitles.isEmpty()) {
        EXPECT_EQ(nameSeen, "Neuname") << c.label;
    }
    if (grid->IsEditing())
        grid->CancelCellEdit();
    app->GetMainFrame()->hide();
}

INSTANTIATE_TEST_SUITE_P(Keys, CellEditMenuKeyTest,
                         ::testing::Values(MenuKeyCase{"Ctrl+N Neu", Qt::Key_N, platform::IDCANCEL, "speichern"},
                                           MenuKeyCase{"Ctrl+O Oeffnen", Qt::Key_O, platform::IDCANCEL, "speichern"},
                                           MenuKeyCase{"Ctrl+S Speichern", Qt::Key_S, 0, ""},
                                           MenuKeyCase{"Ctrl+U Speichern unter", Qt::Key_U, 0, "save dialog"},
                                           MenuKeyCase{"Ctrl+B Beenden", Qt::Key_B, platform::IDCANCEL, "speichern"},
                                           MenuKeyCase{"Ctrl+L Loeschen", Qt::Key_L, platform::IDNO, "Sicher"},
                                           MenuKeyCase{"Ctrl+D Duplizieren", Qt::Key_D, 0, "Modul duplizieren"},
                                           MenuKeyCase{"Ctrl+K Kopieren nach", Qt::Key_K, 0, "keine Module online"}));

// The progress window of the rename's bus check; at its first step a key is
// pressed on `pressOn` (the progress window itself, or the main window's cell).
class PressingProgress : public platform::QtProgressHooks {
public:
    bool StepProgress(int index, const std::string& text) override
    {
        if (!pressed && Dialog()) {
            pressed = true;
            QWidget* target = onProgressWindow ? Dialog() : cell;
            QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier));
            QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_S, Qt::ControlModifier));
        }
        return QtProgressHooks::StepProgress(index, text);
    }
    bool onProgressWindow = true;
    QWidget* cell = nullptr;
    bool pressed = false;
};

// Ctrl+S pressed while the rename's bus check holds the program (its
// progress window standing) is carried out once the check has ended: the
// file holds the new name and the document is saved. The key reaches the
// progress window (it has the focus) or, pressed before that took the
// focus, the main window's cell.
class CellEditCheckKeyTest : public CellEditSaveTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CellEditCheckKeyTest, SaveKeyDuringTheRenamesCheckRunsAfterIt)
{
    ASSERT_NO_FATAL_FAILURE(StartOnSetUp());
    platform::FakeClock clock;
    platform::ScopedClock scoped(clock);
    PressingProgress progress;
    progress.SetParentProvider([this] { return static_cast<QWidget*>(app->GetMainFrame()); });
    progress.onProgressWindow = GetParam();
    EditName(0);
    progress.cell = grid->GetActiveEdit();
    QTest::keyClicks(grid->GetActiveEdit(), "Neuname");
    QTest::keyClick(grid->GetActiveEdit(), Qt::Key_Return);
    ASSERT_TRUE(progress.pressed);
    EXPECT_EQ(progress.Dialog(), nullptr);
    EXPECT_FALSE(ReadFile(path).contains("Neuname")); // not inside the check
    QCoreApplication::processEvents();                // the program's event loop goes on
    EXPECT_TRUE(ReadFile(path).contains("MODUL_NAME_USER = Neuname\r\n"));
    EXPECT_FALSE(app->GetDocument()->IsModified());
    EXPECT_TRUE(prompts.Boxes().empty()) << prompts.Boxes()[0].text;
    if (grid->IsEditing())
        grid->CancelCellEdit();
    app->GetMainFrame()->hide();
}

INSTANTIATE_TEST_SUITE_P(Targets, CellEditCheckKeyTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "OnTheProgressWindow" : "OnTheMainWindowsCell";
                         });

// ----- typing on while the rename's check holds the program -----

// What the user does while the check after a rename runs, as the window
// system delivers it: posted to the main window (it routes keys to its focus
// and presses to the widget under them) at the check's first step.
struct Typed {
    enum Kind { Text, Key, DoubleClickName } kind;
    const char* text = "";
    int key = 0;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
    int row = 0;
};

class TypingProgress : public platform::QtProgressHooks {
public:
    bool StepProgress(int index, const std::string& text) override
    {
        if (!typed && Dialog()) {
            typed = true;
            for (const Typed& t : input)
                Post(t);
        }
        return QtProgressHooks::StepProgress(index, text);
    }
    void Post(const Typed& t)
    {
        QWindow* window = frame->windowHandle();
        auto key = [window](int k, Qt::KeyboardModifiers mods, const QString& text) {
            QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, k, mods, text));
            QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyRelease, k, mods, text));
        };
        if (t.kind == Typed::Key) {
            key(t.key, t.mods, t.key == Qt::Key_Return ? QStringLiteral("\r") : QString());
        } else if (t.kind == Typed::Text) {
            for (const char* c = t.text; *c; ++c) {
                const QChar ch = QChar::fromLatin1(*c);
                key(ch.isDigit() ? Qt::Key_0 + (*c - '0') : Qt::Key_A + (ch.toUpper().unicode() - 'A'), Qt::NoModifier,
                    QString(ch));
            }
        } else {
            GridRect rect;
            grid->GetCellRect(2, t.row, &rect);
            const QPoint inCells(rect.left + 5, (rect.top + rect.bottom) / 2);
            const QPoint at = grid->GetCellArea()->mapTo(frame, inCells);
            // Through the window system's own way (it makes the double click
            // of the two presses), from the event queue like the keys.
            QTimer::singleShot(0, frame, [window, at] { QTest::mouseDClick(window, Qt::LeftButton, {}, at); });
        }
    }
    std::vector<Typed> input;
    QWidget* frame = nullptr;
    CModuleListGrid* grid = nullptr;
    bool typed = false;
};

struct TypeAheadCase {
    const char* label;
    const char* first;              // typed into row 0's open cell before the check
    int firstEnd;                   // the key that ends it and starts the check
    std::vector<Typed> during;      // posted while the check runs
    std::vector<const char*> names; // rows 0, 1, ... in the saved file
};

class CellEditTypeAheadTest : public CellEditSaveTest, public ::testing::WithParamInterface<TypeAheadCase> {
protected:
    void SetUp() override
    {
        CellEditSaveTest::SetUp();
        // The demo's modules on the simulated bus: the check exchanges with them.
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(QFile::copy(TestDataQ("/moduledlgs/demo.vdr"), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        const std::string value = "vectorxl:sim=" + path.toStdString();
        candrv::StandInSetup setup = candrv::ParseCanEnvironment(value.c_str());
        ASSERT_EQ(setup.error, "");
        candrv::SetStandInSetup(setup);
        ASSERT_EQ(sim::AttachSimulatedModulesFromEnvironment(), "");
    }
    void TearDown() override
    {
        CellEditSaveTest::TearDown();
        ResetTestWorld();
    }

    // The open's check of the demo's modules passes in fake time as well.
    ProgramThreadClock programClock;
    const platform::ScopedClock useProgramClock{programClock};
};

TEST_P(CellEditTypeAheadTest, EverythingTypedDuringTheCheckLandsWhereItWasTyped)
{
    const TypeAheadCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartOnSetUp());
    ASSERT_GE(g_pConfiguration->GetModuleCount(), static_cast<int>(c.names.size()));
    platform::FakeClock clock;
    platform::ScopedClock scoped(clock);
    TypingProgress progress;
    progress.frame = app->GetMainFrame();
    progress.grid = grid;
    progress.SetParentProvider([this] { return static_cast<QWidget*>(app->GetMainFrame()); });
    progress.input = c.during;
    EditName(0);
    QTest::keyClicks(grid->GetActiveEdit(), c.first);
    QTest::keyClick(grid->GetActiveEdit(), static_cast<Qt::Key>(c.firstEnd));
    ASSERT_TRUE(progress.typed) << c.label << ": no check ran";
    EXPECT_EQ(progress.Dialog(), nullptr);
    // The program's event loop goes on: what was typed arrives in order (its
    // own renames check the bus again).
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const QByteArray file = ReadFile(path);
    for (size_t row = 0; row < c.names.size(); ++row) {
        EXPECT_TRUE(file.contains("MODUL_NAME_USER = " + QByteArray(c.names[row]) + "\r\n"))
            << c.label << ", row " << row;
        EXPECT_EQ(UserName(static_cast<int>(row)), c.names[row]) << c.label << ", row " << row;
    }
    EXPECT_FALSE(app->GetDocument()->IsModified()) << c.label;
    EXPECT_TRUE(prompts.Boxes().empty()) << prompts.Boxes()[0].text;
    if (grid->IsEditing())
        grid->CancelCellEdit();
    app->GetMainFrame()->hide();
}

INSTANTIATE_TEST_SUITE_P(Renames, CellEditTypeAheadTest,
                         ::testing::Values(TypeAheadCase{"double-click on the next name, ABCDEFGH4, Enter, Ctrl+S",
                                                         "Neuname",
                                                         Qt::Key_Return,
                                                         {{Typed::DoubleClickName, "", 0, Qt::NoModifier, 1},
                                                          {Typed::Text, "ABCDEFGH4"},
                                                          {Typed::Key, "", Qt::Key_Return},
                                                          {Typed::Key, "", Qt::Key_S, Qt::ControlModifier}},
                                                         {"Neuname", "ABCDEFGH4"}},
                                           TypeAheadCase{"Alpha, Down, Bravo, Down, Charlie, Down, Delta, Ctrl+S",
                                                         "Alpha",
                                                         Qt::Key_Down,
                                                         {{Typed::Text, "Bravo"},
                                                          {Typed::Key, "", Qt::Key_Down},
                                                          {Typed::Text, "Charlie"},
                                                          {Typed::Key, "", Qt::Key_Down},
                                                          {Typed::Text, "Delta"},
                                                          {Typed::Key, "", Qt::Key_S, Qt::ControlModifier}},
                                                         {"Alpha", "Bravo", "Charlie", "Delta"}},
                                           TypeAheadCase{
                                               "Xray, Enter, Yankee, Escape, Ctrl+S: the next row keeps its name",
                                               "Xray",
                                               Qt::Key_Return,
                                               {{Typed::Text, "Yankee"},
                                                {Typed::Key, "", Qt::Key_Escape},
                                                {Typed::Key, "", Qt::Key_S, Qt::ControlModifier}},
                                               {"Xray", "Drehzahl"}}));

} // namespace
