// The AI self-measurements of the demo system as a client sees them: the
// self-adjustment of the idle 3120-LV runs to its end inside the item call,
// turns the simulated gain error of the 10 V range into the factor
// 1 / (1 + e), keeps it in the self-calibration document ("%.6f") and the
// EEPROM, from where a restart reads it back; the AI hardware check of one
// channel reports its ranges through the board's "hardwarecheck" summary,
// and the channel whose shorted input lies at 3 % of its range fails it.

#include "simulated_system.h"

#include <pugixml.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
constexpr int kChannels = 6;

// The simulated reference reading's gain error of the range index (0: 10 V).
double GainError(int rangeIndex) { return ((rangeIndex * 3) % 7 - 3) * 1e-4; }

class DemoSelfTestsTest : public DemoSystemTest {
protected:
    void SetUp() override
    {
        DemoSystemTest::SetUp();
        UseFaultyShortedInputOnBoard0();
        StartDemo({0});
    }

    // The 10 V gain factor of a channel in the self-calibration text.
    static std::string GainText(const std::string& selfCal, int channel)
    {
        pugi::xml_document document;
        if (!document.load_string(selfCal.c_str()))
            return "unreadable";
        const pugi::xpath_node gain = document.select_node(
            ("//SelfCal/AI" + std::to_string(channel) + "/ADC/Range/ID0/Gain").c_str());
        return gain ? gain.node().child_value() : "missing";
    }
};

TEST_F(DemoSelfTestsTest, SelfAdjustmentStoresTheGainFactorsOfTheMeasuredRange)
{
    ASSERT_EQ(api.VantSetParamStruct_str("BoardId0/AIAll", "selfjustage", ""), 0);
    pugi::xml_document answer;
    ASSERT_TRUE(answer.load_string(Read("BoardId0/AIAll", "selfjustage").c_str()));
    const pugi::xml_node board = answer.child("SelfJustage").child("BoardId0");
    ASSERT_TRUE(board) << "finished: one element per board";
    const double expected = 1.0 / (1.0 + GainError(0));
    int checks = 0;
    for (const pugi::xml_node check : board.children("Check")) {
        const int channel = std::atoi(check.attribute("Target").value() + 2);
        const pugi::xml_node range = check.child("ID0");
        EXPECT_STREQ(range.attribute("Range").value(), "10V") << channel;
        const pugi::xml_node gain = range.child("Gain");
        ASSERT_TRUE(gain) << channel;
        EXPECT_NEAR(std::atof(gain.attribute("New_Gain").value()), expected, 1e-4) << channel;
        EXPECT_STREQ(gain.attribute("Old_Gain").value(), "1.000000") << channel;
        // Channel 5's shorted input lies beyond the offset limit; its gain,
        // measured against that zero, passes all the same.
        EXPECT_STREQ(check.attribute("Passed").value(), channel == 5 ? "OverLimit" : "True") << channel;
        ++checks;
    }
    EXPECT_EQ(checks, kChannels);

    const std::string selfCal = Read("BoardId0", "baseeepromselfcal");
    for (int c = 0; c < kChannels; ++c) {
        const std::string text = GainText(selfCal, c);
        EXPECT_NEAR(std::atof(text.c_str()), expected, 1e-4) << c;
        EXPECT_EQ(text.size(), 8u) << "%.6f: " << text;
    }
    api.VantDriverDeInit();
    StartDemo({0});
    const std::string again = Read("BoardId0", "baseeepromselfcal");
    for (int c = 0; c < kChannels; ++c)
        EXPECT_EQ(GainText(again, c), GainText(selfCal, c)) << c;
}

TEST_F(DemoSelfTestsTest, SelfAdjustmentOfEveryBoardFinishesEachOfThem)
{
    int count = 0;
    for (int b = 1; b < 8; ++b)
        if (api.VantSetParam_i32(b, kOpenBoard, 0) == 0)
            ++count;
    ASSERT_GT(count, 0) << "the demo system has more than one board";
    ASSERT_EQ(api.VantSetParamStruct_str("BoardIdAll/AIAll", "selfjustage", ""), 0);
    pugi::xml_document answer;
    ASSERT_TRUE(answer.load_string(Read("BoardIdAll/AIAll", "selfjustage").c_str()));
    int boards = 0, measured = 0;
    for (const pugi::xml_node board : answer.child("SelfJustage").children()) {
        // Every board was written, the partner boards of the driving one too.
        EXPECT_STRNE(board.attribute("Passed").value(), "Undone") << board.name();
        measured += board.child("Check").child("ID0") ? 1 : 0;
        ++boards;
    }
    EXPECT_EQ(boards, count + 1);
    EXPECT_GE(measured, 2) << "the 3120-LV and at least one partner board were measured";
    // Nothing is left running: a second run is not refused.
    EXPECT_EQ(api.VantSetParamStruct_str("BoardIdAll/AIAll", "selfjustage", ""), 0);
}

TEST_F(DemoSelfTestsTest, HardwareCheckOfAChannelReportsItsRanges)
{
    const auto channelDocument = [this](pugi::xml_document& answer, const char* target) {
        EXPECT_TRUE(answer.load_string(Read("BoardId0", "hardwarecheck").c_str()));
        for (const pugi::xml_node check : answer.child("HardwareCheck").child("BoardId0").children("Check"))
            if (std::string(check.attribute("Target").value()) == target)
                return check;
        return pugi::xml_node();
    };
    ASSERT_EQ(api.VantSetParamStruct_str("BoardId0/AI0", "hardwarecheck", "standardtest"), 0);
    pugi::xml_document firstAnswer, fifthAnswer;
    const pugi::xml_node first = channelDocument(firstAnswer, "AI0");
    ASSERT_TRUE(first);
    EXPECT_STREQ(first.attribute("Type").value(), "HardwareCheck");
    EXPECT_STREQ(first.attribute("Passed").value(), "True");
    int groups = 0;
    for (const char* id : {"ID0", "ID1", "ID2"}) {
        const pugi::xml_node group = first.child(id);
        EXPECT_STREQ(group.attribute("Device").value(), "ADC") << id;
        EXPECT_STREQ(group.attribute("Passed").value(), "True") << id;
        groups += group ? 1 : 0;
    }
    EXPECT_EQ(groups, 3);
    EXPECT_STREQ(first.child("ID1").child_value("Gain"), "NA") << "the 1 V range measures no gain";
    ASSERT_EQ(api.VantSetParamStruct_str("BoardId0/AI5", "hardwarecheck", "standardtest"), 0);
    const pugi::xml_node fifth = channelDocument(fifthAnswer, "AI5");
    ASSERT_TRUE(fifth);
    EXPECT_STREQ(fifth.attribute("Passed").value(), "OverLimit");
    EXPECT_STREQ(fifth.child("ID0").child("Offset").attribute("Limit").value(), "100 mV");
    // A second run is not refused: the first one left no case unfinished.
    EXPECT_EQ(api.VantSetParamStruct_str("BoardId0/AI0", "hardwarecheckrange", ""), 0);
}

} // namespace
