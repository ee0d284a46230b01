#pragma once
// The files of a set-up's save as tests of the journal and of folders swapped
// by another user look at them.
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "common/FileText.h"
#include "platform/files/AtomicFile.h"

// The names the saves of a set-up in `folder` give: its DBC file and its
// loggers' files (vandrel/<serial>/vandrel.cfg).
inline platform::SaveSetNames LoggerSetNames(const std::string& folder)
{
    platform::SaveSetNames names;
    names.files = {folder + "/anlage.dbc"};
    names.folders = {folder};
    names.inFolder = [](std::string_view relative) {
        return relative.substr(0, 8) == "vandrel/" && relative.size() > 19 &&
               relative.substr(relative.size() - 12) == "/vandrel.cfg";
    };
    return names;
}

// Every entry below `folder`: its kind and bits, its owner, and its content
// (or where it points).
inline std::map<std::string, std::string> TreeSnapshot(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> seen;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        std::string& entry = seen[fs::relative(e.path(), folder).string()];
        entry = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + " ";
        if (S_ISLNK(st.st_mode))
            entry += fs::read_symlink(e.path()).string();
        else if (S_ISREG(st.st_mode))
            entry += ReadAll(e.path());
    }
    return seen;
}
