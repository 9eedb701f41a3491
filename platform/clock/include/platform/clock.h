#pragma once
#include <atomic>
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

// The time a waiting caller reads and the way it waits, handed to the code
// that waits so that tests can replace both.
class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start; never goes back.
    virtual uint64_t NowMilliseconds() const = 0;
};

class Sleeper {
public:
    virtual ~Sleeper() = default;
    virtual void SleepMilliseconds(uint32_t milliseconds) = 0;
};

// CLOCK_MONOTONIC and nanosleep (a sleep interrupted by a signal goes on
// for the rest of its time).
class RealClock final : public Clock, public Sleeper {
public:
    uint64_t NowMilliseconds() const override;
    void SleepMilliseconds(uint32_t milliseconds) override;
};
RealClock& SystemClock();

// Time that moves only when a test moves it (Advance) or a sleep asks for
// it: a sleep returns at once with the clock moved on by its length.
class VirtualClock final : public Clock, public Sleeper {
public:
    explicit VirtualClock(uint64_t startMilliseconds = 0) : now_(startMilliseconds) {}
    uint64_t NowMilliseconds() const override { return now_.load(); }
    void SleepMilliseconds(uint32_t milliseconds) override
    {
        slept_.fetch_add(milliseconds);
        Advance(milliseconds);
    }
    void Advance(uint64_t milliseconds) { now_.fetch_add(milliseconds); }
    // Total of the sleeps asked for, for tests that check a wait happened.
    uint64_t Slept() const { return slept_.load(); }

private:
    std::atomic<uint64_t> now_;
    std::atomic<uint64_t> slept_{0};
};

} // namespace platform
