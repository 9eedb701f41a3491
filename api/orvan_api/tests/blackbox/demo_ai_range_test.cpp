// The range, excitation and input-offset items of the demo system's analog
// input boards as a client sees them: every value a channel's mode gives by
// default is taken back, the listed ranges are taken, and no board's
// configuration result reports one of these items.

#include "simulated_system.h"

#include <string>
#include <vector>

namespace {

class DemoAiRangeTest : public DemoSystemTest {
protected:
    void SetUp() override
    {
        DemoSystemTest::SetUp();
        StartDemo();
    }
};

// The demo boards with analog inputs, their AI channel counts and the
// default modes of their listings (the power board's last four channels
// measure currents).
struct AiBoard {
    int board;
    int channels;
    int firstCurrent;
};
constexpr AiBoard kAiBoards[] = {{0, 6, 6}, {1, 8, 4}, {2, 16, 16}};

TEST_F(DemoAiRangeTest, EveryChannelTakesItsDefaultsBackAndItsListedRanges)
{
    for (const AiBoard& b : kAiBoards) {
        api.VantSetParam_i32(b.board, kOpenBoard, 0);
        for (int c = 0; c < b.channels; ++c) {
            const std::string target = "BoardId" + std::to_string(b.board) + "/AI" + std::to_string(c);
            SCOPED_TRACE(target);
            int rc = -1;
            const bool current = c >= b.firstCurrent;
            const std::string mode = current ? "Current" : "Voltage";
            // The mode reloads its defaults, which the items take back.
            ASSERT_EQ(Set(target, "Mode", mode), 0) << mode;
            ASSERT_EQ(Get(target, "Mode", rc), mode);
            for (const char* item : {"range", "Excitation", "inputoffset"}) {
                const std::string value = Get(target, item, rc);
                ASSERT_EQ(rc, 0) << item;
                if (value == "PARAM_NOT_USED")
                    continue;
                EXPECT_EQ(Set(target, item, value), 0) << item << " " << value;
                EXPECT_EQ(Get(target, item, rc), value) << item;
            }
            // The narrow ranges of the listing and an offset inside its limits.
            const std::string narrow = current ? "2 A" : "1 V";
            EXPECT_EQ(Set(target, "range", narrow), 0) << mode;
            EXPECT_EQ(Get(target, "range", rc), narrow);
            const std::string offset = current ? "0.5 A" : "0.25 V";
            EXPECT_EQ(Set(target, "inputoffset", offset), 0) << mode;
            EXPECT_EQ(Get(target, "inputoffset", rc), offset);
            // A range the listing does not hold is refused and changes nothing.
            EXPECT_EQ(Set(target, "range", current ? "7 A" : "7 V"), 121212) << mode;
            EXPECT_EQ(Get(target, "range", rc), narrow);
        }
        int resultRc = -1;
        const std::string results = Get("BoardId" + std::to_string(b.board), "configresult", resultRc);
        EXPECT_EQ(resultRc, 0);
        for (const char* item : {"<range>Error", "<Excitation>Error", "<inputoffset>Error"})
            EXPECT_EQ(results.find(item), std::string::npos) << b.board << " " << item;
    }
}

} // namespace

// Channels beyond the eight limit monitors: the monitor's bus is selected,
// then the channel is refused.
TEST_F(DemoAiRangeTest, LimitMonitorItemsOfAChannelWithoutMonitor)
{
    api.VantSetParam_i32(2, kOpenBoard, 0);
    for (const char* item : {"LimitsPosScaled", "LimitsNegScaled", "InputPosScaled", "InputPos"}) {
        int rc = -1;
        EXPECT_EQ(Get("BoardId2/AI8", item, rc), "") << item;
        EXPECT_EQ(rc, 100010) << item;
    }
}
