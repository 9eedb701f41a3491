#include "orvan_system_sim.h"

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
