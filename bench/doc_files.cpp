// The file work of the document's open and save, as the document does it
// without the window and the bus: open = the look for a cut-off save's
// journal, the guarded read and stamp of the set-up and the model's load;
// save = the look for a file the set-up reads among those it writes, one
// batch with the set-up, its DBC and every logger's vandrel.cfg,
// committed over the files of an earlier save, the set-up compared with its
// stamp under the set's lock and stamped as written.
// Cases: the big demo (tests/data/moduledlgs/demo.vdr) and a set-up of 400
// data loggers, each with its own vandrel folder. TMPDIR chooses the medium.
// BM_DocSaveAppended: the demo naming further DBC files (the save looks at
// who can read each, along its folders, and narrows the DBC it writes).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "app/ConfigurationAccess.h"
#include "app/SetupFileStamp.h"
#include "common/LoggerSetupText.h"
#include "common/TestPaths.h"
#include "model/Configuration.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/GuardedFile.h"

namespace {

namespace fs = std::filesystem;

// This run's folder, removed when the run ends.
const fs::path& Root()
{
    static const struct Made {
        fs::path path = fs::temp_directory_path() / ("morvalink_bench_docfiles_" + std::to_string(::getpid()));
        ~Made() { fs::remove_all(path); }
    } made;
    return made.path;
}

fs::path Folder(const std::string& name)
{
    const fs::path f = Root() / name;
    fs::create_directories(f);
    return f;
}

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string DemoText()
{
    return Slurp(TestData("/moduledlgs/demo.vdr"));
}

// The set-up file of a case, written once.
std::string SetupPath(int loggers)
{
    const fs::path path = Folder(loggers == 0 ? "demo" : "loggers" + std::to_string(loggers)) / "anlage.vdr";
    if (fs::exists(path))
        return path.string();
    const std::string text = loggers == 0 ? DemoText() : SetupWithLoggers(DemoText(), loggers);
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

platform::SaveSetNames NamesOf(const std::string& path)
{
    platform::SaveSetNames names;
    names.files.push_back(path.substr(0, path.size() - 4) + ".dbc");
    names.folders.push_back(fs::path(path).parent_path().string());
    names.inFolder = [](std::string_view relative) {
        return relative.substr(0, 8) == "vandrel/" && relative.size() >= 19 &&
               relative.substr(relative.size() - 11) == "vandrel.cfg";
    };
    return names;
}

// What the document knows of its set-up on disk.
CSetupFileStamp& Stamp()
{
    static CSetupFileStamp stamp;
    return stamp;
}

bool Open(const std::string& path)
{
    std::string report;
    platform::RecoverInterruptedBatch(path, &report, [&path] { return NamesOf(path); });
    std::string bytes;
    if (Stamp().ReadAndTake(QString::fromStdString(path), bytes) != platform::GuardedResult::Ok)
        return false;
    benchmark::DoNotOptimize(bytes.data());
    appconfig::SetConfigFilePath(path);
    appconfig::DestroyConfiguration();
    appconfig::CreateFromFile(path);
    return appconfig::ModuleCount() > 0;
}

bool Save(const std::string& path)
{
    const std::string dbc = path.substr(0, path.size() - 4) + ".dbc";
    // The look whether the save would write over a file the set-up reads.
    if (!appconfig::InputsWrittenOverText(path, dbc).empty())
        return false;
    platform::AtomicFileBatch files;
    files.SetNames([&path] { return NamesOf(path); });
    CSetupFileStamp written;
    platform::AtomicFileBatch::FirstFileWatch watch;
    watch.staged = [&written](std::string_view bytes) { written = CSetupFileStamp::OfContent(bytes); };
    watch.beforeSwap = [] { return Stamp().CompareWithDisk() != CSetupFileStamp::Disk::Changed; };
    const timespec before = CSetupFileStamp::WallClock();
    watch.afterSwap = [&](const struct stat& inPlace) {
        Stamp().TakeWritten(QString::fromStdString(path), inPlace, before, written);
    };
    files.Watch(std::move(watch));
    if (!appconfig::SaveAs(path))
        return false;
    if (appconfig::ExportDbc(dbc) == appconfig::ExportResult::Failed)
        return false;
    if (!appconfig::ExportVanDrelConfigs(path))
        return false;
    std::string why;
    return files.Commit(&why);
}

void Cases(benchmark::internal::Benchmark* b)
{
    b->ArgName("loggers")->Arg(0)->Arg(400)->Unit(benchmark::kMillisecond)->UseRealTime();
}

void BM_DocOpen(benchmark::State& state)
{
    const std::string path = SetupPath(static_cast<int>(state.range(0)));
    if (!Open(path) || !Save(path)) // the saved files beside it, as after a save
        state.SkipWithError("first open/save failed");
    for (auto _ : state) {
        if (!Open(path)) {
            state.SkipWithError("open failed");
            break;
        }
    }
}
BENCHMARK(BM_DocOpen)->Apply(Cases);

// Saves the set-up at `path` once per iteration, after one open and one
// save: every timed save replaces the files a save wrote before (as a
// user's next save does, whose journal marks each old file's content).
void SaveEach(benchmark::State& state, const std::string& path)
{
    if (!Open(path) || !Save(path))
        state.SkipWithError("open or first save failed");
    for (auto _ : state) {
        if (!Save(path)) {
            state.SkipWithError("save failed");
            break;
        }
    }
}

void BM_DocSave(benchmark::State& state)
{
    SaveEach(state, SetupPath(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_DocSave)->Apply(Cases);

// The demo naming `files` further DBC files, each in a folder of its own
// deep below the run's folder; one of them private (0600).
std::string AppendingSetupPath(int files)
{
    const fs::path path = Folder("appending" + std::to_string(files)) / "anlage.vdr";
    if (fs::exists(path))
        return path.string();
    std::string list = "DBC_FILENAME_COUNT = " + std::to_string(files) + "\r\n";
    for (int i = 0; i < files; ++i) {
        const fs::path dbc = Folder("dbc/projekt/fahrzeug/bus" + std::to_string(i)) / "weitere.dbc";
        std::ofstream(dbc, std::ios::binary) << "BO_ " << 1900 + i << " Weitere" << i << ": 8 X\r\n";
        fs::permissions(dbc, i == 0 ? fs::perms::owner_read | fs::perms::owner_write
                                    : fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                          fs::perms::others_read);
        list += "DBC_FILENAME_" + std::to_string(i) + " = " + dbc.string() + "\r\n";
    }
    std::string text = DemoText();
    const std::string none = "DBC_FILENAME_COUNT = 0\r\n";
    text.replace(text.find(none), none.size(), list);
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

void BM_DocSaveAppended(benchmark::State& state)
{
    SaveEach(state, AppendingSetupPath(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_DocSaveAppended)->ArgName("files")->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
