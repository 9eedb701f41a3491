#pragma once
#include <cstdint>

namespace platform {

// Milliseconds of a monotonic clock, wrapping at 2^32 like the multimedia
// timer the logs and call traces count their time stamps from.
uint32_t MonotonicMilliseconds();

// A mark of the present moment whose MonotonicMilliseconds value is worked
// out only when it is asked for (MillisecondsAt): for a call that records
// its start in case a record will be written later, which mostly it is not.
// Where the system clock is driven by the processor's time-stamp counter
// (x86-64 with an invariant counter and the kernel's clock source "tsc"),
// a mark is that counter (one instruction instead of a clock read) and
// MillisecondsAt reads the clock once and steps back by the counter ticks
// since the mark, at the rate the clock and the counter showed since the
// library was loaded (the error is well below a microsecond for calls of
// milliseconds, and at most the clock's frequency correction, some parts
// per million, of the call's duration for longer ones). Elsewhere a mark
// is the clock's milliseconds themselves.
struct TimeMark {
    uint64_t value = 0;
};
TimeMark MarkNow();
uint32_t MillisecondsAt(TimeMark mark);

// True when marks are time-stamp counter values (for tests).
bool MarksUseTimeStampCounter();

} // namespace platform
