// Both board models end to end in process: the requests of the device API
// reach the real driver code, which runs the simulated board's DMA engines
// and interrupts on the virtual clock.
#include "board_fixture.hpp"

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>

namespace orvan::test {
namespace {

// The test parameter: fixtures and tests branch on it where the two boards need different set-up
// or expose different checks.
enum class Model { Legacy, Avalon };

// Runs each test once per model. The synchronous ring has one shape for both: 64-byte scans, 256
// to a block, 8 blocks, so 2048 scans or 131072 bytes. Scans are compared with simpci::PacketWord
// for their counter, so a lost, repeated or misplaced scan shows up as a wrong word.
class BoardRun : public BoardTest, public ::testing::WithParamInterface<Model> {
protected:
    static constexpr uint32_t kScan = 64;
    static constexpr uint32_t kBlock = 256;
    static constexpr uint32_t kBlocks = 8;

    // The device is added and started in the initializer list, before the body sets size and rate;
    // these must be settled before a test switches the run on. A rate of 100000 means one packet
    // every 10 microseconds of virtual time. Only the legacy board is told its packet size here.
    BoardRun() : dev(GetParam() == Model::Legacy ? AddLegacy() : AddAvalon())
    {
        Exec().SetDriveWaits(true);
        if (GetParam() == Model::Legacy) {
            Legacy().SetPacketSize(kScan);
            Legacy().SetRate(100000);
        } else {
            Avalon().SetRate(100000);
        }
    }
    // Runs before ~BoardTest, so driven waits are already off when the base closes the handles and
    // removes the device.
    ~BoardRun() override { Exec().SetDriveWaits(false); }

    // A fatal assertion leaves only this helper, so the calling test goes on after a failed write.
    void Run(bool on) { ASSERT_EQ(Serve(dev, ORVAN_BAR_SET, BarPacket(1, simpci::BoardLogic::kRun, on ? 1 : 0)), uint32_t{ApiSuccess}); }
    // Describes the ring, allocates, then starts, in that order. The board itself stays off until
    // Run(true), so no scan is sent before the ring is ready.
    void StartSync()
    {
        ring = &Lend(kScan * kBlock * kBlocks);
        ASSERT_EQ(Serve(dev, ORVAN_SYNC_DMA_BUFFER_INIT, MemoryPacket(ring->address(), kScan, kBlock, kBlocks)),
                  uint32_t{ApiSuccess});
        ASSERT_EQ(Serve(dev, ORVAN_SYNC_DMA_ALLOC, Packet(IOCTL_DATA_NONE)), uint32_t{ApiSuccess});
        ASSERT_EQ(Serve(dev, ORVAN_SYNC_DMA_START, Packet(IOCTL_DATA_NONE)), uint32_t{ApiSuccess});
    }
    // Joins the two 32-bit halves of the read position: value 0x23450000 with valueHigh 1 gives
    // 0x123450000. The high half is widened before the shift, because shifting a 32-bit value by
    // 32 is undefined.
    uintptr_t Position()
    {
        orvan_ioctl_packet reply{};
        EXPECT_EQ(Serve(dev, ORVAN_SYNC_BUFFER_GET_CUR_START_POS, ParamPacket(0), &reply), uint32_t{ApiSuccess});
        return reply.data.param.value | (uintptr_t{reply.data.param.valueHigh} << 32);
    }
    // Waits for scans and checks each one's counter and words; consumes them.
    // Answers the wait's status.
    uint32_t TakeScans(uint64_t& expected, uint32_t& taken)
    {
        orvan_ioctl_packet reply{};
        const uint32_t status = Serve(dev, ORVAN_SYNC_BUFFER_WAIT_AVAIL_SAMPLES, ParamPacket(0), &reply);
        if (status != ApiSuccess)
            return status;
        const uint32_t scans = reply.data.param.value;
        const size_t ringScans = size_t{kBlock} * kBlocks;
        // The position is a user address, so its distance from the ring's start divided by 64
        // gives the slot: 131008 bytes in is slot 2047, and the scan after it wraps to slot 0. It
        // is read before the scans are freed, since freeing moves it on.
        size_t at = (Position() - ring->address()) / kScan;
        for (uint32_t s = 0; s < scans; ++s, ++expected, at = (at + 1) % ringScans) {
            const uint8_t* scan = ring->data() + at * kScan;
            for (uint32_t w = 0; w < kScan / 4; ++w) {
                uint32_t word;
                std::memcpy(&word, scan + 4 * w, 4);
                // The first bad word ends the call before taken grows or a scan is freed, and the
                // callers' ASSERT on the status then stops their loop, so one gap does not flood
                // the log.
                if (word != simpci::PacketWord(expected, w)) {
                    ADD_FAILURE() << "scan " << expected << " word " << w << ": " << std::hex << word;
                    return ApiFailed;
                }
            }
        }
        taken += scans;
        // Frees exactly the number the wait announced, so the next wait begins at the scan after
        // the last one checked.
        EXPECT_EQ(Serve(dev, ORVAN_SYNC_BUFFER_SET_FREE_SAMPLES, ParamPacket(0, scans)), uint32_t{ApiSuccess});
        return status;
    }
    std::vector<std::string> Faults()
    {
        return GetParam() == Model::Legacy ? Legacy().Faults() : Avalon().Faults();
    }

    host::HostDevice& dev;
    UserBuffer* ring = nullptr;
};

// Takes at least 5120 scans, two and a half laps of the 2048-scan ring, so the wrap is covered.
// The expected counter starts at 0 and is carried from call to call, which makes a gap between two
// waits fail just like one within a batch.
TEST_P(BoardRun, ASynchronousRunDeliversEveryScanInOrder)
{
    StartSync();
    Run(true);
    uint64_t expected = 0;
    uint32_t taken = 0;
    while (taken < 20 * kBlock)
        ASSERT_EQ(TakeScans(expected, taken), uint32_t{ApiSuccess});
    EXPECT_TRUE(Faults().empty());
    // The board stops before the session closes. A partial close leads back to the configuring
    // state, which the last check pins down.
    Run(false);
    EXPECT_EQ(Serve(dev, ORVAN_SYNC_DMA_PARTIAL_CLOSE, Packet(IOCTL_DATA_NONE)), uint32_t{ApiSuccess});
    EXPECT_EQ(Context(dev)->sync->state, T_SYNC_CONFIGURING);
}

// The clock moves 2048 * 2 * 10 = 40960 microseconds, in which the board sends 4096 scans, twice
// what the ring holds. The query and the wait must both answer ApiOverwrite, and go on working
// once the overflow is cleared.
TEST_P(BoardRun, ARingNobodyConsumesOverflowsAndClearingItRestartsAtTheStart)
{
    StartSync();
    Run(true);
    // More than the ring holds, without consuming.
    Exec().Advance(uint64_t{kBlock} * kBlocks * 2 * 10);
    orvan_ioctl_packet reply{};
    EXPECT_EQ(Serve(dev, ORVAN_SYNC_BUFFER_GET_AVAIL_SAMPLES, ParamPacket(0), &reply), uint32_t{ApiOverwrite});
    EXPECT_EQ(Serve(dev, ORVAN_SYNC_BUFFER_WAIT_AVAIL_SAMPLES, ParamPacket(0), &reply), uint32_t{ApiOverwrite});

    ASSERT_EQ(Serve(dev, ORVAN_SYNC_DMA_CLEAR_OVERFLOW, Packet(IOCTL_DATA_NONE)), uint32_t{ApiSuccess});
    EXPECT_EQ(Position(), ring->address());
    // Only makes sure that slot 0 holds a scan of the new run. It frees nothing, so the first
    // TakeScans below meets the same scans again.
    ASSERT_EQ(Serve(dev, ORVAN_SYNC_BUFFER_WAIT_AVAIL_SAMPLES, ParamPacket(0), &reply), uint32_t{ApiSuccess});
    uint32_t first;
    std::memcpy(&first, ring->data(), 4);
    // The ring starts over at slot 0 but the board's counter does not, so the first expected
    // number is read from word 0 of the first scan instead of being taken as 0.
    uint64_t expected = first;
    uint32_t taken = 0;
    while (taken < 3 * kBlock)
        ASSERT_EQ(TakeScans(expected, taken), uint32_t{ApiSuccess}) << "the new run goes on without a gap";

    EXPECT_EQ(Serve(dev, ORVAN_SYNC_DMA_PARTIAL_CLOSE, Packet(IOCTL_DATA_NONE)), uint32_t{ApiSuccess});
    EXPECT_EQ(Context(dev)->sync->state, T_SYNC_CONFIGURING);
    EXPECT_TRUE(Faults().empty());
}

// The overflow is injected with the board running and before any wait, so the first wait has to
// report it. The close must still succeed from the overflowed state.
TEST_P(BoardRun, AnInjectedHardwareOverflowReachesTheRun)
{
    StartSync();
    Run(true);
    EXPECT_EQ(Serve(dev, ORVAN_SYNC_DMA_INJECT_HW_OVERFLOW, Packet(IOCTL_DATA_NONE)), uint32_t{ApiSuccess});
    orvan_ioctl_packet reply{};
    EXPECT_EQ(Serve(dev, ORVAN_SYNC_BUFFER_WAIT_AVAIL_SAMPLES, ParamPacket(0), &reply), uint32_t{ApiOverwrite});
    EXPECT_TRUE(host.TracedContaining("HARDWARE BUFFER OVERFLOW!"));
    EXPECT_EQ(Serve(dev, ORVAN_SYNC_DMA_PARTIAL_CLOSE, Packet(IOCTL_DATA_NONE)), uint32_t{ApiSuccess});
}

// A CAN frame sent through the request comes back through the asynchronous
// channel's frame ring within one poll period.
TEST_P(BoardRun, ACanFrameSentOnChannelZeroArrivesInTheFrameRing)
{
    constexpr uint32_t kFrame = 32;
    UserBuffer& frames = Lend(kFrame * 64);
    // The ring's address travels as two 32-bit halves, low one first, followed by the frame size,
    // the number of frames and the asynchronous channel. Here that is 64 frames of 32 bytes, 2048
    // bytes in all.
    ASSERT_EQ(Serve(dev, ORVAN_ASYNC_CONFIGURE_MEMORY,
                    ValuesPacket({static_cast<uint32_t>(frames.address()), static_cast<uint32_t>(frames.address() >> 32),
                                  kFrame, 64, 0})),
              uint32_t{ApiSuccess});
    // The frame ring runs before the CAN channel is started, so a frame has a place to go from the
    // first moment on.
    ASSERT_EQ(Serve(dev, ORVAN_ASYNC_DMA_START, ValuesPacket({0})), uint32_t{ApiSuccess});
    ASSERT_EQ(Serve(dev, ORVAN_ASYNC_SET_BACKEND_CAN, ValuesPacket({1, 0})), uint32_t{ApiSuccess});
    orvan_ioctl_packet configure = Packet(IOCTL_DATA_CAN_CONFIG);
    configure.data.canConfig.cnf2 = 0x90;
    configure.data.canConfig.cnf3 = 0x02;
    ASSERT_EQ(Serve(dev, ORVAN_ASYNC_CAN_CONFIGURE_CHANNEL, configure), uint32_t{ApiSuccess});
    ASSERT_EQ(Serve(dev, ORVAN_ASYNC_CAN_START_CHANNEL, ValuesPacket({0, 0})), uint32_t{ApiSuccess});
    orvan_ioctl_packet send = Packet(IOCTL_DATA_CAN_FRAME);
    send.data.canFrame.identifier = 0x123;
    send.data.canFrame.length = 2;
    send.data.canFrame.data[0] = 0xAB;
    send.data.canFrame.data[1] = 0xCD;
    ASSERT_EQ(Serve(dev, ORVAN_ASYNC_CAN_SEND_FRAME, send), uint32_t{ApiSuccess});

    // Frames reach the ring when the stream is polled, so one whole period has to pass. The
    // constant is in milliseconds and Advance takes microseconds.
    Exec().Advance(ASYNC_STREAM_POLL_PERIOD_MS * 1000);
    orvan_ioctl_packet window{};
    ASSERT_EQ(Serve(dev, ORVAN_ASYNC_POLL_FRAMES, FramesPacket(0), &window), uint32_t{ApiSuccess});
    ASSERT_EQ(window.data.frames.count, 1u);
    EXPECT_EQ(window.data.frames.first, 0u);
    const uint8_t* frame = frames.data();
    uint32_t header;
    uint32_t control;
    std::memcpy(&header, frame, 4);
    std::memcpy(&control, frame + 4, 4);
    // 0x123 << 18 is 0x048C0000: the 11 bits of a standard identifier fill bits 18 to 28, the top
    // of a 29-bit identifier.
    EXPECT_EQ(header, 0x123u << 18) << "standard identifier";
    // The expected word is 0x12000000: the length 2 starts at bit 24, and channel 0 shows as a set
    // bit 28 rather than as a zero.
    EXPECT_EQ(control, (1u << 28) | (2u << 24)) << "CAN channel 0, two bytes";
    // The payload starts at byte 12 of the frame and is reversed, so AB CD as sent reads CD AB in
    // memory.
    EXPECT_EQ(frame[12], 0xCD) << "the data last byte first";
    EXPECT_EQ(frame[13], 0xAB);
    EXPECT_EQ(Serve(dev, ORVAN_ASYNC_CONSUME_FRAMES, ValuesPacket({1, 0})), uint32_t{ApiSuccess});
    EXPECT_EQ(Serve(dev, ORVAN_ASYNC_CAN_STOP_CHANNEL, ValuesPacket({0, 0})), uint32_t{ApiSuccess});
    EXPECT_EQ(Serve(dev, ORVAN_ASYNC_DMA_STOP, ValuesPacket({0})), uint32_t{ApiSuccess});
    EXPECT_TRUE(Faults().empty());
}

// UART bytes go out through the requests and the bytes the board receives
// come back as raw 8-byte frames through the asynchronous channel.
TEST_P(BoardRun, UartBytesGoOutAndComeBackAsRawFrames)
{
    // The UART runs on asynchronous channel 0 of the legacy board and channel 1 of the Avalon
    // board, so the requests below carry the index instead of a fixed 0.
    const uint32_t async = GetParam() == Model::Legacy ? 0 : 1;
    constexpr uint32_t kFrame = 8;
    UserBuffer& frames = Lend(kFrame * 64);
    ASSERT_EQ(Serve(dev, ORVAN_ASYNC_CONFIGURE_MEMORY,
                    ValuesPacket({static_cast<uint32_t>(frames.address()), static_cast<uint32_t>(frames.address() >> 32),
                                  kFrame, 64, async})),
              uint32_t{ApiSuccess});
    ASSERT_EQ(Serve(dev, ORVAN_ASYNC_DMA_START, ValuesPacket({async})), uint32_t{ApiSuccess});
    ASSERT_EQ(Serve(dev, ORVAN_ASYNC_SET_BACKEND_UART, ValuesPacket({async})), uint32_t{ApiSuccess});
    ASSERT_EQ(Serve(dev, ORVAN_ASYNC_UART_CONFIGURE_BAUD, ValuesPacket({6, async})), uint32_t{ApiSuccess});
    ASSERT_EQ(Serve(dev, ORVAN_ASYNC_UART_START, ValuesPacket({async})), uint32_t{ApiSuccess});
    ASSERT_EQ(Serve(dev, ORVAN_ASYNC_UART_WRITE_BYTE, ValuesPacket({0x41, async})), uint32_t{ApiSuccess});
    orvan_ioctl_packet configuration{};
    // The first value goes out as 0, so the 6 expected below can come only from the driver's
    // answer. The channel is the third value in this request, while the baud request has it
    // second.
    ASSERT_EQ(Serve(dev, ORVAN_ASYNC_UART_GET_CONFIGURATION, ValuesPacket({0, 0, async}), &configuration),
              uint32_t{ApiSuccess});
    EXPECT_EQ(configuration.data.values[0], 6u);
    if (GetParam() == Model::Legacy) {
        EXPECT_EQ(Legacy().UartSent(), (std::vector<uint8_t>{0x41}));
        Legacy().UartReceive({0x10, 0x20});
    } else {
        EXPECT_EQ(Avalon().UartSent(), (std::vector<uint8_t>{0x41}));
        // Baud setting 6 must also reach the Avalon board itself, where it appears as divisor 217.
        EXPECT_EQ(Avalon().UartDivisor(), 217u);
        Avalon().UartReceive({0x10, 0x20});
    }
    // The board has received both bytes before the poll period passes, so a single poll picks them
    // up together.
    Exec().Advance(ASYNC_STREAM_POLL_PERIOD_MS * 1000);
    orvan_ioctl_packet window{};
    ASSERT_EQ(Serve(dev, ORVAN_ASYNC_POLL_FRAMES, FramesPacket(async), &window), uint32_t{ApiSuccess});
    // Each received byte gets a frame of its own: 0x10 leads the frame at offset 0 and 0x20 the
    // one at offset 8.
    ASSERT_EQ(window.data.frames.count, 2u);
    EXPECT_EQ(frames.data()[0], 0x10);
    EXPECT_EQ(frames.data()[kFrame], 0x20);
    EXPECT_EQ(Serve(dev, ORVAN_ASYNC_DMA_STOP, ValuesPacket({async})), uint32_t{ApiSuccess});
    EXPECT_TRUE(Faults().empty());
}

// The generator names the cases, so a failure reads .../Legacy or .../Avalon instead of an index.
// GoogleTest needs these names to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Models, BoardRun, ::testing::Values(Model::Legacy, Model::Avalon),
                         [](const ::testing::TestParamInfo<Model>& info) {
                             return info.param == Model::Legacy ? "Legacy" : "Avalon";
                         });

// A legacy board that follows its channel registers sends, in each run, the
// scan they describe when the run starts; its scan counter goes on from run
// to run.
class LegacyScanRun : public BoardTest {
protected:
    // 64 scans in each of 4 blocks make a ring of 256 scans; its size in bytes follows from the
    // scan size given to Start.
    static constexpr uint32_t kBlock = 64;
    static constexpr uint32_t kBlocks = 4;

    LegacyScanRun() : dev(AddLegacy())
    {
        Exec().SetDriveWaits(true);
        Legacy().FollowChannelRegisters();
        Legacy().SetRate(100000);
    }
    ~LegacyScanRun() override { Exec().SetDriveWaits(false); }

    // Writes a board register through BAR 1. Registers that describe the scan have to be written
    // before Start, because the board reads them when the run begins.
    void Set(uint32_t offset, uint32_t value)
    {
        ASSERT_EQ(Serve(dev, ORVAN_BAR_SET, BarPacket(1, offset, value)), uint32_t{ApiSuccess});
    }
    // A synchronous ring of scans of the given size, then the acquisition
    // armed and started by software.
    void Start(uint32_t scan)
    {
        // A further Start in the same test lends a new ring. The earlier one stays alive in the
        // fixture, and ring points to the latest.
        ring = &Lend(size_t{scan} * kBlock * kBlocks);
        ASSERT_EQ(Serve(dev, ORVAN_SYNC_DMA_BUFFER_INIT, MemoryPacket(ring->address(), scan, kBlock, kBlocks)),
                  uint32_t{ApiSuccess});
        ASSERT_EQ(Serve(dev, ORVAN_SYNC_DMA_ALLOC, Packet(IOCTL_DATA_NONE)), uint32_t{ApiSuccess});
        ASSERT_EQ(Serve(dev, ORVAN_SYNC_DMA_START, Packet(IOCTL_DATA_NONE)), uint32_t{ApiSuccess});
        // Sync enable arms the acquisition and the start source, placed from bit 8 up in the
        // routing register, sets it off. Both come after the DMA start, so the first packet
        // already has an engine to take it.
        Set(simpci::BoardLogic::kAcqControl, simpci::BoardLogic::kSyncEnable);
        Set(simpci::BoardLogic::kAcqRouting, simpci::BoardLogic::kSoftwareStart << 8);
    }
    // Switches the acquisition off before closing the DMA session, so the packet count stands
    // still once this returns.
    void Stop()
    {
        Set(simpci::BoardLogic::kAcqControl, 0);
        ASSERT_EQ(Serve(dev, ORVAN_SYNC_DMA_PARTIAL_CLOSE, Packet(IOCTL_DATA_NONE)), uint32_t{ApiSuccess});
    }
    // Takes count scans of the given size from the ring's start on and
    // checks every word; answers the first scan's counter.
    uint64_t TakeScans(uint32_t scan, uint32_t count)
    {
        // Only 4 bytes are copied into this 64-bit value, so it has to start at 0 for the upper
        // half to be defined.
        uint64_t first = 0;
        uint32_t taken = 0;
        while (taken < count) {
            orvan_ioctl_packet reply{};
            EXPECT_EQ(Serve(dev, ORVAN_SYNC_BUFFER_WAIT_AVAIL_SAMPLES, ParamPacket(0), &reply), uint32_t{ApiSuccess});
            const uint32_t scans = reply.data.param.value;
            // A wait that hands over no scans would otherwise keep this loop turning forever.
            if (scans == 0)
                return first;
            if (taken == 0)
                std::memcpy(&first, ring->data(), 4);
            for (uint32_t s = 0; s < scans; ++s, ++taken) {
                // The slot follows from the number taken, so scan 300 is found in slot 44 of 256.
                // This holds only when the call begins with a fresh ring, that is once after each
                // Start. The loop may end past count, since every scan handed over is checked and
                // freed.
                const uint8_t* at = ring->data() + size_t{taken % (kBlock * kBlocks)} * scan;
                for (uint32_t w = 0; w < scan / 4; ++w) {
                    uint32_t word;
                    std::memcpy(&word, at + 4 * w, 4);
                    if (word != simpci::PacketWord(first + taken, w)) {
                        ADD_FAILURE() << "scan " << taken << " word " << w << " of " << scan << " bytes: " << std::hex
                                      << word;
                        return first;
                    }
                }
            }
            EXPECT_EQ(Serve(dev, ORVAN_SYNC_BUFFER_SET_FREE_SAMPLES, ParamPacket(0, scans)), uint32_t{ApiSuccess});
        }
        return first;
    }

    host::HostDevice& dev;
    UserBuffer* ring = nullptr;
};

// Two runs of different sizes on one board: the size must follow the registers while the counter
// carries on.
TEST_F(LegacyScanRun, EachRunSendsTheScanItsChannelRegistersDescribe)
{
    // Three ADC words and one digital bus: 16 bytes.
    Set(simpci::BoardLogic::kAdcEnable, 0x7);
    Set(simpci::BoardLogic::kDigitalBusEnable, 0x1);
    Start(16);
    EXPECT_EQ(Legacy().PacketSize(), 16u);
    EXPECT_EQ(TakeScans(16, 3 * kBlock), 0u);
    Stop();
    // Read after Stop, when it no longer grows. It counts packets nobody took as well: after 200
    // packets, numbered 0 to 199, the next run has to begin at 200, however few scans the test
    // consumed.
    const uint64_t produced = Legacy().PacketsProduced();

    // The next run: the ADC words off, a counter with its sub-counter and
    // the board counter: 12 bytes, the counter going on.
    Set(simpci::BoardLogic::kAdcEnable, 0);
    // Both earlier enables must be cleared, or their 16 bytes would be added to the 12 of the new
    // selection.
    Set(simpci::BoardLogic::kDigitalBusEnable, 0);
    Set(simpci::BoardLogic::kCounterSelect + 8, simpci::BoardLogic::kCounterUsed | simpci::BoardLogic::kSubCounterUsed);
    Set(simpci::BoardLogic::kBoardCounterSelect, simpci::BoardLogic::kCounterUsed);
    Start(12);
    EXPECT_EQ(Legacy().PacketSize(), 12u);
    EXPECT_EQ(TakeScans(12, 2 * kBlock), produced);
    Stop();
    EXPECT_TRUE(Legacy().Faults().empty());
}

// Registers written while the board runs count from its next run on.
TEST_F(LegacyScanRun, ARunKeepsItsScanWhenTheRegistersChange)
{
    // Two enable bits describe 8 bytes. The later 0xFF would describe 32, so a board that applied
    // it at once would fail on both the words and the size.
    Set(simpci::BoardLogic::kAdcEnable, 0x3);
    Start(8);
    Set(simpci::BoardLogic::kAdcEnable, 0xFF);
    EXPECT_EQ(TakeScans(8, 2 * kBlock), 0u);
    EXPECT_EQ(Legacy().PacketSize(), 8u);
    Stop();
}

// Bytes of the old size that no engine took when a run starts with another
// are dropped, and the board says so; the new run's packets have the new size.
TEST_F(LegacyScanRun, ANewSizeDropsTheUntakenBytesOfTheOldOneAndSaysSo)
{
    Set(simpci::BoardLogic::kAdcEnable, 0x1);
    // Sets the run bit directly, with no ring and no DMA session, so the packets stay untaken in
    // the board.
    Set(simpci::BoardLogic::kRun, simpci::BoardLogic::kRunBit);
    Exec().Advance(100); // 10 packets of 4 bytes, none taken
    Set(simpci::BoardLogic::kRun, 0);
    EXPECT_EQ(Legacy().PacketSize(), 4u);
    EXPECT_TRUE(Legacy().Faults().empty());
    Set(simpci::BoardLogic::kAdcEnable, 0x3);
    // The start, not the stop before it, is where the size changes and the 10 * 4 = 40 waiting
    // bytes are dropped; the checks above find no fault up to then.
    Set(simpci::BoardLogic::kRun, simpci::BoardLogic::kRunBit);
    EXPECT_EQ(Legacy().PacketSize(), 8u);
    EXPECT_EQ(Legacy().Faults(), std::vector<std::string>{"engine 0: packet size 4 -> 8 dropped 40 bytes not taken"});
    Set(simpci::BoardLogic::kRun, 0);
}

// A board whose size is fixed keeps it whatever the registers say.
TEST_F(LegacyScanRun, AFixedPacketSizeIgnoresTheRegisters)
{
    // Overrides the FollowChannelRegisters call of the fixture's constructor. The register written
    // next describes 4 bytes, yet the run must deliver 20.
    Legacy().SetPacketSize(20);
    Set(simpci::BoardLogic::kAdcEnable, 0x1);
    Start(20);
    EXPECT_EQ(TakeScans(20, kBlock), 0u);
    EXPECT_EQ(Legacy().PacketSize(), 20u);
    Stop();
}

} // namespace
} // namespace orvan::test

namespace orvan::test {
namespace {

// The same run on real threads: alarms on the timer thread, the ISR and DPC
// on the DPC thread, work items on the device's worker, the request waiting.
// With its own clock, the board's time takes the driver's busy waits for it
// at once (the driver host's boards); without, the waits take their time.
class BoardRunThreaded : public ::testing::TestWithParam<std::tuple<Model, bool>> {};

// Builds its own threaded host instead of using BoardTest, whose executor is the deterministic
// one. At least 20480 scans pass through a ring of 8192, two and a half laps. At 200000 scans a
// second the ring holds 40.96 ms of the board's time, which is how far this thread may fall
// behind.
TEST_P(BoardRunThreaded, ARunOnRealThreadsDeliversEveryScanInOrder)
{
    host::Host host(host::ExecutorMode::Threaded);
    host::ClientProcess& process = host.NewProcess();
    host::ClientThread& thread = host.NewThread(process);
    constexpr uint32_t kScan = 32;
    const auto [model, ownClock] = GetParam();
    std::shared_ptr<simpci::BoardClock> clock;
    if (ownClock)
        clock = std::make_shared<simpci::BoardClock>(host.Exec());
    // Without a clock of its own the board is scheduled by the host's executor. The cast gives
    // both arms of the conditional the common Scheduler type.
    simpci::Scheduler& time = clock ? static_cast<simpci::Scheduler&>(*clock) : host.Exec();
    std::unique_ptr<simpci::LegacyBoard> legacy;
    std::unique_ptr<simpci::AvalonBoard> avalon;
    simpci::Device pci;
    if (model == Model::Legacy) {
        legacy = std::make_unique<simpci::LegacyBoard>(time, host::Iommu::Get());
        legacy->SetPacketSize(kScan);
        legacy->SetRate(200000);
        pci = legacy->Pci();
    } else {
        avalon = std::make_unique<simpci::AvalonBoard>(time, host::Iommu::Get());
        avalon->SetRate(200000);
        pci = avalon->Pci();
    }
    // The device gets the same clock the board was built on, or null when the board has none of
    // its own.
    pci.clock = clock;
    host::HostDevice& dev = host.AddDevice(pci);
    ASSERT_EQ(dev.Start(), ORVAN_STATUS_SUCCESS);
    host::HostFile* file = dev.Open(thread);
    ASSERT_NE(file, nullptr);
    // Uses one packet as input and output, so the status returned is the driver's answer. The
    // packet is a copy and the caller's stays as it was. EXPECT is used because a fatal assertion
    // cannot leave a function that returns a value.
    auto serve = [&](uint32_t code, orvan_ioctl_packet packet, orvan_ioctl_packet* reply = nullptr) {
        EXPECT_EQ(dev.Ioctl(file, code, &packet, sizeof packet, &packet, sizeof packet, thread).status,
                  ORVAN_STATUS_SUCCESS);
        if (reply)
            *reply = packet;
        return packet.status;
    };
    constexpr uint32_t kBlock = 512;
    constexpr uint32_t kBlocks = 16;
    UserBuffer ring(kScan * kBlock * kBlocks);
    process.ShareMemory(ring.data(), ring.size());
    ASSERT_EQ(serve(ORVAN_SYNC_DMA_BUFFER_INIT, MemoryPacket(ring.address(), kScan, kBlock, kBlocks)), uint32_t{ApiSuccess});
    ASSERT_EQ(serve(ORVAN_SYNC_DMA_ALLOC, Packet(IOCTL_DATA_NONE)), uint32_t{ApiSuccess});
    ASSERT_EQ(serve(ORVAN_SYNC_DMA_START, Packet(IOCTL_DATA_NONE)), uint32_t{ApiSuccess});
    ASSERT_EQ(serve(ORVAN_BAR_SET, BarPacket(1, simpci::BoardLogic::kRun, 1)), uint32_t{ApiSuccess});
    uint64_t expected = 0;
    uint32_t taken = 0;
    // The slot is tracked here rather than asked for: it begins at 0 with the new ring and moves
    // on with each scan checked.
    size_t at = 0;
    while (taken < 40 * kBlock) {
        orvan_ioctl_packet reply{};
        ASSERT_EQ(serve(ORVAN_SYNC_BUFFER_WAIT_AVAIL_SAMPLES, ParamPacket(0), &reply), uint32_t{ApiSuccess});
        const uint32_t scans = reply.data.param.value;
        for (uint32_t s = 0; s < scans; ++s, ++expected, at = (at + 1) % (kBlock * kBlocks)) {
            uint32_t word0;
            uint32_t word7;
            std::memcpy(&word0, ring.data() + at * kScan, 4);
            // Byte 28 is word 7, the last of a 32-byte scan, so the two words checked show that
            // both ends of the scan belong to the same packet.
            std::memcpy(&word7, ring.data() + at * kScan + 28, 4);
            ASSERT_EQ(word0, simpci::PacketWord(expected, 0));
            ASSERT_EQ(word7, simpci::PacketWord(expected, 7));
        }
        taken += scans;
        ASSERT_EQ(serve(ORVAN_SYNC_BUFFER_SET_FREE_SAMPLES, ParamPacket(0, scans)), uint32_t{ApiSuccess});
    }
    EXPECT_EQ(serve(ORVAN_SYNC_DMA_PARTIAL_CLOSE, Packet(IOCTL_DATA_NONE)), uint32_t{ApiSuccess});
    EXPECT_TRUE(legacy ? legacy->Faults().empty() : avalon->Faults().empty());
    if (legacy) {
        // Each engine reset before the run holds its reset bit for the
        // whole pulse on the board's time.
        const auto writes = legacy->CsrWrites();
        unsigned pulses = 0;
        // A pulse is a write with bit 16 set followed directly by one with it clear. Comparing i +
        // 1 with the size keeps an empty log from underflowing.
        for (size_t i = 0; i + 1 < writes.size(); ++i) {
            if ((writes[i].value & 0x10000u) && !(writes[i + 1].value & 0x10000u)) {
                ++pulses;
                EXPECT_GE(writes[i + 1].at - writes[i].at, 16000u) << "write " << i;
            }
        }
        // Without this check a log that held no reset at all would pass the loop unnoticed.
        EXPECT_GT(pulses, 0u);
        if (clock) {
            // The pulses follow one another, so their lengths add up: two of them mean at least
            // 32000 on the clock.
            EXPECT_GE(clock->Passed(), 16000u * pulses) << "the pulses passed on the board's clock";
        }
    }
    // Both happen before the function returns, because the boards are declared after the host and
    // so are destroyed before it; the device must not outlast its board.
    dev.Close(file);
    host.RemoveDevice(dev);
}

// A board's alarm that re-arms itself from every step, as a running board's
// does, closed while its steps run on the timer thread: once Close returns,
// no step runs and nothing arms it again (a board's destructor closes it
// before the board's state goes).
TEST(BoardStepAlarmThreaded, NoStepRunsOnceItsCloseReturns)
{
    host::Host host(host::ExecutorMode::Threaded);
    // How a step and Close meet depends on thread timing, so the race is tried twenty times with a
    // new alarm each time.
    for (int round = 0; round < 20; ++round) {
        std::recursive_mutex lock;
        std::atomic<int> steps{0};
        std::atomic<bool> closed{false};
        std::atomic<bool> stepAfterClose{false};
        // Declared last, so it is destroyed first, while the lock and the counters its steps use
        // still exist. The step captures the pointer by reference, which is why the alarm is armed
        // only after the assignment.
        std::unique_ptr<simpci::BoardStepAlarm> alarm;
        alarm = std::make_unique<simpci::BoardStepAlarm>(host.Exec(), lock, [&] {
            if (closed.load())
                stepAfterClose = true;
            ++steps;
            alarm->ArmAt(host.Exec().nowMicroseconds() + 1);
        });
        {
            std::lock_guard<std::recursive_mutex> guard(lock);
            alarm->ArmAt(host.Exec().nowMicroseconds());
        }
        // Lets the chain of steps get going, so that Close meets an alarm that is busy re-arming
        // itself.
        while (steps.load() < 20)
            std::this_thread::yield();
        alarm->Close();
        // Set only after Close has returned, so a step that finishes while Close is still under
        // way does not count as late.
        closed = true;
        const int stepsAtClose = steps.load();
        // Steps re-arm one microsecond ahead, so a chain that had survived would show itself many
        // times over in 2 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_FALSE(stepAfterClose.load()) << "round " << round;
        EXPECT_EQ(steps.load(), stepsAtClose) << "round " << round;
        // Arming a closed alarm does nothing.
        {
            std::lock_guard<std::recursive_mutex> guard(lock);
            // Time 0 is already past, so an open alarm would be due at once.
            alarm->ArmAt(0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(steps.load(), stepsAtClose) << "round " << round;
    }
}

// Combines both models with both clock choices into four cases: Legacy, LegacyOwnClock, Avalon and
// AvalonOwnClock.
INSTANTIATE_TEST_SUITE_P(Models, BoardRunThreaded,
                         ::testing::Combine(::testing::Values(Model::Legacy, Model::Avalon), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<Model, bool>>& info) {
                             return std::string(std::get<0>(info.param) == Model::Legacy ? "Legacy" : "Avalon") +
                                    (std::get<1>(info.param) ? "OwnClock" : "");
                         });

} // namespace
} // namespace orvan::test
