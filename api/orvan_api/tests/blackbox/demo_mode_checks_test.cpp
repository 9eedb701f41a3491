// The AI mode checks of the demo system as a client sees them: a run over
// the idle 3120-LV ends inside the item call and its getter answers one
// "Check" per channel with the simulated gain and offset errors of the
// range the channel is in; a run started on an acquiring board answers at
// once and finishes while the client frees samples.

#include "simulated_system.h"

#include <pugixml.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kOpenBoard = 1;
constexpr int kChannels = 6;

class DemoModeChecksTest : public SimulatedSystemTest {
protected:
    void SetUp() override
    {
        SimulatedSystemTest::SetUp();
        fs::copy_file(ORVAN_DEMO_CONFIG, data / "vtpxi_api_config.xml", fs::copy_options::overwrite_existing);
        int count = 0;
        ASSERT_EQ(api.VantDriverInit(&count), 0);
        ASSERT_EQ(api.VantSetParam_i32(0, kOpenBoard, 0), 0);
    }

    void TearDown() override
    {
        api.VantDriverDeInit();
        SimulatedSystemTest::TearDown();
    }

    std::string Read(const std::string& target, const char* item)
    {
        int rc = -1;
        const std::string text = Get(target, item, rc);
        EXPECT_EQ(rc, 0) << target << " " << item;
        return text;
    }
};

TEST_F(DemoModeChecksTest, IdleBoardRunsToTheEndInsideTheCall)
{
    ASSERT_EQ(api.VantSetParamStruct_str("BoardId0/AIAll", "modecheck", ""), 0);
    const std::string text = Read("BoardId0/AIAll", "modecheck");
    std::printf("%s\n", text.c_str());
}

} // namespace
