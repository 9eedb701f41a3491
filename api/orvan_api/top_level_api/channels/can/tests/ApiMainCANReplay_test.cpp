// The CAN read on a simulated board: the simulator replays the board's CAN
// frame table into the receive ring while the board acquires; time comes
// from a fake clock.

#include "../../../../tests/unit_support/simulated_boards.h"

#include "ApiErrorCodes.h"
#include "ApiMainCAN.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Time stands still until a test writes now. One count is a microsecond, since the frequency is
// 1000000.
class FakeClock : public orvan_api_sim::IfMonotonicClock {
public:
    uint64_t counts() const override { return now; }
    uint64_t frequency() const override { return 1000000; }
    uint64_t now = 5000000;
};

// Board 0 has two CAN ports, of which port 1 alone is marked used, and a table of two simulated
// frames. The clock and ring are members, so they outlive SetUp while the simulator works with
// their addresses.
class CanReplayReadTest : public SimulatedBoardsTest {
protected:
    void SetUp() override
    {
        SimulatedBoardsTest::SetUp();
        orvan_api_sim::OrvanSystemSim& simulator = orvan_api_sim::OrvanSystemSim::Instance();
        // The clock goes in before arm and start, so the acquisition begins at count 5000000, the
        // origin StepTo counts from.
        simulator.getEngine().setClock(&clock);
        MarkOpen(0);
        BoardProps[0].propChannelCount[KIND_CAN] = 2;
        BoardProps[0].channels.can[0].Used = 0;
        BoardProps[0].channels.can[1].Used = 1;
        BoardProps[0].channels.can[1].SyncCounter = 2;  // 100-ns stamps
        BoardProps[0].AcqProp.SampleRate = 1000;
        SimulatedCanFrame first;
        first.identifier = 0x123;
        first.timestamp = 0.1;
        first.length = 2;
        first.data[0] = 0xAB, first.data[1] = 0xCD;
        SimulatedCanFrame second;
        second.identifier = 0x456;
        second.timestamp = 0.2;
        second.length = 1;
        second.data[0] = 0x77;
        GetBoardFeatures(0)->simulatedCanFrames = {first, second};
        // 1600 words of 4 bytes, matching the 4, 100 and 16 handed to dmaBufferInit below; a
        // smaller vector would let the simulator write past its end.
        ring.assign(100 * 16, 0);
        simulator.getEngine().setSampleRate(0, 1000);
        ASSERT_EQ(simulator.getBoard(0)->dmaBufferInit(reinterpret_cast<uint64_t>(ring.data()), 4, 100, 16),
                  ApiSuccess);
        ASSERT_TRUE(simulator.getEngine().arm(0));
        ASSERT_TRUE(simulator.getEngine().start(0));
    }
    // Moves the clock and lets the simulator see it.
    void StepTo(uint64_t msAfterStart)
    {
        // The step is absolute, not added to the last one: StepTo(250) sets now to 5250000
        // whatever came before.
        clock.now = 5000000 + msAfterStart * 1000;
        int32_t available = 0;
        ASSERT_EQ(orvan_api_sim::OrvanSystemSim::Instance().getBoard(0)->bufferGetAvailSamples(available), ApiSuccess);
    }

    FakeClock clock;
    std::vector<uint32_t> ring;
};

} // namespace

TEST_F(CanReplayReadTest, TheFramesDueArriveDecodedOnTheStartedPort)
{
    ASSERT_EQ(InternalOpenCAN(0), ERR_NONE);
    ASSERT_EQ(InternalStartCAN(0, -1), ERR_NONE);
    BOARD_CAN_FRAME frames[4] = {};
    int count = -1;
    StepTo(50);
    ASSERT_EQ(InternalReadCAN(0, frames, 4, &count), ERR_NONE);
    EXPECT_EQ(count, 0) << "nothing is due before 0.1 s";

    StepTo(250);
    ASSERT_EQ(InternalReadCAN(0, frames, 4, &count), ERR_NONE);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(frames[0].Port, 1) << "port 0 is not used";
    EXPECT_EQ(frames[0].Identifier, 0x123u);
    EXPECT_EQ(frames[0].DataLength, 2u);
    EXPECT_EQ(frames[0].Data[0], 0xAB);
    EXPECT_EQ(frames[0].Data[1], 0xCD);
    // Stamps count 100 ns units: 0.1 s / 100 ns = 1000000, and 0.2 s gives 2000000 for the second
    // frame.
    EXPECT_EQ(frames[0].TimeStamp, 1000000u);
    EXPECT_EQ(frames[0].TimeStampEx, 1000000u);
    EXPECT_EQ(frames[1].Identifier, 0x456u);
    EXPECT_EQ(frames[1].Data[0], 0x77);
    EXPECT_EQ(frames[1].TimeStamp, 2000000u);

    // Lent in place: the entries of the next pass of the table.
    StepTo(350);
    BOARD_CAN_RAW_FRAME* raw = nullptr;
    ASSERT_EQ(InternalReadCANRawFrame(0, &raw, &count), ERR_NONE);
    // One entry is due by 350 ms: the table starts again after its last stamp of 0.2 s, which puts
    // 0x123 at 0.3 s and 0x456 at 0.4 s.
    ASSERT_EQ(count, 1);
    ASSERT_NE(raw, nullptr);
    // The raw entry is not decoded: a standard identifier sits from bit 18 up, and the top four
    // bits of Ctrl carry one bit per port, so 2 (binary 0010) means port 1.
    EXPECT_EQ(raw[0].Hdr, 0x123u << 18);
    EXPECT_EQ(raw[0].Ctrl >> 28, 2u);
    EXPECT_EQ(InternalFreeFramesCAN(0, count), ERR_NONE);

    ASSERT_EQ(InternalStopCAN(0, -1), ERR_NONE);
    EXPECT_EQ(InternalReadCAN(0, frames, 4, &count), ERR_CAN_NOT_STARTED);
    EXPECT_EQ(InternalCloseCAN(0), ERR_NONE);
}
