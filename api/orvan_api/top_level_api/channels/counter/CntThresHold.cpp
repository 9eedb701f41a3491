/*
 * Derives the threshold and retrigger levels the counter inputs work with and turns them into
 * codes for the level DACs. SetThresholdTriggerALLDAC calls SetThresholdTriggerDAC for each
 * counter, which picks a writer from kDacWriters by the board's model. A writer that drives DACs
 * reads the stored levels from BoardProps, computes the effective threshold, has both codes
 * interpolated from calibration items and sends them over I2C. BoardProps is only read here, so
 * the stored levels must be in place before a writer runs. Each writer selects the I2C clock
 * source before it talks to a device, and that order has to be kept.
 */
#include "CntThresHold.h"

#include "ApiErrorCodes.h"
#include "Board.h"
#include "ApiStrCommands.h"
#include "CalAccess.h"
#include "ChannelPropSupport.h"
#include "I2C_SPI.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_model.h"
#include "orvan_board_prop.h"
#include "source_tag.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

ORVAN_SOURCE_TAG();

namespace {

constexpr int32_t kTypeCNT = 1;

// Guards every later use of the two indices into BoardProps. The board is tested first, so a call
// with both indices bad reports the board.
int32_t CheckCounter(int board, int channel)
{
    if (board < 0 || board >= kBoardRecordCount)
        return ERR_BOARD_NOT_FOUND;
    if (channel < 0 || channel >= kCntChannels)
        return ERR_CNT_CHANNEL_NOT_VALID;
    return ERR_NONE;
}

// The AI channel whose input feeds an analog-sourced counter.
const BOARD_AI_CHANNEL_PROP& SourceChannel(int board, int channel) { return BoardProps[board].channels.ai[channel]; }

} // namespace

// Levels of 3.0 and 1.0 keep the threshold at 3.0; 0.5 and 1.0 give 2.0, which puts a positive
// threshold back above its retrigger.
int32_t GetEffectiveThresHold(float threshold, float retrigger, float* effective)
{
    if (effective)
        *effective = threshold > retrigger ? threshold : retrigger * 2.0f;
    return ERR_NONE;
}

// Looks the property up in the board's model, not in the stored record, and judges only the first
// entry of its value list. A model without the property, or with an empty list, counts as not
// analog-sourced, so the level functions then pass their values through.
bool IsAnalogSourcedCNT(int board, int channel)
{
    const Prop::Property* source = Prop::findChannelProperty(GetBoardModel(board), channel, kTypeCNT, "SignalSource");
    if (!source || source->elements.empty())
        return false;
    return Prop::startsWithNoCase(source->elements.front().value.toString(), "AI");
}

// With a hardware range of -10 to 10, a threshold of 12 becomes 10 and one of 3 stays 3, both with
// the warning code. A bad index leaves the output untouched, so a caller that ignores the result
// has to preset it.
int32_t GetEffectiveThresholdCNT(int board, int channel, float threshold, float* effective)
{
    const int32_t rc = CheckCounter(board, channel);
    if (rc != ERR_NONE)
        return rc;
    float value = threshold;
    int32_t result = ERR_NONE;
    if (IsAnalogSourcedCNT(board, channel)) {
        const BOARD_AI_CHANNEL_PROP& ai = SourceChannel(board, channel);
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
        // With a maximum of 10, a retrigger of 12 and a threshold of 15 give 12 / 15 * 10 = 8,
        // while GetEffectiveThresholdCNT limits that threshold to 10, so the ratio of 0.8
        // survives. A zero threshold has no ratio and would divide by zero, so the range end
        // itself is taken.
        if (retrigger > ai.HWRangeMax)
            value = threshold == 0.0f ? ai.HWRangeMax : retrigger / threshold * ai.HWRangeMax;
        // Tests the retrigger as passed in, not the value the step above may have replaced, so at
        // most one of the two range ends is applied when the range is in order.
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
    // The board counter shares the cnt array with the other counters but sits in its own slot, so
    // the channel number (0) must not be used as the index here.
    const BOARD_CNT_CHANNEL_PROP& record = BoardProps[board].channels.cnt[kBoardCounterSlot];
    return GetEffectiveThresHold(record.Threshold, record.ReTrigger, effective);
}

// Works on a copy, so the model's property stays as it is; a bad index or a missing limit returns
// that copy unchanged. The text of the limits alone decides on the replacement: IsAnalogSourcedCNT
// is not asked.
Prop::Property ApplyAIRangeToProgLimits(const Prop::Property& property, int board, int channel)
{
    Prop::Property limits = property;
    if (CheckCounter(board, channel) != ERR_NONE)
        return limits;
    auto min = limits.attributes.end();
    auto max = limits.attributes.end();
    // The end iterator stands for a limit not yet found, so the first match wins if names differ
    // only in case. The iterators point into the copy, and nothing may be added to or removed from
    // its attributes before they are used below.
    for (auto it = limits.attributes.begin(); it != limits.attributes.end(); ++it) {
        if (min == limits.attributes.end() && Prop::equalsNoCase(it->first, "ProgMin"))
            min = it;
        else if (max == limits.attributes.end() && Prop::equalsNoCase(it->first, "ProgMax"))
            max = it;
    }
    if (min == limits.attributes.end() || max == limits.attributes.end())
        return limits;
    const BOARD_AI_CHANNEL_PROP& ai = SourceChannel(board, channel);
    // Each limit is tested by itself: a ProgMin of 0 beside a ProgMax of "AI_Range" keeps its 0,
    // and only the maximum is replaced.
    const auto bind = [](Prop::Attribute& attribute, float bound) {
        if (Prop::equalsNoCase(attribute.toString(), "AI_Range"))
            attribute = Prop::Attribute(FormatChannelFloat(bound));
    };
    bind(min->second, ai.HWRangeMin);
    bind(max->second, ai.HWRangeMax);
    return limits;
}

// ---------------------------------------------------------------------------
// The level DACs of the counter inputs

namespace {

// The clock source that selects the board's own bus, as opposed to the per-counter sources from
// I2C_ChannelToClkSource.
constexpr uint32_t kBoardBus = 0x4000000;
constexpr uint8_t kLevelDacAddress = 24;        // AD5627R of a counter input: A threshold, B retrigger
constexpr uint8_t kSecondLevelDacAddress = 30;  // dACC boards: the DAC of counters 1 and up
constexpr uint8_t kHPFilterExpanderPins = 6;    // PCA9554 at 0x3E on the board's bus
constexpr int kDacThreshold = 0;
constexpr int kDacReTrigger = 1;

// An XML item of the board's base-EEPROM document as a number (atof of the
// text). A failed read is logged under the caller's scope and becomes the
// result; its text (empty) still converts.
struct CalRead {
    int32_t rc = ERR_NONE;   // the last failed read
    LogScope& scope;

    // Text that is empty or not a number converts to 0.0, so the value alone does not tell a
    // failed read from a stored zero. itemRc reports on this one item, while rc keeps the last
    // failure of the whole series and is not reset by a later success.
    double read(const std::string& target, const std::string& item, int32_t* itemRc = nullptr)
    {
        std::string text;
        const int32_t one = nested::GetParamXML_str(target, item, text);
        if (itemRc)
            *itemRc = one;
        if (one != ERR_NONE) {
            ORVAN_LOG_IN(scope, one < 0 ? LOG_LEVEL_WARNING : LOG_LEVEL_ERROR, ErrorConstantToString(one));
            rc = one;
        }
        return std::atof(text.c_str());
    }
};

// The format must take the board first, then the channel, then the range; arguments it has no
// place for are ignored by snprintf. Board 3 and channel 1 turn
// "BoardId%02d/BaseEEPROM/BaseCal/CNT%i/Threshold" into
// "BoardId03/BaseEEPROM/BaseCal/CNT1/Threshold". A path longer than the buffer would be cut off.
std::string CalPath(const char* format, int board, int channel = 0, const char* range = "")
{
    char path[160];
    if (std::strstr(format, "%s"))
        std::snprintf(path, sizeof path, format, board, channel, range);
    else
        std::snprintf(path, sizeof path, format, board, channel);
    return path;
}

std::string IdItem(int k) { return "ID" + std::to_string(k); }

// A DAC code: the value truncated to an unsigned integer. A value that is
// not a number or does not fit (coinciding calibration points give one) is
// no code.
bool ToDacCode(double value, int* code)
{
    // The test has to come before the cast, because converting a double outside the range of
    // uint32_t is undefined behaviour. 52428.8 passes and becomes 52428; -0.5 is refused although
    // truncation would give 0.
    if (!std::isfinite(value) || value < 0.0 || value >= 4294967296.0)
        return false;
    if (code)
        *code = static_cast<int>(static_cast<uint32_t>(value));
    return true;
}

// Both codes of a level pair, or the refusal of a pair that gives none.
int32_t StoreDacCodes(double threshold, double retrigger, int* dacThreshold, int* dacRetrigger, LogScope& scope)
{
    // Both values are tested with a null output before either is stored, so a refused pair leaves
    // both of the caller's codes as they were.
    if (!ToDacCode(threshold, nullptr) || !ToDacCode(retrigger, nullptr)) {
        ORVAN_LOG_IN(scope, LOG_LEVEL_ERROR, "No DAC code for the levels: the calibration points do not span them");
        return ERR_INVALID_VALUE;
    }
    ToDacCode(threshold, dacThreshold);
    ToDacCode(retrigger, dacRetrigger);
    return ERR_NONE;
}

// A level holding a marker (the mode does not use the levels) has no DAC
// code; the DACs keep what they hold.
bool LevelsInUse(const BOARD_CNT_CHANNEL_PROP& record, LogScope& scope)
{
    if (!MarkerName(record.Threshold) && !MarkerName(record.ReTrigger))
        return true;
    ORVAN_LOG_IN(scope, LOG_LEVEL_DEBUG, "Threshold and retrigger not used: level DACs left as they are");
    return false;
}

void AppendIndexArgs(LogArgBuffer& args, int board, int channel)
{
    // Without developer logging the argument text is not formatted and the buffer stays empty.
    if (!LogArgsWanted(LOG_DEVELOPER_DEBUG))
        return;
    args.AppendFormat(" int nBoardNo = %d,", board);
    args.AppendFormat(" int nChannelNo = %d,", channel);
}

// Runs the steps of a writer: each failure is logged and becomes the
// result, the later steps still run.
struct WriterSteps {
    LogScope& scope;
    int32_t rc = ERR_NONE;
    // Hands the step's own code back, so a writer can make a later step depend on it, while rc
    // collects the last failure for the final result. Negative codes are logged as warnings but
    // are kept in rc like errors.
    int32_t step(int32_t one)
    {
        if (one != ERR_NONE) {
            ORVAN_LOG_IN(scope, one < 0 ? LOG_LEVEL_WARNING : LOG_LEVEL_ERROR, ErrorConstantToString(one));
            rc = one;
        }
        return one;
    }
};

// The caller must have selected the bus of the addressed DAC first. The mask keeps the upper 12
// bits of a 16-bit code, which is the resolution of the AD5627R: 52428 (0xCCCC) is sent as 0xCCC0.
void WriteLevelDacs(WriterSteps& steps, int board, uint8_t address, int dacThreshold, int dacRetrigger)
{
    steps.step(AD5XX7::I2C_SetAD5627RChannel(board, address, kDacThreshold,
                                             static_cast<uint32_t>(dacThreshold) & 0xFFF0, 1));
    steps.step(AD5XX7::I2C_SetAD5627RChannel(board, address, kDacReTrigger,
                                             static_cast<uint32_t>(dacRetrigger) & 0xFFF0, 1));
}

// The hardware range of a dACC counter's analog input: the "Range" list of
// the input's calibration method, through the board's calibration access.
int32_t GetCounterHWRangeNode(int board, int channel, _sValNode& node, LogScope& scope)
{
    // Preset so that the caller can recognise by the ID of -1 a node that the calibration access
    // did not fill in.
    node = {-1, std::numeric_limits<float>::quiet_NaN()};
    const int32_t rc = cal::GetCalAccess(board)->getHWRangeNode(board, channel, cal::eHWRBASECAL, node);
    if (rc != ERR_NONE)
        ORVAN_LOG_IN(scope, rc < 0 ? LOG_LEVEL_WARNING : LOG_LEVEL_ERROR, ErrorConstantToString(rc));
    return rc;
}

// The writer of each kind of the model rows' counter DACs.
struct DacWriterRow {
    board_model::CounterDacKind kind;
    int32_t (*writer)(int board, int channel);
};

// SetThresholdTriggerDAC searches this table, so a new counter DAC kind needs a row here, even if
// its writer has nothing to do; without one it ends in ERR_INTERNAL_ERROR.
const DacWriterRow kDacWriters[] = {
    {board_model::CounterDacKind::Base, UpdateCNTOrvan_Base},
    {board_model::CounterDacKind::Dacc, UpdateCNTOrvan_dACC},
    {board_model::CounterDacKind::Can, UpdateCNTOrvan_CAN},
    {board_model::CounterDacKind::Cnt, UpdateCNTOrvan_CNT},
};

// Caps the model's count at the size of the cnt array, so a loop up to this count stays inside the
// records. The board index must have been checked by the caller.
int CounterCount(int board)
{
    return static_cast<int>(std::min<uint32_t>(BoardProps[board].propChannelCount[KIND_CNT], kCntChannels));
}

} // namespace

int32_t OrvanCNT_SetThresholdRetrigger(int board, int channel, float threshold, float retrigger, int* dacThreshold,
                                       int* dacRetrigger)
{
    LogArgBuffer args;
    AppendIndexArgs(args, board, channel);
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" float Threshold = %f,", static_cast<double>(threshold));
        args.AppendFormat(" float ReTrigger = %f,", static_cast<double>(retrigger));
    }
    ORVAN_LOG_SCOPE("OrvanCNT_SetThresholdRetrigger", args.c_str());
    CalRead cal{ERR_NONE, orvanLogScope};
    const std::string volts = CalPath("BoardId%02d/BaseEEPROM/CalMethod/CNT_Threshold/Table", board);
    const std::string codes = CalPath("BoardId%02d/BaseEEPROM/BaseCal/CNT%i/Threshold", board, channel);
    const std::string reVolts = CalPath("BoardId%02d/BaseEEPROM/CalMethod/CNT_ReTrigger/Table", board);
    const std::string reCodes = CalPath("BoardId%02d/BaseEEPROM/BaseCal/CNT%i/ReTrigger", board, channel);
    // The voltages of the two calibration points are common to the board's counters, while the
    // codes belonging to them are read per counter.
    const double t0 = cal.read(volts, "ID0"), t1 = cal.read(volts, "ID1");
    const double d0 = cal.read(codes, "ID0"), d1 = cal.read(codes, "ID1");
    const double r0 = cal.read(reVolts, "ID0"), r1 = cal.read(reVolts, "ID1");
    const double e0 = cal.read(reCodes, "ID0"), e1 = cal.read(reCodes, "ID1");
    // Straight line through (t0, d0) and (t1, d1): with points (0, 1000) and (10, 51000) a
    // threshold of 2.5 gives 1000 + 2.5 * 50000 / 10 = 13500. Coinciding points divide by zero,
    // and StoreDacCodes refuses the infinity or NaN that results.
    const double dacT = d0 + (threshold - t0) * (d1 - d0) / (t1 - t0);
    const double dacR = e0 + (retrigger - r0) * (e1 - e0) / (r1 - r0);
    const int32_t codesRc = StoreDacCodes(dacT, dacR, dacThreshold, dacRetrigger, orvanLogScope);
    // A refused pair takes precedence over a failed read. A failed read alone still delivers
    // codes, so a nonzero result does not mean that the outputs are unset.
    return codesRc != ERR_NONE ? codesRc : cal.rc;
}

int32_t OrvandACC_SetThresholdRetrigger(int board, int channel, float range, float thresholdVolt,
                                        float retriggerVolt, int* dacThreshold, int* dacRetrigger)
{
    LogArgBuffer args;
    AppendIndexArgs(args, board, channel);
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" float Range = %f,", static_cast<double>(range));
        args.AppendFormat(" float Threshold_volt = %f,", static_cast<double>(thresholdVolt));
        args.AppendFormat(" float ReTrigger_volt = %f,", static_cast<double>(retriggerVolt));
    }
    ORVAN_LOG_SCOPE("OrvandACC_SetThresholdRetrigger", args.c_str());
    CalRead cal{ERR_NONE, orvanLogScope};
    const std::string ranges = CalPath("BoardId%02d/BaseEEPROM/CalMethod/CNT_Threshold/Range", board);
    const std::string reRanges = CalPath("BoardId%02d/BaseEEPROM/CalMethod/CNT_ReTrigger/Range", board);
    // The first range at or below the wanted one; the end of the list ends
    // the search as well.
    int k = 0;
    double v = 0.0;
    // With a list of 10, 5, 2.5 and a wanted range of 6 the search stops at k = 1 with v = 5. This
    // relies on the list running from large to small.
    for (; k <= 10; ++k) {
        int32_t itemRc = ERR_NONE;
        v = cal.read(ranges, IdItem(k), &itemRc);
        if (itemRc == ERR_TARGET_UNKNOWN || v <= range)
            break;
    }
    // Without a match the loop leaves k at 11 while v still holds the value of ID10; the cap
    // brings the two back together.
    k = std::min(k, 10);
    // An unknown item reads as 0, and a range of 0 would also make the divisor of the threshold
    // line zero, hence the fixed fallback entry.
    if (v == 0.0) {
        k = 8;
        v = cal.read(ranges, IdItem(k));
    }
    const std::string id = IdItem(k);
    const std::string codes = CalPath("BoardId%02d/BaseEEPROM/BaseCal/CNT%i/Range/%s/Threshold", board, channel,
                                      id.c_str());
    const std::string reCodes = CalPath("BoardId%02d/BaseEEPROM/BaseCal/CNT%i/Range/%s/ReTrigger", board, channel,
                                        id.c_str());
    const double d0 = cal.read(codes, "ID0"), d1 = cal.read(codes, "ID1");
    // The retrigger has its own range list, read at the index found in the threshold's list, so
    // the two lists have to be ordered alike.
    const double w = cal.read(reRanges, id);
    const double f0 = cal.read(reCodes, "ID0"), f1 = cal.read(reCodes, "ID1");
    // The first code belongs to the range value, the second to 0 V.
    const double dacT = d0 + (thresholdVolt - v) * (d1 - d0) / (0.0 - v);
    const double dacR = f0 + (retriggerVolt - w) * (f1 - f0) / (0.0 - w);
    const int32_t codesRc = StoreDacCodes(dacT, dacR, dacThreshold, dacRetrigger, orvanLogScope);
    return codesRc != ERR_NONE ? codesRc : cal.rc;
}

int32_t UpdateCNTOrvan_Base(int board, int channel)
{
    LogArgBuffer args;
    AppendIndexArgs(args, board, channel);
    ORVAN_LOG_SCOPE("UpdateCNTOrvan_Base", args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    return ERR_NONE;
}

int32_t UpdateCNTOrvan_CAN(int board, int channel)
{
    LogArgBuffer args;
    AppendIndexArgs(args, board, channel);
    ORVAN_LOG_SCOPE("UpdateCNTOrvan_CAN", args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    return ERR_NONE;
}

// Two independent parts: the level DACs, skipped for marker levels or a refused code pair, and the
// high-pass filter, which is handled in either case. Failures of both parts end up in the one
// result, the later one winning.
int32_t UpdateCNTOrvan_CNT(int board, int channel)
{
    LogArgBuffer args;
    AppendIndexArgs(args, board, channel);
    ORVAN_LOG_SCOPE("UpdateCNTOrvan_CNT", args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    const int32_t checked = CheckCounter(board, channel);
    if (checked != ERR_NONE)
        return checked;
    const BOARD_CNT_CHANNEL_PROP& record = BoardProps[board].channels.cnt[channel];
    WriterSteps steps{orvanLogScope};
    if (LevelsInUse(record, orvanLogScope)) {
        float effective = 0.0f;
        // Only the relation to the retrigger is applied here; the analog input range plays no part
        // in this writer.
        GetEffectiveThresHold(record.Threshold, record.ReTrigger, &effective);
        int dacThreshold = 0;
        int dacRetrigger = 0;
        const int32_t codes =
            steps.step(OrvanCNT_SetThresholdRetrigger(board, channel, effective, record.ReTrigger, &dacThreshold,
                                                      &dacRetrigger));
        // Only a refused pair holds back the DAC writes. After a failed calibration read the codes
        // that were computed are still sent, and the failure stays in the result.
        if (codes != ERR_INVALID_VALUE) {
            steps.step(I2C_SetChnClkSource(board, I2C_ChannelToClkSource(channel)));
            WriteLevelDacs(steps, board, kLevelDacAddress, dacThreshold, dacRetrigger);
        }
    }
    // The input's high-pass filter: one bit per counter in the expander's
    // output port. The port is written back only as it was read, so that a
    // failed read does not switch the other counters' filters.
    steps.step(I2C_SetChnClkSource(board, kBoardBus));
    uint8_t port = 0;
    if (steps.step(i2c_generic::PCA9554::GetPCA9554(board, kHPFilterExpanderPins, 0, 1, &port)) == ERR_NONE) {
        // The other bits are carried over: a port of 000101 becomes 000111 when counter 1 turns
        // its filter on, and 000001 when counter 2 turns its filter off.
        if (record.HPFilterA != 0.0f)
            port = static_cast<uint8_t>(port | (1u << channel));
        else if (channel < 6)
            port = static_cast<uint8_t>(port & ~(1u << channel));
        steps.step(i2c_generic::PCA9554::SetPCA9554(board, kHPFilterExpanderPins, kBoardBus, 1, port));
    }
    return steps.rc;
}

int32_t UpdateCNTOrvan_dACC(int board, int channel)
{
    LogArgBuffer args;
    AppendIndexArgs(args, board, channel);
    ORVAN_LOG_SCOPE("UpdateCNTOrvan_dACC", args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    // Must come before CounterCount, which indexes BoardProps without a check of its own.
    if (board < 0 || board >= kBoardRecordCount)
        return CheckCounter(board, channel);
    // The AI update asks for every input: an input without a counter (also
    // one beyond the counter records) has no levels to write.
    if (channel >= CounterCount(board))
        return ERR_NONE;
    // The upper bound is already covered by the counter count, so only a negative channel can
    // still be refused here.
    const int32_t checked = CheckCounter(board, channel);
    if (checked != ERR_NONE)
        return checked;
    _sValNode node{-1, std::numeric_limits<float>::quiet_NaN()};
    const int32_t found = GetCounterHWRangeNode(board, channel, node, orvanLogScope);
    if (found != ERR_NONE) {
        ORVAN_LOG_RESULT(found);
        return found;
    }
    // An unfilled node counts as range 0. A calibration list of positive ranges then has no match,
    // and reaching its end selects the fallback entry in OrvandACC_SetThresholdRetrigger.
    const float range = node.ID == -1 ? 0.0f : node.fVal;
    const BOARD_CNT_CHANNEL_PROP& record = BoardProps[board].channels.cnt[channel];
    if (!LevelsInUse(record, orvanLogScope))
        return ERR_NONE;
    // The threshold is limited to the analog input's range first and compared with the retrigger
    // afterwards: with a maximum of 10, levels of 12 and 4 give 10. The warning code for a limited
    // threshold is dropped, so it does not appear in the writer's result.
    float effective = record.Threshold;
    GetEffectiveThresholdCNT(board, channel, record.Threshold, &effective);
    GetEffectiveThresHold(effective, record.ReTrigger, &effective);
    WriterSteps steps{orvanLogScope};
    int dacThreshold = 0;
    int dacRetrigger = 0;
    const int32_t codes = steps.step(OrvandACC_SetThresholdRetrigger(board, channel, range, effective,
                                                                     record.ReTrigger, &dacThreshold, &dacRetrigger));
    // Leaves before the bus is selected, so a refused pair causes no I2C traffic from this writer.
    if (codes == ERR_INVALID_VALUE)
        return steps.rc;
    steps.step(I2C_SetChnClkSource(board, kBoardBus));
    WriteLevelDacs(steps, board, channel == 0 ? kLevelDacAddress : kSecondLevelDacAddress, dacThreshold,
                   dacRetrigger);
    return steps.rc;
}

int32_t SetThresholdTriggerDAC(int board, int channel)
{
    LogArgBuffer args;
    AppendIndexArgs(args, board, channel);
    ORVAN_LOG_SCOPE("SetThresholdTriggerDAC", args.c_str());
    if (board < 0 || board >= kBoardRecordCount) {
        ORVAN_LOG_RESULT(ERR_BOARD_NOT_FOUND);
        return ERR_BOARD_NOT_FOUND;
    }
    // The board index is checked above because the model lookup needs a valid one; the channel is
    // left to the chosen writer, and those without DACs accept any number.
    const board_model::CounterDacKind kind = BoardModelOf(board)->counterDac;
    for (const DacWriterRow& row : kDacWriters)
        if (row.kind == kind)
            return row.writer(board, channel);
    return ERR_INTERNAL_ERROR;
}

int32_t SetThresholdTriggerALLDAC(int board)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" int nBoardNo = %d,", board);
    ORVAN_LOG_SCOPE("SetThresholdTriggerALLDAC", args.c_str());
    if (board < 0 || board >= kBoardRecordCount) {
        ORVAN_LOG_RESULT(ERR_BOARD_NOT_FOUND);
        return ERR_BOARD_NOT_FOUND;
    }
    int32_t rc = ERR_NONE;
    // A failing counter does not stop the loop, so the remaining counters still get their levels.
    // A board without counters returns ERR_NONE.
    for (int channel = 0; channel < CounterCount(board); ++channel) {
        const int32_t one = SetThresholdTriggerDAC(board, channel);
        ORVAN_LOG_RESULT(one);
        if (one != ERR_NONE)
            rc = one;
    }
    return rc;
}
