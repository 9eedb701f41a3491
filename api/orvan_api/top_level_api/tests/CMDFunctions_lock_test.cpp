#include "../../tests/unit_support/simulated_boards.h"

#include "ApiErrorCodes.h"
#include "vtpxi_api.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace {

using namespace std::chrono_literals;

// Long enough never to be reached by a working library; the waits end the
// test instead of letting it hang.
constexpr auto kGiveUp = 20s;

class LockRuleTest : public SimulatedBoardsTest {};

// Board 0 carries a background consumer, so freeing its samples runs under
// the API mutex; the consumer holds that call until the test lets it go.
TEST_F(LockRuleTest, PollsRunWhileAnotherCallHoldsTheApiMutex)
{
    MarkOpen(0);
    MarkOpen(1);
    ASSERT_EQ(SetUpRing(1, 16, 64, 4), ERR_NONE);
    ASSERT_EQ(Set(1, CMD_START_ACQUISITION, 0), ERR_NONE);  // the polls of board 1 reach the simulator

    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    BackgroundFreeSamplesHook hook;
    hook.consumer = [&entered, released](int32_t, BackgroundAvgContext*) {
        entered.set_value();
        released.wait_for(kGiveUp);
        return 0;
    };
    Board(0)->setBackgroundAcqState(hook);

    auto holder = std::async(std::launch::async, [] { return VantSetParam_i32(0, CMD_BUFFER_FREE_NO_SAMPLE, 1); });
    if (entered.get_future().wait_for(kGiveUp) != std::future_status::ready) {
        release.set_value();
        FAIL() << "the freeing call never reached the consumer";
    }

    // A word with a sub-index takes the mutex even for a polling id.
    std::atomic<bool> letGo{false};
    auto locked = std::async(std::launch::async, [&letGo] {
        int available = -1;
        const int rc = VantGetParam_i32(1, static_cast<int>((1u << 16) | CMD_BUFFER_AVAIL_NO_SAMPLE), &available);
        return std::make_pair(rc, letGo.load());
    });

    struct Polls {
        int available0 = -1, state0 = -1, available1 = -1, state1 = -1;
        int rcAvailable0 = -1, rcState0 = -1, rcAvailable1 = -1, rcState1 = -1, rcFree1 = -1;
    };
    auto poller = std::async(std::launch::async, [] {
        Polls p;
        p.rcAvailable1 = VantGetParam_i32(1, CMD_BUFFER_AVAIL_NO_SAMPLE, &p.available1);
        p.rcState1 = VantGetParam_i32(1, CMD_ACQ_STATE, &p.state1);
        p.rcAvailable0 = VantGetParam_i32(0, CMD_BUFFER_AVAIL_NO_SAMPLE, &p.available0);
        p.rcState0 = VantGetParam_i32(0, CMD_ACQ_STATE, &p.state0);
        p.rcFree1 = VantSetParam_i32(1, CMD_BUFFER_FREE_NO_SAMPLE, 0);
        return p;
    });
    const bool polled = poller.wait_for(kGiveUp) == std::future_status::ready;
    const bool holderInside = holder.wait_for(0s) == std::future_status::timeout;
    letGo = true;
    release.set_value();

    ASSERT_TRUE(polled) << "a poll waited for the API mutex";
    EXPECT_TRUE(holderInside);
    const Polls p = poller.get();
    EXPECT_EQ(p.rcAvailable1, ERR_NONE);
    EXPECT_EQ(p.available1, 0);
    EXPECT_EQ(p.rcState1, ERR_NONE);
    EXPECT_EQ(p.state1, 0) << "the simulated control register reads idle";
    EXPECT_EQ(p.rcAvailable0, ERR_NONE);
    EXPECT_EQ(p.available0, 0);
    EXPECT_EQ(p.rcState0, ERR_NONE);
    EXPECT_EQ(p.rcFree1, ERR_NONE);

    EXPECT_EQ(holder.get(), ERR_NONE);
    const auto [lockedRc, afterRelease] = locked.get();
    EXPECT_EQ(lockedRc, ERR_NONE);
    EXPECT_TRUE(afterRelease) << "the word with a sub-index did not wait for the mutex";
}

} // namespace
