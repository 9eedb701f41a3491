#include "CMDAcquisition.h"

#include "AcqStartStop.h"
#include "AcquisitionProp.h"
#include "ApiErrorCodes.h"
#include "BackGroundAvg.h"
#include "CMDSupport.h"
#include "CommandIds.h"
#include "fpga_linear_scaling.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"

#include <algorithm>
#include <mutex>

// The handlers' records name the command dispatcher's file, as they did
// before the handlers moved to files of their own.
namespace { [[maybe_unused]] const char* const s_SourceTag = "CMDFunctions.cpp"; }

using namespace cmd_support;

namespace {

// Registers of BAR 1 (byte offsets).
constexpr uint32_t kRegSampleCounter = 24;

bool DmaAssigned(int board)
{
    const OrvanBoard* object = BoardObject(board);
    return object->isDmaOpen() && object->getRingAddress() != 0;
}

} // namespace

int32_t CmdStartAcq(int board)
{
    LogHandlerCall("CmdStartAcq", board, CMD_START_ACQUISITION, 0);
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    BOARD_PROP& record = BoardProps[board];
    if (board > BoardCount - 1 || !record.open)
        return ERR_NONE;
    if (record.acqRunning) {
        LogResult(ERR_DAQ_ALREADY_STARTED, "CmdStartAcq", board);
        return ERR_DAQ_ALREADY_STARTED;
    }
    SetBoardTimestamp64(board, 0);
    if (DevAcqInitStart(record.handle) != ApiSuccess) {
        LogResult(ERR_DAQ_CANNOT_START, "CmdStartAcq", board);
        return ERR_DAQ_CANNOT_START;
    }
    LogResult(fpga_linear_scaling::SetCalData(board, kAllChannels), "CmdStartAcq", board);
    const int32_t rc = VantStartAcq(board);
    LogResult(rc, "CmdStartAcq", board);
    if (rc > 0)
        return rc;
    if (DevAcqGenerateStartSig(record.handle) != ApiSuccess) {
        LogResult(ERR_DAQ_CANNOT_START, "CmdStartAcq", board);
        return ERR_DAQ_CANNOT_START;
    }
    record.acqRunning = 1;
    if (SimulationActive && DevAcqStart(record.handle) != ApiSuccess) {
        LogResult(ERR_DAQ_CANNOT_START, "CmdStartAcq", board);
        return ERR_DAQ_CANNOT_START;
    }
    return rc;
}

int32_t CmdStopAcq(int board)
{
    LogHandlerCall("CmdStopAcq", board, CMD_STOP_ACQUISITION, 0);
    const int32_t guard = CheckBoardOpen(board);
    if (guard != ERR_NONE)
        return guard;
    BOARD_PROP& record = BoardProps[board];
    if (!record.acqRunning)
        return WARNING_DAQ_NOT_STARTED;
    record.acqRunning = 0;
    const int32_t rc = VantstopAcq(board);
    LogResult(rc, "CmdStopAcq", board);
    if (DevAcqGenerateStopSig(record.handle) == ApiSuccess && DevAcqFinishStop(record.handle) == ApiSuccess) {
        if (BoardObject(board)->isBackgroundAcqActive())
            EndBackgroundAcq(board, WARNING_BACKGROUNDACQ_DAQ_STOP);
        return ERR_NONE;
    }
    return rc;
}

namespace {

// Extends the hardware sample counter to the record's 64-bit count.
int32_t updateSampleCount(int board)
{
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    BOARD_PROP& record = BoardProps[board];
    std::lock_guard<std::mutex> lock(BoardSampleCountMutex());
    uint32_t counter = 0;
    if (GetAcqState(board) == ACQSTATE_RUNNING) {
        if (DevRegRead(record.handle, 1, kRegSampleCounter, &counter) != ApiSuccess) {
            LogResult(ERR_INTERNAL_ERROR, "updateSampleCount", board);
            return ERR_INTERNAL_ERROR;
        }
    } else {
        record.sampleCount = 0;
    }
    uint64_t high = record.sampleCount >> 32;
    const uint32_t low = static_cast<uint32_t>(record.sampleCount);
    if (counter < low)
        ++high;
    record.sampleCount = (high << 32) | counter;
    return ERR_NONE;
}

// The board's oversampling factor as a poll reads it: under the sample-count
// mutex, which the locked calls that change it hold too.
int32_t OversamplingFactorOf(int board)
{
    std::lock_guard<std::mutex> lock(BoardSampleCountMutex());
    return static_cast<int32_t>(BoardProps[board].AcqProp.OversamplingFactor);
}

int32_t CurPosGuard(int board, const void* out)
{
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    if (!out)
        return ERR_PARAM_INVALID;
    return ERR_NONE;
}

} // namespace

int32_t CmdCurPos(int board, int32_t* out)
{
    const int32_t guard = CurPosGuard(board, out);
    if (guard != ERR_NONE)
        return guard;
    const int32_t rc = updateSampleCount(board);
    LogResult(rc, "CmdCurPos", board);
    uint64_t count = GetBoardTimestamp64(board);
    const int32_t factor = OversamplingFactorOf(board);
    if (factor != 0)
        count /= static_cast<uint64_t>(static_cast<int64_t>(factor));
    *out = static_cast<int32_t>(static_cast<uint32_t>(count));
    return rc;
}

int32_t CmdCurPos64(int board, int64_t* out)
{
    const int32_t guard = CurPosGuard(board, out);
    if (guard != ERR_NONE)
        return guard;
    const int32_t rc = updateSampleCount(board);
    LogResult(rc, "CmdCurPos64", board);
    int64_t count = static_cast<int64_t>(GetBoardTimestamp64(board));
    const int32_t factor = OversamplingFactorOf(board);
    if (factor != 0)
        count /= factor;
    *out = count;
    return rc;
}

namespace {

// A ring fault ends the board's background acquisition with its code.
int32_t RingFault(int board, int32_t code, const char* function)
{
    EndBackgroundAcq(board, code);
    LogResult(code, function, board);
    return code;
}

int32_t AvailableGuard(int board, const int32_t* out, const char* function)
{
    // Only boards of the record table have a background acquisition to end.
    if (!IsBoardRecordIndex(board)) {
        LogResult(ERR_INVALID_BOARD_NO, function, board);
        return ERR_INVALID_BOARD_NO;
    }
    if (!out)
        return RingFault(board, ERR_PARAM_INVALID, function);
    return ERR_NONE;
}

bool RingReady(int board)
{
    const BOARD_PROP& record = BoardProps[board];
    return DmaAssigned(board) && record.acqRunning && record.dmaNeeded;
}

} // namespace

int32_t CmdGetNumAvailableSamples(int board, int32_t* out)
{
    const int32_t guard = AvailableGuard(board, out, "CmdGetNumAvailableSamples");
    if (guard != ERR_NONE)
        return guard;
    if (!RingReady(board)) {
        *out = 0;
        return ERR_NONE;
    }
    switch (DevBufferGetAvailSamples(board, out)) {
    case ApiSuccess:
        return ERR_NONE;
    case ApiNoAvailData:
        *out = 0;
        return ERR_NONE;
    case ApiOverwrite:
        return RingFault(board, ERR_BUFFER_OVERWRITE, "CmdGetNumAvailableSamples");
    case ApiInvalidStartPos:
        return RingFault(board, ERR_BUFFER_INVALID_START_POS, "CmdGetNumAvailableSamples");
    default:
        // A status the query does not know is a failure of the ring.
        return RingFault(board, ERR_INTERNAL_ERROR, "CmdGetNumAvailableSamples");
    }
}

int32_t CmdWaitNumAvailableSamples(int board, int32_t* out)
{
    const int32_t guard = AvailableGuard(board, out, "CmdWaitNumAvailableSamples");
    if (guard != ERR_NONE)
        return guard;
    if (!RingReady(board)) {
        *out = 0;
        return ERR_NONE;
    }
    const int32_t status = DevBufferWaitAvailSamples(board, out);
    switch (status == ApiFixmeError && SimulationActive ? ApiSuccess : status) {
    case ApiOverwrite:
        return RingFault(board, ERR_BUFFER_OVERWRITE, "CmdWaitNumAvailableSamples");
    case ApiInvalidStartPos:
        return RingFault(board, ERR_BUFFER_INVALID_START_POS, "CmdWaitNumAvailableSamples");
    case ApiNoAvailData:
        *out = 0;
        return ERR_NONE;
    case ApiFixmeError: {
        // The driver's run ended under the wait (another process's partial
        // close stopped its stream and released its ring): the caller
        // gets the failure, and the board's acquisition is stopped as the
        // stop command does, so that what the board reports follows.
        *out = 0;
        const int32_t code = RingFault(board, ERR_BUFFER_NOT_ASSIGNED, "CmdWaitNumAvailableSamples");
        LogResult(CmdStopAcq(board), "CmdWaitNumAvailableSamples", board);
        return code;
    }
    default:
        // The wait ends with whatever was counted for the other statuses
        // (success, a cancel of the wait by the library's own stop, and the
        // simulator's end of a run): only the ring faults above and the
        // driver's end of the run are failures of a wait.
        return ERR_NONE;
    }
}

namespace {

// Pumping the other boards frees their samples, which may run their own
// hooks; a hook reached again from inside a pump does not pump once more,
// so partner lists that name each other cannot recurse without end.
thread_local bool t_pumping = false;

// Runs the board's background callbacks with the samples about to be
// freed; failures are only logged. 0.
int32_t HandleFreeSamplesCallback(int board, int32_t samples, bool lockHeld)
{
    OrvanBoard* object = BoardObject(board);
    const BackgroundRecord record = object->getBackgroundRecord();
    if (record.fAcquisition) {
        LogResult(record.fAcquisition(static_cast<uint32_t>(std::max(samples, 0)), record.pDataAcq),
                  "HandleFreeSamplesCallback", board);
        // The acquisition callback may have ended the run; what it left
        // registered decides.
        const BackgroundRecord now = object->getBackgroundRecord();
        if (now.fAcquisition && now.pDataAcq && IsAvgDataAcqComplete(*now.pDataAcq)) {
            if (now.fProcessing)
                LogResult(now.fProcessing(1, now.pDataAcq, now.fAcquisition, now.fError),
                          "HandleFreeSamplesCallback", board);
            else
                LogResult(ERR_INTERNAL_ERROR, "HandleFreeSamplesCallback", board);
        }
    }
    const std::vector<int> partners = object->getBackgroundRecord().vOtherBoards;
    if (!partners.empty()) {
        if (BackgroundAcqFinished(partners)) {
            object->updateBackgroundRecord([](BackgroundRecord& r) { r.vOtherBoards.clear(); });
        } else if (!t_pumping) {
            t_pumping = true;
            pumpOtherBoards(partners, lockHeld);
            t_pumping = false;
        }
    }
    return ERR_NONE;
}

} // namespace

int32_t CmdSetFreeSamples(int board, int32_t samples, bool lockHeld)
{
    if (!IsBoardRecordIndex(board)) {
        LogResult(ERR_INVALID_BOARD_NO, "CmdSetFreeSamples", board);
        return ERR_INVALID_BOARD_NO;
    }
    int32_t rc = ERR_NONE;
    if (lockHeld)
        rc = HandleFreeSamplesCallback(board, samples, lockHeld);
    const BOARD_PROP& record = BoardProps[board];
    if (!record.dmaNeeded)
        return ERR_NONE;
    if (samples == 0) {
        LogResult(updateSampleCount(board), "CmdSetFreeSamples", board);
        return ERR_NONE;
    }
    if (record.acqRunning) {
        int32_t code;
        switch (DevBufferSetFreeSamples(record.handle, samples)) {
        case ApiSuccess:
            LogResult(updateSampleCount(board), "CmdSetFreeSamples", board);
            return rc;
        case ApiOverwrite:
            code = ERR_BUFFER_OVERWRITE;
            break;
        case ApiInvalidStartPos:
            code = ERR_BUFFER_INVALID_START_POS;
            break;
        case ApiNoAvailData:
            code = ERR_BUFFER_NO_AVAIL_DATA;
            break;
        case ApiExceedFreePos:
            code = ERR_BUFFER_EXCEED_FREE_POS;
            break;
        case ApiInvalidFreePos:
            code = ERR_BUFFER_INVALID_FREE_POS;
            break;
        default:
            code = ERR_INTERNAL_ERROR;
            break;
        }
        return RingFault(board, code, "CmdSetFreeSamples");
    }
    LogResult(updateSampleCount(board), "CmdSetFreeSamples", board);
    return rc;
}

namespace {

// Common guards of the ring information getters.
int32_t BufferGuard(int board, int32_t* out, bool needsRing)
{
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    if (!out)
        return ERR_PARAM_INVALID;
    if (needsRing && !DmaAssigned(board)) {
        *out = 0;
        return ERROR_DMA_NOT_ASSIGNED;
    }
    return ERR_NONE;
}

} // namespace

int32_t GetRingAddress(int board, uint32_t id, int32_t* out)
{
    const int32_t guard = BufferGuard(board, out, true);
    if (guard != ERR_NONE)
        return guard;
    uint64_t address = 0;
    const int32_t status = DevGetParamPtr(BoardProps[board].handle, id, &address);
    if (status == ApiSuccess && address > 0xFFFFFFFFull) {
        // The ring lies above 4 GiB: its address cannot be handed out as 32 bits.
        *out = 0;
        LogResult(ERR_INVALID_PARAM_ID, "GetRingAddress", board);
        return ERR_INVALID_PARAM_ID;
    }
    if (status != ApiSuccess)
        return ERR_GET_VALUE;
    *out = static_cast<int32_t>(address);
    return ERR_NONE;
}

int32_t GetRingPosition(int board, int32_t* out)
{
    const int32_t guard = BufferGuard(board, out, true);
    if (guard != ERR_NONE)
        return guard;
    uint64_t position = 0;
    const int32_t status = DevBufferGetCurStartPos(BoardProps[board].handle, &position);
    // A position above 4 GiB cannot be handed out as 32 bits.
    if (position > 0xFFFFFFFFull) {
        *out = 0;
        return ERR_INVALID_PARAM_ID;
    }
    *out = static_cast<int32_t>(position);
    if (status == ApiOverwrite)
        return ERR_BUFFER_OVERWRITE;
    return ERR_NONE;
}

int32_t GetRingParameter(int board, uint32_t id, int32_t* out, bool needsRing)
{
    const int32_t guard = BufferGuard(board, out, needsRing);
    if (guard != ERR_NONE)
        return guard;
    return GetDriverParam(board, id, out) ? static_cast<int32_t>(ERR_NONE) : static_cast<int32_t>(ERR_GET_VALUE);
}

int32_t GetAcquisitionState(int board, int32_t* out)
{
    if (!out)
        return ERR_PARAM_INVALID;
    const int32_t state = GetAcqState(board);
    *out = (state == ACQSTATE_IDLE || state == ACQSTATE_ARMED || state == ACQSTATE_RUNNING) ? state : 0xFFFF;
    return ERR_NONE;
}

int32_t CmdClearBufferError(int board)
{
    return DevDmaClearOverflow(BoardProps[board].handle) == ApiSuccess ? static_cast<int32_t>(ERR_NONE)
                                                                        : static_cast<int32_t>(ERR_SET_VALUE);
}
