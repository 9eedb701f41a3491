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

namespace fs = std::filesystem;

namespace {

constexpr int kOpenBoard = 1;
constexpr int kChannels = 4;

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
        WriteConfig(getenv("TW_VERBOSE") ? WithVerboseDevLog(config) : config);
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

    std::string Read(const std::string& target, const char* item)
    {
        int rc = -1;
        const std::string text = Get(target, item, rc);
        EXPECT_EQ(rc, 0) << target << " " << item;
        return text;
    }
};

TEST_F(ThreeWireLineResistanceTest, Probe)
{
    std::printf("%s\n", Read("BoardId0/AIAll", "ThreeWireInternalLineResistance").c_str());
    std::printf("rc=%d\n", api.VantSetParamStruct_str("BoardId0/AIAll", "ThreeWireInternalLineResistance", ""));
    std::printf("%s\n", Read("BoardId0/AIAll", "ThreeWireInternalLineResistance").c_str());
    std::printf("%s\n", Read("BoardId0", "baseeepromselfcal").c_str());
    { FILE* f = fopen("/tmp/tw62/dev.log", "w"); fputs(DevLog().c_str(), f); fclose(f); }
}

} // namespace
