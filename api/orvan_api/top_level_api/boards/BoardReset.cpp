/*
 * Brings one open board back to its defaults by writing string items and numeric commands through
 * the nested call layer. ResetBoard is the full sequence: it stops running transfers, resets the
 * settings held in the BoardProps record, optionally runs the throw-away acquisition, sets up the
 * GPS receiver and finally writes everything to the hardware. The per-type channel resets all run
 * through one routine, ResetChannel, steered by constant descriptions that hold the item names and
 * the error handling. Positive results are errors and negative ones warnings, and the steps merge
 * them in different ways, so the merge helper used matters.
 */
#include "BoardReset.h"

#include "AcqPropDefaults.h"
#include "ApiErrorCodes.h"
#include "ApiMainCAN.h"
#include "ApiMainUart.h"
#include "ApiStrCommands.h"
#include "ApiStrCommandsCheck.h"
#include "Board.h"
#include "BoardHandlers.h"
#include "BoardConfigStack.h"
#include "NestedCalls.h"
#include "ChannelPropSupport.h"
#include "CommandIds.h"
#include "GPSHWAccess.h"
#include "MakeTargetString.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "source_tag.h"
#include "uni_threadpool.h"

#include <memory>
#include <mutex>
#include <string>

ORVAN_SOURCE_TAG();

namespace {

// Channel types of the string targets.
constexpr uint32_t kTypeAI = 0;
constexpr uint32_t kTypeCNT = 1;
constexpr uint32_t kTypeDI = 2;
constexpr uint32_t kTypeBoardCNT = 6;
constexpr uint32_t kTypeCAN = 8;
constexpr uint32_t kTypeARef = 9;
constexpr uint32_t kTypeUART = 10;

constexpr int kAllChannels = 100000;
constexpr uint32_t kClearOutPauseMs = 50;

// The acquisition settings of the clear-out acquisition.
constexpr struct {
    // A null item ends the table. The loop in clearOutADCByPass has no other bound, so new rows
    // belong before that entry.
    const char* szItem;
    const char* value;
} sMap[] = {
    {"OperationMode", "Slave"},
    {"ExtClk", "False"},
    {"ExtTrigger", "False"},
    {"SampleRate", "50000"},
    {nullptr, nullptr},
};

void Log(int32_t rc, const char* function, int board, int line) { LogBoardResult(rc, s_SourceTag, function, board, line); }

int32_t Set(int board, uint32_t command, int32_t value) { return nested::SetParam_i32(board, command, value, true); }

std::string BoardTarget(int board) { return "BoardId" + std::to_string(board); }

BOARD_PROP& Record(int board) { return BoardProps[board]; }

OrvanBoard* Object(int board) { return OrvanBoardMgr::Instance().getBoardAt(board); }

// How a channel's reset differs between the channel types.
enum class Stop { AfterFirstError, AfterAnyError, AfterUsedError, Never };
// FailedItem answers the error collected while the items were written, so warnings never come
// back. UsedElseMode ignores that value and answers the raw result of the second item when it is
// not zero, otherwise that of the first, which lets a warning through.
enum class Outcome { FailedItem, UsedElseMode };

struct ChannelReset {
    const char* function;
    uint32_t type;
    // Written in this order up to the first null. The first item receives the default mode, the
    // others receive "False".
    const char* items[3];
    // Decides which error ends the item loop. AfterFirstError ends it only when the mode item
    // fails, AfterAnyError on whichever item fails, AfterUsedError only on an item after the mode,
    // and Never writes all items regardless.
    Stop stop;
    Outcome outcome;
    // Selects the entry of propChannelCount that tells whether a channel missing from the model is
    // an error. It plays no part when the channel is found.
    BoardChannelKind countKind;
    const char* notRetrievable;
    bool messageBelowCountOnly;
};

// The channel record's Used (and UsedSub) fields, cleared for a channel the
// property model does not describe.
void MarkUnused(int board, uint32_t type, int channel)
{
    BoardChannelSet& channels = Record(board).channels;
    // A negative channel turns into a very large index here and so fails every bound check below.
    // Channel -1, for example, changes nothing.
    const auto index = static_cast<size_t>(channel);
    switch (type) {
    case kTypeAI:
        if (index < std::size(channels.ai))
            channels.ai[index].Used = 0;
        break;
    case kTypeCNT:
        // The bound is kCntChannels and not the array size, because the same array also holds the
        // board counter's entry.
        if (index < kCntChannels) {
            channels.cnt[index].Used = 0;
            channels.cnt[index].UsedSub = 0;
        }
        break;
    case kTypeBoardCNT:
        // There is a single board counter, kept in its own slot of the counter array, so only
        // channel 0 is accepted.
        if (index == 0) {
            channels.cnt[kBoardCounterSlot].Used = 0;
            channels.cnt[kBoardCounterSlot].UsedSub = 0;
        }
        break;
    case kTypeDI:
        if (index < std::size(channels.di))
            channels.di[index].Used = 0;
        break;
    case kTypeCAN:
        if (index < std::size(channels.can))
            channels.can[index].Used = 0;
        break;
    case kTypeUART:
        if (index < std::size(channels.uart))
            channels.uart[index].Used = 0;
        break;
    // Types without a Used field here, such as kTypeARef, leave the record as it is.
    default:
        break;
    }
}

// Looks the channel up in the board's property model, picks its default mode and writes the
// described items one after another through the string interface. The description decides which
// failures end the loop and which result is answered.
int32_t ResetChannel(const ChannelReset& reset, int board, int channel)
{
    const char* const function = reset.function;
    const Prop::ChannelProperties* properties =
        Prop::findChannel(GetBoardModel(board), channel, static_cast<int32_t>(reset.type));
    const uint32_t count = Record(board).propChannelCount[reset.countKind];
    const bool belowCount = static_cast<uint32_t>(channel) < count;
    if (!properties) {
        // With messageBelowCountOnly set, a channel number the board does not have stays silent.
        // This matters for the UART, whose channel 0 is reset on every board.
        if (!reset.messageBelowCountOnly || belowCount)
            ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, function, "", reset.notRetrievable);
        MarkUnused(board, reset.type, channel);
        return belowCount ? static_cast<int32_t>(ERR_INTERNAL_ERROR) : static_cast<int32_t>(ERR_NONE);
    }

    std::string mode;
    // The attribute name is matched without regard to case. When it is missing, the first entry of
    // the mode list is used instead, which is why an empty list has to be refused before begin()
    // is read.
    if (const Prop::Attribute* attribute = Prop::findAttributeNoCase(properties->attributes, "Default")) {
        mode = attribute->toString();
    } else {
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, function, "",
                       "No Default-Mode found - trying to use 'first' Mode as default.");
        if (properties->modes.empty()) {
            ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, function, "", "Channel has no Modes at all - no default settable");
            return ERR_INTERNAL_ERROR;
        }
        mode = properties->modes.begin()->first;
    }

    const std::string target = MakeTargetString(board, reset.type, channel);
    // Starts at zero, so an item that is skipped or never reached counts as successful when the
    // outcome is chosen below.
    int32_t results[3] = {};
    int32_t rc = ERR_NONE;
    for (int i = 0; i < 3 && reset.items[i]; ++i) {
        results[i] = nested::SetParamStruct_str(target, reset.items[i], i == 0 ? mode : std::string("False"));
        Log(results[i], function, board, __LINE__);
        // Zero and warnings go on to the next item. Only a positive result can be counted or end
        // the loop.
        if (results[i] <= 0)
            continue;
        // Under AfterUsedError a failing mode is logged but not counted. For the board counter, an
        // error from "CounterMode" still lets "Used" be written; if "Used" then gives 100010, that
        // is the answer and "UsedSub" is skipped.
        const bool counts = reset.stop != Stop::AfterUsedError || i > 0;
        if (counts)
            rc = results[i];
        const bool stop = (reset.stop == Stop::AfterFirstError && i == 0) || reset.stop == Stop::AfterAnyError ||
                          (reset.stop == Stop::AfterUsedError && i > 0);
        if (stop)
            break;
    }
    // For digital inputs, a mode result of 100010 with a Used result of 0 answers 100010. If both
    // are nonzero, the Used result wins.
    if (reset.outcome == Outcome::UsedElseMode)
        return results[1] != ERR_NONE ? results[1] : results[0];
    return rc;
}

// When "Mode" fails, "Used" is not written, so the channel keeps its earlier Used state.
constexpr ChannelReset kResetAI{"_ResetChannelAI", kTypeAI, {"Mode", "Used", nullptr}, Stop::AfterFirstError,
                                Outcome::FailedItem, KIND_AI, "Channel Configuration AI not retrievable", false};
constexpr ChannelReset kResetARef{"_ResetChannelARef", kTypeARef, {"Mode", nullptr, nullptr}, Stop::Never,
                                  Outcome::FailedItem, KIND_AREF, "Channel Configuration AREF not retrievable", false};
constexpr ChannelReset kResetCNT{"_ResetChannelCNT", kTypeCNT, {"CounterMode", "Used", "UsedSub"},
                                 Stop::AfterAnyError, Outcome::FailedItem, KIND_CNT,
                                 "Channel Configuration CNT not retrievable", false};
constexpr ChannelReset kResetBDCNT{"_ResetChannelBDCNT", kTypeBoardCNT, {"CounterMode", "Used", "UsedSub"},
                                   Stop::AfterUsedError, Outcome::FailedItem, KIND_BOARDCNT,
                                   "Channel Configuration BoardCNT not retrievable", false};
constexpr ChannelReset kResetDI{"_ResetChannelDI", kTypeDI, {"mode", "Used", nullptr}, Stop::Never,
                                Outcome::UsedElseMode, KIND_DI, "Channel Configuration DI not retrievable", false};
constexpr ChannelReset kResetCAN{"_ResetChannelCAN", kTypeCAN, {"Mode", "Used", nullptr}, Stop::AfterFirstError,
                                 Outcome::FailedItem, KIND_CAN, "Channel Configuration CAN not retrievable", false};
// The only description that keeps quiet about a missing channel at or above the document's count.
constexpr ChannelReset kResetUART{"_ResetChannelUART", kTypeUART, {"Mode", "Used", nullptr}, Stop::AfterFirstError,
                                  Outcome::FailedItem, KIND_UART, "Channel Configuration UART not retrievable", true};

} // namespace

int32_t _ResetChannelAI(int board, int channel) { return ResetChannel(kResetAI, board, channel); }
int32_t _ResetChannelARef(int board, int channel) { return ResetChannel(kResetARef, board, channel); }
int32_t _ResetChannelCNT(int board, int channel) { return ResetChannel(kResetCNT, board, channel); }
int32_t _ResetChannelBDCNT(int board, int channel) { return ResetChannel(kResetBDCNT, board, channel); }
int32_t _ResetChannelDI(int board, int channel) { return ResetChannel(kResetDI, board, channel); }
int32_t _ResetChannelCAN(int board, int channel) { return ResetChannel(kResetCAN, board, channel); }
int32_t _ResetChannelUART(int board, int channel) { return ResetChannel(kResetUART, board, channel); }

int32_t _ResetChannelsBoard(int board)
{
    const int32_t check = CheckTargetBoardId(board);
    Log(check, "_ResetChannelsBoard", board, __LINE__);
    if (check != ERR_NONE)
        return check;
    const BOARD_PROP& record = Record(board);
    int32_t rc = ERR_NONE;
    // Resets the channels of one kind in ascending order. A failing channel is logged and merged
    // but does not keep the following ones from being reset.
    const auto each = [&](int32_t (*member)(int, int), BoardChannelKind kind) {
        // The loop is bounded by RecordChannelCount, while ResetChannel judges a missing channel
        // by propChannelCount. With a bound of 4 and a document count of 2, channels 2 and 3
        // missing from the model are only marked unused and answer 0.
        for (uint32_t n = 0; n < RecordChannelCount(record, kind); ++n) {
            const int32_t step = member(board, static_cast<int>(n));
            Log(step, "_ResetChannelsBoard", board, __LINE__);
            rc = CombineResults(rc, step);
        }
    };
    each(_ResetChannelAI, KIND_AI);
    each(_ResetChannelARef, KIND_AREF);
    each(_ResetChannelCNT, KIND_CNT);
    each(_ResetChannelBDCNT, KIND_BOARDCNT);
    if (record.propChannelCount[KIND_FOURTH] != 0) {
        // Every digital output is cleared, whatever its channel's mode.
        const int32_t cleared = board_handlers::DiscretStateClear(board, kAllChannels, true);
        Log(cleared, "_ResetChannelsBoard", board, __LINE__);
        rc = CombineResults(rc, cleared);
    }
    // Runs after the outputs have been cleared, so the clearing still meets the modes the channels
    // had before the reset.
    each(_ResetChannelDI, KIND_DI);
    each(_ResetChannelCAN, KIND_CAN);
    // Channel 0 is reset without asking for a count. On a board without UART it is not in the
    // model and not below the count, so the call answers 0 without a message.
    const int32_t uart = _ResetChannelUART(board, 0);
    Log(uart, "_ResetChannelsBoard", board, __LINE__);
    return CombineResults(rc, uart);
}

int32_t CloseAllAcq(int board)
{
    int32_t rc = ERR_NONE;
    const auto step = [&](int32_t result) {
        // The logged line is the one of this lambda for every step, so the log tells the steps
        // apart by their result only.
        Log(result, "CloseAllAcq", board, __LINE__);
        rc = CombineResults(rc, result);
    };
    if (Record(board).acqRunning)
        step(Set(board, CMD_STOP_ACQUISITION, 0));
    orvan::CanBackend& can = Object(board)->getCanBackend();
    bool canStarted = false;
    bool canOpen = false;
    {
        // Both flags are copied under the mutex, which is released before the stop and close
        // calls, so these run without holding it. Taking the copies first also means that an open
        // CAN is closed whatever the stop does to the flags.
        const std::lock_guard<std::mutex> lock(can.stateMutex);
        canStarted = can.started;
        canOpen = can.open;
    }
    if (canStarted)
        step(InternalStopCAN(board, -1));
    // Closing comes after stopping and adds nothing to the merged result, unlike the UART close
    // below.
    if (canOpen)
        InternalCloseCAN(board);
    orvan::UartBackend& uart = Object(board)->getUartBackend();
    if (uart.running)
        step(InternalStopDmaUart(board, 0));
    if (uart.open)
        step(InternalCloseDmaUart(board));
    return rc;
}

int32_t ResetBoardLogical(int board)
{
    // The record is indexed by the board number in the steps below, so the range has to be checked
    // first.
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    int32_t rc = ERR_NONE;
    const int32_t defaults = LoadAcqPropDefaults(board);
    Log(defaults, "ResetBoardLogical", board, __LINE__);
    // Each of the three steps runs even when an earlier one failed. If the defaults give an error
    // and the channels another, the one from the defaults is answered.
    if (defaults > 0)
        rc = defaults;
    const int32_t control = SetDefaultAcqCtrl(board);
    Log(control, "ResetBoardLogical", board, __LINE__);
    if (control > 0 && rc == ERR_NONE)
        rc = control;
    const int32_t channels = _ResetChannelsBoard(board);
    Log(channels, "ResetBoardLogical", board, __LINE__);
    if (channels > 0 && rc == ERR_NONE)
        rc = channels;
    // Only errors were ever stored in rc, so this holds exactly when none of the three steps
    // failed, even if some of them warned.
    if (rc <= 0)
        Record(board).logicalResetDone = 1;
    return rc;
}

int32_t clearOutADCByPass(int board)
{
    if (Record(board).propChannelCount[KIND_AI] == 0)
        return ERR_NONE;
    _mBoardConfig store;
    const int32_t pushed = PushBoardConfig(store, board);
    // Nothing has been changed yet at this point, so the early return needs no PopBoardConfig.
    // Every path after it runs down to the restore at the end.
    if (pushed > 0) {
        Log(pushed, "clearOutADCByPass", board, __LINE__);
        return pushed;
    }
    int32_t rc = ERR_NONE;
    const auto step = [&](int32_t result) {
        Log(result, "clearOutADCByPass", board, __LINE__);
        // Keeps the first error, so once a step has failed, the rc checks below skip the remaining
        // commands.
        rc = CombineResultsKeepFirstError(rc, result);
    };
    const std::string acqTarget = BoardTarget(board) + "/AcqProp";
    bool rowsFailed = false;
    for (int i = 0; sMap[i].szItem; ++i) {
        step(nested::SetParamStruct_str(acqTarget, sMap[i].szItem, sMap[i].value));
        // The first row that fails ends the setup. rowsFailed then keeps the acquisition from
        // starting with half of its settings.
        if (rc > 0) {
            if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
                LogArgBuffer args;
                args.AppendFormat(" const char* sMap[i].szItem = '%s' (0x" ORVAN_PTR "),", sMap[i].szItem,
                                  ORVAN_PTR_ARG(sMap[i].szItem));
                ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "clearOutADCByPass", args.c_str(),
                               "Failed to setup AcquisitionProp: ");
            }
            rowsFailed = true;
            break;
        }
    }
    if (!rowsFailed) {
        step(nested::SetParamStruct_str(BoardTarget(board) + "/AIAll", "Used", "True"));
        if (rc <= 0) {
            step(Set(board, CMD_BUFFER_BLOCK_SIZE, 1000));
            step(Set(board, CMD_BUFFER_BLOCK_COUNT, 200));
        }
    }
    uni::SleepMs(kClearOutPauseMs);
    // The temporary settings reach the hardware only with this command, so it has to come before
    // the start.
    if (!rowsFailed && rc <= 0)
        step(Set(board, CMD_UPDATE_PARAM_ALL, 0));
    uni::SleepMs(kClearOutPauseMs);
    if (!rowsFailed && rc <= 0) {
        step(Set(board, CMD_START_ACQUISITION, 0));
        if (rc <= 0) {
            uni::SleepMs(kClearOutPauseMs);
            int32_t available = 0;
            const int32_t read = nested::GetParam_i32(board, CMD_BUFFER_AVAIL_NO_SAMPLE, &available);
            step(read);
            // The available count is handed back only when it could be read. The stop below
            // follows a successful start in either case, so a failed read does not leave the
            // acquisition running.
            if (read == ERR_NONE)
                step(Set(board, CMD_BUFFER_FREE_NO_SAMPLE, available));
            step(Set(board, CMD_STOP_ACQUISITION, 0));
        }
    }
    uni::SleepMs(kClearOutPauseMs);
    // Reached on success and on failure alike. Its outcome does not enter the answered result.
    PopBoardConfig(store, board, false);
    return rc;
}

int32_t InitGPSReceiver(int board)
{
    const Prop::Property* sentences =
        Prop::findGroupSubProperty(GetBoardModel(board), "AcqProp", "Timing", "GPSReceiverInit");
    if (Record(board).propChannelCount[KIND_UART] == 0 || !sentences)
        return ERR_NONE;
    const std::shared_ptr<gps::IfGPSHWAccess> access = Object(board)->getGPSAccess();
    if (!access) {
        Log(ERR_INTERNAL_ERROR, "InitGPSReceiver", board, __LINE__);
        return ERR_INTERNAL_ERROR;
    }
    Set(board, CMD_UPDATE_PARAM_UART, 0);
    int32_t rc = InternalOpenDmaUart(board);
    Log(rc, "InitGPSReceiver", board, __LINE__);
    // A warning ends the initialisation here as well, not just an error. The same holds for the
    // start below, which then also closes the UART it found opened.
    if (rc != ERR_NONE)
        return rc;
    rc = InternalStartDmaUart(board, 0);
    Log(rc, "InitGPSReceiver", board, __LINE__);
    if (rc != ERR_NONE) {
        InternalCloseDmaUart(board);
        return rc;
    }
    // The simulator's UART has no receiver to set up.
    if (!SimulationActive) {
        for (const Prop::Element& sentence : sentences->elements) {
            // The UART must be open and running while the sentences are written, hence the stop
            // and close only after the loop.
            const int32_t sent = nested::SetParamStruct_str(BoardTarget(board), "WriteUart",
                                                            access->frameCommand(sentence.value.toString()));
            Log(sent, "InitGPSReceiver", board, __LINE__);
            rc = CombineResults(rc, sent);
        }
    }
    InternalStopDmaUart(board, 0);
    InternalCloseDmaUart(board);
    return rc;
}

int32_t ResetBoard(int board, bool clearOut)
{
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    int32_t rc = ERR_NONE;
    const auto step = [&](int32_t result) {
        Log(result, "ResetBoard", board, __LINE__);
        rc = CombineResults(rc, result);
    };
    // Running transfers are stopped before the settings under them change.
    step(CloseAllAcq(board));
    step(ResetBoardLogical(board));
    // Boards without analog inputs skip the clear-out acquisition and get buffer sizes here, but
    // only where none are set. The value is zeroed before each read, so a read that leaves it
    // untouched also leads to the default of 100 or 10.
    if (Record(board).propChannelCount[KIND_AI] == 0) {
        int32_t value = 0;
        nested::GetParam_i32(board, CMD_BUFFER_BLOCK_SIZE, &value);
        if (value == 0)
            step(Set(board, CMD_BUFFER_BLOCK_SIZE, 100));
        value = 0;
        nested::GetParam_i32(board, CMD_BUFFER_BLOCK_COUNT, &value);
        if (value == 0)
            step(Set(board, CMD_BUFFER_BLOCK_COUNT, 10));
        step(Set(board, CMD_UPDATE_PARAM_ALL, 0));
    }
    // Comes after the logical reset, so the configuration it saves and restores is already the
    // default one.
    if (clearOut)
        step(clearOutADCByPass(board));
    step(InitGPSReceiver(board));
    // The clear-out acquisition has sent its own temporary settings to the hardware, so the
    // restored ones must be written once more.
    step(Set(board, CMD_UPDATE_PARAM_ALL, 0));
    return rc;
}
