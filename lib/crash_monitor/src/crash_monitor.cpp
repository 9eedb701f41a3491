/*
 * Keeps the program's files in a process-wide monitor and hands them to the platform's crash
 * reporter. A file added before installation waits in the list, one added later is also passed on
 * at once, and each successful install passes the whole list again. Uninstalling drops the list
 * with the monitor.
 */
#include "crash_monitor.h"

#include "platform/crashreport.h"

#include <cerrno>

namespace crash_monitor {

namespace {

constexpr const char* kReportFolder = "%COMMON_DOCUMENTS%/Vantelis/vant2explorer";
constexpr uint32_t kInstallFlags = 0x889FFF;
constexpr uint32_t kMinidumpType = 0x1A25;
constexpr uint32_t kFileFlags = 7;

CrashMonitor& monitor()
{
    // Creates the monitor on first use, so files can be added before or after installing.
    return CrashMonitor::Exists() ? CrashMonitor::Instance() : CrashMonitor::CreateInstance();
}

} // namespace

void addFile(const std::string& path, const std::string& description)
{
    CrashMonitor& self = monitor();
    self.pendingFiles.push_back(path);
    if (self.installed)
        platform::crashreport::AddFile(path.c_str(), nullptr, description.c_str(), kFileFlags);
}

bool install() { return install(kReportFolder); }

bool install(const std::string& reportFolder)
{
    CrashMonitor& self = monitor();
    platform::crashreport::InstallInfo info;
    // The reports carry the program's own name.
    info.applicationName = program_invocation_short_name;
    info.applicationVersion = "1.0";
    info.flags = kInstallFlags;
    info.minidumpType = kMinidumpType;
    info.reportFolder = reportFolder.c_str();
    // Zero means success. After a failure the pending files stay listed for another attempt.
    if (platform::crashreport::Install(&info) != 0) {
        char error[256];
        platform::crashreport::LastErrorText(error, sizeof error);
        return false;
    }
    platform::crashreport::AddScreenshot(1, 95);
    for (const std::string& path : self.pendingFiles)
        platform::crashreport::AddFile(path.c_str(), nullptr, nullptr, kFileFlags);
    self.installed = true;
    return true;
}

void uninstall()
{
    // Asks directly instead of through monitor(), which would create an instance just to release
    // it.
    if (!CrashMonitor::Exists())
        return;
    if (CrashMonitor::Instance().installed) {
        platform::crashreport::Uninstall();
        CrashMonitor::Instance().installed = false;
    }
    CrashMonitor::ReleaseInstance();
}

} // namespace crash_monitor
