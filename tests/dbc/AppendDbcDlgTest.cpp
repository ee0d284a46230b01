// The further-DBC-files dialog and the older registry list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include "dbc/qt/AppendDbcDlg.h"
#include "dbc/qt/LegacyAppendDbcList.h"

namespace {

using Files = std::vector<std::string>;

// Keeps the older list in an INI file inside a fresh temporary folder, so each test starts without
// the "Append .dbc" key and leaves nothing behind. Tests fill it with Put(), let the list class or
// the dialog work on the same QSettings object, and then ask KeyExists() whether the key survived.
class LegacyStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        settings = std::make_unique<QSettings>(m_dir.filePath("registry.ini"), QSettings::IniFormat);
    }
    void Put(const QString& key, const QVariant& value) { settings->setValue("Append .dbc/" + key, value); }
    bool KeyExists()
    {
        // sync() writes pending changes out and merges what the file holds, so the answer reflects
        // the stored state. A group is listed only while it has at least one value.
        settings->sync();
        return settings->childGroups().contains("Append .dbc");
    }

    // Declared before the settings and so destroyed after them: QSettings writes its last changes
    // while the folder still exists.
    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> settings;
};

// The count of 3 bounds the numbers tried, not the entries found: number 2 is missing and is
// skipped without leaving an empty line, so two paths come back. The stored Unicode é arrives as
// the single byte 0xE9.
TEST_F(LegacyStore, ReadsTheEntriesThatExistUpToTheCount)
{
    Put("File Count", 3);
    Put("File 1", "/daten/eins.dbc");
    Put("File 3", QString::fromUtf8("/daten/dr\u00e9i.dbc"));
    Put("File 4", "/daten/vier.dbc");  // beyond the count
    Put("File 02", "/daten/null.dbc"); // not a "File %i" name
    CLegacyAppendDbcList legacy(*settings);
    Files entries;
    EXPECT_TRUE(legacy.ReadEntries(entries));
    EXPECT_EQ(entries, (Files{"/daten/eins.dbc", "/daten/dr\xE9i.dbc"}));
    EXPECT_TRUE(KeyExists()) << "reading never deletes";
}

// 4294967295 is the largest 32-bit unsigned value; a loop up to it would make billions of lookups.
// The entries are put in reverse to show that the result follows their numbers.
TEST_F(LegacyStore, HugeCountWalksOnlyTheValuesThatExist)
{
    Put("File Count", "4294967295");
    Put("File 2", "/b.dbc");
    Put("File 1", "/a.dbc");
    CLegacyAppendDbcList legacy(*settings);
    Files entries;
    EXPECT_TRUE(legacy.ReadEntries(entries));
    EXPECT_EQ(entries, (Files{"/a.dbc", "/b.dbc"}));
}

// The return value tells a missing key (false) from a key without a count (true with an empty
// list).
TEST_F(LegacyStore, MissingKeyOrCountReadsNothing)
{
    CLegacyAppendDbcList legacy(*settings);
    Files entries;
    EXPECT_FALSE(legacy.ReadEntries(entries));
    Put("File 1", "/a.dbc"); // no count: 0 entries
    EXPECT_TRUE(legacy.ReadEntries(entries));
    EXPECT_TRUE(entries.empty());
    legacy.DeleteKey();
    EXPECT_FALSE(KeyExists());
}

// Adds a stored list with a gap at number 2, so a dialog that takes it over shows two lines.
class AppendDlg : public LegacyStore {
protected:
    void SetUp() override
    {
        LegacyStore::SetUp();
        Put("File Count", 3);
        Put("File 1", "/alt/eins.dbc");
        Put("File 3", "/alt/drei.dbc");
        legacy = std::make_unique<CLegacyAppendDbcList>(*settings);
    }
    static QStringList Lines(const CAppendDbcDlg& dlg)
    {
        QStringList out;
        for (int i = 0; i < dlg.ListBox()->count(); ++i)
            out << dlg.ListBox()->item(i)->text();
        return out;
    }
    std::unique_ptr<CLegacyAppendDbcList> legacy;
};

// An empty list passed in is what makes the dialog turn to the legacy one. Shown without exec(),
// it needs no event loop: click() runs the OK handling before it returns.
TEST_F(AppendDlg, TakesTheLegacyListOverAndDeletesItOnOk)
{
    CAppendDbcDlg dlg({}, nullptr, legacy.get());
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("Weitere .dbc Dateien anh\u00e4ngen"));
    EXPECT_EQ(Lines(dlg), (QStringList{"/alt/eins.dbc", "/alt/drei.dbc"}));
    EXPECT_TRUE(KeyExists()) << "nothing is lost before the user confirms";
    dlg.OkButton()->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.GetFileList(), (Files{"/alt/eins.dbc", "/alt/drei.dbc"}));
    EXPECT_FALSE(KeyExists());
}

TEST_F(AppendDlg, CancelKeepsTheLegacyList)
{
    CAppendDbcDlg dlg({}, nullptr, legacy.get());
    dlg.show();
    dlg.CancelButton()->click();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_TRUE(KeyExists());
}

// A list that is not empty wins, and then even OK leaves the old key in place.
TEST_F(AppendDlg, GivenListLeavesTheLegacyListAlone)
{
    CAppendDbcDlg dlg({"/eigen.dbc"}, nullptr, legacy.get());
    dlg.show();
    EXPECT_EQ(Lines(dlg), QStringList{"/eigen.dbc"});
    dlg.OkButton()->click();
    EXPECT_EQ(dlg.GetFileList(), Files{"/eigen.dbc"});
    EXPECT_TRUE(KeyExists());
}

TEST_F(AppendDlg, InsertTwiceDeleteAndEnter)
{
    CAppendDbcDlg dlg({"/eigen.dbc"}, nullptr, legacy.get());
    QString next = QString::fromUtf8("/neu/m\u00fchle.dbc");
    // Captures `next` by reference, so changing the variable later changes what the following
    // click on Insert picks.
    dlg.SetFilePicker([&next](QWidget*, const QString&) { return next; });
    dlg.show();
    dlg.InsertButton()->click();
    dlg.InsertButton()->click();
    next.clear(); // the file dialog was cancelled
    dlg.InsertButton()->click();
    EXPECT_EQ(dlg.ListBox()->count(), 3);

    // Clears the selection but not the current item, so the unchanged count shows that deletion
    // goes by selection.
    dlg.ListBox()->clearSelection();
    dlg.DeleteButton()->click(); // no selected line: nothing happens
    EXPECT_EQ(dlg.ListBox()->count(), 3);
    dlg.ListBox()->setCurrentRow(0);
    // Removes "/eigen.dbc", the first of three lines; the two identical picks remain, as
    // duplicates are kept.
    dlg.DeleteButton()->click();
    EXPECT_EQ(dlg.ListBox()->count(), 2);

    // Enter in the list box ends the dialog like OK, edits included.
    dlg.ListBox()->setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(dlg.ListBox(), &enter);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.GetFileList(), (Files{"/neu/m\xFChle.dbc", "/neu/m\xFChle.dbc"}));
}

// The inserted line lives only in the list box: after Escape, GetFileList() still gives the list
// the dialog was opened with.
TEST_F(AppendDlg, EscapeCancels)
{
    CAppendDbcDlg dlg({"/eigen.dbc"}, nullptr, legacy.get());
    dlg.SetFilePicker([](QWidget*, const QString&) { return QStringLiteral("/x.dbc"); });
    dlg.show();
    dlg.InsertButton()->click();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(dlg.ListBox(), &esc);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(dlg.GetFileList(), Files{"/eigen.dbc"});
}

} // namespace
