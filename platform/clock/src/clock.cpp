#include "platform/clock.h"

#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

namespace platform {

namespace {

uint64_t MonotonicNanoseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

uint32_t ToMilliseconds(uint64_t nanoseconds) { return static_cast<uint32_t>(nanoseconds / 1000000u); }

#if defined(__x86_64__)

// The counter runs at a constant rate in every power state and the kernel
// trusts it as the clock source (it checks that the counters of all
// processors agree and switches away when they do not).
bool CounterDrivesTheClock()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(0x80000007u, &eax, &ebx, &ecx, &edx) || !(edx & (1u << 8)))
        return false;
    FILE* file = std::fopen("/sys/devices/system/clocksource/clocksource0/current_clocksource", "r");
    if (!file)
        return false;
    char name[32] = {};
    const bool read = std::fgets(name, sizeof name, file) != nullptr;
    std::fclose(file);
    return read && std::strcmp(name, "tsc\n") == 0;
}

// A clock reading and the counter at the same moment: the narrowest of a
// few tries, the counter taken in the middle of the reading.
struct Pair {
    uint64_t counter = 0;
    uint64_t nanoseconds = 0;
};

Pair ReadPair()
{
    Pair best;
    uint64_t narrowest = UINT64_MAX;
    for (int i = 0; i < 3; ++i) {
        const uint64_t before = __rdtsc();
        const uint64_t nanoseconds = MonotonicNanoseconds();
        const uint64_t after = __rdtsc();
        if (after >= before && after - before < narrowest) {
            narrowest = after - before;
            best = Pair{before + (after - before) / 2, nanoseconds};
        }
    }
    return best;
}

struct CounterClock {
    bool used = CounterDrivesTheClock();
    Pair base = used ? ReadPair() : Pair();
};

// Decided and calibrated once, with the first mark: every mark comes after
// the calibration's pair, so the rate is always measured over at least the
// span a conversion steps back.
const CounterClock& Counter()
{
    static const CounterClock clock;
    return clock;
}

#endif

} // namespace

uint32_t MonotonicMilliseconds() { return ToMilliseconds(MonotonicNanoseconds()); }

TimeMark MarkNow()
{
#if defined(__x86_64__)
    if (Counter().used)
        return TimeMark{__rdtsc()};
#endif
    return TimeMark{MonotonicMilliseconds()};
}

uint32_t MillisecondsAt(TimeMark mark)
{
#if defined(__x86_64__)
    const CounterClock& clock = Counter();
    if (clock.used) {
        const Pair now = ReadPair();
        if (mark.value >= now.counter || now.counter <= clock.base.counter || mark.value < clock.base.counter)
            return ToMilliseconds(now.nanoseconds);
        const unsigned __int128 span = now.counter - clock.base.counter;
        const unsigned __int128 spanNanoseconds = now.nanoseconds - clock.base.nanoseconds;
        const uint64_t since = static_cast<uint64_t>((now.counter - mark.value) * spanNanoseconds / span);
        return ToMilliseconds(now.nanoseconds - since);
    }
#endif
    return static_cast<uint32_t>(mark.value);
}

uint64_t RealClock::NowMilliseconds() const { return MonotonicNanoseconds() / 1000000u; }

void RealClock::SleepMilliseconds(uint32_t milliseconds)
{
    timespec left{static_cast<time_t>(milliseconds / 1000u), static_cast<long>(milliseconds % 1000u) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

RealClock& SystemClock()
{
    static RealClock clock;
    return clock;
}

bool MarksUseTimeStampCounter()
{
#if defined(__x86_64__)
    return Counter().used;
#else
    return false;
#endif
}

} // namespace platform
