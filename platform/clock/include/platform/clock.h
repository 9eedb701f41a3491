#pragma once
#include <cstdint>

namespace platform {

// Milliseconds of a monotonic clock, wrapping at 2^32 like the multimedia
// timer the logs and call traces count their time stamps from.
uint32_t MonotonicMilliseconds();

} // namespace platform
