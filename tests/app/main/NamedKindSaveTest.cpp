// The save's look at the files the set-up reads, for a module of a kind that
// names another in its row (tests/common/ExtraKinds.h), answers as for that
// kind: a logger-like module's bus database named like the set-up's DBC file
// is refused as our logger's is (never written over), a set-up of loggers
// alone writes no DBC file and so refuses nothing, every other kind beside
// our logger changes neither; the user is told the same, the same files
// change, names swapped.
#include <QDir>
#include <QFile>

#include "app/AppTestSupport.h"
#include "app/MainFrame.h"
#include "app/TAV_KonfigDoc.h"
#include "common/ExtraKinds.h"
#include "common/KindPairs.h"
#include "common/KindRowCheck.h"
#include "common/TestPaths.h"
#include "model/Configuration.h"
#include "platform/qt/QtText.h"

namespace {

// A set-up made from tests/data/logger_save/valuetypes.vdr (our logger,
// whose bus 2 reads valuetypes.dbc, and a flow-rate module) for the
// designation `d`.
struct ReadFileSetUp {
    const char* label;
    std::string (*make)(const std::string& file, const std::string& d);
};

std::string LoggerSectionsAlone(const std::string& file)
{
    return file.substr(0, file.find("[MODUL_4720_"));
}

const ReadFileSetUp kReadFileSetUps[] = {
    {"the logger's section under the designation, beside the flow-rate module",
     [](const std::string& file, const std::string& d) { return testutil::Swapped(file, "VanDrel", d); }},
    {"the logger's section under the designation alone",
     [](const std::string& file, const std::string& d) {
         return testutil::Swapped(LoggerSectionsAlone(file), "VanDrel", d);
     }},
    {"our logger alone and a module of the designation",
     [](const std::string& file, const std::string& d) {
         return LoggerSectionsAlone(file) + "[MODUL_4800_ZEB_" + d + "]\r\nMODUL_NAME = " + d +
                "\r\nMODUL_NAME_USER = \r\nMODUL_VERSIONSNUMMER = 4800\r\n";
     }},
};

class NamedKindSave : public AppTest {
protected:
    // Opens the set-up in a folder named after `d`, saves it as the user
    // does (ID_FILE_SAVE) and tells what the user saw, whether the document
    // stays modified and every file of the folder afterwards.
    std::string Saved(const ReadFileSetUp& setUp, int number, const std::string& d)
    {
        const QString folder = QString::fromStdString(d + "_" + std::to_string(number));
        QDir().mkpath(Path(folder));
        // DBC names of type and serial number: format 0 names a first-family
        // module's messages by its word's first letter.
        const std::string file = testutil::Swapped(ReadFile(TestDataQ("/logger_save/valuetypes.vdr")).toStdString(),
                                                   "DBC_FORMAT = 0", "DBC_FORMAT = 2");
        const QString path = Path(folder + "/valuetypes.vdr");
        WriteFile(path, QByteArray::fromStdString(setUp.make(file, d)));
        EXPECT_TRUE(QFile::copy(TestDataQ("/logger_save/valuetypes.dbc"), Path(folder + "/valuetypes.dbc")));
        app.reset();
        appconfig::DestroyConfiguration();
        AppStartOptions options = Options();
        options.createView = [this](CTAV_KonfigApp&) { return &view; };
        Start(std::move(options));
        std::string out = std::string("-- ") + setUp.label + "\n";
        if (!app->GetDocument()->OpenDocumentFile(path))
            return out + "not opened\n";
        prompts.Clear();
        app->GetDocument()->MarkDocumentModified();
        app->GetMainFrame()->RunCommand(ID_FILE_SAVE);
        for (const auto& box : prompts.Boxes())
            out += "box " + box.text + "\n";
        out += app->GetDocument()->IsModified() ? "modified\n" : "saved\n";
        return out + testutil::FilesBelow(QFile::encodeName(Path(folder)).toStdString());
    }

    FakeView view;
};

TEST_F(NamedKindSave, ReadFileCheckAnswersAsForTheKindItNames)
{
    int compared = 0;
    bool loggerSeen = false;
    for (const testutil::DesignationPair& d : testutil::ResemblingDesignations({""})) {
        for (size_t s = 0; s < std::size(kReadFileSetUps); ++s) {
            const std::string expected = Saved(kReadFileSetUps[s], static_cast<int>(s), d.ours);
            EXPECT_TRUE(testutil::AnswersAsOurs(d, Saved(kReadFileSetUps[s], static_cast<int>(s), d.mine), expected));
            if (IsDataLogger(d.ours) && s < 2) {
                // Our logger's own answers, which the logger-like kind must give too: the
                // bus database refused beside a module, no DBC file for loggers alone.
                loggerSeen = true;
                EXPECT_NE(expected.find(s == 0 ? "modified\n" : "saved\n"), std::string::npos) << expected;
                EXPECT_NE(expected.find(s == 0 ? "Datenlogger Modul 4711 (VanDrel), .dbc-Datei des Busses CAN2"
                                               : "file vandrel/4711/vandrel.cfg"),
                          std::string::npos)
                    << expected;
            }
        }
        ++compared;
    }
    EXPECT_TRUE(loggerSeen) << "no pair of a logger-like kind";
    EXPECT_GE(compared, static_cast<int>(std::size(extrakinds::kAll)));
}

} // namespace
