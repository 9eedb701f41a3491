// The CAN data functions against a fake CAN back end: the ring entries the
// test lays into the board's frame memory, the ports started and stopped,
// the frames sent and the error counters read.

#include "../../../../tests/unit_support/backend_scope.h"
#include "../../../../tests/unit_support/board_records.h"

#include "ApiErrorCodes.h"
#include "ApiMainCAN.h"
#include "BoardReset.h"
#include "CanFrames.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the fake back end answers and what it saw.
struct FakeCan {
    // Calls in the order they arrived, with their arguments as text; comparing the whole list
    // checks order and absence at once.
    std::vector<std::string> calls;
    int32_t configureStatus = ApiSuccess;
    int32_t dmaStartStatus = ApiSuccess;
    int32_t dmaStopStatus = ApiSuccess;
    int32_t startStatus = ApiSuccess;
    int32_t stopStatus = ApiSuccess;
    int32_t pollStatus = ApiSuccess;
    // The window the poll reports: ring index of the first entry and number of entries. It stays
    // the same after a consume, so a second read sees the same entries until a test changes it.
    uint32_t pollFirst = 0;
    uint32_t pollCount = 0;
    int refuseSendAt = -1;  // the send of this index (0-based) fails
    int sent = 0;
    std::vector<uint32_t> sentIds;
    uint32_t consumed = 0;
    // Indexed by port; InternalErrorCntCAN for port 1 is therefore expected to give 5.
    int32_t errorCounter[4] = {3, 5, 7, 9};
};
// The functions of the back end below capture nothing, so what they answer and record has to live
// at namespace scope. Assigning a new FakeCan resets it.
FakeCan fake;

void Note(const std::string& call) { fake.calls.push_back(call); }

// Answers for the functions the CAN code is expected to reach; the status fields of fake steer the
// failures.
const DevBackend kFakeCan = {
    .name = "fake CAN",
    .usesDeviceFiles = false,
    .paramGet = [](uint32_t, uint32_t id, uint64_t* value) -> int32_t {
        // Parameters 1796 to 1799 are the error counters of ports 0 to 3. The range check keeps
        // the index into the four counters within bounds.
        if (id < 1796 || id > 1799)
            return ApiInvalidParamId;
        *value = static_cast<uint64_t>(fake.errorCounter[id - 1796]);
        return ApiSuccess;
    },
    .asyncConfigureMemory = [](uint32_t, uint32_t, uint64_t, uint32_t frameSize, uint32_t count) -> int32_t {
        Note("configure " + std::to_string(frameSize) + " " + std::to_string(count));
        return fake.configureStatus;
    },
    .asyncDmaStart = [](uint32_t, uint32_t) -> int32_t {
        Note("dmaStart");
        return fake.dmaStartStatus;
    },
    .asyncDmaStop = [](uint32_t, uint32_t) -> int32_t {
        Note("dmaStop");
        return fake.dmaStopStatus;
    },
    .asyncPollFrames = [](uint32_t, uint32_t, uint32_t* first, uint32_t* count) -> int32_t {
        Note("poll");
        *first = fake.pollFirst;
        *count = fake.pollCount;
        return fake.pollStatus;
    },
    .asyncConsumeFrames = [](uint32_t, uint32_t, uint32_t count) -> int32_t {
        Note("consume " + std::to_string(count));
        fake.consumed += count;
        return ApiSuccess;
    },
    .canStartChannel = [](uint32_t, uint32_t, uint32_t port) -> int32_t {
        Note("start " + std::to_string(port));
        return fake.startStatus;
    },
    .canStopChannel = [](uint32_t, uint32_t, uint32_t port) -> int32_t {
        Note("stop " + std::to_string(port));
        return fake.stopStatus;
    },
    .canSendFrame = [](uint32_t, uint32_t, const BOARD_CAN_FRAME& frame) -> int32_t {
        // A refused frame is neither counted nor recorded, so sent stays at the refused index and
        // a further send would be refused as well.
        if (fake.sent == fake.refuseSendAt)
            return ApiTimeout;
        ++fake.sent;
        fake.sentIds.push_back(frame.Identifier);
        return ApiSuccess;
    },
};

// A standard entry of a port with its data, stored last byte first.
BOARD_CAN_RAW_FRAME Entry(uint32_t portBits, uint32_t id, std::vector<uint8_t> data, uint32_t stamp = 0)
{
    // portBits holds one bit per port, not a port number: 1 is port 0, 2 is port 1, 4 is port 2
    // and 8 is port 3. Values with several bits set, such as 3, make an entry that belongs to no
    // port.
    BOARD_CAN_RAW_FRAME raw{};
    raw.Hdr = id << 18;
    // Port bits go to bits 28 to 31 and the length to bits 24 to 27: port bits 1 with three data
    // bytes give 0x13000000.
    raw.Ctrl = (portBits << 28) | (static_cast<uint32_t>(data.size()) << 24);
    raw.TimeStamp = stamp;
    // The bytes go in reversed: {1, 2, 3} is stored as {3, 2, 1}, and the decoder has to turn them
    // back.
    for (size_t i = 0; i < data.size(); ++i)
        raw.Data[data.size() - 1 - i] = data[i];
    return raw;
}

// Board 0 has two CAN ports, numbers 0 and 1, and board 1 has none. The tests lay entries straight
// into board 0's ring and steer the driver's answers through fake.
class CanDataTest : public BoardRecordsTest {
protected:
    void SetUp() override
    {
        // Drops the statuses and calls left by the previous test before the boards are created.
        fake = FakeCan{};
        OrvanBoardMgr::CreateInstance();
        SetBoards(2, {{KIND_CAN, 2}});
        BoardProps[1].propChannelCount[KIND_CAN] = 0;
        // Marks the whole port array, also the entries beyond the two ports of the board. A
        // refusal of port 2 thus comes from the port count and not from a missing Used mark.
        for (BOARD_CAN_CHANNEL_PROP& port : BoardProps[0].channels.can)
            port.Used = 1;
    }
    void TearDown() override
    {
        // The boards go while the fake back end is still installed: backend is a member and is
        // destroyed after TearDown has returned.
        OrvanBoardMgr::ReleaseInstance();
        BoardRecordsTest::TearDown();
    }
    static orvan::CanBackend& Can() { return OrvanBoardMgr::Instance().getBoard(0)->getCanBackend(); }
    // Fetched anew on each use, because a close releases the ring memory and a pointer kept across
    // it would dangle.
    static BOARD_CAN_RAW_FRAME* Ring() { return static_cast<BOARD_CAN_RAW_FRAME*>(Can().frameMemory().data()); }
    // Opens and starts every used port; the calls seen so far are dropped.
    static void Started()
    {
        // A failing ASSERT leaves this helper only, not the calling test, which would then go on
        // with a closed interface.
        ASSERT_EQ(InternalOpenCAN(0), ERR_NONE);
        ASSERT_EQ(InternalStartCAN(0, -1), ERR_NONE);
        fake.calls.clear();
    }
    // Lays the entries into the ring from index first and offers them.
    static void Offer(uint32_t first, const std::vector<BOARD_CAN_RAW_FRAME>& entries)
    {
        // The ring must be allocated, so the interface has to be open first, and first plus the
        // number of entries must stay within its 16384 entries.
        for (size_t i = 0; i < entries.size(); ++i)
            Ring()[first + i] = entries[i];
        fake.pollFirst = first;
        fake.pollCount = static_cast<uint32_t>(entries.size());
    }

    // As a member it is installed before SetUp runs, so the boards created there already find the
    // fake.
    SimulationBackendScope backend{&kFakeCan};
};

} // namespace

TEST_F(CanDataTest, TheBoardGuardComesFirst)
{
    // A value no read would give, so an untouched count can be told from one set to 0.
    int count = -7;
    BOARD_CAN_FRAME frames[1];
    BoardProps[0].open = 0;
    EXPECT_EQ(InternalOpenCAN(0), ERR_BOARD_NOT_OPEN);
    EXPECT_EQ(InternalReadCAN(0, frames, 1, &count), ERR_BOARD_NOT_OPEN);
    EXPECT_EQ(count, -7) << "a refused board leaves the count alone";
    BoardProps[0].open = 1;
    // Two boards are set up, numbers 0 and 1, so 2 is the first number out of range.
    EXPECT_EQ(InternalOpenCAN(2), ERR_INVALID_BOARD_NO);
    // A board without CAN ports.
    for (const int32_t rc : {InternalOpenCAN(1), InternalCloseCAN(1), InternalStartCAN(1, 0), InternalStopCAN(1, 0),
                             InternalFreeFramesCAN(1, 1), InternalWriteCAN(1, frames, 1, &count),
                             InternalErrorCntCAN(1, 0, &count), InternalReadCAN(1, frames, 1, &count)})
        EXPECT_EQ(rc, ERR_NOT_SUPPORTED_FUNCTION);
    EXPECT_TRUE(fake.calls.empty());
    // Null pointers once the board passes.
    EXPECT_EQ(InternalReadCAN(0, nullptr, 1, &count), ERR_INTERNAL_ERROR);
    // CAN was not opened in this test, so the null check answers ahead of the checks on the state
    // of the interface.
    EXPECT_EQ(InternalReadCANRawFrame(0, nullptr, &count), ERR_INTERNAL_ERROR);
    EXPECT_EQ(InternalWriteCAN(0, frames, 1, nullptr), ERR_INTERNAL_ERROR);
    EXPECT_EQ(InternalErrorCntCAN(0, 0, nullptr), ERR_INTERNAL_ERROR);
}

TEST_F(CanDataTest, OpenSetsUpTheRingOnceAndCloseReleasesIt)
{
    ASSERT_EQ(InternalOpenCAN(0), ERR_NONE);
    // The ring is registered with the driver before its DMA starts: 16384 entries of 32 bytes,
    // 524288 bytes in all.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"configure 32 16384", "dmaStart"}));
    EXPECT_EQ(Can().frameMemory().frameCount, 16384u);
    EXPECT_TRUE(Can().open);
    ASSERT_EQ(InternalStartCAN(0, 1), ERR_NONE);
    fake.calls.clear();
    // Open again: nothing changes, the started port keeps running.
    EXPECT_EQ(InternalOpenCAN(0), ERR_NONE);
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_TRUE(Can().portStarted[1]);
    EXPECT_TRUE(Can().started);

    EXPECT_EQ(InternalCloseCAN(0), ERR_NONE);
    // Port 0 was not started and gets no stop. The running port stops before the DMA that carries
    // its frames.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"stop 1", "dmaStop"}));
    EXPECT_FALSE(Can().open);
    EXPECT_FALSE(Can().started);
    EXPECT_FALSE(Can().frameMemory().isAllocated());
}

TEST_F(CanDataTest, OpenAndCloseFailures)
{
    const struct {
        int32_t configure, dmaStart;
        int32_t rc;
    } opens[] = {
        {ApiFailed, ApiSuccess, ERR_BUFFER_NOT_ASSIGNED},
        {ApiSuccess, ApiFailed, ERR_INVALID_IOCTL},
    };
    // One step of the open fails in each round. Both must leave the interface closed, so that a
    // later start is refused and a later open can begin afresh.
    for (const auto& c : opens) {
        fake.configureStatus = c.configure;
        fake.dmaStartStatus = c.dmaStart;
        EXPECT_EQ(InternalOpenCAN(0), c.rc);
        EXPECT_FALSE(Can().open);
        EXPECT_EQ(InternalStartCAN(0, 0), ERR_CAN_NOT_OPEN);
    }
    fake = FakeCan{};
    ASSERT_EQ(InternalOpenCAN(0), ERR_NONE);
    fake.dmaStopStatus = ApiFailed;
    EXPECT_EQ(InternalCloseCAN(0), ERR_INVALID_IOCTL);
    EXPECT_TRUE(Can().open) << "a DMA that did not stop leaves the interface open";
    // The memory is released even though the interface still counts as open, so open alone does
    // not prove that there is a ring; the reads below have to check the memory themselves.
    EXPECT_FALSE(Can().frameMemory().isAllocated());
    // The ring memory is gone: a port may start, but no read touches it.
    ASSERT_EQ(InternalStartCAN(0, 0), ERR_NONE);
    BOARD_CAN_FRAME frames[2];
    int count = -1;
    EXPECT_EQ(InternalReadCAN(0, frames, 2, &count), ERR_BUFFER_NOT_ASSIGNED);
    // The decoded read sets the count to 0 on this error too, replacing the -1.
    EXPECT_EQ(count, 0);
    BOARD_CAN_RAW_FRAME* raw = nullptr;
    EXPECT_EQ(InternalReadCANRawFrame(0, &raw, &count), ERR_BUFFER_NOT_ASSIGNED);
}

TEST_F(CanDataTest, StartAndStopPortsByNumber)
{
    ASSERT_EQ(InternalOpenCAN(0), ERR_NONE);
    fake.calls.clear();
    // 4 and -2 are no port numbers at all, while 2 is a valid number beyond the two ports of this
    // board and gets its own error. Of the negative numbers -1 alone has a meaning, every used
    // port.
    const struct {
        int channel;
        int32_t rc;
    } refused[] = {{4, ERR_INVALID_CHANNEL_NO}, {-2, ERR_INVALID_CHANNEL_NO}, {2, ERR_CAN_CHANNEL_NOT_VALID}};
    for (const auto& c : refused) {
        EXPECT_EQ(InternalStartCAN(0, c.channel), c.rc) << c.channel;
        EXPECT_EQ(InternalStopCAN(0, c.channel), c.rc) << c.channel;
    }
    EXPECT_TRUE(fake.calls.empty());

    // -1 starts every used port of the board; port 1 is not used.
    BoardProps[0].channels.can[1].Used = 0;
    EXPECT_EQ(InternalStartCAN(0, -1), ERR_NONE);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"start 0"}));
    EXPECT_TRUE(Can().portStarted[0]);
    EXPECT_FALSE(Can().portStarted[1]);
    // A started port is left alone.
    fake.calls.clear();
    EXPECT_EQ(InternalStartCAN(0, 0), ERR_NONE);
    EXPECT_TRUE(fake.calls.empty());

    // A port that does not stop is reported; the board stays started.
    fake.stopStatus = ApiFailed;
    // The port that failed to stop stays marked as started. That is why the retry below reaches
    // the driver again and can bring the board's started flag down.
    EXPECT_EQ(InternalStopCAN(0, -1), ERR_CAN_CANNOT_STOP);
    EXPECT_TRUE(Can().started);
    fake.stopStatus = ApiSuccess;
    // Port 0 was the last one running, so its stop also ends the started state of the board.
    EXPECT_EQ(InternalStopCAN(0, 0), ERR_NONE);
    EXPECT_FALSE(Can().started);

    // A port the driver does not start: 773, the loop goes on.
    BoardProps[0].channels.can[1].Used = 1;
    fake.startStatus = ApiFailed;
    fake.calls.clear();
    EXPECT_EQ(InternalStartCAN(0, -1), ERR_INVALID_IOCTL);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"start 0", "start 1"}));
    // Neither port came up, so the board must not count as started, or reads would be let through
    // to the ring.
    EXPECT_FALSE(Can().started);
}

TEST_F(CanDataTest, ReadsAndWritesNeedAStartedPort)
{
    ASSERT_EQ(InternalOpenCAN(0), ERR_NONE);
    BOARD_CAN_FRAME frames[2];
    BOARD_CAN_RAW_FRAME* raw = nullptr;
    int count = -1;
    EXPECT_EQ(InternalReadCAN(0, frames, 2, &count), ERR_CAN_NOT_STARTED);
    // The refused read still sets the count, here from -1 to 0.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(InternalReadCANRawFrame(0, &raw, &count), ERR_CAN_NOT_STARTED);
    count = -1;
    EXPECT_EQ(InternalWriteCAN(0, frames, 1, &count), ERR_CAN_NOT_STARTED);
    EXPECT_EQ(count, 0);
    // The error counter and the release need no started port.
    int errors = -1;
    EXPECT_EQ(InternalErrorCntCAN(0, 1, &errors), ERR_NONE);
    EXPECT_EQ(errors, 5);
    // Port 2 gets the invalid number error here, unlike in start and stop. -1 is refused as well,
    // since one counter cannot stand for several ports.
    EXPECT_EQ(InternalErrorCntCAN(0, 2, &errors), ERR_INVALID_CHANNEL_NO);
    EXPECT_EQ(InternalErrorCntCAN(0, -1, &errors), ERR_INVALID_CHANNEL_NO);
    EXPECT_EQ(InternalFreeFramesCAN(0, 0), ERR_NONE);
    EXPECT_EQ(InternalFreeFramesCAN(0, -3), ERR_PARAM_INVALID);
    EXPECT_EQ(InternalFreeFramesCAN(0, 4), ERR_PARAM_INVALID) << "no frame was lent";
    // Neither the refused frees nor the free of 0 frames reached the driver with a count.
    EXPECT_EQ(fake.consumed, 0u);
    ASSERT_EQ(InternalCloseCAN(0), ERR_NONE);
    EXPECT_EQ(InternalErrorCntCAN(0, 0, &errors), ERR_CAN_NOT_OPEN);
    EXPECT_EQ(InternalStopCAN(0, 0), ERR_CAN_NOT_OPEN);
}

// Four entries are polled and two delivered: port bits 3 name two ports at once and the reserved
// entry is filler. The remaining two land next to each other in the caller's array, without gaps.
TEST_F(CanDataTest, TheDecodedReadSkipsEntriesOfNoPortAndConsumesEverythingPolled)
{
    Started();
    BOARD_CAN_RAW_FRAME reserved = Entry(2, 0, {});
    // Filler is recognised by three things together: the reserved bit, the extended bit and an
    // identifier of all ones.
    reserved.Hdr = kCanHdrReserved | kCanHdrExtended | kCanExtendedIdMask;
    Offer(100, {Entry(1, 0x123, {1, 2, 3}, 10), Entry(3, 0x7FF, {9}), reserved, Entry(2, 0x456, {7, 8}, 20)});
    BOARD_CAN_FRAME frames[4];
    // A pattern that shows which records and bytes the read wrote.
    std::memset(frames, 0xEE, sizeof frames);
    int count = -1;
    ASSERT_EQ(InternalReadCAN(0, frames, 4, &count), ERR_NONE);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(frames[0].Port, 0);
    EXPECT_EQ(frames[0].Identifier, 0x123u);
    EXPECT_EQ(frames[0].DataLength, 3u);
    EXPECT_EQ(frames[0].Data[0], 1);
    EXPECT_EQ(frames[0].Data[2], 3);
    // The length is 3, so this byte carries no data; it reads 0 instead of 0xEE because the unused
    // part of a delivered record is cleared.
    EXPECT_EQ(frames[0].Data[3], 0);
    EXPECT_EQ(frames[1].Port, 1);
    EXPECT_EQ(frames[1].Identifier, 0x456u);
    EXPECT_EQ(frames[1].TimeStamp, 20u);
    EXPECT_EQ(frames[2].Port, 0xEE) << "nothing written past the frames delivered";
    // The skipped entries are consumed along with the delivered ones; left in the ring they would
    // be polled again and take up room.
    EXPECT_EQ(fake.consumed, 4u);

    // The poll's limit is the caller's array.
    fake.calls.clear();
    // Three entries are ready for an array of two. Two are consumed and the third stays in the
    // ring for a later read.
    Offer(0, {Entry(1, 1, {}), Entry(1, 2, {}), Entry(1, 3, {})});
    ASSERT_EQ(InternalReadCAN(0, frames, 2, &count), ERR_NONE);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"poll", "consume 2"}));
    // An array of no records gets none and nothing leaves the ring.
    fake.calls.clear();
    EXPECT_EQ(InternalReadCAN(0, frames, 0, &count), ERR_NONE);
    EXPECT_EQ(InternalReadCAN(0, frames, -1, &count), ERR_NONE);
    EXPECT_EQ(count, 0);
    // An array size of 0 or below ends the read before the poll, so the driver is not called.
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(CanDataTest, RingStatusesOfThePoll)
{
    Started();
    // Three poll statuses have an error of their own. Another failure, here ApiFailed, reads as
    // success with no frames, so a caller cannot tell it from an empty ring.
    const struct {
        int32_t status;
        int32_t rc;
    } cases[] = {{ApiFifoFull, ERR_STATUS_FIFO_FULL},
                 {ApiOverwrite, ERR_STATUS_OVERWRITE},
                 {ApiCanIntError, ERR_STATUS_INT},
                 {ApiFailed, ERR_NONE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        fake.pollStatus = c.status;
        Offer(0, {Entry(1, 1, {})});
        BOARD_CAN_FRAME frames[1];
        int count = -1;
        EXPECT_EQ(InternalReadCAN(0, frames, 1, &count), c.rc);
        EXPECT_EQ(count, 0);
        // The address of count serves as a recognisable non-null marker and is not dereferenced;
        // the comparison below shows whether the read replaced the pointer.
        BOARD_CAN_RAW_FRAME* raw = reinterpret_cast<BOARD_CAN_RAW_FRAME*>(&count);
        count = -1;
        EXPECT_EQ(InternalReadCANRawFrame(0, &raw, &count), c.rc);
        EXPECT_EQ(count, -1) << "a failed poll leaves the outputs alone";
        EXPECT_EQ(raw, reinterpret_cast<BOARD_CAN_RAW_FRAME*>(&count));
    }
    // A failed poll consumes nothing, although the fake filled in a window of one entry along with
    // the error.
    EXPECT_EQ(fake.consumed, 0u);
}

// A free hands back lent frames only: never more than the raw read lent
// and not yet handed back, never a negative count.
TEST_F(CanDataTest, AFreeHandsBackOnlyLentFrames)
{
    Started();
    Offer(7, {Entry(1, 1, {}), Entry(2, 2, {}), Entry(3, 3, {})});
    BOARD_CAN_RAW_FRAME* raw = nullptr;
    int count = -1;
    ASSERT_EQ(InternalReadCANRawFrame(0, &raw, &count), ERR_NONE);
    ASSERT_EQ(count, 3);
    // The steps run in order on one loan of three frames: 2 handed back leave 1, so another 2 are
    // refused whole rather than cut to 1, and the last 1 settles the loan.
    const struct {
        int free;
        int32_t rc;
        uint32_t consumed;  // in all, afterwards
    } steps[] = {{4, ERR_PARAM_INVALID, 0}, {100000, ERR_PARAM_INVALID, 0}, {-1, ERR_PARAM_INVALID, 0},
                 {0, ERR_NONE, 0},          {2, ERR_NONE, 2},               {2, ERR_PARAM_INVALID, 2},
                 {1, ERR_NONE, 3},          {1, ERR_PARAM_INVALID, 3}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.free);
        EXPECT_EQ(InternalFreeFramesCAN(0, step.free), step.rc);
        EXPECT_EQ(fake.consumed, step.consumed);
    }
    // A new raw read lends anew; closing the ring forgets what was lent.
    ASSERT_EQ(InternalReadCANRawFrame(0, &raw, &count), ERR_NONE);
    // Closed with three frames still lent. If the loan outlived the ring, the free of 1 below
    // would pass and consume an entry of the new ring that was not lent.
    ASSERT_EQ(InternalCloseCAN(0), ERR_NONE);
    ASSERT_EQ(InternalOpenCAN(0), ERR_NONE);
    EXPECT_EQ(InternalFreeFramesCAN(0, 1), ERR_PARAM_INVALID);
}

TEST_F(CanDataTest, TheRawReadLendsTheRingEntriesInPlace)
{
    Started();
    Offer(7, {Entry(1, 1, {}), Entry(2, 2, {})});
    BOARD_CAN_RAW_FRAME* raw = nullptr;
    int count = -1;
    ASSERT_EQ(InternalReadCANRawFrame(0, &raw, &count), ERR_NONE);
    // The pointer is the ring's own entry 7, not a copy. The caller may use it until the entries
    // are handed back.
    EXPECT_EQ(raw, Ring() + 7);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(fake.consumed, 0u) << "lent entries stay in the ring";
    EXPECT_EQ(InternalFreeFramesCAN(0, count), ERR_NONE);
    EXPECT_EQ(fake.consumed, 2u);
    // Nothing to lend: no pointer.
    Offer(0, {});
    ASSERT_EQ(InternalReadCANRawFrame(0, &raw, &count), ERR_NONE);
    // raw still held the address of entry 7, so the null shows that the read overwrites it.
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(count, 0);
    // A window the driver reports beyond the memory is cut at its end.
    fake.pollFirst = 16383;
    fake.pollCount = 5;
    ASSERT_EQ(InternalReadCANRawFrame(0, &raw, &count), ERR_NONE);
    EXPECT_EQ(count, 1);
}

TEST_F(CanDataTest, WriteStopsAtTheFirstRefusedFrame)
{
    Started();
    BOARD_CAN_FRAME frames[5] = {};
    for (int i = 0; i < 5; ++i)
        frames[i].Identifier = 0x100u + static_cast<uint32_t>(i);
    // Frames 0 and 1 are accepted and frame 2 is refused. The count then tells the caller where to
    // resume, and frames 3 and 4 are not tried.
    fake.refuseSendAt = 2;
    int count = -1;
    EXPECT_EQ(InternalWriteCAN(0, frames, 5, &count), ERR_TIMEOUT);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(fake.sentIds, (std::vector<uint32_t>{0x100, 0x101}));
    // Clears the refusal and the list of sent frames. The started state belongs to the board and
    // survives, so the next write needs no new start.
    fake = FakeCan{};
    EXPECT_EQ(InternalWriteCAN(0, frames, 5, &count), ERR_NONE);
    EXPECT_EQ(count, 5);
    // A null array is accepted when there are no frames to send.
    EXPECT_EQ(InternalWriteCAN(0, nullptr, 0, &count), ERR_NONE);
    EXPECT_EQ(count, 0);
}

TEST_F(CanDataTest, ClosingAllAcquisitionsStopsAndClosesCan)
{
    Started();
    EXPECT_EQ(CloseAllAcq(0), ERR_NONE);
    // Both ports stop before the DMA does, the same order as a close of the CAN interface alone.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"stop 0", "stop 1", "dmaStop"}));
    EXPECT_FALSE(Can().open);
    fake.calls.clear();
    EXPECT_EQ(CloseAllAcq(0), ERR_NONE);
    EXPECT_TRUE(fake.calls.empty()) << "nothing open, nothing sent";
}

// --- ring entries -----------------------------------------------------------

TEST(CanEntryTest, DecodingTheFieldsOfAnEntry)
{
    // Raw words and the record expected from them. In 0x13000000 the 1 is port 0 and the 3 the
    // length; in 0x80ABCDEF the 8 is port 3, the length is 0 and the low 24 bits are Info. Length
    // code 12 is cut to the 8 bytes a frame can hold. The expected port of an entry not delivered
    // is not compared.
    const struct {
        const char* what;
        uint32_t hdr, ctrl;
        uint8_t stored[8];
        CanEntryOutcome outcome;
        uint8_t port;
        uint32_t id, length, extended, remote, info;
        uint8_t data[8];
    } cases[] = {
        {"standard 0x123", 0x123u << 18, 0x13000000, {0x33, 0x22, 0x11}, CanEntryOutcome::Delivered, 0, 0x123, 3,
         0, 0, 0, {0x11, 0x22, 0x33}},
        {"extended remote", kCanHdrExtended | kCanHdrRemote | 0x1ABCDEF, 0x80ABCDEF, {}, CanEntryOutcome::Delivered,
         3, 0x1ABCDEF, 0, 1, 1, 0xABCDEF, {}},
        {"length code 12", 1u << 18, 0x2C000000, {8, 7, 6, 5, 4, 3, 2, 1}, CanEntryOutcome::Delivered, 1, 1, 8, 0, 0,
         0, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"port bits 0011", 5u << 18, 0x31000000, {9}, CanEntryOutcome::NoPort, 0, 0, 0, 0, 0, 0, {}},
        {"no port bits", 5u << 18, 0x01000000, {9}, CanEntryOutcome::NoPort, 0, 0, 0, 0, 0, 0, {}},
        {"reserved filler", kCanHdrReserved | kCanHdrExtended | kCanExtendedIdMask, 0x40000000, {},
         CanEntryOutcome::Dropped, 2, 0, 0, 0, 0, 0, {}},
        {"reserved, other id", kCanHdrReserved | kCanHdrExtended | 0x42, 0x40000000, {}, CanEntryOutcome::Delivered,
         2, 0x42, 0, 1, 0, 0, {}},
        {"reserved standard", kCanHdrReserved | (0x7FFu << 18), 0x40000000, {}, CanEntryOutcome::Delivered, 2, 0x7FF,
         0, 0, 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BOARD_CAN_RAW_FRAME raw{};
        raw.Hdr = c.hdr;
        raw.Ctrl = c.ctrl;
        raw.TimeStamp = 77;
        std::memcpy(raw.Data, c.stored, 8);
        // New time bases for each row, so stamp 77 is the first of its port and cannot count as a
        // wrap.
        orvan::CanPortTimeBase bases[orvan::kCanPortCount];
        BOARD_CAN_FRAME record;
        std::memset(&record, 0xEE, sizeof record);
        ASSERT_EQ(DecodeCanEntry(raw, bases, record), c.outcome);
        if (c.outcome != CanEntryOutcome::Delivered) {
            // The record is cleared even when nothing is delivered, so no 0xEE is left in the
            // identifier.
            EXPECT_EQ(record.Identifier, 0u);
            continue;
        }
        EXPECT_EQ(record.Port, c.port);
        EXPECT_EQ(record.Identifier, c.id);
        EXPECT_EQ(record.DataLength, c.length);
        EXPECT_EQ(record.Extended, c.extended);
        EXPECT_EQ(record.Remote, c.remote);
        EXPECT_EQ(record.Info, c.info);
        // Compares eight bytes, so the bytes beyond the length must be 0 as well.
        EXPECT_EQ(std::memcmp(record.Data, c.data, 8), 0);
        EXPECT_EQ(record.TimeStamp, 77u);
        EXPECT_EQ(record.TimeStampEx, 77u);
        EXPECT_EQ(record.Reserved0[0] | record.Reserved0[1] | record.Reserved0[2], 0);
        EXPECT_EQ(record.Reserved1, 0u);
    }
}

TEST(CanEntryTest, EachPortCountsTheWrapsOfItsOwnTimeStamps)
{
    // Kept across the steps: each port's base remembers its last stamp and the wraps so far.
    orvan::CanPortTimeBase bases[orvan::kCanPortCount];
    // A stamp below the last one of the same port counts as a wrap and adds 2^32. Port 0 goes from
    // 0xFFFFFFF0 to 0x10 and gives 0x1'0000'0010, while the same stamp again adds nothing. Port 1
    // starts at 5 without a wrap, since the bases are separate.
    const struct {
        uint32_t portBits, stamp;
        uint64_t extended;
    } steps[] = {
        {1, 0xFFFFFFF0, 0xFFFFFFF0},        {1, 0x10, 0x1'0000'0010},   {2, 0x5, 0x5},
        {1, 0x10, 0x1'0000'0010},           {2, 0x4, 0x1'0000'0004},    {1, 0xFFFFFFFF, 0x1'FFFF'FFFF},
        {4, 0x0, 0x0},
    };
    for (const auto& s : steps) {
        BOARD_CAN_RAW_FRAME raw{};
        raw.Ctrl = s.portBits << kCanCtrlPortShift;
        raw.TimeStamp = s.stamp;
        BOARD_CAN_FRAME record;
        ASSERT_EQ(DecodeCanEntry(raw, bases, record), CanEntryOutcome::Delivered);
        EXPECT_EQ(record.TimeStampEx, s.extended) << s.portBits << " " << s.stamp;
    }
    // A dropped filler still moves its port's time base.
    BOARD_CAN_RAW_FRAME filler{};
    filler.Hdr = kCanHdrReserved | kCanHdrExtended | kCanExtendedIdMask;
    filler.Ctrl = 4u << kCanCtrlPortShift;
    // Port 2 stood at stamp 0. The filler moves it to 0x100, so the 0x50 that follows is a step
    // back and counts as a wrap; had the filler been ignored, 0x50 would stay 0x50.
    filler.TimeStamp = 0x100;
    BOARD_CAN_FRAME record;
    ASSERT_EQ(DecodeCanEntry(filler, bases, record), CanEntryOutcome::Dropped);
    filler.Hdr = 0;
    filler.TimeStamp = 0x50;
    ASSERT_EQ(DecodeCanEntry(filler, bases, record), CanEntryOutcome::Delivered);
    EXPECT_EQ(record.TimeStampEx, 0x1'0000'0050u);
}

TEST_F(CanDataTest, AReadBesideTheBoardCloseNeverSeesAHalfClosedInterface)
{
    Started();
    Offer(0, {Entry(1, 0x10, {1}), Entry(2, 0x20, {2})});
    std::atomic<bool> done{false};
    // Written by the reader thread alone and examined after the join, so it needs no lock.
    std::vector<int32_t> unexpected;
    std::thread reader([&] {
        BOARD_CAN_FRAME frames[4];
        while (!done) {
            int count = 0;
            const int32_t rc = InternalReadCAN(0, frames, 4, &count);
            // Not started is the right answer both while the interface is closed and between open
            // and start. An error such as ERR_BUFFER_NOT_ASSIGNED would mean the read met an
            // interface whose ring was already gone.
            if (rc != ERR_NONE && rc != ERR_CAN_NOT_STARTED)
                unexpected.push_back(rc);
            // The entries laid in, or the empty entries of a new ring.
            if (rc == ERR_NONE && count != 2 && count != 0)
                unexpected.push_back(-count);
        }
    });
    for (int round = 0; round < 200; ++round) {
        EXPECT_EQ(CloseAllAcq(0), ERR_NONE);
        ASSERT_EQ(InternalOpenCAN(0), ERR_NONE);
        // The reopened ring holds empty entries without port bits. The fake still reports two of
        // them, and the decoder skips both, which gives the count of 0 the reader accepts.
        ASSERT_EQ(InternalStartCAN(0, -1), ERR_NONE);
    }
    done = true;
    reader.join();
    // The streamed message is evaluated on failure only, when there is an element for front() to
    // return.
    EXPECT_TRUE(unexpected.empty()) << unexpected.size() << " unexpected answers, first " << unexpected.front();
}
