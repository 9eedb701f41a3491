/*
 * Turns a channel's analog input settings into hardware words for two board models, one driven by
 * a shift register and one by a board register plus a shadow word. In both, UpdateChannel checks
 * the indices first, then runs its steps in a fixed order and goes on after a failed step, so that
 * one bad setting does not keep the others from being applied. The running result carries the
 * failure back to the caller. HwShadow0 in the channel's state links one update to the next,
 * because parts of the old word are carried into the new one.
 */
#include "ChannelUpdateAIModels.h"

#include "ApiErrorCodes.h"
#include "I2C_SPI.h"
#include "logging.h"
#include "orvan_dev.h"
#include "source_tag.h"

#include <cmath>
#include <string>

ORVAN_SOURCE_TAG();

namespace paramupdateai {

namespace {

constexpr const char* k7402V = "paramupdateai::ChannelUpdateAI_7402_V";
constexpr const char* kDev = "paramupdateai::ChannelUpdateAI_Avalon_Dev";

// 7402-V shift-register word: the bits kept from the previous word, and the
// low-pass bits by node ID (the "not used" marker as ID 0).
constexpr uint32_t kKeptBits = 0xC0;
constexpr uint32_t kLowPassBits[] = {0x18, 0x10, 0x08, 0x00};
constexpr uint32_t kIIRBase7402V = 0x20C;

// Development board.
constexpr uint32_t kRangeRegister = 0xF4;
constexpr uint32_t kDevIIRBase = 0x200;
// UpdateInputType sets this bit in each shadow word it stores, whichever input type is chosen. It
// lies above the low 16 bits that are rebuilt there.
constexpr uint32_t kInputTypeMarker = 0x80000;

void Arguments(LogArgBuffer& args, int boardno, int channelno, int level)
{
    // The text is built only when the level is wanted; otherwise args stays empty and the log
    // scope gets an empty string.
    if (LogArgsWanted(level)) {
        args.AppendFormat(" int boardno = %d,", boardno);
        args.AppendFormat(" int channelno = %d,", channelno);
    }
}

// Guards the array accesses that follow: the board number picks the record and the channel number
// indexes channels.ai and channelStates.ai. The board is tested first, so when both are wrong the
// board error is returned.
int32_t CheckIndices(int boardno, int channelno)
{
    if (!IsBoardRecordIndex(boardno))
        return ERR_BOARD_NOT_FOUND;
    if (channelno < 0 || channelno >= kAiChannels)
        return ERR_AI_CHANNEL_NOT_VALID;
    return ERR_NONE;
}

// An error of a step becomes the running result; warnings are not kept.
void KeepError(int32_t* running, int32_t step, const char* function)
{
    // Only values above zero count as errors. A later error replaces an earlier one, so the caller
    // sees the last failing step.
    if (step > 0) {
        MergeStep(ERR_NONE, step, function);
        *running = step;
    }
}

} // namespace

// --- 7402-V ---------------------------------------------------------------------

int32_t ChannelUpdateAI_7402_V::UpdateChannelFactor(int boardno, int channelno)
{
    return SetChannelFactorOne(boardno, channelno, true);
}

int32_t ChannelUpdateAI_7402_V::UpdateChannelOffset(int boardno, int channelno)
{
    return SetChannelOffsetZero(boardno, channelno, true);
}

int32_t ChannelUpdateAI_7402_V::PostUpdateChannel(int boardno, int channelno)
{
    return LogArgumentsOnly("paramupdateai::ChannelUpdateAI_7402_V::PostUpdateChannel", LOG_LEVEL_FUNC, boardno,
                            channelno);
}

// Both models share the standard IIR routine and differ only in the base value and the name passed
// for the log.
int32_t ChannelUpdateAI_7402_V::UpdateAiOrvanIIR(int board_no, int chn_no, const IIRFilterSettings& settings)
{
    return StandardUpdateAiOrvanIIR("paramupdateai::ChannelUpdateAI_7402_V::UpdateAiOrvanIIR", kIIRBase7402V,
                                    board_no, chn_no, settings);
}

// Builds the shift-register word from three parts: bits 6 and 7 of the shadow, the range ID in
// bits 0 to 2, and the low-pass code in bits 3 and 4. With shadow 0xC5, range ID 2 and low-pass ID
// 1 it becomes 0xC0 | 0x02 | 0x10 = 0xD2.
int32_t ChannelUpdateAI_7402_V::UpdateChannel(int boardno, int channelno)
{
    const std::string name = std::string(k7402V) + "::UpdateChannel";
    // The pointer refers to the buffer of name, so name must stay alive and unchanged until the
    // function returns.
    const char* function = name.c_str();
    LogArgBuffer args;
    Arguments(args, boardno, channelno, LOG_DEVELOPER_DEBUG);
    ORVAN_LOG_SCOPE(function, args.c_str());
    ORVAN_LOG(LOG_DEVELOPER_DEBUG, "Call");
    // The shadow is reached only for a board and channel the record has.
    const int32_t checked = CheckIndices(boardno, channelno);
    if (checked != ERR_NONE)
        return checked;
    BOARD_PROP& record = UpdaterRecord(boardno);
    const BOARD_AI_CHANNEL_PROP& ai = record.channels.ai[channelno];
    ChannelUpdateState& state = record.channelStates.ai[channelno];
    uint32_t word = state.HwShadow0 & kKeptBits;
    state.PostUpdateNeeded = 0;
    int32_t result = ERR_NONE;

    // The ID starts at -1, so a lookup that fills nothing in ends in the range error below and
    // leaves the range bits zero.
    _sValNode node{-1, NAN};
    KeepError(&result, HwRangeNode(boardno, channelno, &node, function), function);
    if (node.ID >= 0 && node.ID <= 7)
        word |= static_cast<uint32_t>(node.ID);
    else
        KeepError(&result, ERROR_AI_RANGE_NOT_VALID, function);

    if (IsParamNotUsed(ai.LPFilterVal)) {
        word |= kLowPassBits[0];
    } else {
        int32_t id = -1;
        const int32_t lookup = LowPassNodeId(boardno, channelno, &id, function);
        // Unlike KeepError, this also keeps a warning, but only while no earlier step has set the
        // result.
        if (lookup != ERR_NONE) {
            MergeStep(ERR_NONE, lookup, function);
            if (result == ERR_NONE)
                result = lookup;
        }
        if (id >= 0 && id < static_cast<int32_t>(std::size(kLowPassBits)))
            word |= kLowPassBits[id];
        else
            KeepError(&result, ERROR_AI_LPFILTER_VAL_NOT_VALID, function);
    }

    // The word goes out even if a lookup failed; the bits of the failed part are then zero. The
    // IIR step follows the write and is merged into the result.
    KeepError(&result, ShiftReg_Write(boardno, channelno, word, 1), function);
    result = MergeStep(result, RunChannelIIRStep(*this, boardno, channelno), function);
    // The next update takes its kept bits from this value, so it has to be the complete word and
    // not only the new bits.
    state.HwShadow0 = word;
    return result;
}

// --- Development board ----------------------------------------------------------

int32_t ChannelUpdateAI_Avalon_Dev::UpdateChannelFactor(int boardno, int channelno)
{
    return SetChannelFactorOne(boardno, channelno, false);
}

int32_t ChannelUpdateAI_Avalon_Dev::UpdateChannelOffset(int boardno, int channelno)
{
    return SetChannelOffsetZero(boardno, channelno, false);
}

int32_t ChannelUpdateAI_Avalon_Dev::PostUpdateChannel(int boardno, int channelno)
{
    return LogArgumentsOnly("paramupdateai::ChannelUpdateAI_Avalon_Dev::PostUpdateChannel", LOG_DEVELOPER_DEBUG,
                            boardno, channelno);
}

// Takes no step on the board; it logs the call and reports success.
int32_t ChannelUpdateAI_Avalon_Dev::finalizeUpdate(int boardno)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" int boardno = %d,", boardno);
    ORVAN_LOG_SCOPE("paramupdateai::ChannelUpdateAI_Avalon_Dev::finalizeUpdate", args.c_str());
    ORVAN_LOG(LOG_DEVELOPER_DEBUG, "Call");
    return ERR_NONE;
}

int32_t ChannelUpdateAI_Avalon_Dev::UpdateAiOrvanIIR(int board_no, int chn_no, const IIRFilterSettings& settings)
{
    return StandardUpdateAiOrvanIIR("paramupdateai::ChannelUpdateAI_Avalon_Dev::UpdateAiOrvanIIR", kDevIIRBase,
                                    board_no, chn_no, settings);
}

// Runs range, input type and IIR in that order. Each step runs whatever the one before returned,
// and MergeStep combines the results.
int32_t ChannelUpdateAI_Avalon_Dev::UpdateChannel(int boardno, int channelno)
{
    const std::string name = std::string(kDev) + "::UpdateChannel";
    const char* function = name.c_str();
    LogArgBuffer args;
    Arguments(args, boardno, channelno, LOG_DEVELOPER_DEBUG);
    ORVAN_LOG_SCOPE(function, args.c_str());
    ORVAN_LOG(LOG_DEVELOPER_DEBUG, "Call");
    const int32_t checked = CheckIndices(boardno, channelno);
    if (checked != ERR_NONE)
        return checked;
    int32_t result = MergeStep(ERR_NONE, UpdateRange(static_cast<unsigned>(boardno), channelno), function);
    result = MergeStep(result, UpdateInputType(boardno, channelno), function);
    return MergeStep(result, RunChannelIIRStep(*this, boardno, channelno), function);
}

// All channels share one range register with one bit each, so the register is read, one bit is
// changed and the whole value is written back. Writing without the read would reset the range of
// the other channels.
int32_t ChannelUpdateAI_Avalon_Dev::UpdateRange(unsigned boardno, int channelno)
{
    const std::string name = std::string(kDev) + "::UpdateRange";
    const char* function = name.c_str();
    const int board = static_cast<int>(boardno);
    LogArgBuffer args;
    Arguments(args, board, channelno, LOG_DEVELOPER_DEBUG);
    ORVAN_LOG_SCOPE(function, args.c_str());
    ORVAN_LOG(LOG_DEVELOPER_DEBUG, "Call");
    const int32_t checked = CheckIndices(board, channelno);
    if (checked != ERR_NONE)
        return checked;
    UpdaterRecord(board);
    _sValNode node{-1, NAN};
    int32_t result = HwRangeNode(board, channelno, &node, function);
    uint32_t value = BoardRegRead(board, 1, kRangeRegister);
    // Channel 3 gives bit 0x08: range ID 0 clears it and ID 1 sets it. With another ID the value
    // is written back as it was read and the range error is merged.
    const uint32_t bit = 1u << channelno;
    if (node.ID == 0)
        value &= ~bit;
    else if (node.ID == 1)
        value |= bit;
    else
        result = MergeStep(result, ERROR_AI_RANGE_NOT_VALID, function);
    if (!BoardRegWrite(board, 1, kRangeRegister, value))
        result = MergeStep(result, ERR_INTERNAL_ERROR, function);
    return result;
}

// Works on the shadow word only and writes no register itself. The upper 16 bits are kept, the
// marker is set, and the low bits are rebuilt.
int32_t ChannelUpdateAI_Avalon_Dev::UpdateInputType(int boardno, int channelno)
{
    const std::string name = std::string(kDev) + "::UpdateInputType";
    const char* function = name.c_str();
    LogArgBuffer args;
    Arguments(args, boardno, channelno, LOG_DEVELOPER_DEBUG);
    ORVAN_LOG_SCOPE(function, args.c_str());
    ORVAN_LOG(LOG_DEVELOPER_DEBUG, "Call");
    const int32_t checked = CheckIndices(boardno, channelno);
    if (checked != ERR_NONE)
        return checked;
    BOARD_PROP& record = UpdaterRecord(boardno);
    int32_t result = ERR_NONE;
    // Shorted inputs and the calibration source exclude each other across the whole board, not
    // just on this channel. The conflict is reported, but the channel's shadow is still updated
    // below.
    if (IsAnyChannelInputType(boardno, kAiInputShort) && IsAnyChannelCalSource(boardno))
        result = MergeStep(result, ERROR_AI_INPUTTYPE_NOT_VALID, function);
    ChannelUpdateState& state = record.channelStates.ai[channelno];
    // The low half is cleared so that no bit of an earlier input type survives. From shadow 0,
    // channel 2 gives 0x80004 when shorted and 0x80000 when differential.
    const uint32_t base = (state.HwShadow0 & 0xFFFF0000u) | kInputTypeMarker;
    switch (record.channels.ai[channelno].InputType) {
    case kAiInputShort:
    case kAiInputCalSource:
        state.HwShadow0 = base | (1u << channelno);
        break;
    case kAiInputDIFF:
        state.HwShadow0 = base;
        break;
    default:
        // An input type outside the three cases leaves the shadow at its previous value.
        result = MergeStep(result, ERR_INTERNAL_ERROR, function);
        break;
    }
    return result;
}

} // namespace paramupdateai
