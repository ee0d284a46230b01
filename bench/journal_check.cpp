// The look at a save's journal that an open and every save make when one
// lies beside the set-up: read (bounded), every line parsed, every name
// checked against the set's names (each step below the set-up's folder
// looked at), every file and its new content looked at and hashed.
// BM_JournalCheck/files:N times a journal of N logger files whose new
// contents match none of its hashes (so it is refused, nothing is renamed
// and every run does the same work); per_file shows growth with N.
// BM_JournalCheckMarked the same with the old content's marks, which the
// old files match (each is read and hashed as well). BM_JournalRefusedHuge times the
// refusal of a 64 MB journal, which is never read.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/AtomicFile.h"

namespace {

namespace fs = std::filesystem;

fs::path Folder(const std::string& name)
{
    return fs::temp_directory_path() / ("morvalink_bench_journal_" + std::to_string(::getpid())) / name;
}

std::string BootId()
{
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    return id;
}

platform::SaveSetNames NamesIn(const fs::path& folder)
{
    platform::SaveSetNames names;
    names.files = {(folder / "anlage.dbc").string()};
    names.folders = {folder.string()};
    names.inFolder = [](std::string_view relative) {
        return relative.substr(0, 8) == "vandrel/" && relative.size() > 19 &&
               relative.substr(relative.size() - 12) == "/vandrel.cfg";
    };
    return names;
}

// `marked`: a journal of this version, marking each file's old content too
// (every old file is read and hashed, and holds a third content of the same
// size: the journal stays and nothing is touched); else one of the older
// version, which is refused.
void JournalCheck(benchmark::State& state, bool marked)
{
    const int files = static_cast<int>(state.range(0));
    const fs::path folder = Folder(std::string(marked ? "marked" : "set") + std::to_string(files));
    fs::remove_all(folder);
    std::string lines;
    const std::string tail = ".~tmp" + std::to_string(::getpid()) + "-Ab12Cd";
    // FNV-1a of an old content "[Vor]\r\n\r\n\r\n": the files hold "[Alt]...", as after a hand edit.
    const std::string oldHash = [] {
        uint64_t h = 14695981039346656037ull;
        for (const char c : std::string("[Vor]\r\n\r\n\r\n"))
            h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        char text[20];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
        return std::string(text);
    }();
    // Each file and its new content as a save leaves them (11 bytes each; the journal names another size for the new
    // one).
    const auto file = [&](const std::string& name) {
        std::ofstream(folder / name, std::ios::binary) << "[Alt]\r\n\r\n\r\n";
        std::ofstream(folder / (name + tail), std::ios::binary) << "[Neu]\r\n\r\n\r\n";
        lines += "datei\t1\t10\t0123456789abcdef\t" + (marked ? "11\t" + oldHash + "\t" : std::string()) + name + "\t" +
                 name + tail + "\n";
    };
    fs::create_directories(folder);
    file("anlage.vdr");
    for (int i = 0; i < files; ++i) {
        const std::string serial = std::to_string(100000 + i);
        fs::create_directories(folder / "vandrel" / serial);
        file("vandrel/" + serial + "/vandrel.cfg");
    }
    std::ofstream(folder / "anlage.vdr.~journal", std::ios::binary)
        << (marked ? "MORVALINK-SPEICHERN 2" : "MORVALINK-SPEICHERN 1") << "\nprozess\t" << ::getpid() << "\t"
        << BootId() << "\n"
        << lines << "ende\n";
    const std::string first = (folder / "anlage.vdr").string();
    const auto names = [&folder] { return NamesIn(folder); };
    // No content is the one the journal names: refused (older version) or
    // kept with every file named (this one); nothing is touched either way.
    const platform::RecoveryResult expected =
        marked ? platform::RecoveryResult::Failed : platform::RecoveryResult::Refused;
    for (auto _ : state) {
        if (platform::RecoverInterruptedBatch(first, nullptr, names) != expected)
            state.SkipWithError("the journal was not kept untouched");
    }
    if (!fs::exists(folder / "anlage.vdr.~journal"))
        state.SkipWithError("the journal is gone");
    state.counters["per_file"] = benchmark::Counter(
        static_cast<double>(files + 1), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["journal_bytes"] = static_cast<double>(fs::file_size(folder / "anlage.vdr.~journal"));
    fs::remove_all(folder.parent_path());
}

void BM_JournalCheck(benchmark::State& state)
{
    JournalCheck(state, false);
}
BENCHMARK(BM_JournalCheck)->ArgName("files")->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

void BM_JournalCheckMarked(benchmark::State& state)
{
    JournalCheck(state, true);
}
BENCHMARK(BM_JournalCheckMarked)->ArgName("files")->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

void BM_JournalRefusedHuge(benchmark::State& state)
{
    const fs::path folder = Folder("huge");
    fs::create_directories(folder);
    std::ofstream(folder / "anlage.vdr") << "[Allgemein]\r\n";
    {
        std::ofstream out(folder / "anlage.vdr.~journal", std::ios::binary);
        out << "MORVALINK-SPEICHERN 1\n";
        const std::string line = "datei\t0\t1\t0000000000000000\tx\tx.~tmp1-abcdef\n";
        for (std::size_t written = 0; written < (std::size_t{64} << 20); written += line.size())
            out << line;
    }
    const std::string first = (folder / "anlage.vdr").string();
    for (auto _ : state) {
        if (platform::RecoverInterruptedBatch(first) != platform::RecoveryResult::Refused)
            state.SkipWithError("the huge journal was not refused");
    }
    fs::remove_all(folder.parent_path());
}
BENCHMARK(BM_JournalRefusedHuge)->Unit(benchmark::kMicrosecond);

} // namespace
