/*
 * Programs the input range bit and input routing of the 5202 boards. The per-channel update writes
 * the range straight to a BAR 1 register, but for routing it only stores a word in the channel's
 * HwShadow0. finalizeUpdate then combines the words of all channels with a board-wide select field
 * and sends one value to the I2C expander. It therefore has to run after the channel updates, or
 * new routing stays in the record. The 16 and 32 channel classes differ in how a channel maps to a
 * routing bit and in which reference modes have a select code.
 */
#include "CalAccess.h"
#include "ChannelUpdateAIModels.h"

#include "ApiErrorCodes.h"
#include "I2C_SPI.h"
#include "logging.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"
#include "orvan_dev.h"
#include "source_tag.h"

#include <cmath>

ORVAN_SOURCE_TAG();

namespace paramupdateai {

namespace {

// Holds one range bit per channel, so it is changed by read, modify and write.
constexpr uint32_t kRangeRegister = 0xF4;
constexpr uint8_t kExpanderAddress = 0x44;
constexpr uint32_t kExpanderBus = 0x10000;
// Bits 17 to 19 of the expander value, shared by the whole board. Each select code returned below
// must fit inside this mask.
constexpr uint32_t kSelectMask = 0xE0000;

// Analog reference modes of reference channel 0.
constexpr uint32_t kRefPos = 11;
constexpr uint32_t kRefNeg = 12;
constexpr uint32_t kRefCmr = 13;
constexpr uint32_t kShortEvenRefPosOdd = 14;
constexpr uint32_t kShortOddRefPosEven = 15;

BOARD_PROP& Record(int board) { return UpdaterRecord(board); }

// Formats nothing unless developer debug output is wanted, which spares the cost on normal
// updates.
void Arguments(LogArgBuffer& args, int boardno, int channelno)
{
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int boardno = %d,", boardno);
        args.AppendFormat(" int channelno = %d,", channelno);
    }
}

// Sets the low 16 bits of a routing word.
void SetRouting(uint32_t& word, uint32_t low) { word = (word & 0xFFFF0000u) | (low & 0xFFFFu); }

} // namespace

int32_t ChannelUpdateAI_5202_dV_Common::UpdateChannelFactor(int boardno, int channelno)
{
    return SetChannelFactorOne(boardno, channelno, false);
}

int32_t ChannelUpdateAI_5202_dV_Common::UpdateChannelOffset(int boardno, int channelno)
{
    return SetChannelOffsetZero(boardno, channelno, false);
}

int32_t ChannelUpdateAI_5202_dV_Common::PostUpdateChannel(int boardno, int channelno)
{
    return LogArgumentsOnly("paramupdateai::ChannelUpdateAI_5202_dV_Common::PostUpdateChannel", LOG_LEVEL_DEBUG,
                            boardno, channelno);
}

int32_t ChannelUpdateAI_5202_dV_Common::UpdateAiOrvanIIR(int board_no, int chn_no, const IIRFilterSettings& settings)
{
    return StandardUpdateAiOrvanIIR("paramupdateai::ChannelUpdateAI_5202_dV_Common::UpdateAiOrvanIIR", 0x200, board_no,
                                    chn_no, settings);
}

// Each step runs even when an earlier one failed. MergeStep folds the results together, so there
// is no early return that would leave the later settings untouched.
int32_t ChannelUpdateAI_5202_dV_Common::UpdateChannel(int boardno, int channelno)
{
    static constexpr const char* kFunction = "paramupdateai::ChannelUpdateAI_5202_dV_Common::UpdateChannel";
    LogArgBuffer args;
    Arguments(args, boardno, channelno);
    ORVAN_LOG_SCOPE(kFunction, args.c_str());
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Call");
    int32_t result = MergeStep(ERR_NONE, UpdateRange(boardno, channelno), kFunction);
    result = MergeStep(result, UpdateInputType(boardno, channelno), kFunction);
    return MergeStep(result, RunChannelIIRStep(*this, boardno, channelno), kFunction);
}

int32_t ChannelUpdateAI_5202_dV_Common::UpdateRange(int boardno, int channelno)
{
    static constexpr const char* kFunction = "paramupdateai::ChannelUpdateAI_5202_dV_Common::UpdateRange";
    LogArgBuffer args;
    Arguments(args, boardno, channelno);
    ORVAN_LOG_SCOPE(kFunction, args.c_str());
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Call");
    Record(boardno);
    // The ID starts at -1 so that a lookup which fills in nothing ends in the range error branch
    // below instead of passing for range 0.
    _sValNode node{-1, NAN};
    int32_t result = MergeStep(ERR_NONE,
                               cal::GetCalAccess(boardno)->getHWRangeNode(boardno, channelno,
                                                                          cal::kHWRangeSourceRangeDef, node),
                               kFunction);
    // A channel outside 0 to 31 gets an empty mask. That avoids an undefined shift and makes the
    // write below leave the register value as it was read.
    const uint32_t bit = channelno >= 0 && channelno < 32 ? 1u << channelno : 0u;
    uint32_t value = BoardRegRead(boardno, 1, kRangeRegister);
    if (node.ID == 0) {
        value &= ~bit;
    } else if (node.ID == 1) {
        value |= bit;
    } else {
        result = MergeStep(result, ERROR_AI_RANGE_NOT_VALID, kFunction);
    }
    // Written back in every case, also for a range this board has no bit for.
    if (!BoardRegWrite(boardno, 1, kRangeRegister, value))
        result = MergeStep(result, ERR_INTERNAL_ERROR, kFunction);
    return result;
}

// Short and calibration source cannot be used on one board together, because finalizeUpdate has a
// single select field and must fill it for one or the other. The check looks at all channels, so
// one conflicting channel makes the update of every channel report the error.
int32_t ChannelUpdateAI_5202_dV_Common::CheckMixedRouting(int boardno, const char* function)
{
    if (IsAnyChannelInputType(boardno, kAiInputShort) && IsAnyChannelCalSource(boardno)) {
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, function, "", ErrorConstantToString(ERROR_AI_INPUTTYPE_NOT_VALID));
        return ERROR_AI_INPUTTYPE_NOT_VALID;
    }
    return ERR_NONE;
}

int32_t ChannelUpdateAI_5202_dV_Common::finalizeUpdate(int boardno)
{
    static constexpr const char* kFunction = "paramupdateai::ChannelUpdateAI_5202_dV_Common::finalizeUpdate";
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" int boardno = %d,", boardno);
    ORVAN_LOG_SCOPE(kFunction, args.c_str());
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Call");
    const BOARD_PROP& record = Record(boardno);
    // The count read from the hardware is capped at kAiChannels to keep the loop inside the ai
    // array.
    const uint32_t count = std::min<uint32_t>(record.hwChannelCount[KIND_AI], kAiChannels);
    uint32_t bits = 0;
    for (uint32_t i = 0; i < count; ++i)
        bits |= record.channelStates.ai[i].HwShadow0;
    // A single shorted channel is enough to take the short code for the whole board; the reference
    // mode is then ignored.
    const uint32_t select =
        IsAnyChannelInputType(boardno, kAiInputShort) ? GetShortSelectBits() : GetReferenceSelectBits(boardno);
    // The select field is cleared before it is filled, so stray bits from the shadow words cannot
    // mix with the code. Bit 23 is forced low, bit 22 high, and the result is cut to 24 bits. For
    // example, shadow words that combine to 0x9 with select 0xA0000 give 0x4A0009.
    const uint32_t value = ((((bits & ~kSelectMask) | select) & ~0x800000u) | 0x400000u) & 0xFFFFFFu;
    return MergeStep(ERR_NONE, i2c_generic::Set_TCA6424_Data(boardno, kExpanderAddress, kExpanderBus, value), kFunction);
}

int32_t ChannelUpdateAI_5202_dV_16chn::UpdateInputType(int boardno, int channelno)
{
    static constexpr const char* kFunction = "paramupdateai::ChannelUpdateAI_5202_dV_16chn::UpdateInputType";
    LogArgBuffer args;
    Arguments(args, boardno, channelno);
    ORVAN_LOG_SCOPE(kFunction, args.c_str());
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Call");
    BOARD_PROP& record = Record(boardno);
    if (channelno < 0 || channelno >= kAiChannels)
        return ERR_AI_CHANNEL_NOT_VALID;
    // A conflict is reported but does not stop the routing word from being stored.
    int32_t result = CheckMixedRouting(boardno, kFunction);
    uint32_t& word = record.channelStates.ai[channelno].HwShadow0;
    switch (record.channels.ai[channelno].InputType) {
    case kAiInputShort:
    case kAiInputCalSource:
        // Each channel has its own bit: channel 3 stores 0x0008. The upper half of the word is
        // kept.
        SetRouting(word, 1u << channelno);
        break;
    case kAiInputDIFF:
        SetRouting(word, 0);
        break;
    default:
        result = ERR_INTERNAL_ERROR;
        break;
    }
    return result;
}

int32_t ChannelUpdateAI_5202_dV_32chn::UpdateInputType(int boardno, int channelno)
{
    static constexpr const char* kFunction = "paramupdateai::ChannelUpdateAI_5202_dV_32chn::UpdateInputType";
    LogArgBuffer args;
    Arguments(args, boardno, channelno);
    ORVAN_LOG_SCOPE(kFunction, args.c_str());
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Call");
    BOARD_PROP& record = Record(boardno);
    if (channelno < 0 || channelno >= kAiChannels)
        return ERR_AI_CHANNEL_NOT_VALID;
    int32_t result = CheckMixedRouting(boardno, kFunction);
    // The partner is found by flipping the lowest bit, so 6 pairs with 7. Both input types must
    // already be in the record when either channel is updated, otherwise a mismatch is reported.
    const uint32_t type = record.channels.ai[channelno].InputType;
    // The two channels of a pair share one routing bit.
    if (record.channels.ai[channelno ^ 1].InputType != type)
        result = MergeStep(result, ERROR_AI_INPUTTYPE_NOT_VALID, kFunction);
    uint32_t& word = record.channelStates.ai[channelno].HwShadow0;
    switch (type) {
    case kAiInputShort:
    case kAiInputCalSource:
        // Channels 6 and 7 both store 0x0008. Since finalizeUpdate combines the words with OR, the
        // bit is set as soon as either partner asks for it.
        SetRouting(word, 1u << (channelno / 2));
        break;
    case kAiInputSE:
        SetRouting(word, 0);
        break;
    default:
        result = ERR_INTERNAL_ERROR;
        break;
    }
    return result;
}

// Turns the mode of reference channel 0 into a code within kSelectMask. A mode not listed leaves
// the field at zero.
uint32_t ChannelUpdateAI_5202_dV_16chn::GetReferenceSelectBits(int boardno)
{
    switch (Record(boardno).channels.aref[0].ARefMode) {
    case kRefPos:
        return 0xA0000;
    case kRefNeg:
        return 0xC0000;
    case kRefCmr:
        return 0xE0000;
    case kShortEvenRefPosOdd:
        return 0x20000;
    case kShortOddRefPosEven:
        return 0x40000;
    default:
        return 0;
    }
}

// The codes differ from the 16 channel class: kRefPos is 0x60000 here instead of 0xA0000, and
// kRefNeg and kRefCmr have no code and yield zero.
uint32_t ChannelUpdateAI_5202_dV_32chn::GetReferenceSelectBits(int boardno)
{
    switch (Record(boardno).channels.aref[0].ARefMode) {
    case kRefPos:
        return 0x60000;
    case kShortEvenRefPosOdd:
        return 0x20000;
    case kShortOddRefPosEven:
        return 0x40000;
    default:
        return 0;
    }
}

} // namespace paramupdateai
