// The crash monitor's test scenarios, one per run:
//   crash_monitor_child <scenario> <attached file>
// Each ends the way its scenario says (by a signal, or exit code 0 when
// nothing crashes; 3 when install failed, 4 when it should have failed).
#include "crash_monitor.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

namespace {

// A real invalid write, left out of UndefinedBehaviorSanitizer's checks so
// that the fault reaches the signal handlers (with halt_on_error the null
// check would end the child first).
[[noreturn]] __attribute__((no_sanitize("undefined"))) void segfault()
{
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    std::abort();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const std::string scenario = argv[1];
    const std::string file = argv[2];
    if (scenario == "segv") {
        // The second install attaches the pending file again.
        crash_monitor::addFile(file, "Application Log File");
        if (!crash_monitor::install() || !crash_monitor::install())
            return 3;
        segfault();
    }
    if (scenario == "terminate") {
        if (!crash_monitor::install() || !crash_monitor::install())
            return 3;
        crash_monitor::addFile(file, "Application Log File");
        std::terminate();
    }
    if (scenario == "allocation") {
        crash_monitor::addFile(file, "Application Log File");
        if (!crash_monitor::install())
            return 3;
        volatile size_t huge = size_t(1) << 62;
        char* block = new char[huge];
        std::printf("%p\n", static_cast<void*>(block));
        return 0;
    }
    if (scenario == "uninstall") {
        crash_monitor::uninstall();  // no monitor yet: nothing happens
        crash_monitor::addFile(file, "Application Log File");
        if (!crash_monitor::install())
            return 3;
        crash_monitor::uninstall();
        segfault();
    }
    if (scenario == "no-folder")
        return crash_monitor::install() ? 4 : 0;
    return 2;
}
