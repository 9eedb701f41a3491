/*
 * Drives a board's one DMA UART by means of flags on its back end: open, started, running and
 * stopped decide which calls go through. Open sets up the frame ring, start sets the DMA going,
 * and the converted read polls the ring, converts and releases, while the raw read leaves
 * releasing to a separate call. readUARTLine and swFlushUART loop over the converted read, timed
 * by an exchangeable clock behind a mutex. The channel settings sit in the shared BoardProps
 * record, from which the read also takes the sync counter and the sample rate. The flags and the
 * time-stamp state have no lock of their own here.
 */
#include "ApiMainUart.h"

#include "ApiErrorCodes.h"
#include "RTuart.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "source_tag.h"

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

ORVAN_SOURCE_TAG();

namespace {

// Raw frames of the UART ring set up by every open.
constexpr uint32_t kUartRingFrames = 262144;
// The channel argument of start and stop that means every channel.
constexpr int kAllUartChannels = -1;

// Dereferences the board pointer untested, so the board must be known to exist. The workers below
// run CheckBoardOpen first; InternalInitDmaUart leaves that to its caller.
OrvanBoard& BoardObject(int board) { return *OrvanBoardMgr::Instance().getBoard(board); }
orvan::UartBackend& Uart(int board) { return BoardObject(board).getUartBackend(); }

// Frame conversion and the sync counter set-up both take their layout from here, so the two agree
// on the same board.
UartFrameLayout LayoutOf(int board)
{
    return BoardObject(board).isDLVBoard() ? UartFrameLayout::DLV : UartFrameLayout::Standard;
}

// The board checks, then the open UART.
int32_t CheckUartOpen(int board)
{
    // The board check has to come first: reading the open flag goes through the board object.
    const int32_t rc = CheckBoardOpen(board);
    if (rc != ERR_NONE)
        return rc;
    return Uart(board).open ? ERR_NONE : ERR_UART_NOT_OPEN;
}

// The answer of a ring poll that did not succeed.
int32_t PollFailure(int32_t status)
{
    // The three ring conditions keep codes of their own so that a caller can tell them apart; any
    // other status becomes the internal error.
    switch (status) {
    case ApiFifoFull:
        return ERR_STATUS_FIFO_FULL;
    case ApiOverwrite:
        return ERR_STATUS_OVERWRITE;
    case ApiUartIntError:
        return ERR_STATUS_INT;
    default:
        return ERR_INTERNAL_ERROR;
    }
}

// The raw frames a successful poll names, or null when they do not lie
// inside the frame memory (the poll's range is not trusted blindly).
const UartRawFrame* PolledFrames(orvan::UartBackend& uart, uint32_t first, uint32_t count)
{
    const orvan::AsyncFrameMemory& memory = uart.frameMemory();
    // Subtracting only after first is known to be in range avoids the 32-bit wrap that first +
    // count could have. With 262144 frames and first at 262140, a count of 4 passes and a count of
    // 5 is refused.
    if (!memory.isAllocated() || first > memory.frameCount || count > memory.frameCount - first)
        return nullptr;
    return static_cast<const UartRawFrame*>(memory.data()) + first;
}

// The pause after a poll that found nothing: the line reads run under the
// API mutex and would otherwise spin on the ring.
constexpr uint32_t kEmptyPollPauseMs = 1;

// Built on the steady clock, so a change of the system time neither cuts a wait short nor
// stretches it.
class SteadyUartClock : public IfUartClock {
public:
    uint64_t NowNs() override
    {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
    }
    void SleepMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

std::mutex& ClockMutex()
{
    // A local static is built on first use, which makes the mutex usable even while other files'
    // globals are still being initialised.
    static std::mutex mutex;
    return mutex;
}

// Hands out the slot itself, not a copy; hold ClockMutex while touching it.
std::shared_ptr<IfUartClock>& ClockSlot()
{
    static std::shared_ptr<IfUartClock> clock = std::make_shared<SteadyUartClock>();
    return clock;
}

// The cast comes before the multiplication because nanoseconds soon outgrow 32 bits: 5000 ms is
// already 5,000,000,000 ns.
uint64_t DeadlineNs(IfUartClock& clock, uint32_t ms) { return clock.NowNs() + static_cast<uint64_t>(ms) * 1000000u; }

} // namespace

// The caller gets its own reference, so a wait in progress keeps a living clock even when
// SetUartClock swaps the slot meanwhile.
std::shared_ptr<IfUartClock> UartClock()
{
    std::lock_guard<std::mutex> lock(ClockMutex());
    return ClockSlot();
}

void SetUartClock(std::shared_ptr<IfUartClock> clock)
{
    std::lock_guard<std::mutex> lock(ClockMutex());
    // The replaced clock may be destroyed right here with the mutex held, so a clock's destructor
    // must not call UartClock or SetUartClock.
    ClockSlot() = clock ? std::move(clock) : std::make_shared<SteadyUartClock>();
}

int32_t InternalInitDmaUart(int nBoardNo)
{
    const int32_t status = Uart(nBoardNo).setBackend();
    return status == ApiSuccess ? static_cast<int32_t>(ERR_NONE) : static_cast<int32_t>(ERR_INVALID_IOCTL);
}

int32_t InternalOpenDmaUart(int nBoardNo)
{
    const int32_t check = CheckBoardOpen(nBoardNo);
    if (check != ERR_NONE)
        return check;
    orvan::UartBackend& uart = Uart(nBoardNo);
    // Leaving before the flags are touched keeps a second open from resetting a channel that is
    // already receiving.
    if (uart.open)
        return ERR_NONE;
    int32_t rc = ERR_NONE;
    // The ring size goes in before the memory is configured. The memory is then tested as well as
    // the status, because the reads point straight into it.
    BoardObject(nBoardNo).setUartFrameCount(kUartRingFrames);
    if (uart.configureMemory() != ApiSuccess || !uart.frameMemory().isAllocated())
        rc = ERR_BUFFER_NOT_ASSIGNED;
    else if (uart.start() != ApiSuccess)
        rc = ERR_INVALID_IOCTL;
    else
        uart.open = 1;
    // Reached after a failure too: open then stays unset, and CheckUartOpen turns later starts and
    // stops away.
    uart.started = 0;
    uart.running = 0;
    uart.stopped = 1;
    return rc;
}

int32_t InternalCloseDmaUart(int nBoardNo)
{
    const int32_t check = CheckBoardOpen(nBoardNo);
    if (check != ERR_NONE)
        return check;
    orvan::UartBackend& uart = Uart(nBoardNo);
    if (uart.started)
        uart.dmaStop();
    uart.started = 0;
    uart.running = 0;
    uart.stopped = 1;
    // When the device refuses, open stays set although reception is already marked as stopped, so
    // the close can be repeated or the channel started again.
    if (DevUartNoOperation(BoardObject(nBoardNo).getDeviceHandle()) != ApiSuccess)
        return ERR_INVALID_IOCTL;
    uart.open = 0;
    return ERR_NONE;
}

int32_t InternalStartDmaUart(int nBoardNo, int nChannelNo)
{
    const int32_t check = CheckUartOpen(nBoardNo);
    if (check != ERR_NONE)
        return check;
    if (nChannelNo != kAllUartChannels && nChannelNo != 0)
        return ERR_INVALID_CHANNEL_NO;
    orvan::UartBackend& uart = Uart(nBoardNo);
    // The two forms look at different flags: -1 is already satisfied when the UART is not stopped,
    // 0 when the channel is started. After a fresh open stopped is 1 and started is 0, so either
    // form goes on to start the DMA.
    if ((nChannelNo == kAllUartChannels && !uart.stopped) || (nChannelNo == 0 && uart.started))
        return ERR_NONE;
    if (uart.dmaStart() != ApiSuccess)
        return ERR_INVALID_IOCTL;
    // The flags change only once the DMA runs, so a refused start leaves the earlier state. The
    // time-stamp pair is what the converted read carries from call to call; values of an earlier
    // run must not flow into this one.
    uart.running = 1;
    uart.stopped = 0;
    uart.lastTimestamp = 0;
    uart.wrapCount = 0;
    uart.started = 1;
    return ERR_NONE;
}

int32_t InternalStopDmaUart(int nBoardNo, int nChannelNo)
{
    const int32_t check = CheckUartOpen(nBoardNo);
    if (check != ERR_NONE)
        return check;
    if (nChannelNo != kAllUartChannels && nChannelNo != 0)
        return ERR_INVALID_CHANNEL_NO;
    orvan::UartBackend& uart = Uart(nBoardNo);
    // Stopping an idle UART counts as success and does not reach the device.
    if (!uart.running || (nChannelNo == 0 && !uart.started))
        return ERR_NONE;
    if (uart.dmaStop() != ApiSuccess)
        return ERR_INVALID_IOCTL;
    // The board's one channel: stopping it or all of them leaves none started.
    uart.started = 0;
    // With running cleared, both read functions answer ERR_UART_NOT_STARTED, so frames still in
    // the ring are not handed out after a stop.
    uart.running = 0;
    uart.stopped = 1;
    return ERR_NONE;
}

// Polls the ring for one range, converts it in place into the caller's array, saves the time-stamp
// state and only then gives the raw frames back.
int32_t InternalReadDmaUart(int nBoardNo, UartFrame* pFrames, int nMaxFrameCount, int* nRealFrameCount)
{
    // Before the library is started there is no board to ask about: the
    // caller's outputs stay as they were.
    if (!OrvanBoardMgr::Exists())
        return CheckBoardOpen(nBoardNo);
    // Zeroed ahead of the checks, so an error return below reports no frames.
    if (nRealFrameCount)
        *nRealFrameCount = 0;
    const int32_t check = CheckBoardOpen(nBoardNo);
    if (check != ERR_NONE)
        return check;
    orvan::UartBackend& uart = Uart(nBoardNo);
    if (!uart.running)
        return ERR_UART_NOT_STARTED;
    // A poll limit of 0 means no limit, which no caller's array can take:
    // a count of 0 or less reads nothing.
    if (nMaxFrameCount <= 0 || !pFrames)
        return ERR_NONE;
    uint32_t first = 0;
    uint32_t count = 0;
    // The cast cannot turn a negative limit into a huge one, since counts of 0 or less have
    // already returned.
    const int32_t status = uart.pollFrames(&first, &count, static_cast<uint32_t>(nMaxFrameCount));
    if (status != ApiSuccess)
        return PollFailure(status);
    if (count > 0) {
        // A range outside the memory ends the call before anything is consumed.
        const UartRawFrame* raw = PolledFrames(uart, first, count);
        if (!raw)
            return ERR_INTERNAL_ERROR;
        const BOARD_PROP& record = BoardProps[nBoardNo];
        UartConversion conversion;
        conversion.layout = LayoutOf(nBoardNo);
        conversion.syncCounter = static_cast<uint32_t>(record.channels.uart[0].SyncCounter);
        conversion.samplesPerSecond = static_cast<uint64_t>(record.AcqProp.SampleRate);
        // The state travels by copy: taken from the back end, advanced by the conversion and
        // written back, so time stamps continue across calls.
        UartTimestampState state{uart.lastTimestamp, uart.wrapCount};
        const uint32_t produced = ConvertUartFrames(conversion, state, raw, count, pFrames);
        uart.lastTimestamp = state.lastTimestamp;
        uart.wrapCount = state.wrapCount;
        // The caller gets the number of converted frames, whereas the release below uses the
        // number of raw frames polled; keep the two apart.
        if (nRealFrameCount)
            *nRealFrameCount = static_cast<int>(produced);
    }
    // A channel marked stopped while still running stays readable until a poll finds the ring
    // empty. Then running drops, and the next read answers ERR_UART_NOT_STARTED.
    if (uart.stopped && count == 0)
        uart.running = 0;
    // Comes after the conversion because raw points into the ring, and released frames may be
    // overwritten.
    if (count > 0)
        uart.consumeFrames(count);
    return ERR_NONE;
}

int32_t InternalReadDmaUartRawFrame(int nBoardNo, UartRawFrame** pFrames, int* nRealFrameCount)
{
    if (!pFrames || !nRealFrameCount)
        return ERR_PARAM_INVALID;
    *nRealFrameCount = 0;
    const int32_t check = CheckBoardOpen(nBoardNo);
    if (check != ERR_NONE)
        return check;
    orvan::UartBackend& uart = Uart(nBoardNo);
    if (!uart.running)
        return ERR_UART_NOT_STARTED;
    uint32_t first = 0;
    uint32_t count = 0;
    const int32_t status = uart.pollFrames(&first, &count, 0);
    // Only the three ring conditions are reported, and they leave *pFrames as it was. Another
    // failed poll looks like an empty ring: a null pointer, a count of 0 and ERR_NONE, unlike the
    // converted read, which answers ERR_INTERNAL_ERROR.
    if (status == ApiFifoFull || status == ApiOverwrite || status == ApiUartIntError)
        return PollFailure(status);
    *pFrames = nullptr;
    if (status != ApiSuccess || count == 0)
        return ERR_NONE;
    const UartRawFrame* raw = PolledFrames(uart, first, count);
    if (!raw)
        return ERR_INTERNAL_ERROR;
    *pFrames = const_cast<UartRawFrame*>(raw);
    *nRealFrameCount = static_cast<int>(count);
    return ERR_NONE;
}

int32_t InternalFreeDmaUartRawFrame(int nBoardNo, int nFrameCount)
{
    // Only the board is checked, not running, so borrowed frames can still be given back after a
    // stop.
    const int32_t check = CheckBoardOpen(nBoardNo);
    if (check != ERR_NONE)
        return check;
    // A negative count would reach the driver as a huge one.
    if (nFrameCount < 0)
        return ERR_PARAM_INVALID;
    return Uart(nBoardNo).consumeFrames(static_cast<uint32_t>(nFrameCount)) == ApiSuccess
               ? static_cast<int32_t>(ERR_NONE)
               : static_cast<int32_t>(ERR_STATUS_INT);
}

int32_t InternalWriteDmaUart(int nBoardNo, int nChannelNo, UartFrame* pFrames, int nFrameCount, int* nRealFrameCount)
{
    int written = 0;
    if (!OrvanBoardMgr::Exists())
        return CheckBoardOpen(nBoardNo);
    if (nRealFrameCount)
        *nRealFrameCount = 0;
    const int32_t check = CheckBoardOpen(nBoardNo);
    if (check != ERR_NONE)
        return check;
    if (nChannelNo != 0)
        return ERR_INVALID_CHANNEL_NO;
    orvan::UartBackend& uart = Uart(nBoardNo);
    if (!uart.running)
        return ERR_UART_NOT_STARTED;
    // A null array is accepted when there is nothing to send: the loop does not run and the call
    // succeeds with 0 written.
    if (!pFrames && nFrameCount > 0)
        return ERR_PARAM_INVALID;
    int32_t rc = ERR_NONE;
    // The counter lives outside the loop so that it survives the break. If the third of five bytes
    // is refused, written is 2 and the result is ERR_TIMEOUT.
    for (; written < nFrameCount; ++written) {
        if (uart.writeByte(static_cast<uint32_t>(nChannelNo), pFrames[written].Data) != ApiSuccess) {
            rc = ERR_TIMEOUT;
            break;
        }
    }
    if (nRealFrameCount)
        *nRealFrameCount = written;
    return rc;
}

namespace {

// The fields the DMA-UART calls exchange with the channel record.
void CopyDmaUartFields(BOARD_UART_CHANNEL_PROP& to, const BOARD_UART_CHANNEL_PROP& from)
{
    // Serves the getter and the setter alike. Mode, the receiver dynamic and the sentence fields
    // are not copied, so the setter keeps them in the record and the getter leaves them alone in
    // the caller's structure.
    to.Used = from.Used;
    to.BaudRate = from.BaudRate;
    to.Reserved1 = from.Reserved1;
    to.Reserved2 = from.Reserved2;
    to.Reserved3 = from.Reserved3;
    to.SyncCounter = from.SyncCounter;
}

int32_t CheckUartChannelZero(int board, int channel)
{
    // Unlike start and stop, the property calls take no -1: settings belong to channel 0 alone.
    const int32_t check = CheckUartOpen(board);
    if (check != ERR_NONE)
        return check;
    return channel == 0 ? ERR_NONE : ERR_INVALID_CHANNEL_NO;
}

} // namespace

int32_t InternalGetChannelPropDmaUart(int nBoardNo, int nChannelNo, BOARD_UART_CHANNEL_PROP* pProp)
{
    const int32_t check = CheckUartChannelZero(nBoardNo, nChannelNo);
    if (check != ERR_NONE)
        return check;
    if (!pProp)
        return ERR_PARAM_INVALID;
    // Answers from the stored record without asking the device.
    CopyDmaUartFields(*pProp, BoardProps[nBoardNo].channels.uart[0]);
    return ERR_NONE;
}

int32_t InternalSetChannelPropDmaUart(int nBoardNo, int nChannelNo, const BOARD_UART_CHANNEL_PROP* pProp)
{
    const int32_t check = CheckUartChannelZero(nBoardNo, nChannelNo);
    if (check != ERR_NONE)
        return check;
    if (!pProp)
        return ERR_PARAM_INVALID;
    orvan::UartBackend& uart = Uart(nBoardNo);
    if (uart.started)
        return ERR_UART_ALREADY_STARTED;
    BOARD_UART_CHANNEL_PROP& stored = BoardProps[nBoardNo].channels.uart[0];
    // The record takes the new fields before the device is configured, so the getter shows them
    // even when one of the steps below ends in an error.
    CopyDmaUartFields(stored, *pProp);
    try {
        // The rate lookup sits inside the try so that an exception from it ends in the same error
        // code as a refusal by the device.
        if (uart.configureBaud(orvan::UartBaudRateToIndex(stored.BaudRate)) != ApiSuccess)
            throw std::runtime_error("Cannot configure UART (Baud).");
    } catch (const std::exception& error) {
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "InternalSetChannelPropDmaUart", "", error.what());
        return ERROR_UART_BAUD_RATE_NOT_VALID;
    }
    if (ConfigureUartSyncCounter(uart, LayoutOf(nBoardNo), static_cast<uint32_t>(stored.SyncCounter)) != ERR_NONE)
        return ERROR_UART_SYNCCOUNTER_NOT_VALID;
    return ERR_NONE;
}

int32_t ConfigureUartSyncCounter(orvan::UartBackend& uart, UartFrameLayout layout, uint32_t syncCounter)
{
    try {
        // The layout picks the code table; a negative code means that the value has no hardware
        // counterpart. The exceptions are local: both failures meet in the one handler that logs
        // them.
        const int32_t code = layout == UartFrameLayout::DLV ? SyncCounterCodeDLV(syncCounter)
                                                            : SyncCounterCodeStandard(syncCounter);
        if (code < 0)
            throw std::runtime_error("Invalid SyncCounter " + std::to_string(syncCounter));
        if (uart.configureCounter(static_cast<uint32_t>(code)) != ApiSuccess)
            throw std::runtime_error("Unable to configure UART (SyncCounter)");
    } catch (const std::exception& error) {
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "ConfigureUartSyncCounter", "", error.what());
        return ERR_INTERNAL_ERROR;
    }
    return ERR_NONE;
}

int32_t readUARTLine(int nBoardNo, int chn_no, uint32_t to_ms, std::string& sLine)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int nBoardNo = %d,", nBoardNo);
        args.AppendFormat(" uint32 to_ms = %d,", to_ms);
        args.AppendFormat(" std::string sLine = '%s',", sLine.c_str());
    }
    ORVAN_LOG_SCOPE("readUARTLine", args.c_str());
    (void)chn_no; // the board's one channel
    // Cleared at once, so what the caller finds after an error or a timeout is the part of the
    // line read so far.
    sLine.clear();
    // One clock is kept for the whole call, because a deadline from one clock means nothing on
    // another.
    const std::shared_ptr<IfUartClock> clock = UartClock();
    const uint64_t deadline = DeadlineNs(*clock, to_ms);
    for (;;) {
        UartFrame frame{};
        int count = 0;
        // Frames are taken one at a time so that bytes behind the carriage return stay in the ring
        // for the next call.
        const int32_t rc = InternalReadDmaUart(nBoardNo, &frame, 1, &count);
        if (rc != ERR_NONE) {
            ORVAN_LOG_RESULT(rc);
            return rc;
        }
        if (count > 0)
            sLine.push_back(static_cast<char>(frame.Data));
        // A complete line is read, however late its carriage return came.
        if (!sLine.empty() && sLine.back() == '\r')
            return ERR_NONE;
        // With no time left the line ends after this one read.
        if (clock->NowNs() >= deadline)
            return ERR_INTERNAL_ERROR;
        // Pauses only when nothing came, so waiting bytes are read without delay.
        if (count == 0)
            clock->SleepMs(kEmptyPollPauseMs);
    }
}

int32_t swFlushUART(int boardno, int chn_no, uint32_t to_ms)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int boardno = %d,", boardno);
        args.AppendFormat(" int chn_no = %d,", chn_no);
        args.AppendFormat(" uint32 to_ms = %d,", to_ms);
    }
    ORVAN_LOG_SCOPE("swFlushUART", args.c_str());
    constexpr int kBatch = 4096;
    // Static, to keep 4096 frames off the stack, and per thread, so that flushes in different
    // threads do not share the buffer.
    static thread_local UartFrame scratch[kBatch];
    const std::shared_ptr<IfUartClock> clock = UartClock();
    const uint64_t deadline = DeadlineNs(*clock, to_ms);
    for (;;) {
        int count = 0;
        const int32_t rc = InternalReadDmaUart(boardno, scratch, kBatch, &count);
        if (rc != ERR_NONE) {
            ORVAN_LOG_RESULT(rc);
            return rc;
        }
        // A short batch means the ring ran empty. If 10000 frames wait and each converts, the
        // batches are 4096, 4096 and 1808, and the last one ends the loop. The deadline matters
        // only while full batches keep coming.
        if (count != kBatch || clock->NowNs() >= deadline)
            return ERR_NONE;
    }
}
