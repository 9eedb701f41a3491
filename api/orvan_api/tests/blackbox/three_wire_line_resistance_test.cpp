// The three-wire line-resistance measurement as a client sees it: a
// simulated ORVAN-7402-MULTI measures the line resistances of its channels
// inside the item call, the item's getter reports both cases of every
// channel with the simulator's resistances, and the self-calibration
// document written to the base EEPROM holds them, also after a restart.

#include "simulated_system.h"

#include <pugixml.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
constexpr int kChannels = 8;

// The simulator's line resistance of a channel at 1 mA (line 0) and 10 mA
// (line 1).
double LineResistance(int channel, int line) { return 2.5 + 0.1 * channel + (line == 1 ? 0.6 : 0.0); }

class ThreeWireLineResistanceTest : public SimulatedSystemTest {
protected:
    void SetUp() override
    {
        SimulatedSystemTest::SetUp();
        std::string config = ReadText(ORVAN_DEMO_CONFIG);
        const size_t begin = config.find("<SimulatedBoards>");
        const size_t end = config.find("</SimulatedBoards>");
        ASSERT_NE(begin, std::string::npos);
        ASSERT_NE(end, std::string::npos);
        config.replace(begin, end - begin,
                       "<SimulatedBoards><AIScale>80</AIScale><ID0><KEY BaseModel=\"0x02000003\" "
                       "BaseVersion=\"0x00100\" ConModel=\"0x04000001\" ConVersion=\"0x00100\"/>"
                       "<EncNumber>0</EncNumber><SlotNumber>3</SlotNumber><SerialNumber>0x10000007</SerialNumber>"
                       "<ConSerialNumber>0x20000007</ConSerialNumber></ID0>");
        WriteConfig(config);
        Start();
    }

    void TearDown() override
    {
        api.VantDriverDeInit();
        SimulatedSystemTest::TearDown();
    }

    void Start()
    {
        int count = 0;
        ASSERT_EQ(api.VantDriverInit(&count), 0);
        ASSERT_EQ(api.VantSetParam_i32(0, kOpenBoard, 0), 0);
    }

    // The "ThreeWireLineRes" value of a channel's case in the self-calibration text.
    static std::string StoredText(const std::string& selfCal, int channel, int line)
    {
        pugi::xml_document document;
        if (!document.load_string(selfCal.c_str()))
            return "unreadable";
        const pugi::xpath_node value = document.select_node(
            ("//SelfCal/AI" + std::to_string(channel) + "/ThreeWireLineRes/ID" + std::to_string(line)).c_str());
        return value ? value.node().child_value() : "missing";
    }
};

TEST_F(ThreeWireLineResistanceTest, TheMeasuredLineResistancesAreReportedStoredAndReadBackAfterARestart)
{
    // Before any run the board's channels are defined but not measured.
    pugi::xml_document before;
    ASSERT_TRUE(before.load_string(Read("BoardId0/AIAll", "ThreeWireInternalLineResistance").c_str()));
    EXPECT_STREQ(before.child("ThreeWireInternalLineResistance").child("BoardId0").attribute("Passed").value(),
                 "Undone");

    ASSERT_EQ(api.VantSetParamStruct_str("BoardId0/AIAll", "ThreeWireInternalLineResistance", ""), 0);
    pugi::xml_document answer;
    ASSERT_TRUE(answer.load_string(Read("BoardId0/AIAll", "ThreeWireInternalLineResistance").c_str()));
    const pugi::xml_node board = answer.child("ThreeWireInternalLineResistance").child("BoardId0");
    ASSERT_TRUE(board);
    EXPECT_STREQ(board.attribute("Passed").value(), "True");
    int checks = 0;
    for (const pugi::xml_node check : board.children("Check")) {
        const int channel = std::atoi(check.attribute("Target").value() + 2);
        EXPECT_STREQ(check.attribute("Passed").value(), "True") << channel;
        const pugi::xml_node group = check.child("ID0");
        EXPECT_STREQ(group.attribute("Range").value(), "10 Ohm") << channel;
        int line = 0;
        for (const pugi::xml_node value : group.children("ThreeWireInternalLineResistance")) {
            EXPECT_STREQ(value.attribute("Limit").value(), "5 Ohm");
            EXPECT_NEAR(std::atof(value.child_value()), LineResistance(channel, line), 1e-3) << channel << line;
            ++line;
        }
        EXPECT_EQ(line, 2) << channel;
        ++checks;
    }
    EXPECT_EQ(checks, kChannels);

    const std::string selfCal = Read("BoardId0", "baseeepromselfcal");
    for (int c = 0; c < kChannels; ++c)
        for (int line = 0; line < 2; ++line) {
            const std::string text = StoredText(selfCal, c, line);
            EXPECT_NEAR(std::atof(text.c_str()), LineResistance(c, line), 1e-3) << c << line;
            EXPECT_EQ(text.size(), 8u) << "%.6f: " << text;
        }
    // The EEPROM holds them: a restart reads the same values back.
    api.VantDriverDeInit();
    Start();
    const std::string again = Read("BoardId0", "baseeepromselfcal");
    for (int c = 0; c < kChannels; ++c)
        for (int line = 0; line < 2; ++line)
            EXPECT_EQ(StoredText(again, c, line), StoredText(selfCal, c, line)) << c << line;
}

TEST_F(ThreeWireLineResistanceTest, ASecondRunOfOneChannelReplacesItsValuesOnly)
{
    ASSERT_EQ(api.VantSetParamStruct_str("BoardId0/AIAll", "ThreeWireInternalLineResistance", ""), 0);
    const std::string first = Read("BoardId0", "baseeepromselfcal");
    // Nothing was left running: the next run is not refused.
    ASSERT_EQ(api.VantSetParamStruct_str("BoardId0/AI2", "ThreeWireInternalLineResistance", ""), 0);
    const std::string second = Read("BoardId0", "baseeepromselfcal");
    for (int c = 0; c < kChannels; ++c)
        for (int line = 0; line < 2; ++line) {
            if (c == 2)
                EXPECT_NEAR(std::atof(StoredText(second, c, line).c_str()), LineResistance(c, line), 1e-3);
            else
                EXPECT_EQ(StoredText(second, c, line), StoredText(first, c, line)) << c << line;
        }
    pugi::xml_document answer;
    ASSERT_TRUE(answer.load_string(Read("BoardId0/AI2", "ThreeWireInternalLineResistance").c_str()));
    const pugi::xml_node board = answer.child("ThreeWireInternalLineResistance").child("BoardId0");
    int checks = 0;
    for (const pugi::xml_node check : board.children("Check")) {
        EXPECT_STREQ(check.attribute("Target").value(), "AI2");
        ++checks;
    }
    EXPECT_EQ(checks, 1);
}

} // namespace
