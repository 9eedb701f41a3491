#include "CMDTiming.h"

#include "AcquisitionProp.h"
#include "ApiMainUart.h"
#include "ApiStrCommands.h"
#include "ApiErrorCodes.h"
#include "CMDSupport.h"
#include "ChannelPropSupport.h"
#include "CommandIds.h"
#include "ParamUpdateAcq.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"

// The handlers' records name the command dispatcher's file, as they did
// before the handlers moved to files of their own.
namespace { [[maybe_unused]] const char* const s_SourceTag = "CMDFunctions.cpp"; }

using namespace cmd_support;

namespace {

// Registers of BAR 1 (byte offsets).
constexpr uint32_t kRegTimingTime = 160;
constexpr uint32_t kRegTimingYear = 164;
constexpr uint32_t kRegTimingSubSec = 184;
constexpr uint32_t kRegTimingState = 188;

int32_t BcdByte(uint32_t value) { return static_cast<int32_t>((value & 0xF) + 10 * ((value >> 4) & 0xF)); }

} // namespace

int32_t CmdGetTimingState(int board, int32_t* out)
{
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    if (!out)
        return ERR_PARAM_INVALID;
    *out = 0;
    if (!HasBoardTiming(board)) {
        *out = 0xFFFF;
        LogResult(WARNING_TIMINGSTATE_NOTIMINGMODE, "CmdGetTimingState", board);
        return WARNING_TIMINGSTATE_NOTIMINGMODE;
    }
    const uint32_t value = BoardRegRead(board, 1, kRegTimingState);
    if (value == 0) {
        LogResult(ERROR_REGISTER_READ_FAILED, "CmdGetTimingState", board);
        return ERROR_REGISTER_READ_FAILED;
    }
    if (!(value & (1u << 16)))
        *out = 3;
    else if (value & 1u)
        *out = 2;
    else if (!(value & (1u << 18)))
        *out = 5;
    else if (value & (1u << 19))
        *out = 6;
    else if (value & (1u << 17))
        *out = 4;
    else
        *out = 1;
    return ERR_NONE;
}

int32_t CmdSetTimingState(int board)
{
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    if (HasBoardTiming(board))
        return AcqTimingResync(board);
    LogResult(WARNING_TIMINGSTATE_NOTIMINGMODE, "CmdSetTimingState", board);
    return WARNING_TIMINGSTATE_NOTIMINGMODE;
}

int32_t CmdGetTimingTime(int board)
{
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    const uint32_t time = BoardRegRead(board, 1, kRegTimingTime);
    const uint32_t subSec = BoardRegRead(board, 1, kRegTimingSubSec);
    const uint32_t year = BoardRegRead(board, 1, kRegTimingYear);
    const int32_t seconds = BcdByte(time & 0x7F);
    const int32_t minutes = BcdByte((time >> 7) & 0x7F);
    const int32_t hours = BcdByte((time >> 14) & 0x7F);
    const int32_t day = static_cast<int32_t>(((time >> 21) & 0xF) + 10 * ((time >> 25) & 0xF) + 100 * ((time >> 29) & 0x7));
    BOARD_PROP& record = BoardProps[board];
    record.AcqProp.Timing.SystemTime.Sec = static_cast<float>(seconds + 60 * minutes + 3600 * hours);
    record.AcqProp.Timing.SystemTime.Day = static_cast<float>(day);
    record.AcqProp.Timing.SystemTime.SubSec = static_cast<float>(((subSec >> 16) & 0xFFF) % 1000);
    record.AcqProp.Timing.SystemTime.Year = static_cast<float>(2000 + BcdByte(year & 0xFF));
    if (record.AcqProp.OperationMode != kOperationModeTiming) {
        LogResult(WARNING_TIMINGSTATE_NOTIMINGMODE, "CmdGetTimingTime", board);
        return WARNING_TIMINGSTATE_NOTIMINGMODE;
    }
    return ERR_NONE;
}

// ===========================================================================
// GPS receiver

int32_t CmdSetResetGPS(int board)
{
    LogHandlerCall("CmdSetResetGPS", board, CMD_GPS_RECEIVER_RESET, 0);
    // The reset sentences are the elements of the "GPSReset" property below
    // "AcqProp/Timing" of the board's property model; a model without it
    // offers no reset and the UART is left untouched.
    const Prop::Property* sentences =
        Prop::findGroupSubProperty(GetBoardModel(board), "AcqProp", "Timing", "GPSReset");
    if (!sentences) {
        LogResult(ERROR_OPTIONGPS_NOT_VALID, "CmdSetResetGPS", board);
        return ERROR_OPTIONGPS_NOT_VALID;
    }
    int32_t rc = InternalOpenDmaUart(board);
    if (rc != ERR_NONE) {
        LogResult(rc, "CmdSetResetGPS", board);
        return rc;
    }
    rc = InternalStartDmaUart(board, 0);
    if (rc != ERR_NONE) {
        LogResult(rc, "CmdSetResetGPS", board);
        InternalCloseDmaUart(board);
        return rc;
    }
    // Each sentence goes to the receiver as one line, LF and CR after it.
    const std::string target = "BoardId" + std::to_string(board);
    int32_t merged = ERR_NONE;
    for (const Prop::Element& element : sentences->elements) {
        const int32_t sent = nested::SetParamStruct_str(target, "WriteUart", element.value.toString() + "\n\r");
        if (sent != ERR_NONE)
            LogResult(sent, "CmdSetResetGPS", board);
        merged = CombineResults(merged, sent);
    }
    InternalStopDmaUart(board, 0);
    InternalCloseDmaUart(board);
    return merged;
}
