#include "ApiMainCAN.h"

#include "ApiErrorCodes.h"
#include "CanFrames.h"
#include "ChannelPropCAN.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "source_tag.h"

#include <algorithm>
#include <mutex>
#include <vector>

ORVAN_SOURCE_TAG();

namespace {

// Ring entries of a board's CAN receive ring (32 bytes each, 512 KiB).
constexpr uint32_t kCanRingEntries = 0x4000;
// The driver parameter of port 0's error counter; port n reads this + n.
constexpr uint32_t kCanErrorCounterParam = 1796;
// Port numbers the start and stop take: -1 for every port, else 0..3.
constexpr int kAllCanPorts = -1;

OrvanBoard* BoardObject(int nBoardNo) { return OrvanBoardMgr::Instance().getBoard(nBoardNo); }
orvan::CanBackend& Can(int nBoardNo) { return BoardObject(nBoardNo)->getCanBackend(); }

// The "Call" record of a CAN body with its arguments.
void LogCall(int32_t level, const char* function, int nBoardNo, const int* nChannelNo = nullptr)
{
    if (!LogRecordWanted(level))
        return;
    LogArgBuffer args;
    args.AppendFormat(" int nBoardNo = %d,", nBoardNo);
    if (nChannelNo)
        args.AppendFormat(" int nChannelNo = %d,", *nChannelNo);
    ORVAN_LOG_ONCE(level, function, args.c_str(), "Call");
}

void ClearPortFlags(orvan::CanBackend& can)
{
    std::fill(std::begin(can.portStarted), std::end(can.portStarted), uint8_t{0});
    can.started = 0;
    can.handedOut = 0;
}

bool AnyPortStarted(const orvan::CanBackend& can)
{
    return std::any_of(std::begin(can.portStarted), std::end(can.portStarted), [](uint8_t f) { return f != 0; });
}

// The ports a start or stop names: 769 outside -1..3; the board's own ports
// through the CAN channel list (-1 every port), 140012 for a port the board
// does not have.
int32_t PortsOf(int nBoardNo, int nChannelNo, std::vector<int>& ports)
{
    if (nChannelNo < kAllCanPorts || nChannelNo >= static_cast<int>(orvan::kCanPortCount))
        return ERR_INVALID_CHANNEL_NO;
    const int32_t rc =
        ExpandChannelListCAN(&ports, nBoardNo, nChannelNo == kAllCanPorts ? INDEX_ALL_CHANNELS : nChannelNo);
    // The back end keeps four ports, whatever the board's count says.
    std::erase_if(ports, [](int port) { return port >= static_cast<int>(orvan::kCanPortCount); });
    return rc;
}

// What a start and a stop check first: the board, the "Call" record, the
// open interface, the ports named.
int32_t PortCommand(const char* function, int nBoardNo, int nChannelNo, std::vector<int>& ports,
                    std::unique_lock<std::mutex>& lock)
{
    const int32_t guard = CheckCANBoard(nBoardNo);
    if (guard != ERR_NONE)
        return guard;
    LogCall(LOG_LEVEL_COMMAND, function, nBoardNo, &nChannelNo);
    lock = std::unique_lock<std::mutex>(Can(nBoardNo).stateMutex);
    if (!Can(nBoardNo).open)
        return ERR_CAN_NOT_OPEN;
    return PortsOf(nBoardNo, nChannelNo, ports);
}

// The read's answer to a poll status other than success: the ring statuses
// map to their errors, any other status reads as no frames.
int32_t PollFailure(int32_t status)
{
    switch (status) {
    case ApiFifoFull:
        return ERR_STATUS_FIFO_FULL;
    case ApiOverwrite:
        return ERR_STATUS_OVERWRITE;
    case ApiCanIntError:
        return ERR_STATUS_INT;
    default:
        return ERR_NONE;
    }
}

// The window of unread ring entries, kept inside the frame memory; false
// when the poll did not succeed (rc then holds the read's answer).
bool PollRing(orvan::CanBackend& can, uint32_t limit, uint32_t& first, uint32_t& count, int32_t& rc)
{
    first = count = 0;
    uint32_t start = 0;
    uint32_t available = 0;
    const int32_t status = can.pollFrames(&start, &available, limit);
    if (status != ApiSuccess) {
        rc = PollFailure(status);
        return false;
    }
    const uint32_t entries = can.frameMemory().frameCount;
    first = std::min(start, entries);
    count = std::min(available, entries - first);
    rc = ERR_NONE;
    return true;
}

const BOARD_CAN_RAW_FRAME* RingEntries(orvan::CanBackend& can)
{
    return static_cast<const BOARD_CAN_RAW_FRAME*>(can.frameMemory().data());
}

} // namespace

int32_t InternalInitCAN(int nBoardNo, uint32_t nChannelCount)
{
    const int32_t status = Can(nBoardNo).setBackend(nChannelCount);
    return status == ApiSuccess ? static_cast<int32_t>(ERR_NONE) : static_cast<int32_t>(ERR_INVALID_IOCTL);
}

int32_t InternalOpenCAN(int nBoardNo)
{
    const int32_t guard = CheckCANBoard(nBoardNo);
    if (guard != ERR_NONE)
        return guard;
    LogCall(LOG_LEVEL_FUNC, "InternalOpenCAN", nBoardNo);
    OrvanBoard* board = BoardObject(nBoardNo);
    orvan::CanBackend& can = board->getCanBackend();
    const std::lock_guard<std::mutex> lock(can.stateMutex);
    if (can.open)
        return ERR_NONE;
    int32_t rc = ERR_NONE;
    board->setCanFrameCount(kCanRingEntries);
    if (can.configureMemory() != ApiSuccess || !can.frameMemory().isAllocated())
        rc = ERR_BUFFER_NOT_ASSIGNED;
    else if (can.dmaStart() != ApiSuccess)
        rc = ERR_INVALID_IOCTL;
    else
        can.open = 1;
    ClearPortFlags(can);
    return rc;
}

int32_t InternalCloseCAN(int nBoardNo)
{
    const int32_t guard = CheckCANBoard(nBoardNo);
    if (guard != ERR_NONE)
        return guard;
    LogCall(LOG_LEVEL_FUNC, "InternalCloseCAN", nBoardNo);
    orvan::CanBackend& can = Can(nBoardNo);
    const std::lock_guard<std::mutex> lock(can.stateMutex);
    for (uint32_t port = 0; port < orvan::kCanPortCount; ++port)
        if (can.portStarted[port])
            can.stopChannel(port);
    ClearPortFlags(can);
    int32_t rc = ERR_NONE;
    if (can.dmaStop() != ApiSuccess)
        rc = ERR_INVALID_IOCTL;
    else
        can.open = 0;
    can.frameMemory().deallocate();
    return rc;
}

int32_t InternalStartCAN(int nBoardNo, int nChannelNo)
{
    std::vector<int> ports;
    std::unique_lock<std::mutex> lock;
    const int32_t listed = PortCommand("InternalStartCAN", nBoardNo, nChannelNo, ports, lock);
    if (listed != ERR_NONE)
        return listed;
    orvan::CanBackend& can = Can(nBoardNo);
    int32_t rc = ERR_NONE;
    for (const int port : ports) {
        if (can.portStarted[port])
            continue;
        can.timeBase[port] = orvan::CanPortTimeBase{};
        if (BoardProps[nBoardNo].channels.can[port].Used == 0)
            continue;
        if (can.startChannel(static_cast<uint32_t>(port)) == ApiSuccess) {
            can.portStarted[port] = 1;
            can.started = 1;
        } else {
            rc = ERR_INVALID_IOCTL;
        }
    }
    return rc;
}

int32_t InternalStopCAN(int nBoardNo, int nChannelNo)
{
    std::vector<int> ports;
    std::unique_lock<std::mutex> lock;
    const int32_t listed = PortCommand("InternalStopCAN", nBoardNo, nChannelNo, ports, lock);
    if (listed != ERR_NONE)
        return listed;
    orvan::CanBackend& can = Can(nBoardNo);
    int32_t rc = ERR_NONE;
    if (can.started) {
        for (const int port : ports) {
            if (!can.portStarted[port])
                continue;
            if (can.stopChannel(static_cast<uint32_t>(port)) == ApiSuccess)
                can.portStarted[port] = 0;
            else
                rc = ERR_CAN_CANNOT_STOP;
        }
    }
    if (!AnyPortStarted(can))
        can.started = 0;
    return rc;
}

int32_t InternalReadCAN(int nBoardNo, BOARD_CAN_FRAME* pCanFrames, int nMaxFrameCount, int* nRealFrameCount)
{
    // The board checks come before anything else: a refused board leaves
    // the caller's outputs alone.
    const int32_t guard = CheckCANBoard(nBoardNo);
    if (guard != ERR_NONE)
        return guard;
    if (!pCanFrames || !nRealFrameCount)
        return ERR_INTERNAL_ERROR;
    *nRealFrameCount = 0;
    if (LogRecordWanted(LOG_LEVEL_COMMAND)) {
        LogArgBuffer args;
        args.AppendFormat(" int nBoardNo = %d,", nBoardNo);
        args.AppendFormat(" int nMaxFrameCount = %d,", nMaxFrameCount);
        ORVAN_LOG_ONCE(LOG_LEVEL_COMMAND, "InternalReadCAN", args.c_str(), "Call");
    }
    orvan::CanBackend& can = Can(nBoardNo);
    const std::lock_guard<std::mutex> lock(can.stateMutex);
    if (!can.started)
        return ERR_CAN_NOT_STARTED;
    // The ring poll reads a limit of 0 as no limit: an array of no records
    // gets none, and nothing leaves the ring.
    if (nMaxFrameCount <= 0)
        return ERR_NONE;
    if (!can.frameMemory().isAllocated())
        return ERR_BUFFER_NOT_ASSIGNED;
    uint32_t first = 0;
    uint32_t count = 0;
    int32_t rc = ERR_NONE;
    if (!PollRing(can, static_cast<uint32_t>(nMaxFrameCount), first, count, rc))
        return rc;
    const BOARD_CAN_RAW_FRAME* entries = RingEntries(can) + first;
    int delivered = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (DecodeCanEntry(entries[i], can.timeBase, pCanFrames[delivered]) == CanEntryOutcome::Delivered)
            ++delivered;
    *nRealFrameCount = delivered;
    can.consumeFrames(count);
    // The converted read takes the entries a raw read may have handed out.
    can.handedOut -= std::min(can.handedOut, count);
    return ERR_NONE;
}

int32_t InternalReadCANRawFrame(int nBoardNo, BOARD_CAN_RAW_FRAME** pCanFrames, int* nRealFrameCount)
{
    const int32_t guard = CheckCANBoard(nBoardNo);
    if (guard != ERR_NONE)
        return guard;
    if (!pCanFrames || !nRealFrameCount)
        return ERR_INTERNAL_ERROR;
    orvan::CanBackend& can = Can(nBoardNo);
    const std::lock_guard<std::mutex> lock(can.stateMutex);
    if (!can.started)
        return ERR_CAN_NOT_STARTED;
    if (!can.frameMemory().isAllocated())
        return ERR_BUFFER_NOT_ASSIGNED;
    uint32_t first = 0;
    uint32_t count = 0;
    int32_t rc = ERR_NONE;
    if (!PollRing(can, 0, first, count, rc))
        return rc;
    // The entries stay in the ring until the caller hands them back.
    *pCanFrames = count ? const_cast<BOARD_CAN_RAW_FRAME*>(RingEntries(can) + first) : nullptr;
    *nRealFrameCount = static_cast<int>(count);
    can.handedOut = count;
    return ERR_NONE;
}

int32_t InternalFreeFramesCAN(int nBoardNo, int nFrameCount)
{
    const int32_t guard = CheckCANBoard(nBoardNo);
    if (guard != ERR_NONE)
        return guard;
    // A negative count, or more entries than the raw read handed out, would
    // drop frames nobody has read.
    if (nFrameCount < 0)
        return ERR_PARAM_INVALID;
    if (nFrameCount == 0)
        return ERR_NONE;
    orvan::CanBackend& can = Can(nBoardNo);
    const std::lock_guard<std::mutex> lock(can.stateMutex);
    if (static_cast<uint32_t>(nFrameCount) > can.handedOut)
        return ERR_PARAM_INVALID;
    if (can.consumeFrames(static_cast<uint32_t>(nFrameCount)) != ApiSuccess)
        return ERR_INTERNAL_ERROR;
    can.handedOut -= static_cast<uint32_t>(nFrameCount);
    return ERR_NONE;
}

int32_t InternalWriteCAN(int nBoardNo, BOARD_CAN_FRAME* pCanFrames, int nFrameCount, int* nRealFrameCount)
{
    const int32_t guard = CheckCANBoard(nBoardNo);
    if (guard != ERR_NONE)
        return guard;
    if (!nRealFrameCount || (!pCanFrames && nFrameCount > 0))
        return ERR_INTERNAL_ERROR;
    *nRealFrameCount = 0;
    orvan::CanBackend& can = Can(nBoardNo);
    const std::lock_guard<std::mutex> lock(can.stateMutex);
    if (!can.started)
        return ERR_CAN_NOT_STARTED;
    for (int i = 0; i < nFrameCount; ++i) {
        if (can.sendFrame(pCanFrames[i]) != ApiSuccess) {
            *nRealFrameCount = i;
            return ERR_TIMEOUT;
        }
    }
    *nRealFrameCount = std::max(nFrameCount, 0);
    return ERR_NONE;
}

int32_t InternalErrorCntCAN(int nBoardNo, int nChannelNo, int* pErrorCount)
{
    const int32_t guard = CheckCANBoard(nBoardNo);
    if (guard != ERR_NONE)
        return guard;
    if (!pErrorCount)
        return ERR_INTERNAL_ERROR;
    orvan::CanBackend& can = Can(nBoardNo);
    const std::lock_guard<std::mutex> lock(can.stateMutex);
    if (!can.open)
        return ERR_CAN_NOT_OPEN;
    const auto count = static_cast<int64_t>(BoardProps[nBoardNo].propChannelCount[KIND_CAN]);
    if (nChannelNo < 0 || nChannelNo > count - 1)
        return ERR_INVALID_CHANNEL_NO;
    int32_t value = 0;
    if (!GetDriverParam(nBoardNo, kCanErrorCounterParam + static_cast<uint32_t>(nChannelNo), &value))
        return ERR_GET_VALUE;
    *pErrorCount = value;
    return ERR_NONE;
}

int32_t CheckCANBoard(int nBoardNo)
{
    const int32_t rc = CheckBoardOpen(nBoardNo);
    if (rc != ERR_NONE)
        return rc;
    if (BoardProps[nBoardNo].propChannelCount[KIND_CAN] == 0)
        return ERR_NOT_SUPPORTED_FUNCTION;
    return ERR_NONE;
}
