#include "model/SetupFiles.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>

#include "model/Configuration.h"
#include "model/Module.h"
#include "platform/Cp1252.h"
#include "platform/FileSystem.h"
#include "platform/files/FileIdentity.h"

namespace {

namespace fs = std::filesystem;

// `entry` whole, free of "." and "..": relative ones against `base`.
fs::path Whole(const std::string& entry, const fs::path& base)
{
    std::string name = platform::Cp1252ToUtf8(entry);
    std::replace(name.begin(), name.end(), '\\', '/');
    const fs::path path(name);
    return (path.is_absolute() ? path : base / path).lexically_normal();
}

// A file the save writes, as its medium knows it before the save.
struct Output {
    std::string path;
    platform::FileIdentity id;
    std::string name; // its last part as any medium may compare it, for a quick look first
};

// The output `input` is: the same file, or one not there yet at the same
// place (the save would make the file the set-up then reads), each as its
// medium tells files and names apart (letter case on FAT, a new inode
// number per spelling through FUSE).
const Output* OutputNamed(const std::string& input, const std::vector<Output>& outputs)
{
    struct stat st {};
    const bool exists = platform::FileSystem().Stat(input, st, true) == 0;
    const std::string leaf = platform::NameAsAnyMediumCompares(fs::path(input).filename().string());
    std::optional<std::string> key;
    const auto keyOf = [&]() -> const std::string& {
        if (!key)
            key = platform::NameKeyOf(input);
        return *key;
    };
    for (const Output& o : outputs) {
        if (exists) {
            if (!o.id.exists || o.id.dev != st.st_dev)
                continue;
            if (o.id.ino == st.st_ino)
                return &o;
            // Where the medium gives a file new numbers, its names tell.
            if (!o.id.byNumber && keyOf() == o.id.nameKey)
                return &o;
            continue;
        }
        if (!o.id.exists && leaf == o.name && keyOf() == o.id.nameKey)
            return &o;
    }
    return nullptr;
}

bool Inside(const fs::path& path, const fs::path& folder)
{
    const fs::path rest = path.lexically_relative(folder);
    return !rest.empty() && *rest.begin() != "..";
}

} // namespace

std::vector<std::string> CarriedFilesOutside(const CConfiguration& configuration, const std::string& folder)
{
    std::error_code error;
    const fs::path working = fs::current_path(error);
    const fs::path own = fs::absolute(fs::path(folder.empty() ? "." : folder), error).lexically_normal();
    std::vector<std::string> outside;
    std::set<std::string> named;
    auto look = [&](const std::string& entry, const fs::path& base) {
        if (!entry.empty() && !Inside(Whole(entry, base), own) && named.insert(entry).second)
            outside.push_back(entry);
    };
    for (const std::string& entry : configuration.GetDbcFileList())
        look(entry, working);
    for (int i = 0; i < configuration.GetModuleCount(); ++i) {
        const CModule* module = configuration.GetModule(i);
        if (module == nullptr)
            continue;
        for (const DbcFileRefList& files : module->Logger().busFiles)
            for (const DbcFileRef& file : files)
                look(file.fullPath, own);
    }
    return outside;
}

std::vector<std::string> ListedFileNames(const std::string& entry)
{
    std::vector<std::string> names{platform::Cp1252ToUtf8(entry)};
    if (names.front() != entry)
        names.push_back(entry);
    for (std::size_t i = 0, n = names.size(); i < n; ++i)
        if (names[i].find('\\') != std::string::npos) {
            std::string slashed = names[i];
            std::replace(slashed.begin(), slashed.end(), '\\', '/');
            names.push_back(std::move(slashed));
        }
    return names;
}

std::vector<InputWrittenOver> InputsAmongOutputs(const CConfiguration& configuration,
                                                 const std::vector<std::string>& appended, const std::string& busFolder,
                                                 const std::vector<std::string>& outputs)
{
    std::vector<Output> files;
    for (const std::string& path : outputs) {
        Output& o = files.emplace_back();
        o.path = path;
        o.id = platform::IdentifyFile(path);
        o.name = platform::NameAsAnyMediumCompares(fs::path(path).filename().string());
    }
    // Each file name is looked at once, however many buses list it: the
    // output it is, or none.
    std::map<std::string, const Output*> known;
    const auto outputOf = [&](const std::string& name) {
        const auto [at, added] = known.try_emplace(name, nullptr);
        if (added)
            at->second = OutputNamed(name, files);
        return at->second;
    };
    std::vector<InputWrittenOver> found;
    std::set<std::string> named;
    for (const std::string& entry : appended) {
        if (entry.empty() || !named.insert(entry).second)
            continue;
        for (const std::string& name : ListedFileNames(entry))
            if (const Output* o = outputOf(name)) {
                found.push_back({entry, o->path, -1, 0});
                break;
            }
    }
    const fs::path base(busFolder.empty() ? "." : busFolder);
    for (int i = 0; i < configuration.GetModuleCount(); ++i) {
        const CModule* module = configuration.GetModule(i);
        if (module == nullptr)
            continue;
        const auto& buses = module->Logger().busFiles;
        for (std::size_t b = 0; b < buses.size(); ++b) {
            std::set<const Output*> onBus; // a bus names each output once
            for (const DbcFileRef& file : buses[b]) {
                if (file.fullPath.empty())
                    continue;
                // As the bus reads it: UTF-8, "/" for "\\", relative to the set-up's folder.
                std::string name = platform::Cp1252ToUtf8(file.fullPath);
                std::replace(name.begin(), name.end(), '\\', '/');
                const Output* o = outputOf(name.front() == '/' ? name : (base / name).string());
                if (o != nullptr && onBus.insert(o).second)
                    found.push_back({file.fullPath, o->path, i, static_cast<int>(b) + 1});
            }
        }
    }
    return found;
}
