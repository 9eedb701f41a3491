#include "orvan_system_sim.h"

#include "orvan_dev.h"

#include <gtest/gtest.h>

TEST(SystemSimTest, BoardsAreReplacedByEachInit)
{
    sim::OrvanSystemSim::CreateInstance();
    sim::OrvanSystemSim& simulator = sim::OrvanSystemSim::Instance();
    EXPECT_EQ(simulator.getBoardCount(), 0);
    EXPECT_TRUE(simulator.init(0));
    EXPECT_EQ(simulator.getBoardCount(), 0);
    EXPECT_TRUE(simulator.init(3));
    EXPECT_EQ(simulator.getBoardCount(), 3);
    EXPECT_TRUE(simulator.init(2));
    EXPECT_EQ(simulator.getBoardCount(), 2);

    EXPECT_FALSE(simulator.getVirtualBoard().isInitialized());
    EXPECT_TRUE(simulator.attachVirtualBoard());
    EXPECT_EQ(simulator.getVirtualBoard().getBoardNumber(), 128);

    for (int board : {-1, 2, 128})
        EXPECT_EQ(simulator.getI2CDevice(board, 0x001, 0x50), nullptr) << board;
    sim::OrvanSystemSim::ReleaseInstance();
    EXPECT_THROW(sim::OrvanSystemSim::Instance(), std::runtime_error);
}

TEST(SystemSimTest, RegistersReadBackWhatWasWrittenAndStartAtZero)
{
    sim::OrvanBoardSim board;
    uint32_t value = 7;
    // Before init there are no registers: a write stores nothing.
    EXPECT_EQ(board.regWrite(1, 5, 0x55), ApiSuccess);
    EXPECT_EQ(board.regRead(1, 5, value), ApiSuccess);
    EXPECT_EQ(value, 0u);
    ASSERT_TRUE(board.init(0));

    const struct {
        uint32_t bar;
        uint32_t offset;
        uint32_t written;
        uint32_t readBack;
    } cases[] = {
        {1, 0, 0x11111111, 0x11111111},
        {1, 1, 0xFFFFFFFF, 0xFFFFFFFF},          // offsets are cells, not bytes
        {1, 1023, 0x12345678, 0x12345678},
        {1, 1024, 0x9ABCDEF0, 0x9ABCDEF0},
        {1, 0x3000, 0, 0},                       // a zero into a cell never written
        {1, 0x6FFF, 0xCAFE, 0xCAFE},             // the last cell
        {1, 0x7000, 0xBEEF, 0},                  // beyond the cells
        {0, 4, 0xBEEF, 0},                       // another BAR
        {2, 4, 0xBEEF, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(board.regWrite(c.bar, c.offset, c.written), ApiSuccess) << c.offset;
    for (const auto& c : cases) {
        value = 7;
        EXPECT_EQ(board.regRead(c.bar, c.offset, value), ApiSuccess);
        EXPECT_EQ(value, c.readBack) << c.bar << " " << c.offset;
    }
    for (uint32_t offset : {2u, 4u, 1022u, 1025u, 0x2FFFu, 0x6FFEu}) {
        EXPECT_EQ(board.regRead(1, offset, value), ApiSuccess);
        EXPECT_EQ(value, 0u) << "neighbour " << offset;
    }
    EXPECT_EQ(board.regRead(1, 4, value), ApiSuccess);
    EXPECT_EQ(value, 0u) << "the writes to other BARs did not reach BAR 1";

    // A zero overwrites, and init starts every cell at 0 again.
    EXPECT_EQ(board.regWrite(1, 1023, 0), ApiSuccess);
    EXPECT_EQ(board.regRead(1, 1023, value), ApiSuccess);
    EXPECT_EQ(value, 0u);
    ASSERT_TRUE(board.init(1));
    for (const auto& c : cases) {
        value = 7;
        EXPECT_EQ(board.regRead(c.bar, c.offset, value), ApiSuccess);
        EXPECT_EQ(value, 0u) << c.offset;
    }
}
