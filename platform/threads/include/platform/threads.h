#pragma once
#include <cstdint>

namespace platform {

// Kernel id of the calling thread (what the logs print as the thread),
// asked for once per thread.
uint32_t CurrentThreadId();

// Id of the calling process.
uint32_t CurrentProcessId();

} // namespace platform
