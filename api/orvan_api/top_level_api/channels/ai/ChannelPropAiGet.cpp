#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "ChannelPropAiGet.h"

#include "AiRangeChecks.h"
#include "AmplifierRange.h"
#include "ApiErrorCodes.h"
#include "Board.h"
#include "ChannelPropAi.h"
#include "ChannelPropSupport.h"
#include "logging.h"
#include "orvan_board_mgr.h"

#include <cmath>
#include <sstream>

namespace {


const BOARD_AI_CHANNEL_PROP& Stored(int board, int channel) { return BoardProps[board].channels.ai[channel]; }

// A value with unit: the number and the unit name when the unit is valid,
// else the number alone.
std::string FormatAiValueUnit(const VALUEUNIT& value)
{
    const Scalar scalar(value);
    if (!scalar.IsValid())
        return FormatAiValue(value.Val);
    std::ostringstream text;
    scalar.Print(text);
    return text.str();
}

std::string FormatAiUnsigned(uint32_t value)
{
    return IsParamNotUsed(value) ? std::string(common_names::ParamNotUsed) : std::to_string(value);
}

std::string Name(uint32_t value, int32_t category) { return ChannelPropAiValueName(value, category); }

// The range property of the channel's mode for a range unit (the shared
// empty property when there is none).
const Prop::Property& RangePropertyFor(int board, int channel, UnitCode unit)
{
    return Prop::findChannelModePropertyByUnit(GetBoardModel(board), channel, CHANNEL_TYPE_AI,
                                               airangechecks::ModeName(board, channel), "range", unit);
}

void LogRange(const char* function, const BOARD_AI_CHANNEL_PROP& p)
{
    if (!LogRecordWanted(LOG_LEVEL_DEBUG))
        return;
    char text[96];
    FormatString(text, sizeof text, "RangeMin = %f, RangeMax = %f", p.RangeMin, p.RangeMax);
    ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, function, "", text);
}

} // namespace

int32_t GetAiItemText(AiRender render, int board, int channel, std::string& result)
{
    const int32_t rc = CheckAiChannel(board, channel);
    if (rc != ERR_NONE)
        return rc;
    result = render(Stored(board, channel));
    return ERR_NONE;
}

namespace ai_render {

std::string Used(const BOARD_AI_CHANNEL_PROP& p) { return Name(p.Used, ai_category::Used); }
std::string Mode(const BOARD_AI_CHANNEL_PROP& p) { return Name(p.Mode, ai_category::Mode); }

std::string Range(const BOARD_AI_CHANNEL_PROP& p)
{
    // Without a valid unit (the defaults leave 0xFFFF0000 when the mode has
    // no range, a marker range carries 0xFFFF0001) the number stands alone,
    // so that "PARAM_NOT_USED" reads as the marker's name.
    if (!Scalar(p.RangeMax, p.RangeUnit).IsValid())
        return FormatAiValue(p.RangeMax);
    if (LogRecordWanted(LOG_LEVEL_DEBUG)) {
        char text[128];
        FormatString(text, sizeof text, "VALUEUNIT vuHigh = {%f, 0x%08X}, VALUEUNIT vuLow = {%f, 0x%08X}", p.RangeMax,
                     p.RangeUnit, p.RangeMin, p.RangeUnit);
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "GetChannelPropAiRange_Str", "", text);
    }
    const std::string high = FormatAiValue(p.RangeMax);
    const std::string low = FormatAiValue(p.RangeMin);
    const std::string unit = UnitCodeToName(p.RangeUnit);
    const auto magnitude = [](const std::string& text) {
        const auto number = ScanFloatPrefix(text.c_str());
        return number ? std::fabs(*number) : -1.0f;
    };
    if (magnitude(high) == magnitude(low))
        return high + " " + unit;
    return low + ".." + high + " " + unit;
}

std::string RangeUnit(const BOARD_AI_CHANNEL_PROP& p) { return UnitCodeToName(p.RangeUnit); }
std::string LPFilterVal(const BOARD_AI_CHANNEL_PROP& p) { return FormatAiValue(p.LPFilterVal); }
std::string LPFilterType(const BOARD_AI_CHANNEL_PROP& p) { return Name(p.LPFilterType, ai_category::LPFilterType); }
std::string LPFilterOrder(const BOARD_AI_CHANNEL_PROP& p) { return FormatAiValue(p.LPFilterOrder); }
std::string HPFilterVal(const BOARD_AI_CHANNEL_PROP& p) { return FormatAiValue(p.HPFilterVal); }
std::string HPFilterType(const BOARD_AI_CHANNEL_PROP& p) { return Name(p.HPFilterType, ai_category::HPFilterType); }
std::string HPFilterOrder(const BOARD_AI_CHANNEL_PROP& p) { return FormatAiValue(p.HPFilterOrder); }
std::string IIRFilterVal(const BOARD_AI_CHANNEL_PROP& p) { return FormatAiValue(p.IIRFilterVal); }
std::string IIRFilterType(const BOARD_AI_CHANNEL_PROP& p) { return Name(p.IIRFilterType, ai_category::IIRFilterType); }
std::string IIRFilterOrder(const BOARD_AI_CHANNEL_PROP& p) { return FormatAiValue(p.IIRFilterOrder); }
std::string InputType(const BOARD_AI_CHANNEL_PROP& p) { return Name(p.InputType, ai_category::InputType); }

std::string Excitation(const BOARD_AI_CHANNEL_PROP& p)
{
    const std::string value = FormatAiValue(p.Excitation.Val);
    if (IsParamNotUsed(p.Excitation.Val))
        return value;
    return value + " " + UnitCodeToName(p.Excitation.Unit);
}

std::string BridgeRes(const BOARD_AI_CHANNEL_PROP& p) { return FormatAiValue(p.BridgeResistance); }
std::string ShuntType(const BOARD_AI_CHANNEL_PROP& p) { return Name(p.ShuntType, ai_category::ShuntType); }
std::string ShuntResistance(const BOARD_AI_CHANNEL_PROP& p) { return FormatAiValueUnit(p.ShuntResistance); }
std::string PowerPeak(const BOARD_AI_CHANNEL_PROP& p) { return FormatAiValueUnit(p.PowerPeak); }
std::string PowerContinous(const BOARD_AI_CHANNEL_PROP& p) { return FormatAiValueUnit(p.PowerContinous); }
std::string SensorType(const BOARD_AI_CHANNEL_PROP& p) { return Name(p.SensorType, ai_category::SensorType); }
std::string LinearisationTable(const BOARD_AI_CHANNEL_PROP& p)
{
    return Name(p.LinearisationTable, ai_category::LinearisationTable);
}
std::string SensorRes0(const BOARD_AI_CHANNEL_PROP& p) { return FormatAiValueUnit(p.SensorRes0); }
std::string AdcMode(const BOARD_AI_CHANNEL_PROP& p) { return FormatAiUnsigned(p.AdcMode); }
std::string AdcMaxSampleRate(const BOARD_AI_CHANNEL_PROP& p) { return FormatAiUnsigned(p.AdcMaxSampleRate); }

} // namespace ai_render

int32_t GetChannelPropAiRange_Str(int board, int channel, std::string& result)
{
    return GetAiItemText(ai_render::Range, board, channel, result);
}

int32_t GetChannelPropAiInputOffset_Str(int board, int channel, std::string& result)
{
    const int32_t rc = CheckAiChannel(board, channel);
    if (rc != ERR_NONE)
        return rc;
    const BOARD_AI_CHANNEL_PROP& p = Stored(board, channel);
    const Prop::Property& range = RangePropertyFor(board, channel, p.RangeUnit);
    if (!Prop::getAttribute(&range.attributes, "Unit"))
        return ERR_INTERNAL_ERROR;
    // The limits of the range element are read as the setter reads them; a
    // range property whose limits cannot be read gives no text.
    const auto element = Prop::findNearestElement(range.elements, Prop::Attribute(p.RangeMax));
    const Prop::AttributeList empty;
    OffsetLimits limits;
    const int32_t read =
        ReadOffsetLimits(&limits, &range.attributes, element != range.elements.end() ? &element->attributes : &empty);
    if (read != ERR_NONE)
        return read;
    if (const char* marker = MarkerName(p.InputOffset)) {
        result = marker;
        return ERR_NONE;
    }
    const Scalar offset = Scalar(p.InputOffset, p.RangeUnit & UNIT_QUANTITY_MASK).ConvertTo(p.RangeUnit);
    result = FormatAiValue(offset.Val) + " " + UnitCodeToName(p.RangeUnit);
    return ERR_NONE;
}

int32_t GetChannelPropAiScaleValue_Str(int board, int channel, std::string& result)
{
    const int32_t rc = CheckAiChannel(board, channel);
    if (rc != ERR_NONE)
        return rc;
    double divisor = 0.0;
    switch (BoardProps[board].AcqProp.ResolutionAI) {
    case 16:
        divisor = 65535.0;
        break;
    case 24:
        divisor = 16777215.0;
        break;
    case 32:
        divisor = static_cast<double>(4294967295.0f);
        break;
    default:
        result.clear();
        return ERR_INVALID_VALUE;
    }
    const BOARD_AI_CHANNEL_PROP& p = Stored(board, channel);
    result = FormatAiValue((static_cast<double>(p.RangeMax) - p.RangeMin) / divisor);
    return ERR_NONE;
}

int32_t GetChannelPropAiScaleOffset_Str(int board, int channel, std::string& result)
{
    const int32_t rc = CheckAiChannel(board, channel);
    if (rc != ERR_NONE)
        return rc;
    const BOARD_AI_CHANNEL_PROP& p = Stored(board, channel);
    result = FormatAiValue(p.RangeMax - (p.RangeMax - p.RangeMin) * 0.5f);
    return ERR_NONE;
}

int32_t CalculateRangeForHW(int nBoardNo, int nChannelNo)
{
    const int32_t rc = CheckAiChannel(nBoardNo, nChannelNo);
    if (rc != ERR_NONE)
        return rc;
    const int32_t answer = amplifierrange::LogicalRangeToAmplifierRange(
        nBoardNo, nChannelNo, BoardProps[nBoardNo].channels.ai[nChannelNo]);
    LogResultCode(answer, s_SourceTag, "CalculateRangeForHW");
    return answer;
}

int32_t GetMaxRange(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP* pProp)
{
    const int32_t rc = CheckAiChannel(nBoardNo, nChannelNo);
    if (rc != ERR_NONE)
        return rc;
    if (!pProp)
        return ERR_INVALID_VALUE;
    const Prop::Property& range = RangePropertyFor(nBoardNo, nChannelNo, pProp->RangeUnit);
    const Prop::Attribute* unitAttribute = Prop::getAttribute(&range.attributes, "Unit");
    if (!unitAttribute)
        return ERR_NONE;
    const auto max = Prop::findMaxElement(range.elements);
    if (max == range.elements.end()) {
        pProp->RangeMax = 0.0f;
        pProp->RangeMin = 0.0f;
    } else {
        float high = 0.0f, low = 0.0f;
        if (Prop::isRange(max->value)) {
            std::tie(high, low) = max->value.getRange();
        } else {
            high = std::fabs(max->value.toFloat());
            low = -high;
        }
        const UnitCode unit = UnitCodeFromName(unitAttribute->toString());
        pProp->RangeMax = Scalar(high, unit).ConvertTo(pProp->RangeUnit).Val;
        pProp->RangeMin = Scalar(low, unit).ConvertTo(pProp->RangeUnit).Val;
    }
    LogRange("GetMaxRange", *pProp);
    return ERR_NONE;
}

int32_t GetMaxOffsetRange(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP* pProp)
{
    const int32_t rc = CheckAiChannel(nBoardNo, nChannelNo);
    if (rc != ERR_NONE)
        return rc;
    if (!pProp)
        return ERR_INVALID_VALUE;
    const Prop::Property& range = RangePropertyFor(nBoardNo, nChannelNo, pProp->RangeUnit);
    if (!Prop::getAttribute(&range.attributes, "Unit"))
        return ERR_NONE;
    const float half = std::fabs(std::fabs(pProp->RangeMax) - std::fabs(pProp->RangeMin)) * 0.5f;
    OffsetLimits limits;
    const Prop::AttributeList noElement;
    const int32_t read = ReadOffsetLimits(&limits, &range.attributes, &noElement);
    const float e = limits.MaxInputOffset / 100.0f;
    const float m = limits.MinInputOffset;
    const float max = pProp->RangeMax, min = pProp->RangeMin;
    float newMax = 0.0f;
    if (max > 0.0f)
        newMax = e * max;
    else if (max == 0.0f)
        newMax = -min * e;
    else
        newMax = e * half + max;
    float newMin = 0.0f;
    if (min < 0.0f)
        newMin = std::fabs(m) / 100.0f * min;
    else if (min == 0.0f)
        newMin = (-newMax / e) * std::fabs(m) / 100.0f;
    else
        newMin = m / 100.0f * half + min;
    pProp->RangeMax = newMax;
    pProp->RangeMin = newMin;
    LogRange("GetMaxOffsetRange", *pProp);
    return read;
}

bool IsChannelAIFeatureSupported(int nBoardNo, int nChannelNo, const char* szFeature)
{
    if (CheckAiChannel(nBoardNo, nChannelNo) != ERR_NONE)
        return false;
    const Prop::Property* features = Prop::findChannelModeProperty(
        GetBoardModel(nBoardNo), nChannelNo, CHANNEL_TYPE_AI, airangechecks::ModeName(nBoardNo, nChannelNo), "ChannelFeatures");
    if (!features) {
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "IsChannelAIFeatureSupported", "", "Mode not found");
        return false;
    }
    return szFeature && Prop::indexOfElement(features->elements, Prop::Attribute(szFeature)) >= 0;
}

UnitCode ExcitationUnitForRangeUnit(UnitCode rangeUnit)
{
    switch (rangeUnit & UNIT_QUANTITY_MASK) {
    case UNIT_MV_PER_MA:
    case UNIT_OHM:
        return 0x21003;
    case UNIT_MV_PER_V:
        return UNIT_VOLT;
    default:
        return 0xFFFFFFFFu;
    }
}
