// The DMA-UART workers over a fake UART device: the open, start, stop and
// close states, the receive ring read converted and raw, the byte writes,
// the channel settings, and the frame layouts of both board kinds.

#include "../../../../tests/unit_support/backend_scope.h"
#include "../../../../tests/unit_support/board_records.h"
#include "../../../tests/scripted_uart.h"
#include "ApiErrorCodes.h"
#include "ApiMainUart.h"
#include "UartFrames.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using ::testing::ElementsAre;

namespace {

// The fake device: a receive ring whose unread frames start at `first`,
// the calls it saw, and the answers the test chooses.
namespace fake {
// Device calls as text, in the order they were made. Tests compare the whole list, so an extra,
// missing or reordered call fails them. Written bytes are the exception: uartWriteByte logs
// nothing here and keeps accepted bytes in `sent`.
inline std::vector<std::string> calls;
// Index of the oldest unread frame in the ring, counted in frames and not bytes. It never wraps,
// so a test that consumes frames must place them clear of the ring's end.
inline uint32_t first = 0;
inline uint32_t unread = 0;
// Kept apart from `status` so that a test can fail the poll while the other calls still succeed,
// or the reverse.
inline int32_t pollStatus = ApiSuccess;
inline int32_t status = ApiSuccess;
// Compared with the size of `sent`, so it counts the bytes accepted since `sent` was last cleared.
// At -1 it matches no size and every byte is accepted.
inline int refuseByte = -1; // index of the first byte the device refuses
inline std::vector<uint8_t> sent;

// Logs before it answers, so a call refused through `status` still shows up in the list.
inline int32_t Call(const std::string& call)
{
    calls.push_back(call);
    return status;
}

// The lambdas capture nothing and work on the variables above, so one constant table serves all
// tests and a test steers it by setting those variables.
inline const DevBackend kTable = {
    .name = "fake uart",
    .usesDeviceFiles = false,
    .asyncConfigureMemory = [](uint32_t, uint32_t, uint64_t, uint32_t size, uint32_t count) {
        // Only the frame size and frame count are logged; the address differs from run to run and
        // could not be compared.
        return Call("configureMemory " + std::to_string(size) + " " + std::to_string(count));
    },
    .asyncDmaStart = [](uint32_t, uint32_t) { return Call("dmaStart"); },
    .asyncDmaStop = [](uint32_t, uint32_t) { return Call("dmaStop"); },
    .asyncPollFrames = [](uint32_t, uint32_t, uint32_t* f, uint32_t* count) {
        *f = first;
        *count = unread;
        // Logged directly and not through Call, because the answer is pollStatus. Position and
        // count are filled in even for a failing status, which lets the tests see that a caller
        // ignores them then.
        calls.push_back("poll");
        return pollStatus;
    },
    .asyncConsumeFrames = [](uint32_t, uint32_t, uint32_t count) {
        first += count;
        // Limited to what is unread, so releasing more than that ends at 0 and does not wrap the
        // unsigned count to a huge value.
        unread -= std::min(unread, count);
        return Call("consume " + std::to_string(count));
    },
    .asyncSetBackendUart = [](uint32_t, uint32_t) { return Call("setBackend"); },
    .uartConfigureBaud = [](uint32_t, uint32_t, uint32_t code) { return Call("baud " + std::to_string(code)); },
    .uartConfigureCounter = [](uint32_t, uint32_t, uint32_t code) {
        return Call("counter " + std::to_string(code));
    },
    .uartStart = [](uint32_t, uint32_t) { return Call("uartStart"); },
    .uartWriteByte = [](uint32_t, uint32_t, uint32_t byte) {
        // A refused byte is not added to `sent`, so the size stays the same and later bytes are
        // refused too until the test changes refuseByte or clears `sent`.
        if (static_cast<int>(sent.size()) == refuseByte)
            return static_cast<int32_t>(ApiFailed);
        sent.push_back(static_cast<uint8_t>(byte));
        return static_cast<int32_t>(ApiSuccess);
    },
};
} // namespace fake

class DmaUartTest : public BoardRecordsTest {
protected:
    void SetUp() override
    {
        // The fake's variables outlive a test, so each one is put back here before the board
        // manager is created.
        fake::calls.clear();
        fake::sent.clear();
        fake::first = fake::unread = 0;
        fake::pollStatus = fake::status = ApiSuccess;
        fake::refuseByte = -1;
        OrvanBoardMgr::CreateInstance();
        SetBoards(1, {{KIND_UART, 1}});
        std::strcpy(BoardProps[0].identity.boardName, "ORVAN-VGPS");
        // A counting time base is needed by the tests that check stamps: with kSyncNone the
        // standard conversion clears all times. The value also exists only in the standard layout,
        // which is the one these tests expect from the board.
        Uart().SyncCounter = kSyncMHzCount;
    }
    void TearDown() override
    {
        OrvanBoardMgr::ReleaseInstance();
        BoardRecordsTest::TearDown();
    }

    static BOARD_UART_CHANNEL_PROP& Uart() { return BoardProps[0].channels.uart[0]; }
    // Looked up anew on each call. Tests use the reference to read the state flags and also to set
    // them directly, past the API calls.
    static orvan::UartBackend& Backend() { return OrvanBoardMgr::Instance().getBoard(0)->getUartBackend(); }

    // Opens and starts the UART; the calls so far are forgotten.
    static void Running()
    {
        // Open has to come first: a start on a closed UART answers ERR_UART_NOT_OPEN.
        ASSERT_EQ(InternalOpenDmaUart(0), 0);
        ASSERT_EQ(InternalStartDmaUart(0, 0), 0);
        fake::calls.clear();
    }

    // Puts raw frames into the ring at `at` and makes them the unread ones.
    static void Receive(std::vector<UartRawFrame> frames, uint32_t at = 0)
    {
        // Writes straight into the ring memory, as the device would, so the UART must be open by
        // now. `at` plus the number of frames must stay within the 262144 frames of the ring.
        // Frames still unread from an earlier call are forgotten, since first and unread are
        // overwritten.
        auto* ring = static_cast<UartRawFrame*>(Backend().frameMemory().data());
        ASSERT_NE(ring, nullptr);
        std::copy(frames.begin(), frames.end(), ring + at);
        fake::first = at;
        fake::unread = static_cast<uint32_t>(frames.size());
    }

    static void ReceiveText(const std::string& text)
    {
        // One raw frame per character, all with stamp 0; equal stamps count no wrap. The cast to
        // uint8_t keeps a negative char from spilling into bits 8-31, where the time count lies.
        std::vector<UartRawFrame> frames;
        for (const char c : text)
            frames.push_back({static_cast<uint8_t>(c), 0});
        Receive(frames);
    }

    // As a member it is constructed before SetUp and destroyed after TearDown, so the fake table
    // is in place for as long as the board manager exists.
    SimulationBackendScope device{&fake::kTable};
};

// Walks one board through its states. The log is not cleared on the way, so each check of it
// covers everything since the first open.
TEST_F(DmaUartTest, OpenStartStopClose)
{
    EXPECT_EQ(InternalStartDmaUart(0, 0), ERR_UART_NOT_OPEN);
    EXPECT_EQ(InternalStopDmaUart(0, 0), ERR_UART_NOT_OPEN);
    ASSERT_EQ(InternalOpenDmaUart(0), 0);
    EXPECT_THAT(fake::calls, ElementsAre("configureMemory 8 262144", "uartStart"));
    EXPECT_EQ(InternalOpenDmaUart(0), 0);
    EXPECT_EQ(fake::calls.size(), 2u) << "a second open configures nothing";

    // Stopping an open channel that is not running succeeds without reaching the device: no
    // dmaStop appears in the list checked below.
    EXPECT_EQ(InternalStopDmaUart(0, 0), 0);
    EXPECT_EQ(InternalStartDmaUart(0, 1), ERR_INVALID_CHANNEL_NO);
    EXPECT_EQ(InternalStopDmaUart(0, 2), ERR_INVALID_CHANNEL_NO);
    EXPECT_EQ(InternalStartDmaUart(0, 0), 0);
    EXPECT_EQ(InternalStartDmaUart(0, 0), 0);
    // Channel -1 is accepted like channel 0. The three successful starts together make a single
    // dmaStart, as a start on a running channel does nothing more.
    EXPECT_EQ(InternalStartDmaUart(0, -1), 0);
    EXPECT_THAT(fake::calls, ElementsAre("configureMemory 8 262144", "uartStart", "dmaStart"));
    EXPECT_TRUE(Backend().running);

    EXPECT_EQ(InternalStopDmaUart(0, -1), 0);
    EXPECT_FALSE(Backend().running);
    EXPECT_TRUE(Backend().stopped);
    EXPECT_EQ(InternalStopDmaUart(0, 0), 0);
    EXPECT_EQ(fake::calls.back(), "dmaStop");
    // Counted before the close below, which adds a second dmaStop. A count of 1 here shows that
    // the repeated stop made no device call.
    EXPECT_EQ(std::count(fake::calls.begin(), fake::calls.end(), "dmaStop"), 1);

    // Close stops a started channel.
    ASSERT_EQ(InternalStartDmaUart(0, -1), 0);
    EXPECT_EQ(InternalCloseDmaUart(0), 0);
    EXPECT_EQ(fake::calls.back(), "dmaStop");
    EXPECT_FALSE(Backend().open);
    EXPECT_EQ(InternalStartDmaUart(0, 0), ERR_UART_NOT_OPEN);
}

TEST_F(DmaUartTest, FailingOpenAndStart)
{
    // Refuses every call made through Call. The failed open leaves the board closed, so the next
    // open is not taken for a repeated one and configures the device again.
    fake::status = ApiFailed;
    EXPECT_EQ(InternalOpenDmaUart(0), ERR_BUFFER_NOT_ASSIGNED);
    EXPECT_FALSE(Backend().open);
    fake::calls.clear();
    fake::status = ApiSuccess;
    ASSERT_EQ(InternalOpenDmaUart(0), 0);
    fake::status = ApiFailed;
    EXPECT_EQ(InternalStartDmaUart(0, 0), ERR_INVALID_IOCTL);
    // A refused start leaves the flags as a stop does: not running, and stopped.
    EXPECT_FALSE(Backend().running);
    EXPECT_TRUE(Backend().stopped);
}

TEST_F(DmaUartTest, BoardChecksComeFirst)
{
    UartFrame frame{};
    // Preset to a value other than 0, so the check below proves that a refused read clears the
    // count.
    int count = 7;
    // With one board, 1 is the first number past the end and -1 lies below the range.
    const struct {
        int board;
        int32_t rc;
    } cases[] = {{1, ERR_INVALID_BOARD_NO}, {-1, ERR_INVALID_BOARD_NO}};
    for (const auto& c : cases) {
        EXPECT_EQ(InternalOpenDmaUart(c.board), c.rc);
        EXPECT_EQ(InternalReadDmaUart(c.board, &frame, 1, &count), c.rc);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(InternalWriteDmaUart(c.board, 0, &frame, 1, &count), c.rc);
    }
    BoardProps[0].open = 0;
    EXPECT_EQ(InternalStartDmaUart(0, 0), ERR_BOARD_NOT_OPEN);
    // The open flag is still 0 here, yet the answer is ERR_BOARD_NOT_FOUND: having no boards at
    // all is reported ahead of a bad state of board 0.
    BoardCount = 0;
    EXPECT_EQ(InternalCloseDmaUart(0), ERR_BOARD_NOT_FOUND);
}

TEST_F(DmaUartTest, ReadConvertsAndReleasesExactlyWhatItPolled)
{
    Running();
    std::vector<UartRawFrame> ten;
    for (uint32_t i = 0; i < 10; ++i)
        ten.push_back({0x41 + i, 100 + i});
    // Placed at index 5, so a reader that ignored the polled position and began at the start of
    // the ring would get the wrong bytes.
    Receive(ten, 5);
    UartFrame frames[10] = {};
    int count = -1;
    ASSERT_EQ(InternalReadDmaUart(0, frames, 1, &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(frames[0].Data, 0x41);
    EXPECT_EQ(frames[0].TimeStampLow, 100u);
    EXPECT_EQ(frames[1].Data, 0) << "nothing beyond the limit is written";
    // The poll offers 10 frames but the limit is 1, so only 1 is released. The ring then stands at
    // index 6 with 9 unread, which the next read returns.
    EXPECT_THAT(fake::calls, ElementsAre("poll", "consume 1"));
    ASSERT_EQ(InternalReadDmaUart(0, frames, 10, &count), 0);
    EXPECT_EQ(count, 9);
    // The first read took 0x41, so index 8 of the second read is the tenth frame: 0x41 + 9 = 0x4A.
    EXPECT_EQ(frames[8].Data, 0x4A);

    // Nothing to read: a stopped UART stops running, and reads say so.
    fake::calls.clear();
    ASSERT_EQ(InternalReadDmaUart(0, frames, 10, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_THAT(fake::calls, ElementsAre("poll"));
    // Set directly, without a stop call, so running is still on. The read that finds the ring
    // empty still answers 0 and ends the running state; only the read after it reports
    // ERR_UART_NOT_STARTED.
    Backend().stopped = 1;
    ASSERT_EQ(InternalReadDmaUart(0, frames, 10, &count), 0);
    EXPECT_EQ(InternalReadDmaUart(0, frames, 10, &count), ERR_UART_NOT_STARTED);
}

TEST_F(DmaUartTest, ReadOfNoRoomReadsNothing)
{
    Running();
    // Frames are waiting, so the count of 0 comes from the limit and not from an empty ring. A
    // negative limit is treated like 0.
    ReceiveText("abc");
    int count = -1;
    UartFrame frame{};
    EXPECT_EQ(InternalReadDmaUart(0, &frame, 0, &count), 0);
    EXPECT_EQ(InternalReadDmaUart(0, &frame, -3, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(fake::calls.empty()) << "no poll, nothing released";
}

TEST_F(DmaUartTest, RingStatusesAreReportedWithoutRelease)
{
    Running();
    ReceiveText("x");
    // The two reads differ only for ApiFailed: the converting read reports an internal error,
    // while the raw read answers ERR_NONE with a count of 0, just as for an empty ring.
    const struct {
        int32_t status;
        int32_t read;
        int32_t raw;
    } cases[] = {
        {ApiFifoFull, ERR_STATUS_FIFO_FULL, ERR_STATUS_FIFO_FULL},
        {ApiOverwrite, ERR_STATUS_OVERWRITE, ERR_STATUS_OVERWRITE},
        {ApiUartIntError, ERR_STATUS_INT, ERR_STATUS_INT},
        {ApiFailed, ERR_INTERNAL_ERROR, ERR_NONE},
    };
    for (const auto& c : cases) {
        fake::pollStatus = c.status;
        UartFrame frame{};
        int count = -1;
        EXPECT_EQ(InternalReadDmaUart(0, &frame, 1, &count), c.read) << c.status;
        UartRawFrame* raw = nullptr;
        EXPECT_EQ(InternalReadDmaUartRawFrame(0, &raw, &count), c.raw) << c.status;
        EXPECT_EQ(count, 0);
    }
    // One frame is waiting, so a release would have been logged as "consume 1".
    EXPECT_EQ(std::count(fake::calls.begin(), fake::calls.end(), "consume 1"), 0);
}

TEST_F(DmaUartTest, RawFramesAreLentInPlaceUntilFreed)
{
    UartRawFrame* raw = nullptr;
    int count = 5;
    EXPECT_EQ(InternalReadDmaUartRawFrame(0, &raw, &count), ERR_UART_NOT_STARTED);
    EXPECT_EQ(count, 0);
    Running();
    Receive({{1, 10}, {2, 20}, {3, 30}}, 7);
    ASSERT_EQ(InternalReadDmaUartRawFrame(0, &raw, &count), 0);
    EXPECT_EQ(count, 3);
    // The pointer leads into the ring itself, with no copy made. The frames stay unread until
    // InternalFreeDmaUartRawFrame releases them, so the log holds only the poll.
    EXPECT_EQ(raw, static_cast<UartRawFrame*>(Backend().frameMemory().data()) + 7);
    EXPECT_EQ(raw[2].Word1, 30u);
    EXPECT_THAT(fake::calls, ElementsAre("poll"));
    EXPECT_EQ(InternalFreeDmaUartRawFrame(0, 3), 0);
    EXPECT_EQ(InternalFreeDmaUartRawFrame(0, -1), ERR_PARAM_INVALID);
    ASSERT_EQ(InternalReadDmaUartRawFrame(0, &raw, &count), 0);
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(count, 0);
    fake::status = ApiFailed;
    // A release the device refuses is reported as ERR_STATUS_INT; a negative count is turned down
    // as ERR_PARAM_INVALID.
    EXPECT_EQ(InternalFreeDmaUartRawFrame(0, 1), ERR_STATUS_INT);
}

TEST_F(DmaUartTest, APollOutsideTheRingIsRefused)
{
    Running();
    // The last index of the 262144-frame ring. Two frames from here would end one past the memory,
    // and both reads refuse the whole poll; they neither split it nor shorten it.
    fake::first = 262143;
    fake::unread = 2;
    UartRawFrame* raw = nullptr;
    int count = 0;
    EXPECT_EQ(InternalReadDmaUartRawFrame(0, &raw, &count), ERR_INTERNAL_ERROR);
    EXPECT_EQ(count, 0);
    UartFrame frames[2];
    EXPECT_EQ(InternalReadDmaUart(0, frames, 2, &count), ERR_INTERNAL_ERROR);
    EXPECT_EQ(count, 0);
}

TEST_F(DmaUartTest, WriteStopsAtTheFirstRefusedByte)
{
    UartFrame frames[5] = {};
    for (int i = 0; i < 5; ++i)
        frames[i].Data = static_cast<uint8_t>('a' + i);
    int written = -1;
    ASSERT_EQ(InternalOpenDmaUart(0), 0);
    EXPECT_EQ(InternalWriteDmaUart(0, 0, frames, 5, &written), ERR_UART_NOT_STARTED);
    EXPECT_EQ(written, 0);
    ASSERT_EQ(InternalStartDmaUart(0, 0), 0);
    EXPECT_EQ(InternalWriteDmaUart(0, 1, frames, 5, &written), ERR_INVALID_CHANNEL_NO);
    // Index 2 is 'c': 'a' and 'b' are accepted, then the write ends with ERR_TIMEOUT, and written
    // counts only the accepted bytes.
    fake::refuseByte = 2;
    EXPECT_EQ(InternalWriteDmaUart(0, 0, frames, 5, &written), ERR_TIMEOUT);
    EXPECT_EQ(written, 2);
    EXPECT_THAT(fake::sent, ElementsAre('a', 'b'));
    fake::refuseByte = -1;
    fake::sent.clear();
    EXPECT_EQ(InternalWriteDmaUart(0, 0, frames, 5, &written), 0);
    EXPECT_EQ(written, 5);
    EXPECT_EQ(InternalWriteDmaUart(0, 0, frames, -2, &written), 0);
    EXPECT_EQ(written, 0);
}

TEST_F(DmaUartTest, ChannelSettingsAreStoredBeforeTheHardwareSteps)
{
    BOARD_UART_CHANNEL_PROP out{};
    EXPECT_EQ(InternalGetChannelPropDmaUart(0, 0, &out), ERR_UART_NOT_OPEN);
    ASSERT_EQ(InternalOpenDmaUart(0), 0);
    fake::calls.clear();
    // The record is stored first, then the baud rate is set, then the counter. 4800 has no code,
    // so no device call follows; 10 MHz has no counter in the standard layout, so it fails after
    // "baud 1" went out. The record keeps the new values in both cases.
    const struct {
        uint32_t baud;
        int32_t sync;
        int32_t rc;
        std::vector<std::string> calls;
    } cases[] = {
        {115200, kSyncMHzCount, 0, {"baud 4", "counter 2"}},
        {9600, kSyncNone, 0, {"baud 0", "counter 0"}},
        {4800, kSyncNone, ERROR_UART_BAUD_RATE_NOT_VALID, {}},
        {19200, kSync10MHzCount, ERROR_UART_SYNCCOUNTER_NOT_VALID, {"baud 1"}},
    };
    for (const auto& c : cases) {
        BOARD_UART_CHANNEL_PROP in{};
        in.Used = 1;
        in.BaudRate = c.baud;
        in.SyncCounter = c.sync;
        in.Reserved2 = 77;
        in.GgaMsg = 1;
        fake::calls.clear();
        EXPECT_EQ(InternalSetChannelPropDmaUart(0, 0, &in), c.rc) << c.baud;
        EXPECT_EQ(fake::calls, c.calls) << c.baud;
        EXPECT_EQ(Uart().BaudRate, c.baud);
        EXPECT_EQ(Uart().SyncCounter, c.sync);
        EXPECT_EQ(Uart().GgaMsg, 0) << "not one of the fields the call carries";
    }
    BOARD_UART_CHANNEL_PROP got{};
    // Differs from the stored 0, so a get that wrote this field would be noticed.
    got.GgaMsg = 5;
    ASSERT_EQ(InternalGetChannelPropDmaUart(0, 0, &got), 0);
    EXPECT_EQ(got.Used, 1);
    EXPECT_EQ(got.Reserved2, 77u);
    // From the last case, whose set call failed at the counter: the stored values are not rolled
    // back.
    EXPECT_EQ(got.BaudRate, 19200u);
    EXPECT_EQ(got.GgaMsg, 5) << "left as the caller set it";
    EXPECT_EQ(InternalGetChannelPropDmaUart(0, 1, &got), ERR_INVALID_CHANNEL_NO);
    ASSERT_EQ(InternalStartDmaUart(0, 0), 0);
    EXPECT_EQ(InternalSetChannelPropDmaUart(0, 0, &got), ERR_UART_ALREADY_STARTED);
}

TEST_F(DmaUartTest, SyncCounterCodesPerLayout)
{
    // 0 and 5 lie outside the enum and have no code in either layout; 2 exists only on standard
    // boards and 4 only on dLV boards.
    const struct {
        uint32_t stored;
        int32_t standard;
        int32_t dlv;
    } cases[] = {{1, 1, 1}, {2, 2, -1}, {3, 0, 0}, {4, -1, 3}, {0, -1, -1}, {5, -1, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(SyncCounterCodeStandard(c.stored), c.standard) << c.stored;
        EXPECT_EQ(SyncCounterCodeDLV(c.stored), c.dlv) << c.stored;
        fake::calls.clear();
        // The layout is an argument, so the dLV codes can be tried on this standard board. A value
        // without a code must fail before any device call.
        EXPECT_EQ(ConfigureUartSyncCounter(Backend(), UartFrameLayout::DLV, c.stored),
                  c.dlv < 0 ? ERR_INTERNAL_ERROR : ERR_NONE);
        EXPECT_EQ(fake::calls.size(), c.dlv < 0 ? 0u : 1u);
    }
    fake::status = ApiFailed;
    // Value 1 has a code in this layout, so the error comes from the device's refusal; it is the
    // same error as for a value without a code.
    EXPECT_EQ(ConfigureUartSyncCounter(Backend(), UartFrameLayout::Standard, 1), ERR_INTERNAL_ERROR);
}

TEST_F(DmaUartTest, LinesEndAtTheCarriageReturn)
{
    Running();
    std::string line = "old";
    EXPECT_EQ(readUARTLine(0, 0, 0, line), ERR_INTERNAL_ERROR);
    EXPECT_EQ(line, "");
    EXPECT_THAT(fake::calls, ElementsAre("poll")) << "one read, then the time is up";

    // The leading line feed stands for the end of a previous CR LF pair. It stays at the front of
    // the line, and the carriage return is kept at its end.
    ReceiveText("\n$GPGGA,1\rnext");
    EXPECT_EQ(readUARTLine(0, 0, 60000, line), 0);
    EXPECT_EQ(line, "\n$GPGGA,1\r");
    EXPECT_EQ(fake::unread, 4u) << "the rest stays in the ring";

    EXPECT_EQ(swFlushUART(0, 0, 60000), 0);
    EXPECT_EQ(fake::unread, 0u);
    Backend().running = 0;
    EXPECT_EQ(readUARTLine(0, 0, 60000, line), ERR_UART_NOT_STARTED);
    // The running state is checked even when the time allowed is 0.
    EXPECT_EQ(swFlushUART(0, 0, 0), ERR_UART_NOT_STARTED);
}

TEST_F(DmaUartTest, ALineCompletedAsTheTimeRunsOutIsReadAndEmptyPollsPause)
{
    Running();
    const auto clock = std::make_shared<scripted_uart::FakeClock>();
    SetUartClock(clock);
    struct Restore {
        // The clock set above outlasts the test, so it is reset on every way out of the function.
        ~Restore() { SetUartClock(nullptr); }
    } restore;
    std::string line;
    // The carriage return comes with the one read a time of 0 allows.
    ReceiveText("\r");
    EXPECT_EQ(readUARTLine(0, 0, 0, line), 0);
    EXPECT_EQ(line, "\r");
    // Nothing comes: a pause of 1 ms after every empty poll until the time is up.
    EXPECT_EQ(readUARTLine(0, 0, 5, line), ERR_INTERNAL_ERROR);
    // The five pauses carry the clock from 0 to 5 ms with polls at 0, 1, 2, 3, 4 and 5. The last
    // poll comes when the time is already up, so a line completed during the final pause is still
    // read.
    EXPECT_EQ(clock->sleeps, 5u);
    EXPECT_EQ(std::count(fake::calls.begin(), fake::calls.end(), "poll"), 7) << "one read, then six around the five pauses";
}

TEST_F(DmaUartTest, StartRestartsTheWrapCount)
{
    Running();
    UartFrame frames[2];
    int count = 0;
    Receive({{0x20, 0xFFFFFF00u}});
    ASSERT_EQ(InternalReadDmaUart(0, frames, 2, &count), 0);
    Receive({{0x21, 0x10}});
    ASSERT_EQ(InternalReadDmaUart(0, frames, 2, &count), 0);
    EXPECT_EQ(frames[0].TimeStampHigh, 1u) << "a smaller stamp across two reads is one wrap";
    ASSERT_EQ(InternalStopDmaUart(0, 0), 0);
    ASSERT_EQ(InternalStartDmaUart(0, 0), 0);
    // 0x08 is below the last stamp 0x10, so state kept across the restart would give a high word
    // of 2. Getting 0 shows that both the last stamp and the wrap count were reset.
    Receive({{0x22, 0x08}});
    ASSERT_EQ(InternalReadDmaUart(0, frames, 2, &count), 0);
    EXPECT_EQ(frames[0].TimeStampHigh, 0u);
    EXPECT_EQ(frames[0].TimeStampLow, 0x08u);
}

// ---------------------------------------------------------------------------
// Frame layouts

struct Converted {
    uint32_t byteLow, byteHigh, stampLow, stampHigh;
};

TEST(UartFrameLayouts, StandardByteTimes)
{
    // The borrow case traced: the stamp is 0x1_00000005 and the count 0xFFFFF0 is not below 5, so
    // 1000000 is taken off, giving 0xFFF0BDC5. Its top byte 0xFF joined with the count gives
    // 0xFFFFFFF0, and the high word falls from 1 to 0.
    const struct {
        uint32_t sync;
        uint32_t wraps; // the wrap count before the frame
        uint32_t word0, word1;
        Converted want;
    } cases[] = {
        // The count below the stamp's low part: the stamp's own top byte.
        {kSyncMHzCount, 0, 0x000010 << 8 | 0x55, 0x12345678, {0x12000010, 0, 0x12345678, 0}},
        // At or above it: one second of 1 MHz counts earlier.
        {kSyncMHzCount, 0, 0xFFFFF0u << 8 | 0x55, 0x01000010, {0x00FFFFF0, 0, 0x01000010, 0}},
        // The subtraction borrows from the wrap count.
        {kSyncMHzCount, 1, 0xFFFFF0u << 8 | 0x55, 0x00000005, {0xFFFFFFF0, 0, 0x00000005, 1}},
        // One period of the sample rate (1000 counts) earlier.
        {kSyncSampleCount, 0, 0xFFFFFFu << 8, 0x010003E7, {0x00FFFFFF, 0, 0x010003E7, 0}},
        {kSyncNone, 0, 0x000010 << 8, 0x12345678, {0, 0, 0, 0}},
        // The count equal to the stamp's low part is not below it: one
        // period earlier; one below it keeps the stamp's top byte.
        {kSyncMHzCount, 0, 0x000010 << 8, 0x01000010, {0x00000010, 0, 0x01000010, 0}},
        {kSyncMHzCount, 0, 0x00000F << 8, 0x01000010, {0x0100000F, 0, 0x01000010, 0}},
        {kSyncSampleCount, 0, 0x0003E7 << 8, 0x010003E7, {0x000003E7, 0, 0x010003E7, 0}},
        {kSyncSampleCount, 0, 0x0003E6 << 8, 0x010003E7, {0x010003E6, 0, 0x010003E7, 0}},
    };
    for (const auto& c : cases) {
        // The 1000 is the sample rate and matters only to the kSyncSampleCount cases; the 1 MHz
        // cases subtract a fixed 1000000.
        UartConversion conversion{UartFrameLayout::Standard, c.sync, 1000};
        // For a case with wraps, the state starts one wrap short with the last stamp at its
        // maximum, so the frame's own smaller stamp adds the missing one: wraps 1 starts at 0 and
        // becomes 1. Otherwise the last stamp is 0, and no stamp can be below that.
        UartTimestampState state{c.wraps ? 0xFFFFFFFFu : 0u, c.wraps ? c.wraps - 1 : 0u};
        const UartRawFrame raw{c.word0, c.word1};
        UartFrame frame;
        // A pattern other than 0 tells bytes that were set to 0 from bytes that were never
        // written.
        std::memset(&frame, 0xEE, sizeof frame);
        ASSERT_EQ(ConvertUartFrames(conversion, state, &raw, 1, &frame), 1u);
        EXPECT_EQ(frame.Data, c.word0 & 0xFF);
        EXPECT_EQ(frame.ByteTimeLow, c.want.byteLow) << std::hex << c.word1;
        EXPECT_EQ(frame.ByteTimeHigh, c.want.byteHigh) << std::hex << c.word1;
        EXPECT_EQ(frame.TimeStampLow, c.want.stampLow);
        EXPECT_EQ(frame.TimeStampHigh, c.want.stampHigh);
        EXPECT_EQ(frame.Reserved[0], 0xEE) << "bytes 1-7 are never written";
    }
}

TEST(UartFrameLayouts, DlvSkipsMarkedEntriesButCountsTheirWraps)
{
    // The stamp falls twice: 0x9000 to 0x100 at the marked entry, then 0x100 to 0x50. Were the
    // marked entry skipped before its stamp was counted, 0x50 after 0x9000 would show only one
    // wrap.
    const UartRawFrame raw[] = {{0x31, 0x9000}, {0x80000032u, 0x100}, {0x33, 0x50}, {0x34, 0x60}};
    UartFrame frames[4];
    std::memset(frames, 0xEE, sizeof frames);
    UartTimestampState state;
    const UartConversion conversion{UartFrameLayout::DLV, kSync10MHzCount, 0};
    ASSERT_EQ(ConvertUartFrames(conversion, state, raw, 4, frames), 3u);
    EXPECT_EQ(frames[0].Data, 0x31);
    EXPECT_EQ(frames[0].TimeStampHigh, 0u);
    // The skipped entry leaves no gap: the third raw frame lands in slot 1.
    EXPECT_EQ(frames[1].Data, 0x33);
    EXPECT_EQ(frames[1].TimeStampLow, 0x50u);
    EXPECT_EQ(frames[1].TimeStampHigh, 2u) << "0x100 after 0x9000 and 0x50 after 0x100";
    EXPECT_EQ(frames[2].TimeStampHigh, 2u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(frames[i].ByteTimeLow, 0u);
        EXPECT_EQ(frames[i].ByteTimeHigh, 0u);
    }

    // Without a counting time base nothing is skipped.
    std::memset(frames, 0xEE, sizeof frames);
    const UartConversion none{UartFrameLayout::DLV, kSyncNone, 0};
    ASSERT_EQ(ConvertUartFrames(none, state, raw, 4, frames), 4u);
    // Bit 31 is ignored with kSyncNone, so the marked entry is delivered, and its data is just the
    // low byte of 0x80000032.
    EXPECT_EQ(frames[1].Data, 0x32);
    EXPECT_EQ(frames[1].TimeStampLow, 0u);
    EXPECT_EQ(frames[1].TimeStampHigh, 0u);
}

} // namespace
