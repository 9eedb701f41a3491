/*
 * Drives up to 64 digital outputs through two 32-bit registers of BAR 1. Setting or clearing
 * channels reads both words, changes bits according to the channels' directions and writes back,
 * while the group command replaces a whole word at once.
 */
#include "CMDDigitalOut.h"

#include "ApiErrorCodes.h"
#include "CMDSupport.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"

// The handlers' records name the command dispatcher's file, as they did
// before the handlers moved to files of their own.
namespace { [[maybe_unused]] const char* const s_SourceTag = "CMDFunctions.cpp"; }

using namespace cmd_support;

namespace {

// Registers of BAR 1 (byte offsets).
constexpr uint32_t kRegDigitalOut0 = 16556;
constexpr uint32_t kRegDigitalOut1 = 16560;

// Shared by set and clear; the function name in the log follows set. A refused channel does not
// prevent the register writes, its error is merged into the result.
int32_t DiscretState(int board, int channel, bool set, bool all)
{
    const char* function = set ? "CmdDiscretStateSet" : "CmdDiscretStateClear";
    if (!IsBoardRecordIndex(board)) {
        LogResult(ERR_INVALID_BOARD_NO, function, board);
        return ERR_INVALID_BOARD_NO;
    }
    const BOARD_PROP& record = BoardProps[board];
    // Both words are read first so that outputs which are not addressed keep their level.
    uint32_t words[2] = {BoardRegRead(board, 1, kRegDigitalOut0), BoardRegRead(board, 1, kRegDigitalOut1)};
    const uint32_t count = record.propChannelCount[KIND_DI];
    int32_t rc = ERR_NONE;
    for (uint32_t i = 0; i < count && i < static_cast<uint32_t>(kDiChannels); ++i) {
        if (channel != kAllChannels && static_cast<uint32_t>(channel) != i)
            continue;
        const uint32_t direction = record.channels.di[i].Direction;
        const bool output = direction == kDigitalDirectionDO || direction == kDigitalDirectionDIO;
        if (output || (!set && all)) {
            // Channel 37 is bit 5 of words[1].
            const uint32_t bit = 1u << (i % 32);
            if (set)
                words[i / 32] |= bit;
            else
                words[i / 32] &= ~bit;
        } else if (channel != kAllChannels) {
            // An input is an error only when it was named; a call for all channels passes over it
            // silently.
            LogResult(ERROR_DI_DIRECTION_NOT_VALID, function, board);
            rc = CombineResults(rc, ERROR_DI_DIRECTION_NOT_VALID);
        }
    }
    if (!BoardRegWrite(board, 1, kRegDigitalOut0, words[0])) {
        LogResult(ERR_INTERNAL_ERROR, function, board);
        rc = CombineResults(rc, ERR_INTERNAL_ERROR);
    }
    // A clear with at most 32 channels cannot have changed the second word, so its write is left
    // out.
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
    // With 16 channels 16 / 32 is 0 and only group 0 passes the check below.
    const uint32_t group = static_cast<uint32_t>(commandId) & 0xF;
    const uint32_t count = BoardProps[board].propChannelCount[KIND_DI];
    // Groups up to the channel count / 32 are accepted; only groups 0 and 1
    // have a register.
    if (count == 0 || group > count / 32 || group > 1) {
        LogResult(ERR_DI_CHANNEL_NOT_VALID, "CmdDiscretGroup32Set", board);
        return ERR_DI_CHANNEL_NOT_VALID;
    }
    // Writes the word as given, without reading it back or looking at channel directions.
    if (!BoardRegWrite(board, 1, group == 0 ? kRegDigitalOut0 : kRegDigitalOut1, bits)) {
        LogResult(ERR_INTERNAL_ERROR, "CmdDiscretGroup32Set", board);
        return ERR_INTERNAL_ERROR;
    }
    return ERR_NONE;
}
