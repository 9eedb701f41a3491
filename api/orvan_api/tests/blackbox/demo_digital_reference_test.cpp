// The digital and analog reference channels of the demo system: opening a
// board applies its default configuration, and no item of a digital or
// reference channel fails in the board's results; the channels then read
// back the defaults of their modes.

#include "simulated_system.h"

#include <string>

namespace fs = std::filesystem;

namespace {

class DemoDigitalReferenceTest : public SimulatedSystemTest {
protected:
    void SetUp() override
    {
        SimulatedSystemTest::SetUp();
        fs::copy_file(ORVAN_DEMO_CONFIG, data / "vtpxi_api_config.xml", fs::copy_options::overwrite_existing);
    }

    std::string Must(const std::string& target, const std::string& item)
    {
        int rc = -1;
        const std::string text = Get(target, item, rc);
        EXPECT_EQ(rc, 0) << target << " " << item;
        return text;
    }
};

// The demo boards by number and their digital and reference channel counts.
struct DemoChannels {
    int board;
    int discret;
    int aref;
};
constexpr DemoChannels kDemoChannels[] = {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {3, 64, 0}, {4, 0, 0}, {5, 0, 0}};

} // namespace

TEST_F(DemoDigitalReferenceTest, OpeningAppliesTheDefaultsWithoutAFailingItem)
{
    int count = 0;
    ASSERT_EQ(api.VantDriverInit(&count), 0);
    ASSERT_EQ(count, -6);
    for (const DemoChannels& board : kDemoChannels) {
        SCOPED_TRACE(board.board);
        const std::string target = "BoardId" + std::to_string(board.board);
        api.VantSetParam_i32(board.board, 1 /* CMD_OPEN_BOARD */, 0);
        const std::string results = Must(target, "configresult");
        ASSERT_NE(results.find("<Results"), std::string::npos) << results;
        // Each item of a channel is listed under the channel's element (every
        // item, or only those that did not pass, as the configuration says).
        for (const auto& [family, channels] : {std::pair{"Discret", board.discret}, std::pair{"ARef", board.aref}}) {
            for (int c = 0; c < channels; ++c) {
                const std::string name = family + std::to_string(c);
                const size_t begin = results.find("<" + name + ">");
                if (begin == std::string::npos)
                    continue;
                const size_t end = results.find("</" + name + ">", begin);
                ASSERT_NE(end, std::string::npos) << name;
                const std::string items = results.substr(begin, end - begin);
                EXPECT_EQ(items.find("Error"), std::string::npos) << items;
                EXPECT_EQ(items.find("Warning"), std::string::npos) << items;
            }
        }
        EXPECT_EQ(Must(target + "/Discret", "channels"), std::to_string(board.discret));

        for (int c = 0; c < board.discret; ++c) {
            SCOPED_TRACE(c);
            const std::string channel = target + "/Discret" + std::to_string(c);
            EXPECT_EQ(Must(channel, "mode"), "DI");
            EXPECT_EQ(Must(channel, "Used"), "False");
            // The mode describes no levels, direction or filter.
            for (const char* item : {"threshold", "retrigger", "direction", "filter"})
                EXPECT_EQ(Must(channel, item), "PARAM_NOT_USED") << item;
        }
        for (int c = 0; c < board.aref; ++c) {
            const std::string channel = target + "/ARef" + std::to_string(c);
            EXPECT_EQ(Must(channel, "mode"), "RefPosOutDis");
            EXPECT_EQ(Must(channel, "value"), "0 V");
            // The other mode takes its allowed values from the calibrated
            // internal references of the board.
            EXPECT_EQ(api.VantSetParamStruct_str(channel.c_str(), "mode", "RefPosOutEn"), 0);
            EXPECT_EQ(api.VantSetParamStruct_str(channel.c_str(), "value", "2.5 V"), 0);
            EXPECT_EQ(Must(channel, "value"), "2.5 V");
            EXPECT_EQ(api.VantSetParamStruct_str(channel.c_str(), "value", "3 V"), -301211);
            EXPECT_EQ(Must(channel, "value"), "5 V");
        }
    }
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}
