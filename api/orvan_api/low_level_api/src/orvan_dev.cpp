#include "orvan_dev.h"

#include "ApiErrorCodes.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "platform/devfile.h"
#include "orvan_dev_backend.h"
#include "source_tag.h"

#include <atomic>
#include <cerrno>
#include <cstring>

ORVAN_SOURCE_TAG();

namespace {

void LogDevError(int32_t level, const char* message, const char* function, const char* args)
{
    ORVAN_LOG_ONCE(level, function, args, message);
}

const DevBackend& Backend() { return DevActiveBackend(); }

} // namespace

int32_t DevRegRead(uint32_t handle, uint32_t bar, uint32_t offset, uint32_t* value)
{
    return Backend().regRead(handle, bar, offset, value);
}

int32_t DevRegWrite(uint32_t handle, uint32_t bar, uint32_t offset, uint32_t value)
{
    return Backend().regWrite(handle, bar, offset, value);
}

int32_t DevReadByteI2C(uint32_t handle, uint8_t* data, bool start, bool stop)
{
    if (start) {
        LogDevError(LOG_LEVEL_ERROR, "Invalid combination of bStart and bStop", "DevReadByteI2C", "");
        return ApiInvalidValue;
    }
    const DevBackend& backend = Backend();
    return stop ? backend.i2cReadByteNoStartStop(handle, data) : backend.i2cReadByteNoStartNoStop(handle, data);
}

int32_t DevWriteByteI2C(uint32_t handle, uint8_t data, bool start, bool stop)
{
    if (start && stop)
        return ApiInvalidValue;
    const DevBackend& backend = Backend();
    if (start)
        return backend.i2cWriteByteStartNoStop(handle, data);
    return stop ? backend.i2cWriteByteNoStartStop(handle, data) : backend.i2cWriteByteNoStartNoStop(handle, data);
}

int32_t DevBoardReset(uint32_t handle) { return Backend().boardReset(handle); }

int32_t DevGetParam(uint32_t handle, uint32_t id, int32_t* value)
{
    uint64_t wide = 0;
    const int32_t status = Backend().paramGet(handle, id, &wide);
    if (status == ApiSuccess && value)
        *value = static_cast<int32_t>(wide);
    return status;
}

int32_t DevGetParamPtr(uint32_t handle, uint32_t id, uint32_t* address)
{
    uint64_t wide = 0;
    const int32_t status = Backend().paramGetPtr(handle, id, &wide);
    if (status != ApiSuccess)
        return status;
    if (wide > 0xFFFFFFFFull)
        return ApiFixmeError;
    if (address)
        *address = static_cast<uint32_t>(wide);
    return ApiSuccess;
}

int32_t DevSetParam(uint32_t handle, uint32_t id, int32_t value) { return Backend().paramSet(handle, id, value); }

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

int32_t DevDmaOpen(uint32_t handle) { return Backend().dmaAlloc(handle); }
int32_t DevDmaStart(uint32_t handle) { return Backend().dmaStart(handle); }
int32_t DevDmaClose(uint32_t handle) { return Backend().dmaPartialClose(handle); }
int32_t DevDmaClearOverflow(uint32_t handle) { return Backend().dmaClearOverflow(handle); }

int32_t DevAcqInitStart(uint32_t handle) { return Backend().acqInitStart(handle); }
int32_t DevAcqGenerateStartSig(uint32_t handle) { return Backend().acqGenerateStartSig(handle); }
int32_t DevAcqStart(uint32_t handle) { return Backend().acqStart(handle); }
int32_t DevAcqGenerateStopSig(uint32_t handle) { return Backend().acqGenerateStopSig(handle); }
int32_t DevAcqFinishStop(uint32_t handle) { return Backend().acqFinishStop(handle); }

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

int32_t DevBufferGetCurStartPos(uint32_t handle, uint32_t* position)
{
    uint64_t wide = 0;
    const int32_t status = Backend().bufferGetCurStartPos(handle, &wide);
    if (wide > 0xFFFFFFFFull) {
        if (position)
            *position = 0;
        return ApiFixmeError;
    }
    if (position)
        *position = static_cast<uint32_t>(wide);
    return status;
}

bool DevProbeBoards(int deviceCount)
{
    int filled = 0;
    for (int device = 0; device < deviceCount && filled < kMaxBoards; ++device) {
        const platform::DeviceHandle handle = platform::OpenDeviceFile(device);
        if (!platform::IsValidDeviceHandle(handle)) {
            const int error = errno;
            LogArgBuffer args;
            if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
                args.AppendFormat(" int nDevice = %d, const char* error = '%s',", device, std::strerror(error));
            ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "DevProbeBoards", args.c_str(), "Cannot open board device");
            continue;
        }
        if (DevBoardReset(static_cast<uint32_t>(handle)) != ApiSuccess) {
            platform::CloseDeviceFile(handle);
            continue;
        }
        // The slot number is read from the board's I2C slot register once
        // that chip path exists; until then the slot stays unknown.
        BOARD_PROP& record = BoardProps[filled];
        record.deviceNumber = device;
        platform::CloseDeviceFile(handle);
        ++filled;
    }
    BoardCount = filled;
    return true;
}

bool SortBoards()
{
    OrvanBoardMgr& manager = OrvanBoardMgr::Instance();
    if (BoardCount < 2)
        return true;
    manager.sortBoardRecords();
    manager.trimBoardCount();
    return true;
}

namespace {
std::atomic<AcquisitionStopper> g_acquisitionStopper{nullptr};

int32_t StopAcquisition(int board)
{
    const AcquisitionStopper stopper = g_acquisitionStopper.load();
    return stopper ? stopper(board) : static_cast<int32_t>(ERR_INTERNAL_ERROR);
}
} // namespace

void SetAcquisitionStopper(AcquisitionStopper stopper) { g_acquisitionStopper = stopper; }

bool CloseBoardDevice(int board)
{
    OrvanBoardMgr& manager = OrvanBoardMgr::Instance();
    if (!IsBoardRecordIndex(board))
        return false;
    BOARD_PROP& record = BoardProps[board];
    if (!record.open)
        return true;
    if (record.acqRunning) {
        const int32_t rc = StopAcquisition(board);
        if (rc != ERR_NONE) {
            LogArgBuffer args;
            if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
                args.AppendFormat(" int nBoardNo = %d,", board);
            LogDevError(rc > 0 ? LOG_LEVEL_ERROR : LOG_LEVEL_WARNING, ErrorConstantToString(rc), "CloseBoardDevice",
                        args.c_str());
        }
    }
    // Polls that found the board open may still use its ring and device
    // handle: the teardown waits for them, new ones find it closed.
    record.open.clearAndWaitForPolls();
    OrvanBoard* object = manager.getBoardAt(board);
    if (object->isDmaOpen()) {
        DevDmaClose(record.handle);
        object->setDmaOpen(false);
    }
    object->releaseRingBuffer();
    if (Backend().usesDeviceFiles) {
        platform::CloseDeviceFile(static_cast<platform::DeviceHandle>(static_cast<int32_t>(record.handle)));
        record.handle = 0;
    }
    return true;
}

bool OpenBoardDevice(int board)
{
    if (!IsBoardRecordIndex(board))
        return false;
    CloseBoardDevice(board);
    BOARD_PROP& record = BoardProps[board];
    if (Backend().usesDeviceFiles) {
        const platform::DeviceHandle handle = platform::OpenDeviceFile(record.deviceNumber);
        if (!platform::IsValidDeviceHandle(handle)) {
            LastDeviceError = ERR_BOARD_NOT_OPEN;
            return false;
        }
        record.handle = static_cast<uint32_t>(handle);
    }
    // A poll that finds the board open sees the cleared running flag.
    record.acqRunning = 0;
    record.open = 1;
    return true;
}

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

namespace {

int32_t DriverRefusal(int32_t status)
{
    switch (status) {
    case ApiInvalidParamId:
        return ERR_INVALID_PARAM_ID;
    case ApiInvalidValue:
        return ERR_INVALID_VALUE;
    default:
        return ERR_INVALID_IOCTL;
    }
}

} // namespace

bool GetDriverParam(int board, uint32_t id, int32_t* value)
{
    if (id == PARAM_LAST_ERROR) {
        if (value)
            *value = LastDeviceError;
        return true;
    }
    LastDeviceError = ERR_NONE;
    const int32_t guard = CheckBoardNumber(board);
    if (guard != ERR_NONE) {
        LastDeviceError = guard;
        return false;
    }
    if (id == PARAM_BUFFER_BLOCK_COUNT) {
        if (value)
            *value = static_cast<int32_t>(OrvanBoardMgr::Instance().getBoardAt(board)->getBlockCount());
        return true;
    }
    const int32_t status = DevGetParam(BoardProps[board].handle, id, value);
    if (status == ApiSuccess)
        return true;
    LastDeviceError = DriverRefusal(status);
    return false;
}

bool SetDriverParam(int board, uint32_t id, int32_t value)
{
    OrvanBoardMgr& manager = OrvanBoardMgr::Instance();
    // The record table is indexed below: refuse a board that is not there.
    const int32_t guard = CheckBoardNumber(board);
    if (guard != ERR_NONE) {
        LastDeviceError = guard;
        return false;
    }
    if (id == PARAM_BUFFER_BLOCK_COUNT) {
        if (value <= 0) {
            LastDeviceError = ERR_INVALID_VALUE;
            return false;
        }
        OrvanBoard* object = manager.getBoardAt(board);
        object->setBlockCount(static_cast<uint32_t>(value));
        object->setOwnsRing(true);
        return true;
    }
    if (id == PARAM_SYNC_BOARDS)
        return false;
    const int32_t status = DevSetParam(BoardProps[board].handle, id, value);
    if (status == ApiSuccess)
        return true;
    LastDeviceError = DriverRefusal(status);
    return false;
}

namespace {

int32_t FailInitDma(int board, int32_t rc, const char* message)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" int nBoardNo = %d,", board);
    ORVAN_LOG_SCOPE("DevInitDma", args.c_str());
    ORVAN_LOG(LOG_LEVEL_ERROR, ErrorConstantToString(rc));
    if (message)
        ORVAN_LOG(LOG_LEVEL_DEBUG, message);
    return rc;
}

} // namespace

int32_t DevInitDma(int board)
{
    OrvanBoardMgr& manager = OrvanBoardMgr::Instance();
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    OrvanBoard* object = manager.getBoardAt(board);
    BOARD_PROP& record = BoardProps[board];
    const uint32_t handle = record.handle;

    if (object->isDmaOpen()) {
        if (DevDmaClose(handle) != ApiSuccess)
            return FailInitDma(board, ERR_INVALID_IOCTL, "Error DevInitDma(), DevDmaClose");
        object->setDmaOpen(false);
    }
    record.dmaNeeded = object->getAcqBufferSettings().isDmaNeeded() ? 1 : 0;

    int32_t blockSize = 0;
    if (DevGetParam(handle, PARAM_BUFFER_BLOCK_SIZE, &blockSize) != ApiSuccess)
        return FailInitDma(board, ERR_INVALID_IOCTL, "Error DevInitDma(), DevGetParam");
    record.blockSize = static_cast<uint32_t>(blockSize);

    if (object->getScanDescriptorCheck() != ERR_NONE)
        return FailInitDma(board, ERR_DMA_CANNOT_START, nullptr);
    const ScanDescriptorPtr descriptor = object->getScanDescriptor();
    const uint32_t scanSize = descriptor ? descriptor->getScanSize() : 0;

    const uint64_t ringSize = uint64_t{scanSize} * object->getBlockCount() * record.blockSize;
    if (ringSize > 0xFFFFFFFFull)
        return FailInitDma(board, ERR_BUFFER_NOT_ASSIGNED, "Error AllocateBuffer()");
    object->releaseRingBufferIfResized(static_cast<uint32_t>(ringSize));
    if (!record.dmaNeeded)
        return ERR_NONE;
    if (ringSize != 0) {
        if (object->ensureRingBuffer(static_cast<uint32_t>(ringSize)) == 0)
            return FailInitDma(board, ERR_BUFFER_NOT_ASSIGNED, "Error AllocateBuffer()");
        // A kept buffer that the board does not own may be smaller than the
        // ring now needs; the driver would write past its end.
        if (object->getRingSize() < ringSize)
            return FailInitDma(board, ERR_BUFFER_NOT_ASSIGNED, "Error AllocateBuffer()");
    } else if (object->getRingAddress() == 0) {
        return FailInitDma(board, ERR_BUFFER_NOT_ASSIGNED, "Error AllocateBuffer() 2");
    }

    if (DevDmaBufferInit(handle, object->getRingAddress(), scanSize, record.blockSize, object->getBlockCount()) !=
        ApiSuccess)
        return FailInitDma(board, ERR_BUFFER_INVALID_BLOCK_COUNT, "Error DevDmaBufferInit()\n");

    // A ring whose addresses do not fit 32 bits keeps 0 here; the address
    // commands then answer 772 instead of a cut address.
    const int32_t start = DevGetParamPtr(handle, PARAM_BUFFER_START_POS, &record.ringStart);
    if (start == ApiFixmeError)
        record.ringStart = 0;
    else if (start != ApiSuccess)
        return FailInitDma(board, ERR_INVALID_IOCTL, "Error DevGetParamPtr(), PARAM_BUFFER_START_POS");
    const int32_t end = DevGetParamPtr(handle, PARAM_BUFFER_END_POS, &record.ringEnd);
    if (end == ApiFixmeError)
        record.ringEnd = 0;
    else if (end != ApiSuccess)
        return FailInitDma(board, ERR_INVALID_IOCTL, "Error DevGetParamPtr(), PARAM_BUFFER_END_POS");
    int32_t total = 0;
    if (DevGetParam(handle, PARAM_BUFFER_TOTAL_MEM_SIZE, &total) != ApiSuccess)
        return FailInitDma(board, ERR_INVALID_IOCTL, "Error DevGetParam(), PARAM_BUFFER_TOTAL_MEM_SIZE");
    record.totalMemSize = static_cast<uint32_t>(total);

    if (DevDmaOpen(handle) != ApiSuccess)
        return FailInitDma(board, ERR_DMA_CANNOT_OPEN, "Error DevDmaOpen()");
    if (DevDmaStart(handle) != ApiSuccess)
        return FailInitDma(board, ERR_DMA_CANNOT_START, "Error DevDmaStart()");
    object->setDmaOpen(true);
    return ERR_NONE;
}

int32_t CheckUartAvailable(int board, int32_t* out)
{
    int32_t rc = CheckBoardOpen(board);
    if (rc == ERR_NONE) {
        // The board's UART back end is started by the DMA-UART open and start
        // commands; boards carry none on this build, so it is never started.
        rc = ERR_UART_NOT_STARTED;
    }
    if (rc == WARNING_FUNCTION_DEPRECATED && out)
        *out = 0;
    LastDeviceError = rc;
    return rc;
}
