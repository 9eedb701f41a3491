// The CAN ports of the demo system as a client sees them: the items of the
// ports after the board's default configuration, and the CAN calls on the
// simulated CAN board, which replays the frames of its CAN data file while
// the board acquires.

#include "simulated_system.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kCanBoard = 5;  // ORVAN-CAN of the demo configuration, four ports

// The demo system with the CAN data file the simulated CAN board replays.
class CanChannelsTest : public DemoSystemTest {
protected:
    void SetUp() override
    {
        DemoSystemTest::SetUp();
        fs::copy_file(fs::path(ORVAN_DEMO_DIR) / "demo_can_frames.txt", data / "demo_can_frames.txt");
        StartDemo();
    }
    static std::string Port(int port) { return "BoardId" + std::to_string(kCanBoard) + "/CAN" + std::to_string(port); }
    // Port 2 used and started on the open board, whose acquisition runs at
    // 1000 Hz without a sample ring (its scan holds no sample).
    void StartAcquiringPort2()
    {
        api.VantSetParam_i32(kCanBoard, VTPXI_CMD_OPEN_BOARD, 0);
        ASSERT_EQ(Set(Port(2), "used", "True"), 0);
        ASSERT_EQ(Set("BoardId5/AcqProp", "SampleRate", "1000"), 0);
        ASSERT_LE(api.VantSetParam_i32(kCanBoard, VTPXI_CMD_UPDATE_PARAM_ACQ, 0), 0);
        ASSERT_EQ(api.VantOpenCAN(kCanBoard), 0);
        ASSERT_EQ(api.VantStartCAN(kCanBoard, -1), 0);
    }
};

} // namespace

TEST_F(CanChannelsTest, NoCanItemOfADemoBoardFailsInItsDefaultConfiguration)
{
    for (int b = 0; b < 6; ++b) {
        SCOPED_TRACE(b);
        api.VantSetParam_i32(b, VTPXI_CMD_OPEN_BOARD, 0);
        int rc = -1;
        const std::string results = Get("BoardId" + std::to_string(b), "configresult", rc);
        ASSERT_EQ(rc, 0);
        // Every "CAN<n>" node of the results holds only "OK" answers.
        for (size_t at = results.find("<CAN"); at != std::string::npos; at = results.find("<CAN", at + 1)) {
            const size_t end = results.find("</CAN", at);
            ASSERT_NE(end, std::string::npos);
            const std::string node = results.substr(at, end - at);
            EXPECT_EQ(node.find("Error"), std::string::npos) << node;
        }
        if (b != kCanBoard)
            continue;
        // Every port got every item of its mode and its own "Used".
        for (int port = 0; port < 4; ++port) {
            const std::string tag = "<CAN" + std::to_string(port) + ">";
            const size_t at = results.find(tag);
            ASSERT_NE(at, std::string::npos) << tag;
            const std::string node = results.substr(at, results.find("</CAN", at) - at);
            for (const char* item : {"Mode", "BaudRate", "ListenOnly", "Termination", "PhyLayer", "SyncCounter", "Used"})
                EXPECT_NE(node.find(std::string("<") + item + ">OK</" + item + ">"), std::string::npos)
                    << tag << " " << item;
        }
    }
}

TEST_F(CanChannelsTest, PortItemsAfterTheReset)
{
    ASSERT_LE(api.VantSetParam_i32(kCanBoard, VTPXI_CMD_OPEN_BOARD, 0), 400003);
    const struct {
        const char* item;
        const char* text;
    } reads[] = {
        {"mode", "HighSpeed"},
        {"used", "False"},
        // The defaults of the board's mode.
        {"baudrate", "500000"},
        {"listenonly", "False"},
        {"termination", "False"},
        {"synccounter", "SampleCount"},
    };
    for (const auto& r : reads) {
        int rc = -1;
        EXPECT_EQ(Get(Port(2), r.item, rc), r.text) << r.item;
        EXPECT_EQ(rc, 0) << r.item;
    }
    const struct {
        const char* target;
        const char* item;
        const char* value;
        int rc;
    } writes[] = {
        {"/CAN1", "used", "True", 0},
        {"/CAN1", "mode", "LowSpeed", 141112},
        {"/CAN1", "baudrate", "1000000", 0},
        {"/CAN1", "baudrate", "300000", 143012},
        {"/CAN1", "synccounter", "10 MHzCount", 0},
        {"/CAN4", "used", "True", 140012},
        {"/CANall", "used", "True", 0},
    };
    for (const auto& w : writes) {
        const std::string target = "BoardId" + std::to_string(kCanBoard) + w.target;
        EXPECT_EQ(Set(target, w.item, w.value), w.rc) << w.target << " " << w.item;
    }
    int rc = -1;
    EXPECT_EQ(Get(Port(3), "used", rc), "True");
    EXPECT_EQ(Get(Port(1), "baudrate", rc), "1000000");
    // The mode brings its defaults back: "Used" is not one of them.
    EXPECT_EQ(Set(Port(1), "mode", "HighSpeed"), 0);
    EXPECT_EQ(Get(Port(1), "baudrate", rc), "500000");
    EXPECT_EQ(Get(Port(1), "synccounter", rc), "SampleCount");
    EXPECT_EQ(Get(Port(1), "used", rc), "PARAM_NOT_USED");
}

TEST_F(CanChannelsTest, TheCanCallsOnTheSimulatedBoard)
{
    BOARD_CAN_FRAME frames[8];
    BOARD_CAN_RAW_FRAME* raw = nullptr;
    int count = -1;
    // Closed board, board without CAN ports, board beyond the count.
    EXPECT_EQ(api.VantOpenCAN(kCanBoard), 261);
    api.VantSetParam_i32(0, VTPXI_CMD_OPEN_BOARD, 0);
    EXPECT_EQ(api.VantOpenCAN(0), 774);
    EXPECT_EQ(api.VantOpenCAN(7), 768);

    api.VantSetParam_i32(kCanBoard, VTPXI_CMD_OPEN_BOARD, 0);
    EXPECT_EQ(api.VantStartCAN(kCanBoard, 0), 1026);
    EXPECT_EQ(api.VantReadCAN(kCanBoard, frames, 8, &count), 1030);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(api.VantOpenCAN(kCanBoard), 0);
    ASSERT_EQ(api.VantOpenCAN(kCanBoard), 0);
    int errors = -1;
    EXPECT_EQ(api.VantErrorCntCAN(kCanBoard, 3, &errors), 0);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(api.VantErrorCntCAN(kCanBoard, 4, &errors), 769);
    EXPECT_EQ(api.VantStartCAN(kCanBoard, 4), 769);
    // No port is used after the reset: starting them all starts none.
    EXPECT_EQ(api.VantStartCAN(kCanBoard, -1), 0);
    EXPECT_EQ(api.VantReadCAN(kCanBoard, frames, 8, &count), 1030);

    ASSERT_EQ(Set(Port(1), "used", "True"), 0);
    ASSERT_EQ(api.VantStartCAN(kCanBoard, -1), 0);
    count = -1;
    EXPECT_EQ(api.VantReadCAN(kCanBoard, frames, 8, &count), 0);
    EXPECT_EQ(count, 0) << "no frames while the board does not acquire";
    EXPECT_EQ(api.VantReadCANRawFrame(kCanBoard, &raw, &count), 0);
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(api.VantFreeFramesCAN(kCanBoard, 0), 0);
    // The simulated board sends nothing: the first frame is refused.
    std::memset(frames, 0, sizeof frames);
    frames[0].Identifier = 0x321;
    count = -1;
    EXPECT_EQ(api.VantWriteCAN(kCanBoard, frames, 2, &count), 2560);
    EXPECT_EQ(count, 0);

    EXPECT_EQ(api.VantStopCAN(kCanBoard, -1), 0);
    EXPECT_EQ(api.VantReadCAN(kCanBoard, frames, 8, &count), 1030);
    EXPECT_EQ(api.VantCloseCAN(kCanBoard), 0);
    EXPECT_EQ(api.VantStopCAN(kCanBoard, -1), 1026);
}

TEST_F(CanChannelsTest, AnAcquiringCanBoardDeliversTheFramesOfItsDataFile)
{
    ASSERT_NO_FATAL_FAILURE(StartAcquiringPort2());
    ASSERT_LE(api.VantSetParam_i32(kCanBoard, VTPXI_CMD_START_ACQUISITION, 0), 0);
    // The data file's first frames: 0x100 with eight bytes at 0 s, then 0x101
    // at 10 ms. The simulator replays them on the machine's monotonic clock,
    // which a client of the exports cannot replace, so the reads go on until
    // both have come, bounded by a deadline far beyond the 10 ms they need;
    // nothing but the CAN reads drives the replay.
    BOARD_CAN_FRAME frames[16];
    std::vector<BOARD_CAN_FRAME> delivered;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (delivered.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        int count = 0;
        ASSERT_EQ(api.VantReadCAN(kCanBoard, frames, 16, &count), 0);
        ASSERT_GE(count, 0);
        delivered.insert(delivered.end(), frames, frames + count);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(delivered.size(), 2u);
    // Port 2 stamps in scans of its 1000 Hz sample clock ("SampleCount").
    const struct {
        uint32_t identifier, length;
        std::vector<uint8_t> data;
        uint32_t stamp;
    } expected[] = {
        {0x100, 8, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}, 0},
        {0x101, 2, {0x11, 0x22, 0, 0, 0, 0, 0, 0}, 10},
    };
    for (size_t f = 0; f < 2; ++f) {
        SCOPED_TRACE(f);
        const BOARD_CAN_FRAME& frame = delivered[f];
        EXPECT_EQ(frame.Port, 2);
        EXPECT_EQ(frame.Identifier, expected[f].identifier);
        EXPECT_EQ(frame.DataLength, expected[f].length);
        EXPECT_EQ(std::vector<uint8_t>(frame.Data, frame.Data + 8), expected[f].data);
        EXPECT_EQ(frame.Extended, 0u);
        EXPECT_EQ(frame.TimeStamp, expected[f].stamp);
    }
    EXPECT_LE(api.VantSetParam_i32(kCanBoard, VTPXI_CMD_STOP_ACQUISITION, 0), 0);
    EXPECT_EQ(api.VantStopCAN(kCanBoard, -1), 0);
    EXPECT_EQ(api.VantCloseCAN(kCanBoard), 0);
}

TEST_F(CanChannelsTest, TheUpdateWritesThePortsAndIsRefusedWhileOneRuns)
{
    api.VantSetParam_i32(kCanBoard, VTPXI_CMD_OPEN_BOARD, 0);
    ASSERT_EQ(Set(Port(0), "baudrate", "500000"), 0);
    EXPECT_EQ(api.VantSetParam_i32(kCanBoard, kUpdateCan, 0), 0);
    ASSERT_EQ(Set(Port(1), "used", "True"), 0);
    ASSERT_EQ(Set(Port(1), "termination", "True"), 0);
    EXPECT_EQ(api.VantSetParam_i32(kCanBoard, kUpdateCan, 100000), 0);
    // The configured ports open and start.
    ASSERT_EQ(api.VantOpenCAN(kCanBoard), 0);
    ASSERT_EQ(api.VantStartCAN(kCanBoard, -1), 0);
    ASSERT_EQ(Set(Port(2), "baudrate", "125000"), 0);
    EXPECT_EQ(api.VantSetParam_i32(kCanBoard, kUpdateCan, 100000), 1029);
    EXPECT_EQ(api.VantStopCAN(kCanBoard, -1), 0);
    EXPECT_EQ(api.VantSetParam_i32(kCanBoard, kUpdateCan, 100000), 0) << "the refused port's change is still there";
    EXPECT_EQ(api.VantCloseCAN(kCanBoard), 0);
}

TEST_F(CanChannelsTest, AUsedTextThatIsNoValueNameKeepsThePortsSetting)
{
    api.VantSetParam_i32(kCanBoard, VTPXI_CMD_OPEN_BOARD, 0);
    for (const char* kept : {"True", "False"}) {
        SCOPED_TRACE(kept);
        ASSERT_EQ(Set(Port(1), "used", kept), 0);
        for (const char* word : {"xyz", "", "Ture"})
            EXPECT_EQ(Set(Port(1), "used", word), 142012) << word;
        int rc = -1;
        EXPECT_EQ(Get(Port(1), "used", rc), kept);
    }
    // A port the board lacks keeps its own refusal.
    EXPECT_EQ(Set(Port(4), "used", "xyz"), 140012);
}

TEST_F(CanChannelsTest, AFreeHandsBackNoMoreThanTheRawReadLent)
{
    ASSERT_NO_FATAL_FAILURE(StartAcquiringPort2());
    // Nothing lent yet: only a count of 0 passes.
    EXPECT_EQ(api.VantFreeFramesCAN(kCanBoard, 100000), 100007);
    EXPECT_EQ(api.VantFreeFramesCAN(kCanBoard, 1), 100007);
    EXPECT_EQ(api.VantFreeFramesCAN(kCanBoard, -1), 100007);
    EXPECT_EQ(api.VantFreeFramesCAN(kCanBoard, 0), 0);
    ASSERT_LE(api.VantSetParam_i32(kCanBoard, VTPXI_CMD_START_ACQUISITION, 0), 0);
    // The replay runs on the machine's clock (see above): raw reads until a
    // frame of the data file is lent, bounded by a far deadline.
    BOARD_CAN_RAW_FRAME* raw = nullptr;
    int count = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (count < 1 && std::chrono::steady_clock::now() < deadline) {
        ASSERT_EQ(api.VantReadCANRawFrame(kCanBoard, &raw, &count), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(count, 1);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ((raw[0].Hdr >> 18) & 0x7FF, 0x100u) << "the data file's first frame";
    EXPECT_EQ(api.VantFreeFramesCAN(kCanBoard, count + 1), 100007);
    EXPECT_EQ(api.VantFreeFramesCAN(kCanBoard, 100000), 100007);
    EXPECT_EQ(api.VantFreeFramesCAN(kCanBoard, -1), 100007);
    EXPECT_EQ(api.VantFreeFramesCAN(kCanBoard, count), 0);
    EXPECT_EQ(api.VantFreeFramesCAN(kCanBoard, 1), 100007) << "all handed back";
    EXPECT_LE(api.VantSetParam_i32(kCanBoard, VTPXI_CMD_STOP_ACQUISITION, 0), 0);
    EXPECT_EQ(api.VantStopCAN(kCanBoard, -1), 0);
    EXPECT_EQ(api.VantCloseCAN(kCanBoard), 0);
}
