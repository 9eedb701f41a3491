#include "uni_clock_fit.h"
#include "uni_time.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(TimeTest, SleepForAddsSecondsAndMilliseconds)
{
    const uni::MicroTime before;
    uni::sleepFor({1, 500000000});
    const int64_t slept = uni::MicroTime().elapsedSince(before);
    // The arithmetic, not the scheduler: 1.5 s and not 1 s or 0.5 s.
    EXPECT_GE(slept, 1500000);
}

TEST(TimeTest, MicroTimeFollowsThePerformanceCounter)
{
    const uint64_t counter = uni::readPerformanceCounter();
    uni::MicroTime value;
    const uint64_t after = uni::readPerformanceCounter();
    EXPECT_GE(value.value(), counter / 1000);
    EXPECT_LE(value.value(), after / 1000 + 1);
    uni::MicroTime later = value;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const uint32_t low = later.refresh();
    EXPECT_EQ(low, static_cast<uint32_t>(later.value()));
    EXPECT_GE(later.elapsedSince(value), 2000);
    EXPECT_LE(value.elapsedSince(later), -2000);
}

TEST(ClockFitTest, ExactLineFromTheWindowsLastSample)
{
    uni::ClockFit fit;
    fit.init(20);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(fit.map(100), 0) << "sample " << i;
        const double b = 1000.0 + 37.0 * i;
        fit.addSample(3 * b + 7, b, 0.0);
    }
    for (double x : {0.0, 100.0, -50.0, 123456.0})
        EXPECT_EQ(fit.map(x), static_cast<int64_t>(3 * x + 7)) << x;
    fit.reset();
    EXPECT_EQ(fit.map(100), 0);
}

TEST(ClockFitTest, RoundsHalvesAwayFromZero)
{
    // Window 2 and weights 1 and 1/2: every sum stays exact, and the two
    // points give their line, a = b + 0.5.
    uni::ClockFit fit(2);
    fit.addSample(0.5, 0, 0);
    fit.addSample(1.5, 1, 0.5);
    const std::pair<double, int64_t> cases[] = {{2, 3}, {1, 2}, {0, 1}, {-1, -1}, {-3, -3}, {-2.75, -2}};
    for (const auto& [x, expected] : cases)
        EXPECT_EQ(fit.map(x), expected) << x;
}

TEST(ClockFitTest, WeightsComeFromTheQuality)
{
    // Window 2, three samples: at b = 0 a = 0 (weight 1/4), at b = 1 a = 0
    // (weight 1/2) and a = 4 with weight w = 1 - |q|, at least 0.01. The fit
    // passes through the weighted means, a = 4w / (0.5 + w) at b = 1.
    const struct {
        double q;
        double x;
        int64_t expected;
    } cases[] = {
        {0.0, 30, 80},    // w = 1: 8/3
        {0.5, 10, 20},    // w = 0.5: 2
        {-0.5, 10, 20},   // |q|
        {1.0, 100, 8},    // w raised to 0.01: 0.04/0.51
        {1.5, 100, 8},
    };
    for (const auto& c : cases) {
        uni::ClockFit fit(2);
        fit.addSample(0, 0, 0);
        fit.addSample(0, 1, 0);
        fit.addSample(4, 1, c.q);
        EXPECT_EQ(fit.map(c.x), c.expected) << "q " << c.q;
    }
}

TEST(ClockFitTest, SamplesOfOneBKeepTheLastLine)
{
    uni::ClockFit fit(2);
    fit.addSample(5, 5, 0);
    fit.addSample(6, 5, 0);
    EXPECT_EQ(fit.map(10), 0);
    fit.addSample(7, 6, 0);  // now a line through (5, 5.33..) and (6, 7)
    const int64_t line = fit.map(10);
    EXPECT_NE(line, 0);
    uni::ClockFit flat(2);
    flat.addSample(1, 3, 0);
    flat.addSample(1, 3, 0);
    flat.addSample(2, 3, 0);
    EXPECT_EQ(flat.map(1e6), 0);
}

TEST(ClockFitTest, MapOnOtherThreadsWhileFed)
{
    uni::ClockFit fit(20);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) {
            const int64_t y = fit.map(10);
            EXPECT_TRUE(y == 0 || y == 37) << y;
        }
    });
    for (int i = 0; i < 2000; ++i)
        fit.addSample(3 * i + 7, i, 0);
    done = true;
    reader.join();
    EXPECT_EQ(fit.map(10), 37);
}

} // namespace
