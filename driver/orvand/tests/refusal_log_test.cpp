// The refusals' log lines on a clock the test moves: the first refusal of a
// burst as it stands, then a count a second, each kind on its own.
#include "refusal_log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvand::test {
namespace {

using namespace std::chrono_literals;

TEST(RefusalLogTest, TheFirstRefusalOfABurstIsWrittenAndTheOthersCountedASecond)
{
    std::vector<std::string> lines;
    RefusalLog log([&](uint32_t, const std::string& line) { lines.push_back(line); });
    const RefusalLog::Clock::time_point t0{};
    const std::string count = "orvand: 4 more refused in the last second: the user's connections";

    for (int n = 0; n < 5; ++n)
        log.Refused("the user's connections", 2, "refused " + std::to_string(n), t0 + n * 10ms);
    log.Refused("the total", 2, "total refused", t0 + 50ms);
    EXPECT_EQ(lines, (std::vector<std::string>{"refused 0", "total refused"})) << "one line a kind";
    const auto due = log.Flush(t0 + 500ms);
    ASSERT_TRUE(due.has_value());
    EXPECT_EQ(*due, 500ms) << "the count is due a second after the burst's first line";
    EXPECT_EQ(lines.size(), 2u);

    EXPECT_FALSE(log.Flush(t0 + 1s).has_value()) << "nothing counted after the count";
    EXPECT_EQ(lines, (std::vector<std::string>{"refused 0", "total refused", count}));

    // Within a second of the last refusal the burst goes on; a second
    // later a refusal begins a new one, written as it stands.
    log.Refused("the user's connections", 2, "refused 5", t0 + 1030ms);
    log.Refused("the user's connections", 2, "refused 6", t0 + 2100ms);
    EXPECT_EQ(lines.back(), "refused 6");
    EXPECT_EQ(lines[lines.size() - 2], "orvand: 1 more refused in the last second: the user's connections")
        << "the last burst's count goes first";
    log.Refused("the user's connections", 2, "refused 7", t0 + 2200ms);
    log.FlushAll();
    EXPECT_EQ(lines.back(), "orvand: 1 more refused in the last second: the user's connections");
    EXPECT_EQ(lines.size(), 6u);
}

} // namespace
} // namespace orvand::test
