// On a stick that folds letter case (FAT, exFAT, NTFS; through FUSE each
// spelling even shows an inode number of its own) a file the set-up reads
// under another spelling of the DBC file the save writes is that file: a
// logger's bus entry "VT.DBC" or "./Vt.Dbc" beside vt.vdr, one whose file
// is not there yet (the save would make it), an appended entry and one of
// the older registry list. Every way of saving refuses before anything is
// written, and every file on the stick stays byte for byte.
#include <QFile>
#include <QSettings>

#include "app/AppTestSupport.h"
#include "app/MainFrame.h"
#include "app/TAV_KonfigDoc.h"
#include "common/CaseFoldingMedium.h"
#include "common/FolderBytes.h"
#include "common/TestPaths.h"
#include "model/Configuration.h"
#include "model/Module.h"

namespace {

enum class Reader { Bus, Appended, Legacy };
enum class SaveWay { Save, SaveAs, ConfigureAndExitBatch };

struct CaseEntry {
    const char* label;
    Reader reader;
    const char* entry; // relative to the stick for the bus; the lists name it whole
    bool thereYet;     // vt.dbc is on the stick
    SaveWay way;
};

class SaveReadFilesCaseTest : public AppTest, public ::testing::WithParamInterface<CaseEntry> {
protected:
    CTAV_KonfigDoc& Doc() { return *app->GetDocument(); }

    // The stick: vt.vdr (tests/data/logger_save/valuetypes.vdr) whose
    // logger's bus 2 reads `busEntry`, vt.dbc (a hand-made database) and
    // the logger's valuetypes.dbc. `appended`: the set-up's further DBC file.
    QString MakeStick(const QByteArray& busEntry, const QByteArray& appended, bool vtThere)
    {
        QDir().mkpath(Path("stick"));
        QByteArray text = ReadFile(TestDataQ("/logger_save/valuetypes.vdr"));
        const QByteArray bus = "LOG_DBC_FILE_CAN2_1 = valuetypes.dbc\r\n";
        EXPECT_TRUE(text.contains(bus));
        text.replace(bus, "LOG_DBC_FILE_CAN2_1 = " + busEntry + "\r\n");
        if (!appended.isEmpty()) {
            const QByteArray global = "[TAV_KONF]\r\n";
            EXPECT_TRUE(text.startsWith(global));
            text.insert(global.size(), "DBC_FILENAME_COUNT = 1\r\nDBC_FILENAME_0 = " + appended + "\r\n");
        }
        WriteFile(Path("stick/vt.vdr"), text);
        const QByteArray database = ReadFile(TestDataQ("/logger_save/valuetypes.dbc"));
        WriteFile(Path("stick/valuetypes.dbc"), database);
        if (vtThere)
            WriteFile(Path("stick/vt.dbc"),
                      "VERSION \"\"\r\n\r\nBU_: Fahrzeug\r\n\r\n" + database.mid(database.indexOf("BO_ ")));
        return Path("stick/vt.vdr");
    }
};

TEST_P(SaveReadFilesCaseTest, OtherLetterCaseRefusedWhole)
{
    const CaseEntry& c = GetParam();
    const QByteArray stick = QFile::encodeName(Path("stick"));
    const QByteArray whole = stick + "/" + c.entry;
    const QString path = MakeStick(c.reader == Reader::Bus ? QByteArray(c.entry) : QByteArray("valuetypes.dbc"),
                                   c.reader == Reader::Appended ? whole : QByteArray(), c.thereYet);
    if (c.reader == Reader::Legacy) {
        QSettings settings(QStringLiteral("VELDRA Konfigurationstool"), QStringLiteral("Morvalink"));
        settings.setValue(QStringLiteral("Append .dbc/File Count"), 1);
        settings.setValue(QStringLiteral("Append .dbc/File 1"), QString::fromLocal8Bit(whole));
    }
    CaseFoldingMedium medium(stick.toStdString());
    const platform::ScopedFileSystem useMedium(medium);

    const bool batch = c.way == SaveWay::ConfigureAndExitBatch;
    AppStartOptions options = Options();
    FakeView view;
    options.createView = [&view](CTAV_KonfigApp&) { return &view; };
    if (batch) {
        g_strOverrideConfigPath = QFile::encodeName(path).toStdString();
        options.arguments << QStringLiteral("-override_konf") << path << QStringLiteral("-Q");
    }
    Start(std::move(options));
    ASSERT_TRUE(Doc().OpenDocumentFile(path));
    g_pConfiguration->GetModule(1)->SetUserName("Neu");
    Doc().MarkDocumentModified();
    const QMap<QString, QByteArray> before = FolderBytes(Path("stick"));
    const QString batchBefore = batch ? BatchOutput() : QString();
    prompts.Clear();

    switch (c.way) {
    case SaveWay::Save:
        app->GetMainFrame()->RunCommand(ID_FILE_SAVE);
        break;
    case SaveWay::SaveAs:
        // The same set-up under another spelling: its DBC file is Vt.dbc.
        dialogs.saveNames.push_back(Path("stick/Vt.vdr"));
        app->GetMainFrame()->RunCommand(ID_FILE_SAVE_AS);
        break;
    case SaveWay::ConfigureAndExitBatch:
        app->GetMainFrame()->RunCommand(ID_FILE_CONFIGURE_AND_EXIT);
        break;
    }

    EXPECT_EQ(FolderBytes(Path("stick")), before) << "a file on the stick changed, or one was made";
    EXPECT_TRUE(Doc().IsModified());
    EXPECT_EQ(Doc().GetPathName(), path);
    std::string said;
    if (batch) {
        said = platform::FromQString(BatchOutput().mid(batchBefore.size()));
        EXPECT_EQ(app->ExitInstance(), kBatchFailedExitCode);
    } else {
        for (const auto& box : prompts.Boxes())
            said += box.text + "\n";
        ASSERT_EQ(prompts.Boxes().size(), 1u) << said;
    }
    for (const std::string& part :
         {std::string(" w\xFCrde beim Speichern \xFC"
                      "berschrieben"),
          std::string("(Eintrag \"") + (c.reader == Reader::Bus ? c.entry : whole.constData()) + "\")",
          std::string(c.reader == Reader::Bus ? ".dbc-Datei des Busses CAN2" : "Anh\xE4ngen an .dbc")})
        EXPECT_NE(said.find(part), std::string::npos) << part << "\n" << said;
    g_strOverrideConfigPath.clear();
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, SaveReadFilesCaseTest,
    ::testing::Values(CaseEntry{"BusUpperCase_Save", Reader::Bus, "VT.DBC", true, SaveWay::Save},
                      CaseEntry{"BusUpperCase_SaveAs", Reader::Bus, "VT.DBC", true, SaveWay::SaveAs},
                      CaseEntry{"BusUpperCase_Batch", Reader::Bus, "VT.DBC", true, SaveWay::ConfigureAndExitBatch},
                      CaseEntry{"BusDotMixedCase_Save", Reader::Bus, "./Vt.Dbc", true, SaveWay::Save},
                      CaseEntry{"BusDotMixedCase_Batch", Reader::Bus, "./Vt.Dbc", true, SaveWay::ConfigureAndExitBatch},
                      CaseEntry{"BusNotThereYet_Save", Reader::Bus, "VT.DBC", false, SaveWay::Save},
                      CaseEntry{"BusNotThereYet_SaveAs", Reader::Bus, "VT.DBC", false, SaveWay::SaveAs},
                      CaseEntry{"BusNotThereYet_Batch", Reader::Bus, "VT.DBC", false, SaveWay::ConfigureAndExitBatch},
                      CaseEntry{"Appended_Save", Reader::Appended, "VT.DBC", true, SaveWay::Save},
                      CaseEntry{"Appended_SaveAs", Reader::Appended, "VT.DBC", true, SaveWay::SaveAs},
                      CaseEntry{"Appended_Batch", Reader::Appended, "Vt.Dbc", true, SaveWay::ConfigureAndExitBatch},
                      CaseEntry{"Legacy_Save", Reader::Legacy, "VT.DBC", true, SaveWay::Save},
                      CaseEntry{"Legacy_SaveAs", Reader::Legacy, "VT.DBC", true, SaveWay::SaveAs},
                      CaseEntry{"Legacy_Batch", Reader::Legacy, "VT.DBC", true, SaveWay::ConfigureAndExitBatch}),
    [](const auto& info) { return std::string(info.param.label); });

// On the case-sensitive disk "VT.DBC" is a file of its own: the save goes through.
TEST_F(SaveReadFilesCaseTest, CaseSensitiveDiskSavesBesideIt)
{
    QDir().mkpath(Path("stick"));
    const QString path = MakeStick("VT.DBC", {}, true);
    WriteFile(Path("stick/VT.DBC"), ReadFile(TestDataQ("/logger_save/valuetypes.dbc")));
    const QByteArray vehicle = ReadFile(Path("stick/VT.DBC"));
    AppStartOptions options = Options();
    FakeView view;
    options.createView = [&view](CTAV_KonfigApp&) { return &view; };
    Start(std::move(options));
    ASSERT_TRUE(Doc().OpenDocumentFile(path));
    g_pConfiguration->GetModule(1)->SetUserName("Neu");
    Doc().MarkDocumentModified();
    app->GetMainFrame()->RunCommand(ID_FILE_SAVE);
    EXPECT_FALSE(Doc().IsModified());
    EXPECT_EQ(ReadFile(Path("stick/VT.DBC")), vehicle);
}

} // namespace
