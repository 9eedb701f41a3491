#include "platform/signals.h"

#include <signal.h>

namespace platform {

bool InstallSignalHandler(std::span<const int> numbers, SignalHandler handler, InterruptedCalls calls)
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = calls == InterruptedCalls::Restart ? SA_RESTART : 0;
    for (const int s : numbers)
        if (sigaction(s, &action, nullptr) != 0)
            return false;
    return true;
}

} // namespace platform
