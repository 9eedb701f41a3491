/*
 * Takes a numeric command from the typed entry points to its handler. A dispatcher cuts the id out
 * of the command word, finds the row in a compile-time table, runs the board check and only then
 * calls the row's set or get function; the i32 dispatchers log a non-zero result on the way out.
 * The 64-bit set and the pointer get forward to the i32 forms, and the 64-bit get does so when the
 * row has no 64-bit handler. The logging helpers of the handlers are defined here as well.
 */
#include "CMDFunctions.h"

#include "AcquisitionProp.h"
#include "ApiErrorCodes.h"
#include "BaseEEProm.h"
#include "BoardOpenXML.h"
#include "CMDAcquisition.h"
#include "CMDBoardLife.h"
#include "CMDCalibration.h"
#include "CMDDeviceAccess.h"
#include "CMDDigitalOut.h"
#include "CMDParamUpdate.h"
#include "CMDSupport.h"
#include "CMDTiming.h"
#include "ChannelPropAi.h"
#include "ChannelPropBdCnt.h"
#include "ChannelPropCAN.h"
#include "ChannelPropCnt.h"
#include "ChannelPropDi.h"
#include "CommandIds.h"
#include "ParamUpdateAcqSampleRate.h"
#include "ParamUpdateChannelARef.h"
#include "ParamUpdateChannelAi.h"
#include "ParamUpdateChannelBdCnt.h"
#include "ParamUpdateChannelCnt.h"
#include "ParamUpdateChannelDi.h"
#include "ParamUpdateChannelUart.h"
#include "fpga_linear_scaling.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"
#include "source_tag.h"
#include "tedsex.h"

#include <algorithm>
#include <array>
#include <iterator>

ORVAN_SOURCE_TAG();

namespace {

// Prints the whole command word, padded to eight digits (0x2A appears as 0x0000002A), so bits
// beside the id are visible in the record too.
void AppendCommandArgs(LogArgBuffer& args, int board, uint32_t command)
{
    args.AppendFormat(" int nBoardNo = %d,", board);
    args.AppendFormat(" %s (0x%.8X), ", CommandIdToName(command), command);
}

} // namespace

// ===========================================================================
// The records of the command handlers (CMDSupport.h), written here so that
// they name this file and its lines wherever the handler lives.

namespace cmd_support {

// Asked before argument text is formatted, so that calls which are not logged at this detail spend
// no time on it.
bool ArgsWanted() { return LogArgsWanted(LOG_DEVELOPER_DEBUG); }

// The record is issued even when the argument text was left empty; only the formatting depends on
// ArgsWanted.
void LogLine(int32_t level, const char* message, const char* function, int board)
{
    LogArgBuffer args;
    if (ArgsWanted())
        args.AppendFormat(" int nBoardNo = %d,", board);
    ORVAN_LOG_ONCE(level, function, args.c_str(), message);
}

// The sign of a result carries its severity: positive is an error, negative a warning, and 0
// writes nothing. Handlers can therefore pass a result here without testing it first.
void LogResult(int32_t rc, const char* function, int board)
{
    if (rc != ERR_NONE)
        LogLine(rc > 0 ? LOG_LEVEL_ERROR : LOG_LEVEL_WARNING, ErrorConstantToString(rc), function, board);
}

void LogHandlerCall(const char* function, int board, int commandId, int value)
{
    LogArgBuffer args;
    if (ArgsWanted()) {
        args.AppendFormat(" int nBoardNo = %d,", board);
        args.AppendFormat(" int nCommandId = %d,", commandId);
        args.AppendFormat(" int nVal = %d,", value);
    }
    ORVAN_LOG_ONCE(LOG_LEVEL_FUNC, function, args.c_str(), "Call");
}

} // namespace cmd_support

// ===========================================================================
// Guards and helpers beside the dispatchers

bool BoardHasBackgroundHook(int nBoardNo)
{
    // The record index is checked first and the manager's existence second, so Instance() is not
    // asked for a manager that is known to be absent.
    if (!IsBoardRecordIndex(nBoardNo) || !OrvanBoardMgr::Exists())
        return false;
    try {
        return OrvanBoardMgr::Instance().getBoardAt(nBoardNo)->hasBackgroundFreeSamplesHook();
    } catch (const std::exception&) {
        // The manager went away between the two questions.
        return false;
    }
}

// Picks the keyword table by target type and returns the id within it. The acquisition and signal
// targets are matched by range, so the enumerators between the named ends must stay contiguous and
// belong to the acquisition keywords.
int32_t KeywordIdForTargetType(const char* valueName, int32_t category, int targetType)
{
    int32_t code;
    switch (targetType) {
    case TARGETTYPE_AI:
        code = ChannelPropAiValueId(valueName, category);
        break;
    case TARGETTYPE_CNT:
        code = ChannelPropCntValueId(valueName, category);
        break;
    case TARGETTYPE_DISCRET:
        code = ChannelPropDiValueId(valueName, category);
        break;
    case TARGETTYPE_BOARDCNT:
        code = ChannelPropBdCntValueId(valueName, category);
        break;
    case TARGETTYPE_CAN:
        code = ChannelPropCANValueId(valueName, category);
        break;
    default:
        if ((targetType >= TARGETTYPE_ACQPROP && targetType <= TARGETTYPE_ACQ_SYSTEMTIME) ||
            (targetType >= TARGETTYPE_SIG_TRIG && targetType <= TARGETTYPE_SIG_IRIG_IO)) {
            code = LookupAcqPropValueName(valueName, category);
            break;
        }
        // A target type without a keyword table; the category and the name are not looked at.
        return -1;
    }
    // Markers, the not-found code and a refused (null) name come whole.
    if (code > 0x7FFEFFFF || code < 0)
        return code;
    // Ordinary codes lose their upper half: 0x00030012 becomes 0x0012. From 0x7FFF0000 on, and
    // below 0, the test above has already returned the code unchanged, because cutting it would
    // make a marker look like a plain id.
    return code & 0xFFFF;
}

// ===========================================================================
// The command table: the handlers of the numeric commands, one row per id of
// CommandIds.def, in ascending id order. An id without a row, like a row
// without the handler asked for, answers 772 once the board checks passed.

namespace {

using Set = const NumericSetCall&;
using Get = const NumericGetCall&;

// A fixed answer, of a set or a get handler.
template <int32_t kCode>
int32_t Answer(Set)
{
    return kCode;
}
// The overload for get handlers. Assigning Answer<code> to a row's set or get member selects the
// version whose parameter fits that function pointer. The output value is left untouched.
template <int32_t kCode>
int32_t Answer(Get)
{
    return kCode;
}

// Results the dispatchers' exit leaves out of the log.
bool Warnings(int32_t rc) { return rc < 0; }
// CmdResetSelfCal writes through the set dispatcher, which records the failure itself; muting this
// one code avoids a second error record for it.
bool SelfCalWriteError(int32_t rc) { return rc == ERROR_BASEEEPROM_WRITE_ERROR; }
// Mutes the exit record whatever the result; the result still goes back to the caller.
bool Always(int32_t) { return true; }

// The four driver parameters follow each other, as their commands do.
uint32_t DriverParamOf(uint32_t id) { return PARAM_DRIVER_PARAM0 + (id - CMD_DRIVER_PARAM0); }
// One function serves the four rows because the offset carries over: the id CMD_DRIVER_PARAM0 + 2
// addresses PARAM_DRIVER_PARAM0 + 2. Both number ranges have to stay contiguous.
int32_t SetDriverParamOfId(Set c) { return SetDriverParamOrRefuse(c.board, DriverParamOf(c.id), c.value); }
int32_t GetDriverParamOfId(Get c) { return GetDriverParamOrRefuse(c.board, DriverParamOf(c.id), c.out); }

// Members a row does not name keep their defaults: no handler, the open-board guard and the signed
// widening. The lambdas capture nothing, so they convert to plain function pointers and the table
// can be constexpr. A new row goes to its place by id; the check after the table stops the build
// otherwise.
constexpr NumericCommandHandlers kCommandHandlers[] = {
    // Opening and closing run in place of the open check; the all-board
    // commands run whatever the board number.
    {.id = CMD_OPEN_BOARD,
     .set = [](Set c) { return CmdOpenBoard(c.board, c.id, c.value); },
     .setGuard = SetGuard::BoardNumber},
    {.id = CMD_CLOSE_BOARD,
     .set = [](Set c) { return CmdCloseBoard(c.board, c.id, c.value); },
     .setGuard = SetGuard::BoardNumber},
    {.id = CMD_RESET_BOARD, .set = [](Set c) { return CmdResetBoard(c.board, c.id, c.value); }},
    {.id = CMD_START_ACQUISITION, .set = [](Set c) { return CmdStartAcq(c.board); }},
    {.id = CMD_STOP_ACQUISITION, .set = [](Set c) { return CmdStopAcq(c.board); }},
    {.id = CMD_DRIVER_PARAM0, .set = SetDriverParamOfId, .get = GetDriverParamOfId},
    {.id = CMD_DRIVER_PARAM1, .set = SetDriverParamOfId, .get = GetDriverParamOfId},
    {.id = CMD_DRIVER_PARAM2, .set = SetDriverParamOfId, .get = GetDriverParamOfId},
    {.id = CMD_DRIVER_PARAM3, .set = SetDriverParamOfId, .get = GetDriverParamOfId},
    {.id = CMD_ACT_SAMPLE_COUNT, .get = [](Get c) { return CmdCurPos(c.board, c.out); }, .get64 = CmdCurPos64},
    {.id = CMD_UPDATE_PARAM_ALL,
     .set = [](Set c) { return CmdUpdateParamAll(c.board, c.id, c.value, c.lockHeld); }},
    {.id = CMD_UPDATE_PARAM_ACQ_ALL,
     .set = [](Set c) { return CmdUpdateParamAcqAll(c.board, c.id, c.value, c.lockHeld); }},
    {.id = CMD_UPDATE_PARAM_CHN_ALL,
     .set = [](Set c) { return CmdUpdateParamChnAll(c.board, c.id, c.value, c.lockHeld); }},
    {.id = CMD_UPDATE_PARAM_ACQ,
     .set = [](Set c) { return CmdUpdateParamAcq(c.board, c.id, c.value, c.lockHeld); }},
    {.id = CMD_UPDATE_PARAM_MUX, .set = [](Set c) { return CmdUpdateParamMux(c.board, c.id, c.value); }},
    {.id = CMD_UPDATE_PARAM_INTSIG0, .set = [](Set c) { return CmdUpdateParamIntsig(c.board, c.id, c.value); }},
    {.id = CMD_UPDATE_PARAM_INTSIG1, .set = [](Set c) { return CmdUpdateParamIntsig(c.board, c.id, c.value); }},
    {.id = CMD_UPDATE_PARAM_AI, .set = [](Set c) { return CmdUpdateParamAI(c.board, c.value); }},
    {.id = CMD_UPDATE_PARAM_CNT, .set = [](Set c) { return ParamUpdateChannelCNT(c.board, c.value); }},
    {.id = CMD_UPDATE_PARAM_DI, .set = [](Set c) { return ParamUpdateChannelDI(c.board, c.value); }},
    {.id = CMD_UPDATE_PARAM_BOARD_CNT, .set = [](Set c) { return ParamUpdateChannelBdCNT(c.board, c.value); }},
    {.id = CMD_UPDATE_PARAM_CAN,
     .set =
         [](Set c) {
             const int32_t rc = CmdUpdateParamCAN(c.board, c.id, c.value);
             // Runs after the update and whatever it answered. Its own result is ignored, and the
             // caller gets the one saved in rc.
             DevParamNoOperation(BoardProps[c.board].handle, c.id);
             return rc;
         }},
    {.id = CMD_ASYNC_POLLING_TIME,
     .set = Answer<WARNING_ASYNC_POLLING_TIME_DEPRECATED>,
     .get = [](Get c) { return GetDriverParamOrRefuse(c.board, PARAM_ASYNC_POLLING_TIME, c.out); },
     .quiet = Warnings},
    {.id = CMD_ASYNC_FRAME_SIZE, .set = Answer<WARNING_CAN_FRAMESIZE_NOT_USED>, .quiet = Warnings},
    {.id = CMD_UPDATE_PARAM_ACQ_TIMING, .set = [](Set c) { return CmdUpdateParamTiming(c.board, c.id, c.value); }},
    {.id = CMD_TIMING_STATE,
     .set = [](Set c) { return CmdSetTimingState(c.board); },
     .get = [](Get c) { return CmdGetTimingState(c.board, c.out); }},
    {.id = CMD_BUFFER_START_POINTER,
     .get = [](Get c) { return GetRingAddress(c.board, PARAM_BUFFER_START_POS, c.out); },
     .widening = Widening::Unsigned},
    {.id = CMD_BUFFER_END_POINTER,
     .get = [](Get c) { return GetRingAddress(c.board, PARAM_BUFFER_END_POS, c.out); },
     .widening = Widening::Unsigned},
    {.id = CMD_BUFFER_CLEAR_ERROR, .set = [](Set c) { return CmdClearBufferError(c.board); }},
    {.id = CMD_BUFFER_ACT_SCAN_POINTER,
     .get =
         [](Get c) {
             *c.out = 0;
             // The answer is a constant 0; neither the driver nor the ring is asked.
             return static_cast<int32_t>(ERR_NONE);
         },
     .widening = Widening::Unsigned},
    {.id = CMD_BUFFER_FREE_SCAN_POINTER, .set = Answer<ERR_NONE>},
    {.id = CMD_BUFFER_AVAIL_NO_SAMPLE,
     .get =
         [](Get c) {
             *c.out = 0;
             // The output is 0 before the call, so if the handler stores nothing the caller reads
             // no available samples instead of an old number.
             return CmdGetNumAvailableSamples(c.board, c.out);
         }},
    {.id = CMD_BUFFER_ACT_SAMPLE_POS,
     .get = [](Get c) { return GetRingPosition(c.board, c.out); },
     .widening = Widening::Unsigned},
    {.id = CMD_BUFFER_FREE_NO_SAMPLE, .set = [](Set c) { return CmdSetFreeSamples(c.board, c.value, c.lockHeld); }},
    {.id = CMD_BUFFER_TOTAL_MEM_SIZE,
     .get = [](Get c) { return GetRingParameter(c.board, PARAM_BUFFER_TOTAL_MEM_SIZE, c.out, true); }},
    {.id = CMD_BUFFER_ONE_BLOCK_SIZE,
     .get = [](Get c) { return GetRingParameter(c.board, PARAM_BUFFER_ONE_BLOCK_SIZE, c.out, true); }},
    {.id = CMD_BUFFER_ONE_SCAN_SIZE,
     .get = [](Get c) { return GetRingParameter(c.board, PARAM_BUFFER_ONE_SCAN_SIZE, c.out, true); }},
    {.id = CMD_GET_UART_STATUS, .get = [](Get c) { return CheckUartAvailable(c.board, c.out); }},
    {.id = CMD_BUFFER_WAIT_AVAIL_NO_SAMPLE,
     .get =
         [](Get c) {
             *c.out = 0;
             // Zeroed beforehand for the same reason as the count without waiting.
             return CmdWaitNumAvailableSamples(c.board, c.out);
         }},
    {.id = CMD_ACQ_STATE, .get = [](Get c) { return GetAcquisitionState(c.board, c.out); }},
    {.id = CMD_UPDATE_PARAM_AREF, .set = [](Set c) { return ParamUpdateChannelARef(c.board, c.value); }},
    {.id = CMD_TIMING_TIME, .get = [](Get c) { return CmdGetTimingTime(c.board); }},
    {.id = CMD_GPS_RECEIVER_RESET, .set = [](Set c) { return CmdSetResetGPS(c.board); }},
    {.id = CMD_PXI_LINE_STATE, .get = [](Get c) { return ReadPxiLineState(c.board, c.out); }},
    {.id = CMD_DISCRET_STATE_SET, .set = [](Set c) { return CmdDiscretStateSet(c.board, c.value); }},
    {.id = CMD_DISCRET_STATE_CLEAR, .set = [](Set c) { return CmdDiscretStateClear(c.board, c.value, false); }},
    {.id = CMD_UPDATE_PARAM_UART, .set = [](Set c) { return ParamUpdateChannelUART(c.board, c.value); }},
    {.id = CMD_DISCRET_GROUP32_SET,
     .set = [](Set c) { return CmdDiscretGroup32Set(c.board, c.id, static_cast<uint32_t>(c.value)); }},
    {.id = CMD_DISCRET_GROUP32_SET1,
     .set = [](Set c) { return CmdDiscretGroup32Set(c.board, c.id, static_cast<uint32_t>(c.value)); }},
    {.id = CMD_IDLED_BOARD_ON, .set = [](Set c) { return CmdIDLEDBoard_On(c.board, c.id, c.value); }},
    {.id = CMD_IDLED_BOARD_OFF, .set = [](Set c) { return CmdIDLEDBoard_Off(c.board, c.id, c.value); }},
    {.id = CMD_IDLED_CHANNEL_ON, .set = Answer<ERR_FUNCTION_NOT_IMPLEMENTED>},
    {.id = CMD_IDLED_CHANNEL_OFF, .set = Answer<ERR_FUNCTION_NOT_IMPLEMENTED>},
    // Block size and count are set before the ring exists, so they read back
    // without one.
    {.id = CMD_BUFFER_BLOCK_SIZE,
     .set = [](Set c) { return SetDriverParamOrRefuse(c.board, PARAM_BUFFER_BLOCK_SIZE, c.value); },
     .get = [](Get c) { return GetRingParameter(c.board, PARAM_BUFFER_BLOCK_SIZE, c.out, false); }},
    {.id = CMD_UPDATE_PARAM_ACQ_ROUTE,
     .set = [](Set c) { return CmdUpdateParamAcqSigRoute(c.board, c.id, c.value); }},
    {.id = CMD_BUFFER_BLOCK_COUNT,
     .set = [](Set c) { return SetDriverParamOrRefuse(c.board, PARAM_BUFFER_BLOCK_COUNT, c.value); },
     .get = [](Get c) { return GetRingParameter(c.board, PARAM_BUFFER_BLOCK_COUNT, c.out, false); }},
    {.id = CMD_INT_REF_VAL,
     .set = [](Set c) { return CmdSetIntRefValue(c.board, c.value); },
     .get =
         [](Get c) {
             *c.out = BoardProps[c.board].refValue;
             // Answered from the board record, where CmdSetIntRefValue stored it; the hardware is
             // not read.
             return static_cast<int32_t>(ERR_NONE);
         }},
    {.id = CMD_REF_MODE,
     .set = [](Set c) { return CmdSetRefMode(c.board, c.value); },
     .get =
         [](Get c) {
             *c.out = BoardProps[c.board].refMode;
             // Likewise the mode last stored in the record, even if applying it failed.
             return static_cast<int32_t>(ERR_NONE);
         }},
    {.id = CMD_UPDATE_PARAM_INTCAL, .set = [](Set c) { return CmdUpdateParamIntCal(c.board); }},
    {.id = CMD_BOARD_ACT_SAMPLE_COUNT, .get = Answer<ERROR_I32_CALLED_INSTEAD_I64>, .get64 = CmdCurPos64},
    {.id = CMD_BOARD_ADC_DELAY, .get = [](Get c) { return GetBoardADCDelay(c.board, c.out); }},
    {.id = CMD_BOARD_AFSPAN, .get = Answer<ERR_FUNCTION_NOT_IMPLEMENTED>},
    {.id = CMD_BOARD_RESET_SELFCAL, .set = [](Set c) { return CmdResetSelfCal(c.board); }, .quiet = SelfCalWriteError},
    {.id = CMD_BOARD_BASEEEPROM_WRITE, .set = [](Set c) { return BaseEEProm2EEProm(c.board); }},
    {.id = CMD_BOARD_CONEEPROM_WRITE, .set = [](Set c) { return ConEEProm2EEProm(c.board, 1); }},
    {.id = CMD_BOARD_BASEEEPROM_SELFCAL_WRITE, .set = [](Set c) { return WriteBaseEEPromSelfCal(c.board); }},
    {.id = CMD_BOARD_BASEEEPROM_RESTORE_BACKUP,
     .set = [](Set c) { return RestoreBaseEEPromFromBackupFile(c.board); },
     .quiet = Always},
    {.id = CMD_BOARD_CONEEPROM_RESTORE_BACKUP, .set = Answer<ERR_NONE>},
    {.id = CMD_BOARD_AITEDSEX_READ, .set = [](Set c) { return teds::CmdBoardAiTEDSExRead(c.board, c.value); }},
    {.id = CMD_BOARD_AITEDSEX_WRITE, .set = [](Set c) { return teds::CmdBoardAiTEDSExWrite(c.board, c.value); }},
    {.id = CMD_BOARD_AITEDSEX_SYNCHRONIZE,
     .set = [](Set c) { return teds::CmdBoardAiTEDSExSynchronize(c.board, c.value); }},
    {.id = CMD_CONPANEL_SETID, .set = [](Set c) { return CmdConPanelSetId(c.board, c.value); }},
    {.id = CMD_CONPANEL_SETDATA, .set = [](Set c) { return CmdConPanelSetData(c.board, c.value); }},
    {.id = CMD_BASEBOARD_SETDATA, .set = [](Set c) { return CmdBaseBoardSetData(c.board, c.value); }},
    {.id = CMD_BASEBOARD_SETID, .set = [](Set c) { return CmdBaseBoardSetId(c.board, c.value); }},
    {.id = CMD_BOARD_BASEEEPROM_ERASE, .set = [](Set c) { return EraseBaseEEProm(c.board); }},
    {.id = CMD_BOARD_CONEEPROM_ERASE, .set = [](Set c) { return EraseConEEProm(c.board); }},
    {.id = CMD_BOARD_REINIT, .set = [](Set c) { return CmdReinitBoard(c.board, c.id, c.value); }},
    {.id = CMD_UPDATE_CMR, .set = [](Set c) { return CmdUpdateCMRPotis(c.board, c.value); }},
    {.id = CMD_UPDATE_CTRIMM, .set = [](Set c) { return CmdUpdateCTRIMM(c.board, c.value); }},
    {.id = CMD_UPDATE_AI_CALDATA, .set = [](Set c) { return fpga_linear_scaling::SetCalData(c.board, c.value); }},
    {.id = CMD_UPDATE_CALPWM, .set = [](Set c) { return CmdUpdateCalPwm(c.board, c.value); }},
    {.id = CMD_OPEN_BOARD_ALL,
     .set = [](Set c) { return CmdOpenBoardAll(c.board, c.id, c.value); },
     .setGuard = SetGuard::None},
    {.id = CMD_CLOSE_BOARD_ALL,
     .set = [](Set c) { return CmdCloseBoardAll(c.board, c.id, c.value); },
     .setGuard = SetGuard::None},
    {.id = CMD_RESET_BOARD_ALL,
     .set = [](Set c) { return CmdResetBoardAll(c.board, c.id, c.value); },
     .setGuard = SetGuard::None},
    {.id = CMD_BOARD_BASEEEPROM_DESTROY, .set = [](Set c) { return DestroyBaseEEProm(c.board); }},
    // The sub-index is the register's byte offset.
    {.id = CMD_REGISTER_BAR0,
     .set = [](Set c) { return WriteRegister(c.board, 0, CommandSubIndexOf(c.word), c.value); },
     .get = [](Get c) { return ReadRegister(c.board, 0, CommandSubIndexOf(c.word), c.out); }},
    {.id = CMD_REGISTER_BAR1,
     .set = [](Set c) { return WriteRegister(c.board, 1, CommandSubIndexOf(c.word), c.value); },
     .get = [](Get c) { return ReadRegister(c.board, 1, CommandSubIndexOf(c.word), c.out); }},
    {.id = CMD_GETDATA_TIME_OUT,
     .set = [](Set c) { return SetDriverParamOrRefuse(c.board, PARAM_GETDATA_TIME_OUT, c.value); },
     .get = [](Get c) { return GetDriverParamOrRefuse(c.board, PARAM_GETDATA_TIME_OUT, c.out); }},
    {.id = CMD_BOARD_SLOT_NO, .get = [](Get c) { return ReadSlotNumber(c.board, c.out); }},
};

// Every row names an id of CommandIds.def, once, in ascending order (the
// lookup searches by halves), and carries something to do.
constexpr bool RowsAreKeyedByTheIdTable()
{
    // Starting at 0 also rules out a row with id 0, since an id has to be greater than the one
    // before it.
    uint32_t previous = 0;
    for (const NumericCommandHandlers& row : kCommandHandlers) {
        // The comparison catches a repeated id and a wrong order alike: after 12, both 12 and 11
        // fail.
        if (!IsCommandId(row.id) || row.id <= previous)
            return false;
        // A row with only a quiet predicate is allowed, one with nothing but an id is not.
        if (!row.set && !row.get && !row.get64 && !row.quiet)
            return false;
        // Only the set dispatcher reads setGuard, so a changed guard on a row without a set
        // handler would have no effect and points to a mistake in the row.
        if (!row.set && row.setGuard != SetGuard::OpenBoard)
            return false;
        previous = row.id;
    }
    return true;
}
// Evaluated by the compiler, so a misplaced row never reaches a running program.
static_assert(RowsAreKeyedByTheIdTable(), "a row of the command table that CommandIds.def does not hold, "
                                          "a repeated id or one out of order");

// The rows by id, for the lookup of every numeric call: an open-addressed
// table of row numbers + 1 (0: no row), filled at compile time.
constexpr size_t kRowSlots = 256;
// Staying under half full guarantees empty slots, and the probe loops below end only at one of
// those or at a match. The limit of 255 keeps row number + 1 within the uint8_t of a slot.
static_assert(std::size(kCommandHandlers) < kRowSlots / 2 && std::size(kCommandHandlers) < 255);

// Multiplies in 32 bits, where overflow wraps, and takes the top eight bits as the slot: id 1
// gives 0x9E (158), id 2 gives 0x3C (60). The shift by 24 and kRowSlots = 256 belong together;
// changing one means changing the other.
constexpr size_t RowSlot(uint32_t id) { return static_cast<uint32_t>(id * 2654435761u) >> 24; }

constexpr std::array<uint8_t, kRowSlots> BuildRowSlots()
{
    // The braces set the slots to 0, which is the mark for an empty one.
    std::array<uint8_t, kRowSlots> slots{};
    for (size_t row = 0; row < std::size(kCommandHandlers); ++row) {
        size_t slot = RowSlot(kCommandHandlers[row].id);
        // On a collision the row moves to the next free slot, wrapping from 255 to 0. If slot 60
        // is taken, the row goes to 61. FindNumericCommandHandlers must step the same way or it
        // would miss such rows.
        while (slots[slot] != 0)
            slot = (slot + 1) % kRowSlots;
        // Stored as number + 1, since row 0 would otherwise look like an empty slot.
        slots[slot] = static_cast<uint8_t>(row + 1);
    }
    return slots;
}
// Being constexpr, the table needs no start-up code, so a lookup works even during the
// initialisation of other static objects, and threads can read it without a lock.
constexpr std::array<uint8_t, kRowSlots> kRowSlotTable = BuildRowSlots();

} // namespace

// Returns null for an id without a row; the dispatchers turn that into ERR_INVALID_PARAM_ID. The
// pointer refers to the static table and stays valid for the life of the program.
const NumericCommandHandlers* FindNumericCommandHandlers(uint32_t id)
{
    // An empty slot proves that the id is absent: rows are never removed, so a displaced row has
    // no gap between its first slot and its place.
    for (size_t slot = RowSlot(id); kRowSlotTable[slot] != 0; slot = (slot + 1) % kRowSlots) {
        const NumericCommandHandlers& row = kCommandHandlers[kRowSlotTable[slot] - 1];
        // The id has to be compared because neighbouring slots may hold rows of other hash values.
        if (row.id == id)
            return &row;
    }
    return nullptr;
}

// ===========================================================================
// Dispatchers

namespace {

// The error record of a dispatcher's exit names the line of the exit, which
// the dispatcher passes, and continues the dispatcher's records. Like every
// developer-log record it is written at thresholds 2 to 4 only, so the
// dispatchers collect their argument texts only there.
int32_t ExitWithResult(int32_t rc, const NumericCommandHandlers* row, const char* function, bool& first, int line)
{
    // Without a row, as for an unknown id, nothing is muted. The predicate affects only the
    // record, never the result that is returned.
    const bool quiet = row && row->quiet && row->quiet(rc);
    if (rc != ERR_NONE && !quiet) {
        LogArgBuffer code;
        if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
            code.AppendFormat(" int nErrorCode = %d,", rc);
        // Written at error level for negative results too, which is why rows that answer a fixed
        // warning carry the Warnings predicate.
        LogWrite(LOG_LEVEL_ERROR, ErrorConstantToString(rc), s_SourceTag, function, code.c_str(), line, first);
    }
    return rc;
}

// Board number checks of both sides: 256 without boards, 768 for a number
// outside the detected boards (negative ones included).
int32_t BoardNumberGuard(int board)
{
    // Comes first, so without boards any number gets ERR_BOARD_NOT_FOUND and not the
    // invalid-number answer.
    if (BoardCount <= 0)
        return ERR_BOARD_NOT_FOUND;
    // With two detected boards 0 and 1 pass while 2 and -1 are refused. The last term keeps the
    // index inside the record array even if more boards were counted than it holds.
    if (board < 0 || board > BoardCount - 1 || board >= kBoardRecordCount)
        return ERR_INVALID_BOARD_NO;
    return ERR_NONE;
}

// The set dispatcher's checks of a row's guard; open is the board's open check.
int32_t SetGuardResult(SetGuard guard, int board, const BoardOpenCheck& open)
{
    // The commands for all boards ignore their board number, so a bad one must not stop them.
    if (guard == SetGuard::None)
        return ERR_NONE;
    // Opening needs only a valid number, as the board is still closed at this point; closing uses
    // the same guard and answers for itself when the board is not open.
    if (guard == SetGuard::BoardNumber)
        return BoardNumberGuard(board);
    return open.result();
}

// The words of the lock rule that run without the API mutex (the polls of a
// data loop) run beside the calls that open and close boards: they hold
// their board while they run, so that a close waits with the teardown of the
// ring and the device until they are done.
bool HoldsBoard(uint32_t word, bool lockHeld) { return !lockHeld && CommandLockOf(word) != CommandLock::Locked; }

} // namespace

// The central path of a set. lockHeld tells that the caller already has the API mutex; it decides
// whether the board is held during the call and is handed on to the handler.
int32_t InternalSetParam_i32(int nBoardNo, uint32_t nCommandId, int32_t nVal, bool lockHeld)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        AppendCommandArgs(args, nBoardNo, nCommandId);
        args.AppendFormat(" int nVal = %d,", nVal);
    }
    ORVAN_LOG_SCOPE("InternalSetParam_i32", args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");

    // The table is keyed by the bare id. The full word travels on in the call structure, because
    // the register commands take their byte offset from it.
    const uint32_t id = CommandIdOf(nCommandId);
    const NumericCommandHandlers* row = FindNumericCommandHandlers(id);
    const bool handled = row && row->set;
    // Kept as a local until the function returns, so a hold that it takes covers the handler and
    // not just the check. It is built for the other guards as well, whose checks then do not use
    // its result.
    const BoardOpenCheck open(nBoardNo, HoldsBoard(nCommandId, lockHeld));
    // An id without a set handler falls back to the open-board guard, so on a closed board the
    // caller hears about the board first and about the unknown id only once the board is open.
    int32_t rc = SetGuardResult(handled ? row->setGuard : SetGuard::OpenBoard, nBoardNo, open);
    // Any non-zero guard result, a warning included, keeps the handler from running.
    if (rc == ERR_NONE)
        rc = handled ? row->set({nBoardNo, nCommandId, id, nVal, lockHeld}) : static_cast<int32_t>(ERR_INVALID_PARAM_ID);
    // __LINE__ has to be expanded here, since inside ExitWithResult it would give the helper's
    // line for both dispatchers.
    return ExitWithResult(rc, row, "InternalSetParam_i32", orvanLogScope.firstLine, __LINE__);
}

// A thin form over InternalSetParam_i32, which does the checks, the dispatch and the result
// record.
int32_t InternalSetParam_i64(int nBoardNo, uint32_t nCommandId, int64_t nVal, bool lockHeld)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        AppendCommandArgs(args, nBoardNo, nCommandId);
    ORVAN_LOG_SCOPE("InternalSetParam_i64", args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    // The id's 16 bits and the low 32 bits of the value go on. 0x100000005 arrives as 5, while -1
    // stays -1 because its low half is 0xFFFFFFFF.
    return InternalSetParam_i32(nBoardNo, nCommandId & 0xFFFFu, static_cast<int32_t>(static_cast<uint32_t>(nVal)),
                                lockHeld);
}

// Follows the set path with two differences: the open-board check applies to every row, and the
// output pointer is checked before a handler sees it.
int32_t InternalGetParam_i32(int nBoardNo, uint32_t nCommandId, int32_t* pVal)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        AppendCommandArgs(args, nBoardNo, nCommandId);
    ORVAN_LOG_SCOPE("InternalGetParam_i32", args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");

    const uint32_t id = CommandIdOf(nCommandId);
    const NumericCommandHandlers* row = FindNumericCommandHandlers(id);
    // A get has no lock flag; the lock rule tells whether it may run unlocked.
    const BoardOpenCheck open(nBoardNo, HoldsBoard(nCommandId, false));
    int32_t rc = open.result();
    // Tested after the board, so a null pointer on a closed board reports the board's state. The
    // get handlers rely on this test, and several write to the output without one of their own.
    if (rc == ERR_NONE && !pVal)
        rc = ERR_PARAM_INVALID;
    // An id that has only a set handler or only a 64-bit get ends as ERR_INVALID_PARAM_ID here.
    if (rc == ERR_NONE)
        rc = row && row->get ? row->get({nBoardNo, nCommandId, id, pVal})
                             : static_cast<int32_t>(ERR_INVALID_PARAM_ID);
    return ExitWithResult(rc, row, "InternalGetParam_i32", orvanLogScope.firstLine, __LINE__);
}

// Prefers a row's own 64-bit handler and otherwise widens the 32-bit answer.
int32_t InternalGetParam_i64(int nBoardNo, uint32_t nCommandId, int64_t* pVal, bool lockHeld)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        AppendCommandArgs(args, nBoardNo, nCommandId);
    ORVAN_LOG_SCOPE("InternalGetParam_i64", args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");

    // With lockHeld true the check takes no hold, because the caller's mutex already keeps a close
    // away.
    const BoardOpenCheck open(nBoardNo, HoldsBoard(nCommandId, lockHeld));
    if (open.result() != ERR_NONE)
        return open.result();
    if (!pVal)
        return ERR_PARAM_INVALID;
    const uint32_t id = CommandIdOf(nCommandId);
    const NumericCommandHandlers* row = FindNumericCommandHandlers(id);
    // Has to come before the 32-bit fallback: CMD_BOARD_ACT_SAMPLE_COUNT has both handlers, and
    // its 32-bit one only answers ERROR_I32_CALLED_INSTEAD_I64.
    if (row && row->get64)
        return row->get64(nBoardNo, pVal);
    // Starts at 0 so that the output is defined even when the inner call fails; it is written in
    // either case.
    int32_t local = 0;
    const int32_t rc = InternalGetParam_i32(nBoardNo, id, &local);
    // Ring addresses and positions may have the top bit set. A local of 0x80000000 becomes
    // 2147483648 for an Unsigned row and -2147483648 for the others. An id without a row counts as
    // signed.
    const bool unsignedValue = row && row->widening == Widening::Unsigned;
    *pVal = unsignedValue ? static_cast<int64_t>(static_cast<uint32_t>(local)) : static_cast<int64_t>(local);
    return rc;
}

// Returns the same 32 bits as InternalGetParam_i32, reinterpreted as unsigned, and passes the
// whole command word on, so a register offset is kept.
int32_t InternalGetParam_Ptr(int nBoardNo, uint32_t nCommandId, uint32_t* pVal)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        AppendCommandArgs(args, nBoardNo, nCommandId);
    ORVAN_LOG_SCOPE("InternalGetParam_Ptr", args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    int32_t local = 0;
    // The inner call gets the address of a local and never a null pointer.
    const int32_t rc = InternalGetParam_i32(nBoardNo, nCommandId, &local);
    // A null output is accepted here: the command still runs and its status comes back, only the
    // value is dropped.
    if (pVal)
        *pVal = static_cast<uint32_t>(local);
    return rc;
}
