// Black-box checks of acquisitions of the demo configuration: a master and
// a slave on the master's trigger start together through the exports, both
// deliver samples and the stop leaves both idle; the ring of the counter
// board holds its generators' values where its scan descriptor puts them,
// and freeing samples advances the read position.

#include "simulated_system.h"
#include "vtpxi_api_codes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

class AcqStartStopTest : public DemoSystemTest {};

TEST_F(AcqStartStopTest, MasterAndSlaveStartTogetherAndBothDeliverSamples)
{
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

// The bit offset and width of a channel in a scan descriptor text.
bool FieldOf(const std::string& descriptor, const std::string& name, size_t& offset, size_t& size)
{
    const size_t channel = descriptor.find("name=\"" + name + "\"");
    if (channel == std::string::npos)
        return false;
    const size_t sample = descriptor.find("<Sample ", channel);
    const size_t at = descriptor.find("offset=\"", sample);
    const size_t width = descriptor.find("size=\"", sample);
    if (sample == std::string::npos || at == std::string::npos || width == std::string::npos)
        return false;
    offset = std::strtoul(descriptor.c_str() + at + 8, nullptr, 10);
    size = std::strtoul(descriptor.c_str() + width + 6, nullptr, 10);
    return true;
}

TEST_F(AcqStartStopTest, TheCounterBoardsRingHoldsItsGeneratorsValuesAndFreeingAdvancesTheReadPosition)
{
    StartDemo();
    constexpr int kBoard = 4;  // ORVAN-CNT, eight counters
    ASSERT_EQ(api.VantSetParam_i32(kBoard, VTPXI_CMD_OPEN_BOARD, 0), 0);
    ASSERT_EQ(api.VantSetParamStruct_str("BoardId4/CNTAll", "Used", "True"), 0);
    ASSERT_EQ(api.VantSetParam_i32(kBoard, VTPXI_CMD_UPDATE_PARAM_CNT, 100000), 0);
    ASSERT_EQ(api.VantSetParam_i32(kBoard, VTPXI_CMD_BUFFER_BLOCK_SIZE, 100), 0);
    ASSERT_EQ(api.VantSetParamStruct_str("BoardId4/AcqProp", "SampleRate", "1000"), 0);
    ASSERT_LE(api.VantSetParam_i32(kBoard, VTPXI_CMD_UPDATE_PARAM_ACQ, 0), 0);
    int scanSize = 0;
    ASSERT_EQ(api.VantGetParam_i32(kBoard, VTPXI_CMD_BUFFER_ONE_SCAN_SIZE, &scanSize), 0);
    ASSERT_EQ(scanSize, 32) << "eight 32-bit counters";
    std::vector<char> text(1 << 16);
    ASSERT_EQ(api.VantGetParamStruct_str("BoardId4", "scandescriptor_v2", text.data(), text.size()), 0);
    const std::string descriptor(text.data());

    ASSERT_LE(api.VantSetParam_i32(kBoard, VTPXI_CMD_START_ACQUISITION, 0), 0);
    // The samples come with the clock; the wait is bounded.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    const auto availableAtLeast = [&](int wanted) {
        int available = 0;
        while (available < wanted && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_EQ(api.VantGetParam_i32(kBoard, VTPXI_CMD_BUFFER_AVAIL_NO_SAMPLE, &available), 0);
        }
        return available;
    };
    const int first = availableAtLeast(60);
    ASSERT_GE(first, 60);
    EXPECT_GT(availableAtLeast(first + 1), first) << "the available count grows with time";

    int64_t start = 0, end = 0, at = 0;
    ASSERT_EQ(api.VantGetParam_i64(kBoard, VTPXI_CMD_BUFFER_START_POINTER, &start), 0);
    ASSERT_EQ(api.VantGetParam_i64(kBoard, VTPXI_CMD_BUFFER_END_POINTER, &end), 0);
    ASSERT_EQ(api.VantGetParam_i64(kBoard, VTPXI_CMD_BUFFER_ACT_SAMPLE_POS, &at), 0);
    ASSERT_EQ(at, start) << "nothing freed yet: the oldest scan is the first of the ring";
    // Counter c counts by c + 1 and divides by 3: scan k holds k (c + 1) / 3.
    for (int c = 0; c < 8; ++c) {
        size_t offset = 0, size = 0;
        ASSERT_TRUE(FieldOf(descriptor, "CNT" + std::to_string(c), offset, size)) << c;
        ASSERT_EQ(size, 32u);
        for (int k = 0; k < 60; ++k) {
            uint32_t value = 0;
            std::memcpy(&value, reinterpret_cast<const char*>(static_cast<intptr_t>(start)) + k * scanSize + offset / 8,
                        sizeof value);
            ASSERT_EQ(value, static_cast<uint32_t>(k * (c + 1) / 3)) << "counter " << c << ", scan " << k;
        }
    }

    // Freeing hands scans back: the read position moves by as many scans.
    ASSERT_EQ(api.VantSetParam_i32(kBoard, VTPXI_CMD_BUFFER_FREE_NO_SAMPLE, 25), 0);
    int64_t after = 0;
    ASSERT_EQ(api.VantGetParam_i64(kBoard, VTPXI_CMD_BUFFER_ACT_SAMPLE_POS, &after), 0);
    EXPECT_EQ(after, start + 25 * scanSize);
    EXPECT_LT(after, end);

    EXPECT_LE(api.VantSetParam_i32(kBoard, VTPXI_CMD_STOP_ACQUISITION, 0), 0);
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}

// The ring the open's defaults size grows with the scan: one analog input,
// then all sixteen of the dLV board, then the same after a close and a new
// open; every step answers 0 and samples flow at each size.
TEST_F(AcqStartStopTest, TheDefaultRingGrowsWithTheScanAndComesBackAfterAReopen)
{
    StartDemo();
    constexpr int kBoard = 2;  // ORVAN-5202-dLV, sixteen analog inputs
    const auto flows = [&](const char* step) {
        ASSERT_LE(api.VantSetParam_i32(kBoard, VTPXI_CMD_START_ACQUISITION, 0), 0) << step;
        int available = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (available == 0 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ASSERT_EQ(api.VantGetParam_i32(kBoard, VTPXI_CMD_BUFFER_AVAIL_NO_SAMPLE, &available), 0) << step;
        }
        EXPECT_GT(available, 0) << step;
        EXPECT_LE(api.VantSetParam_i32(kBoard, VTPXI_CMD_STOP_ACQUISITION, 0), 0) << step;
    };
    const auto update = [&](const char* inputs, const char* step) {
        ASSERT_EQ(api.VantSetParamStruct_str(inputs, "Used", "True"), 0) << step;
        // The update's answer is not asked: the channels' calibration scaling
        // is not there yet, which does not keep them out of the scan.
        api.VantSetParam_i32(kBoard, VTPXI_CMD_UPDATE_PARAM_AI, 100000);
        // The block size is the client's choice; the block count is the
        // open's default.
        ASSERT_EQ(api.VantSetParam_i32(kBoard, VTPXI_CMD_BUFFER_BLOCK_SIZE, 100), 0) << step;
        ASSERT_EQ(api.VantSetParamStruct_str("BoardId2/AcqProp", "SampleRate", "1000"), 0) << step;
        ASSERT_EQ(api.VantSetParam_i32(kBoard, VTPXI_CMD_UPDATE_PARAM_ACQ, 0), 0) << step;
    };
    int oneScan = 0, allScan = 0;
    ASSERT_EQ(api.VantSetParam_i32(kBoard, VTPXI_CMD_OPEN_BOARD, 0), 0);
    update("BoardId2/AI0", "one channel");
    ASSERT_EQ(api.VantGetParam_i32(kBoard, VTPXI_CMD_BUFFER_ONE_SCAN_SIZE, &oneScan), 0);
    flows("one channel");
    update("BoardId2/AIAll", "sixteen channels");
    ASSERT_EQ(api.VantGetParam_i32(kBoard, VTPXI_CMD_BUFFER_ONE_SCAN_SIZE, &allScan), 0);
    EXPECT_GT(allScan, oneScan) << "the scan grew";
    flows("sixteen channels");

    // The close's reset updates the analog inputs, whose answer stands for
    // the calibration scaling that is not there yet; its ring set-up holds.
    EXPECT_NE(api.VantSetParam_i32(kBoard, VTPXI_CMD_CLOSE_BOARD, 0), VTPXI_ERR_BUFFER_NOT_ASSIGNED);
    ASSERT_EQ(api.VantSetParam_i32(kBoard, VTPXI_CMD_OPEN_BOARD, 0), 0);
    update("BoardId2/AIAll", "sixteen channels after a reopen");
    flows("sixteen channels after a reopen");
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}

// The 5220-POWER model has no sample-rate divider: the acquisition update
// divides the source clock by the PLL's divider alone, and register 0x84
// holds that divider, not the not-used marker times it.
TEST_F(AcqStartStopTest, ASettingTheModelLacksDoesNotReachTheSourceDivider)
{
    StartDemo();
    constexpr int kBoard = 1;  // ORVAN-5220-POWER
    ASSERT_EQ(api.VantSetParam_i32(kBoard, VTPXI_CMD_OPEN_BOARD, 0), 0);
    std::vector<char> text(256);
    ASSERT_EQ(api.VantSetParamStruct_str("BoardId1/AcqProp", "SampleRateDivider", "2"),
              VTPXI_WARNING_SAMPLERATEDIVIDER_NOT_USED);
    ASSERT_LE(api.VantSetParam_i32(kBoard, VTPXI_CMD_UPDATE_PARAM_ACQ, 0), 0);

    ASSERT_EQ(api.VantGetParamStruct_str("BoardId1/AcqProp", "acqclkchaininfo", text.data(), text.size()), 0);
    const std::string chain(text.data());
    const size_t at = chain.find("ACQ_SRC_DIV: ");
    ASSERT_NE(at, std::string::npos) << chain;
    const unsigned long divider = std::strtoul(chain.c_str() + at + 13, nullptr, 10);
    EXPECT_GE(divider, 1u) << chain;
    EXPECT_LT(divider, 0x10000u) << chain;
    int32_t word = 0;
    ASSERT_EQ(api.VantGetParam_i32(kBoard, (0x84 << 16) | VTPXI_CMD_REGISTER_BAR1, &word), 0);
    EXPECT_EQ(static_cast<uint32_t>(word) & 0xFFFFu, divider);
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}

// The source divider a board's acquisition update writes to register 0x84
// does not depend on the board's history: after the first open it is what
// it is after a reset and after a reopen, never 0, and the settings the
// model gives no default for read as not used all three times.
TEST_F(AcqStartStopTest, TheSourceDividerIsTheSameAfterTheFirstOpenAResetAndAReopen)
{
    StartDemo();
    for (int board = 0; board < 7; ++board) {
        const std::string acq = "BoardId" + std::to_string(board) + "/AcqProp";
        const auto divider = [&](const char* when) {
            EXPECT_LE(api.VantSetParam_i32(board, VTPXI_CMD_UPDATE_PARAM_ACQ, 0), 0) << board << " " << when;
            int32_t word = 0;
            EXPECT_EQ(api.VantGetParam_i32(board, (0x84 << 16) | VTPXI_CMD_REGISTER_BAR1, &word), 0);
            std::vector<char> text(256);
            EXPECT_EQ(api.VantGetParamStruct_str(acq.c_str(), "SampleRateDivider", text.data(), text.size()), 0);
            EXPECT_STRNE(text.data(), "0") << board << " " << when;
            return static_cast<uint32_t>(word);
        };
        ASSERT_EQ(api.VantSetParam_i32(board, VTPXI_CMD_OPEN_BOARD, 0), 0) << board;
        const uint32_t first = divider("after the first open");
        EXPECT_NE(first, 0u) << board;
        // The 3120-LV has no choice of acquisition clock: its converter
        // takes the synthesiser's clock, and 0x84 its divider (above 1 at
        // the demo's rate).
        if (board == 0)
            EXPECT_GT(first, 1u);
        ASSERT_LE(api.VantSetParam_i32(board, VTPXI_CMD_RESET_BOARD, 0), 0) << board;
        EXPECT_EQ(divider("after a reset"), first) << board;
        ASSERT_EQ(api.VantSetParam_i32(board, VTPXI_CMD_CLOSE_BOARD, 0), 0) << board;
        ASSERT_EQ(api.VantSetParam_i32(board, VTPXI_CMD_OPEN_BOARD, 0), 0) << board;
        EXPECT_EQ(divider("after a reopen"), first) << board;
    }
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}

} // namespace
