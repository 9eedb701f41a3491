#pragma once
// The crash monitor of a program: one process-wide instance that installs
// the crash reporter and attaches the program's files to its reports.
// Called from the program's start-up and shut-down on its main thread.

#include "uni_singleton.h"

#include <string>
#include <vector>

namespace crash_monitor {

class CrashMonitor : public uni::Singleton<CrashMonitor> {
public:
    ~CrashMonitor() override = default;

    bool installed = false;
    std::vector<std::string> pendingFiles;  // in registration order
};

// Keeps path for every report; attached at once (with its description)
// when the reporter is installed, else without one at installation.
void addFile(const std::string& path, const std::string& description);
// Installs the crash reporter; reports go to
// "%COMMON_DOCUMENTS%/Vantelis/vant2explorer". True on success.
bool install();
// The same with the reports' folder of the program's own ("%COMMON_DOCUMENTS%"
// stands for the common documents folder).
bool install(const std::string& reportFolder);
// Uninstalls the reporter when installed and drops the monitor with its
// files; does nothing when there is no monitor.
void uninstall();

} // namespace crash_monitor
