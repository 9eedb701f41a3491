/*
 * Answers the device calls for simulated boards. A call turns its handle into a board number
 * through the global board records, fetches that board from the simulator and passes the work on
 * to it. A handle without a board mostly gives ApiFailed, but the acquisition steps, the wait for
 * samples and the stubs differ on purpose of their callers' expectations. The functions are
 * gathered in one constant table of entries, which SimulatorBackend() hands out; operations with
 * nothing to simulate get stubs there, and small lambdas drop an argument the board has no use
 * for.
 */
#include "orvan_dev_sim.h"

#include "orvan_board_prop.h"
#include "orvan_dev.h"
#include "orvan_dev_backend.h"
#include "orvan_system_sim.h"
#include "source_tag.h"

#include <atomic>

ORVAN_SOURCE_TAG();

namespace orvan_api_sim {

namespace {

// The simulated board behind a handle, or null; the simulator must exist.
OrvanBoardSim* BoardOfHandle(uint32_t handle)
{
    const int board = BoardNumberOfHandle(handle);
    OrvanSystemSim& system = OrvanSystemSim::Instance();
    return board < 0 ? nullptr : system.getBoard(board);
}

} // namespace

// Every device call of a simulated board looks its board up, so the lookup
// tries the record the handle names first (a detected board's handle is its
// board number + 1) and the record found last for the handle's slot of a
// small cache; only a handle held by neither is looked for record by record.
int BoardNumberOfHandle(uint32_t handle)
{
    // Capped so that no index below reaches past kBoardRecordCount, whatever BoardCount says.
    const int count = BoardCount < kBoardRecordCount ? BoardCount : kBoardRecordCount;
    // Handle 3 names record 2. Handle 0 wraps round to 0xFFFFFFFF, fails the range check and goes
    // on to the cache and the scan like any other handle that does not name its record.
    const uint32_t named = handle - 1;
    if (named < static_cast<uint32_t>(count) && BoardProps[named].handle == handle)
        return static_cast<int>(named);
    // The slots start at 0, so an unused one points at record 0, and a used one may be out of
    // date. Neither gives a wrong answer, because the record's handle is compared before the index
    // is returned. Handles 64 apart, such as 5 and 69, share a slot and push each other out, which
    // costs a scan but changes no result.
    static std::atomic<int> s_found[64];
    std::atomic<int>& slot = s_found[handle % 64];
    // Relaxed order is enough: the slot is only a hint, and no other data is handed from thread to
    // thread through it.
    const int cached = slot.load(std::memory_order_relaxed);
    if (cached >= 0 && cached < count && BoardProps[cached].handle == handle)
        return cached;
    // If two records held the same handle, the scan would give the lower one. A handle that is not
    // found is not cached, so it is scanned for again on the next call.
    for (int i = 0; i < count; ++i)
        if (BoardProps[i].handle == handle) {
            slot.store(i, std::memory_order_relaxed);
            return i;
        }
    return -1;
}

// The steps of the acquisition start and stop answer 512 also for a board
// the simulator does not hold, as the driver does for a board at rest.
int32_t SimDevAcqStart(uint32_t handle)
{
    // The board number is passed on rather than the board, so -1 reaches the simulator for an
    // unknown handle and the answer is decided there. The other two acquisition steps do the same.
    const int board = BoardNumberOfHandle(handle);
    return OrvanSystemSim::Instance().acqStart(board);
}

int32_t SimDevFinishAcqStop(uint32_t handle)
{
    const int board = BoardNumberOfHandle(handle);
    return OrvanSystemSim::Instance().acqFinishStop(board);
}

int32_t SimDevGenerateAcqStartSig(uint32_t handle)
{
    const int board = BoardNumberOfHandle(handle);
    return OrvanSystemSim::Instance().acqGenerateStartSig(board);
}

// Opens the board's DMA; SimDevDmaPartialClose() is the counterpart that closes it.
int32_t SimDevDmaAlloc(uint32_t handle)
{
    OrvanBoardSim* board = BoardOfHandle(handle);
    return board ? board->dmaOpen() : static_cast<int32_t>(ApiFailed);
}

int32_t SimDevDmaBufferInit(uint32_t handle, uint64_t address, uint32_t scanSize, uint32_t blockSize,
                            uint32_t blockCount)
{
    OrvanBoardSim* board = BoardOfHandle(handle);
    return board ? board->dmaBufferInit(address, scanSize, blockSize, blockCount) : static_cast<int32_t>(ApiFailed);
}

int32_t SimDevDmaPartialClose(uint32_t handle)
{
    OrvanBoardSim* board = BoardOfHandle(handle);
    return board ? board->dmaClose() : static_cast<int32_t>(ApiFailed);
}

int32_t SimDevDmaStart(uint32_t handle)
{
    OrvanBoardSim* board = BoardOfHandle(handle);
    return board ? board->dmaStart() : static_cast<int32_t>(ApiFailed);
}

// The count is written on failure too: an unknown handle gives 0 instead of leaving the caller's
// old value in place. A null pointer skips the output and keeps the status.
int32_t SimDevBufferGetAvailSamples(uint32_t handle, int32_t* count)
{
    OrvanBoardSim* board = BoardOfHandle(handle);
    int32_t value = 0;
    const int32_t status = board ? board->bufferGetAvailSamples(value) : static_cast<int32_t>(ApiFailed);
    if (count)
        *count = value;
    return status;
}

int32_t SimDevBufferWaitAvailSamples(uint32_t handle, int32_t* count)
{
    OrvanBoardSim* board = BoardOfHandle(handle);
    int32_t value = 0;
    // Unlike SimDevBufferGetAvailSamples(), a handle without a board gives success with 0 samples
    // here, so a waiting reader sees an empty wait and not an error.
    const int32_t status = board ? board->bufferWaitAvailSamples(value) : static_cast<int32_t>(ApiSuccess);
    if (count)
        *count = value;
    return status;
}

int32_t SimDevBufferSetFreeSamples(uint32_t handle, int32_t count)
{
    OrvanBoardSim* board = BoardOfHandle(handle);
    return board ? board->bufferSetFreeSamples(count) : static_cast<int32_t>(ApiFailed);
}

int32_t SimDevBufferGetCurStartPos(uint32_t handle, uint64_t* position)
{
    const int number = BoardNumberOfHandle(handle);
    // The virtual board keeps no ring position.
    OrvanBoardSim* board = number == OrvanSystemSim::kVirtualBoard ? nullptr : BoardOfHandle(handle);
    // For the virtual board this stays 0 and the status is ApiFailed, the same answer as for an
    // unknown handle.
    uint64_t value = 0;
    const int32_t status = board ? board->bufferGetCurStartPos(value) : static_cast<int32_t>(ApiFailed);
    if (position)
        *position = value;
    return status;
}

int32_t SimDevParamGet(uint32_t handle, uint32_t id, uint64_t* value)
{
    OrvanBoardSim* board = BoardOfHandle(handle);
    // Returning here leaves *value untouched, whereas the register and buffer reads write 0 for a
    // missing board. Once there is a board, the result is written whatever the status.
    if (!board)
        return ApiFailed;
    uint64_t result = 0;
    const int32_t status = board->getParam(id, result);
    if (value)
        *value = result;
    return status;
}

int32_t SimDevParamSet(uint32_t handle, uint32_t id, int32_t value)
{
    OrvanBoardSim* board = BoardOfHandle(handle);
    return board ? board->setParam(id, value) : static_cast<int32_t>(ApiFailed);
}

// The output is written even when the read fails, so a caller has to go by the status: a 0 may be
// a register's content or a missing board.
int32_t SimDevBarGet(uint32_t handle, uint32_t bar, uint32_t offset, uint32_t* value)
{
    OrvanBoardSim* board = BoardOfHandle(handle);
    uint32_t result = 0;
    const int32_t status = board ? board->regRead(bar, offset, result) : static_cast<int32_t>(ApiFailed);
    if (value)
        *value = result;
    return status;
}

int32_t SimDevBarSet(uint32_t handle, uint32_t bar, uint32_t offset, uint32_t value)
{
    OrvanBoardSim* board = BoardOfHandle(handle);
    return board ? board->regWrite(bar, offset, value) : static_cast<int32_t>(ApiFailed);
}

namespace {

// No read sends a start condition, hence the fixed false: on I2C a transfer opens with a start and
// the address byte, and that byte is written. The caller's byte changes only on success, unlike
// the outputs of the register read.
int32_t ReadByte(uint32_t handle, uint8_t* byte, bool stop)
{
    OrvanBoardSim* board = BoardOfHandle(handle);
    uint8_t value = 0;
    const int32_t status = board ? board->readByteI2C(false, stop, value) : static_cast<int32_t>(ApiFailed);
    if (status == ApiSuccess && byte)
        *byte = value;
    return status;
}

int32_t WriteByte(uint32_t handle, uint8_t byte, bool start, bool stop)
{
    OrvanBoardSim* board = BoardOfHandle(handle);
    return board ? board->writeByteI2C(start, stop, byte) : static_cast<int32_t>(ApiFailed);
}

} // namespace

// A transfer is put together from these five: a write with start opens it, bytes with neither
// condition continue it, and the last byte, read or written, carries the stop.
int32_t SimDevI2CReadByteNoStartNoStop(uint32_t handle, uint8_t* byte) { return ReadByte(handle, byte, false); }
int32_t SimDevI2CReadByteNoStartStop(uint32_t handle, uint8_t* byte) { return ReadByte(handle, byte, true); }
int32_t SimDevI2CWriteByteNoStartNoStop(uint32_t handle, uint8_t byte) { return WriteByte(handle, byte, false, false); }
int32_t SimDevI2CWriteByteNoStartStop(uint32_t handle, uint8_t byte) { return WriteByte(handle, byte, false, true); }
int32_t SimDevI2CWriteByteStartNoStop(uint32_t handle, uint8_t byte) { return WriteByte(handle, byte, true, false); }



// Serves both the start and the stop entry of the table; the handle is still checked, so an
// unknown one fails.
int32_t SimDevAsyncDmaStartStop(uint32_t handle)
{
    // The simulated frame engines have nothing to start or stop.
    return BoardOfHandle(handle) ? static_cast<int32_t>(ApiSuccess) : static_cast<int32_t>(ApiFailed);
}

int32_t SimDevAsyncPollFrames(uint32_t handle, uint32_t* first, uint32_t* count)
{
    // Cleared before any check, so that both early returns below report no frames.
    if (first)
        *first = 0;
    if (count)
        *count = 0;
    const int board = BoardNumberOfHandle(handle);
    OrvanBoardSim* simulated = BoardOfHandle(handle);
    if (!simulated)
        return ApiFailed;
    // A board without CAN channels has no frames to poll, which is a success and not a failure.
    // The index is not negative here, since BoardOfHandle() gives null for a negative number.
    if (BoardProps[board].propChannelCount[KIND_CAN] == 0)
        return ApiSuccess;
    uint32_t firstIndex = 0;
    uint32_t frames = 0;
    // The board reports this value as well, but the device call has no output for it, so it is
    // dropped.
    uint32_t overflow = 0;
    const int32_t status = simulated->asyncPollFrames(firstIndex, frames, overflow);
    if (first)
        *first = firstIndex;
    if (count)
        *count = frames;
    return status;
}

int32_t SimDevCanConfigureChannel(uint32_t handle, uint32_t canChannel, const DevCanConfiguration& configuration)
{
    OrvanBoardSim* board = BoardOfHandle(handle);
    if (!board)
        return ApiFailed;
    CanChannelSimConfig config;
    // The first register goes into the low byte and the second into the high one: cnf1 = 0x03 and
    // cnf2 = 0x90 give 0x9003.
    config.cnf12 = static_cast<uint16_t>(configuration.cnf1 | (configuration.cnf2 << 8));
    config.cnf3 = configuration.cnf3;
    config.listenOnly = configuration.listenOnly ? 1 : 0;
    config.counter = configuration.counter;
    return board->canConfigureChannel(canChannel, config);
}

int32_t SimDevCanStartChannel(uint32_t handle, uint32_t canChannel)
{
    OrvanBoardSim* board = BoardOfHandle(handle);
    return board ? board->canStartChannel(canChannel) : static_cast<int32_t>(ApiFailed);
}

int32_t SimDevCanStopChannel(uint32_t handle, uint32_t canChannel)
{
    OrvanBoardSim* board = BoardOfHandle(handle);
    return board ? board->canStopChannel(canChannel) : static_cast<int32_t>(ApiFailed);
}

int32_t SimDevAsyncConfigureMemory(uint32_t handle, uint64_t address, uint32_t frameSize, uint32_t frameCount)
{
    OrvanBoardSim* board = BoardOfHandle(handle);
    return board ? board->asyncConfigureMemory(address, frameSize, frameCount) : static_cast<int32_t>(ApiFailed);
}

int32_t SimDevAsyncConsumeFrames(uint32_t handle, uint32_t /*count*/)
{
    // Every poll writes its frames from the start of the frames memory.
    return BoardOfHandle(handle) ? static_cast<int32_t>(ApiSuccess) : static_cast<int32_t>(ApiFailed);
}

namespace {

// Operations the simulated hardware has nothing to do for.
int32_t NothingToDo(uint32_t) { return ApiSuccess; }
// The stubs differ in their argument lists because they fill table entries of different
// signatures. They do not look at the handle, so an unknown one succeeds too.
int32_t NothingToDoOn(uint32_t, uint32_t) { return ApiSuccess; }
// Exists() is asked first because BoardOfHandle() needs the simulator. Without a simulator or a
// board the call returns success at once.
int32_t SimDevSettle(uint32_t handle, uint32_t ms)
{
    // A handle no simulated board holds has nothing to wait for either.
    if (OrvanSystemSim::Exists())
        if (OrvanBoardSim* board = BoardOfHandle(handle))
            board->settle(ms);
    return ApiSuccess;
}

int32_t NothingToDoWith(uint32_t, uint32_t, uint32_t) { return ApiSuccess; }
// The UART configuration query answers without writing its outputs.
int32_t UartConfigurationUntouched(uint32_t, uint32_t, uint32_t*, uint32_t*) { return ApiSuccess; }

// A frame sent in simulation would go to the driver on the simulated
// handle, which names no device: it fails like the refused system call,
// without touching any descriptor.
int32_t CanSendRefused(uint32_t, uint32_t, const BOARD_CAN_FRAME&) { return ApiIoctlError; }


// Designated initializers have to follow the order in which DevBackend declares its members, so a
// new entry goes in at its declared place. paramGet and paramGetPtr share one function, as the
// board's getParam() fills a 64-bit result for both.
const DevBackend kSimulator = {
    .name = "simulator",
    .usesDeviceFiles = false,
    .boardReset = NothingToDo,
    .regRead = SimDevBarGet,
    .regWrite = SimDevBarSet,
    .i2cReadByteNoStartStop = SimDevI2CReadByteNoStartStop,
    .i2cReadByteNoStartNoStop = SimDevI2CReadByteNoStartNoStop,
    .i2cWriteByteStartNoStop = SimDevI2CWriteByteStartNoStop,
    .i2cWriteByteNoStartStop = SimDevI2CWriteByteNoStartStop,
    .i2cWriteByteNoStartNoStop = SimDevI2CWriteByteNoStartNoStop,
    .paramGet = SimDevParamGet,
    .paramGetPtr = SimDevParamGet,
    .paramSet = SimDevParamSet,
    .dmaBufferInit = SimDevDmaBufferInit,
    .dmaAlloc = SimDevDmaAlloc,
    .dmaStart = SimDevDmaStart,
    .dmaPartialClose = SimDevDmaPartialClose,
    .dmaClearOverflow = NothingToDo,
    .acqInitStart = NothingToDo,
    .acqStart = SimDevAcqStart,
    .acqGenerateStartSig = SimDevGenerateAcqStartSig,
    .acqGenerateStopSig = NothingToDo,
    .acqFinishStop = SimDevFinishAcqStop,
    .bufferGetAvailSamples = SimDevBufferGetAvailSamples,
    .bufferWaitAvailSamples = SimDevBufferWaitAvailSamples,
    .bufferSetFreeSamples = SimDevBufferSetFreeSamples,
    .bufferGetCurStartPos = SimDevBufferGetCurStartPos,
    .asyncConfigureMemory = [](uint32_t handle, uint32_t, uint64_t address, uint32_t frameSize, uint32_t count) {
        // The unnamed second argument ends here: the board's call takes no such index, so calls
        // that differ only in it set up the same frames memory.
        return SimDevAsyncConfigureMemory(handle, address, frameSize, count);
    },
    .asyncDmaStart = [](uint32_t handle, uint32_t) { return SimDevAsyncDmaStartStop(handle); },
    .asyncDmaStop = [](uint32_t handle, uint32_t) { return SimDevAsyncDmaStartStop(handle); },
    .asyncPollFrames = [](uint32_t handle, uint32_t, uint32_t* first, uint32_t* count) {
        return SimDevAsyncPollFrames(handle, first, count);
    },
    .asyncConsumeFrames = [](uint32_t handle, uint32_t, uint32_t count) {
        return SimDevAsyncConsumeFrames(handle, count);
    },
    .asyncSetBackendCan = NothingToDoWith,
    .asyncSetBackendUart = NothingToDoOn,
    .canConfigureChannel = [](uint32_t handle, uint32_t, uint32_t canChannel, const DevCanConfiguration& config) {
        // The channel is the third argument; the second is dropped as above. Mixing the two up
        // would still compile, since both are uint32_t.
        return SimDevCanConfigureChannel(handle, canChannel, config);
    },
    .canStartChannel = [](uint32_t handle, uint32_t, uint32_t canChannel) {
        return SimDevCanStartChannel(handle, canChannel);
    },
    .canStopChannel = [](uint32_t handle, uint32_t, uint32_t canChannel) {
        return SimDevCanStopChannel(handle, canChannel);
    },
    .canSendFrame = CanSendRefused,
    .uartConfigureBaud = NothingToDoWith,
    .uartConfigureCounter = NothingToDoWith,
    .uartGetConfiguration = UartConfigurationUntouched,
    .uartStart = NothingToDoOn,
    .uartWriteByte = NothingToDoWith,
    .settle = SimDevSettle,
    // The simulator's samples come with the computer's clock: a wait for
    // them is waited out.
    .passTime = [](uint32_t, uint32_t) { return false; },
};

} // namespace

// The table is a constant with static storage, so the reference stays valid while the program runs
// and all callers share the one table.
const DevBackend& SimulatorBackend() { return kSimulator; }

} // namespace orvan_api_sim
