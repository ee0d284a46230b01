// A save cut off between its renames, for a set-up whose data logger is of a
// kind that names ours in its row (tests/common/ExtraKinds.h: "Schreiber"),
// is ended by the next open as for our logger: the recovery accepts the
// journal's names of the logger's vandrel.cfg, beside the set-up and in a
// folder of its own the set-up names, says the same and leaves the same
// files, names swapped. The recovery itself asks no kind (the names it
// accepts come from the set-up's keys); what it is handed follows the
// logger's behaviour, which a question by the logger's word would break.
#include <sys/wait.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/AppTestSupport.h"
#include "app/TAV_KonfigDoc.h"
#include "common/ExtraKinds.h"
#include "common/FaultyFileSystem.h"
#include "common/KindPairs.h"
#include "common/KindRowCheck.h"
#include "common/TestPaths.h"
#include "model/Configuration.h"
#include "model/ModuleKinds.h"

namespace {

class NamedKindCutSave : public AppTest {
protected:
    // The logger fixture with its logger's section under `d`, saved, changed,
    // saved again and cut off after the first rename, then opened: what the
    // open said and every file below the set-up's folder after the save and
    // after the open (the folder's path shown as "<folder>").
    std::string CutAndOpened(const std::string& d, bool folderOfItsOwn)
    {
        const QString folder = Path(QString::fromStdString("cutsave_" + d + (folderOfItsOwn ? "_own" : "")));
        QDir().mkpath(folder);
        const QString path = folder + "/anlage.vdr";
        WriteFile(path, QByteArray::fromStdString(
                            testutil::Swapped(ReadFile(TestDataQ("/app/logger.vdr")).toStdString(), "VanDrel", d)));
        app.reset();
        appconfig::DestroyConfiguration();
        AppStartOptions options = Options();
        options.createView = [this](CTAV_KonfigApp&) { return &view; };
        Start(std::move(options));
        CTAV_KonfigDoc& doc = *app->GetDocument();
        std::string out;
        if (!doc.OpenDocumentFile(path))
            return "not opened\n";
        if (folderOfItsOwn) {
            QDir().mkpath(folder + "/loggers");
            g_pConfiguration->GetModule(0)->Logger().can[0].specialConfigPath =
                QFile::encodeName(folder + "/loggers").toStdString();
        }
        out += doc.OnFileSave() ? "saved\n" : "not saved\n";
        out += testutil::FilesBelow(QFile::encodeName(folder).toStdString());
        CModuleChannel& channel = g_pConfiguration->GetModule(1)->ChannelTable().Channel(0);
        channel.SetName("Drehzahl");
        channel.SetFlags(static_cast<uint8_t>(channel.GetFlags() | 1u));
        g_pConfiguration->GetModule(0)->Logger().can[0].pathPrefix = "neu";
        const int status = SaveCutAndWait(FaultyFileSystem::kKillAfterRename, [&doc] { return doc.OnFileSave(); });
        out += WIFSIGNALED(status) ? "cut off\n" : "not cut off\n";
        out += QFileInfo::exists(path + ".~journal") ? "journal\n" : "no journal\n";
        prompts.Clear();
        out += doc.OnOpenDocument(path) ? "opened\n" : "not opened\n";
        for (const auto& box : prompts.Boxes())
            out += "box " + box.text + "\n";
        out += QFileInfo::exists(path + ".~journal") ? "journal\n" : "no journal\n";
        out += testutil::FilesBelow(QFile::encodeName(folder).toStdString());
        return testutil::Swapped(out, QFile::encodeName(folder).toStdString(), "<folder>");
    }

    FakeView view;
};

TEST_F(NamedKindCutSave, IsEndedByTheOpenAsForTheKindItNames)
{
    int compared = 0;
    for (const testutil::DesignationPair& d : testutil::DesignationsNaming(ModuleKind::Logger, "")) {
        for (const bool folderOfItsOwn : {false, true}) {
            const std::string expected = CutAndOpened(d.ours, folderOfItsOwn);
            EXPECT_TRUE(testutil::AnswersAsOurs(d, CutAndOpened(d.mine, folderOfItsOwn), expected,
                                                folderOfItsOwn ? ", a folder of its own" : ""));
            // Our logger's save is finished, its vandrel.cfg where the set-up names it.
            EXPECT_NE(expected.find("es ist jetzt abgeschlossen"), std::string::npos) << expected;
            EXPECT_NE(expected.find(folderOfItsOwn ? "file loggers/vandrel/4711/vandrel.cfg"
                                                   : "file vandrel/4711/vandrel.cfg"),
                      std::string::npos)
                << expected;
        }
        ++compared;
    }
    EXPECT_GE(compared, 1);
}

} // namespace
