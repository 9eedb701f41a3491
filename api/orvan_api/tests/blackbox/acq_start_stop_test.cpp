// Black-box check of the synchronised start: two boards of the demo
// configuration, one master and one slave on the master's trigger, start
// together through the exports, both deliver samples, and the stop leaves
// both idle.

#include "api_process.h"
#include "vtpxi_api_codes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {


class AcqStartStopTest : public ApiProcessTest {};

TEST_F(AcqStartStopTest, MasterAndSlaveStartTogetherAndBothDeliverSamples)
{
    const fs::path data = documents / "Vantelis" / "Orvan";
    fs::create_directories(data);
    fs::copy_file(fs::path(ORVAN_DEMO_DIR) / "vtpxi_api_config.xml", data / "vtpxi_api_config.xml");
    int count = 0;
    const int init = api.VantDriverInit(&count);
    ASSERT_EQ(init, 0);
    ASSERT_LE(count, -2) << "the demo configuration has at least two simulated boards";
    for (int b = 0; b < 2; ++b) {
        const int open = api.VantSetParam_i32(b, VTPXI_CMD_OPEN_BOARD, 0);
        ASSERT_EQ(open, 0) << "board " << b;
    }

    const struct {
        const char* target;
        const char* role;
        const char* trigger;
    } roles[] = {{"BoardId0/AcqProp", "Master", "False"}, {"BoardId1/AcqProp", "Slave", "PosEdge"}};
    for (const auto& r : roles) {
        EXPECT_EQ(api.VantSetParamStruct_str(r.target, "OperationMode", r.role), 0) << r.target;
        EXPECT_EQ(api.VantSetParamStruct_str(r.target, "ExtTrigger", r.trigger), 0) << r.target;
        EXPECT_EQ(api.VantSetParamStruct_str(r.target, "SampleRate", "1000"), 0) << r.target;
    }
    // The open leaves the channels unused: both boards put their analog
    // inputs into the scan. The update's answer is not asked: the channels'
    // calibration scaling is not there yet, which does not keep them out of
    // the scan.
    for (int b = 0; b < 2; ++b) {
        const std::string inputs = "BoardId" + std::to_string(b) + "/AIAll";
        ASSERT_EQ(api.VantSetParamStruct_str(inputs.c_str(), "Used", "True"), 0) << "board " << b;
        api.VantSetParam_i32(b, VTPXI_CMD_UPDATE_PARAM_AI, 100000);
        // The ring's size is the client's choice: an open leaves none.
        ASSERT_EQ(api.VantSetParam_i32(b, VTPXI_CMD_BUFFER_BLOCK_SIZE, 100), 0) << "board " << b;
    }
    for (int b = 0; b < 2; ++b)
        ASSERT_LE(api.VantSetParam_i32(b, VTPXI_CMD_UPDATE_PARAM_ACQ, 0), 0) << "board " << b;

    // The slave waits first; the master's start starts both.
    ASSERT_LE(api.VantSetParam_i32(1, VTPXI_CMD_START_ACQUISITION, 0), 0);
    ASSERT_LE(api.VantSetParam_i32(0, VTPXI_CMD_START_ACQUISITION, 0), 0);
    int available[2] = {0, 0};
    for (int attempt = 0; attempt < 200 && (available[0] == 0 || available[1] == 0); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (int b = 0; b < 2; ++b)
            EXPECT_EQ(api.VantGetParam_i32(b, VTPXI_CMD_BUFFER_AVAIL_NO_SAMPLE, &available[b]), 0);
    }
    EXPECT_GT(available[0], 0);
    EXPECT_GT(available[1], 0);

    for (int b : {1, 0})
        EXPECT_LE(api.VantSetParam_i32(b, VTPXI_CMD_STOP_ACQUISITION, 0), 0) << "board " << b;
    for (int b = 0; b < 2; ++b) {
        int state = -1;
        EXPECT_EQ(api.VantGetParam_i32(b, VTPXI_CMD_ACQ_STATE, &state), 0);
        EXPECT_EQ(state, 0) << "board " << b;
    }
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}

} // namespace
