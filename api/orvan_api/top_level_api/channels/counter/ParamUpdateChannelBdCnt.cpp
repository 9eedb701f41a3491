/*
 * Brings the registers of a board's board counter in line with its stored record.
 * ParamUpdateChannelBdCNT decides whether the counter is selected and needs writing, runs the
 * writer that FindWriter picks for the board's model, and then refreshes the counter buffer
 * configuration. The two share the record in slot kBoardCounterSlot of BoardProps, whose Changed
 * flag must be 1 for a write unless the update is forced.
 */
#include "ParamUpdateChannelBdCnt.h"

#include "ApiErrorCodes.h"
#include "Attribute.h"
#include "DriverInitXML.h"
#include "ParamUpdateChannelCnt.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_model.h"
#include "orvan_board_prop.h"
#include "source_tag.h"

#include <algorithm>
#include <cstring>

ORVAN_SOURCE_TAG();

namespace {

constexpr uint32_t kRegBoardCntSel = 0x60;
constexpr uint32_t kRegBoardCntMode = 0x64;

// Index of the board counters' switch in the forced-update flags.
constexpr int kForceBoardCounters = 3;

using BoardCounterWriter = int32_t (*)(int board, int channel);

// A null result means that the model has no board counter writer; the caller has to test for it
// and reports ERR_BOARD_TYPE_NOT_VALID.
BoardCounterWriter FindWriter(int board)
{
    switch (BoardModelOf(board)->boardCounter) {
    case board_model::BoardCounterKind::Generic:
        return updateBdCntOrvanGeneric;
    case board_model::BoardCounterKind::None:
        break;
    }
    return nullptr;
}

} // namespace

int32_t updateBdCntOrvanGeneric(int board, int channel)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int nBoardNo = %d,", board);
        args.AppendFormat(" int nChannelNo = %d,", channel);
    }
    ORVAN_LOG_SCOPE("updateBdCntOrvanGeneric", args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    if (board < 0 || board >= kBoardRecordCount) {
        ORVAN_LOG_RESULT(ERR_BOARD_NOT_FOUND);
        return ERR_BOARD_NOT_FOUND;
    }
    if (channel != 0) {
        ORVAN_LOG_RESULT(ERR_BOARDCNT_CHANNEL_NOT_VALID);
        return ERR_BOARDCNT_CHANNEL_NOT_VALID;
    }
    const BOARD_CNT_CHANNEL_PROP& record = BoardProps[board].channels.cnt[kBoardCounterSlot];
    uint32_t used = 0;
    // The used bits go into the SEL value, so if they cannot be determined neither register is
    // written.
    if (!CntUsedBitsForWrite(board, kRegBoardCntSel, record, &used)) {
        ORVAN_LOG_RESULT(ERR_INTERNAL_ERROR);
        return ERR_INTERNAL_ERROR;
    }
    WriteCntRegisterPair(orvanLogScope, board, "BoardCNT_SEL", kRegBoardCntSel,
                         BuildCntDataSel(CntRegisterKind::BoardCounter, record, used), "BoardCNT_MODE",
                         kRegBoardCntMode, BuildCntDataMode(CntRegisterKind::BoardCounter, record));
    return ERR_NONE;
}

int32_t ParamUpdateChannelBdCNT(int board, int channel)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int nBoardNo = %d,", board);
        args.AppendFormat(" int nChannelNo = %d,", channel);
    }
    ORVAN_LOG_SCOPE("ParamUpdateChannelBdCNT", args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    if (board < 0 || board >= kBoardRecordCount) {
        ORVAN_LOG_RESULT(ERR_BOARD_NOT_FOUND);
        return ERR_BOARD_NOT_FOUND;
    }
    BOARD_PROP& record = BoardProps[board];
    const int count = static_cast<int>(record.propChannelCount[KIND_BOARDCNT]);
    if (count == 0)
        return ERR_NONE;
    // A forced update writes the counter even if its record has not changed.
    const bool force = GetApiConfigData().forceUpdateChannel[kForceBoardCounters] != 0;
    ChannelUpdateState& state = record.channelStates.cnt[kBoardCounterSlot];
    int32_t rc = ERR_NONE;
    bool written = false;
    for (int i = 0; i < count; ++i) {
        if (!IsUpdateChannelSelected(i, channel, record.channelGroups[GROUP_BOARDCNT]))
            continue;
        // The record holds one board counter.
        if (i == 0 && (force || state.Changed == 1)) {
            const BoardCounterWriter writer = FindWriter(board);
            const int32_t one = writer ? writer(board, i) : ERR_BOARD_TYPE_NOT_VALID;
            ORVAN_LOG_RESULT(one);
            if (one != ERR_NONE)
                rc = one;
            // Cleared whatever the writer returned, so a failed write is not repeated by the next
            // update unless the flag is set again or the update is forced.
            state.Changed = 0;
            written = written || writer != nullptr;
        }
        // A request for one channel ends at its index; a channel value that matches no index lets
        // the loop run through the whole count.
        if (channel == i)
            break;
    }
    // Without a writer run the buffer configuration is left alone. A writer that ran and failed
    // still counts as written.
    if (!written)
        return rc;
    // Only one record is handed over, so the count is capped at 1 to match. A configuration
    // failure replaces an earlier writer failure in the result.
    const int32_t config = UpdateCounterBufferConfig(orvanLogScope, board, CHANNEL_TYPE_BOARDCNT,
                                                     &record.channels.cnt[kBoardCounterSlot], std::min(count, 1));
    return config != ERR_NONE ? config : rc;
}
