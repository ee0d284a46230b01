/*
 * Defines the shell's shared values: paths empty, SI preference off.
 */
#include "app/AppGlobals.h"

std::string g_strStartFile;
std::string g_strOverrideConfigPath;
std::string g_strCmdLineFileName;
bool g_bForceSiUnits = false;
