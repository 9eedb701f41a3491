// Black-box check of the board bring-up: with the demo configuration every
// simulated board opens, and its model's initialisation ran without an
// error record.

#include "simulated_system.h"

#include <string>

namespace {

class BoardBringUpTest : public SimulatedSystemTest {};

TEST_F(BoardBringUpTest, EveryDemoBoardOpensAndIsInitialised)
{
    UseDemoConfig();
    int count = 0;
    const int init = api.VantDriverInit(&count);
    ASSERT_EQ(init, 0);
    // The demo configuration forces simulation: the count comes negated.
    ASSERT_LT(count, 0);
    for (int b = 0; b < -count; ++b) {
        const int open = api.VantSetParam_i32(b, kOpenBoard, 0);
        EXPECT_EQ(open, 0) << "board " << b;
    }
    ASSERT_EQ(api.VantDriverDeInit(), 0);
    // The bring-up logs every failed step and an unknown model at error level.
    const std::string log = DevLog();
    EXPECT_EQ(log.find("InitBoardHighLevel"), std::string::npos) << log.substr(0, 4000);
}

} // namespace
