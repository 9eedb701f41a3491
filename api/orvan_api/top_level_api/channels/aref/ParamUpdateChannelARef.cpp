/*
 * Walks the board record's reference channels and hands each selected one that is changed or
 * forced to the updater of the board's family. ParamUpdateChannelARef checks the board index, then
 * gives GetARefUpdater to UpdateARefChannels, so the loop itself holds no hardware details. The
 * change flags in BoardProps link this update to earlier setting changes: a write without error
 * lowers them here.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "ParamUpdateChannelARef.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommands.h"
#include "DriverInitXML.h"
#include "logging.h"
#include "orvan_board_prop.h"

#include <algorithm>

namespace {

// The analog reference's byte of the configured force-update flags.
constexpr int kForceARef = 1;

// A group request looks the channel up in the board's stored list, so an empty list selects
// nothing.
bool Selected(const BOARD_PROP& record, int asked, int channel)
{
    if (asked == channel || asked == INDEX_ALL_CHANNELS)
        return true;
    if (asked != INDEX_CHANNEL_GROUP)
        return false;
    const auto& list = record.channelGroups[GROUP_AREF];
    return std::find(list.begin(), list.end(), channel) != list.end();
}

} // namespace

int32_t ParamUpdateChannelARef(int nBoardNo, int nChannelNo)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_LEVEL_FUNC)) {
        args.AppendFormat(" int nBoardNo = %d,", nBoardNo);
        args.AppendFormat(" int nChannelNo = %d,", nChannelNo);
    }
    ORVAN_LOG_SCOPE("ParamUpdateChannelARef", args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    // Must come first, since the loop indexes BoardProps without a check of its own.
    if (!IsBoardRecordIndex(nBoardNo)) {
        ORVAN_LOG_RESULT(ERR_BOARD_NOT_FOUND);
        return ERR_BOARD_NOT_FOUND;
    }
    return param_update_a_ref::UpdateARefChannels(nBoardNo, nChannelNo, param_update_a_ref::GetARefUpdater);
}

namespace param_update_a_ref {

int32_t UpdateARefChannels(int board, int channel, const ARefUpdaterSource& make)
{
    ORVAN_LOG_SCOPE("ParamUpdateChannelARef", "");
    BOARD_PROP& record = BoardProps[board];
    const bool force = GetApiConfigData().forceUpdateChannel[kForceARef] != 0;
    const bool single = channel != INDEX_ALL_CHANNELS && channel != INDEX_CHANNEL_GROUP;
    int32_t result = ERR_NONE;
    for (uint32_t i = 0; i < record.propChannelCount[KIND_AREF]; ++i) {
        const int reference = static_cast<int>(i);
        // The channel count can exceed kARefChannels, so the bound is tested before aref[i] is
        // touched; with 17 channels, asking for 16 writes nothing and answers 0.
        if (!Selected(record, channel, reference) || reference >= kARefChannels)
            continue;
        ChannelUpdateState& state = record.channelStates.aref[i];
        if (force || state.Changed == 1) {
            const std::shared_ptr<IfUpdateARef> updater = make(board);
            const int32_t rc =
                updater ? updater->updateHardware(board, reference) : static_cast<int32_t>(ERR_BOARD_TYPE_NOT_VALID);
            // Errors are positive. A warning such as -301211 lowers the flag as 0 does and leaves
            // an earlier channel's error in result.
            if (rc > 0) {
                ORVAN_LOG_RESULT(rc);
                result = rc;
            } else {
                // A failed write keeps the flag, so that the next update
                // writes the channel again.
                state.Changed = 0;
            }
        }
        // Reached only by a selected channel, so a single request ends here, written or not.
        if (single)
            break;
    }
    return result;
}

} // namespace param_update_a_ref
