/*
 * Turns the settings of one analog input channel into a control word and writes it to the
 * channel's port expander, with the excitation DACs and the connector-panel switches set on the
 * way. UpdateChannel gathers the bits from the helpers, stores the word in HwShadow0 and writes
 * it. On the new board layout the word is only a first pass: PostUpdateChannel must follow, and it
 * starts from that shadow to swap range bits for low-pass bits. The panel has its own shadow,
 * HwShadow1, so unchanged switches cause no port access. A failed step is reported in the result
 * while the later steps still run.
 */
#include "ChannelUpdateAIModels.h"

#include "ApiErrorCodes.h"
#include "BoardIdentityReads.h"
#include "BoardInitClock.h"
#include "I2C_SPI.h"
#include "Scalar.h"
#include "logging.h"
#include "orvan_board_model.h"
#include "source_tag.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

ORVAN_SOURCE_TAG();

namespace paramupdateai {

namespace {

constexpr const char* kStg = "paramupdateai::ChannelUpdateAI_7402_dSTG";

// Passed to I2C_SetChnClkSource before the channel word is written; the panel has its own value
// below, so whoever touches one expander after the other must select again.
constexpr uint32_t kExpanderBus = 0x4000000;
constexpr uint32_t kPanelBus = 0x8000000;
// Ampere scaled by ten to the minus three, so an excitation of 0.004 A is looked up in the current
// table as 4.
constexpr UnitCode kMilliAmpere = UNIT_AMPERE | UNIT_NEGATIVE_POWER | 3;

constexpr uint32_t kAiModeBridge = 5;
constexpr uint32_t kAiModeExcVoltMonitor = 11;
constexpr uint32_t kAiInputBrHalf = 5;
constexpr uint32_t kAiInputBrQuarter3W = 6;
constexpr uint32_t kAiInputBrQuarter4W = 7;
constexpr uint32_t kAiInputExcCur = 26;
constexpr uint32_t kAiInputExcVolt = 27;

// Range codes by node ID; the new layout adds 0x100 (the first pass).
constexpr uint32_t kRangeNew[] = {0x2000, 0, 0x3000, 0x1000, 0x7000, 0x5000, 0xB000, 0x9000};
// Indexed by the same node ID as kRangeNew and must keep the same length, because UpdateChannel
// checks the ID against the size of kRangeNew alone. Entry 0 also serves as the fallback for an
// unknown range.
constexpr uint32_t kRangeOld[] = {0x2000, 0, 0x2100, 0x1000, 0x3100, 0x1100, 0x3200, 0x1200};
// Set by UpdateChannel on the new layout and taken out again by the first write of
// PostUpdateChannel.
constexpr uint32_t kFirstPassBit = 0x100;
// The new layout knows five high-pass nodes and the old one four, so node 4 is valid on the new
// layout alone. Node 2 is 0x600 here and 0x800 in the old table.
constexpr uint32_t kHighPassNew[] = {0, 0x200, 0x600, 0xA00, 0xE00};
constexpr uint32_t kHighPassOld[] = {0, 0x400, 0x800, 0xC00};
// The codes fill bits 14 and 15. The new range codes reach into the same two bits (0x7000,
// 0xB000), which is why the new layout needs two passes.
constexpr uint32_t kLowPass[] = {0, 0x4000, 0x8000, 0xC000};
constexpr uint32_t kLowPassMask = 0xC000;
// Drops bits 8, 14 and 15 and keeps the others of the low 16, so 0x5104 becomes 0x1004 and has
// room for a low-pass code.
constexpr uint32_t kSecondPassMask = 0x3EFF;

constexpr uint32_t kExcitationSet = 0x10;
constexpr uint32_t kExcitationVoltage = 0x20;
constexpr uint32_t kQuarterBridge = 0x08;
constexpr uint32_t kNotSingleEnded = 0x04;

// The voltage DAC's fixed code for a current excitation outside the
// resistance mode, and the current DAC's code for a voltage excitation.
constexpr uint32_t kVoltageDacForCurrent = 0xAAAA;
constexpr uint32_t kCurrentDacForVoltage = 20000;

// Formats nothing unless the level is wanted, so callers pass the level they log the call with.
void Arguments(LogArgBuffer& args, int boardno, int channelno, int level)
{
    if (LogArgsWanted(level)) {
        args.AppendFormat(" int boardno = %d,", boardno);
        args.AppendFormat(" int channelno = %d,", channelno);
    }
}

// Has to pass before the board and channel records are indexed. The board is tested first, so two
// bad indices answer ERR_BOARD_NOT_FOUND.
int32_t CheckIndices(int boardno, int channelno)
{
    if (!IsBoardRecordIndex(boardno))
        return ERR_BOARD_NOT_FOUND;
    if (channelno < 0 || channelno >= kAiChannels)
        return ERR_AI_CHANNEL_NOT_VALID;
    return ERR_NONE;
}

// The layout by the base-board version: new above 10 (a missing entry
// reads as 0, the old layout).
int32_t NewLayout(int board, bool* isNew, const char* function)
{
    double version = 0.0;
    // The flag is set whatever the read answers, so a caller can go on after an error. The
    // comparison is strict: 10.0 is still the old layout, 10.1 the new one.
    const int32_t result = MergeStep(ERR_NONE, ReadBoardXmlDouble(board, "BoardInfo/BaseVersion", 1, &version), function);
    *isNew = version > 10.0;
    return result;
}

// The low-pass code of the channel's setting ORed into the word; nothing
// for "not used", 121412 for an unknown node.
int32_t LowPassBits(int board, int channel, uint32_t* word, const char* function)
{
    if (IsParamNotUsed(UpdaterRecord(board).channels.ai[channel].LPFilterVal))
        return ERR_NONE;
    // Starting at -1 sends a lookup that stores no ID into the error branch below instead of
    // picking code 0.
    int32_t id = -1;
    int32_t result = MergeStep(ERR_NONE, LowPassNodeId(board, channel, &id, function), function);
    // The code is ORed in, so the caller must have cleared bits 14 and 15 first. Node 2 adds
    // 0x8000.
    if (id >= 0 && id < static_cast<int32_t>(std::size(kLowPass)))
        *word |= kLowPass[id];
    else
        result = MergeStep(result, ERROR_AI_LPFILTER_VAL_NOT_VALID, function);
    return result;
}

ExcitationTableRule StgTable(bool voltage)
{
    // The paths are replaced for a voltage; for a current the struct's own defaults stay in place.
    ExcitationTableRule rule;
    if (voltage) {
        rule.nominalPath = "CalMethod/AI_ExcVoltage/Table/ID%i";
        rule.codePath = "BaseCal/AI%i/ExcVoltage/Table/ID%i";
    }
    // The search runs until an entry is missing; the cap only bounds a
    // document without end.
    rule.maxEntries = 1024;
    rule.lowRangeRule = false;
    rule.badEntry = ExcitationTableRule::BadEntry::StopSilently;
    return rule;
}

using DacWriter = int32_t (*)(int, uint32_t, uint32_t);

int32_t WriteTableDac(int board, int channel, float value, bool voltage, DacWriter writer, const char* function)
{
    const ExcitationDac dac = ExcitationTableDacValue(board, channel, value, 0.0f, StgTable(voltage));
    int32_t result = MergeStep(ERR_NONE, dac.result, function);
    // Without a valid code the DAC is not written and keeps its setting, while the result of the
    // lookup is still handed back.
    if (dac.valid)
        result = MergeStep(result, writer(board, static_cast<uint32_t>(channel), dac.code), function);
    return result;
}

// The excitation DACs and bits 4 and 5 of the word.
int32_t Excitation(int board, int channel, uint32_t* word, const char* function)
{
    const BOARD_AI_CHANNEL_PROP& ai = UpdaterRecord(board).channels.ai[channel];
    const uint32_t ch = static_cast<uint32_t>(channel);
    // In this mode both DACs go to 0 and the excitation setting is not looked at, so bits 4 and 5
    // stay clear.
    if (ai.Mode == kAiModeIEPE) {
        int32_t result = MergeStep(ERR_NONE, SPI_SetDAC8568_STG_V(board, ch, 0), function);
        return MergeStep(result, SPI_SetDAC8568_STG_I(board, ch, 0), function);
    }
    // An unused excitation leaves both DACs as they are and sets neither bit.
    if (IsParamNotUsed(ai.Excitation.Val))
        return ERR_NONE;
    *word |= kExcitationSet;
    const Scalar excitation(ai.Excitation);
    int32_t result = ERR_NONE;
    // The unit decides which DAC follows the calibration table. In both branches the other DAC is
    // written first and the table value last.
    if (excitation.IsConvertibleTo(UNIT_AMPERE)) {
        uint32_t voltageCode = kVoltageDacForCurrent;
        bool voltageValid = true;
        if (ai.Mode == kAiModeResistance) {
            const double amperes = excitation.ConvertTo(UNIT_AMPERE).Val;
            const double span = std::max(std::fabs(ai.HWRangeMin), std::fabs(ai.HWRangeMax));
            // With 4 mA and a range of -10 to 10 the sum is 0.2 + 10 + 2 = 12.2, which gives code
            // 53301. A sum of 15 gives 65535, the largest code the check lets through.
            const double code = std::trunc((50.0 * amperes + span + 2.0) * 4369.0);
            // Only a 16-bit code reaches the DAC (a range marker or a huge
            // range would not convert).
            voltageValid = std::isfinite(code) && code >= 0.0 && code <= 65535.0;
            // Converting a double outside the target's range is undefined in C++, so the cast
            // waits for the check. The 0 is a filler that the guard below keeps from the DAC.
            voltageCode = voltageValid ? static_cast<uint32_t>(code) : 0;
            if (!voltageValid)
                result = MergeStep(result, ERR_INTERNAL_ERROR, function);
        }
        if (voltageValid)
            result = MergeStep(result, SPI_SetDAC8568_STG_V(board, ch, voltageCode), function);
        // The current DAC is still set when the voltage code was refused; the refusal stays in the
        // merged result.
        const float mA = static_cast<float>(excitation.ConvertTo(kMilliAmpere).Val);
        result = MergeStep(result, WriteTableDac(board, channel, mA, false, SPI_SetDAC8568_STG_I, function), function);
    } else if (excitation.IsConvertibleTo(UNIT_VOLT)) {
        result = MergeStep(result, SPI_SetDAC8568_STG_I(board, ch, kCurrentDacForVoltage), function);
        const float volts = static_cast<float>(excitation.ConvertTo(UNIT_VOLT).Val);
        result = MergeStep(result, WriteTableDac(board, channel, volts, true, SPI_SetDAC8568_STG_V, function), function);
        *word |= kExcitationVoltage;
    } else {
        // Another unit writes no DAC; the case is logged and adds nothing to the result.
        ORVAN_LOG_ONCE(LOG_LEVEL_WARNING, function, "", "No UNIT Dec for STG Excitation found");
    }
    return result;
}

bool IsVoltageExcitation(const BOARD_AI_CHANNEL_PROP& ai)
{
    // The marker is tested before the unit, so an unused excitation does not count as a voltage
    // whatever unit it carries.
    return !IsParamNotUsed(ai.Excitation.Val) && Scalar(ai.Excitation).IsConvertibleTo(UNIT_VOLT);
}

// The connector-panel nibble of the channel (even channels' bits 0..3) and
// its shunt / bridge resistance result.
uint32_t PanelNibble(int board, const BOARD_AI_CHANNEL_PROP& ai, int32_t* error)
{
    // A missing entry reads as 0. The cast to float matters for the comparisons below: the
    // settings are floats, and a double such as 120.1 would not equal its float counterpart.
    auto property = [board](const char* path) {
        double value = 0.0;
        ReadBoardXmlDouble(board, path, 3, &value);
        return static_cast<float>(value);
    };
    // Stays 0 in bridge mode for a shunt type that is neither off nor internal, and for an
    // internal shunt with an unknown resistance.
    uint32_t shunt = 0;
    if (ai.Mode != kAiModeBridge || ai.ShuntType == static_cast<uint32_t>(KEYWORD_OFF)) {
        shunt = 0x0C;
    } else if (ai.ShuntType == kShuntInternal) {
        const Scalar resistance(ai.ShuntResistance);
        // A resistance whose unit does not convert to ohm is taken as a plain number of ohms.
        const float ohm = resistance.IsConvertibleTo(UNIT_OHM) ? static_cast<float>(resistance.ConvertTo(UNIT_OHM).Val)
                                                               : ai.ShuntResistance.Val;
        if (ohm == property("Variable/ShuntRes/ID0"))
            shunt = 0x08;
        else if (ohm == property("Variable/ShuntRes/ID1"))
            shunt = 0x04;
        else
            *error = ERROR_AI_SHUNTRESISTANCE_NOT_VALID;
    }
    uint32_t bridge = 0;
    // Zero is caught before the comparisons, where a missing entry, read as 0, would otherwise
    // match it.
    if (IsParamNotUsed(ai.BridgeResistance) || ai.BridgeResistance == 0.0f) {
        bridge = 0x03;
    } else if (ai.BridgeResistance == property("Variable/BridgeRes/ID0")) {
        bridge = 0;
    } else if (ai.BridgeResistance == property("Variable/BridgeRes/ID1")) {
        // The chain ends with the first error winning: an unknown bridge resistance does not
        // replace a shunt error found above.
        bridge = 0x02;
    } else if (*error == ERR_NONE) {
        *error = ERROR_AI_BRIDGERESISTANCE_NOT_VALID;
    }
    // The two halves use separate bits. An internal shunt equal to ID0 with a bridge equal to ID1
    // gives 0x08 | 0x02 = 0x0A.
    return shunt | bridge;
}

} // namespace

// Changes the record alone and reaches no hardware. The factor is 2 when the excitation voltage is
// monitored and 1 otherwise.
int32_t ChannelUpdateAI_7402_dSTG::UpdateChannelFactor(int boardno, int channelno)
{
    LogArgBuffer args;
    Arguments(args, boardno, channelno, LOG_DEVELOPER_DEBUG);
    ORVAN_LOG_SCOPE("paramupdateai::ChannelUpdateAI_7402_dSTG::UpdateChannelFactor", args.c_str());
    ORVAN_LOG(LOG_DEVELOPER_DEBUG, "Call");
    const int32_t checked = CheckIndices(boardno, channelno);
    if (checked != ERR_NONE)
        return checked;
    BOARD_AI_CHANNEL_PROP& ai = BoardProps[boardno].channels.ai[channelno];
    ai.ChannelFactor = ai.Mode == kAiModeExcVoltMonitor ? 2.0f : 1.0f;
    return ERR_NONE;
}

int32_t ChannelUpdateAI_7402_dSTG::UpdateChannelOffset(int boardno, int channelno)
{
    return SetChannelOffsetZero(boardno, channelno, true);
}

// Clears the low-pass bits of the caller's word and leaves its other bits. The code is added on
// the old layout alone; on the new one bits 14 and 15 carry the range in the first pass and
// PostUpdateChannel adds the filter.
int32_t ChannelUpdateAI_7402_dSTG::GetLPFPortExpanderVal(int boardno, int channelno, uint32_t* i2cval)
{
    const std::string name = std::string(kStg) + "::GetLPFPortExpanderVal";
    const char* function = name.c_str();
    LogArgBuffer args;
    Arguments(args, boardno, channelno, LOG_LEVEL_FUNC);
    if (LogArgsWanted(LOG_LEVEL_FUNC)) {
        if (i2cval)
            args.AppendFormat(" uint32* i2cval = %d (0x%p),", static_cast<int>(*i2cval), static_cast<void*>(i2cval));
        else
            args.AppendFormat(" uint32* i2cval = %s (0x%p),", "*NA*", static_cast<void*>(i2cval));
    }
    ORVAN_LOG_SCOPE(function, args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    if (!i2cval)
        return ERR_PARAM_INVALID;
    // Checked before the word is touched, so a bad index leaves the caller's value as it was.
    const int32_t checked = CheckIndices(boardno, channelno);
    if (checked != ERR_NONE)
        return checked;
    *i2cval &= ~kLowPassMask;
    bool isNew = false;
    int32_t result = NewLayout(boardno, &isNew, function);
    if (!isNew)
        result = MergeStep(result, LowPassBits(boardno, channelno, i2cval, function), function);
    return result;
}

// An old-layout channel with differential input, range node 5, no filters and no excitation gets
// 0x1100 | 0x04 = 0x1104. On the new layout the same settings give 0x5000 | 0x100 | 0x04 = 0x5104.
// An error in one part does not stop the write; it is merged into the answer.
int32_t ChannelUpdateAI_7402_dSTG::UpdateChannel(int boardno, int channelno)
{
    const std::string name = std::string(kStg) + "::UpdateChannel";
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

    // Built from zero, so no bit of an earlier setting survives in the word.
    uint32_t word = 0;
    int32_t result = MergeStep(ERR_NONE, GetLPFPortExpanderVal(boardno, channelno, &word), function);
    bool isNew = false;
    result = MergeStep(result, NewLayout(boardno, &isNew, function), function);

    if (!IsParamNotUsed(ai.HPFilterVal)) {
        _sValNode node{-1, NAN};
        result = MergeStep(result, GetHPFltValNode(boardno, channelno, &node), function);
        const uint32_t* codes = isNew ? kHighPassNew : kHighPassOld;
        // The bound follows the layout, since the two tables differ in length; an ID of -1 from a
        // failed lookup ends in the error branch.
        const int32_t count = isNew ? static_cast<int32_t>(std::size(kHighPassNew)) : static_cast<int32_t>(std::size(kHighPassOld));
        if (node.ID >= 0 && node.ID < count)
            word |= codes[node.ID];
        else
            result = MergeStep(result, ERROR_AI_HPFILTER_VAL_NOT_VALID, function);
    }

    result = MergeStep(result, Excitation(boardno, channelno, &word, function), function);
    if (ai.Mode == kAiModeBridge && ai.InputType == kAiInputBrQuarter4W && IsVoltageExcitation(ai))
        word |= kQuarterBridge;

    const int32_t panel = UpdateConPanel(boardno, channelno);
    if (panel > 0)
        result = MergeStep(result, panel, function);

    _sValNode range{-1, NAN};
    result = MergeStep(result, HwRangeNode(boardno, channelno, &range, function), function);
    const uint32_t* rangeCodes = isNew ? kRangeNew : kRangeOld;
    if (range.ID >= 0 && range.ID < static_cast<int32_t>(std::size(kRangeNew))) {
        word |= rangeCodes[range.ID];
    } else {
        // An unknown range still gets a code, that of node 0 (0x2000 in both tables), and the
        // error is reported beside it.
        word |= rangeCodes[0];
        result = MergeStep(result, ERROR_AI_RANGE_NOT_VALID, function);
    }
    if (isNew)
        word |= kFirstPassBit;

    // Must come before the switch, whose bridge case may take this bit out again.
    if (ai.InputType != kAiInputSE)
        word |= kNotSingleEnded;
    switch (ai.InputType) {
    case kAiInputShort:
        word |= 0x41;
        break;
    case kAiInputCalSource:
        word |= 0x82;
        break;
    case kAiInputBrHalf:
    case kAiInputBrQuarter3W:
    case kAiInputBrQuarter4W:
        // A bridge input without a high-pass sets bit 0 and keeps bit 2; with a high-pass both are
        // clear.
        if (IsParamNotUsed(ai.HPFilterVal) || ai.HPFilterVal == 0.0f)
            word |= 0x01;
        else
            word &= ~kNotSingleEnded;
        break;
    case kAiInputExcCur:
        word |= 0x83;
        result = MergeStep(result, i2c_generic::PCA9554::SetPCA9554(boardno, 1, kExpanderBus, 1, 0xE0), function);
        break;
    case kAiInputExcVolt:
        word |= 0xC1;
        break;
    default:
        break;
    }

    ChannelUpdateState& state = record.channelStates.ai[channelno];
    // Stored before the write and whatever its outcome, because PostUpdateChannel starts from this
    // value.
    state.HwShadow0 = word;
    // Assigned for both layouts, so a request left from an earlier update does not remain on an
    // old-layout board.
    state.PostUpdateNeeded = isNew ? 1 : 0;
    if (isNew)
        state.WaitMs = 1;
    // The clock source has to be selected before the expander is written; the write is tried even
    // if the selection reports an error.
    result = MergeStep(result, I2C_SetChnClkSource(boardno, kExpanderBus), function);
    return MergeStep(result, WriteChannelExpander(boardno, channelno, word, function), function);
}

// Second pass of the new layout, valid only after UpdateChannel has filled HwShadow0. From 0x5104
// it writes 0x5004, waits 1 ms, then writes 0x1004 with the low-pass code added, so 0x9004 for
// node 2. A later error replaces an earlier one here instead of being merged with it.
int32_t ChannelUpdateAI_7402_dSTG::PostUpdateChannel(int boardno, int channelno)
{
    const std::string name = std::string(kStg) + "::PostUpdateChannel";
    const char* function = name.c_str();
    LogArgBuffer args;
    Arguments(args, boardno, channelno, LOG_LEVEL_FUNC);
    ORVAN_LOG_SCOPE(function, args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    // The shadow is reached only for a board and channel the record has.
    const int32_t checked = CheckIndices(boardno, channelno);
    if (checked != ERR_NONE)
        return checked;
    ChannelUpdateState& state = UpdaterRecord(boardno).channelStates.ai[channelno];
    uint32_t word = state.HwShadow0;
    int32_t result = ERR_NONE;
    // Selects the bus again for both writes. An error of the write takes the place of one from the
    // selection.
    auto write = [&](uint32_t value) {
        const int32_t bus = I2C_SetChnClkSource(boardno, kExpanderBus);
        if (bus > 0)
            result = MergeStep(ERR_NONE, bus, function);
        const int32_t written = WriteChannelExpander(boardno, channelno, value, function);
        if (written > 0)
            result = written;
    };
    // Clears bit 8 while the range bits are still complete; the low-pass code may enter bits 14
    // and 15 only after the wait.
    write(word & ~kFirstPassBit);
    BoardInitClock()->SettleMs(boardno, 1);
    word &= kSecondPassMask;
    const int32_t lowPass = LowPassBits(boardno, channelno, &word, function);
    if (lowPass > 0)
        result = lowPass;
    // From here the shadow holds low-pass bits where the first pass had range bits, so another run
    // needs a fresh UpdateChannel before it.
    state.HwShadow0 = word;
    write(word);
    return result;
}

// Two neighbouring channels share one PCA9554 port, the even one in the low nibble and the odd one
// in the high nibble. The port is therefore read, changed in one half and written back.
int32_t ChannelUpdateAI_7402_dSTG::UpdateConPanel(int boardno, int channelno)
{
    const std::string name = std::string(kStg) + "::UpdateConPanel";
    const char* function = name.c_str();
    LogArgBuffer args;
    Arguments(args, boardno, channelno, LOG_LEVEL_FUNC);
    ORVAN_LOG_SCOPE(function, args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    const int32_t checked = CheckIndices(boardno, channelno);
    if (checked != ERR_NONE)
        return checked;
    int32_t result = ERR_NONE;
    std::string boardName;
    const int32_t named = ReadBoardNameItem(boardno, boardName);
    if (named > 0)
        result = MergeStep(ERR_NONE, named, function);
    // Boards without a connector panel (the OEM variant) have no switches.
    if (!board_model::Find(boardName)->aiBridgePanel)
        return result;
    const int32_t bus = I2C_SetChnClkSource(boardno, kPanelBus);
    if (bus > 0)
        result = MergeStep(ERR_NONE, bus, function);

    BOARD_PROP& record = UpdaterRecord(boardno);
    const BOARD_AI_CHANNEL_PROP& ai = record.channels.ai[channelno];
    ChannelUpdateState& state = record.channelStates.ai[channelno];
    // Kept apart from the bus errors and applied last, so a wrong resistance wins over them. The
    // nibble is still written, with the bits of the unmatched part at 0.
    int32_t resistance = ERR_NONE;
    const bool odd = (channelno & 1) != 0;
    const uint32_t nibble = PanelNibble(boardno, ai, &resistance) << (odd ? 4 : 0);
    // Both sides are the shifted form, so 0x0A of channel 5 is compared as 0xA0. An equal nibble
    // skips the port completely.
    if (nibble != state.HwShadow1) {
        const uint8_t pins = static_cast<uint8_t>(channelno / 2);
        uint8_t port = 0;
        const int32_t read = i2c_generic::PCA9554::GetPCA9554(boardno, pins, kPanelBus, 1, &port);
        if (read > 0) {
            // Without the port as it is, a write would change the other
            // channel's switches: the panel is left for the next update.
            result = MergeStep(ERR_NONE, read, function);
        } else {
            // Keeps the neighbour's half. With the port at 0x3C and 0xA0 for channel 5, 0x0C is
            // kept and 0xAC written to port 2.
            const uint8_t kept = static_cast<uint8_t>(port & (odd ? 0x0F : 0xF0));
            const int32_t written =
                i2c_generic::PCA9554::SetPCA9554(boardno, pins, kPanelBus, 1, static_cast<uint8_t>(nibble | kept));
            if (written > 0)
                result = MergeStep(ERR_NONE, written, function);
            else
                state.HwShadow1 = nibble;   // only a nibble the panel took is remembered
        }
    }
    if (resistance != ERR_NONE)
        result = MergeStep(ERR_NONE, resistance, function);
    return result;
}

} // namespace paramupdateai
