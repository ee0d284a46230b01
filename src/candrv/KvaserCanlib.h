#pragma once
// Host side of the CANlib stand-in: channels, handles (from 1) and waits on
// the virtual bus. The shared library in canlib/ forwards its 30 entry points
// here once the back-end has loaded it.
#include <string>

#include "candrv/CanlibApi.h"

namespace candrv {

// The table the stand-in library forwards to.
const CanlibApi& CanlibHost();

// Where the back-end finds the library: the folder MORVALINK_CAN names
// (canlib=DIR), else the program's own folder. Never a bare name.
std::string CanlibLibraryPath();

// Loads the library by path; null when it is missing (or the setup reports no
// Kvaser hardware). Hands the library this process's host side.
void* OpenCanlibLibrary(const std::string& path);
// dlsym, except for the entry point the setup declares missing.
void* CanlibSymbol(void* library, const char* name);
// 0 = freed; non-zero when freeing failed.
int CloseCanlibLibrary(void* library);

// Stand-in state for tests.
int KvaserOpenHandles();
bool KvaserLibraryLoaded();
void ResetKvaserStandIn();

} // namespace candrv
