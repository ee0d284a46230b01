// The characteristic editors without a module behind them: import of a bench
// file into a characteristic, bad files refused with the characteristic kept,
// failures of reading and writing reported; pictures for a look.
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <fstream>

#include <gtest/gtest.h>

#include "common/PicturesForALook.h"
#include "common/RecordingPrompts.h"
#include "moduledlgs/CharacteristicDlg.h"
#include "moduledlgs/SingleSensorModuleDlg.h"
#include "modulegrids/CharacteristicGrid.h"
#include "platform/PromptHooks.h"

namespace {

// Writes bench files into a temporary directory, imports them into the two characteristic editors
// and compares the table, the edit fields and the stored characteristic. The dialogs are built
// with -1 and driven by direct calls, while the fixture's prompt recorder collects the message
// boxes they raise. The sample has three points whose flows 10, 1 and 5 are out of order, so file
// order and table order can be told apart. The sensor editor already reports a box while it is
// constructed, so a test that counts later boxes has to clear the recorder first.
const char* const kSav =
    "Bench\r\nData fields:\r\n3\r\nPOINT\r\nFLOW_VOL_RATE\r\nFLOW_FREQ\r\nCalibration data:\r\n3\r\n"
    "1\r\n10.0\r\n100.0\r\n2\r\n1.0\r\n12.34\r\n3\r\n5.0\r\n50.0\r\n"
    "SERIAL_NO\r\n815\r\nFLOW_VISC\r\n2.5\r\nDATE\r\n01.02.26\r\n";

class CharacteristicDlgTest : public ::testing::Test {
protected:
    // The stream is a temporary that closes at the end of its statement, so the file is complete
    // on disk before the path is returned. Binary mode keeps the \r\n of the text as written.
    std::string Write(const char* name, const std::string& text)
    {
        const std::string path = QDir(dir.path()).filePath(QString::fromLatin1(name)).toStdString();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static QString CellText(CCharacteristicGrid& grid, int col, int row)
    {
        QString text;
        grid.GetCellText(col, row, &text);
        return text;
    }
    static void Grab(QWidget& w, const char* name) { EXPECT_TRUE(SaveGrab(w, QString::fromLatin1(name))); }

    QTemporaryDir dir;
    // Lives in the fixture, so it is in place before a test body builds its dialog and still there
    // when that dialog is destroyed.
    platform::RecordingPrompts prompts;
};

// The editor names what it edits, not the placeholder "Dialog".
TEST_F(CharacteristicDlgTest, TitleNamesWhatItEdits)
{
    CCharacteristicDlg dlg(-1);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Kennlinien"));
}

TEST_F(CharacteristicDlgTest, FlowRateImportIntoCharacteristicThree)
{
    CCharacteristicDlg dlg(-1);
    dlg.show();
    dlg.Selector()->setCurrentIndex(2);
    // The file carries no maximum: the 40 expected in the characteristic below comes from this
    // field.
    dlg.findChild<QLineEdit*>(QStringLiteral("1120"))->setText(QStringLiteral("40"));
    ASSERT_TRUE(dlg.ImportSavFile(Write("a.sav", kSav)));
    CCharacteristicGrid& grid = *dlg.Grid();
    // Three points give three rows here, while the sensor editor turns the same file into five.
    ASSERT_EQ(grid.GetRowCount(), 3);
    // Sorted by flow in the table; the characteristic keeps file order.
    EXPECT_EQ(CellText(grid, 2, 0), QStringLiteral("12.3"));
    EXPECT_EQ(CellText(grid, 0, 0), QStringLiteral("1"));
    EXPECT_EQ(dlg.findChild<QLineEdit*>(QStringLiteral("1154"))->text(), QStringLiteral("815"));
    const FlowCharacteristic& c = dlg.Characteristics()[2];
    ASSERT_EQ(c.points.size(), 3u);
    // Frequencies are kept as whole tenths of a hertz: 12.34 becomes 123. Index 1 is the second
    // point of the file, which the table shows first because its flow of 1.0 is the smallest.
    EXPECT_EQ(c.points[1].frequency, 123);
    EXPECT_EQ(c.maximum, "40");
    Grab(dlg, "flow_characteristic.png");

    // The table back into the record: sorted order now.
    dlg.StoreGridToRecord();
    // Storing the table moves the 12.34 Hz point from index 1 to the front, so the stored order
    // does change here.
    EXPECT_EQ(dlg.Characteristics()[2].points.front().frequency, 123);
    EXPECT_EQ(dlg.Characteristics()[2].pointCount, 3);
    EXPECT_TRUE(prompts.Boxes().empty());

    // No module: the write says so.
    dlg.OnWrite();
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_NE(prompts.Boxes()[0].text.find("nicht in das Modul geschrieben"), std::string::npos);
}

TEST_F(CharacteristicDlgTest, BadFileKeepsTheCharacteristic)
{
    CCharacteristicDlg dlg(-1);
    dlg.Selector()->setCurrentIndex(0);
    // A marker that differs from the file's 815, so a serial number taken over before the bad
    // value is met would show.
    dlg.Characteristics()[0].serialNumber = "alt";
    std::string bad = kSav;
    // Hits the frequency of the first point. In tenths 7000.0 would be 70000, more than the 65535
    // that fit in 16 bits.
    bad.replace(bad.find("100.0"), 5, "7000.0"); // above 6553.5 Hz
    EXPECT_FALSE(dlg.ImportSavFile(Write("bad.sav", bad)));
    EXPECT_EQ(dlg.Characteristics()[0].serialNumber, "alt");
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_NE(prompts.Boxes()[0].text.find("Zeile 11"), std::string::npos) << prompts.Boxes()[0].text;
}

TEST_F(CharacteristicDlgTest, NoSelectionAsksForACharacteristic)
{
    CCharacteristicDlg dlg(-1);
    // Typed text that names no characteristic; deleting and importing must each ask, which makes
    // two boxes.
    dlg.Selector()->setEditText(QStringLiteral("9"));
    dlg.OnDelete();
    EXPECT_FALSE(dlg.ImportSavFile(Write("a.sav", kSav)));
    ASSERT_EQ(prompts.Boxes().size(), 2u);
    EXPECT_EQ(prompts.Boxes()[0].text, "Bitte Kennlinie w\xE4hlen");
}

// A write that did not reach the module warns: the module keeps its old curves.
TEST_F(CharacteristicDlgTest, FailedWriteIsAWarning)
{
    CCharacteristicDlg dlg(-1);
    prompts.Clear();
    dlg.OnWrite();
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_NE(prompts.Boxes()[0].text.find("nicht in das Modul geschrieben"), std::string::npos);
    EXPECT_EQ(prompts.Boxes()[0].caption, "Fehler");
    // The mask keeps the icon bits of the box type and drops the button bits.
    EXPECT_EQ(prompts.Boxes()[0].type & 0xF0u, unsigned{platform::MB_ICONWARNING});
}

TEST_F(CharacteristicDlgTest, SensorDialogWithoutModuleEndsWithTheMessage)
{
    CSensorCharacteristicDlg dlg(-1);
    EXPECT_FALSE(dlg.Connected());
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_NE(prompts.Boxes()[0].text.find("Keine Verbindung"), std::string::npos) << prompts.Boxes()[0].text;
}

TEST_F(CharacteristicDlgTest, SensorImportAddsTheMaximumAndZero)
{
    CSensorCharacteristicDlg dlg(-1);
    // Drops the "Keine Verbindung" box of the constructor, so the empty check at the end speaks
    // for the import alone.
    prompts.Clear();
    dlg.show();
    dlg.Selector()->setCurrentIndex(1);
    dlg.findChild<QLineEdit*>(QStringLiteral("1120"))->setText(QStringLiteral("100"));
    ASSERT_TRUE(dlg.ImportSav(Write("a.sav", kSav)));
    CCharacteristicGrid& grid = *dlg.Grid();
    // The three points of the file plus a zero row at the top and the maximum of 100 at the
    // bottom.
    ASSERT_EQ(grid.GetRowCount(), 5);
    EXPECT_EQ(CellText(grid, 1, 0), QStringLiteral("0"));
    EXPECT_EQ(CellText(grid, 1, 4), QStringLiteral("100"));
    EXPECT_EQ(dlg.Characteristics()[1].pointCount, 0); // until the grid is taken over
    dlg.TakeGridIntoCharacteristic();
    EXPECT_EQ(dlg.Characteristics()[1].pointCount, 5);
    // The low 16 bits of the added last point stand at their upper limit.
    EXPECT_EQ(dlg.Characteristics()[1].points[4] & 0xFFFF, 65535u);
    Grab(dlg, "sensor_characteristic.png");
    EXPECT_TRUE(prompts.Boxes().empty());
}

TEST_F(CharacteristicDlgTest, RegisteredEditorsOpenFromTheSingleSensorDialog)
{
    RegisterCharacteristicEditors();
    // The sensor editor without a module ends with its message, unopened.
    CSingleSensorModuleDlg dialog(-1, QStringLiteral("SensorKQ"), QString(), QStringLiteral("0"));
    dialog.OnAdjust();
    ASSERT_FALSE(prompts.Boxes().empty());
    EXPECT_NE(prompts.Boxes()[0].text.find("Keine Verbindung"), std::string::npos);
    // The registration is static and would outlast this test; empty functions take both editors
    // out again.
    CSingleSensorModuleDlg::SetCharacteristicEditor(1, {});
    CSingleSensorModuleDlg::SetCharacteristicEditor(2, {});
}

} // namespace
