#pragma once
// The read side of the analog input items: one text per readable item from
// the channel's stored record, and the derived limits other parts ask for
// (the amplifier range of the stored settings, the widest range, the range
// widened by the offset limits, the channel features, the excitation unit
// of a range unit).

#include "Scalar.h"
#include "orvan_board_prop.h"

#include <cstdint>
#include <string>

// The text of an item from a channel's record.
using AiRender = std::string (*)(const BOARD_AI_CHANNEL_PROP&);

// 256 for a board outside 0..128, 120012 for a channel outside 0..31; else
// the record's text and 0.
int32_t GetAiItemText(AiRender render, int board, int channel, std::string& result);

template <AiRender Render>
int32_t GetAiItem_Str(int board, int channel, std::string& result)
{
    return GetAiItemText(Render, board, channel, result);
}

// The texts of the plain items.
namespace ai_render {
std::string Used(const BOARD_AI_CHANNEL_PROP& p);
std::string Mode(const BOARD_AI_CHANNEL_PROP& p);
// "10 V" for a symmetric range, "0..10 V" otherwise; the number alone
// without a unit.
std::string Range(const BOARD_AI_CHANNEL_PROP& p);
std::string RangeUnit(const BOARD_AI_CHANNEL_PROP& p);
std::string LPFilterVal(const BOARD_AI_CHANNEL_PROP& p);
std::string LPFilterType(const BOARD_AI_CHANNEL_PROP& p);
std::string LPFilterOrder(const BOARD_AI_CHANNEL_PROP& p);
std::string HPFilterVal(const BOARD_AI_CHANNEL_PROP& p);
std::string HPFilterType(const BOARD_AI_CHANNEL_PROP& p);
std::string HPFilterOrder(const BOARD_AI_CHANNEL_PROP& p);
std::string IIRFilterVal(const BOARD_AI_CHANNEL_PROP& p);
std::string IIRFilterType(const BOARD_AI_CHANNEL_PROP& p);
std::string IIRFilterOrder(const BOARD_AI_CHANNEL_PROP& p);
std::string InputType(const BOARD_AI_CHANNEL_PROP& p);
std::string Excitation(const BOARD_AI_CHANNEL_PROP& p);
std::string BridgeRes(const BOARD_AI_CHANNEL_PROP& p);
std::string ShuntType(const BOARD_AI_CHANNEL_PROP& p);
std::string ShuntResistance(const BOARD_AI_CHANNEL_PROP& p);
std::string PowerPeak(const BOARD_AI_CHANNEL_PROP& p);
std::string PowerContinous(const BOARD_AI_CHANNEL_PROP& p);
std::string SensorType(const BOARD_AI_CHANNEL_PROP& p);
std::string LinearisationTable(const BOARD_AI_CHANNEL_PROP& p);
std::string SensorRes0(const BOARD_AI_CHANNEL_PROP& p);
std::string AdcMode(const BOARD_AI_CHANNEL_PROP& p);
std::string AdcMaxSampleRate(const BOARD_AI_CHANNEL_PROP& p);

// The names the AI item table binds.
inline constexpr AiRender kUsed = Used;
inline constexpr AiRender kMode = Mode;
inline constexpr AiRender kRange = Range;
inline constexpr AiRender kRangeUnit = RangeUnit;
inline constexpr AiRender kLPFilterVal = LPFilterVal;
inline constexpr AiRender kLPFilterType = LPFilterType;
inline constexpr AiRender kLPFilterOrder = LPFilterOrder;
inline constexpr AiRender kHPFilterVal = HPFilterVal;
inline constexpr AiRender kHPFilterType = HPFilterType;
inline constexpr AiRender kHPFilterOrder = HPFilterOrder;
inline constexpr AiRender kIIRFilterVal = IIRFilterVal;
inline constexpr AiRender kIIRFilterType = IIRFilterType;
inline constexpr AiRender kIIRFilterOrder = IIRFilterOrder;
inline constexpr AiRender kInputType = InputType;
inline constexpr AiRender kExcitation = Excitation;
inline constexpr AiRender kBridgeRes = BridgeRes;
inline constexpr AiRender kShuntType = ShuntType;
inline constexpr AiRender kShuntResistance = ShuntResistance;
inline constexpr AiRender kPowerPeak = PowerPeak;
inline constexpr AiRender kPowerContinous = PowerContinous;
inline constexpr AiRender kSensorType = SensorType;
inline constexpr AiRender kLinearisationTable = LinearisationTable;
inline constexpr AiRender kSensorRes0 = SensorRes0;
inline constexpr AiRender kAdcMode = AdcMode;
inline constexpr AiRender kAdcMaxSampleRate = AdcMaxSampleRate;
} // namespace ai_render

int32_t GetChannelPropAiRange_Str(int board, int channel, std::string& result);
// The input offset in the range unit; 100010 when the range property of
// the mode has no "Unit", the offset-limit reader's answer when it fails.
int32_t GetChannelPropAiInputOffset_Str(int board, int channel, std::string& result);
// The weight of one ADC step at the board's AI resolution (771 for a
// resolution other than 16, 24 or 32 bits), and the range's centre.
int32_t GetChannelPropAiScaleValue_Str(int board, int channel, std::string& result);
int32_t GetChannelPropAiScaleOffset_Str(int board, int channel, std::string& result);

// The amplifier fields of the stored record from its logical range.
int32_t CalculateRangeForHW(int nBoardNo, int nChannelNo);

// The widest allowed range of the mode for pProp's range unit, into pProp
// (in that unit); 771 for a null record.
int32_t GetMaxRange(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP* pProp);

// pProp's range widened or narrowed by the range property's offset limits.
int32_t GetMaxOffsetRange(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP* pProp);

// True when the mode's "ChannelFeatures" list holds the feature.
bool IsChannelAIFeatureSupported(int nBoardNo, int nChannelNo, const char* szFeature);

// mA for a range in mV/mA or ohm, V for mV/V, else 0xFFFFFFFF.
UnitCode ExcitationUnitForRangeUnit(UnitCode rangeUnit);
