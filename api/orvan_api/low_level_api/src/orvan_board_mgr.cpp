#include "orvan_board_mgr.h"

#include "ApiErrorCodes.h"
#include "orvan_dev.h"
#include "orvan_dev_backend.h"
#include "orvan_dev_enc.h"
#include "orvan_dev_transport.h"
#include "orvan_pci_devices.h"
#include "logging.h"
#include "source_tag.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>

ORVAN_SOURCE_TAG();

OrvanBoardMgr::OrvanBoardMgr()
{
    try {
        createBoards();
    } catch (...) {
        m_boards.clear();
        throw;
    }
}

OrvanBoardMgr::~OrvanBoardMgr() = default;

void OrvanBoardMgr::createBoards()
{
    m_boards.clear();
    m_boards.reserve(kBoardRecordCount);
    for (int i = 0; i < kBoardRecordCount; ++i) {
        m_boards.push_back(std::make_shared<OrvanBoard>());
        InitBoardProp(BoardProps[i]);
        m_boards.back()->attach(i, &BoardProps[i]);
    }
    BoardCount = 0;
}

void OrvanBoardMgr::releaseBoards()
{
    m_boards.clear();
    BoardCount = 0;
}

bool OrvanBoardMgr::scanBoards()
{
    // A failed count means no devices; devices beyond the table are ignored.
    int count = GetDeviceCount();
    if (count < 0)
        count = 0;
    if (count > kMaxBoards)
        count = kMaxBoards;
    BoardCount = count;
    if (count == 0)
        return false;

    PciLocationMap locations;
    PciGetLocations(locations);

    for (int i = 0; i < count; ++i) {
        m_boards[static_cast<size_t>(i)]->reset();
        BOARD_PROP& record = BoardProps[i];
        std::strncpy(record.driverName, "OrvanPxi", sizeof record.driverName - 1);
        record.handle = 0;
        record.state.deviceAssigned = 1;
    }
    DevProbeBoards(count);
    if (count > 0 && BoardCount == 0)
        ORVAN_LOG_ONCE(LOG_LEVEL_WARNING, "OrvanBoardMgr::scanBoards", "",
                       ("the scan found " + std::to_string(count) + " board device(s) but none answered").c_str());

    OrvanEnclosureMgr& enclosures = OrvanEnclosureMgr::Instance();
    for (int i = 0; i < BoardCount; ++i) {
        BOARD_PROP& record = BoardProps[i];
        const auto location = locations.find(record.deviceNumber);
        record.pciBus = location != locations.end() ? location->second.bus : -1;
        record.pciDevice = location != locations.end() ? location->second.device : -1;
        const int enclosure = enclosures.findEnclosureOfBus(record.pciBus);
        if (enclosure != -1)
            record.enclosure = enclosure;
    }
    SortBoards();
    return BoardCount > 0;
}

OrvanBoard* OrvanBoardMgr::getBoard(int index)
{
    if (isValidBoard(index))
        return m_boards[static_cast<size_t>(index)].get();
    static OrvanBoard empty;
    return &empty;
}

OrvanBoard* OrvanBoardMgr::getBoardAt(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_boards.size())
        throw std::out_of_range("invalid vector<T> subscript");
    return m_boards[static_cast<size_t>(index)].get();
}

OrvanBoard* OrvanBoardMgr::findBoardAt(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_boards.size())
        return nullptr;
    return m_boards[static_cast<size_t>(index)].get();
}

bool OrvanBoardMgr::isValidBoard(int index) const
{
    return index >= 0 && index < BoardCount && static_cast<size_t>(index) < m_boards.size();
}

OrvanBoard* FindBoardObject(int index)
{
    return OrvanBoardMgr::Exists() ? OrvanBoardMgr::Instance().findBoardAt(index) : nullptr;
}

BoardFeatures* OrvanBoardMgr::getBoardFeatures(int index) { return &getBoardAt(index)->getBoardFeatures(); }

void OrvanBoardMgr::sortBoardRecords()
{
    const int count = std::clamp<int>(BoardCount, 0, kMaxBoards);
    // A board outside every enclosure (its location unknown, or no bridge
    // above it) sorts after the enclosures' boards by its device number.
    auto key = [](const BOARD_PROP& record) {
        const uint32_t second = record.enclosure == -1 ? static_cast<uint32_t>(record.deviceNumber)
                                                       : static_cast<uint32_t>(record.slot);
        return (static_cast<uint64_t>(static_cast<uint32_t>(record.enclosure)) << 32) | second;
    };
    std::sort(BoardProps, BoardProps + count,
              [&key](const BOARD_PROP& a, const BOARD_PROP& b) { return key(a) < key(b); });
}

BoardFeatures* GetBoardFeatures(int index) { return OrvanBoardMgr::Instance().getBoardFeatures(index); }

ScanLayoutInputs ScanLayoutInputs::OfBoard(int board)
{
    if (!IsBoardRecordIndex(board))
        return ScanLayoutInputs{};
    const uint32_t scanBytes = OrvanBoardMgr::Exists()
                                   ? OrvanBoardMgr::Instance().getBoardAt(board)->getAcqBufferSettings().getTotal()
                                   : 0;
    return OfRecord(BoardProps[board], scanBytes);
}

board_model::Match BoardModelOf(int board)
{
    if (!IsBoardRecordIndex(board))
        return board_model::Match{};
    if (OrvanBoardMgr::Exists()) {
        const OrvanBoard* object = OrvanBoardMgr::Instance().findBoardAt(board);
        if (object && object->getBoardRecord() == &BoardProps[board])
            return object->model();
    }
    return board_model::Find(BoardProps[board].identity);
}

bool SortBoards()
{
    OrvanBoardMgr& manager = OrvanBoardMgr::Instance();
    if (BoardCount < 2)
        return true;
    manager.sortBoardRecords();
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
            ORVAN_LOG_ONCE(rc > 0 ? LOG_LEVEL_ERROR : LOG_LEVEL_WARNING, "CloseBoardDevice", args.c_str(),
                           ErrorConstantToString(rc));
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
    if (DevActiveBackend().usesDeviceFiles) {
        const bool closed = PciCloseDevice(record.handle);
        record.handle = 0;
        if (!closed) {
            LastDeviceError = ERR_BOARD_CANNOT_CLOSE;
            return false;
        }
    }
    return true;
}

bool BoardDeviceGone(int board)
{
    return IsBoardRecordIndex(board) && BoardProps[board].open && DevActiveBackend().usesDeviceFiles &&
           PciDeviceGone(BoardProps[board].handle);
}

bool OpenBoardDevice(int board)
{
    if (!IsBoardRecordIndex(board))
        return false;
    CloseBoardDevice(board);
    BOARD_PROP& record = BoardProps[board];
    if (DevActiveBackend().usesDeviceFiles && DevDeviceOpen(record.deviceNumber, "", &record) != ApiSuccess) {
        LastDeviceError = ERR_BOARD_NOT_OPEN;
        return false;
    }
    // A poll that finds the board open sees the cleared running flag.
    record.acqRunning = 0;
    record.open = 1;
    return true;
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

    if (DevGetParamPtr(handle, PARAM_BUFFER_START_POS, &record.ringStart) != ApiSuccess)
        return FailInitDma(board, ERR_INVALID_IOCTL, "Error DevGetParamPtr(), PARAM_BUFFER_START_POS");
    if (DevGetParamPtr(handle, PARAM_BUFFER_END_POS, &record.ringEnd) != ApiSuccess)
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
        // The UART of a board runs once the DMA-UART start has started it.
        rc = OrvanBoardMgr::Instance().getBoard(board)->getUartBackend().running ? WARNING_FUNCTION_DEPRECATED
                                                                                 : ERR_UART_NOT_STARTED;
    }
    if (rc == WARNING_FUNCTION_DEPRECATED && out)
        *out = 0;
    LastDeviceError = rc;
    return rc;
}

int32_t VantWriteUart(int board, int channel, const char* text)
{
    int32_t rc = CheckBoardOpen(board);
    if (rc == ERR_NONE && !OrvanBoardMgr::Instance().getBoard(board)->getUartBackend().running)
        rc = ERR_UART_NOT_STARTED;
    if (rc == ERR_NONE && channel != 0)
        rc = ERR_INVALID_CHANNEL_NO;
    if (rc == ERR_NONE && !text)
        rc = ERR_PARAM_INVALID;
    if (rc != ERR_NONE) {
        LastDeviceError = rc;
        return rc;
    }
    if (LogRecordWanted(LOG_LEVEL_DEBUG)) {
        LogArgBuffer args;
        args.AppendFormat(" const char* data = '%s' (0x" ORVAN_PTR "),", text, ORVAN_PTR_ARG(text));
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "VantWriteUart", args.c_str(), "Sending to UART: ");
    }
    orvan::UartBackend& uart = OrvanBoardMgr::Instance().getBoard(board)->getUartBackend();
    for (const char* p = text; *p; ++p) {
        if (uart.writeByte(static_cast<uint32_t>(channel), static_cast<unsigned char>(*p)) != ApiSuccess) {
            rc = ERROR_REGISTER_WRITE_FAILED;
            break;
        }
    }
    LastDeviceError = rc;
    return rc;
}
