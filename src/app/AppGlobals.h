#pragma once
// Program-wide values of the application shell. Paths are local 8-bit file
// names (QFile::encodeName), never Windows-1252 text.
#include <string>

// Configuration file opened at start: the most recent file, or the "-i" file.
extern std::string g_strStartFile;
// "-override_konf" path: when set, saves go there and the program runs in
// configure-and-exit mode.
extern std::string g_strOverrideConfigPath;
// First plain argument of the command line; nothing opens it.
extern std::string g_strCmdLineFileName;
// User preference FORCE_USE_SI_UNIT.
extern bool g_bForceSiUnits;

inline bool InConfigureAndExitMode()
{
    return !g_strOverrideConfigPath.empty();
}
