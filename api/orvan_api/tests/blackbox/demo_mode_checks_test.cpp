// The AI mode checks of the demo system as a client sees them: a run over
// the idle 3120-LV ends inside the item call and its getter answers one
// "Check" per channel with the simulated gain and offset errors of the
// range the channel is in; a run started on an acquiring board answers at
// once and finishes while the client frees samples.

#include "simulated_system.h"

#include <pugixml.hpp>

#include <cstdlib>
#include <string>

namespace {
constexpr int kChannels = 6;

// The simulated shorted input of board 0 in its 10 V range (range index 0),
// as a fraction of the range; channel 5 lies at 3 %.
double ShortOffset(int channel) { return channel == 5 ? 0.03 : ((channel * 3) % 15 - 7) * 0.001; }
// The simulated reference reading's gain error of the 10 V range.
constexpr double kGainError = -3e-4;

class DemoModeChecksTest : public DemoSystemTest {
protected:
    void SetUp() override
    {
        DemoSystemTest::SetUp();
        UseFaultyShortedInputOnBoard0();
        StartDemo({0});
    }
};

TEST_F(DemoModeChecksTest, IdleBoardRunsToTheEndInsideTheCall)
{
    ASSERT_EQ(api.VantSetParamStruct_str("BoardId0/AIAll", "modecheck", ""), 0);
    pugi::xml_document answer;
    ASSERT_TRUE(answer.load_string(Read("BoardId0/AIAll", "modecheck").c_str()));
    const pugi::xml_node board = answer.child("ModeCheck").child("BoardId0");
    ASSERT_TRUE(board) << "finished: one element per board";
    EXPECT_STREQ(board.attribute("ID").value(), "BoardId0");
    EXPECT_STRNE(board.attribute("SerialNumber").value(), "");
    EXPECT_STREQ(board.attribute("Passed").value(), "False") << "channel 5 lies beyond its offset limit";
    int checks = 0;
    for (const pugi::xml_node check : board.children("Check")) {
        const int channel = std::atoi(check.attribute("Target").value() + 2);
        EXPECT_STREQ(check.attribute("Type").value(), "Mode Check");
        // Only the range the channel's hardware is in: 10 V.
        const pugi::xml_node group = check.child("ID0");
        EXPECT_FALSE(check.child("ID1")) << channel;
        EXPECT_STREQ(group.attribute("Device").value(), "ADC");
        EXPECT_STREQ(group.attribute("HWRange").value(), "10V");
        const pugi::xml_node offset = group.child("Offset");
        EXPECT_NEAR(std::atof(offset.child_value()), ShortOffset(channel) * 10.0, 1e-3) << channel;
        EXPECT_STREQ(offset.attribute("Limit").value(), "0.1 V");
        // The measured gain against the reference, and the computed one
        // (every computed case gives -1 %).
        const pugi::xml_node gain = group.child("Gain");
        EXPECT_STREQ(gain.attribute("RefValRaw").value(), "5 V") << channel;
        EXPECT_NEAR(std::atof(gain.child_value()), kGainError * 100.0, 0.01) << channel;
        EXPECT_NEAR(std::atof(gain.next_sibling("Gain").child_value()), -1.0, 1e-4) << channel;
        EXPECT_STREQ(check.attribute("Passed").value(), channel == 5 ? "OverLimit" : "True") << channel;
        ++checks;
    }
    EXPECT_EQ(checks, kChannels);
    // The run stopped the board it drove and left the channels as they were.
    int acquisition = -1;
    ASSERT_EQ(api.VantGetParam_i32(0, kAcqState, &acquisition), 0);
    EXPECT_NE(acquisition, 3) << "not acquiring";
    EXPECT_EQ(Read("BoardId0/AI0", "Mode"), "Voltage");
    EXPECT_EQ(api.VantSetParamStruct_str("BoardId0/AI1", "modecheck", ""), 0);
}

// One channel of the 5202-dLV alone measures its own shorted input and the
// reference, as a run over the whole board does: the ring's scan of one
// 24-bit sample is 4 bytes, and the averaging walks it with that stride.
TEST_F(DemoModeChecksTest, OneChannelOfThe5202dLVMeasuresItsOwnInput)
{
    ASSERT_NO_FATAL_FAILURE(OpenBoard(2));
    for (const char* target : {"BoardId2/AI0", "BoardId2/AI1"}) {
        SCOPED_TRACE(target);
        ASSERT_EQ(api.VantSetParamStruct_str(target, "modecheck", ""), 0);
        pugi::xml_document answer;
        ASSERT_TRUE(answer.load_string(Read(target, "modecheck").c_str()));
        const pugi::xml_node check = answer.child("ModeCheck").child("BoardId2").child("Check");
        ASSERT_TRUE(check) << Read(target, "modecheck");
        const int channel = std::atoi(check.attribute("Target").value() + 2);
        const double shorted = ((2 * 5 + channel * 3) % 15 - 7) * 0.001; // board 2, range index 0
        EXPECT_NEAR(std::atof(check.child("ID0").child_value("Offset")), shorted * 10.0, 2e-3);
        EXPECT_NEAR(std::atof(check.child("ID0").child_value("Gain")), kGainError * 100.0, 0.01);
        EXPECT_STREQ(check.attribute("Passed").value(), "True");
    }
}

TEST_F(DemoModeChecksTest, RunOverEveryBoardFinishesEachOfThem)
{
    int count = 0;
    for (int b = 1; b < 8; ++b)
        if (api.VantSetParam_i32(b, kOpenBoard, 0) == 0)
            ++count;
    ASSERT_GT(count, 0) << "the demo system has more than one board";
    ASSERT_EQ(api.VantSetParamStruct_str("BoardIdAll/AIAll", "modecheck", ""), 0);
    pugi::xml_document answer;
    ASSERT_TRUE(answer.load_string(Read("BoardIdAll/AIAll", "modecheck").c_str()));
    int boards = 0, measured = 0;
    for (const pugi::xml_node board : answer.child("ModeCheck").children()) {
        // The driving board and its further boards were all written.
        for (const pugi::xml_node check : board.children("Check"))
            EXPECT_STRNE(check.attribute("Passed").value(), "") << board.name();
        measured += board.child("Check").child("ID0") ? 1 : 0;
        ++boards;
    }
    EXPECT_EQ(boards, count + 1);
    EXPECT_GE(measured, 2) << "the 3120-LV and at least one further board were measured";
    EXPECT_EQ(api.VantSetParamStruct_str("BoardIdAll/AIAll", "modecheck", ""), 0) << "nothing is left running";
}

TEST_F(DemoModeChecksTest, RunOnTheClientsAcquisitionFinishesWhileItFreesSamples)
{
    StartAiAcquisition(0);
    ASSERT_EQ(api.VantSetParamStruct_str("BoardId0/AIAll", "modecheck", ""), 0) << "answers at once";
    pugi::xml_document running;
    ASSERT_TRUE(running.load_string(Read("BoardId0/AIAll", "modecheck").c_str()));
    EXPECT_STREQ(running.child("ModeCheck").attribute("TestCount").value(), "Unknown");
    EXPECT_STRNE(running.child("ModeCheck").attribute("EstDuration").value(), "");
    EXPECT_FALSE(running.child("ModeCheck").first_child());
    EXPECT_EQ(api.VantSetParamStruct_str("BoardId0/AIAll", "modecheck", ""), 514);

    bool finished = false;
    ASSERT_NO_FATAL_FAILURE(FreeSamplesUntil(
        0,
        [this] {
            pugi::xml_document now;
            now.load_string(Read("BoardId0/AIAll", "modecheck").c_str());
            return static_cast<bool>(now.child("ModeCheck").child("BoardId0"));
        },
        finished));
    ASSERT_TRUE(finished) << Read("BoardId0/AIAll", "modecheck");
    pugi::xml_document answer;
    ASSERT_TRUE(answer.load_string(Read("BoardId0/AIAll", "modecheck").c_str()));
    int measured = 0;
    for (const pugi::xml_node check : answer.child("ModeCheck").child("BoardId0").children("Check")) {
        const int channel = std::atoi(check.attribute("Target").value() + 2);
        const double offset = std::atof(check.child("ID0").child_value("Offset"));
        EXPECT_NEAR(offset, ShortOffset(channel) * 10.0, 1e-3) << channel;
        measured += check.child("ID0") ? 1 : 0;
    }
    EXPECT_EQ(measured, kChannels);
    // The channels are back in the client's mode.
    EXPECT_EQ(Read("BoardId0/AI0", "Mode"), "Voltage");
    EXPECT_EQ(api.VantSetParam_i32(0, kStopAcquisition, 0), 0);
}

TEST_F(DemoModeChecksTest, StoppingTheBoardEndsABackgroundRunWithItsConfigurationRestored)
{
    StartAiAcquisition(0);
    ASSERT_EQ(api.VantSetParamStruct_str("BoardId0/AIAll", "modecheck", ""), 0);
    EXPECT_EQ(Read("BoardId0/AI0", "Mode"), "Calibration") << "the first batch is set up";
    EXPECT_EQ(api.VantSetParam_i32(0, kStopAcquisition, 0), 0);
    EXPECT_EQ(Read("BoardId0/AI0", "Mode"), "Voltage");
    // Nothing is left registered: a new run is not refused.
    EXPECT_EQ(api.VantSetParamStruct_str("BoardId0/AI0", "modecheck", ""), 0);
}

} // namespace
