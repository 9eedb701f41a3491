/*
 * Drives one board's acquisition engine through its control, reset and routing registers. A start
 * brings the board to idle, prepares count and DMA ring, enables synchronisation, and then
 * overwrites the sync and start fields of the routing register with a command code. A stop clears
 * the enable and rewrites both fields from the stored routing records, so these records must still
 * describe the same role and trigger as at the start. The waits go through the installed clock,
 * and progress is judged by reading the state back from the board.
 */
#include "AcqStartStop.h"

#include "ApiErrorCodes.h"
#include "ParamUpdateAcq.h"
#include "Registers.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"
#include "source_tag.h"
#include "uni_threadpool.h"

#include <algorithm>
#include <string_view>

ORVAN_SOURCE_TAG();

namespace {

constexpr uint32_t kRegAcqReset = 0x08;
constexpr uint32_t kRegRouting = 0x78;
constexpr uint32_t kRegAcqControl = 0x7C;
constexpr uint32_t kAcqResetBit = 0x100;
constexpr uint32_t kSynEna = 0x100;
constexpr uint32_t kForcedBit = 0x200;
constexpr int kSyncLine = kRouteAcqSync;
constexpr int kStartLine = kRouteAcqStart;

void Log(int32_t level, const char* message, const char* function, int board)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" int nBoardNo = %d,", board);
    ORVAN_LOG_ONCE(level, function, args.c_str(), message);
}

// Positive codes are errors and negative ones warnings; ERR_NONE is not logged.
void LogCode(int32_t code, const char* function, int board)
{
    if (code != ERR_NONE)
        Log(code > 0 ? LOG_LEVEL_ERROR : LOG_LEVEL_WARNING, ErrorConstantToString(code), function, board);
}

// Start and stop alike: a board outside 0..128 silently, then logged.
int32_t CheckStartStopBoard(int board, const char* function)
{
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    int32_t rc = ERR_NONE;
    if (BoardCount <= 0)
        rc = ERR_BOARD_NOT_FOUND;
    else if (board > BoardCount - 1)
        rc = ERR_INVALID_BOARD_NO;
    else if (!BoardProps[board].open)
        rc = ERR_BOARD_NOT_OPEN;
    LogCode(rc, function, board);
    return rc;
}

const BOARD_PROP& Record(int board) { return BoardProps[board]; }

// A master commands the sync line whatever its trigger setting; another role does so only without
// an external trigger, and a timing board not at all.
bool SyncCommandWanted(int board)
{
    const int32_t mode = Record(board).AcqProp.OperationMode;
    return mode == kOperationModeMaster ||
           (mode != kOperationModeTiming && Record(board).AcqProp.ExtTrigger == kExtTriggerFalse);
}

// Whenever this holds, SyncCommandWanted holds too, so on a start setAcqSync has already written
// the sync field when setAcqStart runs.
bool StartCommandWanted(int board)
{
    return Record(board).AcqProp.OperationMode != kOperationModeTiming &&
           Record(board).AcqProp.ExtTrigger == kExtTriggerFalse;
}

// Replaces the cleared bits of the routing register by the set bits.
int32_t WriteRouting(int board, uint32_t clear, uint32_t set)
{
    const uint32_t handle = Record(board).handle;
    uint32_t value = 0;
    if (DevRegRead(handle, 1, kRegRouting, &value) != ApiSuccess)
        return ERR_INTERNAL_ERROR;
    // Clearing comes before setting, and bits outside both masks stay as read, because several
    // lines share this register. With clear 0x73 and set 0x0C, a low byte of 0x13 becomes 0x0C.
    value = (value & ~clear) | set;
    if (DevRegWrite(handle, 1, kRegRouting, value) != ApiSuccess)
        return ERR_INTERNAL_ERROR;
    return ERR_NONE;
}

// Source code 0x0C in the sync field, not inverted; the glitch filter of the
// sync line's record in bit 6.
int32_t setAcqSync(int board)
{
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    if (!SyncCommandWanted(board))
        return ERR_NONE;
    const bool glitch = Record(board).SigRoute.AcqSync.GlitchFilt != 0;
    return WriteRouting(board, 0x73, 0x0C | (glitch ? 0x40u : 0u));
}

// Source code 0x0C in the start field, its inversion and glitch bits 13
// and 14 off; the start line shares the sync line's glitch filter, so the
// sync line's filter goes to the sync field's bit 6 here too.
int32_t setAcqStart(int board)
{
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    if (!StartCommandWanted(board))
        return ERR_NONE;
    const bool glitch = Record(board).SigRoute.AcqSync.GlitchFilt != 0;
    // Bit 6 is only ever added here, not cleared; setAcqSync, which runs first, has already
    // cleared it when the filter is off.
    return WriteRouting(board, 0x7300, 0x0C00 | (glitch ? 0x40u : 0u));
}

int32_t setForcedBit(int board, const char* operation)
{
    const uint32_t handle = Record(board).handle;
    uint32_t value = 0;
    if (DevRegRead(handle, 1, kRegAcqControl, &value) != ApiSuccess)
        return ERR_GET_VALUE;
    // The operation is matched by its exact spelling, "RELASE" included; another text writes
    // nothing and returns an internal error.
    const std::string_view op(operation);
    // One write exchanges the enable for the forced bit: 0x100 becomes 0x200. The release then
    // leaves both bits off.
    if (op == "SET")
        value = (value & ~kSynEna) | kForcedBit;
    else if (op == "RELASE")
        value &= ~kForcedBit;
    else
        return ERR_INTERNAL_ERROR;
    return DevRegWrite(handle, 1, kRegAcqControl, value) == ApiSuccess ? ERR_NONE : static_cast<int32_t>(ERR_SET_VALUE);
}

int32_t restoreAcqStartRouting(int board)
{
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    // With an external trigger setAcqStart leaves the start field alone, so there is nothing to
    // put back.
    if (Record(board).AcqProp.ExtTrigger != kExtTriggerFalse)
        return ERR_NONE;
    return ParamUpdateAcqSigRoute(board, kStartLine, nullptr);
}

int32_t restoreAcqSyncRouting(int board)
{
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    // The same test as in setAcqSync, so that only a field the start has overwritten is rewritten.
    if (!SyncCommandWanted(board))
        return ERR_NONE;
    return ParamUpdateAcqSigRoute(board, kSyncLine, nullptr);
}

void Wait(uint32_t ms) { AcqClock()->SleepMs(ms); }

// The acquisition reset bit high for 2 ms, then low for 2 ms.
int32_t PulseAcqReset(int board)
{
    const uint32_t handle = Record(board).handle;
    uint32_t value = 0;
    if (DevRegRead(handle, 1, kRegAcqReset, &value) != ApiSuccess)
        return ERR_INTERNAL_ERROR;
    // Both writes derive from the one value read, so the other bits of the register stay: 0x003 is
    // written as 0x103 and then as 0x003.
    for (const bool high : {true, false}) {
        value = high ? (value | kAcqResetBit) : (value & ~kAcqResetBit);
        if (DevRegWrite(handle, 1, kRegAcqReset, value) != ApiSuccess)
            return ERR_INTERNAL_ERROR;
        Wait(2);
    }
    return ERR_NONE;
}

// The forced start of an armed board waits at most this long in all.
constexpr uint64_t kForcedStartLimitMs = 1000;

} // namespace

int32_t GetAcqState(int board)
{
    if (!IsBoardRecordIndex(board)) {
        Log(LOG_LEVEL_DEBUG, "BoardNo inconsistent?", "GetAcqState", board);
        return ACQSTATE_UNKNOWN;
    }
    uint32_t value = 0;
    if (DevRegRead(Record(board).handle, 1, kRegAcqControl, &value) != ApiSuccess)
        return ACQSTATE_UNKNOWN;
    // Bits 24 to 26 hold the state. Both 0 and 4 count as idle, 1 is armed and 3 is running; the
    // values 2, 5, 6 and 7 are reported as unknown.
    switch (value & 0x7000000) {
    case 0x0000000:
    case 0x4000000:
        return ACQSTATE_IDLE;
    case 0x1000000:
        return ACQSTATE_ARMED;
    case 0x3000000:
        return ACQSTATE_RUNNING;
    default:
        return ACQSTATE_UNKNOWN;
    }
}

int32_t startDMA(int board)
{
    const int32_t rc = DevInitDma(board);
    LogCode(rc, "startDMA", board);
    return rc;
}

int32_t VantStartAcq(int board)
{
    int32_t rc = CheckStartStopBoard(board, "VantStartAcq");
    if (rc != ERR_NONE)
        return rc;

    int32_t pending = ERR_NONE;
    // An unknown state, which includes an unreadable register, also counts as not idle and leads
    // to the reset.
    if (GetAcqState(board) != ACQSTATE_IDLE) {
        Log(LOG_LEVEL_WARNING, "Board not Idle before start", "VantStartAcq", board);
        pending = WARNING_ACQUISITION_ACQRESET;
        // The result of the pulse is not used; the state read next decides whether the start goes
        // on.
        PulseAcqReset(board);
        if (GetAcqState(board) != ACQSTATE_IDLE) {
            Log(LOG_LEVEL_ERROR, "Board not Idle - could not be reset", "VantStartAcq", board);
            return ERROR_ACQUISITION_BOARD_NOT_IDLE;
        }
    }
    // Count and ring are set up while the board is idle, before the enable below lets it react to
    // its sync line.
    rc = ParamUpdateAcqStartCount(board);
    if (rc != ERR_NONE) {
        Log(LOG_LEVEL_ERROR, "set StartCount failed", "VantStartAcq", board);
        LogCode(rc, "VantStartAcq", board);
        return rc;
    }
    // Without its ring the board would run with nowhere to put its samples.
    rc = startDMA(board);
    // Only a positive code ends the start; a negative one has been logged by startDMA and the
    // start goes on.
    if (rc > 0) {
        Log(LOG_LEVEL_ERROR, "DMA - Setup failed", "VantStartAcq", board);
        Log(LOG_LEVEL_ERROR, ErrorConstantToString(ERR_SET_VALUE), "VantStartAcq", board);
        return rc;
    }
    rc = Registers_WriteBitSequence(board, 1, kRegAcqControl, kSynEna, "1", 0);
    if (rc != ERR_NONE) {
        Log(LOG_LEVEL_ERROR, "set SYN_ENA failed", "VantStartAcq", board);
        LogCode(rc, "VantStartAcq", board);
        return rc;
    }
    rc = setAcqSync(board);
    if (rc != ERR_NONE) {
        Log(LOG_LEVEL_ERROR, "set ACQ_SYNC failed", "VantStartAcq", board);
        LogCode(rc, "VantStartAcq", board);
        return rc;
    }
    // Settling time of the sync line; a sample rate not yet set counts as
    // no extra wait instead of a division by zero.
    const float rate = Record(board).AcqProp.SampleRate;
    uint32_t waitMs = 10;
    if (rate > 0.0f) {
        const double extra = 10000.0 / rate;
        // A rate of 1000 adds 10 ms, so 20 ms in all. Rates of 0.01 and below are capped at
        // 1000000 ms, which also keeps the conversion to an integer in range.
        waitMs += extra < 1000000.0 ? static_cast<uint32_t>(extra) : 1000000u;
    }
    Wait(waitMs);
    rc = setAcqStart(board);
    if (rc != ERR_NONE) {
        Log(LOG_LEVEL_ERROR, "set ACQ_START failed", "VantStartAcq", board);
        LogCode(rc, "VantStartAcq", board);
        return rc;
    }
    // ERR_NONE, or the reset warning when the board first had to be brought to idle.
    return pending;
}

int32_t VantstopAcq(int board)
{
    int32_t rc = CheckStartStopBoard(board, "VantstopAcq");
    if (rc != ERR_NONE)
        return rc;

    const int32_t state = GetAcqState(board);
    if (state == ACQSTATE_ARMED) {
        // An armed board has not seen its start yet, so it is forced to run before it can be
        // stopped in the usual way.
        LogCode(setForcedBit(board, "SET"), "VantstopAcq", board);
        // Up to 100 polls 10 ms apart, but never beyond 1 s in all: the
        // stop runs under the API lock.
        const std::shared_ptr<IfAcqClock> clock = AcqClock();
        // The same clock object serves the whole loop, so that a clock installed meanwhile cannot
        // mix two time scales. The poll count still ends the loop when a clock's time does not
        // advance, and the deadline ends it when the pauses take longer than asked.
        const uint64_t deadline = clock->NowMs() + kForcedStartLimitMs;
        bool running = false;
        for (int i = 0; i < 100 && !running; ++i) {
            const uint64_t now = clock->NowMs();
            if (now >= deadline)
                break;
            // The last pause is shortened to what is left, for example 4 ms when the deadline is 4
            // ms away.
            clock->SleepMs(static_cast<uint32_t>(std::min<uint64_t>(10, deadline - now)));
            running = GetAcqState(board) == ACQSTATE_RUNNING;
        }
        if (!running)
            Log(LOG_LEVEL_WARNING,
                "Forced Bit SET: FAILED [ACQUISITION State \"RUNNING\" in Synced Mode not reached]", "VantstopAcq",
                board);
        LogCode(setForcedBit(board, "RELASE"), "VantstopAcq", board);
        Log(LOG_LEVEL_WARNING, "Trying to Stop, but not yet started!", "VantstopAcq", board);
    } else if (state != ACQSTATE_RUNNING) {
        Log(LOG_LEVEL_WARNING, "Trying to Stop, but not yet started!", "VantstopAcq", board);
    }
    // Runs for an idle or unknown board as well, so the lines and the enable are put back whatever
    // state was found. Failures from here on are logged without ending the stop.
    LogCode(Registers_WriteBitSequence(board, 1, kRegAcqControl, kSynEna, "0", 0), "VantstopAcq", board);
    LogCode(restoreAcqSyncRouting(board), "VantstopAcq", board);
    // The code of this step is the one returned when the board reaches idle; that of the sync line
    // is only logged.
    rc = restoreAcqStartRouting(board);
    LogCode(rc, "VantstopAcq", board);

    for (int i = 0; i < 20; ++i) {
        Wait(1);
        if (GetAcqState(board) == ACQSTATE_IDLE)
            return rc;
    }
    Wait(1);
    Log(LOG_LEVEL_WARNING, "Board not Idle after stop", "VantstopAcq", board);
    // The last resort after the polls; the reset warning is then returned in place of the code
    // above.
    PulseAcqReset(board);
    return WARNING_ACQUISITION_ACQRESET;
}
