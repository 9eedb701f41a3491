// Black-box check of the board bring-up: with the demo configuration every
// simulated board opens, and its model's initialisation ran without an
// error record.

#include "api_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstdio>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kOpenBoard = 1;

class BoardBringUpTest : public ApiProcessTest {};

std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}


TEST_F(BoardBringUpTest, EveryDemoBoardOpensAndIsInitialised)
{
    const fs::path data = documents / "Vantelis" / "Orvan";
    fs::create_directories(data);
    fs::copy_file(fs::path(ORVAN_DEMO_DIR) / "vtpxi_api_config.xml", data / "vtpxi_api_config.xml");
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
    const std::string log = ReadAll(data / "LogFiles" / "VantOrvan_Dev.log");
    EXPECT_EQ(log.find("InitBoardHighLevel"), std::string::npos) << log.substr(0, 4000);
}

} // namespace
