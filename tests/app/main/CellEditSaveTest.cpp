// "Speichern" and "Speichern unter" with a name still open in the module
// list's cell: the keys go to the window as a user types them, and the save
// stores what the cell shows, or stops with the cell's refusal.
#include <QApplication>
#include <QKeyEvent>

#include "app/AppTestSupport.h"
#include "app/KonfigViewForm.h"
#include "app/MainFrame.h"
#include "app/ModuleListGrid.h"
#include "app/TAV_KonfigDoc.h"
#include "common/TestPaths.h"
#include "model/Configuration.h"
#include "model/Module.h"

namespace {

class CellEditSaveTest : public AppTest {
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
        AppStartOptions options = Options();
        options.arguments << QStringLiteral("-i") << path;
        options.createView = [this](CTAV_KonfigApp& a) -> IKonfigView* { return view = new CTAV_KonfigView(a); };
        Start(std::move(options));
        CMainFrame* frame = app->GetMainFrame();
        frame->show();
        frame->activateWindow();
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::activeWindow(), frame);
        grid = view->Grid();
        ASSERT_NE(grid, nullptr);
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
    static QByteArray OnDisk(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString path;
    CTAV_KonfigView* view = nullptr;
    CModuleListGrid* grid = nullptr;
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
    StartOnSetUp();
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
    EXPECT_TRUE(OnDisk(target).contains("MODUL_NAME_USER = Neuname\r\n")) << c.label;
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
    StartOnSetUp();
    const QByteArray before = OnDisk(path);
    const std::string name = UserName(0);
    EditName(0);
    Type("9abc");
    Post(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_NE(prompts.Boxes()[0].text.find("erste Zeichen"), std::string::npos) << prompts.Boxes()[0].text;
    EXPECT_EQ(OnDisk(path), before);
    EXPECT_EQ(UserName(0), name);
    EXPECT_TRUE(grid->IsEditing());
    EXPECT_EQ(dialogs.saveDialogs, 0);
    grid->CancelCellEdit();
}

} // namespace
