#pragma once
// What one test can leave behind for the next in the same process: open CAN
// back-ends, the driver stand-ins and their set-up, the ports of the virtual
// bus, the simulated modules attached from a set-up, the protocol log and the
// global settings. Every fixture that touched any of them ends with
// ResetTestWorld(), so each test starts as in a fresh process.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

#include "SimBus.h"
#include "bus/CanBackends.h"
#include "bus/CanLog.h"
#include "candrv/StandIns.h"
#include "candrv/VirtualCanBus.h"
#include "model/GlobalSettings.h"

// The protocol log of a test program: in a folder of the process's own,
// removed when it ends, never in the working folder, which every suite
// running at the same time shares (the build folder under ctest).
inline const std::string& TestCanLogPath()
{
    struct Folder {
        Folder()
        {
            std::string dir = (std::filesystem::temp_directory_path() / "morvalink_log_XXXXXX").string();
            if (mkdtemp(dir.data()) != nullptr)
                path = dir;
        }
        ~Folder()
        {
            // A forked child that ends leaves the folder to its parent.
            std::error_code ec;
            if (!path.empty() && getpid() == owner)
                std::filesystem::remove_all(path, ec);
        }
        std::string path;
        pid_t owner = getpid();
    };
    static const Folder folder;
    static const std::string log = folder.path + "/CCP_Protokoll.log";
    return log;
}

inline void ResetTestWorld()
{
    CloseCanBackends();
    g_CanHardwarePresent = 1;
    sim::SimBus::Instance().Clear();
    candrv::ResetStandIns();
    candrv::VirtualCanBus::ResetAll();
    ResetCanLog(TestCanLogPath());
    // Global settings outlive configuration objects: back to the program's start values.
    g_GlobalSettings = GlobalSettings{};
}
