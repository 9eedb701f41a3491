/*
 * Updates the analog front ends of the 31xx boards over I2C. UpdateChannel gathers range, input
 * relay, filters and excitation into one word per channel, writes it to that channel's expander
 * and leaves it in the record's shadow. After a pause PostUpdateChannel takes the shadow, drops
 * the pulse bits and writes it again. Channel 0's word also carries bits for the whole board, so
 * finalizeUpdate repeats both steps for it. The l1b variant adds voltage excitation, an internal
 * shunt and a correction factor from the board's calibration document.
 */
#include "CalAccess.h"
#include "ChannelPropAi.h"
#include "ChannelUpdateAIModels.h"

#include "ApiErrorCodes.h"
#include "BoardInitClock.h"
#include "I2C_SPI.h"
#include "XMLBase.h"
#include "XMLSupport.h"
#include "logging.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"
#include "source_tag.h"

#include <boost/lexical_cast.hpp>
#include <boost/math/special_functions/round.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

ORVAN_SOURCE_TAG();

namespace paramupdateai {

namespace {

// The same address serves each channel's expander; the bus value decides which channel is reached.
constexpr uint8_t kExpanderAddress = 0x44;
// Bus for the devices that serve the whole board, in contrast to the per-channel buses from
// I2C_ChannelToClkSource.
constexpr uint32_t kBoardBus = 0x8000000;
constexpr uint8_t kExcitationDac = 2;
constexpr uint8_t kExcitationSwitch = 1;   // PCA9554 pins: bit n = voltage excitation of channel n
constexpr uint8_t kShuntSwitch = 3;        // PCA9554 pins: bit n = internal shunt of channel n
constexpr uint8_t kOutputRegister = 1;
// Used both for the time between a pulse and its end and for settling after the shunt switch.
constexpr uint32_t kWaitMs = 10;

// Indexed by the ID of the hardware range node, so the order must follow those IDs. Each word
// holds bit 18 or bit 19, which PostUpdateChannel clears again, while the lower bits stay on.
constexpr uint32_t kRangeWords[] = {0x84000, 0x82000, 0x81000, 0x81100, 0x81080, 0x44000, 0x42000,
                                    0x42100, 0x41100, 0x41080, 0x40080, 0x40040, 0x400C0, 0x430C0};

BOARD_PROP& Record(int board) { return UpdaterRecord(board); }

void Arguments(LogArgBuffer& args, int boardno, int channelno)
{
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int boardno = %d,", boardno);
        args.AppendFormat(" int channelno = %d,", channelno);
    }
}

// Both types take the input off the signal connector and onto the calibration bus.
bool IsShortOrCalSource(uint32_t type) { return type == kAiInputShort || type == kAiInputCalSource; }

// Unit conversion in floating point rarely hits a whole number, so 4.0004 still counts as 4 while
// 4.002 does not.
bool Near(double value, double target) { return std::fabs(value - target) < 1e-3; }

// The analog low-pass filter for the IIR corner when the value is "Auto".
float AutoLowPass(const IIRFilterSettings& settings)
{
    // With the digital filter bypassed there is no corner to follow, so the widest analog setting
    // is taken.
    if (settings.bypass)
        return 1000000.0f;
    const double f = settings.freq.f_low;
    // The analog corner stays at least three times above the digital one for corners up to 300000.
    // A corner of 5000 gives 30000 and 20000 gives 100000; a value exactly on a limit, such as
    // 10000, stays in the lower step and gives 30000.
    return f > 100000 ? 1000000.0f : f > 30000 ? 300000.0f : f > 10000 ? 100000.0f : f > 3000 ? 30000.0f : 10000.0f;
}

// The comparisons exclude the limits, so each nominal value lands in its own step: 300000 gives 0,
// 100000 gives 0x200, 30000 gives 0x400 and 10000 gives 0x600. A NaN fails each comparison and
// also ends at 0x600.
uint32_t LowPassBits(float value)
{
    if (value > 300000.0f)
        return 0x8000;
    if (value > 100000.0f)
        return 0;
    if (value > 30000.0f)
        return 0x200;
    if (value > 10000.0f)
        return 0x400;
    return 0x600;
}

// The whole text has to be a number: an empty string or one with a unit, such as "5 V", gives no
// value.
std::optional<double> ReadDouble(const std::string& text)
{
    try {
        return boost::lexical_cast<double>(text);
    } catch (const boost::bad_lexical_cast&) {
        return std::nullopt;
    }
}

// Reads the 8-bit output register of a board expander, changes bit n and
// writes it back; a failed read skips the write.
int32_t SwitchExpanderBit(int board, uint8_t pins, int bit, bool on, const char* function)
{
    uint8_t value = 0;
    int32_t result = MergeStep(ERR_NONE, i2c_generic::PCA9554::GetPCA9554(board, pins, kBoardBus, kOutputRegister, &value),
                               function);
    // Only a positive code stops here. After a mere warning the value read is used and the warning
    // stays in the result.
    if (result > 0)
        return result;
    // The other bits belong to other channels and must survive. Switching bit 2 on turns 0x11 into
    // 0x15, and switching it off turns that back into 0x11.
    value = on ? static_cast<uint8_t>(value | (1u << bit)) : static_cast<uint8_t>(value & ~(1u << bit));
    return MergeStep(result, i2c_generic::PCA9554::SetPCA9554(board, pins, kBoardBus, kOutputRegister, value), function);
}

// Writes a channel's front-end word to its TCA6424 on the channel's bus; the
// word is recorded for the developer's trace.
int32_t WriteFrontEnd(int board, uint32_t bus, uint32_t word, const char* function)
{
    if (LogRecordWanted(LOG_DEVELOPER_DEBUG)) {
        LogArgBuffer args;
        args.AppendFormat(" uint8 address = 0x%02X,", kExpanderAddress);
        args.AppendFormat(" uint32 bus = 0x%08X,", bus);
        args.AppendFormat(" uint32 value = 0x%06X,", word & 0xFFFFFFu);
        ORVAN_LOG_ONCE(LOG_DEVELOPER_DEBUG, function, args.c_str(), "TCA6424 output port");
    }
    return i2c_generic::Set_TCA6424_Data(board, kExpanderAddress, bus, word);
}

} // namespace

// This model has no correction of its own and resets the factor to one. The l1b variant replaces
// this step.
int32_t ChannelUpdateAI_31xx_xxx::UpdateChannelFactor(int boardno, int channelno)
{
    return SetChannelFactorOne(boardno, channelno, true);
}

int32_t ChannelUpdateAI_31xx_xxx::UpdateChannelOffset(int boardno, int channelno)
{
    return SetChannelOffsetZero(boardno, channelno, true);
}

// The coefficient base 0x200 belongs to this family; bypass and channel checks are done in the
// shared function.
int32_t ChannelUpdateAI_31xx_xxx::UpdateAiOrvanIIR(int board_no, int chn_no, const IIRFilterSettings& settings)
{
    const std::string function = std::string(Name()) + "::UpdateAiOrvanIIR";
    return StandardUpdateAiOrvanIIR(function.c_str(), 0x200, board_no, chn_no, settings);
}

// Only sets bits, so the caller must have cleared bits 2 and 3 first. 4 mA sets bit 3, 8 mA sets
// bit 2 and 12 mA sets both. Any other current leaves them clear and is only logged, without an
// error code.
void ChannelUpdateAI_31xx_xxx::ApplyExcitationCurrent(const BOARD_AI_CHANNEL_PROP& ai, uint32_t* word)
{
    const Scalar excitation(ai.Excitation);
    if (!excitation.IsConvertibleTo(UNIT_AMPERE)) {
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "paramupdateai::ChannelUpdateAI_31xx_xxx::UpdateChannel", "",
                       "Excitation Unit not convert able to mA?");
        return;
    }
    const double mA = excitation.ConvertTo(0x21003).Val;
    if (Near(mA, 4.0)) {
        *word |= 0x8;
    } else if (Near(mA, 8.0)) {
        *word |= 0x4;
    } else if (Near(mA, 12.0)) {
        *word |= 0xC;
    } else if (LogRecordWanted(LOG_LEVEL_DEBUG)) {
        LogArgBuffer value;
        value.AppendFormat(" float fExcitationCur = %f,", mA);
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "paramupdateai::ChannelUpdateAI_31xx_xxx::UpdateChannel", value.c_str(),
                       "Unsupported Exitation: ");
    }
}

int32_t ChannelUpdateAI_31xx_xxx::UpdateExcitation(int boardno, int channelno, uint32_t* word, const char*)
{
    const BOARD_AI_CHANNEL_PROP& ai = Record(boardno).channels.ai[channelno];
    *word &= ~0xCu;
    // A shorted input gets no excitation current, and neither does a channel whose excitation is
    // unset; the bits cleared above then stay clear.
    if (ai.InputType == kAiInputShort || IsParamNotUsed(ai.Excitation.Val))
        return ERR_NONE;
    ApplyExcitationCurrent(ai, word);
    return ERR_NONE;
}

// Steps that fail add their code to the result while the word is still completed and written. With
// range ID 0, single-ended input and the low-pass off, the word is 0x84000 + 0x2 + 0x8000 +
// 0x300000 = 0x38C002 before the port bits are applied.
int32_t ChannelUpdateAI_31xx_xxx::UpdateChannel(int boardno, int channelno)
{
    const std::string name = std::string(Name()) + "::UpdateChannel";
    const char* function = name.c_str();
    LogArgBuffer args;
    Arguments(args, boardno, channelno);
    ORVAN_LOG_SCOPE(function, args.c_str());
    BOARD_PROP& record = Record(boardno);
    if (channelno < 0 || channelno >= kAiChannels)
        return ERR_AI_CHANNEL_NOT_VALID;
    BOARD_AI_CHANNEL_PROP& ai = record.channels.ai[channelno];
    uint32_t word = 0;

    // The ID starts at -1, so a lookup that fills in nothing is caught by the range test below.
    _sValNode range{-1, NAN};
    const int32_t lookup = cal::GetCalAccess(boardno)->getHWRangeNode(boardno, channelno, cal::kHWRangeSourceRangeDef, range);
    // Only errors enter the result here; a negative code from the lookup is dropped.
    int32_t result = lookup > 0 ? MergeStep(ERR_NONE, lookup, function) : ERR_NONE;
    if (range.ID >= 0 && range.ID < static_cast<int32_t>(std::size(kRangeWords))) {
        word |= kRangeWords[range.ID];
    } else {
        // The first range stands in so that the word still holds a complete range setting, and the
        // error tells the caller that it is not the one asked for.
        word |= kRangeWords[0];
        result = MergeStep(result, ERROR_AI_RANGE_NOT_VALID, function);
    }

    // The input relay latches: bit 0 pulses it onto the calibration bus,
    // bit 1 back to the signal input. Every input type that measures the
    // input pulses it back, so a channel left on the bus by a check (or by
    // an earlier process) measures its input again after its next update.
    if (IsShortOrCalSource(ai.InputType)) {
        word |= 1;
    } else {
        word |= 2;
        // Types other than single-ended are noted in the log but measured through the signal input
        // all the same.
        if (ai.InputType != kAiInputSE)
            ORVAN_LOG(LOG_LEVEL_DEBUG, "Unknwon InputType");
    }

    IIRFilterSettings settings;
    result = MergeStep(result, orvan_iir::GetEffectiveIIRFilter(boardno, channelno, &settings), function);

    // The setting may hold a keyword marker in place of a frequency. Markers are compared as
    // integers, hence the conversion.
    const uint32_t lowPass = static_cast<uint32_t>(ai.LPFilterVal);
    // Off, unset and an inactive digital filter share the bit that LowPassBits gives for values
    // above 300000.
    if (IsParamNotUsed(lowPass) || lowPass == static_cast<uint32_t>(KEYWORD_OFF) || !settings.active) {
        word |= 0x8000;
    } else {
        const bool automatic = lowPass == static_cast<uint32_t>(KEYWORD_AUTO);
        if (automatic) {
            // The lookup below reads the record, so the record must hold a real frequency for a
            // moment. The value is set through the property function on a copy, and a failure
            // there is logged but does not enter the result.
            BOARD_AI_CHANNEL_PROP wanted = ai;
            wanted.LPFilterVal = AutoLowPass(settings);
            MergeStep(ERR_NONE, SetChannelPropAiLPFilterVal(boardno, channelno, wanted), function);
        }
        _sValNode node{-1, NAN};
        result = MergeStep(result, GetLPFltValNode(boardno, channelno, &node), function);
        // Without a matching node the lowest filter step is used.
        word |= node.ID >= 0 ? LowPassBits(node.fVal) : 0x600u;
        // Puts the keyword back, so the next update derives the filter from the digital corner of
        // that time and does not keep today's number.
        if (automatic)
            ai.LPFilterVal = MarkerFloat(KEYWORD_AUTO);
    }

    result = MergeStep(result, UpdateAiOrvanIIR(boardno, channelno, settings), function);

    if (!IsParamNotUsed(ai.HPFilterVal)) {
        _sValNode node{-1, NAN};
        result = MergeStep(result, GetHPFltValNode(boardno, channelno, &node), function);
        // Node 1 switches the high-pass on and node 0 leaves it off. Any other ID is an error,
        // including the -1 that remains after a failed lookup.
        if (node.ID == 1)
            word |= 0x800;
        else if (node.ID != 0)
            result = MergeStep(result, ERROR_AI_HPFILTER_VAL_NOT_VALID, function);
    }

    // Virtual step: the base class only sets current bits in the word, while the l1b variant may
    // also write a DAC and a switch.
    result = MergeStep(result, UpdateExcitation(boardno, channelno, &word, function), function);
    word |= 0x300000;

    // These two look at all channels of the board, because their outcome goes into channel 0's
    // word. Asking for both input types at once is reported as an error, yet the update continues.
    const bool anyShort = IsAnyChannelInputType(boardno, kAiInputShort);
    const bool anyCalSource = IsAnyChannelCalSource(boardno);
    if (anyShort && anyCalSource)
        result = MergeStep(result, ERR_INTERNAL_ERROR, function);

    // Channel 0 is written once with bits 22 and 23 clear and given time to settle. Then one of
    // them is set for the main write below: bit 22 if any channel wants the short or the
    // calibration source, bit 23 if none does.
    if (channelno == 0) {
        result = MergeStep(result,
                           WriteFrontEnd(boardno, I2C_ChannelToClkSource(0), word, function), function);
        BoardInitClock()->SettleMs(boardno, kWaitMs);
        word |= anyShort || anyCalSource ? 0x400000u : 0x800000u;
    }
    // The base front end has to wait for this hook, since the l1b variant switches the shunt here
    // and pauses before the channel's word goes out.
    result = MergeStep(result, UpdateBeforePortBits(boardno, channelno, function), function);
    result = MergeStep(result, I2C_SetPortBits(1, 1, &word), function);

    const uint32_t bus = I2C_ChannelToClkSource(channelno);
    // Leaves before the state is stored, so no completing step is requested for a channel without
    // a bus.
    if (bus == 0)
        return ERR_INVALID_CHANNEL_NO;
    result = MergeStep(result, WriteFrontEnd(boardno, bus, word, function), function);
    // Follows the output write, so the pins already hold their new levels when the direction takes
    // effect. IEPE mode differs from the others only in bits 20 and 21.
    result = MergeStep(result,
                       i2c_generic::Set_TCA6424_Direction(boardno, kExpanderAddress, bus,
                                                          ai.Mode == kAiModeIEPE ? 0x300000u : 0u),
                       function);
    // The shadow is taken after the port bits were applied, as PostUpdateChannel starts from
    // exactly what was written. The flag and the wait time make the update loop come back to this
    // channel.
    ChannelUpdateState& state = record.channelStates.ai[channelno];
    state.HwShadow0 = word;
    state.PostUpdateNeeded = 1;
    state.WaitMs = kWaitMs;
    return result;
}

// Completes what UpdateChannel began and must not run before it, since it works from the stored
// shadow and does not read the settings again, apart from the calibration source.
int32_t ChannelUpdateAI_31xx_xxx::PostUpdateChannel(int boardno, int channelno)
{
    const std::string name = std::string(Name()) + "::PostUpdateChannel";
    LogArgBuffer args;
    Arguments(args, boardno, channelno);
    ORVAN_LOG_SCOPE(name.c_str(), args.c_str());
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Call");
    BOARD_PROP& record = Record(boardno);
    if (channelno < 0 || channelno >= kAiChannels)
        return ERR_AI_CHANNEL_NOT_VALID;
    ChannelUpdateState& state = record.channelStates.ai[channelno];
    // Clears bits 0, 1, 18, 19, 22 and 23, which are the relay, range and board-wide pulses, and
    // keeps the rest. The word 0x38C002 becomes 0x30C000.
    uint32_t word = state.HwShadow0 & 0xFF33FFFCu;
    int32_t result = MergeStep(ERR_NONE, I2C_SetPortBits(1, 0, &word), name.c_str());
    // While any channel uses the calibration source, channel 0 holds both board-wide bits set; in
    // all other cases they stay cleared by the mask.
    if (channelno == 0 && IsAnyChannelCalSource(boardno))
        word |= 0xC00000;
    state.HwShadow0 = word;
    const uint32_t bus = I2C_ChannelToClkSource(channelno);
    if (bus == 0)
        return ERR_INVALID_CHANNEL_NO;
    return MergeStep(result, WriteFrontEnd(boardno, bus, word, name.c_str()), name.c_str());
}

// Repeats the update of channel 0 even if only another channel changed. If channel 5 was just set
// to the calibration source, channel 0's word would otherwise still hold the old board-wide bits.
int32_t ChannelUpdateAI_31xx_xxx::finalizeUpdate(int boardno)
{
    const std::string name = std::string(Name()) + "::finalizeUpdate";
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" int boardno = %d,", boardno);
    ORVAN_LOG_SCOPE(name.c_str(), args.c_str());
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Call");
    // Channel 0's board-wide bits follow the input types of the whole update.
    int32_t result = MergeStep(ERR_NONE, UpdateChannel(boardno, 0), name.c_str());
    // UpdateChannel sets this wait on its way out. The pause and the completing write are done
    // here because the update loop's own second pass is already over.
    const uint32_t wait = Record(boardno).channelStates.ai[0].WaitMs;
    if (wait > 0) {
        BoardInitClock()->SettleMs(boardno, wait);
        result = MergeStep(result, PostUpdateChannel(boardno, 0), name.c_str());
    }
    return result;
}

// --- The -6-L1B variants ----------------------------------------------------

int32_t ChannelUpdateAI_31xx_xxx_l1b::UpdateChannelFactor(int boardno, int channelno)
{
    // This also checks both indices, so the direct access to the record below is only reached with
    // valid ones.
    const int32_t result = SetChannelFactorOne(boardno, channelno, true);
    if (result != ERR_NONE)
        return result;
    BOARD_AI_CHANNEL_PROP& ai = BoardProps[boardno].channels.ai[channelno];
    // Only current measurement depends on the shunt's true value; the other modes keep the factor
    // of one set above.
    if (ai.Mode == kAiModeCurrent)
        ai.ChannelFactor = GetShuntCorrFactor(boardno, channelno);
    return ERR_NONE;
}

// Current excitation goes into the word as in the base class. Voltage excitation goes to a DAC
// output and a switch on the board bus, outside the word.
int32_t ChannelUpdateAI_31xx_xxx_l1b::UpdateExcitation(int boardno, int channelno, uint32_t* word, const char* function)
{
    const BOARD_AI_CHANNEL_PROP& ai = Record(boardno).channels.ai[channelno];
    *word &= ~0xCu;
    const bool notUsed = IsParamNotUsed(ai.Excitation.Val);
    const Scalar excitation(ai.Excitation);
    bool voltage = false;
    int32_t result = ERR_NONE;
    if (!notUsed) {
        if (excitation.IsConvertibleTo(UNIT_AMPERE)) {
            if (ai.InputType != kAiInputShort)
                ApplyExcitationCurrent(ai, word);
        } else if (excitation.IsConvertibleTo(UNIT_VOLT)) {
            voltage = true;
            ExcitationOutput out;
            const int32_t dac = GetExcitationDACValues_Volt(boardno, channelno, excitation, &out);
            result = MergeStep(result, dac, function);
            // The DAC is written only when a code was found, and there is one output for each of
            // channels 0 to 5.
            if (dac <= 0) {
                if (channelno >= 0 && channelno <= 5)
                    result = MergeStep(result,
                                       i2c_generic::DAC7678::SetDAC7678(boardno, kExcitationDac, kBoardBus, channelno,
                                                                        out.dacCode, true),
                                       function);
                else
                    result = MergeStep(result, ERR_INTERNAL_ERROR, function);
            }
        }
    }
    // The voltage switch is set after the DAC, so the output already has its level when it is
    // connected. Current excitation leaves the switch as it is.
    if (notUsed || voltage) {
        // Zero volts counts as off, so the switch opens instead of connecting an output at zero.
        const bool on = !notUsed && excitation.ConvertTo(UNIT_VOLT).Val != 0.0f;
        result = MergeStep(result, SwitchExpanderBit(boardno, kExcitationSwitch, channelno, on, function), function);
    }
    return result;
}

// Sets the channel's shunt bit by reading the expander, changing one bit and writing it back, so
// the shunts of other channels are kept. A failed read or an unknown shunt type returns before the
// write.
int32_t ChannelUpdateAI_31xx_xxx_l1b::UpdateBeforePortBits(int boardno, int channelno, const char* function)
{
    const uint32_t shunt = Record(boardno).channels.ai[channelno].ShuntType;
    uint8_t value = 0;
    int32_t result = MergeStep(ERR_NONE,
                               i2c_generic::PCA9554::GetPCA9554(boardno, kShuntSwitch, kBoardBus, kOutputRegister, &value),
                               function);
    if (result > 0)
        return result;
    const uint8_t bit = static_cast<uint8_t>(1u << channelno);
    // Only the internal shunt needs the switch. An external one, off and unset all open it.
    if (shunt == kShuntInternal)
        value |= bit;
    else if (shunt == kShuntExternal || shunt == static_cast<uint32_t>(KEYWORD_OFF) || IsParamNotUsed(shunt))
        value &= static_cast<uint8_t>(~bit);
    else
        return MergeStep(result, ERR_INTERNAL_ERROR, function);
    result = MergeStep(result, i2c_generic::PCA9554::SetPCA9554(boardno, kShuntSwitch, kBoardBus, kOutputRegister, value),
                       function);
    // The pause comes with each write, even if the bit did not change.
    BoardInitClock()->SettleMs(boardno, kWaitMs);
    return result;
}

// Finds the calibration method whose range covers the voltage, pairs its listed voltages with the
// channel's stored DAC codes, and interpolates between the two nearest points. The output is
// filled only on success.
int32_t ChannelUpdateAI_31xx_xxx_l1b::GetExcitationDACValues_Volt(int boardno, int channelno, Scalar excvu,
                                                                  ExcitationOutput* dacout)
{
    static constexpr const char* kFunction = "paramupdateai::ChannelUpdateAI_31xx_xxx_l1b::GetExcitationDACValues_Volt";
    LogArgBuffer args;
    Arguments(args, boardno, channelno);
    ORVAN_LOG_SCOPE(kFunction, args.c_str());
    if (!dacout || !excvu.IsConvertibleTo(UNIT_VOLT))
        return ERR_INTERNAL_ERROR;
    const double volts = excvu.ConvertTo(UNIT_VOLT).Val;
    const XmlDocumentPtr document = OrvanBoardMgr::Instance().getBoard(boardno)->getBaseE2PromXML().document;
    if (!document)
        return ERR_INTERNAL_ERROR;
    const pugi::xml_node root = document->document_element();
    std::vector<std::pair<double, double>> table;
    // Stays an error until a method and its channel data are both found, so leaving the loop early
    // needs no code of its own.
    int32_t result = ERR_INTERNAL_ERROR;
    pugi::xpath_node_set methods;
    try {
        methods = root.select_nodes("CalMethod/AI_ExcVoltage");
    } catch (const std::exception&) {
        return ERR_INTERNAL_ERROR;
    }
    for (const pugi::xpath_node& candidate : methods) {
        const pugi::xml_node method = candidate.node();
        if (method.type() != pugi::node_element || std::string(method.attribute("Unit").value()) != "V" ||
            !method.attribute("Tag"))
            continue;
        const pugi::xml_attribute min = method.attribute("Min");
        const pugi::xml_attribute max = method.attribute("Max");
        if (min && max) {
            // A bound that is no number does not select the method.
            const auto low = ReadDouble(min.value());
            const auto high = ReadDouble(max.value());
            // The lower bound is excluded and the upper one included, so with methods for 0 to 5
            // and 5 to 10, 5 V belongs to the first only. A method that lacks either bound is
            // accepted for any voltage.
            if (!low || !high || !(*low < volts && volts <= *high))
                continue;
        }
        int tag = -1;
        try {
            tag = boost::lexical_cast<int>(std::string(method.attribute("Tag").value()));
        } catch (const boost::bad_lexical_cast&) {
            continue;
        }
        if (tag == -1)
            break;
        const std::string path = "BaseCal/AI" + std::to_string(channelno) + "/ExcVoltage[@Tag ='" + std::to_string(tag) + "']";
        const pugi::xml_node values = SelectSingleNode(root, path);
        // The first method that fits decides. If the channel has no data for its tag, later
        // methods are not tried.
        if (!values)
            break;
        for (const pugi::xml_node child : method.children()) {
            if (child.type() != pugi::node_element || std::string(child.name()).rfind("ID", 0) != 0)
                continue;
            // Method and channel nodes are matched by element name: the voltage under ID2 goes
            // with the code under ID2.
            const pugi::xml_node code = values.child(child.name());
            const auto voltage = ReadDouble(xpugi::node_text(child));
            const auto dac = ReadDouble(xpugi::node_text(code));
            // A pair with an unreadable number or a code outside 16 bits is left out without an
            // error; the size test below catches a table that gets too short.
            if (code && voltage && dac && *dac >= 0.0 && *dac <= 65535.0)
                table.emplace_back(*voltage, std::trunc(*dac));
        }
        result = ERR_NONE;
        break;
    }
    ORVAN_LOG_RESULT(result);
    if (result != ERR_NONE)
        return result;
    if (table.size() < 2) {
        ORVAN_LOG(LOG_LEVEL_DEBUG, "Unable to interpolate CalPWM");
        return ERR_INTERNAL_ERROR;
    }
    // The points need not be in order in the document. The stable sort keeps document order among
    // equal voltages.
    std::stable_sort(table.begin(), table.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    size_t upper = 1;
    // Stops at the first point not below the voltage, or at the last one. With points at 1, 5 and
    // 10 V, 7 V uses the segment from 5 to 10, and 0.5 V extends the one from 1 to 5.
    while (upper + 1 < table.size() && table[upper].first < volts)
        ++upper;
    const auto& [x0, y0] = table[upper - 1];
    const auto& [x1, y1] = table[upper];
    // Two points at the same voltage give no slope.
    if (x1 == x0)
        return ERR_INTERNAL_ERROR;
    const double code = y0 + (volts - x0) * (y1 - y0) / (x1 - x0);
    dacout->excitation = excvu;
    // Rounded to the nearest code, then limited, because extrapolation may leave the 16-bit range.
    // Between (5 V, 1000) and (10 V, 2000), 7 V gives 1000 + 2 x 1000 / 5 = 1400.
    dacout->dacCode = static_cast<uint32_t>(std::clamp(boost::math::round(code), 0.0, 65535.0));
    return ERR_NONE;
}

// Returns the stored correction of the internal shunt, or 1.0 whenever something is missing, so a
// caller can multiply by it without a check but cannot see that the lookup failed.
float GetShuntCorrFactor(int boardno, int channelno)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_LEVEL_FUNC)) {
        args.AppendFormat(" int boardno = %d,", boardno);
        args.AppendFormat(" int channelno = %d,", channelno);
    }
    ORVAN_LOG_SCOPE("GetShuntCorrFactor", args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    OrvanBoard* board = OrvanBoardMgr::Instance().getBoard(boardno);
    const BOARD_PROP* record = board->getBoardRecord();
    float factor = 1.0f;
    if (!record || channelno < 0 || channelno >= kAiChannels)
        return factor;
    const BOARD_AI_CHANNEL_PROP& ai = record->channels.ai[channelno];
    const XmlDocumentPtr document = board->getBaseE2PromXML().document;
    if (ai.ShuntType != kShuntInternal || !document)
        return factor;
    const pugi::xml_node root = document->document_element();
    // The resistance is brought to its base unit first, so that settings in different units are
    // compared alike with the calibration list.
    const float ohm = Scalar(ai.ShuntResistance).ToBaseUnit().Val;
    _sValNode node{-1, NAN};
    if (FindValNodeUnder(ohm, root, "CalMethod/ShuntRes", &node) != ERR_NONE || node.ID < 0)
        return factor;
    // The ID found in the common method list selects the channel's own entry: channel 2 with ID 3
    // reads BaseCal/AI2/ShuntRes/ID3/CorrFactor.
    const std::string path =
        "BaseCal/AI" + std::to_string(channelno) + "/ShuntRes/ID" + std::to_string(node.ID) + "/CorrFactor";
    const pugi::xml_node value = SelectSingleNode(root, path);
    if (!value)
        return factor;
    try {
        factor = boost::lexical_cast<float>(xpugi::node_text(value));
    } catch (const boost::bad_lexical_cast&) {
        return 1.0f;
    }
    return factor;
}

} // namespace paramupdateai
