/*
 * Hands out template paths from one mutex-guarded folder, which is either set explicitly or looked
 * up on first use and then remembered. The path function goes through the folder getter, so the
 * lock is taken only there.
 */
#include "calibration/ReportTemplates.h"

#include <filesystem>
#include <mutex>
#include <system_error>

namespace {

std::mutex g_mutex;
std::string g_folder;
bool g_set = false;

std::string DefaultFolder()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const auto beside = exe.parent_path() / "reports";
        if (std::filesystem::is_directory(beside, ec))
            return beside.string();
    }
    return ".";
}

} // namespace

void SetReportTemplateFolder(const std::string& folder)
{
    std::lock_guard lock(g_mutex);
    g_folder = folder;
    // An empty folder drops the setting, so the next query looks the default up again.
    g_set = !folder.empty();
}

std::string ReportTemplateFolder()
{
    std::lock_guard lock(g_mutex);
    if (!g_set) {
        g_folder = DefaultFolder();
        g_set = true;
    }
    return g_folder;
}

std::string ReportTemplatePath(const std::string& name)
{
    std::string folder = ReportTemplateFolder();
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + name;
}
