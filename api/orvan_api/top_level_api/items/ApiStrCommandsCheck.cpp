/*
 * Decides whether the board, enclosure and channel numbers of a parsed target exist, and turns a
 * board index into the list of boards to visit. The channel checks differ just in the channel
 * family and the failure code they hand to CheckChannel, which compares the number with the counts
 * in the board records. IsDetectedBoard bounds that lookup as well as the loops over all boards.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "ApiStrCommandsCheck.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommands.h"
#include "ApiSupport.h"
#include "orvan_board_prop.h"

namespace {

// Tests both the detected count and the size of the record table, so a true answer makes the
// number a valid BoardProps index and a loop from 0 can use it as its end condition.
bool IsDetectedBoard(int board) { return board >= 0 && board < BoardCount && board < kBoardRecordCount; }

int32_t CheckChannel(int board, int channel, BoardChannelKind kind, int32_t notValid)
{
    // The cast turns a negative channel into a huge number, so one comparison covers both ends:
    // with 8 channels, 7 passes while 8 and -1 (4294967295) fail.
    const auto validOn = [&](int b) {
        return static_cast<uint32_t>(channel) < BoardProps[b].propChannelCount[kind];
    };
    // The first board without the channel decides; with no board detected the loop body never runs
    // and the check passes.
    if (board == INDEX_ALL_BOARDS) {
        for (int b = 0; IsDetectedBoard(b); ++b)
            if (!validOn(b))
                return notValid;
        return ERR_NONE;
    }
    if (!IsDetectedBoard(board))
        return notValid;
    return validOn(board) ? ERR_NONE : notValid;
}

} // namespace

int32_t CheckTargetBoardId(int board)
{
    if (BoardCount < 1)
        return ERR_BOARD_NOT_FOUND;
    // Has to come before the reads below, which use the number as an array index.
    if (board < 0 || board > BoardCount - 1 || board >= kBoardRecordCount)
        return ERR_BOARD_NO_NOT_VALID;
    if (!BoardProps[board].open)
        return ERR_BOARD_NOT_OPEN;
    if (BoardProps[board].channelAvailability == 0)
        return ERR_CHANNEL_NOT_AVAILABLE;
    return ERR_NONE;
}

int32_t CheckTargetEnclosureId(int enclosure)
{
    int count = 0;
    if (!GetEnclosureCount(count))
        return ERR_ENCLOSURE_NO_NOT_VALID;
    // As unsigned, a negative number is refused too, and a count of 0 refuses every number.
    if (static_cast<unsigned>(enclosure) >= static_cast<unsigned>(count))
        return ERR_ENCLOSURE_NO_NOT_VALID;
    return ERR_NONE;
}

int32_t CheckTargetChannelAI(int board, int channel)
{
    return CheckChannel(board, channel, KIND_AI, ERR_AI_CHANNEL_NOT_VALID);
}

int32_t CheckTargetChannelCNT(int board, int channel)
{
    return CheckChannel(board, channel, KIND_CNT, ERR_CNT_CHANNEL_NOT_VALID);
}

int32_t CheckTargetChannelDI(int board, int channel)
{
    return CheckChannel(board, channel, KIND_DI, ERR_DI_CHANNEL_NOT_VALID);
}

int32_t CheckTargetChannelCAN(int board, int channel)
{
    return CheckChannel(board, channel, KIND_CAN, ERR_CAN_CHANNEL_NOT_VALID);
}

int32_t CheckTargetChannelBoardCNT(int board, int channel)
{
    return CheckChannel(board, channel, KIND_BOARDCNT, ERR_BOARDCNT_CHANNEL_NOT_VALID);
}

// The UART channels share the CAN ports' not-valid code.
int32_t CheckTargetChannelUART(int board, int channel)
{
    return CheckChannel(board, channel, KIND_UART, ERR_CAN_CHANNEL_NOT_VALID);
}

int32_t CheckTargetChannelARef(int board, int channel)
{
    return CheckChannel(board, channel, KIND_AREF, ERR_AREF_CHANNEL_NOT_VALID);
}

int32_t ExpandIndexList(std::vector<int>* list, int index, int /*ignored*/)
{
    if (!list)
        return ERR_PARAM_INVALID;
    // Emptied before the index is judged, so a refused index leaves no boards from an earlier
    // call.
    list->clear();
    if (index == INDEX_ALL_BOARDS) {
        for (int b = 0; IsDetectedBoard(b); ++b)
            list->push_back(b);
        return ERR_NONE;
    }
    // Negative numbers select no record either.
    if (index < 0 || index >= BoardCount)
        return ERR_BOARD_NO_NOT_VALID;
    list->push_back(index);
    return ERR_NONE;
}
