// orvan_cal: the calibration server. A calibration station drives the
// boards over a serial line (server mode), or the operator runs script
// files (calibration mode); with -c it runs without a window.

#include "OrvanCalApplication.h"

#include <malloc.h>

#include <clocale>
#include <cstdlib>

int main(int argc, char** argv)
{
    // The log keeps answers of up to 100 KiB (and their rendered lines) for
    // thousands of commands. A fixed mmap threshold gives each of them its
    // own mapping, returned whole when the entry leaves the history, instead
    // of holes in the heap that stay resident; an explicit setting in the
    // environment still wins.
    if (!std::getenv("MALLOC_MMAP_THRESHOLD_"))
        mallopt(M_MMAP_THRESHOLD, 64 * 1024);
    // QApplication needs a platform plug-in even when no window is shown:
    // on a machine without a display the off-screen one serves.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int count = argc;
    int result = 0;
    {
        OrvanCalApplication application(count, argv);
        // After the QApplication, which sets the locale from the
        // environment: numbers are read and written with a point.
        std::setlocale(LC_NUMERIC, "C");
        result = application.run(argc, argv);
    }
    return result;
}
