// A save never writes over a file the set-up reads: a data logger's bus
// database or an appended DBC file that is the DBC file the save writes
// (named like the set-up, or reached through a linked folder). Every way of
// saving refuses before any file changes, says which file, who reads it and
// the way out, and leaves the document modified; a save whose DBC file is
// another one goes through.
#include <QFile>
#include <algorithm>

#include "app/AppTestSupport.h"
#include "app/MainFrame.h"
#include "app/TAV_KonfigDoc.h"
#include "common/FolderBytes.h"
#include "common/TestPaths.h"
#include "model/Configuration.h"
#include "model/Module.h"
#include "platform/qt/QtText.h"

namespace {

enum class Way { Save, SaveAsThroughLink, ConfigureAndExitBatch };

struct ReadFileCase {
    const char* name;
    Way way;
    bool appendedToo; // "Anhängen an .dbc" names the DBC file as well
};

class SaveReadFilesTest : public AppTest, public ::testing::WithParamInterface<ReadFileCase> {
protected:
    // tests/data/logger_save/valuetypes.vdr and its logger's bus-2 database
    // valuetypes.dbc, copied into "set/".
    QString CopySet()
    {
        QDir().mkpath(Path("set"));
        EXPECT_TRUE(QFile::copy(TestDataQ("/logger_save/valuetypes.vdr"), Path("set/valuetypes.vdr")));
        EXPECT_TRUE(QFile::copy(TestDataQ("/logger_save/valuetypes.dbc"), Path("set/valuetypes.dbc")));
        return Path("set/valuetypes.vdr");
    }
    void StartWith(AppStartOptions options)
    {
        options.createView = [this](CTAV_KonfigApp&) { return &view; };
        Start(std::move(options));
    }
    CTAV_KonfigDoc& Doc() { return *app->GetDocument(); }
    // A change the user made, by the frame's commands where there is one.
    void Change(bool appendDbcToo)
    {
        g_pConfiguration->GetModule(1)->SetUserName("Neu");
        Doc().MarkDocumentModified();
        if (appendDbcToo) {
            dialogs.appendDbcAnswer = true;
            dialogs.appendDbcResult = {QFile::encodeName(Path("set/valuetypes.dbc")).toStdString()};
            app->GetMainFrame()->RunCommand(ID_FILE_APPEND_DBC);
        }
    }
    // What the user was told, as one text.
    std::string Said(bool batch, const QString& before) const
    {
        if (batch)
            return platform::FromQString(BatchOutput().mid(before.size()));
        std::string text;
        for (const auto& box : prompts.Boxes())
            text += box.text + "\n";
        return text;
    }

    FakeView view;
};

TEST_P(SaveReadFilesTest, RefusedBeforeAnyFileChanges)
{
    const ReadFileCase& c = GetParam();
    const bool batch = c.way == Way::ConfigureAndExitBatch;
    const QString path = CopySet();
    AppStartOptions options = Options();
    if (batch) {
        g_strOverrideConfigPath = QFile::encodeName(path).toStdString();
        options.arguments << QStringLiteral("-override_konf") << path << QStringLiteral("-Q");
    }
    StartWith(std::move(options));
    ASSERT_EQ(app->IsBatchRun(), batch);
    ASSERT_TRUE(Doc().OpenDocumentFile(path));
    Change(c.appendedToo);
    // "link" is the set's folder under another name: the same files.
    ASSERT_TRUE(QFile::link(Path("set"), Path("link")));
    const QMap<QString, QByteArray> before = FolderBytes(Path("set"));
    const QString batchBefore = batch ? BatchOutput() : QString();
    prompts.Clear();

    QString dbcWritten = Path("set/valuetypes.dbc");
    switch (c.way) {
    case Way::Save:
        app->GetMainFrame()->RunCommand(ID_FILE_SAVE);
        break;
    case Way::SaveAsThroughLink:
        dialogs.saveNames.push_back(Path("link/valuetypes.vdr"));
        dbcWritten = Path("link/valuetypes.dbc");
        app->GetMainFrame()->RunCommand(ID_FILE_SAVE_AS);
        break;
    case Way::ConfigureAndExitBatch:
        app->GetMainFrame()->RunCommand(ID_FILE_CONFIGURE_AND_EXIT);
        break;
    }

    EXPECT_EQ(FolderBytes(Path("set")), before) << "a file of the set changed, or one was made";
    EXPECT_TRUE(Doc().IsModified());
    EXPECT_EQ(Doc().GetPathName(), path);
    const std::string said = Said(batch, batchBefore);
    if (batch) {
        EXPECT_TRUE(prompts.Boxes().empty());
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_FALSE(app->QuitPosted());
        EXPECT_EQ(app->ExitInstance(), kBatchFailedExitCode);
    } else {
        ASSERT_EQ(prompts.Boxes().size(), 1u) << said;
        EXPECT_NE(prompts.Boxes()[0].type & platform::MB_ICONERROR, 0u);
    }
    for (const std::string& part :
         {std::string("nicht in ") +
              QFile::encodeName(c.way == Way::SaveAsThroughLink ? Path("link/valuetypes.vdr") : path).toStdString() +
              " gespeichert",
          "Die Datei " + QFile::encodeName(dbcWritten).toStdString() +
              " w\xFCrde beim Speichern \xFC"
              "berschrieben",
          std::string("Datenlogger Modul 4711 (VanDrel), .dbc-Datei des Busses CAN2 (Eintrag \"valuetypes.dbc\")"),
          std::string("Speichern unter"), std::string("benennen Sie die Datei um")})
        EXPECT_NE(said.find(part), std::string::npos) << part << "\n" << said;
    EXPECT_EQ(said.find("Anh\xE4ngen an .dbc (Eintrag") != std::string::npos, c.appendedToo) << said;
    // Nothing was written that the refusal would have to take back.
    EXPECT_FALSE(QFileInfo::exists(Path("set/vandrel")));
    g_strOverrideConfigPath.clear();
}

INSTANTIATE_TEST_SUITE_P(Ways, SaveReadFilesTest,
                         ::testing::Values(ReadFileCase{"Save", Way::Save, true},
                                           ReadFileCase{"SaveOfTheLoggersDatabaseAlone", Way::Save, false},
                                           ReadFileCase{"SaveAsThroughALinkedFolder", Way::SaveAsThroughLink, true},
                                           ReadFileCase{"ConfigureAndExitInABatchRun", Way::ConfigureAndExitBatch,
                                                        true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Saved elsewhere, the set-up's DBC file is another file: nothing to refuse,
// and the logger's database stays as it was.
TEST_F(SaveReadFilesTest, SaveAsIntoAnotherFolderGoesThrough)
{
    const QString path = CopySet();
    StartWith(Options());
    ASSERT_TRUE(Doc().OpenDocumentFile(path));
    Change(true);
    const QByteArray database = ReadFile(Path("set/valuetypes.dbc"));
    QDir().mkpath(Path("other"));
    dialogs.saveNames.push_back(Path("other/valuetypes.vdr"));
    prompts.Clear();
    app->GetMainFrame()->RunCommand(ID_FILE_SAVE_AS);
    EXPECT_FALSE(Doc().IsModified());
    EXPECT_EQ(Doc().GetPathName(), Path("other/valuetypes.vdr"));
    EXPECT_EQ(ReadFile(Path("set/valuetypes.dbc")), database);
    const QByteArray written = ReadFile(Path("other/valuetypes.dbc"));
    EXPECT_TRUE(written.contains("BO_ ")) << written.left(200).toStdString();
    // The appended database's messages came along.
    const qsizetype firstMessage = database.indexOf("BO_ ");
    ASSERT_GE(firstMessage, 0);
    EXPECT_TRUE(written.contains(database.mid(firstMessage, 40)));
    for (const auto& box : prompts.Boxes())
        EXPECT_EQ(box.text.find("nicht in "), std::string::npos) << box.text;
}

} // namespace
