#include "orvan_bar_sim.h"
#include "orvan_dev.h"
#include "orvan_system_sim.h"
#include "orvan_timing_sim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RegisterSpaceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(board.init(0)); }

    uint32_t Read(uint32_t offset)
    {
        uint32_t value = 0;
        EXPECT_EQ(board.regRead(1, offset, value), ApiSuccess);
        return value;
    }

    orvan_api_sim::OrvanBoardSim board;
};

TEST_F(RegisterSpaceTest, TheControlRegisterCarriesTheAcquisitionStateInBits24To26)
{
    const struct {
        int32_t state;
        uint32_t readBack;
    } cases[] = {{orvan_api_sim::OrvanAcqSM::Idle, 0xF8FFFFFF}, {orvan_api_sim::OrvanAcqSM::Armed, 0xF9FFFFFF},
                 {orvan_api_sim::OrvanAcqSM::Running, 0xFBFFFFFF}};
    for (const auto& c : cases) {
        board.getAcqSM().setState(c.state);
        EXPECT_EQ(board.regWrite(1, 124, 0xFFFFFFFF), ApiSuccess);
        EXPECT_EQ(Read(124), c.readBack) << c.state;
        // A change of state rewrites the bits at once, the others stay.
        board.getAcqSM().setState(orvan_api_sim::OrvanAcqSM::Idle);
        EXPECT_EQ(Read(124), 0xF8FFFFFFu) << c.state;
    }
}

TEST_F(RegisterSpaceTest, TheCommandRegisterNeverKeepsBit28)
{
    board.regWrite(1, 516, 0x10000001);
    EXPECT_EQ(Read(516), 1u);
    board.regWrite(1, 516, 0xFFFFFFFF);
    EXPECT_EQ(Read(516), 0xEFFFFFFFu);
}

TEST_F(RegisterSpaceTest, TheSampleCountReportsTheElapsedScansAndLeavesThemInTheCell)
{
    board.regWrite(1, 24, 1234);
    // No acquisition engine runs: no scan has elapsed.
    EXPECT_EQ(Read(24), 0u);
    uint32_t stored = 7;
    ASSERT_TRUE(board.getBarSim().readReg(1, 24, stored));
    EXPECT_EQ(stored, 0u);
}

TEST_F(RegisterSpaceTest, TheTimingStateIsFixed)
{
    board.regWrite(1, 188, 0);
    EXPECT_EQ(Read(188), 0x50000u);
}

TEST(BarSimTest, AccessesOutsideBar1OrTheCellsAnswerFalseAndLeaveTheValue)
{
    orvan_api_sim::OrvanBarSim bar;
    ASSERT_TRUE(bar.init(3));
    EXPECT_EQ(bar.boardIndex(), 3u);
    uint32_t value = 0xAB;
    EXPECT_FALSE(bar.readReg(0, 4, value));
    EXPECT_FALSE(bar.readReg(1, 0x7000, value));
    EXPECT_EQ(value, 0xABu);
    EXPECT_FALSE(bar.writeReg(0, 4, 1, true));
    EXPECT_TRUE(bar.writeReg(1, 0x7000, 1, true)) << "accepted, stored nowhere";
    EXPECT_TRUE(bar.writeReg(1, 0x6FFF, 9, true));
    EXPECT_TRUE(bar.readReg(1, 0x6FFF, value));
    EXPECT_EQ(value, 9u);
    EXPECT_FALSE(orvan_api_sim::OrvanBarSim::isValidAccess(2, 0));
    EXPECT_TRUE(orvan_api_sim::OrvanBarSim::isValidAccess(1, 0x6FFF));
}

struct Listener {
    std::vector<std::string>* calls;
    const char* name;
    void onWrite(orvan_api_sim::OrvanBarSim&, uint32_t bar, uint32_t offset, uint32_t value)
    {
        calls->push_back(std::string(name) + " " + std::to_string(bar) + " " + std::to_string(offset) + " " +
                         std::to_string(value));
    }
};

TEST(BarSimTest, WriteCallbacksRunInTheOrderAddedOnlyWhenNotified)
{
    orvan_api_sim::OrvanBarSim bar;
    std::vector<std::string> calls;
    Listener first{&calls, "first"}, second{&calls, "second"};
    EXPECT_EQ(bar.addWriteCallback(1, 40, &first, &Listener::onWrite), &first);
    EXPECT_EQ(bar.addWriteCallback(1, 40, &second, &Listener::onWrite), &second);
    EXPECT_EQ(bar.addWriteCallback(0, 40, &second, &Listener::onWrite), nullptr);
    bar.writeReg(1, 40, 77, true);
    bar.writeReg(1, 40, 78, false);
    bar.writeReg(1, 44, 79, true);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 1 40 77", "second 1 40 77"}));
    uint32_t value = 0;
    bar.readReg(1, 40, value);
    EXPECT_EQ(value, 78u) << "stored without notification";
    EXPECT_EQ(calls.size(), 2u) << "reading runs no write callback";

    // The first read callback wins; init removes every hook.
    EXPECT_TRUE(bar.setReadCallback(40, [](orvan_api_sim::OrvanBarSim&, uint32_t, uint32_t) { return 5u; }));
    EXPECT_FALSE(bar.setReadCallback(40, [](orvan_api_sim::OrvanBarSim&, uint32_t, uint32_t) { return 6u; }));
    bar.readReg(1, 40, value);
    EXPECT_EQ(value, 5u);
    bar.init(0);
    bar.writeReg(1, 40, 1, true);
    bar.readReg(1, 40, value);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(calls.size(), 2u);
}

TEST(AcqStateMachineTest, TransitionsAnswerByState)
{
    using SM = orvan_api_sim::OrvanAcqSM;
    orvan_api_sim::OrvanBoardSim board;
    ASSERT_TRUE(board.init(0));
    SM& sm = board.getAcqSM();
    const struct {
        int32_t from;
        int32_t (SM::*operation)();
        int32_t status;
        int32_t to;
    } cases[] = {
        {SM::Idle, &SM::arm, ApiSuccess, SM::Armed},
        {SM::Armed, &SM::arm, ApiSuccess, SM::Armed},
        {SM::Running, &SM::arm, ApiFixmeError, SM::Running},
        {SM::Idle, &SM::start, ApiFixmeError, SM::Idle},
        {SM::Armed, &SM::start, ApiSuccess, SM::Running},
        {SM::Running, &SM::start, ApiFixmeError, SM::Running},
        {SM::Idle, &SM::stop, ApiSuccess, SM::Idle},
        {SM::Armed, &SM::stop, ApiSuccess, SM::Idle},
        {SM::Running, &SM::stop, ApiSuccess, SM::Idle},
    };
    for (const auto& c : cases) {
        sm.setState(c.from);
        EXPECT_EQ((sm.*c.operation)(), c.status) << c.from;
        EXPECT_EQ(sm.state(), c.to) << c.from;
        uint32_t reg = 0;
        board.regRead(1, 124, reg);
        EXPECT_EQ((reg >> 24) & 7u, static_cast<uint32_t>(c.to)) << c.from;
    }
}

// A clock standing still at a given instant.
struct FixedClock : orvan_api_sim::IfSystemClock {
    int64_t microseconds = 0;
    int64_t utcMicroseconds() const override { return microseconds; }
};

TEST(TimingRegistersTest, DateAndTimeInBcdFromTheClock)
{
    orvan_api_sim::OrvanBoardSim board;
    FixedClock clock;
    board.getTimingSim().setClock(&clock);
    ASSERT_TRUE(board.init(0));
    uint32_t value = 1;
    board.regRead(1, 184, value);
    EXPECT_EQ(value, 0u) << "no read of 160 yet";

    const struct {
        int64_t seconds;  // since 1970, UTC
        int64_t micro;
        uint32_t time;
        uint32_t milliseconds;
        uint32_t year;
    } cases[] = {
        {1769953507, 250000, 0x0644E287, 0x00FA0000, 0x26},   // 2026-02-01 13:45:07.250
        {1798761599, 999999, 0x6CA8ECD9, 0x03E70000, 0x26},   // 2026-12-31 23:59:59.999
        {1798761600, 0, 0x00200000, 0, 0x27},                 // 2027-01-01 00:00:00.000
        {946684799, 0, 0x6CA8ECD9, 0, 0x00},                  // 1999-12-31: years before 2000 read 0
    };
    for (const auto& c : cases) {
        clock.microseconds = c.seconds * 1000000 + c.micro;
        board.regWrite(1, 160, 0x12345678);  // written values are never read back
        board.regRead(1, 160, value);
        EXPECT_EQ(value, c.time) << c.seconds;
        board.regRead(1, 184, value);
        EXPECT_EQ(value, c.milliseconds) << c.seconds;
        board.regRead(1, 164, value);
        EXPECT_EQ(value, c.year) << c.seconds;
    }
}

} // namespace
