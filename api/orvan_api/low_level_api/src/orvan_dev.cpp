#include "orvan_dev.h"

#include "ApiErrorCodes.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "orvan_dev_os.h"
#include "source_tag.h"

#include <cerrno>
#include <cstring>

ORVAN_SOURCE_TAG();

// Neither the simulator nor a board driver answers I2C traffic yet: every
// transfer fails with the driver's general failure status.
int32_t DevReadByteI2C(uint32_t /*handle*/, uint8_t* /*data*/, bool /*start*/, bool /*stop*/)
{
    return ApiFailed;
}

int32_t DevWriteByteI2C(uint32_t /*handle*/, uint8_t /*data*/, bool /*start*/, bool /*stop*/)
{
    return ApiFailed;
}

// Register access is a control request to the board driver (or the
// simulator's register space); neither answers in this build.
int32_t DevRegRead(uint32_t /*handle*/, uint32_t /*bar*/, uint32_t /*offset*/, uint32_t* value)
{
    if (value)
        *value = 0;
    return ApiFailed;
}

int32_t DevRegWrite(uint32_t /*handle*/, uint32_t /*bar*/, uint32_t /*offset*/, uint32_t /*value*/)
{
    return ApiFailed;
}

uint32_t BoardRegRead(int board, uint32_t bar, uint32_t offset)
{
    if (board < 0 || board >= kBoardRecordCount)
        return 0;
    uint32_t value = 0;
    return DevRegRead(BoardProps[board].handle, bar, offset, &value) == ApiSuccess ? value : 0;
}

bool BoardRegWrite(int board, uint32_t bar, uint32_t offset, uint32_t value)
{
    if (board < 0 || board >= kBoardRecordCount)
        return false;
    return DevRegWrite(BoardProps[board].handle, bar, offset, value) == ApiSuccess;
}

// The reset is a control request to the board driver; requests have no
// transport to the driver in this build, so the reset fails.
int32_t DevBoardReset(uint32_t /*handle*/)
{
    return ApiFailed;
}

bool CloseBoardDevice(int board)
{
    // Checks the manager and the number before the record is touched.
    OrvanBoardMgr::Instance().getBoardAt(board);
    BOARD_PROP& record = BoardProps[board];
    if (!record.open)
        return true;
    // Acquisition and DMA have no running state on this build; the board
    // only has to give its device up.
    record.open = 0;
    if (!SimulationActive) {
        PciCloseDevice(static_cast<DeviceHandle>(record.handle));
        record.handle = 0;
    }
    return true;
}

bool OpenBoardDevice(int board)
{
    CloseBoardDevice(board);
    BOARD_PROP& record = BoardProps[board];
    if (!SimulationActive) {
        const DeviceHandle handle = PciOpenDevice(record.deviceNumber);
        if (!IsValidDeviceHandle(handle)) {
            LastDeviceError = ERR_BOARD_NOT_OPEN;
            return false;
        }
        record.handle = static_cast<uint32_t>(handle);
    }
    record.open = 1;
    record.acqRunning = 0;
    return true;
}

bool DevProbeBoards(int deviceCount)
{
    int filled = 0;
    for (int device = 0; device < deviceCount && filled < kMaxBoards; ++device) {
        const DeviceHandle handle = PciOpenDevice(device);
        if (!IsValidDeviceHandle(handle)) {
            bool firstLine = true;
            LogArgBuffer args;
            if (LogArgsWanted(7))
                args.AppendFormat(" int nDevice = %d, const char* error = '%s',", device, std::strerror(errno));
            LogWrite(LOG_LEVEL_ERROR, "Cannot open board device", s_SourceTag, "DevProbeBoards", args.c_str(),
                     __LINE__, firstLine);
            continue;
        }
        if (DevBoardReset(static_cast<uint32_t>(handle)) != ApiSuccess) {
            PciCloseDevice(handle);
            continue;
        }
        // The slot number is read from the board's I2C slot register once
        // that chip path exists; until then the slot stays unknown.
        BOARD_PROP& record = BoardProps[filled];
        record.deviceNumber = device;
        PciCloseDevice(handle);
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
