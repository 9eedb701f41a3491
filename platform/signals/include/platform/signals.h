#pragma once
// A program's own handler for the signals that ask it to end (SIGTERM,
// SIGINT and the like), installed with sigaction: an empty mask, and either
// interrupted system calls restarted or left to fail with EINTR (a loop
// that waits in poll and checks a flag on its return wants the latter).

#include <initializer_list>
#include <span>

namespace platform {

using SignalHandler = void (*)(int);

// What an interrupted system call does once the handler has run.
enum class InterruptedCalls { Restart, Fail };

// Installs handler for the signal numbers in their order; true when every
// one was installed, false at the first that was not (those after it are
// left as they were).
bool InstallSignalHandler(std::span<const int> numbers, SignalHandler handler, InterruptedCalls calls);

inline bool InstallSignalHandler(std::initializer_list<int> numbers, SignalHandler handler, InterruptedCalls calls)
{
    return InstallSignalHandler(std::span<const int>(numbers.begin(), numbers.size()), handler, calls);
}

} // namespace platform
