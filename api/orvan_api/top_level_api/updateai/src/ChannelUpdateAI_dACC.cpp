/*
 * Builds one control word per analog input channel from range, filters, input type and excitation,
 * and sends its lower half to the channel's port expander in up to two passes. UpdateChannel
 * collects the word step by step, goes on after an error, and compares the word with HwShadow0 to
 * see whether the range group changes; if so, only one relay is driven at first. PostUpdateChannel
 * derives the settled relays from the same shadow, so it must run after UpdateChannel. The
 * excitation current becomes a DAC code through a straight line between two table entries, found
 * by ExcitationTableDacValue.
 */
#include "CalAccess.h"
#include "ChannelPropAi.h"
#include "ChannelUpdateAIModels.h"
#include "CntThresHold.h"

#include "ApiErrorCodes.h"
#include "I2C_SPI.h"
#include "Scalar.h"
#include "logging.h"
#include "source_tag.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

ORVAN_SOURCE_TAG();

namespace paramupdateai {

namespace {

constexpr uint32_t kExpanderBus = 0x4000000;
constexpr UnitCode kMilliAmpere = UNIT_AMPERE | UNIT_NEGATIVE_POWER | 3;

// Indexed by range node ID. Bits from 16 up never reach the expander, which takes 16 bits; they
// mark the range group that decides the relay sequence. IDs 0 to 2 are in the upper group, the
// rest in the lower.
constexpr uint32_t kRangeWords7402[] = {0x100C2, 0x100C0, 0x101C2, 0x82, 0x80, 0x182, 0x180, 0x282, 0x280};
// Each code here carries bit 0x100, which PostUpdateChannel removes for the second pass. Bits
// 0x4000 and 0x8000 belong to the range on this model, so the low-pass codes below must not be
// combined with these words.
constexpr uint32_t kRangeWords5216[] = {0x101C2, 0x101C0, 0x141C2, 0x182,  0x180, 0x4182,
                                        0x4180,  0x8182,  0x8180,  0xC182, 0xC180};
constexpr uint32_t kLowPassBits[] = {0, 0x4000, 0x8000, 0xC000};
// Indexed by high-pass node ID. ID 0 adds no bit, the same as a filter marked not used.
constexpr uint32_t kHighPassBits[] = {0, 0x001, 0x401, 0x801, 0xC01};

constexpr uint32_t kExcitationOff = 0x10;
constexpr uint32_t kExcitationLowRange = 0x20;
constexpr uint32_t kRelayBits = 0x3000;
constexpr uint32_t kFirstRelay = 0x1000;
constexpr uint32_t kSecondRelay = 0x2000;
// Only these bits are compared between the old and the new word, so a change of filter, input type
// or excitation alone does not start a relay sequence.
constexpr uint32_t kRangeGroupMask = 0x0FFF0000;
constexpr uint32_t k5216FirstPassBit = 0x100;

constexpr const char* k7402 = "paramupdateai::ChannelUpdateAI_7402_dACC";
constexpr const char* k5216 = "paramupdateai::ChannelUpdateAI_5216_dACC";

void Arguments(LogArgBuffer& args, int boardno, int channelno, int level)
{
    if (LogArgsWanted(level)) {
        args.AppendFormat(" int boardno = %d,", boardno);
        args.AppendFormat(" int channelno = %d,", channelno);
    }
}

int32_t CheckIndices(int boardno, int channelno)
{
    if (!IsBoardRecordIndex(boardno))
        return ERR_BOARD_NOT_FOUND;
    if (channelno < 0 || channelno >= kAiChannels)
        return ERR_AI_CHANNEL_NOT_VALID;
    return ERR_NONE;
}

// The relay bits of the settled word: both closed unless the mode measures
// through the calibration or resistance path.
uint32_t WithModeRelays(uint32_t word, uint32_t mode)
{
    // The bits are cleared first because a shadow word may already hold them. For example 0x182
    // becomes 0x3182 in a voltage mode and stays 0x182 for calibration.
    word &= ~kRelayBits;
    if (mode != kAiModeCalibration && mode != kAiModeResistance)
        word |= kRelayBits;
    return word;
}

// The range code of the channel's hardware range (range definitions); an
// unknown node gives the first code and 121212.
template <size_t N>
int32_t RangeWord(int board, int channel, const uint32_t (&codes)[N], uint32_t* word, const char* function)
{
    // Starting from ID -1 makes a lookup without a result take the fallback below instead of
    // indexing the table.
    _sValNode node{-1, NAN};
    int32_t result = HwRangeNode(board, channel, &node, function);
    if (node.ID >= 0 && node.ID < static_cast<int32_t>(N)) {
        *word = codes[node.ID];
    } else {
        *word = codes[0];
        result = MergeStep(result, ERROR_AI_RANGE_NOT_VALID, function);
    }
    return result;
}

// Adds the high-pass code to the word and leaves the bits already there. A filter marked not used
// returns at once without a lookup; an ID outside 0 to 4 adds nothing and gives an error.
int32_t HighPassBits(int board, int channel, uint32_t* word, const char* function)
{
    if (IsParamNotUsed(BoardProps[board].channels.ai[channel].HPFilterVal))
        return ERR_NONE;
    _sValNode node{-1, NAN};
    int32_t result = MergeStep(ERR_NONE, GetHPFltValNode(board, channel, &node), function);
    if (node.ID >= 0 && node.ID < static_cast<int32_t>(std::size(kHighPassBits)))
        *word |= kHighPassBits[node.ID];
    else
        result = MergeStep(result, ERROR_AI_HPFILTER_VAL_NOT_VALID, function);
    return result;
}

// Has to run after RangeWord, because the shorted and calibration cases clear bits that the range
// code sets. With range code 0x100C2, a shorted input gives 0x10002, the calibration source
// 0x10042 and a differential input 0x100CE. An unknown type gets the differential bits together
// with an error.
int32_t InputTypeBits(uint32_t inputType, uint32_t* word, const char* function)
{
    switch (inputType) {
    case kAiInputShort:
        *word &= ~0xC0u;
        return ERR_NONE;
    case kAiInputCalSource:
        *word = (*word | 0x40u) & ~0x80u;
        return ERR_NONE;
    case kAiInputSE:
        *word |= 0x8u;
        return ERR_NONE;
    case kAiInputDIFF:
        *word |= 0xCu;
        return ERR_NONE;
    default:
        *word |= 0xCu;
        return MergeStep(ERR_NONE, ERROR_AI_INPUTTYPE_NOT_VALID, function);
    }
}

// The channel's excitation as the updates read it: the "not used" marker is
// recognised before any conversion, so it never becomes a current.
struct Excitation {
    bool notUsed = false;
    bool current = false;
    float mA = 0.0f;
};

Excitation ReadExcitation(const BOARD_AI_CHANNEL_PROP& ai)
{
    Excitation out;
    out.notUsed = IsParamNotUsed(ai.Excitation.Val);
    if (out.notUsed)
        return out;
    // The conversion is made only when the unit is compatible with ampere. For any other unit
    // current stays false and mA stays 0.
    const Scalar value(ai.Excitation);
    out.current = value.IsConvertibleTo(UNIT_AMPERE);
    if (out.current)
        out.mA = static_cast<float>(value.ConvertTo(kMilliAmpere).Val);
    return out;
}

// r0 (upper limit of the excitation current) and r1 (upper limit of the low
// range), each read merged.
int32_t ReadExcitationLimits(int board, float* r0, float* r1, const char* function)
{
    double v0 = 0.0, v1 = 0.0;
    int32_t result = MergeStep(ERR_NONE, ReadBoardXmlDouble(board, "CalMethod/AI_ExcCur/Range/ID0", 1, &v0), function);
    result = MergeStep(result, ReadBoardXmlDouble(board, "CalMethod/AI_ExcCur/Range/ID1", 1, &v1), function);
    *r0 = static_cast<float>(v0);
    *r1 = static_cast<float>(v1);
    return result;
}

// The DAC is written only when the table gave a valid code; otherwise it keeps its previous value
// and the table's result is returned.
int32_t WriteExcitationDac(int board, int channel, float mA, float r1, bool stopOnBadEntry, const char* function)
{
    const ExcitationDac dac = ExcitationTableDacValue(board, channel, mA, r1, stopOnBadEntry);
    int32_t result = MergeStep(ERR_NONE, dac.result, function);
    if (dac.valid)
        result = MergeStep(result, SPI_SetDAC8568(board, static_cast<uint32_t>(channel), dac.code), function);
    return result;
}

int32_t WriteExpander(int board, int channel, uint32_t word, const char* function)
{
    return WriteChannelExpander(board, channel, word, function);
}

} // namespace

// Finds the range node through the board's calibration access, with the range definitions as the
// source. Callers preset the node with ID -1 and NAN so that an untouched node can be recognised.
int32_t HwRangeNode(int board, int channel, _sValNode* node, const char* function)
{
    return MergeStep(ERR_NONE,
                     cal::GetCalAccess(board)->getHWRangeNode(board, channel, cal::kHWRangeSourceRangeDef, *node),
                     function);
}

// Gives the node ID of the low-pass corner. The lookup takes only board and channel, so for "Auto"
// a real corner has to be set for the time of the lookup.
int32_t LowPassNodeId(int board, int channel, int32_t* id, const char* function)
{
    BOARD_PROP& record = UpdaterRecord(board);
    BOARD_AI_CHANNEL_PROP& ai = record.channels.ai[channel];
    const bool automatic = static_cast<uint32_t>(ai.LPFilterVal) == static_cast<uint32_t>(KEYWORD_AUTO);
    if (automatic) {
        // The corner that "Auto" stands for at the board's sample rate, as
        // the item setter accepts it; the channel keeps "Auto" afterwards.
        BOARD_AI_CHANNEL_PROP wanted = ai;
        // The corner is 5.8 times the sample rate, so a rate of 1000 asks for 5800. It is set in a
        // copy, which is then handed to the setter.
        wanted.LPFilterVal = record.AcqProp.SampleRate * 29.0f / 5.0f;
        MergeStep(ERR_NONE, SetChannelPropAiLPFilterVal(board, channel, wanted), function);
    }
    _sValNode node{-1, NAN};
    // This must come before "Auto" is put back, or the lookup would meet the keyword instead of a
    // corner. Its result alone is returned; the setter's result does not reach the caller.
    const int32_t result = GetLPFltValNode(board, channel, &node);
    if (automatic)
        ai.LPFilterVal = MarkerFloat(KEYWORD_AUTO);
    *id = node.ID;
    return result;
}

int32_t WriteChannelExpander(int board, int channel, uint32_t word, const char* function)
{
    // Cuts off the range group bits, which have no output on the 16-bit port: 0x120C2 is sent as
    // 0x20C2.
    const uint16_t value = static_cast<uint16_t>(word & 0xFFFF);
    if (LogRecordWanted(LOG_DEVELOPER_DEBUG)) {
        // The word each channel's front end gets, for the developer's trace.
        LogArgBuffer args;
        // The trace shows the address in its 8-bit form, shifted left by one for the read/write
        // bit. Channel 3 gives (0x20 | 3) * 2 = 0x46.
        args.AppendFormat(" uint8 address = 0x%02X,", (0x20u | static_cast<unsigned>(channel)) * 2u);
        args.AppendFormat(" uint16 value = 0x%04X,", value);
        ORVAN_LOG_ONCE(LOG_DEVELOPER_DEBUG, function, args.c_str(), "PCA9535 output port");
    }
    return MergeStep(ERR_NONE,
                     i2c_generic::PCA9535::SetPCA9535OutputPort(board, static_cast<uint8_t>(channel), kExpanderBus, value),
                     function);
}

// Translates the flag into a rule for unreadable entries: true stops with an error, false counts
// the entry as zero. The other fields of the rule keep their defaults.
ExcitationDac ExcitationTableDacValue(int board, int channel, float I, float r1, bool stopOnBadEntry)
{
    ExcitationTableRule rule;
    rule.badEntry = stopOnBadEntry ? ExcitationTableRule::BadEntry::StopWithError : ExcitationTableRule::BadEntry::ReadAsZero;
    return ExcitationTableDacValue(board, channel, I, r1, rule);
}

// Walks down a table of nominal currents, expected in falling order, picks entries a and b, and
// calculates the DAC code on the line through them. With entries 20, 10, 4 and 1 and a wanted 5,
// the walk stops at 4 and uses 10 and 4. Outside the table the nearest two entries are extended.
// The result can hold an error even though valid is true.
ExcitationDac ExcitationTableDacValue(int board, int channel, float I, float r1, const ExcitationTableRule& rule)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int board = %d,", board);
        args.AppendFormat(" int channel = %d,", channel);
        args.AppendFormat(" float I = %f,", static_cast<double>(I));
        args.AppendFormat(" float r1 = %f,", static_cast<double>(r1));
    }
    ORVAN_LOG_SCOPE("ExcitationTableDacValue", args.c_str());
    using BadEntry = ExcitationTableRule::BadEntry;
    const int entries = rule.maxEntries;
    char path[96];
    auto readX = [&](int i, double* x) {
        // The rule's strings serve as formats: nominalPath must take one int, the entry, and
        // codePath below two, the channel and then the entry. The buffer is shared, so a path is
        // valid only until the next read.
        std::snprintf(path, sizeof path, rule.nominalPath, i);
        return ReadBoardXmlDouble(board, path, 1, x);
    };
    ExcitationDac out;
    // One slot more than the entries, because the low-range line may use the entry after the last
    // one.
    std::vector<double> x(static_cast<size_t>(entries) + 1, 0.0);
    double previous = 0.0;
    // These values hold when the loop runs to its end, that is when no entry lies below the wanted
    // current: the line through the last two entries is then extended downwards.
    int a = entries - 2, b = entries - 1;
    int last = -1;
    for (int i = 0; i < entries; ++i) {
        last = i;
        const int32_t read = readX(i, &x[i]);
        // An unknown target means the end of the table, not a failure, so a table may be shorter
        // than maxEntries.
        const bool missing = read == ERR_TARGET_UNKNOWN;
        if (read != ERR_NONE && !missing) {
            if (rule.badEntry == BadEntry::ReadAsZero) {
                x[i] = 0.0;
            } else {
                if (rule.badEntry == BadEntry::StopWithError) {
                    ORVAN_LOG(LOG_LEVEL_ERROR, ErrorConstantToString(read));
                    out.result = MergeStep(out.result, ERR_INTERNAL_ERROR, "ExcitationTableDacValue");
                }
                // The line falls back to the two entries before the unreadable one, but not below
                // entries 0 and 1.
                a = std::max(i - 2, 0);
                b = std::max(i - 1, 1);
                break;
            }
        }
        // A current at or above the first entry uses the line through the first two. Entry 1 has
        // not been read at this point and is fetched after the loop.
        if (!missing && i == 0 && I >= x[i]) {
            a = 0, b = 1;
            break;
        }
        if (missing) {
            // Takes the last two entries present. If the table ends at entry 0 or 1, a is negative
            // and the check after the loop reports too few entries.
            a = i - 2, b = i - 1;
            break;
        }
        if (x[i] >= I) {
            previous = x[i];
            continue;
        }
        // The first entry below the wanted value: the low-range limit
        // between the two entries chooses the line of its own side.
        if (rule.lowRangeRule && x[i] < r1 && r1 < previous) {
            // With entries 20, 10, 4 and 1 and r1 = 4.5, a wanted 4.2 takes the line through 4 and
            // 1, while 5 takes the one through 20 and 10. The line never crosses the limit, where
            // the low range begins.
            if (I <= r1)
                a = i, b = i + 1;
            else
                a = i - 2, b = i - 1;
        } else {
            a = i - 1, b = i;
        }
        break;
    }
    // A negative index means there are not two entries on the needed side. An index b equal to
    // entries is allowed, as x has a slot for it.
    if (a < 0 || b < 0 || b > entries) {
        ORVAN_LOG(LOG_LEVEL_ERROR, "Excitation table has too few entries");
        out.result = MergeStep(out.result, ERR_INTERNAL_ERROR, "ExcitationTableDacValue");
        return out;
    }
    // b may lie beyond the entries read so far (the low-range line).
    if (b > last && readX(b, &x[b]) != ERR_NONE)
        x[b] = 0.0;
    const double xa = x[a], xb = x[b];
    // A missing code counts as 0 without an error; any other read failure also counts as 0 but is
    // merged into the result.
    auto readY = [&](int i) {
        double y = 0.0;
        std::snprintf(path, sizeof path, rule.codePath, channel, i);
        const int32_t read = ReadBoardXmlDouble(board, path, 1, &y);
        if (read != ERR_NONE && read != ERR_TARGET_UNKNOWN)
            out.result = MergeStep(out.result, read, "ExcitationTableDacValue");
        return read == ERR_NONE ? y : 0.0;
    };
    const double ya = readY(a), yb = readY(b);
    // Point b is passed before point a, for the currents and the codes alike; the two pairs must
    // keep the same order.
    const std::optional<uint32_t> code = LinearDacCode(xb, xa, yb, ya, I);
    if (!code) {
        ORVAN_LOG(LOG_LEVEL_ERROR, "Excitation table gives no DAC code");
        out.result = MergeStep(out.result, ERR_INTERNAL_ERROR, "ExcitationTableDacValue");
        return out;
    }
    out.valid = true;
    out.code = *code;
    return out;
}

int32_t ChannelUpdateAI_7402_dACC::UpdateChannelFactor(int boardno, int channelno)
{
    return SetChannelFactorOne(boardno, channelno, true);
}

int32_t ChannelUpdateAI_7402_dACC::UpdateChannelOffset(int boardno, int channelno)
{
    return SetChannelOffsetZero(boardno, channelno, true);
}

// Chooses the upper and lower limits for the channel's positive and negative input. The conditions
// run from general to specific, and a later one overrides an earlier one, so their order matters.
int32_t ChannelUpdateAI_7402_dACC::UpdateADCLimitMonitor(int boardno, int channelno)
{
    const std::string name = std::string(k7402) + "::UpdateADCLimitMonitor";
    const char* function = name.c_str();
    LogArgBuffer args;
    Arguments(args, boardno, channelno, LOG_DEVELOPER_DEBUG);
    ORVAN_LOG_SCOPE(function, args.c_str());
    ORVAN_LOG(LOG_DEVELOPER_DEBUG, "Call");
    const int32_t checked = CheckIndices(boardno, channelno);
    if (checked != ERR_NONE)
        return checked;
    const BOARD_AI_CHANNEL_PROP& ai = UpdaterRecord(boardno).channels.ai[channelno];
    int32_t result = ERR_NONE;
    // The monitors sit on the channel group's bus; the driver selects the
    // channel's own bus itself, so the group's source is only checked here.
    if (I2C_TypeToClkSource(channelno) == 0)
        result = MergeStep(result, ERR_INTERNAL_ERROR, function);
    _sValNode node{-1, NAN};
    result = MergeStep(result,
                       cal::GetCalAccess(boardno)->getHWRangeNode(boardno, channelno, cal::kHWRangeSourceRangeDef, node),
                       function);
    // The node's value starts as NAN, and a comparison with NAN is false, so a failed lookup ends
    // in the narrow limits of 12.5 and -12.5.
    const bool wide = node.fVal > 10.0f;
    double posHigh = wide ? 130.0 : 12.5, posLow = wide ? -40.0 : -12.5;
    // The negative side is copied before the special cases, so widening the positive side later
    // does not widen it too.
    double negHigh = posHigh, negLow = posLow;
    if (ai.InputType == kAiInputSE)
        negHigh = 0.8, negLow = -0.8;
    if (!IsParamNotUsed(ai.HPFilterVal) && ai.HPFilterVal > 0.0f)
        posHigh = 130.0, posLow = -40.0;
    if (ai.Mode == kAiModeResistance || ai.Mode == kAiModeRTD) {
        posHigh = 130.0, posLow = -40.0;
    } else if (ai.Mode == kAiModeIEPE) {
        const Excitation excitation = ReadExcitation(ai);
        posHigh = 21.0, posLow = 2.0;
        // The upper limit of the negative side grows with the excitation current: 4 mA gives 4 *
        // 0.03 + 1 = 1.12. Without an excitation current mA is 0 and the limit is 1.
        negHigh = excitation.mA * 0.03 + 1.0;
    }
    return MergeStep(result, SetLimitMonitor(boardno, channelno, posHigh, posLow, negHigh, negLow), function);
}

// Sets the limit monitors first, then gathers the word, sets the excitation and trigger DACs, and
// writes the expander last, when all bits are known.
int32_t ChannelUpdateAI_7402_dACC::UpdateChannel(int boardno, int channelno)
{
    const std::string name = std::string(k7402) + "::UpdateChannel";
    const char* function = name.c_str();
    LogArgBuffer args;
    Arguments(args, boardno, channelno, LOG_DEVELOPER_DEBUG);
    ORVAN_LOG_SCOPE(function, args.c_str());
    ORVAN_LOG(LOG_DEVELOPER_DEBUG, "Call");
    const int32_t checked = CheckIndices(boardno, channelno);
    if (checked != ERR_NONE)
        return checked;
    BOARD_PROP& record = UpdaterRecord(boardno);
    const BOARD_AI_CHANNEL_PROP& ai = record.channels.ai[channelno];

    int32_t result = MergeStep(ERR_NONE, UpdateADCLimitMonitor(boardno, channelno), function);
    uint32_t word = 0;
    result = MergeStep(result, RangeWord(boardno, channelno, kRangeWords7402, &word, function), function);

    if (!IsParamNotUsed(ai.LPFilterVal)) {
        int32_t id = -1;
        result = MergeStep(result, LowPassNodeId(boardno, channelno, &id, function), function);
        if (id >= 0 && id < static_cast<int32_t>(std::size(kLowPassBits)))
            word |= kLowPassBits[id];
        else
            result = MergeStep(result, ERROR_AI_LPFILTER_VAL_NOT_VALID, function);
    }

    result = MergeStep(result, HighPassBits(boardno, channelno, &word, function), function);
    result = MergeStep(result, InputTypeBits(ai.InputType, &word, function), function);

    const Excitation excitation = ReadExcitation(ai);
    // An excitation that is no current, such as a voltage, is switched off here just like one
    // marked not used.
    if (excitation.notUsed || !excitation.current) {
        word |= kExcitationOff;
    } else {
        float r0 = 0.0f, r1 = 0.0f;
        result = MergeStep(result, ReadExcitationLimits(boardno, &r0, &r1, function), function);
        const float I = excitation.mA;
        bool writeDac = true;
        // Zero is tested first, since it would otherwise match the low range. With r0 = 20 and r1
        // = 2, a current of 1 sets the low-range bit, 10 sets no bit, and 25 gives an error and
        // leaves the DAC alone.
        if (I == 0.0f) {
            word |= kExcitationOff;
        } else if (I <= r1) {
            word |= kExcitationLowRange;
        } else if (I > r0) {
            result = MergeStep(result, ERROR_AI_EXCITATION_NOT_VALID, function);
            writeDac = false;
        }
        // Zero current writes code 0 directly, without the table.
        if (writeDac && I == 0.0f)
            result = MergeStep(result, SPI_SetDAC8568(boardno, static_cast<uint32_t>(channelno), 0), function);
        else if (writeDac)
            result = MergeStep(result, WriteExcitationDac(boardno, channelno, I, r1, true, function), function);
    }

    result = MergeStep(result, SetThresholdTriggerDAC(boardno, channelno), function);

    ChannelUpdateState& state = record.channelStates.ai[channelno];
    uint32_t out = word;
    // A shadow of 0 means that no word has been stored yet, so the relay sequence runs as well.
    // Changing from 0x80 to 0x100C2 flips bit 16: the first pass sends 0x20C2 and the second, in a
    // voltage mode, 0x30C2.
    if (state.HwShadow0 == 0 || ((state.HwShadow0 ^ word) & kRangeGroupMask) != 0) {
        // A new range group: one relay first, the other after the wait.
        state.HwShadow0 = word;
        state.PostUpdateNeeded = 1;
        state.WaitMs = 5;
        out = word | (word > 0xFFFF ? kSecondRelay : kFirstRelay);
    } else {
        // Within the same range group the relays can take their final state at once, so one write
        // is enough.
        out = WithModeRelays(word, ai.Mode);
        state.HwShadow0 = out;
    }
    return MergeStep(result, WriteExpander(boardno, channelno, out, function), function);
}

// Second pass of a range change. It computes the settled relay bits from the shadow and the mode
// and writes them; the shadow itself stays unchanged.
int32_t ChannelUpdateAI_7402_dACC::PostUpdateChannel(int boardno, int channelno)
{
    const std::string name = std::string(k7402) + "::PostUpdateChannel";
    LogArgBuffer args;
    Arguments(args, boardno, channelno, LOG_LEVEL_FUNC);
    ORVAN_LOG_SCOPE(name.c_str(), args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    const int32_t checked = CheckIndices(boardno, channelno);
    if (checked != ERR_NONE)
        return checked;
    const BOARD_PROP& record = UpdaterRecord(boardno);
    const uint32_t word = WithModeRelays(record.channelStates.ai[channelno].HwShadow0, record.channels.ai[channelno].Mode);
    return WriteExpander(boardno, channelno, word, name.c_str());
}

// Follows the same plan as the 7402 model but sets no limit monitors and no low-pass bits,
// switches the clock source itself, and always asks for a second pass.
int32_t ChannelUpdateAI_5216_dACC::UpdateChannel(int boardno, int channelno)
{
    const std::string name = std::string(k5216) + "::UpdateChannel";
    const char* function = name.c_str();
    LogArgBuffer args;
    Arguments(args, boardno, channelno, LOG_DEVELOPER_DEBUG);
    ORVAN_LOG_SCOPE(function, args.c_str());
    ORVAN_LOG(LOG_DEVELOPER_DEBUG, "Call");
    const int32_t checked = CheckIndices(boardno, channelno);
    if (checked != ERR_NONE)
        return checked;
    BOARD_PROP& record = UpdaterRecord(boardno);
    const BOARD_AI_CHANNEL_PROP& ai = record.channels.ai[channelno];

    uint32_t word = 0;
    int32_t result = MergeStep(ERR_NONE, RangeWord(boardno, channelno, kRangeWords5216, &word, function), function);

    // A group of 0 means the channel has no valid source. The error is merged and the sequence
    // continues.
    const uint32_t group = I2C_TypeToClkSource(channelno);
    if (group == 0)
        result = MergeStep(result, ERR_INTERNAL_ERROR, function);
    result = MergeStep(result, I2C_SetChnClkSource(boardno, group), function);

    result = MergeStep(result, HighPassBits(boardno, channelno, &word, function), function);
    result = MergeStep(result, InputTypeBits(ai.InputType, &word, function), function);

    const Excitation excitation = ReadExcitation(ai);
    // Only the not used marker switches the excitation off without a current. A value in another
    // unit adds no bit and writes no DAC code.
    if (excitation.notUsed) {
        word |= kExcitationOff;
    } else if (excitation.current) {
        float r0 = 0.0f, r1 = 0.0f;
        result = MergeStep(result, ReadExcitationLimits(boardno, &r0, &r1, function), function);
        const float I = excitation.mA;
        bool writeDac = true;
        if (I == 0.0f) {
            word |= kExcitationOff;
        } else if (I <= r1) {
            word |= kExcitationLowRange;
        } else if (I > r0) {
            result = MergeStep(result, ERROR_AI_EXCITATION_NOT_VALID, function);
            writeDac = false;
        }
        // A zero current also goes through the table here, and an unreadable entry counts as zero
        // instead of stopping the search.
        if (writeDac)
            result = MergeStep(result, WriteExcitationDac(boardno, channelno, I, r1, false, function), function);
    }

    result = MergeStep(result, SetThresholdTriggerDAC(boardno, channelno), function);

    ChannelUpdateState& state = record.channelStates.ai[channelno];
    uint32_t out = word;
    if (state.HwShadow0 == 0 || ((state.HwShadow0 ^ word) & kRangeGroupMask) != 0) {
        // The shadow is stored without the relay bit, because the second pass works out the relays
        // anew from the mode.
        state.HwShadow0 = word;
        out = word | (word > 0xFFFF ? kSecondRelay : kFirstRelay);
    } else {
        out = WithModeRelays(word, ai.Mode);
        state.HwShadow0 = out;
    }
    // Set on both branches, since the second pass is needed even without a relay change: it
    // removes bit 0x100 from the word.
    state.PostUpdateNeeded = 1;
    state.WaitMs = 1;
    // The bus was switched to the channel's group earlier, so the expander's own bus has to be
    // selected again before the write.
    result = MergeStep(result, I2C_SetChnClkSource(boardno, kExpanderBus), function);
    return MergeStep(result, WriteExpander(boardno, channelno, out, function), function);
}

int32_t ChannelUpdateAI_5216_dACC::PostUpdateChannel(int boardno, int channelno)
{
    const std::string name = std::string(k5216) + "::PostUpdateChannel";
    const char* function = name.c_str();
    LogArgBuffer args;
    Arguments(args, boardno, channelno, LOG_LEVEL_FUNC);
    ORVAN_LOG_SCOPE(function, args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    const int32_t checked = CheckIndices(boardno, channelno);
    if (checked != ERR_NONE)
        return checked;
    BOARD_PROP& record = UpdaterRecord(boardno);
    ChannelUpdateState& state = record.channelStates.ai[channelno];
    // Range code 0x182 loses bit 0x100 and gains both relays in a voltage mode: 0x182 becomes 0x82
    // and then 0x3082.
    const uint32_t word = WithModeRelays(state.HwShadow0 & ~k5216FirstPassBit, record.channels.ai[channelno].Mode);
    // The shadow now matches the settled word. The range group bits are still in it, so the next
    // update can compare them.
    state.HwShadow0 = word;
    int32_t result = MergeStep(ERR_NONE, I2C_SetChnClkSource(boardno, kExpanderBus), function);
    return MergeStep(result, WriteExpander(boardno, channelno, word, function), function);
}

} // namespace paramupdateai
