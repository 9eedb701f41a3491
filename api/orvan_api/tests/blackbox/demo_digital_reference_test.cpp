// The digital and analog reference channels of the demo system: opening a
// board applies its default configuration, and no item of a digital or
// reference channel fails in the board's results; the channels then read
// back the defaults of their modes.

#include "simulated_system.h"
#include "vtpxi_api_codes.h"

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <thread>

namespace {

class DemoDigitalReferenceTest : public DemoSystemTest {
protected:
    // The text between the first "<IntRef>" after from and its end, replaced.
    static void ReplaceIntRef(std::string& document, const std::string& from, const std::string& children)
    {
        const size_t at = document.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        const size_t begin = document.find("<IntRef>", at);
        const size_t end = document.find("</IntRef>", begin);
        ASSERT_NE(end, std::string::npos) << from;
        document.replace(begin, end - begin, "<IntRef>" + children);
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
    ASSERT_NO_FATAL_FAILURE(StartDemo());
    for (const DemoChannels& board : kDemoChannels) {
        SCOPED_TRACE(board.board);
        const std::string target = "BoardId" + std::to_string(board.board);
        api.VantSetParam_i32(board.board, kOpenBoard, 0);
        const std::string results = Read(target, "configresult");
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
        EXPECT_EQ(Read(target + "/Discret", "channels"), std::to_string(board.discret));

        for (int c = 0; c < board.discret; ++c) {
            SCOPED_TRACE(c);
            const std::string channel = target + "/Discret" + std::to_string(c);
            EXPECT_EQ(Read(channel, "mode"), "DI");
            EXPECT_EQ(Read(channel, "Used"), "False");
            // The mode describes no levels, direction or filter.
            for (const char* item : {"threshold", "retrigger", "direction", "filter"})
                EXPECT_EQ(Read(channel, item), "PARAM_NOT_USED") << item;
        }
        for (int c = 0; c < board.aref; ++c) {
            const std::string channel = target + "/ARef" + std::to_string(c);
            EXPECT_EQ(Read(channel, "mode"), "RefPosOutDis");
            EXPECT_EQ(Read(channel, "value"), "0 V");
            // The other mode takes its allowed values from the calibrated
            // internal references of the board.
            EXPECT_EQ(api.VantSetParamStruct_str(channel.c_str(), "mode", "RefPosOutEn"), 0);
            EXPECT_EQ(api.VantSetParamStruct_str(channel.c_str(), "value", "2.5 V"), 0);
            EXPECT_EQ(Read(channel, "value"), "2.5 V");
            EXPECT_EQ(api.VantSetParamStruct_str(channel.c_str(), "value", "3 V"), -301211);
            EXPECT_EQ(Read(channel, "value"), "5 V");
        }
    }
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}

// The analog reference update of the demo boards: the boards without a
// reference channel have nothing to write; the 3120-LV writes the PWM code
// its calibration table gives for the wanted voltage.
TEST_F(DemoDigitalReferenceTest, TheReferenceUpdateWritesTheCodeOfTheTable)
{
    ASSERT_NO_FATAL_FAILURE(StartDemo());
    for (const DemoChannels& board : kDemoChannels) {
        ASSERT_EQ(api.VantSetParam_i32(board.board, VTPXI_CMD_OPEN_BOARD, 0), 0) << board.board;
        // The defaults hold a table for every reference channel.
        EXPECT_EQ(api.VantSetParam_i32(board.board, VTPXI_CMD_UPDATE_PARAM_AREF, 100000), 0) << board.board;
    }
    // A base EEPROM whose table holds 1.0 V -> 1000 and 2.0 V -> 2000.
    int rc = -1;
    std::string document = Get("BoardId0", "baseeeprom", rc);
    ASSERT_EQ(rc, 0);
    ReplaceIntRef(document, "<CalMethod>", "<ID0>1.0</ID0><ID1>2.0</ID1>");
    ReplaceIntRef(document, "<BaseCal", "<ID0>1000</ID0><ID1>2000</ID1>");
    ASSERT_EQ(api.VantSetParamStruct_str("BoardId0", "baseeeprom", document.c_str()), 0);
    ASSERT_EQ(api.VantSetParam_i32(0, VTPXI_CMD_BOARD_BASEEEPROM_WRITE, 0), 0);

    ASSERT_EQ(api.VantSetParamStruct_str("BoardId0/ARef0", "mode", "RefPosOutEn"), 0);
    ASSERT_EQ(api.VantSetParamStruct_str("BoardId0/ARef0", "value", "2.5 V"), 0);
    ASSERT_EQ(api.VantSetParam_i32(0, VTPXI_CMD_UPDATE_PARAM_AREF, 0), 0);
    int pwm = 0;
    ASSERT_EQ(api.VantGetParam_i32(0, (0x140 << 16) | VTPXI_CMD_REGISTER_BAR1, &pwm), 0);
    EXPECT_EQ(pwm & 0xFFFFF, 2500);
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}

// The demo's digital board: once its channels are used and the digital
// update has run, the ring carries one 32-bit word per digital bus and the
// started board delivers the simulated input patterns in it.
TEST_F(DemoDigitalReferenceTest, TheDigitalBoardAcquiresItsInputsAfterTheDigitalUpdate)
{
    constexpr int kBoard = 3;
    ASSERT_NO_FATAL_FAILURE(StartDemo());
    ASSERT_EQ(api.VantSetParam_i32(kBoard, VTPXI_CMD_OPEN_BOARD, 0), 0);
    // Before any channel is used the digital update enables no bus.
    EXPECT_EQ(api.VantSetParam_i32(kBoard, VTPXI_CMD_UPDATE_PARAM_DI, 100000), 0);

    ASSERT_EQ(api.VantSetParamStruct_str("BoardId3/DiscretAll", "Used", "True"), 0);
    ASSERT_EQ(api.VantSetParam_i32(kBoard, VTPXI_CMD_UPDATE_PARAM_DI, 100000), 0);
    // The open leaves the block size of a board without analog inputs at
    // 0: the client chooses one.
    ASSERT_EQ(api.VantSetParam_i32(kBoard, VTPXI_CMD_BUFFER_BLOCK_SIZE, 100), 0);
    ASSERT_EQ(api.VantSetParam_i32(kBoard, VTPXI_CMD_UPDATE_PARAM_ACQ, 0), 0);
    int scanSize = -1;
    ASSERT_EQ(api.VantGetParam_i32(kBoard, VTPXI_CMD_BUFFER_ONE_SCAN_SIZE, &scanSize), 0);
    ASSERT_EQ(scanSize, 8);

    ASSERT_LE(api.VantSetParam_i32(kBoard, VTPXI_CMD_START_ACQUISITION, 0), 0);
    // The distinct words of each bus after the first scan.
    std::set<uint32_t> words[2];
    int scans = 0;
    for (int attempt = 0; attempt < 200 && scans < 12; ++attempt) {
        int available = 0;
        ASSERT_EQ(api.VantGetParam_i32(kBoard, VTPXI_CMD_BUFFER_AVAIL_NO_SAMPLE, &available), 0);
        if (available == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        int64_t at = 0, start = 0, end = 0;
        ASSERT_EQ(api.VantGetParam_i64(kBoard, VTPXI_CMD_BUFFER_ACT_SAMPLE_POS, &at), 0);
        ASSERT_EQ(api.VantGetParam_i64(kBoard, VTPXI_CMD_BUFFER_START_POINTER, &start), 0);
        ASSERT_EQ(api.VantGetParam_i64(kBoard, VTPXI_CMD_BUFFER_END_POINTER, &end), 0);
        ASSERT_NE(at, 0);
        for (int k = 0; k < available; ++k) {
            const auto* scan = reinterpret_cast<const uint32_t*>(static_cast<intptr_t>(at));
            // The first scan holds the inputs before the simulator's
            // first pattern.
            if (scans + k > 0) {
                words[0].insert(scan[0]);
                words[1].insert(scan[1]);
            }
            at += scanSize;
            if (at >= end)
                at = start;
        }
        scans += available;
        ASSERT_EQ(api.VantSetParam_i32(kBoard, VTPXI_CMD_BUFFER_FREE_NO_SAMPLE, available), 0);
    }
    EXPECT_LE(api.VantSetParam_i32(kBoard, VTPXI_CMD_STOP_ACQUISITION, 0), 0);
    ASSERT_GE(scans, 12);
    // Each bus's inputs alternate between the two patterns of the simulator.
    for (const auto& bus : words)
        EXPECT_EQ(bus, (std::set<uint32_t>{0x55555555u, 0xAAAAAAAAu}));
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}
