#include "../../../tests/unit_support/simulated_boards.h"

#include "ApiErrorCodes.h"
#include "vtpxi_api.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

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
    BackgroundRecord hook;
    hook.fAcquisition = [&entered, released](uint32_t, AVGDATAACQ*) {
        entered.set_value();
        released.wait_for(kGiveUp);
        return 0;
    };
    Board(0)->setBackgroundRecord(hook);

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
    // Started without an external-trigger setting of "False", the board is
    // armed and waits for its trigger.
    EXPECT_EQ(p.state1, 1) << "the simulated control register reads armed";
    EXPECT_EQ(p.rcAvailable0, ERR_NONE);
    EXPECT_EQ(p.available0, 0);
    EXPECT_EQ(p.rcState0, ERR_NONE);
    EXPECT_EQ(p.rcFree1, ERR_NONE);

    EXPECT_EQ(holder.get(), ERR_NONE);
    const auto [lockedRc, afterRelease] = locked.get();
    EXPECT_EQ(lockedRc, ERR_NONE);
    EXPECT_TRUE(afterRelease) << "the word with a sub-index did not wait for the mutex";
}

// The polls of a data loop, each with the results it may answer on one of
// the simulated boards, whatever state the board is in: 261 while closed;
// while open 0, and for the read position 100301 while no ring is assigned.
// The simulator has no samples: the counts answered with 0 are 0.
enum class PollCall { Get32, Get64, Free };

struct PollCase {
    uint32_t word;
    PollCall call;
    bool countIsZero;
    std::set<int> valid;
};

const PollCase kPolls[] = {
    {CMD_ACT_SAMPLE_COUNT, PollCall::Get32, true, {ERR_NONE, ERR_BOARD_NOT_OPEN}},
    {CMD_BOARD_ACT_SAMPLE_COUNT, PollCall::Get64, true, {ERR_NONE, ERR_BOARD_NOT_OPEN}},
    {CMD_BUFFER_AVAIL_NO_SAMPLE, PollCall::Get32, true, {ERR_NONE, ERR_BOARD_NOT_OPEN}},
    {CMD_BUFFER_WAIT_AVAIL_NO_SAMPLE, PollCall::Get32, true, {ERR_NONE, ERR_BOARD_NOT_OPEN}},
    {CMD_BUFFER_ACT_SAMPLE_POS, PollCall::Get32, false, {ERR_NONE, ERR_BOARD_NOT_OPEN, ERROR_DMA_NOT_ASSIGNED}},
    {CMD_ACQ_STATE, PollCall::Get32, false, {ERR_NONE, ERR_BOARD_NOT_OPEN}},
    {CMD_BUFFER_FREE_NO_SAMPLE, PollCall::Free, false, {ERR_NONE, ERR_BOARD_NOT_OPEN}},
};

// The poll's result, or a text saying what was wrong with it.
std::string RunPoll(const PollCase& poll, int board)
{
    int rc = 0;
    int64_t count = -1;
    switch (poll.call) {
    case PollCall::Get32: {
        int value = -1;
        rc = VantGetParam_i32(board, static_cast<int>(poll.word), &value);
        count = value;
        break;
    }
    case PollCall::Get64:
        rc = VantGetParam_i64(board, static_cast<int>(poll.word), &count);
        break;
    case PollCall::Free:
        rc = VantSetParam_i32(board, static_cast<int>(poll.word), 0);
        break;
    }
    const std::string what = std::string(CommandIdToName(poll.word)) + " on board " + std::to_string(board);
    if (!poll.valid.count(rc))
        return what + " answered " + std::to_string(rc);
    if (rc == ERR_NONE && poll.countIsZero && count != 0)
        return what + " counted " + std::to_string(count);
    return {};
}

// Sixteen threads poll both boards without the API mutex while two threads
// open, set up, start and close one board each, again and again: half of
// the closes stop a running acquisition themselves, and every cycle releases
// the ring and allocates it again. A poll answers only what the board allows
// in one of its states; under ThreadSanitizer no poll races the board's
// opening, ring set-up or teardown.
TEST_F(LockRuleTest, PollsBesideOpeningAndClosingBoardsAnswerOnlyValidResults)
{
    constexpr int kPollers = 16;
    constexpr int kCycles = 12;
    for (int b = 0; b < kBoards; ++b) {
        MarkOpen(b);
        // One analog input: used, it puts an item into the board's buffer
        // configuration when the AI update runs.
        BoardProps[b].propChannelCount[KIND_AI] = BoardProps[b].hwChannelCount[KIND_AI] = 1;
        BoardProps[b].channels.ai[0].Used = 1;
        ASSERT_EQ(SetUpRing(b, 16, 64, 4), ERR_NONE) << b;
        ASSERT_NE(VantSetParam_i32(b, CMD_CLOSE_BOARD, 0), WARNING_BOARD_NOT_OPEN) << b;
    }

    std::atomic<bool> done{false};
    std::vector<std::vector<std::string>> wrong(kPollers);
    std::vector<std::thread> pollers;
    for (int t = 0; t < kPollers; ++t) {
        pollers.emplace_back([t, &done, &wrong] {
            for (unsigned i = static_cast<unsigned>(t); !done.load(); ++i) {
                const std::string problem = RunPoll(kPolls[i % std::size(kPolls)], static_cast<int>(i % kBoards));
                if (!problem.empty() && wrong[t].size() < 10)
                    wrong[t].push_back(problem);
            }
        });
    }

    std::vector<std::vector<std::string>> failed(kBoards);
    std::vector<std::thread> openers;
    for (int b = 0; b < kBoards; ++b) {
        openers.emplace_back([b, &failed] {
            auto check = [&](bool ok, const char* what, int cycle) {
                if (!ok)
                    failed[b].push_back(std::string(what) + " in cycle " + std::to_string(cycle));
            };
            for (int cycle = 0; cycle < kCycles; ++cycle) {
                VantSetParam_i32(b, CMD_OPEN_BOARD, 0);
                check(BoardProps[b].open == 1, "open left the board closed", cycle);
                // The reset of the open clears the channel's use; using it
                // again gives the ring its item back (no poll reads it).
                BoardProps[b].channels.ai[0].Used = 1;
                VantSetParam_i32(b, CMD_UPDATE_PARAM_AI, 100000);
                // After a reset the acquisition settings are the defaults
                // again and their change flags raised: the update then also
                // runs the routing, converter and clock writes, which these
                // boards without a property model refuse; the ring is set up
                // either way.
                VantSetParam_i32(b, CMD_UPDATE_PARAM_ACQ, 0);
                check(Board(b)->getRingAddress() != 0, "ring set-up failed", cycle);
                check(VantSetParam_i32(b, CMD_START_ACQUISITION, 0) == ERR_NONE, "start failed", cycle);
                if (cycle % 2 == 0)
                    check(VantSetParam_i32(b, CMD_STOP_ACQUISITION, 0) == ERR_NONE, "stop failed", cycle);
                check(VantSetParam_i32(b, CMD_CLOSE_BOARD, 0) != WARNING_BOARD_NOT_OPEN, "close found it closed",
                      cycle);
                check(BoardProps[b].open == 0, "close left the board open", cycle);
                int available = -1;
                check(VantGetParam_i32(b, CMD_BUFFER_AVAIL_NO_SAMPLE, &available) == ERR_BOARD_NOT_OPEN,
                      "a poll after the close did not answer 261", cycle);
            }
        });
    }
    for (std::thread& opener : openers)
        opener.join();
    done = true;
    for (std::thread& poller : pollers)
        poller.join();

    for (int b = 0; b < kBoards; ++b) {
        EXPECT_TRUE(failed[b].empty()) << "board " << b << ": " << failed[b].front();
        EXPECT_EQ(Board(b)->getRingAddress(), 0u) << "the last close released the ring of board " << b;
    }
    for (int t = 0; t < kPollers; ++t)
        EXPECT_TRUE(wrong[t].empty()) << wrong[t].front();
}

} // namespace
