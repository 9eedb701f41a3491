/*
 * Checks the millisecond timer, the time marks, the virtual clock and the real clock, mostly
 * against real sleeps. The mark tests take a timer reading on either side of a mark and require
 * the converted mark to fall between the two, while the virtual clock is moved by hand without
 * waiting.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(MmTimer, AdvancesWithWallClockInMilliseconds)
{
    const uint32_t a = platform::MonotonicMilliseconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const uint32_t b = platform::MonotonicMilliseconds();
    // Unsigned difference, as every user of the timer computes it.
    const uint32_t elapsed = b - a;
    // Exact despite the rounding down: readings at 100.9 and 120.9 ms give 100 and 120, still 20
    // apart.
    EXPECT_GE(elapsed, 20u);
    EXPECT_LT(elapsed, 10000u);
}

TEST(TimeMark, GivesTheMillisecondsOfItsMoment)
{
    for (int i = 0; i < 100; ++i) {
        const uint32_t before = platform::MonotonicMilliseconds();
        const platform::TimeMark mark = platform::MarkNow();
        const uint32_t after = platform::MonotonicMilliseconds();
        const uint32_t at = platform::MillisecondsAt(mark);
        // Within the readings around it, give or take the rounding of a
        // moment that lies within a microsecond of a millisecond's end.
        EXPECT_GE(static_cast<int32_t>(at - before), -1) << at << " before " << before;
        // Read as signed, a mark one millisecond past the later reading gives -1 instead of
        // 4294967295.
        EXPECT_GE(static_cast<int32_t>(after - at), -1) << at << " after " << after;
    }
}

TEST(TimeMark, StaysAtItsMomentWhileTimePasses)
{
    const uint32_t before = platform::MonotonicMilliseconds();
    const platform::TimeMark mark = platform::MarkNow();
    const uint32_t after = platform::MonotonicMilliseconds();
    // The pause makes the conversion step back in time; answering with the current time would
    // overshoot the later reading by about 30.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const uint32_t at = platform::MillisecondsAt(mark);
    EXPECT_GE(static_cast<int32_t>(at - before), -1) << at << " before " << before;
    EXPECT_GE(static_cast<int32_t>(after - at), -1) << at << " after " << after;
    // 30 slept, less the one millisecond the mark may be rounded up.
    EXPECT_GE(platform::MonotonicMilliseconds() - at, 29u);
}

TEST(VirtualClock, MovesOnlyWhenAdvancedOrASleepAsks)
{
    platform::VirtualClock clock(1000);
    platform::Clock& time = clock;
    platform::Sleeper& sleeper = clock;
    EXPECT_EQ(time.NowMilliseconds(), 1000u);
    EXPECT_EQ(time.NowMilliseconds(), 1000u) << "no time passes by itself";
    sleeper.SleepMilliseconds(250);
    EXPECT_EQ(time.NowMilliseconds(), 1250u);
    clock.Advance(50);
    EXPECT_EQ(time.NowMilliseconds(), 1300u);
    EXPECT_EQ(clock.Slept(), 250u) << "only the sleep counts as slept";
}

TEST(RealClock, SleepsAtLeastTheTimeAskedFor)
{
    platform::RealClock& clock = platform::SystemClock();
    const uint64_t before = clock.NowMilliseconds();
    clock.SleepMilliseconds(20);
    EXPECT_GE(clock.NowMilliseconds() - before, 20u);
}
