/*
 * Carries out numbered board commands: a set or get entry point splits the command word into an id
 * and a sub-index, checks the board, and a switch runs the matching handler. Handlers work on the
 * shared BoardProps record and the board object, then reach the hardware through the device layer.
 * Composite commands, such as the update-all ones, issue further commands through
 * InternalSetParam_i32, so nested steps get the same checks and logging. Positive results are
 * errors, negative ones are warnings and zero is success. A board has to be opened before most
 * commands, and its acquisition stopped before the acquisition settings are updated.
 */
#include "CMDFunctions.h"
#include "BoardSaveLoad.h"
#include "BoardOpenXML.h"

#include "AcqStartStop.h"
#include "AcquisitionProp.h"
#include "ApiConfig.h"
#include "ApiMain.h"
#include "ApiErrorCodes.h"
#include "ApiMainUart.h"
#include "ApiStrCommands.h"
#include "BackGroundAvg.h"
#include "BaseEEProm.h"
#include "BoardInit.h"
#include "BoardReset.h"
#include "ChannelPropAi.h"
#include "ChannelPropBdCnt.h"
#include "ChannelPropCAN.h"
#include "ChannelPropCnt.h"
#include "ChannelPropDi.h"
#include "CntThresHold.h"
#include "CommandIds.h"
#include "DriverInitXML.h"
#include "FilePaths.h"
#include "I2C_SPI.h"
#include "IntCal.h"
#include "ParamUpdateAcq.h"
#include "ParamUpdateAcqSampleRate.h"
#include "ParamUpdateChannelARef.h"
#include "ParamUpdateChannelAi.h"
#include "ParamUpdateChannelBdCnt.h"
#include "ParamUpdateChannelCan.h"
#include "ParamUpdateChannelCnt.h"
#include "ParamUpdateChannelDi.h"
#include "ParamUpdateChannelUart.h"
#include "SelfCal.h"
#include "XMLSupport.h"
#include "fpga_linear_scaling.h"
#include "idled.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"
#include "source_tag.h"
#include "tedsex.h"
#include "uni_convert.h"
#include "uni_threadpool.h"

#include <cstdio>
#include <mutex>
#include <strings.h>

ORVAN_SOURCE_TAG();

namespace {

// Registers of BAR 1 (byte offsets).
constexpr uint32_t kRegSampleCounter = 24;
constexpr uint32_t kRegPxiLineState = 0x1C;
// The time, year and sub-second registers hold decimal digits or packed fields that
// CmdGetTimingTime takes apart; the state register is decoded bit by bit in CmdGetTimingState.
constexpr uint32_t kRegTimingTime = 160;
constexpr uint32_t kRegTimingYear = 164;
constexpr uint32_t kRegTimingSubSec = 184;
constexpr uint32_t kRegTimingState = 188;
// The two output words cover 64 digital channels: channel i is bit i % 32 of word i / 32, so
// channel 40 is bit 8 of the second word.
constexpr uint32_t kRegDigitalOut0 = 16556;
constexpr uint32_t kRegDigitalOut1 = 16560;

// Passed in place of a channel number to mean all channels. DiscretState compares against it, so
// it must stay outside the range of real channel numbers.
constexpr int kAllChannels = 100000;

// --- Logging -----------------------------------------------------------------

bool ArgsWanted() { return LogArgsWanted(LOG_DEVELOPER_DEBUG); }

// The line number logged is the one in this helper, so the function name passed in is what tells
// callers apart. The arguments are formatted only when the log level asks for them.
void LogLine(int32_t level, const char* message, const char* function, int board)
{
    LogArgBuffer args;
    if (ArgsWanted())
        args.AppendFormat(" int nBoardNo = %d,", board);
    bool first = false;
    LogWrite(level, message, s_SourceTag, function, args.c_str(), __LINE__, first);
}

// Writes a failed step: errors at level 7, warnings at level 6.
void LogResult(int32_t rc, const char* function, int board)
{
    // The sign picks the level: positive codes are logged as errors, negative ones as warnings,
    // and ERR_NONE writes nothing. Callers can therefore pass each step's result without testing
    // it first.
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
    bool first = false;
    LogWrite(LOG_LEVEL_FUNC, "Call", s_SourceTag, function, args.c_str(), __LINE__, first);
}

void AppendCommandArgs(LogArgBuffer& args, int board, uint32_t command)
{
    // The full command word is printed in hexadecimal beside its name, so a sub-index in the word
    // stays visible in the log.
    args.AppendFormat(" int nBoardNo = %d,", board);
    args.AppendFormat(" %s (0x%.8X), ", CommandIdToName(command), command);
}

// --- Result rules ------------------------------------------------------------

// Errors stick: a non-zero next result replaces the running one while the
// running one is not an error.
int32_t Stick(int32_t running, int32_t next)
{
    // With running -5 and next 7 the result is 7; with running 7 and next -5 it stays 7; with -5
    // and then -6 the later warning, -6, wins. The first error is thus kept through all later
    // steps.
    if (next != ERR_NONE && running <= 0)
        return next;
    return running;
}

// The rule of the all-board commands: the last non-zero result.
int32_t LastNonZero(int32_t running, int32_t next) { return next != ERR_NONE ? next : running; }

// --- Board helpers -------------------------------------------------------------

OrvanBoardMgr& Manager() { return OrvanBoardMgr::Instance(); }

OrvanBoard* BoardObject(int board) { return Manager().getBoardAt(board); }

bool DmaAssigned(int board)
{
    // The ring counts as assigned when DMA is open and a ring address is known; either one alone
    // is not enough for the buffer queries.
    const OrvanBoard* object = BoardObject(board);
    return object->isDmaOpen() && object->getRingAddress() != 0;
}

std::string BoardTarget(int board) { return "BoardId" + std::to_string(board); }

// Turns two packed decimal digits into a number: 0x59 gives 9 + 10 * 5 = 59.
int32_t BcdByte(uint32_t value) { return static_cast<int32_t>((value & 0xF) + 10 * ((value >> 4) & 0xF)); }

} // namespace

// ===========================================================================
// Guards and helpers beside the dispatchers

int32_t CheckCANBoard(int nBoardNo)
{
    // The open check goes first because the channel count is read from BoardProps with the same
    // number.
    const int32_t rc = CheckBoardOpen(nBoardNo);
    if (rc != ERR_NONE)
        return rc;
    if (BoardProps[nBoardNo].propChannelCount[KIND_CAN] == 0)
        return ERR_NOT_SUPPORTED_FUNCTION;
    return ERR_NONE;
}

bool BoardHasBackgroundHook(int nBoardNo)
{
    // A number outside the record table or an absent manager answers false, so callers can ask at
    // any time, including during shutdown.
    if (!IsBoardRecordIndex(nBoardNo) || !OrvanBoardMgr::Exists())
        return false;
    try {
        return OrvanBoardMgr::Instance().getBoardAt(nBoardNo)->hasBackgroundFreeSamplesHook();
    } catch (const std::exception&) {
        // The manager went away between the two questions.
        return false;
    }
}

int32_t KeywordIdForTargetType(const char* valueName, int32_t category, int targetType)
{
    // Each target type has its own name table, so the same name may give a different id per type.
    // The table's code is then cut to its low 16 bits: 0x00030012 returns 0x12. An unknown target
    // type returns -1 without a lookup.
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
        // All acquisition and signal targets share one name table. The test uses two ranges, so it
        // depends on the order of the TARGETTYPE values: a new type placed between the limits is
        // taken as an acquisition property.
        if ((targetType >= TARGETTYPE_ACQPROP && targetType <= TARGETTYPE_ACQ_SYSTEMTIME) ||
            (targetType >= TARGETTYPE_SIG_TRIG && targetType <= TARGETTYPE_SIG_IRIG_IO)) {
            code = LookupAcqPropValueName(valueName, category);
            break;
        }
        return -1;
    }
    // Markers, the not-found code and a refused (null) name come whole.
    if (code > 0x7FFEFFFF || code < 0)
        return code;
    return code & 0xFFFF;
}

// ===========================================================================
// Board life

int32_t CmdOpenBoard(int board, int commandId, int value)
{
    // Opens the device, runs the high-level initialisation and then applies the default
    // configuration. The steps after the device open do not stop at the first failure; their
    // results are merged so that later steps still run.
    LogHandlerCall("CmdOpenBoard", board, commandId, value);
    LogLine(LOG_LEVEL_DEBUG, "CmdOpenBoard() - start", "CmdOpenBoard", board);
    OrvanBoard* object = Manager().getBoard(board);
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    BOARD_PROP& record = BoardProps[board];

    // A board that is already open skips the device open, but the initialisation and the default
    // configuration below run again.
    if (!record.open && !OpenBoardDevice(board)) {
        LogResult(ERR_BOARD_CANNOT_OPEN, "CmdOpenBoard", board);
        return ERR_BOARD_CANNOT_OPEN;
    }
    int32_t rc;
    int32_t last;
    // Without a property model there is no configuration to apply. The result then starts from
    // ERR_INTERNAL_ERROR, while the initialisation is still run and its code merged in.
    if (!object->getPropertiesXML()) {
        LogResult(ERR_INTERNAL_ERROR, "CmdOpenBoard", board);
        last = InitBoardHighLevel(board);
        LogResult(last, "CmdOpenBoard", board);
        rc = CombineResults(ERR_INTERNAL_ERROR, last);
    } else {
        const int32_t init = InitBoardHighLevel(board);
        LogResult(init, "CmdOpenBoard", board);
        // Applied even when the initialisation reported a problem. The target string is built from
        // the number, so board 3 is addressed as "BoardId3".
        last = InternalSetParamStruct_str(BoardTarget(board), "DefaultConfig", "");
        LogResult(last, "CmdOpenBoard", board);
        rc = CombineResults(init, last);
    }
    // An error kept from preparing the board is added only when the last step above succeeded;
    // otherwise the result already carries that step's own code.
    if (last == ERR_NONE && record.identity.prepareError != ERR_NONE)
        rc = CombineResults(rc, record.identity.prepareError);
    LogLine(LOG_LEVEL_DEBUG, "CmdOpenBoard() - end", "CmdOpenBoard", board);
    return rc;
}

int32_t CmdCloseBoard(int board, int commandId, int value)
{
    // Saves the configuration, resets the board and closes the device, in that order. A failed
    // save or reset does not keep the device open.
    LogHandlerCall("CmdCloseBoard", board, commandId, value);
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    BOARD_PROP& record = BoardProps[board];
    // A board that is not open gives a warning, not an error, so closing all boards does not fail
    // on those that were never opened.
    if (record.open != 1)
        return WARNING_BOARD_NOT_OPEN;

    int32_t saved = ERR_NONE;
    // The configuration file is written only after a logical reset has taken place on this record.
    // It has to come before the reset below, which is the step meant to change the settings being
    // saved.
    if (record.logicalResetDone) {
        // Saved while the board is still open: "Board<n>_Config.XML".
        saved = SaveBoardConfigFile(board);
        LogResult(saved, "CmdCloseBoard", board);
    }
    const int32_t reset = ResetBoard(board, false);
    LogResult(reset, "CmdCloseBoard", board);
    if (!CloseBoardDevice(board)) {
        LogResult(ERR_BOARD_CANNOT_CLOSE, "CmdCloseBoard", board);
        return ERR_BOARD_CANNOT_CLOSE;
    }
    // The close failure above ranks first, then a reset error, then a save error. Warnings from
    // the reset or the save are logged but not returned.
    if (reset > 0)
        return reset;
    if (saved > 0)
        return saved;
    return ERR_NONE;
}

int32_t CmdResetBoard(int board, int commandId, int value)
{
    LogHandlerCall("CmdResetBoard", board, commandId, value);
    return ResetBoard(board, true);
}

int32_t CmdReinitBoard(int board, int commandId, int value)
{
    // Brings a board back to its starting state: close, clear the record and the object, restore
    // the identity, rebuild, initialise and open again. The order matters because the later steps
    // fill what the earlier ones empty.
    LogHandlerCall("CmdReinitBoard", board, commandId, value);
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    OrvanBoard* object = BoardObject(board);
    BOARD_PROP& record = BoardProps[board];
    if (record.open) {
        const int32_t closed = CmdCloseBoard(board, 0, 0);
        if (closed != ERR_NONE)
            return closed > 0 ? closed : static_cast<int32_t>(ERR_NONE);
    }
    // A full copy is needed because InitBoardProp overwrites the record in place;
    // CopyBoardPropIdentity then takes the identity fields back from the copy.
    const BOARD_PROP kept = record;
    InitBoardProp(record);
    object->reset();
    object->releaseXMLDocuments();
    CopyBoardPropIdentity(record, kept);

    int32_t rc = RebuildBoard(board);
    LogResult(rc, "CmdReinitBoard", board);
    // A warning from the rebuild lets the sequence go on, but the board is opened again only when
    // initialize returns exactly ERR_NONE.
    if (rc <= 0) {
        rc = object->initialize();
        if (rc == ERR_NONE)
            rc = CmdOpenBoard(board, 0, 0);
    }
    // Warnings are turned into success here; a caller sees either an error or ERR_NONE.
    return rc > 0 ? rc : static_cast<int32_t>(ERR_NONE);
}

namespace {

using SingleBoardHandler = int32_t (*)(int, int, int);

// Runs the handler for every detected board (only the open ones when asked)
// and merges the results in ascending board order, whether the boards ran
// one after the other or on the pool.
int32_t ForAllBoards(SingleBoardHandler handler, bool openOnly)
{
    OrvanConfig& config = OrvanConfig::Instance();
    uni::ThreadPool& pool = OrvanMain::Instance().getThreadPool();
    // The count is capped by kMaxBoards, so a larger detected number cannot run the loop past the
    // supported boards.
    const int count = BoardCount < kMaxBoards ? BoardCount : kMaxBoards;
    std::vector<int> boards;
    for (int b = 0; b < count; ++b)
        if (!openOnly || BoardProps[b].open)
            boards.push_back(b);

    // Sized in full before a job is posted, since the jobs write through pointers to its elements.
    // Growing the vector later would move the elements and leave those pointers dangling.
    std::vector<int32_t> results(boards.size(), ERR_NONE);
    // The pool is used with two or more detected boards, threading enabled in the configuration
    // and an active pool. In the other cases the boards run one by one on the calling thread.
    if (count >= 2 && config.getBool(config_keys::ThreadEnabled) && pool.IsActive()) {
        for (size_t i = 0; i < boards.size(); ++i) {
            int32_t* slot = &results[i];
            const int b = boards[i];
            // A job that throws counts as failed; the pool only logs it.
            *slot = ERR_INTERNAL_ERROR;
            pool.Post([handler, b, slot] { *slot = handler(b, 0, 0); });
        }
        // The jobs write into the local results vector, so the function must not go on to read it,
        // or return, before all of them have ended.
        pool.WaitAll();
    } else {
        for (size_t i = 0; i < boards.size(); ++i)
            results[i] = handler(boards[i], 0, 0);
    }
    int32_t rc = ERR_NONE;
    // The highest board with a non-zero result decides: results 7, 0 and -3 give -3. Reading the
    // slots in order makes this independent of which job finished first.
    for (int32_t r : results)
        rc = LastNonZero(rc, r);
    return rc;
}

} // namespace

int32_t CmdOpenBoardAll(int board, int commandId, int value)
{
    // The board number is used for the log only; the handler runs on all detected boards, open or
    // not. Boards already open go through CmdOpenBoard again.
    LogHandlerCall("CmdOpenBoardAll", board, commandId, value);
    return ForAllBoards(CmdOpenBoard, false);
}

int32_t CmdCloseBoardAll(int board, int commandId, int value)
{
    LogHandlerCall("CmdCloseBoardAll", board, commandId, value);
    return ForAllBoards(CmdCloseBoard, false);
}

int32_t CmdResetBoardAll(int board, int commandId, int value)
{
    // Runs on the open boards only, unlike the open and close commands for all boards.
    LogHandlerCall("CmdResetBoardAll", board, commandId, value);
    return ForAllBoards(CmdResetBoard, true);
}

// ===========================================================================
// Updates

int32_t CmdUpdateParamAll(int board, int commandId, int value, bool lockHeld)
{
    LogHandlerCall("CmdUpdateParamAll", board, commandId, value);
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    // Channels are updated before the acquisition, and the acquisition update runs even if the
    // channels failed. Both go through the command entry, so each gets its own checks and log
    // line.
    int32_t rc = InternalSetParam_i32(board, CMD_UPDATE_PARAM_CHN_ALL, 0, lockHeld);
    rc = Stick(rc, InternalSetParam_i32(board, CMD_UPDATE_PARAM_ACQ_ALL, 0, lockHeld));
    // The calibration data and the threshold outputs are refreshed after the settings. Their
    // failures are logged but do not change the result of the command.
    LogResult(fpga_linear_scaling::SetCalData(board, kAllChannels), "CmdUpdateParamAll", board);
    LogResult(SetThresholdTriggerALLDAC(board), "CmdUpdateParamAll", board);
    return rc;
}

int32_t CmdUpdateParamAcqAll(int board, int commandId, int value, bool lockHeld)
{
    LogHandlerCall("CmdUpdateParamAcqAll", board, commandId, value);
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    int32_t rc = ERR_NONE;
    // The steps run in this order and all are tried; Stick keeps the first error.
    // CMD_UPDATE_PARAM_ACQ also issues the mux update itself, between its route and sample rate
    // steps.
    for (uint32_t id : {CMD_UPDATE_PARAM_ACQ, CMD_UPDATE_PARAM_MUX, CMD_UPDATE_PARAM_INTSIG0, CMD_UPDATE_PARAM_INTSIG1}) {
        const int32_t step = InternalSetParam_i32(board, id, 0, lockHeld);
        LogResult(step, "CmdUpdateParamAcqAll", board);
        rc = Stick(rc, step);
    }
    return rc;
}

int32_t CmdUpdateParamChnAll(int board, int commandId, int value, bool lockHeld)
{
    LogHandlerCall("CmdUpdateParamChnAll", board, commandId, value);
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    int32_t rc = ERR_NONE;
    // Here the value is a channel selector, not a setting: kAllChannels makes each updater cover
    // all channels of its kind. A failure in one kind does not stop the kinds after it.
    for (uint32_t id : {CMD_UPDATE_PARAM_AI, CMD_UPDATE_PARAM_AREF, CMD_UPDATE_PARAM_CNT, CMD_UPDATE_PARAM_DI,
                        CMD_UPDATE_PARAM_BOARD_CNT, CMD_UPDATE_PARAM_CAN, CMD_UPDATE_PARAM_UART})
        rc = CombineResults(rc, InternalSetParam_i32(board, id, kAllChannels, lockHeld));
    return rc;
}

int32_t CmdUpdateParamAcq(int board, int commandId, int value, bool lockHeld)
{
    LogHandlerCall("CmdUpdateParamAcq", board, commandId, value);
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    const BOARD_PROP& record = BoardProps[board];
    // Refused while running, because the steps below change the route, the sample rate and the DMA
    // setup that a running acquisition is using.
    if (record.acqRunning) {
        LogResult(ERR_COMMAND_NOT_ALLOWED, "CmdUpdateParamAcq", board);
        return ERR_COMMAND_NOT_ALLOWED;
    }
    // The force flag from the configuration or a changed property triggers the full update.
    // Without either, only the mux update and the DMA setup below are done.
    const bool update = GetApiConfigData().forceUpdateAcquisition[0] || record.AcqPropChanged == 1;
    int32_t rc = ERR_NONE;
    if (update)
        rc = Stick(rc, ParamUpdateAcqSigRoute(board, kRouteAcquisition, nullptr));
    // Sent in either case; CmdUpdateParamMux decides from its own force and changed flags whether
    // there is something to do.
    rc = Stick(rc, InternalSetParam_i32(board, CMD_UPDATE_PARAM_MUX, 0, lockHeld));
    if (update) {
        int32_t adc = 0;
        // The sample rate step fills adc, which the ADC step then takes as input, so these two
        // cannot be swapped. If the first one sets nothing, the ADC step gets 0.
        rc = Stick(rc, ParamUpdateAcqSampleRate(board, &adc));
        rc = Stick(rc, ParamUpdateAcqADC_Con(board, adc));
    }
    // The DMA setup runs on each accepted call, even when nothing changed or an earlier step
    // failed, and its result comes last in the merge.
    const int32_t dma = DevInitDma(board);
    LogResult(dma, "CmdUpdateParamAcq", board);
    return Stick(rc, dma);
}

int32_t CmdUpdateParamMux(int board, int commandId, int value)
{
    LogHandlerCall("CmdUpdateParamMux", board, commandId, value);
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    // Force flag 1 belongs to the mux, while flag 0 belongs to the acquisition. An unchanged route
    // is a success without hardware access.
    if (!GetApiConfigData().forceUpdateAcquisition[1] && BoardProps[board].SigRouteChanged != 1)
        return ERR_NONE;
    // The mux group is routed before the mux itself. Its result is only logged; the caller gets
    // the result of the second route.
    LogResult(ParamUpdateAcqSigRoute(board, kRouteMuxGroup, nullptr), "CmdUpdateParamMux", board);
    return ParamUpdateAcqSigRoute(board, kRouteMux, nullptr);
}

int32_t CmdUpdateParamIntsig(int board, int commandId, int value)
{
    LogHandlerCall("CmdUpdateParamIntsig", board, commandId, value);
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    const BOARD_PROP& record = BoardProps[board];
    // The command id picks which of the two internal signals is looked at, each with its own
    // changed flag. No force flag applies here, so an unchanged signal returns ERR_NONE.
    if (commandId == CMD_UPDATE_PARAM_INTSIG0 && record.IntSigChanged[0] == 1)
        return ParamUpdateAcqSigRoute(board, kRouteIntSig0, nullptr);
    if (commandId == CMD_UPDATE_PARAM_INTSIG1 && record.IntSigChanged[1] == 1)
        return ParamUpdateAcqSigRoute(board, kRouteIntSig1, nullptr);
    return ERR_NONE;
}

int32_t CmdUpdateParamCAN(int board, int commandId, int value)
{
    LogHandlerCall("CmdUpdateParamCAN", board, commandId, value);
    return ParamUpdateChannelCAN(board, value);
}

int32_t CmdUpdateParamTiming(int board, int commandId, int value)
{
    LogHandlerCall("CmdUpdateParamTiming", board, commandId, value);
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    return ParamUpdateAcqTiming(board);
}

int32_t CmdUpdateParamAcqSigRoute(int board, int commandId, int value)
{
    LogHandlerCall("CmdUpdateParamAcqSigRoute", board, commandId, value);
    return ParamUpdateAcqSigRoute(board, kRouteAcquisition, nullptr);
}

int32_t CmdIDLEDBoard_On(int board, int /*commandId*/, int value)
{
    // Logged by hand instead of through LogHandlerCall, so that the value appears under the name
    // of the LED colour.
    LogArgBuffer args;
    if (ArgsWanted()) {
        args.AppendFormat(" int nBoardNo = %d,", board);
        args.AppendFormat(" int ledcol = %d,", value);
    }
    bool first = false;
    LogWrite(LOG_LEVEL_FUNC, "Call", s_SourceTag, "CmdIDLEDBoard_On", args.c_str(), __LINE__, first);
    return idled_board::UpdateIDLed(board, static_cast<uint32_t>(value));
}

int32_t CmdIDLEDBoard_Off(int board, int commandId, int value)
{
    LogHandlerCall("CmdIDLEDBoard_Off", board, commandId, value);
    // Colour 0 switches the LED off; the value passed with the command is only logged.
    return idled_board::UpdateIDLed(board, 0);
}

// --- Calibration trims --------------------------------------------------------

namespace {

bool NameIs(const std::string& name, std::initializer_list<const char*> names)
{
    // Compares whole names without regard to case, so a longer name that merely begins with a
    // listed one does not match.
    for (const char* n : names)
        if (strcasecmp(name.c_str(), n) == 0)
            return true;
    return false;
}

bool HasBaseE2Prom(int board) { return static_cast<bool>(BoardObject(board)->getBaseE2PromXML().document); }

pugi::xml_node CalValueNode(const pugi::xml_node& channelNode, const char* path)
{
    return channelNode.first_element_by_path(path);
}

int32_t CalInt(const pugi::xml_node& node, int32_t fallback)
{
    // Starts from the fallback, which is also handed to the parser, so each caller chooses the
    // trim used when the text gives no number.
    int32_t value = fallback;
    uni::ParseInt(xpugi::node_text(node), value, fallback);
    return value;
}

// A nibble of the power boards' trims: empty text 7; above 15 or below 0
// clamped with the warning; unreadable text 0 with 771.
int32_t ParseNibble(const pugi::xml_node& node, int32_t warning, uint32_t& nibble)
{
    const std::string text = xpugi::node_text(node);
    if (text.empty()) {
        nibble = 7;
        return ERR_NONE;
    }
    int32_t value = 0;
    if (!uni::ParseInt(text, value, 0)) {
        nibble = 0;
        return ERR_INVALID_VALUE;
    }
    // A text of "20" gives nibble 15 and "-3" gives 0, both with the caller's warning. The value
    // is still applied, so the warning means adjusted, not refused.
    if (value > 15) {
        nibble = 15;
        return warning;
    }
    if (value < 0) {
        nibble = 0;
        return warning;
    }
    nibble = static_cast<uint32_t>(value);
    return ERR_NONE;
}

constexpr uint32_t kPowerBus = 0x40000;
constexpr uint8_t kPowerMux = 224;
constexpr uint8_t kPowerExpander = 68;

int32_t OrvanPower_apply(int board, int channel, uint32_t lo, uint32_t hi, bool cmr)
{
    // The mux outputs count from 0 while the power channels start at 4, so channel 4 selects
    // output 0. Selecting comes first because the expander address below is the same for all
    // channels.
    int32_t rc = i2c_generic::PCA9546::selectChannel(board, kPowerMux, kPowerBus, channel - 4);
    LogResult(rc, "OrvanPower_apply", board);
    if (rc > 0)
        return rc;
    // The port is read before it is changed because one expander holds the bits of both trims.
    // Without a good read there is nothing to merge into, so an error ends here without a write.
    uint32_t port = 0;
    const int32_t read = i2c_generic::Get_TCA6424_Data(board, kPowerExpander, kPowerBus, &port);
    LogResult(read, "OrvanPower_apply", board);
    rc = CombineResults(rc, read);
    if (read > 0)
        return rc;
    // The CMR trim uses bits 4-7 for lo and 12-15 for hi, the other trim bits 0-3 and 8-11. With
    // lo 7 and hi 9 that adds 0x9070 or 0x0907. Only the chosen bits are cleared, so the other
    // trim keeps its setting.
    if (cmr)
        port = (port & ~0xF0F0u) | ((lo & 0xF) << 4) | ((hi & 0xF) << 12);
    else
        port = (port & ~0x0F0Fu) | (lo & 0xF) | ((hi & 0xF) << 8);
    const int32_t write = i2c_generic::Set_TCA6424_Data(board, kPowerExpander, kPowerBus, port);
    LogResult(write, "OrvanPower_apply", board);
    return CombineResults(rc, write);
}

int32_t OrvanPower_Update(int board, int channel, bool cmr)
{
    // One routine serves both trims of the power boards; the flag picks the node names, the
    // warning code and the bits written. A failure on one channel is merged into the result and
    // the loop goes on with the next.
    const char* function = cmr ? "OrvanPower_UpdateCMR" : "OrvanPower_UpdateHfTune";
    const int32_t warning = cmr ? WARNING_AI_CAL_CMR_ADJUSTED : WARNING_AI_CAL_HF_TUNE_ADJUSTED;
    std::vector<int> channels;
    int32_t rc = GetPowerChannelList(&channels, board, channel);
    LogResult(rc, function, board);
    for (int c : channels) {
        const pugi::xml_node node = GetAIChannelCalNode(board, c);
        uint32_t lo = 0, hi = 0;
        const int32_t a = ParseNibble(CalValueNode(node, cmr ? "CMR_Lo/ID0" : "HfTune_Lo/ID0"), warning, lo);
        LogResult(a, function, board);
        rc = CombineResults(rc, a);
        const int32_t b = ParseNibble(CalValueNode(node, cmr ? "CMR_Hi/ID0" : "HfTune_Hi/ID0"), warning, hi);
        LogResult(b, function, board);
        rc = CombineResults(rc, b);
        // Applied even when parsing gave a warning or an error, since ParseNibble sets a usable
        // value from 0 to 15 in each case.
        const int32_t applied = OrvanPower_apply(board, c, lo, hi, cmr);
        LogResult(applied, function, board);
        rc = CombineResults(rc, applied);
    }
    return rc;
}

} // namespace

int32_t Orvan7402dACC_UpdateCMR(int board, int channel)
{
    // Works in three passes: save all expander ports and drop the two select bits, program the
    // potentiometers one at a time, then put the saved ports back. The failure of a single bus
    // access is logged and the work goes on.
    constexpr uint32_t kBus = 0x4000000;
    LogResult(I2C_SetChnClkSource(board, kBus), "Orvan7402dACC_UpdateCMR", board);
    std::vector<int> channels;
    LogResult(ExpandChannelListAI(&channels, board, channel), "Orvan7402dACC_UpdateCMR", board);
    if (!HasBaseE2Prom(board)) {
        LogResult(ERR_INTERNAL_ERROR, "Orvan7402dACC_UpdateCMR", board);
        return ERR_INTERNAL_ERROR;
    }
    std::vector<uint16_t> kept(channels.size(), 0);
    for (size_t i = 0; i < channels.size(); ++i) {
        const uint8_t pins = static_cast<uint8_t>(channels[i]);
        LogResult(i2c_generic::PCA9535::GetPCA9535InputPort(board, pins, kBus, &kept[i]), "Orvan7402dACC_UpdateCMR",
                  board);
        // The mask clears bits 12 and 13 and keeps the rest: a port of 0x1234 becomes 0x0234. This
        // is done for all channels first, so that none still has the bits set when the programming
        // starts.
        LogResult(i2c_generic::PCA9535::SetPCA9535OutputPort(board, pins, kBus, kept[i] & 0xCFFF),
                  "Orvan7402dACC_UpdateCMR", board);
    }
    for (size_t i = 0; i < channels.size(); ++i) {
        const uint8_t pins = static_cast<uint8_t>(channels[i]);
        // The potentiometer write below names no channel, so these two bits are raised for the
        // current channel only: 0x1234 becomes 0x3234. They are dropped again right after the
        // write, before the next channel gets its turn.
        LogResult(i2c_generic::PCA9535::SetPCA9535OutputPort(board, pins, kBus, kept[i] | 0x3000),
                  "Orvan7402dACC_UpdateCMR", board);
        const pugi::xml_node node = GetAIChannelCalNode(board, channels[i]);
        const pugi::xml_node cmr = node ? CalValueNode(node, "CMR/ID0") : pugi::xml_node();
        if (!cmr) {
            LogResult(ERR_INTERNAL_ERROR, "Orvan7402dACC_UpdateCMR", board);
            return ERR_INTERNAL_ERROR;
        }
        // Without a readable value the wiper goes to 128, the middle of the 256 positions of an
        // AD5245.
        const int32_t wiper = CalInt(cmr, 128);
        LogResult(I2C_SetAD5245(board, 1, static_cast<uint8_t>(wiper)), "Orvan7402dACC_UpdateCMR", board);
        LogResult(i2c_generic::PCA9535::SetPCA9535OutputPort(board, pins, kBus, kept[i] & 0xCFFF),
                  "Orvan7402dACC_UpdateCMR", board);
    }
    // Writes the ports back exactly as read in the first pass, including whatever state the two
    // select bits had.
    for (size_t i = 0; i < channels.size(); ++i)
        LogResult(i2c_generic::PCA9535::SetPCA9535OutputPort(board, static_cast<uint8_t>(channels[i]), kBus, kept[i]),
                  "Orvan7402dACC_UpdateCMR", board);
    // Reaching the end counts as success, whatever the bus accesses returned; their failures are
    // found in the log.
    return ERR_NONE;
}

int32_t ORVAN7402MULTI_UpdateCMR(int board, int channel)
{
    // Here each channel has its own clock source, so the bus is switched per channel instead of
    // raising select bits. Missing base contents end the call before the bus is touched.
    std::vector<int> channels;
    LogResult(ExpandChannelListAI(&channels, board, channel), "ORVAN7402MULTI_UpdateCMR", board);
    if (!HasBaseE2Prom(board)) {
        LogResult(ERR_INTERNAL_ERROR, "ORVAN7402MULTI_UpdateCMR", board);
        return ERR_INTERNAL_ERROR;
    }
    for (int c : channels) {
        // If the clock source cannot be set, the channel is skipped, because the write below would
        // go out on whichever source was selected before.
        const int32_t bus = I2C_SetChnClkSource(board, I2C_ChannelToClkSource(c));
        if (bus != ERR_NONE) {
            LogResult(bus, "ORVAN7402MULTI_UpdateCMR", board);
            continue;
        }
        const pugi::xml_node node = GetAIChannelCalNode(board, c);
        // A missing channel node ends the whole call with an error, while a missing CMR value
        // further down skips just that channel.
        if (!node) {
            LogResult(ERR_INTERNAL_ERROR, "ORVAN7402MULTI_UpdateCMR", board);
            return ERR_INTERNAL_ERROR;
        }
        const pugi::xml_node cmr = CalValueNode(node, "CMR/ID0");
        if (!cmr) {
            LogResult(ERR_INTERNAL_ERROR, "ORVAN7402MULTI_UpdateCMR", board);
            continue;
        }
        // The fallback of 64 is the middle of the 128 positions of a TPL0401A. The write itself is
        // only logged on failure.
        LogResult(orvan_multi_hw::I2C_SetTPL0401A(board, 92, static_cast<uint8_t>(CalInt(cmr, 64))),
                  "ORVAN7402MULTI_UpdateCMR", board);
    }
    return ERR_NONE;
}

int32_t OrvanLV_UpdateCMR(int /*board*/, int /*channel*/)
{
    // The low-voltage boards have no common-mode potentiometers.
    return ERR_NONE;
}

int32_t OrvanLV_UpdateCTrimm(int board, int channel)
{
    // Sets the trim capacitor of the selected channels from the CMRCap value in the calibration
    // data. Missing base contents or a missing channel node end the call; a missing value is
    // logged and skips the channel.
    std::vector<int> channels;
    LogResult(ExpandChannelListAI(&channels, board, channel), "OrvanLV_UpdateCTrimm", board);
    if (!HasBaseE2Prom(board)) {
        LogResult(ERR_INTERNAL_ERROR, "OrvanLV_UpdateCTrimm", board);
        return ERR_INTERNAL_ERROR;
    }
    int32_t rc = ERR_NONE;
    for (int c : channels) {
        const pugi::xml_node node = GetAIChannelCalNode(board, c);
        if (!node) {
            LogResult(ERR_INTERNAL_ERROR, "OrvanLV_UpdateCTrimm", board);
            return ERR_INTERNAL_ERROR;
        }
        const pugi::xml_node cap = CalValueNode(node, "CMRCap/ID0");
        if (!cap) {
            LogResult(ERR_INTERNAL_ERROR, "OrvanLV_UpdateCTrimm", board);
            continue;
        }
        // 16 steps are used when the text gives no number.
        uint32_t steps = 16;
        uni::ParseUInt(xpugi::node_text(cap), steps, 16);
        // An error stops the loop and is returned as ERR_INTERNAL_ERROR, with the real code in the
        // log. A warning does not stop it, and the result is that of the last channel programmed.
        rc = OrvanLV_SetCTRIMM(board, c, steps);
        if (rc > 0) {
            LogResult(rc, "OrvanLV_UpdateCTrimm", board);
            return ERR_INTERNAL_ERROR;
        }
    }
    return rc;
}

// The flag selects the common-mode nibbles here and the HfTune nibbles in the function below; the
// sequence is the same.
int32_t OrvanPower_UpdateCMR(int board, int channel) { return OrvanPower_Update(board, channel, true); }

int32_t OrvanPower_UpdateHfTune(int board, int channel) { return OrvanPower_Update(board, channel, false); }

int32_t CmdUpdateCMRPotis(int board, int channel)
{
    LogHandlerCall("CmdUpdateCMRPotis", board, CMD_UPDATE_CMR, channel);
    // The hardware routine is chosen by board name, because the board families trim through
    // different chips. A new board type has to be added to a list here, or the command answers
    // ERR_TARGET_UNKNOWN.
    const std::string name = Manager().getBoard(board)->getBoardName();
    int32_t rc;
    if (NameIs(name, {"ORVAN-7402-dACC"}))
        rc = Orvan7402dACC_UpdateCMR(board, channel);
    else if (NameIs(name, {"ORVAN-3120-LV", "ORVAN-3103-LV", "ORVAN-3120-ACC"}))
        rc = OrvanLV_UpdateCMR(board, channel);
    else if (NameIs(name, {"ORVAN-5220-POWER", "ORVAN-5210M-POWER"}))
        rc = OrvanPower_UpdateCMR(board, channel);
    else if (NameIs(name, {"ORVAN-7402-MULTI"}))
        rc = ORVAN7402MULTI_UpdateCMR(board, channel);
    else
        rc = ERR_TARGET_UNKNOWN;
    LogResult(rc, "CmdUpdateCMRPotis", board);
    return rc;
}

int32_t CmdUpdateCTRIMM(int board, int channel)
{
    LogHandlerCall("CmdUpdateCTRIMM", board, CMD_UPDATE_CTRIMM, channel);
    // The low-voltage boards set a trim capacitor and the power boards their HfTune nibbles. The
    // other families, including those with a CMR routine above, answer ERR_TARGET_UNKNOWN.
    const std::string name = Manager().getBoard(board)->getBoardName();
    int32_t rc;
    if (NameIs(name, {"ORVAN-3120-LV", "ORVAN-3103-LV", "ORVAN-3120-ACC"}))
        rc = OrvanLV_UpdateCTrimm(board, channel);
    else if (NameIs(name, {"ORVAN-5220-POWER", "ORVAN-5210M-POWER"}))
        rc = OrvanPower_UpdateHfTune(board, channel);
    else
        rc = ERR_TARGET_UNKNOWN;
    LogResult(rc, "CmdUpdateCTRIMM", board);
    return rc;
}

// ===========================================================================
// Acquisition start and stop

int32_t CmdStartAcq(int board)
{
    // Starts in fixed steps: clear the count, prepare the device, load the calibration data, run
    // VantStartAcq, give the start signal, and only then mark the board as running. An error in a
    // step before the mark leaves the record as not running.
    LogHandlerCall("CmdStartAcq", board, CMD_START_ACQUISITION, 0);
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    BOARD_PROP& record = BoardProps[board];
    // A board that is not detected or not open is passed over with ERR_NONE rather than an error.
    if (board > BoardCount - 1 || !record.open)
        return ERR_NONE;
    if (record.acqRunning) {
        LogResult(ERR_DAQ_ALREADY_STARTED, "CmdStartAcq", board);
        return ERR_DAQ_ALREADY_STARTED;
    }
    // The count is cleared before the device starts, so positions read afterwards begin from zero
    // and not from the previous run.
    SetBoardTimestamp64(board, 0);
    if (DevAcqInitStart(record.handle) != ApiSuccess) {
        LogResult(ERR_DAQ_CANNOT_START, "CmdStartAcq", board);
        return ERR_DAQ_CANNOT_START;
    }
    // Loaded before the start so the first samples are already scaled. A failure is logged and
    // does not stop the start.
    LogResult(fpga_linear_scaling::SetCalData(board, kAllChannels), "CmdStartAcq", board);
    const int32_t rc = VantStartAcq(board);
    LogResult(rc, "CmdStartAcq", board);
    // A warning lets the start go on and is returned at the end, so a non-zero result does not
    // always mean that the acquisition is stopped.
    if (rc > 0)
        return rc;
    if (DevAcqGenerateStartSig(record.handle) != ApiSuccess) {
        LogResult(ERR_DAQ_CANNOT_START, "CmdStartAcq", board);
        return ERR_DAQ_CANNOT_START;
    }
    record.acqRunning = 1;
    // The extra device start is needed in simulation only; with real hardware the start signal
    // above is the last step.
    if (SimulationActive && DevAcqStart(record.handle) != ApiSuccess) {
        LogResult(ERR_DAQ_CANNOT_START, "CmdStartAcq", board);
        return ERR_DAQ_CANNOT_START;
    }
    return rc;
}

int32_t CmdStopAcq(int board)
{
    // Stopping a board that is not running gives a warning and touches no hardware.
    LogHandlerCall("CmdStopAcq", board, CMD_STOP_ACQUISITION, 0);
    const int32_t guard = CheckBoardOpen(board);
    if (guard != ERR_NONE)
        return guard;
    BOARD_PROP& record = BoardProps[board];
    if (!record.acqRunning)
        return WARNING_DAQ_NOT_STARTED;
    // Cleared before the shutdown steps, so that RingReady and CmdSetFreeSamples already treat the
    // board as stopped while the device is still finishing.
    record.acqRunning = 0;
    const int32_t rc = VantstopAcq(board);
    LogResult(rc, "CmdStopAcq", board);
    // The finish call runs only if the stop signal was accepted. When both succeed the result is
    // ERR_NONE, even if VantstopAcq reported something; otherwise its code is what the caller
    // gets.
    if (DevAcqGenerateStopSig(record.handle) == ApiSuccess && DevAcqFinishStop(record.handle) == ApiSuccess) {
        // A consumer waiting for samples would get no more of them, so the background acquisition
        // is ended with a warning code that names the stop as the cause.
        if (BoardObject(board)->hasBackgroundConsumer())
            EndBackgroundAcq(board, WARNING_BACKGROUNDACQ_DAQ_STOP);
        return ERR_NONE;
    }
    return rc;
}

// ===========================================================================
// Sample count and the ring

int32_t updateSampleCount(int board)
{
    // Extends the 32-bit hardware counter to 64 bits by counting its wraps in the upper half of
    // sampleCount. This works as long as the function is called at least once per wrap, that is,
    // within 2^32 counts.
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    BOARD_PROP& record = BoardProps[board];
    // Reading the counter and updating the record must be one step. Two threads in between could
    // store an older counter after a newer one, which would look like a wrap and add 2^32.
    std::lock_guard<std::mutex> lock(BoardSampleCountMutex());
    uint32_t counter = 0;
    if (GetAcqState(board) == ACQSTATE_RUNNING) {
        if (DevRegRead(record.handle, 1, kRegSampleCounter, &counter) != ApiSuccess) {
            LogResult(ERR_INTERNAL_ERROR, "updateSampleCount", board);
            return ERR_INTERNAL_ERROR;
        }
    } else {
        // Outside the running state the count restarts: the stored value and the counter are both
        // 0, so the result below is 0 and no wrap is seen.
        record.sampleCount = 0;
    }
    uint64_t high = record.sampleCount >> 32;
    const uint32_t low = static_cast<uint32_t>(record.sampleCount);
    // A counter below the stored low half means it has wrapped. Stored 0x1FFFFFFF0 and counter
    // 0x10 raise the upper half from 1 to 2, giving 0x200000010. An equal counter is not a wrap.
    if (counter < low)
        ++high;
    record.sampleCount = (high << 32) | counter;
    return ERR_NONE;
}

namespace {

int32_t CurPosGuard(int board, const void* out)
{
    // The number is checked before the pointer, so a call that is wrong in both ways reports the
    // board.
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
    // The stored count is refreshed first. If that fails the position is still written from the
    // last known count, and the error is returned with it.
    const int32_t rc = updateSampleCount(board);
    LogResult(rc, "CmdCurPos", board);
    uint64_t count = GetBoardTimestamp64(board);
    // The hardware counts raw samples, so the position is divided by the oversampling factor: 1000
    // with factor 4 gives 250. A factor of 0 means no division. The output keeps the low 32 bits
    // of the quotient.
    const int32_t factor = BoardProps[board].AcqProp.OversamplingFactor;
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
    // Same steps as CmdCurPos, but the whole 64-bit count is handed out, so the value does not
    // wrap at 32 bits.
    int64_t count = static_cast<int64_t>(GetBoardTimestamp64(board));
    const int32_t factor = BoardProps[board].AcqProp.OversamplingFactor;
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
    // On a valid board a null pointer is handled like a ring fault: the background acquisition is
    // ended with this code, not just the call.
    if (!out)
        return RingFault(board, ERR_PARAM_INVALID, function);
    return ERR_NONE;
}

bool RingReady(int board)
{
    // The ring holds samples only with DMA assigned, the acquisition running and a DMA demand.
    // When one is missing, the two queries below answer 0 samples with ERR_NONE instead of an
    // error.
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
    // Having no data is a normal answer of 0 samples. An overwrite, a bad start position or an
    // unknown status is a ring fault, which also ends the background acquisition.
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
        return RingFault(board, ERR_INTERNAL_ERROR, "CmdGetNumAvailableSamples");
    }
}

int32_t CmdWaitNumAvailableSamples(int board, int32_t* out)
{
    // Same guards and ring faults as CmdGetNumAvailableSamples, but the device call waits for
    // samples.
    const int32_t guard = AvailableGuard(board, out, "CmdWaitNumAvailableSamples");
    if (guard != ERR_NONE)
        return guard;
    if (!RingReady(board)) {
        *out = 0;
        return ERR_NONE;
    }
    switch (DevBufferWaitAvailSamples(board, out)) {
    case ApiOverwrite:
        return RingFault(board, ERR_BUFFER_OVERWRITE, "CmdWaitNumAvailableSamples");
    case ApiInvalidStartPos:
        return RingFault(board, ERR_BUFFER_INVALID_START_POS, "CmdWaitNumAvailableSamples");
    case ApiNoAvailData:
        *out = 0;
        return ERR_NONE;
    // Any status not listed above returns ERR_NONE and leaves the background acquisition running,
    // unlike in the query that does not wait.
    default:
        return ERR_NONE;
    }
}

namespace {

// All targets of the run are reached: every board's two counts at or above
// their targets; true for a run without boards.
bool AllAveragingTargetsReached(const BackgroundAvgContext* context)
{
    // A hook without a context has no targets to wait for, so its completion runs after each
    // consumer call.
    if (!context)
        return true;
    for (const auto& entry : context->boards) {
        // Both counts must be reached on all boards: 10 and 8 against targets of 10 and 10 is not
        // finished yet.
        const BackgroundAvgTarget& t = entry.second;
        if (t.count[0] < t.target[0] || t.count[1] < t.target[1])
            return false;
    }
    return true;
}

// Pumping the other boards frees their samples, which may run their own
// hooks; a hook reached again from inside a pump does not pump once more,
// so partner lists that name each other cannot recurse without end.
thread_local bool t_pumping = false;

} // namespace

int32_t HandleFreeSamplesCallback(int board, int32_t samples, bool lockHeld)
{
    // Feeds the samples about to be freed to the board's background consumer, then checks for
    // completion and pumps the partner boards. The result is ERR_NONE throughout; failures in the
    // callbacks are only logged, so they do not block the freeing of samples.
    OrvanBoard* object = BoardObject(board);
    // A local copy is used for the whole call, so the hook stays intact here even if a callback
    // changes or ends the board's background state.
    const BackgroundFreeSamplesHook hook = object->getBackgroundAcqState();
    if (!hook.consumer)
        return ERR_NONE;
    LogResult(hook.consumer(samples, hook.context.get()), "HandleFreeSamplesCallback", board);
    // Tested after the consumer has run, because its work on this block may be what brings the
    // counts up to their targets.
    if (AllAveragingTargetsReached(hook.context.get())) {
        if (hook.completion)
            LogResult(hook.completion(1, hook.context.get(), hook.consumer, hook.stopNotifier),
                      "HandleFreeSamplesCallback", board);
        else
            LogResult(ERR_INTERNAL_ERROR, "HandleFreeSamplesCallback", board);
    }
    if (!hook.otherBoards.empty()) {
        // Once the partner boards are finished, the list is cleared in the board's live state, not
        // in the copy, so later calls skip this part.
        if (BackgroundAcqFinished(hook.otherBoards)) {
            object->updateBackgroundAcqState([](BackgroundFreeSamplesHook& h) { h.otherBoards.clear(); });
        } else if (!t_pumping) {
            // The flag belongs to the thread and is set just for the duration of the pump, so
            // hooks reached from inside it on this thread see it and do not pump again.
            t_pumping = true;
            pumpOtherBoards(hook.otherBoards, lockHeld);
            t_pumping = false;
        }
    }
    return ERR_NONE;
}

int32_t CmdSetFreeSamples(int board, int32_t samples, bool lockHeld)
{
    // Gives samples back to the ring after the background consumer has seen them. The order
    // matters, because freed space may be overwritten by new data.
    if (!IsBoardRecordIndex(board)) {
        LogResult(ERR_INVALID_BOARD_NO, "CmdSetFreeSamples", board);
        return ERR_INVALID_BOARD_NO;
    }
    int32_t rc = ERR_NONE;
    // The consumer runs only when the caller holds the lock; without it the samples are freed with
    // no callback.
    if (lockHeld)
        rc = HandleFreeSamplesCallback(board, samples, lockHeld);
    const BOARD_PROP& record = BoardProps[board];
    // Without a DMA demand there is no ring to free, but the consumer above has still been called.
    if (!record.dmaNeeded)
        return ERR_NONE;
    // Zero samples is a valid request that just refreshes the sample count; the ring is not
    // touched.
    if (samples == 0) {
        LogResult(updateSampleCount(board), "CmdSetFreeSamples", board);
        return ERR_NONE;
    }
    if (record.acqRunning) {
        int32_t code;
        // The device checks the amount against the ring. On success the sample count is refreshed;
        // on failure its status becomes a buffer error, and the background acquisition is not
        // ended here as the availability queries would do.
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
        LogResult(code, "CmdSetFreeSamples", board);
        return code;
    }
    // Reached when the acquisition is not running: nothing is freed, but the stored sample count
    // is brought up to date.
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
    // Only queries about the ring itself need it to exist; the block settings pass needsRing as
    // false. A missing ring writes 0 to the output before the error, so the caller holds no stale
    // address or size.
    if (needsRing && !DmaAssigned(board)) {
        *out = 0;
        return ERROR_DMA_NOT_ASSIGNED;
    }
    return ERR_NONE;
}

int32_t GetRingAddress(int board, uint32_t id, int32_t* out)
{
    const int32_t guard = BufferGuard(board, out, true);
    if (guard != ERR_NONE)
        return guard;
    uint32_t address = 0;
    const int32_t status = DevGetParamPtr(BoardProps[board].handle, id, &address);
    if (status == ApiFixmeError) {
        // The ring lies above 4 GiB: its address cannot be handed out as 32 bits.
        *out = 0;
        LogResult(ERR_INVALID_PARAM_ID, "GetRingAddress", board);
        return ERR_INVALID_PARAM_ID;
    }
    // Any other failure leaves the output as it was; it is written only after a successful read.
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
    // Starts at 0 and is written out whatever the status, so the position is also available
    // together with an overwrite error. Statuses other than the two tested below count as success.
    uint32_t position = 0;
    const int32_t status = DevBufferGetCurStartPos(BoardProps[board].handle, &position);
    *out = static_cast<int32_t>(position);
    if (status == ApiOverwrite)
        return ERR_BUFFER_OVERWRITE;
    if (status == ApiFixmeError)
        return ERR_INVALID_PARAM_ID;
    return ERR_NONE;
}

int32_t GetRingParameter(int board, uint32_t id, int32_t* out, bool needsRing)
{
    const int32_t guard = BufferGuard(board, out, needsRing);
    if (guard != ERR_NONE)
        return guard;
    // The driver value goes straight to the output; a refusal by the driver is reported as
    // ERR_GET_VALUE.
    return GetDriverParam(board, id, out) ? static_cast<int32_t>(ERR_NONE) : static_cast<int32_t>(ERR_GET_VALUE);
}

int32_t GetAcquisitionState(int board, int32_t* out)
{
    if (!out)
        return ERR_PARAM_INVALID;
    // The three known states pass through unchanged and any other state reads as 0xFFFF. The
    // result is ERR_NONE in both cases, so callers have to look at the value.
    const int32_t state = GetAcqState(board);
    *out = (state == ACQSTATE_IDLE || state == ACQSTATE_ARMED || state == ACQSTATE_RUNNING) ? state : 0xFFFF;
    return ERR_NONE;
}

} // namespace

// ===========================================================================
// Timing

int32_t CmdGetTimingState(int board, int32_t* out)
{
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    if (!out)
        return ERR_PARAM_INVALID;
    *out = 0;
    // Without board timing there is no state to read. The output gets 0xFFFF, which none of the
    // decoded states 1 to 6 uses.
    if (!HasBoardTiming(board)) {
        *out = 0xFFFF;
        LogResult(WARNING_TIMINGSTATE_NOTIMINGMODE, "CmdGetTimingState", board);
        return WARNING_TIMINGSTATE_NOTIMINGMODE;
    }
    const uint32_t value = BoardRegRead(board, 1, kRegTimingState);
    // A register value of 0 is taken as a failed read, so it is not decoded; the output stays at
    // the 0 set above.
    if (value == 0) {
        LogResult(ERROR_REGISTER_READ_FAILED, "CmdGetTimingState", board);
        return ERROR_REGISTER_READ_FAILED;
    }
    // The order of the tests is the priority: bit 16 clear gives 3, then bit 0 set 2, bit 18 clear
    // 5, bit 19 set 6, bit 17 set 4, and otherwise 1. So 0x50000 reads as 1 and 0x70000 as 4.
    // Moving a test changes the answer when several conditions hold.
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
    // The command carries no state to set; on a board with timing it asks for a new
    // synchronisation.
    if (HasBoardTiming(board))
        return AcqTimingResync(board);
    LogResult(WARNING_TIMINGSTATE_NOTIMINGMODE, "CmdSetTimingState", board);
    return WARNING_TIMINGSTATE_NOTIMINGMODE;
}

int32_t CmdGetTimingTime(int board)
{
    // Reads the time registers and stores the parts in the SystemTime fields of the board record.
    // There is no output argument: callers read the record afterwards.
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    const uint32_t time = BoardRegRead(board, 1, kRegTimingTime);
    const uint32_t subSec = BoardRegRead(board, 1, kRegTimingSubSec);
    const uint32_t year = BoardRegRead(board, 1, kRegTimingYear);
    // Seconds, minutes and hours are packed decimal fields of 7 bits each, starting at bits 0, 7
    // and 14. Field values 0x30, 0x15 and 0x12 mean 12:15:30, stored below as 30 + 900 + 43200 =
    // 44130 seconds.
    const int32_t seconds = BcdByte(time & 0x7F);
    const int32_t minutes = BcdByte((time >> 7) & 0x7F);
    const int32_t hours = BcdByte((time >> 14) & 0x7F);
    // The day of the year has three decimal digits from bit 21 up, the highest with 3 bits: digits
    // 5, 6 and 3 from low to high give 365.
    const int32_t day = static_cast<int32_t>(((time >> 21) & 0xF) + 10 * ((time >> 25) & 0xF) + 100 * ((time >> 29) & 0x7));
    BOARD_PROP& record = BoardProps[board];
    record.AcqProp.Timing.SystemTime.Sec = static_cast<float>(seconds + 60 * minutes + 3600 * hours);
    record.AcqProp.Timing.SystemTime.Day = static_cast<float>(day);
    // Takes the 12 bits from bit 16 as a plain binary number, not as decimal digits, and folds it
    // below 1000: 1023 becomes 23.
    record.AcqProp.Timing.SystemTime.SubSec = static_cast<float>(((subSec >> 16) & 0xFFF) % 1000);
    // The register holds two decimal digits of the year, so 0x24 becomes 2024.
    record.AcqProp.Timing.SystemTime.Year = static_cast<float>(2000 + BcdByte(year & 0xFF));
    // Tested after the fields are stored: in another operation mode the record is still updated,
    // and the warning tells the caller that the time does not come from timing mode.
    if (record.AcqProp.OperationMode != kOperationModeTiming) {
        LogResult(WARNING_TIMINGSTATE_NOTIMINGMODE, "CmdGetTimingTime", board);
        return WARNING_TIMINGSTATE_NOTIMINGMODE;
    }
    return ERR_NONE;
}

// ===========================================================================
// Digital outputs

namespace {

int32_t DiscretState(int board, int channel, bool set, bool all)
{
    // Changes output bits by reading both words, editing them in memory and writing them back, so
    // channels that are not addressed keep their level.
    const char* function = set ? "CmdDiscretStateSet" : "CmdDiscretStateClear";
    if (!IsBoardRecordIndex(board)) {
        LogResult(ERR_INVALID_BOARD_NO, function, board);
        return ERR_INVALID_BOARD_NO;
    }
    const BOARD_PROP& record = BoardProps[board];
    uint32_t words[2] = {BoardRegRead(board, 1, kRegDigitalOut0), BoardRegRead(board, 1, kRegDigitalOut1)};
    const uint32_t count = record.propChannelCount[KIND_DI];
    int32_t rc = ERR_NONE;
    for (uint32_t i = 0; i < count && i < static_cast<uint32_t>(kDiChannels); ++i) {
        // A single channel number at or beyond the board's channel count matches no pass of the
        // loop, so no bit changes and no direction error is raised.
        if (channel != kAllChannels && static_cast<uint32_t>(channel) != i)
            continue;
        const uint32_t direction = record.channels.di[i].Direction;
        const bool output = direction == kDigitalDirectionDO || direction == kDigitalDirectionDIO;
        // Setting needs a channel whose direction allows output. Clearing with the all flag skips
        // that test and also clears the bits of inputs.
        if (output || (!set && all)) {
            const uint32_t bit = 1u << (i % 32);
            if (set)
                words[i / 32] |= bit;
            else
                words[i / 32] &= ~bit;
        } else if (channel != kAllChannels) {
            // Only a channel that was named by itself gives this error. When all channels are
            // addressed, inputs are passed over silently.
            LogResult(ERROR_DI_DIRECTION_NOT_VALID, function, board);
            rc = CombineResults(rc, ERROR_DI_DIRECTION_NOT_VALID);
        }
    }
    if (!BoardRegWrite(board, 1, kRegDigitalOut0, words[0])) {
        LogResult(ERR_INTERNAL_ERROR, function, board);
        rc = CombineResults(rc, ERR_INTERNAL_ERROR);
    }
    // A set writes the second word in any case; a clear writes it only on boards with more than 32
    // channels. A failure on the first word does not keep the second from being tried.
    if ((set || count > 32) && !BoardRegWrite(board, 1, kRegDigitalOut1, words[1])) {
        LogResult(ERR_INTERNAL_ERROR, function, board);
        rc = CombineResults(rc, ERR_INTERNAL_ERROR);
    }
    return rc;
}

} // namespace

int32_t CmdDiscretStateSet(int board, int channel) { return DiscretState(board, channel, true, false); }

int32_t CmdDiscretStateClear(int board, int channel, bool all) { return DiscretState(board, channel, false, all); }

int32_t CmdDiscretGroup32Set(int board, int commandId, uint32_t bits)
{
    if (!IsBoardRecordIndex(board)) {
        LogResult(ERR_INVALID_BOARD_NO, "CmdDiscretGroup32Set", board);
        return ERR_INVALID_BOARD_NO;
    }
    // The group number is carried in the low 4 bits of the command id, so the two group commands
    // share this handler.
    const uint32_t group = static_cast<uint32_t>(commandId) & 0xF;
    // With 40 channels group 1 exists, because its first channel, 32, is below 40; with exactly 32
    // channels it does not.
    const uint32_t count = BoardProps[board].propChannelCount[KIND_DI];
    // A group exists when it holds at least one of the board's channels.
    if (count == 0 || group > 1 || group * 32 >= count) {
        LogResult(ERR_DI_CHANNEL_NOT_VALID, "CmdDiscretGroup32Set", board);
        return ERR_DI_CHANNEL_NOT_VALID;
    }
    // The given bits replace the whole word at once, without the read and the direction test of
    // DiscretState.
    if (!BoardRegWrite(board, 1, group == 0 ? kRegDigitalOut0 : kRegDigitalOut1, bits)) {
        LogResult(ERR_INTERNAL_ERROR, "CmdDiscretGroup32Set", board);
        return ERR_INTERNAL_ERROR;
    }
    return ERR_NONE;
}

// ===========================================================================
// GPS receiver

int32_t CmdSetResetGPS(int board)
{
    LogHandlerCall("CmdSetResetGPS", board, CMD_GPS_RECEIVER_RESET, 0);
    // The reset sentences are the elements of the "GPSReset" property below
    // "AcqProp/Timing" of the board's property model. No board holds a
    // property model on this build, so none offers the reset; the UART is
    // left untouched.
    LogResult(ERROR_OPTIONGPS_NOT_VALID, "CmdSetResetGPS", board);
    return ERROR_OPTIONGPS_NOT_VALID;
}

// ===========================================================================
// Dispatchers

namespace {

int32_t ExitWithResult(int32_t rc, uint32_t id, const char* function, bool& first, int line)
{
    // Some outcomes are expected and would only fill the log: the warnings of the two async
    // settings, the write error of a self-calibration reset, and all results of a backup restore.
    // They are still returned to the caller.
    const bool quiet = ((id == CMD_ASYNC_POLLING_TIME || id == CMD_ASYNC_FRAME_SIZE) && rc < 0) ||
                       (id == CMD_BOARD_RESET_SELFCAL && rc == ERROR_BASEEEPROM_WRITE_ERROR) ||
                       id == CMD_BOARD_BASEEEPROM_RESTORE_BACKUP;
    // Warnings are logged at error level here too, since the entry points do not separate them.
    // The first flag comes from the entry's own "Call" line, so both lines share it.
    if (rc != ERR_NONE && !quiet) {
        LogArgBuffer code;
        if (LogArgsWanted(LOG_ON_ERROR))
            code.AppendFormat(" int nErrorCode = %d,", rc);
        LogWrite(LOG_LEVEL_ERROR, ErrorConstantToString(rc), s_SourceTag, function, code.c_str(), line, first);
    }
    return rc;
}

// Board number checks of both sides: 256 without boards, 768 for a number
// outside the detected boards (negative ones included).
int32_t BoardNumberGuard(int board)
{
    if (BoardCount <= 0)
        return ERR_BOARD_NOT_FOUND;
    // The last test keeps the number inside the record table even if more boards are detected than
    // it has entries, because the callers index BoardProps right after this guard.
    if (board < 0 || board > BoardCount - 1 || board >= kBoardRecordCount)
        return ERR_INVALID_BOARD_NO;
    return ERR_NONE;
}

int32_t SetDriverParamOrRefuse(int board, uint32_t id, int32_t value)
{
    return SetDriverParam(board, id, value) ? static_cast<int32_t>(ERR_NONE) : static_cast<int32_t>(ERR_SET_VALUE);
}

int32_t GetDriverParamOrRefuse(int board, uint32_t id, int32_t* value)
{
    return GetDriverParam(board, id, value) ? static_cast<int32_t>(ERR_NONE) : static_cast<int32_t>(ERR_GET_VALUE);
}

// Register access of the register commands: the access's own status.
int32_t WriteRegister(int board, uint32_t bar, uint32_t offset, int32_t value)
{
    const int32_t rc = DevRegWrite(BoardProps[board].handle, bar, offset, static_cast<uint32_t>(value)) == ApiSuccess
                           ? static_cast<int32_t>(ERR_NONE)
                           : static_cast<int32_t>(ERR_SET_VALUE);
    // Stored on success as well, so LastDeviceError reflects the latest register command and not
    // the last one that failed.
    LastDeviceError = rc;
    return rc;
}

int32_t ReadRegister(int board, uint32_t bar, uint32_t offset, int32_t* out)
{
    uint32_t value = 0;
    const int32_t rc = DevRegRead(BoardProps[board].handle, bar, offset, &value) == ApiSuccess
                           ? static_cast<int32_t>(ERR_NONE)
                           : static_cast<int32_t>(ERR_GET_VALUE);
    // A failed read hands out 0 and not whatever the device call may have left in the variable.
    if (rc != ERR_NONE)
        value = 0;
    if (out)
        *out = static_cast<int32_t>(value);
    LastDeviceError = rc;
    return rc;
}

int32_t SelfCalReset(int board)
{
    // Resets the self-calibration data and then has it written to the EEPROM. The write is issued
    // as a command, so it passes the usual board checks. An error in the reset ends the call
    // before the write.
    const int32_t reset = ResetSelfCal(board);
    if (reset > 0)
        return reset;
    // Any non-zero result of the write, warnings included, becomes the one write error that
    // ExitWithResult keeps out of the log for this command.
    return InternalSetParam_i32(board, CMD_BOARD_BASEEEPROM_SELFCAL_WRITE, 0, true) != ERR_NONE
               ? static_cast<int32_t>(ERROR_BASEEEPROM_WRITE_ERROR)
               : static_cast<int32_t>(ERR_NONE);
}

int32_t CalPwm(int board, int32_t value)
{
    // A board without a reference updater cannot set the calibration PWM, so the pointer is tested
    // before use.
    const auto updater = param_update_a_ref::GetARefUpdater(board);
    if (!updater)
        return ERR_INTERNAL_ERROR;
    return updater->UpdateCalPWM(board, value);
}

int32_t ReadSlotNumber(int board, int32_t* out)
{
    int32_t slot = -1;
    // The read is tried a second time before the command fails.
    if (!ReadBoardSlotNo(board, &slot) && !ReadBoardSlotNo(board, &slot))
        return ERR_GET_VALUE;
    // Only the low 5 bits are kept, so the result lies between 0 and 31.
    if (out)
        *out = slot & 0x1F;
    return ERR_NONE;
}

int32_t SetCommand(int board, uint32_t word, uint32_t id, int32_t value, bool lockHeld)
{
    // Expects a board number already checked by InternalSetParam_i32. The id selects the case,
    // while word still has the sub-index that the register commands need.
    BOARD_PROP& record = BoardProps[board];
    switch (id) {
    case CMD_OPEN_BOARD:
    case CMD_CLOSE_BOARD:
    case CMD_OPEN_BOARD_ALL:
    case CMD_CLOSE_BOARD_ALL:
    case CMD_RESET_BOARD_ALL:
        return ERR_NONE;  // ran in the guard
    case CMD_RESET_BOARD:
        return CmdResetBoard(board, static_cast<int>(id), value);
    case CMD_START_ACQUISITION:
        return CmdStartAcq(board);
    case CMD_STOP_ACQUISITION:
        return CmdStopAcq(board);
    case CMD_DRIVER_PARAM0:
    case CMD_DRIVER_PARAM1:
    case CMD_DRIVER_PARAM2:
    case CMD_DRIVER_PARAM3:
        // The driver parameter is found by offset, so both sets of constants must be numbered
        // without gaps: CMD_DRIVER_PARAM2 maps to PARAM_DRIVER_PARAM0 + 2.
        return SetDriverParamOrRefuse(board, PARAM_DRIVER_PARAM0 + (id - CMD_DRIVER_PARAM0), value);
    case CMD_UPDATE_PARAM_ALL:
        return CmdUpdateParamAll(board, static_cast<int>(id), value, lockHeld);
    case CMD_UPDATE_PARAM_ACQ_ALL:
        return CmdUpdateParamAcqAll(board, static_cast<int>(id), value, lockHeld);
    case CMD_UPDATE_PARAM_CHN_ALL:
        return CmdUpdateParamChnAll(board, static_cast<int>(id), value, lockHeld);
    case CMD_UPDATE_PARAM_ACQ:
        return CmdUpdateParamAcq(board, static_cast<int>(id), value, lockHeld);
    case CMD_UPDATE_PARAM_MUX:
        return CmdUpdateParamMux(board, static_cast<int>(id), value);
    case CMD_UPDATE_PARAM_INTSIG0:
    case CMD_UPDATE_PARAM_INTSIG1:
        return CmdUpdateParamIntsig(board, static_cast<int>(id), value);
    case CMD_UPDATE_PARAM_AI:
        return ParamUpdateChannelAI(board, value);
    case CMD_UPDATE_PARAM_CNT:
        return ParamUpdateChannelCNT(board, value);
    case CMD_UPDATE_PARAM_DI:
        return ParamUpdateChannelDI(board, value);
    case CMD_UPDATE_PARAM_BOARD_CNT:
        return ParamUpdateChannelBdCNT(board, value);
    case CMD_UPDATE_PARAM_CAN: {
        const int32_t rc = CmdUpdateParamCAN(board, static_cast<int>(id), value);
        DevParamNoOperation(record.handle, id);
        return rc;
    }
    // The two async settings are accepted but change nothing. Their warnings are returned without
    // a log line, as decided in ExitWithResult.
    case CMD_ASYNC_POLLING_TIME:
        return WARNING_ASYNC_POLLING_TIME_DEPRECATED;
    case CMD_ASYNC_FRAME_SIZE:
        return WARNING_CAN_FRAMESIZE_NOT_USED;
    case CMD_UPDATE_PARAM_ACQ_TIMING:
        return CmdUpdateParamTiming(board, static_cast<int>(id), value);
    case CMD_TIMING_STATE:
        return CmdSetTimingState(board);
    case CMD_BUFFER_CLEAR_ERROR:
        return DevDmaClearOverflow(record.handle) == ApiSuccess ? static_cast<int32_t>(ERR_NONE)
                                                                : static_cast<int32_t>(ERR_SET_VALUE);
    case CMD_BUFFER_FREE_SCAN_POINTER:
        return ERR_NONE;
    case CMD_BUFFER_FREE_NO_SAMPLE:
        return CmdSetFreeSamples(board, value, lockHeld);
    case CMD_UPDATE_PARAM_AREF:
        return ParamUpdateChannelARef(board, value);
    case CMD_GPS_RECEIVER_RESET:
        return CmdSetResetGPS(board);
    case CMD_DISCRET_STATE_SET:
        return CmdDiscretStateSet(board, value);
    case CMD_DISCRET_STATE_CLEAR:
        return CmdDiscretStateClear(board, value, false);
    case CMD_UPDATE_PARAM_UART:
        return ParamUpdateChannelUART(board, value);
    case CMD_DISCRET_GROUP32_SET:
    case CMD_DISCRET_GROUP32_SET1:
        return CmdDiscretGroup32Set(board, static_cast<int>(id), static_cast<uint32_t>(value));
    case CMD_IDLED_BOARD_ON:
        return CmdIDLEDBoard_On(board, static_cast<int>(id), value);
    case CMD_IDLED_BOARD_OFF:
        return CmdIDLEDBoard_Off(board, static_cast<int>(id), value);
    case CMD_IDLED_CHANNEL_ON:
    case CMD_IDLED_CHANNEL_OFF:
        return ERR_FUNCTION_NOT_IMPLEMENTED;
    case CMD_BUFFER_BLOCK_SIZE:
        return SetDriverParamOrRefuse(board, PARAM_BUFFER_BLOCK_SIZE, value);
    case CMD_UPDATE_PARAM_ACQ_ROUTE:
        return CmdUpdateParamAcqSigRoute(board, static_cast<int>(id), value);
    case CMD_BUFFER_BLOCK_COUNT:
        return SetDriverParamOrRefuse(board, PARAM_BUFFER_BLOCK_COUNT, value);
    case CMD_INT_REF_VAL:
        // The value is stored and the kept mode applied before it; CMD_REF_MODE below does the
        // reverse, storing the mode and applying the kept value. Both therefore set mode first and
        // value second. The warning marks the command as deprecated, not as failed.
        record.refValue = value;
        SetARef0Mode(board, record.refMode);
        SetARef0Val(board, value);
        return WARNING_FUNCTION_DEPRECATED;
    case CMD_REF_MODE:
        record.refMode = value;
        SetARef0Mode(board, value);
        SetARef0Val(board, record.refValue);
        return WARNING_FUNCTION_DEPRECATED;
    case CMD_UPDATE_PARAM_INTCAL:
        ParamUpdateIntCal(board);
        return WARNING_FUNCTION_DEPRECATED;
    case CMD_BOARD_RESET_SELFCAL:
        return SelfCalReset(board);
    case CMD_BOARD_BASEEEPROM_WRITE:
        return BaseEEProm2EEProm(board);
    case CMD_BOARD_CONEEPROM_WRITE:
        return ConEEProm2EEProm(board, 1);
    case CMD_BOARD_BASEEEPROM_SELFCAL_WRITE:
        return WriteBaseEEPromSelfCal(board);
    case CMD_BOARD_BASEEEPROM_RESTORE_BACKUP:
        return RestoreBaseEEPromFromBackupFile(board);
    case CMD_BOARD_CONEEPROM_RESTORE_BACKUP:
        return ERR_NONE;
    case CMD_BOARD_AITEDSEX_READ:
        return teds::CmdBoardAiTEDSExRead(board, value);
    case CMD_BOARD_AITEDSEX_WRITE:
        return teds::CmdBoardAiTEDSExWrite(board, value);
    case CMD_BOARD_AITEDSEX_SYNCHRONIZE:
        return teds::CmdBoardAiTEDSExSynchronize(board, value);
    case CMD_CONPANEL_SETID:
        return CmdConPanelSetId(board, value);
    case CMD_CONPANEL_SETDATA:
        return CmdConPanelSetData(board, value);
    case CMD_BASEBOARD_SETDATA:
        return CmdBaseBoardSetData(board, value);
    case CMD_BASEBOARD_SETID:
        return CmdBaseBoardSetId(board, value);
    case CMD_BOARD_BASEEEPROM_ERASE:
        return EraseBaseEEProm(board);
    case CMD_BOARD_CONEEPROM_ERASE:
        return EraseConEEProm(board);
    case CMD_BOARD_REINIT:
        return CmdReinitBoard(board, static_cast<int>(id), value);
    case CMD_UPDATE_CMR:
        return CmdUpdateCMRPotis(board, value);
    case CMD_UPDATE_CTRIMM:
        return CmdUpdateCTRIMM(board, value);
    case CMD_UPDATE_AI_CALDATA:
        return fpga_linear_scaling::SetCalData(board, value);
    case CMD_UPDATE_CALPWM:
        return CalPwm(board, value);
    case CMD_BOARD_BASEEEPROM_DESTROY:
        return DestroyBaseEEProm(board);
    case CMD_REGISTER_BAR0:
        // The register offset travels in the sub-index of the command word, which is why the full
        // word is passed down and not just the id.
        return WriteRegister(board, 0, CommandSubIndexOf(word), value);
    case CMD_REGISTER_BAR1:
        return WriteRegister(board, 1, CommandSubIndexOf(word), value);
    case CMD_GETDATA_TIME_OUT:
        return SetDriverParamOrRefuse(board, PARAM_GETDATA_TIME_OUT, value);
    default:
        return ERR_INVALID_PARAM_ID;
    }
}

int32_t GetCommand(int board, uint32_t word, uint32_t id, int32_t* out)
{
    // Expects an open board and a non-null output pointer, both checked by InternalGetParam_i32;
    // several cases below write to the pointer directly.
    const BOARD_PROP& record = BoardProps[board];
    switch (id) {
    case CMD_DRIVER_PARAM0:
    case CMD_DRIVER_PARAM1:
    case CMD_DRIVER_PARAM2:
    case CMD_DRIVER_PARAM3:
        return GetDriverParamOrRefuse(board, PARAM_DRIVER_PARAM0 + (id - CMD_DRIVER_PARAM0), out);
    case CMD_ACT_SAMPLE_COUNT:
        return CmdCurPos(board, out);
    case CMD_ASYNC_POLLING_TIME:
        return GetDriverParamOrRefuse(board, PARAM_ASYNC_POLLING_TIME, out);
    case CMD_TIMING_STATE:
        return CmdGetTimingState(board, out);
    case CMD_BUFFER_START_POINTER:
        return GetRingAddress(board, PARAM_BUFFER_START_POS, out);
    case CMD_BUFFER_END_POINTER:
        return GetRingAddress(board, PARAM_BUFFER_END_POS, out);
    case CMD_BUFFER_ACT_SCAN_POINTER:
        *out = 0;
        return ERR_NONE;
    // The output is set to 0 first because a ring fault returns without writing it. The waiting
    // query further down does the same.
    case CMD_BUFFER_AVAIL_NO_SAMPLE:
        *out = 0;
        return CmdGetNumAvailableSamples(board, out);
    case CMD_BUFFER_ACT_SAMPLE_POS:
        return GetRingPosition(board, out);
    case CMD_BUFFER_TOTAL_MEM_SIZE:
        return GetRingParameter(board, PARAM_BUFFER_TOTAL_MEM_SIZE, out, true);
    case CMD_BUFFER_ONE_BLOCK_SIZE:
        return GetRingParameter(board, PARAM_BUFFER_ONE_BLOCK_SIZE, out, true);
    case CMD_BUFFER_ONE_SCAN_SIZE:
        return GetRingParameter(board, PARAM_BUFFER_ONE_SCAN_SIZE, out, true);
    case CMD_GET_UART_STATUS:
        return CheckUartAvailable(board, out);
    case CMD_BUFFER_WAIT_AVAIL_NO_SAMPLE:
        *out = 0;
        return CmdWaitNumAvailableSamples(board, out);
    case CMD_ACQ_STATE:
        return GetAcquisitionState(board, out);
    case CMD_TIMING_TIME:
        // The time goes into the board record and not into the output, which this case leaves
        // untouched.
        return CmdGetTimingTime(board);
    case CMD_PXI_LINE_STATE:
        return ReadRegister(board, 1, kRegPxiLineState, out);
    case CMD_BUFFER_BLOCK_SIZE:
        // Block size and count are set before the ring exists, so they read
        // back without one.
        return GetRingParameter(board, PARAM_BUFFER_BLOCK_SIZE, out, false);
    case CMD_BUFFER_BLOCK_COUNT:
        return GetRingParameter(board, PARAM_BUFFER_BLOCK_COUNT, out, false);
    case CMD_INT_REF_VAL:
        *out = record.refValue;
        return ERR_NONE;
    case CMD_REF_MODE:
        *out = record.refMode;
        return ERR_NONE;
    case CMD_BOARD_ACT_SAMPLE_COUNT:
        // The board sample count needs 64 bits, so it is refused here; InternalGetParam_i64
        // answers it before it would get this far.
        return ERROR_I32_CALLED_INSTEAD_I64;
    case CMD_BOARD_ADC_DELAY:
        return GetBoardADCDelay(board, out);
    case CMD_BOARD_AFSPAN:
        return ERR_FUNCTION_NOT_IMPLEMENTED;
    case CMD_REGISTER_BAR0:
        return ReadRegister(board, 0, CommandSubIndexOf(word), out);
    case CMD_REGISTER_BAR1:
        return ReadRegister(board, 1, CommandSubIndexOf(word), out);
    case CMD_GETDATA_TIME_OUT:
        return GetDriverParamOrRefuse(board, PARAM_GETDATA_TIME_OUT, out);
    case CMD_BOARD_SLOT_NO:
        return ReadSlotNumber(board, out);
    default:
        return ERR_INVALID_PARAM_ID;
    }
}

bool ZeroExtended(uint32_t id)
{
    // These ids give addresses or positions, where the top bit is part of the value: 0x80000000
    // must widen to 2147483648 and not to a negative number. The other ids keep their sign.
    return id == CMD_BUFFER_START_POINTER || id == CMD_BUFFER_END_POINTER || id == CMD_BUFFER_ACT_SCAN_POINTER ||
           id == CMD_BUFFER_ACT_SAMPLE_POS;
}

} // namespace

int32_t InternalSetParam_i32(int nBoardNo, uint32_t nCommandId, int32_t nVal, bool lockHeld)
{
    // Entry for all set commands, including those that handlers issue for their own steps, so one
    // call from outside can pass through here several times. Each pass logs its call and, unless
    // it is a quiet case, its failure.
    bool first = false;
    LogArgBuffer args;
    if (LogArgsWanted(LOG_ON_ERROR)) {
        AppendCommandArgs(args, nBoardNo, nCommandId);
        args.AppendFormat(" int nVal = %d,", nVal);
    }
    LogWrite(LOG_LEVEL_FUNC, "Call", s_SourceTag, "InternalSetParam_i32", args.c_str(), __LINE__, first);

    const uint32_t id = CommandIdOf(nCommandId);
    int32_t rc = BoardNumberGuard(nBoardNo);
    if (rc == ERR_NONE) {
        // Open and close run here, before the open check, because opening has to work on a closed
        // board. SetCommand later just returns ERR_NONE for them. The other commands need an open
        // board.
        if (id == CMD_OPEN_BOARD)
            rc = CmdOpenBoard(nBoardNo, static_cast<int>(id), nVal);
        else if (id == CMD_CLOSE_BOARD)
            rc = CmdCloseBoard(nBoardNo, static_cast<int>(id), nVal);
        else
            rc = BoardProps[nBoardNo].open ? static_cast<int32_t>(ERR_NONE)
                                           : static_cast<int32_t>(ERR_BOARD_NOT_OPEN);
    }
    // The all-board commands work with any board number and without boards.
    if (id == CMD_OPEN_BOARD_ALL)
        rc = CmdOpenBoardAll(nBoardNo, static_cast<int>(id), nVal);
    else if (id == CMD_CLOSE_BOARD_ALL)
        rc = CmdCloseBoardAll(nBoardNo, static_cast<int>(id), nVal);
    else if (id == CMD_RESET_BOARD_ALL)
        rc = CmdResetBoardAll(nBoardNo, static_cast<int>(id), nVal);
    else if (rc == ERR_NONE)
        rc = SetCommand(nBoardNo, nCommandId, id, nVal, lockHeld);
    return ExitWithResult(rc, id, "InternalSetParam_i32", first, __LINE__);
}

int32_t InternalSetParam_i64(int nBoardNo, uint32_t nCommandId, int64_t nVal, bool lockHeld)
{
    bool first = false;
    LogArgBuffer args;
    if (LogArgsWanted(LOG_ON_ERROR))
        AppendCommandArgs(args, nBoardNo, nCommandId);
    LogWrite(LOG_LEVEL_FUNC, "Call", s_SourceTag, "InternalSetParam_i64", args.c_str(), __LINE__, first);
    // Only the low 16 bits of the command word and the low 32 bits of the value are passed on: a
    // value of 0x100000005 arrives as 5.
    return InternalSetParam_i32(nBoardNo, nCommandId & 0xFFFFu, static_cast<int32_t>(static_cast<uint32_t>(nVal)),
                                lockHeld);
}

int32_t InternalGetParam_i32(int nBoardNo, uint32_t nCommandId, int32_t* pVal)
{
    bool first = false;
    LogArgBuffer args;
    if (LogArgsWanted(LOG_ON_ERROR))
        AppendCommandArgs(args, nBoardNo, nCommandId);
    LogWrite(LOG_LEVEL_FUNC, "Call", s_SourceTag, "InternalGetParam_i32", args.c_str(), __LINE__, first);

    const uint32_t id = CommandIdOf(nCommandId);
    // The board is checked before the pointer, so a null pointer on a closed board reports the
    // board. GetCommand is not entered unless both are in order.
    int32_t rc = CheckBoardOpen(nBoardNo);
    if (rc == ERR_NONE)
        rc = pVal ? GetCommand(nBoardNo, nCommandId, id, pVal) : static_cast<int32_t>(ERR_PARAM_INVALID);
    return ExitWithResult(rc, id, "InternalGetParam_i32", first, __LINE__);
}

int32_t InternalGetParam_i64(int nBoardNo, uint32_t nCommandId, int64_t* pVal, bool /*lockHeld*/)
{
    bool first = false;
    LogArgBuffer args;
    if (LogArgsWanted(LOG_ON_ERROR))
        AppendCommandArgs(args, nBoardNo, nCommandId);
    LogWrite(LOG_LEVEL_FUNC, "Call", s_SourceTag, "InternalGetParam_i64", args.c_str(), __LINE__, first);

    // Checked here as well because the sample count below does not pass through the 32-bit entry.
    // A refusal at this point returns without the error line that ExitWithResult writes.
    const int32_t guard = CheckBoardOpen(nBoardNo);
    if (guard != ERR_NONE)
        return guard;
    if (!pVal)
        return ERR_PARAM_INVALID;
    const uint32_t id = CommandIdOf(nCommandId);
    // Both sample counts are read in full width; going through the 32-bit getter would cut one and
    // refuse the other.
    if (id == CMD_ACT_SAMPLE_COUNT || id == CMD_BOARD_ACT_SAMPLE_COUNT)
        return CmdCurPos64(nBoardNo, pVal);
    // Starts at 0, so a command that fails without writing a value, or has none to give, hands out
    // 0.
    int32_t local = 0;
    const int32_t rc = InternalGetParam_i32(nBoardNo, id, &local);
    *pVal = ZeroExtended(id) ? static_cast<int64_t>(static_cast<uint32_t>(local)) : static_cast<int64_t>(local);
    return rc;
}

int32_t InternalGetParam_Ptr(int nBoardNo, uint32_t nCommandId, uint32_t* pVal)
{
    bool first = false;
    LogArgBuffer args;
    if (LogArgsWanted(LOG_ON_ERROR))
        AppendCommandArgs(args, nBoardNo, nCommandId);
    LogWrite(LOG_LEVEL_FUNC, "Call", s_SourceTag, "InternalGetParam_Ptr", args.c_str(), __LINE__, first);
    // The command writes to a local first, so a null pointer is allowed here: the command still
    // runs and just its result code is returned.
    int32_t local = 0;
    const int32_t rc = InternalGetParam_i32(nBoardNo, nCommandId, &local);
    if (pVal)
        *pVal = static_cast<uint32_t>(local);
    return rc;
}
