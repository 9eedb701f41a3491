#pragma once
// Time services: the raw performance counter, a microsecond time value and
// the sleep helpers. All run on the monotonic clock.

#include <cstdint>

namespace uni {

// The monotonic clock in nanoseconds, unscaled.
uint64_t readPerformanceCounter();

// A count of microseconds of the monotonic clock.
class MicroTime {
public:
    // The present moment.
    MicroTime();
    static MicroTime now() { return MicroTime(); }

    // Re-reads the present moment; answers its low 32 bits.
    uint32_t refresh();
    // This minus other, in microseconds.
    int64_t elapsedSince(const MicroTime& other) const { return static_cast<int64_t>(m_value - other.m_value); }
    uint64_t value() const { return m_value; }

private:
    uint64_t m_value;
};

struct TimeRecord {
    int32_t seconds = 0;
    int32_t nanoseconds = 0;
};

// Suspends the calling thread; a point where a worker thread can be
// interrupted.
void sleepMs(uint32_t milliseconds);
// Suspends for seconds x 1000 + nanoseconds / 1,000,000 milliseconds
// (nothing when that is not positive).
void sleepFor(const TimeRecord& time);

} // namespace uni
