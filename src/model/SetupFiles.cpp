#include "model/SetupFiles.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "model/Configuration.h"
#include "model/Module.h"
#include "platform/Cp1252.h"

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
