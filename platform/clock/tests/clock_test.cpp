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
    EXPECT_GE(elapsed, 20u);
    EXPECT_LT(elapsed, 10000u);
}
