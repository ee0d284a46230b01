// The paths of this clone are found at run time (see TestPaths.h).
#include "common/TestPaths.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

struct Paths {
    std::string data;
    std::string bin;
};

// Every test program lies in the build folder, whose CMakeCache.txt names the source tree.
const Paths& Found()
{
    static const Paths paths = [] {
        constexpr std::string_view kSourceKey = "CMAKE_HOME_DIRECTORY:INTERNAL=";
        std::error_code ec;
        std::filesystem::path at = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
        for (; !ec && !at.empty(); at = at.parent_path()) {
            std::ifstream cache(at / "CMakeCache.txt");
            for (std::string line; cache && std::getline(cache, line);)
                if (line.compare(0, kSourceKey.size(), kSourceKey) == 0)
                    return Paths{line.substr(kSourceKey.size()) + "/tests/data", (at / "bin").string()};
            if (at == at.root_path())
                break;
        }
        std::fprintf(stderr, "Das Testprogramm liegt in keinem Build-Ordner (CMakeCache.txt fehlt).\n");
        std::abort();
    }();
    return paths;
}

} // namespace

const char* TestDataDir()
{
    return Found().data.c_str();
}

const char* BinDir()
{
    return Found().bin.c_str();
}
