/*
 * Carries device operations to the back end active for the calling thread, the driver or a
 * simulation, while opening and closing go straight to the PCI layer. Most functions take a device
 * handle and forward it; the Board functions take an index and look the handle up in BoardProps.
 * I2C adds state of its own: a successful clock selection through DevRegWrite is remembered per
 * thread, and a start write that finds the clock taken replays it. The multi-byte transfers use
 * whole runs when the driver's own byte operations are active, and single bytes otherwise.
 */
#include "orvan_dev.h"

#include "ApiErrorCodes.h"
#include "logging.h"
#include "orvan_board_prop.h"
#include "orvan_dev_backend.h"
#include "orvan_dev_transport.h"
#include "orvan_dma_buffer.h"
#include "orvan_pci_ioctl.h"
#include "source_tag.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <thread>

ORVAN_SOURCE_TAG();

namespace {

void LogDevError(int32_t level, const char* message, const char* function, const char* args)
{
    ORVAN_LOG_ONCE(level, function, args, message);
}

// Looked up anew for each operation, since the choice can differ between threads and change
// between calls. Functions that need several entries keep one reference, so that they stay on one
// table throughout.
const DevBackend& Backend() { return DevActiveBackend(); }

// The I2C clock-source selection: a write of BAR 1 offset 0x50 with bits
// 16 to 27 set takes the clock source of the chosen bus for the calling
// thread. Another client that takes it before this thread's start
// condition leaves that start answering 786; the start then takes the
// clock source again (it waits until the other's transaction ends) and
// tries once more. The pauses, growing and of varying length from the
// second try on, keep two clients from taking it from each other in turn.
constexpr uint32_t kClockBar = 1;
constexpr uint32_t kClockOffset = 0x50;
constexpr uint32_t kClockBits = 0x0FFF0000u;
constexpr int32_t kApiI2CClocksourceNotOwned = 786;
// Bounds the retries. The first has no pause, the next 19 ask for less than 0.1 ms up to less than
// 1.9 ms, and the remaining 180 for less than 2 ms each, so the requested pauses add up to less
// than 379 ms.
constexpr int kClockRetakes = 200;

// The last clock selection that succeeded on this thread. There is one per thread, not one per
// board, so selecting on a second handle replaces the first.
struct ClockTaken {
    uint32_t handle = 0;
    uint32_t value = 0;
    bool valid = false;
};
thread_local ClockTaken t_clockTaken;

void PauseBeforeRetake(int retake)
{
    if (retake == 0)
        return;
    // One generator per thread needs no lock, and seeding it from the thread id makes threads tend
    // to draw different pauses instead of retrying in step.
    thread_local std::minstd_rand jitter(
        static_cast<uint32_t>(std::hash<std::thread::id>()(std::this_thread::get_id())));
    // Retake 1 sleeps 0 to 99 microseconds, retake 5 sleeps 0 to 499, and from retake 20 on the
    // range stays at 0 to 1999.
    const int limit = std::min(retake, 20) * 100; // up to 2 ms
    std::this_thread::sleep_for(std::chrono::microseconds(jitter() % static_cast<uint32_t>(limit)));
}

} // namespace

// On success the handle is stored in the record if one is given, and it stays open until
// DevDeviceClose. With a null record the handle is not handed back. On failure the record is left
// untouched.
int32_t DevDeviceOpen(int32_t deviceNumber, const char* /*text*/, BOARD_PROP* record)
{
    const uint32_t handle = PciOpenDevice(deviceNumber);
    if (!IsValidDeviceHandle(handle)) {
        // The error text and arguments are built only when a record of this level is wanted.
        if (LogRecordWanted(LOG_LEVEL_KERNEL)) {
            char error[256];
            PciFormatLastError(error, sizeof error);
            LogArgBuffer args;
            args.AppendFormat(" int nDevice = %d,", deviceNumber);
            const std::string text = std::string("open device: ") + error;
            ORVAN_LOG_ONCE(LOG_LEVEL_KERNEL, "DevDeviceOpen", args.c_str(), text.c_str());
        }
        return ApiInvalidDeviceInfo;
    }
    if (record)
        record->handle = handle;
    // The driver keeps it per board; a driver that does not know the
    // request leaves the check as it was.
    orvan_ioctl_packet hangCheck;
    // Clears the whole packet, so that the fields not set below reach the driver as zero and not
    // as leftover stack contents.
    std::memset(&hangCheck, 0, sizeof hangCheck);
    hangCheck.kind = IOCTL_DATA_VALUES;
    hangCheck.data.values[0] = static_cast<uint32_t>(DevI2CHangCheckMs());
    (void)PciIoctlGeneric(handle, ORVAN_I2C_SET_HANGCHECK_TIMEOUT, hangCheck);
    return ApiSuccess;
}

namespace {
std::atomic<int32_t> g_i2cHangCheckMs{kDevI2CHangCheckDefaultMs};
} // namespace

// Only stores the number, with negatives turned into 0, so -5 becomes 0. DevDeviceOpen sends it to
// the driver, so a board that is already open is not told of the change here.
void DevSetI2CHangCheckMs(int32_t milliseconds) { g_i2cHangCheckMs = milliseconds < 0 ? 0 : milliseconds; }
int32_t DevI2CHangCheckMs() { return g_i2cHangCheckMs; }

int32_t DevDeviceClose(uint32_t handle)
{
    PciCloseDevice(handle);
    return ApiSuccess;
}

int32_t DevRegRead(uint32_t handle, uint32_t bar, uint32_t offset, uint32_t* value)
{
    return Backend().regRead(handle, bar, offset, value);
}

int32_t DevRegWrite(uint32_t handle, uint32_t bar, uint32_t offset, uint32_t value)
{
    const int32_t status = Backend().regWrite(handle, bar, offset, value);
    // Only a selection that succeeded is worth replaying. A value of 0x00010000 has a clock bit
    // and is remembered; 0x00001234 has none and leaves the earlier selection standing.
    if (bar == kClockBar && offset == kClockOffset && (value & kClockBits) != 0 && status == ApiSuccess)
        t_clockTaken = {handle, value, true};
    return status;
}

// Still a full register write, with the upper 24 bits zero: 0x1234 is written as 0x34. The clock
// bits lie above the mask, so a byte write never changes the remembered selection.
int32_t DevRegWriteByte(uint32_t handle, uint32_t bar, uint32_t offset, uint32_t value)
{
    return DevRegWrite(handle, bar, offset, value & 0xFFu);
}

int32_t DevReadByteI2C(uint32_t handle, uint8_t* data, bool start, bool stop)
{
    // A read cannot open a transaction: on I2C the byte after a start condition is the address,
    // which the master writes. The call is refused whatever stop says, and data stays untouched.
    if (start) {
        LogDevError(LOG_LEVEL_ERROR, "Invalid combination of bStart and bStop", "DevReadByteI2C", "");
        return ApiInvalidValue;
    }
    const DevBackend& backend = Backend();
    return stop ? backend.i2cReadByteNoStartStop(handle, data) : backend.i2cReadByteNoStartNoStop(handle, data);
}

namespace {

// After a start write answered status: while another client holds the
// clock source this thread selected, takes it again and writes once more.
int32_t RetakeClockForStart(uint32_t handle, uint8_t data, int32_t status)
{
    const DevBackend& backend = Backend();
    // The replay below goes through the table and not through DevRegWrite, so the remembered
    // selection stays as it was. The handle comparison in the loop keeps one board's selection
    // from being written to another.
    const ClockTaken taken = t_clockTaken;
    for (int retake = 0;
         status == kApiI2CClocksourceNotOwned && taken.valid && taken.handle == handle && retake < kClockRetakes;
         ++retake) {
        PauseBeforeRetake(retake);
        // If the selection itself fails, the caller gets the status of the last start write, not
        // that of this register write.
        if (backend.regWrite(handle, kClockBar, kClockOffset, taken.value) != ApiSuccess)
            break;
        status = backend.i2cWriteByteStartNoStop(handle, data);
    }
    return status;
}

} // namespace

int32_t DevWriteByteI2C(uint32_t handle, uint8_t data, bool start, bool stop)
{
    // No back-end operation sends a start and a stop around one byte, so the combination is
    // refused before anything reaches the bus.
    if (start && stop)
        return ApiInvalidValue;
    const DevBackend& backend = Backend();
    // Only a start is tried again; the status of a later byte goes to the caller as it is.
    if (start)
        return RetakeClockForStart(handle, data, backend.i2cWriteByteStartNoStop(handle, data));
    return stop ? backend.i2cWriteByteNoStartStop(handle, data) : backend.i2cWriteByteNoStartNoStop(handle, data);
}

int32_t DevBoardReset(uint32_t handle) { return Backend().boardReset(handle); }

// Back ends answer in 64 bits and only the low 32 are kept, so 0xFFFFFFFF comes out as -1. The
// value is written on success only, and a null pointer is allowed.
int32_t DevGetParam(uint32_t handle, uint32_t id, int32_t* value)
{
    uint64_t wide = 0;
    const int32_t status = Backend().paramGet(handle, id, &wide);
    if (status == ApiSuccess && value)
        *value = static_cast<int32_t>(wide);
    return status;
}

int32_t DevGetParamPtr(uint32_t handle, uint32_t id, uint64_t* address)
{
    uint64_t wide = 0;
    const int32_t status = Backend().paramGetPtr(handle, id, &wide);
    if (status == ApiSuccess && address)
        *address = wide;
    return status;
}

int32_t DevSetParam(uint32_t handle, uint32_t id, int32_t value) { return Backend().paramSet(handle, id, value); }

// Answers success for any handle and id without calling the back end; the only effect is the log
// record.
int32_t DevParamNoOperation(uint32_t handle, uint32_t id)
{
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        LogArgBuffer args;
        args.AppendFormat(" uint32 hDevice = 0x%08X, uint32 nParamId = %u,", handle, id);
        ORVAN_LOG_ONCE(LOG_LEVEL_FUNC, "DevParamNoOperation", args.c_str(), "Call");
    }
    return ApiSuccess;
}

int32_t DevDmaBufferInit(uint32_t handle, uint64_t address, uint32_t scanSize, uint32_t blockSize,
                         uint32_t blockCount)
{
    return Backend().dmaBufferInit(handle, address, scanSize, blockSize, blockCount);
}

// Opening maps to the table's dmaAlloc and closing to its dmaPartialClose, so look for those two
// entries when following a call into a back end.
int32_t DevDmaOpen(uint32_t handle) { return Backend().dmaAlloc(handle); }
int32_t DevDmaStart(uint32_t handle) { return Backend().dmaStart(handle); }
int32_t DevDmaClose(uint32_t handle) { return Backend().dmaPartialClose(handle); }
int32_t DevDmaClearOverflow(uint32_t handle) { return Backend().dmaClearOverflow(handle); }

int32_t DevAcqInitStart(uint32_t handle) { return Backend().acqInitStart(handle); }
int32_t DevAcqGenerateStartSig(uint32_t handle) { return Backend().acqGenerateStartSig(handle); }
int32_t DevAcqStart(uint32_t handle) { return Backend().acqStart(handle); }
int32_t DevAcqGenerateStopSig(uint32_t handle) { return Backend().acqGenerateStopSig(handle); }
int32_t DevAcqFinishStop(uint32_t handle) { return Backend().acqFinishStop(handle); }

// Takes a board index, unlike the neighbouring calls that take a handle. The handle comes from the
// record, so the board must have been opened into BoardProps before.
int32_t DevBufferGetAvailSamples(int board, int32_t* count)
{
    if (!IsBoardRecordIndex(board))
        return ApiFailed;
    return Backend().bufferGetAvailSamples(BoardProps[board].handle, count);
}

int32_t DevBufferWaitAvailSamples(int board, int32_t* count)
{
    if (!IsBoardRecordIndex(board))
        return ApiFailed;
    return Backend().bufferWaitAvailSamples(BoardProps[board].handle, count);
}

int32_t DevBufferSetFreeSamples(uint32_t handle, int32_t count) { return Backend().bufferSetFreeSamples(handle, count); }

int32_t DevBufferGetCurStartPos(uint32_t handle, uint64_t* position)
{
    return Backend().bufferGetCurStartPos(handle, position);
}

// A frameSize of 16 words is passed on as 64 bytes. The buffer is handed over by address only, so
// its owner must keep it alive while the channel uses it.
int32_t DevAsyncConfigureMemory(uint32_t handle, uint32_t channel, const orvan::AsyncFrameMemory& memory)
{
    // Frame sizes travel in bytes; the memory counts 32-bit words.
    return Backend().asyncConfigureMemory(handle, channel, reinterpret_cast<uintptr_t>(memory.buffer),
                                          memory.frameSize * 4u, memory.frameCount);
}

int32_t DevAsyncDmaStart(uint32_t handle, uint32_t channel) { return Backend().asyncDmaStart(handle, channel); }
int32_t DevAsyncDmaStop(uint32_t handle, uint32_t channel) { return Backend().asyncDmaStop(handle, channel); }

int32_t DevAsyncPollFrames(uint32_t handle, uint32_t channel, uint32_t* first, uint32_t* count, uint32_t maximum)
{
    // Polling into locals keeps the caller's values unchanged when the request fails and lets
    // either pointer be null.
    uint32_t start = 0;
    uint32_t available = 0;
    const int32_t status = Backend().asyncPollFrames(handle, channel, &start, &available);
    if (status != ApiSuccess)
        return status;
    if (first)
        *first = start;
    // A maximum of 0 means no limit: with 10 frames available, 4 reports 4 and 0 reports 10. The
    // cap trims only the reported number; frames are given back separately through
    // DevAsyncConsumeFrames.
    if (count)
        *count = maximum == 0 ? available : std::min(maximum, available);
    return ApiSuccess;
}

int32_t DevAsyncConsumeFrames(uint32_t handle, uint32_t channel, uint32_t count)
{
    return Backend().asyncConsumeFrames(handle, channel, count);
}

int32_t DevAsyncSetBackendCan(uint32_t handle, uint32_t channel, uint32_t argument)
{
    return Backend().asyncSetBackendCan(handle, channel, argument);
}

int32_t DevAsyncSetBackendUart(uint32_t handle, uint32_t channel) { return Backend().asyncSetBackendUart(handle, channel); }

int32_t DevCanConfigureChannel(uint32_t handle, uint32_t channel, uint32_t canChannel,
                               const DevCanConfiguration& configuration)
{
    // Counters 0, 1 and 2 pass; 3 and above are refused here, before the back end is called.
    if (configuration.counter > 2)
        return ApiCANBadCounter;
    return Backend().canConfigureChannel(handle, channel, canChannel, configuration);
}

int32_t DevCanStartChannel(uint32_t handle, uint32_t channel, uint32_t canChannel)
{
    return Backend().canStartChannel(handle, channel, canChannel);
}

int32_t DevCanStopChannel(uint32_t handle, uint32_t channel, uint32_t canChannel)
{
    return Backend().canStopChannel(handle, channel, canChannel);
}

int32_t DevCanSendFrame(uint32_t handle, uint32_t channel, const BOARD_CAN_FRAME& frame)
{
    return Backend().canSendFrame(handle, channel, frame);
}

int32_t DevUartConfigureBaud(uint32_t handle, uint32_t channel, uint32_t baud)
{
    return Backend().uartConfigureBaud(handle, channel, baud);
}

int32_t DevUartConfigureCounter(uint32_t handle, uint32_t channel, uint32_t counter)
{
    return Backend().uartConfigureCounter(handle, channel, counter);
}

int32_t DevUartGetConfiguration(uint32_t handle, uint32_t channel, uint32_t* baud, uint32_t* counter)
{
    // Stand in for a null argument, so a caller can ask for one value alone while the back end
    // still gets two valid pointers.
    uint32_t scratchBaud = 0;
    uint32_t scratchCounter = 0;
    return Backend().uartGetConfiguration(handle, channel, baud ? baud : &scratchBaud,
                                          counter ? counter : &scratchCounter);
}

int32_t DevUartStart(uint32_t handle, uint32_t channel) { return Backend().uartStart(handle, channel); }

int32_t DevUartWriteByte(uint32_t handle, uint32_t channel, uint32_t /*uartChannel*/, uint32_t byte)
{
    return Backend().uartWriteByte(handle, channel, byte);
}

int32_t DevUartNoOperation(uint32_t /*handle*/) { return ApiSuccess; }

int32_t DevReturnOk() { return ApiSuccess; }

namespace {
std::atomic<BoardSlotReader> g_slotReader{nullptr};
} // namespace

void SetBoardSlotReader(BoardSlotReader reader) { g_slotReader = reader; }

// Fills the table without gaps: if device 1 of devices 0 to 2 fails, records 0 and 1 hold device
// numbers 0 and 2 and BoardCount becomes 2. Each board is opened, reset, asked for its slot and
// closed again, so a later user has to open it anew.
bool DevProbeBoards(int deviceCount)
{
    int filled = 0;
    for (int device = 0; device < deviceCount && filled < kMaxBoards; ++device) {
        BOARD_PROP& record = BoardProps[filled];
        if (DevDeviceOpen(device, "", &record) != ApiSuccess)
            continue;
        // The record index does not advance here, so the next device reuses this record; the
        // handle is closed and zeroed first so that it neither leaks nor lingers.
        if (DevBoardReset(record.handle) != ApiSuccess) {
            DevDeviceClose(record.handle);
            record.handle = 0;
            continue;
        }
        record.deviceNumber = device;
        // The I2C path reads the slot register of an open board only.
        record.open = 1;
        int32_t slot = -1;
        // Loaded once, so the null test and the call use the same pointer even if
        // SetBoardSlotReader runs in between. Without a reader, or when it answers false, the
        // record's slot keeps its former value.
        const BoardSlotReader reader = g_slotReader.load();
        if (reader && reader(filled, &slot))
            record.slot = slot;
        record.open = 0;
        DevDeviceClose(record.handle);
        record.handle = 0;
        ++filled;
    }
    // Set even when nothing was found; CheckBoardNumber then answers ERR_BOARD_NOT_FOUND for every
    // index.
    BoardCount = filled;
    return true;
}

void BoardSettle(int board, uint32_t ms)
{
    // An index outside the table still waits, with handle 0 in place of a board's.
    if (ms > 0)
        Backend().settle(IsBoardRecordIndex(board) ? BoardProps[board].handle : 0, ms);
}

void BoardsWait(const std::vector<int>& boards, uint32_t ms)
{
    if (ms == 0)
        return;
    const DevBackend& backend = Backend();
    // An empty list has no board whose time could pass, so it falls through to the real sleep.
    bool passed = backend.passTime && !boards.empty();
    for (const int board : boards)
        passed = passed && IsBoardRecordIndex(board) && backend.passTime(BoardProps[board].handle, ms);
    // One sleep serves the whole list: three boards and 50 ms take about 50 ms, where a
    // BoardSettle for each could take 150.
    if (!passed)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A bad index, a failed read and a register that holds 0 all give 0; DevRegRead keeps them apart
// through its status.
uint32_t BoardRegRead(int board, uint32_t bar, uint32_t offset)
{
    if (!IsBoardRecordIndex(board))
        return 0;
    uint32_t value = 0;
    if (DevRegRead(BoardProps[board].handle, bar, offset, &value) != ApiSuccess)
        return 0;
    return value;
}

bool BoardRegWrite(int board, uint32_t bar, uint32_t offset, uint32_t value)
{
    if (!IsBoardRecordIndex(board))
        return false;
    return DevRegWrite(BoardProps[board].handle, bar, offset, value) == ApiSuccess;
}

// Appends to both lists without clearing them, and only an acqRunning of exactly 1 counts as
// running. A bad index ends the split at once, with the boards before it already added.
int32_t SplitBoardsByAcqState(const std::vector<int>& boards, std::vector<int>& idle, std::vector<int>& running)
{
    for (const int board : boards) {
        if (!IsBoardRecordIndex(board))
            return ERR_BOARD_NOT_FOUND;
        (BoardProps[board].acqRunning == 1 ? running : idle).push_back(board);
    }
    return ERR_NONE;
}

// On failure done is the index of the step that failed: if steps 0 to 2 succeed and step 3 does
// not, it is 3. Bytes read before that are already in their steps.
int32_t DevTransferI2C(uint32_t handle, I2CStep* steps, uint32_t count, uint32_t* done)
{
    *done = 0;
    const DevBackend& backend = Backend();
    // Entries a simulation leaves empty are filled with the driver's, so equal pointers show that
    // a step would reach the driver. One replaced byte operation is enough to turn runs off.
    const DevBackend& driver = DriverBackend();
    // Steps that each would be a request of the driver go as runs where its
    // transport carries them; every other path makes them one by one below.
    const bool runs = backend.i2cWriteByteStartNoStop == driver.i2cWriteByteStartNoStop &&
                      backend.i2cWriteByteNoStartNoStop == driver.i2cWriteByteNoStartNoStop &&
                      backend.i2cWriteByteNoStartStop == driver.i2cWriteByteNoStartStop &&
                      backend.i2cReadByteNoStartNoStop == driver.i2cReadByteNoStartNoStop &&
                      backend.i2cReadByteNoStartStop == driver.i2cReadByteNoStartStop && DevActiveTransport().sendRun;
    while (*done < count) {
        I2CStep& step = steps[*done];
        int32_t status;
        if (runs) {
            uint32_t made = 0;
            status = PciIoctl_I2CTransfer(handle, steps + *done, count - *done, &made);
            *done += made;
            if (status == ApiSuccess)
                return ApiSuccess;
            // The failing step was made once; a start write goes on as
            // DevWriteByteI2C's own would.
            I2CStep& failed = steps[*done];
            // Only a start can be repeated by itself; any other failed step ends the transfer with
            // done pointing at it.
            if (!I2CStepStarts(failed.kind))
                return status;
            // If the retry succeeds, the loop goes on behind it. Of 6 steps with a start failing
            // at index 2, done becomes 3 and the next run carries the last 3.
            status = RetakeClockForStart(handle, failed.byte, status);
        } else if (I2CStepReads(step.kind)) {
            uint8_t byte = 0;
            status = DevReadByteI2C(handle, &byte, false, I2CStepStops(step.kind));
            if (status == ApiSuccess)
                step.byte = byte;
        } else {
            status = DevWriteByteI2C(handle, step.byte, I2CStepStarts(step.kind), I2CStepStops(step.kind));
        }
        if (status != ApiSuccess)
            return status;
        ++*done;
    }
    return ApiSuccess;
}

int32_t DevReadBytesI2C(uint32_t handle, uint8_t* data, uint32_t length, bool stop, uint32_t* done)
{
    *done = 0;
    // Only the two read operations are compared, so a simulation that replaces writes alone does
    // not stop reads from going as a run.
    const DevBackend& backend = Backend();
    const DevBackend& driver = DriverBackend();
    // Reads that each would be a request of the driver go as runs where its
    // transport carries them; every other path reads byte by byte below.
    if (backend.i2cReadByteNoStartNoStop == driver.i2cReadByteNoStartNoStop &&
        backend.i2cReadByteNoStartStop == driver.i2cReadByteNoStartStop && DevActiveTransport().sendReadRun)
        return PciIoctl_I2CReadBytes(handle, data, length, stop, done);
    for (uint32_t i = 0; i < length; ++i) {
        uint8_t byte = 0;
        // The stop goes with the last byte only: for 3 bytes the flags are false, false, true. A
        // length of 0 makes no read on this path and so sends no stop either.
        const int32_t status = DevReadByteI2C(handle, &byte, false, stop && i + 1 == length);
        if (status != ApiSuccess)
            return status;
        data[i] = byte;
        ++*done;
    }
    return ApiSuccess;
}
