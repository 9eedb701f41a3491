/*
 * Computes the trigger levels a counter really works with, as opposed to the ones that were
 * requested. The general rule relates threshold and retrigger, and the counter functions fit
 * values into the hardware range of the AI channel with the same number when the counter's signal
 * source is an analog input. The range comes from the shared BoardProps records, while the kind of
 * source comes from the board model.
 */
#include "CntThresHold.h"

#include "ApiErrorCodes.h"
#include "Board.h"
#include "ChannelPropSupport.h"
#include "orvan_board_prop.h"
#include "source_tag.h"

ORVAN_SOURCE_TAG();

namespace {

constexpr int32_t kTypeCNT = 1;

int32_t CheckCounter(int board, int channel)
{
    // Both limits are the sizes of the record arrays, not the number of counters a board reports;
    // the check protects the indexing that follows.
    if (board < 0 || board >= kBoardRecordCount)
        return ERR_BOARD_NOT_FOUND;
    if (channel < 0 || channel >= kCntChannels)
        return ERR_CNT_CHANNEL_NOT_VALID;
    return ERR_NONE;
}

// The AI channel whose input feeds an analog-sourced counter.
const BOARD_AI_CHANNEL_PROP& SourceChannel(int board, int channel) { return BoardProps[board].channels.ai[channel]; }

} // namespace

int32_t GetEffectiveThresHold(float threshold, float retrigger, float* effective)
{
    // Equal values take the second branch, so 1 and 1 give 2. The output pointer may be null.
    if (effective)
        *effective = threshold > retrigger ? threshold : retrigger * 2.0f;
    return ERR_NONE;
}

bool IsAnalogSourcedCNT(int board, int channel)
{
    const Prop::Property* source = Prop::findChannelProperty(GetBoardModel(board), channel, kTypeCNT, "SignalSource");
    // A counter without this property, or with no element in it, counts as not analog.
    if (!source || source->elements.empty())
        return false;
    // Only the beginning is compared and case is ignored, so "AI0" and "ai3" both count as analog.
    return Prop::startsWithNoCase(source->elements.front().value.toString(), "AI");
}

int32_t GetEffectiveThresholdCNT(int board, int channel, float threshold, float* effective)
{
    const int32_t rc = CheckCounter(board, channel);
    if (rc != ERR_NONE)
        return rc;
    float value = threshold;
    int32_t result = ERR_NONE;
    if (IsAnalogSourcedCNT(board, channel)) {
        const BOARD_AI_CHANNEL_PROP& ai = SourceChannel(board, channel);
        // With a range of -10 to 10 a threshold of 12 becomes 10. The code set below tells that
        // the analog range was applied, not that the value moved.
        if (value > ai.HWRangeMax)
            value = ai.HWRangeMax;
        if (value < ai.HWRangeMin)
            value = ai.HWRangeMin;
        result = WARNING_CNT_THRESHOLD_ADJUSTED;
    }
    if (effective)
        *effective = value;
    return result;
}

int32_t GetEffectiveReTriggerCNT(int board, int channel, float threshold, float retrigger, float* effective)
{
    const int32_t rc = CheckCounter(board, channel);
    if (rc != ERR_NONE)
        return rc;
    float value = retrigger;
    int32_t result = ERR_NONE;
    if (IsAnalogSourcedCNT(board, channel)) {
        // A retrigger pushed to a range end keeps its ratio to the threshold.
        const BOARD_AI_CHANNEL_PROP& ai = SourceChannel(board, channel);
        // With a range end of 10, a threshold of 20 and a retrigger of 12, the result is 12 / 20 *
        // 10 = 6. This needs the threshold as requested, before it was limited. A threshold of 0
        // has no ratio and gives the range end itself.
        if (retrigger > ai.HWRangeMax)
            value = threshold == 0.0f ? ai.HWRangeMax : retrigger / threshold * ai.HWRangeMax;
        if (retrigger < ai.HWRangeMin)
            value = threshold == 0.0f ? ai.HWRangeMin : retrigger / threshold * ai.HWRangeMin;
        result = WARNING_CNT_RETRIGGER_ADJUSTED;
    }
    if (effective)
        *effective = value;
    return result;
}

int32_t GetEffectiveThresHoldBdCNT(int board, int channel, float* effective)
{
    if (board < 0 || board >= kBoardRecordCount)
        return ERR_BOARD_NOT_FOUND;
    // The board has one board counter; its refusal keeps the counters' code.
    if (channel != 0)
        return ERR_CNT_CHANNEL_NOT_VALID;
    // The board counter's record sits in the same array as the ordinary counters, at a slot of its
    // own.
    const BOARD_CNT_CHANNEL_PROP& record = BoardProps[board].channels.cnt[kBoardCounterSlot];
    return GetEffectiveThresHold(record.Threshold, record.ReTrigger, effective);
}

Prop::Property ApplyAIRangeToProgLimits(const Prop::Property& property, int board, int channel)
{
    // The search and the changes work on this copy, so the caller's property stays as it was.
    Prop::Property limits = property;
    if (CheckCounter(board, channel) != ERR_NONE)
        return limits;
    auto min = limits.attributes.end();
    auto max = limits.attributes.end();
    for (auto it = limits.attributes.begin(); it != limits.attributes.end(); ++it) {
        if (min == limits.attributes.end() && Prop::equalsNoCase(it->first, "ProgMin"))
            min = it;
        else if (max == limits.attributes.end() && Prop::equalsNoCase(it->first, "ProgMax"))
            max = it;
    }
    // Both limits have to be present; with only one of them the copy is returned unchanged.
    if (min == limits.attributes.end() || max == limits.attributes.end())
        return limits;
    const BOARD_AI_CHANNEL_PROP& ai = SourceChannel(board, channel);
    const auto bind = [](Prop::Attribute& attribute, float bound) {
        // Only the placeholder "AI_Range" is replaced, for example by "-10" for a lower bound of
        // -10. A limit already written as a number stays.
        if (Prop::equalsNoCase(attribute.toString(), "AI_Range"))
            attribute = Prop::Attribute(FormatChannelFloat(bound));
    };
    bind(min->second, ai.HWRangeMin);
    bind(max->second, ai.HWRangeMax);
    return limits;
}

// The DACs and their addresses belong to the counter hardware update, which
// this build does not carry out.
int32_t SetThresholdTriggerALLDAC(int board)
{
    return IsBoardRecordIndex(board) ? static_cast<int32_t>(ERR_FUNCTION_NOT_IMPLEMENTED)
                                     : static_cast<int32_t>(ERR_BOARD_NOT_FOUND);
}
