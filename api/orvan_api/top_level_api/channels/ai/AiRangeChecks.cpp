/*
 * Checks an AI channel's range, offsets and amplifier range against the limits of a range
 * property, and corrects or reports what lies outside. FindRangeProp supplies the property for the
 * channel's current mode; one without a "Unit" attribute stands for "no range" and is answered
 * with ERROR_AI_RANGE_NOT_VALID. SelectRangeLimits picks the limits that fit the range, and the
 * offset and amplifier checks compare against them. Offsets are percentages of half the range
 * span. Corrections go into the caller's records and are answered as warnings, so a later check
 * works on the corrected range.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "AiRangeChecks.h"

#include "ApiErrorCodes.h"
#include "Board.h"
#include "ChannelPropAi.h"
#include "ChannelPropSupport.h"
#include "logging.h"
#include "orvan_board_mgr.h"

#include <cmath>
#include <limits>

namespace {

const Prop::Attribute* UnitAttribute(const Prop::Property& property)
{
    return Prop::getAttribute(&property.attributes, "Unit");
}

UnitCode PropertyUnit(const Prop::Property& property)
{
    const Prop::Attribute* unit = UnitAttribute(property);
    return unit ? UnitCodeFromName(unit->toString()) : UNIT_NONE;
}

// The first of the two lists that holds the name (ignoring case).
const Prop::Attribute* FindLimit(const Prop::AttributeList& element, const Prop::AttributeList& property,
                                 const char* name)
{
    if (const Prop::Attribute* a = Prop::findAttributeNoCase(element, name))
        return a;
    return Prop::findAttributeNoCase(property, name);
}

// An amplifier limit with its unit, in the base unit; the field is kept
// without a valid unit.
void ReadAmplifierLimit(float& field, const Prop::AttributeList& element, const Prop::AttributeList& property,
                        const char* name, const char* unitName)
{
    const Prop::Attribute* value = FindLimit(element, property, name);
    const Prop::Attribute* unitText = FindLimit(element, property, unitName);
    const UnitCode unit = unitText ? UnitCodeFromName(unitText->toString()) : UNIT_NONE;
    if (unit == UNIT_NONE || unit == UNIT_KEYWORD)
        return;
    // A valid unit without a value stores 0, whereas a missing unit leaves the field alone. With a
    // limit of 10 and a unit of mV the field becomes 0.01.
    field = Scalar(value ? value->toFloat() : 0.0f, unit).ToBaseUnit().Val;
}

float HalfSpan(const BOARD_AI_CHANNEL_PROP& prop) { return std::fabs((prop.RangeMax - prop.RangeMin) * 0.5f); }

// The total offset of AiChnProp's range with settings' input offset.
float TotalOffset(const BOARD_AI_CHANNEL_PROP& AiChnProp, const BOARD_AI_CHANNEL_PROP& settings)
{
    return airangechecks::OutputOffsetPercent(AiChnProp) + airangechecks::InputOffsetPercent(AiChnProp, settings);
}

} // namespace

// Limits given for a single range element win over those of the whole property. An offset limit
// found in neither becomes 0, which allows no offset at all, while the amplifier limits keep what
// the caller had in them.
int32_t ReadOffsetLimits(OffsetLimits* limits, const Prop::AttributeList* property,
                         const Prop::AttributeList* element)
{
    if (!limits || !property || !element)
        return ERR_PARAM_INVALID;
    struct Field {
        float OffsetLimits::*field;
        const char* name;
    };
    static constexpr Field kOffsets[] = {
        {&OffsetLimits::MinInputOffset, "MinInputOffset"},   {&OffsetLimits::MaxInputOffset, "MaxInputOffset"},
        {&OffsetLimits::MinOutputOffset, "MinOutputOffset"}, {&OffsetLimits::MaxOutputOffset, "MaxOutputOffset"},
        {&OffsetLimits::MinTotalOffset, "MinTotalOffset"},   {&OffsetLimits::MaxTotalOffset, "MaxTotalOffset"},
    };
    for (const Field& f : kOffsets) {
        const Prop::Attribute* a = FindLimit(*element, *property, f.name);
        limits->*f.field = a ? a->toFloat() : 0.0f;
    }
    ReadAmplifierLimit(limits->AmplRangeMin, *element, *property, "AmplRangeMin", "AmplRangeMinUnit");
    ReadAmplifierLimit(limits->AmplRangeMax, *element, *property, "AmplRangeMax", "AmplRangeMaxUnit");
    return ERR_NONE;
}

namespace airangechecks {

const char* ModeName(int board, int channel) { return GetChannelModeName(BoardProps[board], channel, CHANNEL_TYPE_AI); }

// The input offset is held in the base unit even when the range has a prefix: masking RangeUnit
// drops the prefix, so with a range in mV the offset still counts in V. A value that MarkerName
// recognises is no real offset and counts as zero.
Scalar InputOffsetValue(const BOARD_AI_CHANNEL_PROP& prop)
{
    const UnitCode base = prop.RangeUnit & UNIT_QUANTITY_MASK;
    if (MarkerName(prop.InputOffset))
        return Scalar(0.0f, base);
    return Scalar(prop.InputOffset, base);
}

Prop::Property FindRangeProp(int board, int channel, const BOARD_AI_CHANNEL_PROP& AiChnProp)
{
    OrvanBoardMgr::Instance();
    // Both indices must be checked before ModeName uses the board index on BoardProps. The empty
    // property returned here has no "Unit", which the later checks recognise.
    if (board < 0 || board >= kBoardRecordCount || channel < 0 || channel >= kAiChannels)
        return Prop::Property();
    const Prop::Property& property = Prop::findChannelModePropertyByUnit(
        GetBoardModel(board), channel, CHANNEL_TYPE_AI, ModeName(board, channel), "range", AiChnProp.RangeUnit);
    if (!UnitAttribute(property)) {
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "airangechecks::FindRangeProp", "",
                       "Unable to obtain 'Unit'-Attribute; No Range found?");
        return Prop::Property();
    }
    // Converting a zero is only a probe for whether the two units measure the same quantity; its
    // value is not used.
    if (!Scalar(0.0f, AiChnProp.RangeUnit).ConvertTo(PropertyUnit(property)).IsValid()) {
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "airangechecks::FindRangeProp", "", "Units do not match");
        return Prop::Property();
    }
    return property;
}

int32_t SelectRangeLimits(const Prop::Property& rangeProp, const BOARD_AI_CHANNEL_PROP& AiChnProp,
                          OffsetLimits& limits)
{
    if (!UnitAttribute(rangeProp))
        return ERROR_AI_RANGE_NOT_VALID;
    // The end further from zero chooses the element, so a range of -5 to 10 V is looked up as 10,
    // converted to the property's unit.
    const float magnitude = std::max(std::fabs(AiChnProp.RangeMin), std::fabs(AiChnProp.RangeMax));
    const Scalar wanted = Scalar(magnitude, AiChnProp.RangeUnit).ConvertTo(PropertyUnit(rangeProp));
    if (!wanted.IsValid())
        return ERROR_AI_RANGE_NOT_VALID;
    const auto element = Prop::findNearestElement(rangeProp.elements, Prop::Attribute(wanted.Val));
    const Prop::AttributeList empty;
    // Cleared first because ReadOffsetLimits skips amplifier limits without a valid unit, and
    // values from an earlier selection would otherwise survive. Without a matching element the
    // empty list leaves just the property's own limits.
    limits = OffsetLimits();
    return ReadOffsetLimits(&limits, &rangeProp.attributes,
                            element != rangeProp.elements.end() ? &element->attributes : &empty);
}

// Clamps in the property's unit but answers in the caller's, so the result can go straight back
// into a record whose unit is unchanged. *out is written only when the answer is ERR_NONE or
// WARNING_AI_RANGE_ADJUSTED.
int32_t ClampToRangeProp(const Prop::Property& rangeProp, float value, UnitCode unit, Scalar* out)
{
    if (!UnitAttribute(rangeProp) || !out)
        return ERROR_AI_RANGE_NOT_VALID;
    const UnitCode propertyUnit = PropertyUnit(rangeProp);
    const Scalar converted = Scalar(value, unit).ConvertTo(propertyUnit);
    if (!converted.IsValid())
        return ERROR_AI_RANGE_NOT_VALID;
    float clamped = converted.Val;
    switch (ClampToProgRange(nullptr, &clamped, converted.Val, rangeProp)) {
    case 0:
        *out = Scalar(value, unit);
        return ERR_NONE;
    case 10:
    case 11:
        *out = Scalar(clamped, propertyUnit).ConvertTo(unit);
        return WARNING_AI_RANGE_ADJUSTED;
    case -99:
        return ERROR_AI_RANGE_NOT_VALID;
    default:
        return ERR_INTERNAL_ERROR;
    }
}

// Accepts a range in two steps: first as one of the listed elements, which leaves the record
// untouched, then, if the property has a programmable range, by clamping each end on its own. A
// range of -10000 to 10000 mV against a property in V is looked up as the pair 10, -10.
int32_t testRangeLimits(const Prop::Property& rangeProp, BOARD_AI_CHANNEL_PROP& AiChnProp)
{
    if (!UnitAttribute(rangeProp))
        return ERROR_AI_RANGE_NOT_VALID;
    const UnitCode propertyUnit = PropertyUnit(rangeProp);
    const Scalar low = Scalar(AiChnProp.RangeMin, AiChnProp.RangeUnit).ConvertTo(propertyUnit);
    const Scalar high = Scalar(AiChnProp.RangeMax, AiChnProp.RangeUnit).ConvertTo(propertyUnit);
    if (!low.IsValid() || low.Unit != high.Unit)
        return ERROR_AI_RANGE_NOT_VALID;
    // The allowed ranges are held upper end first, as the range texts of the
    // property document are read.
    const Prop::Attribute range(Prop::ValueSpan{high.Val, low.Val});
    if (Prop::indexOfElement(rangeProp.elements, range) >= 0)
        return ERR_NONE;
    if (HasProgRange(rangeProp)) {
        Scalar min, max;
        const int32_t lowAnswer = ClampToRangeProp(rangeProp, AiChnProp.RangeMin, AiChnProp.RangeUnit, &min);
        const int32_t highAnswer = ClampToRangeProp(rangeProp, AiChnProp.RangeMax, AiChnProp.RangeUnit, &max);
        // An end is stored only for an answer of zero or below, because min and max stay unfilled
        // when the clamp fails.
        if (lowAnswer <= 0)
            AiChnProp.RangeMin = min.Val;
        if (highAnswer <= 0)
            AiChnProp.RangeMax = max.Val;
        return CombineResults(lowAnswer, highAnswer);
    }
    ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "airangechecks::testRangeLimits", "",
                   ErrorConstantToString(ERROR_AI_RANGE_NOT_VALID));
    return ERROR_AI_RANGE_NOT_VALID;
}

int32_t TestLogicalRange(const Prop::Property& rangeProp, BOARD_AI_CHANNEL_PROP& AiChnProp)
{
    const int32_t rc = testRangeLimits(rangeProp, AiChnProp);
    LogResultCode(rc, s_SourceTag, "airangechecks::TestLogicalRange");
    return CombineResults(0, rc);
}

// Tells how far the range's centre lies from zero, as a percentage of half its span: -10 to 10
// gives 0, 0 to 10 gives (5 - 10) / 5 = -100, and -10 to 0 gives 100. Being a ratio, it needs no
// unit conversion. A range of zero width has no offset and yields NaN.
float OutputOffsetPercent(const BOARD_AI_CHANNEL_PROP& prop)
{
    const float half = HalfSpan(prop);
    if (half == 0.0f)
        return std::numeric_limits<float>::quiet_NaN();
    return (half - prop.RangeMax) / half * 100.0f;
}

float InputOffsetPercent(const BOARD_AI_CHANNEL_PROP& rangeRecord, const BOARD_AI_CHANNEL_PROP& offsetRecord,
                         float* halfSpan)
{
    // The range is brought to the base unit because the input offset is held in it. For -100 to
    // 100 mV half the span is 0.1, so an offset of 0.01 V is 10 percent.
    const float high = Scalar(rangeRecord.RangeMax, rangeRecord.RangeUnit).ToBaseUnit().Val;
    const float low = Scalar(rangeRecord.RangeMin, rangeRecord.RangeUnit).ToBaseUnit().Val;
    const float half = std::fabs(high - low) * 0.5f;
    // Written before the early return, so the caller gets the span even when the offset is not
    // used.
    if (halfSpan)
        *halfSpan = half;
    if (IsParamNotUsed(offsetRecord.InputOffset))
        return 0.0f;
    return InputOffsetValue(offsetRecord).Val / half * 100.0f;
}

int32_t CheckOutputOffset(const OffsetLimits& limits, BOARD_AI_CHANNEL_PROP& AiChnProp)
{
    const float output = OutputOffsetPercent(AiChnProp);
    // NaN from a zero-width range fails both comparisons, so such a range passes unchanged.
    if (!(limits.MaxOutputOffset < output || output < -limits.MaxOutputOffset))
        return ERR_NONE;
    // Solves the percentage for the end nearer zero and keeps the larger one, which widens the
    // range. With a limit of 50, 0 to 10 becomes -0.5 * 10 / 1.5 = -3.33 to 10, whose offset is
    // exactly -50 percent. A limit of 0 gives the symmetric -10 to 10.
    const float r = std::fabs(limits.MaxOutputOffset) / 100.0f;
    if (std::fabs(AiChnProp.RangeMin) <= std::fabs(AiChnProp.RangeMax))
        AiChnProp.RangeMin = (r - 1.0f) * AiChnProp.RangeMax / (r + 1.0f);
    else
        AiChnProp.RangeMax = (r - 1.0f) * AiChnProp.RangeMin / (r + 1.0f);
    return WARNING_AI_RANGE_OUTPUT_OFFSET_ADJUSTED;
}

int32_t CheckInputOffset(const OffsetLimits& limits, const BOARD_AI_CHANNEL_PROP& AiChnProp,
                         BOARD_AI_CHANNEL_PROP& settings)
{
    if (IsParamNotUsed(settings.InputOffset))
        return ERR_NONE;
    float half = 0.0f;
    const float percent = InputOffsetPercent(AiChnProp, settings, &half);
    // half is in the base unit, and so is the new offset. An offset of 2 V on a range of -10 to 10
    // V is 20 percent; with a maximum of 10 it becomes 0.1 * 10 = 1 V.
    if (percent > limits.MaxInputOffset)
        settings.InputOffset = std::fabs(limits.MaxInputOffset / 100.0f) * half;
    else if (percent < limits.MinInputOffset)
        settings.InputOffset = limits.MinInputOffset / 100.0f * half;
    else
        return ERR_NONE;
    return WARNING_AI_RANGE_INPUT_OFFSET_ADJUSTED;
}

int32_t CheckOffsetRanges(const OffsetLimits& limits, BOARD_AI_CHANNEL_PROP& AiChnProp,
                          BOARD_AI_CHANNEL_PROP& AiChnSettings)
{
    // The input offset is corrected in this copy only: the caller's InputOffset keeps its value,
    // and the warning alone tells that it was out of limits.
    BOARD_AI_CHANNEL_PROP scratch = AiChnSettings;
    // Has to run before the input check, since it may widen the range and the input offset is
    // measured against that span.
    const int32_t output = CheckOutputOffset(limits, AiChnProp);
    LogResultCode(output, s_SourceTag, "airangechecks::CheckOutputOffset");
    const float rangeMax = AiChnProp.RangeMax;
    const float rangeMin = AiChnProp.RangeMin;
    const int32_t input = CheckInputOffset(limits, AiChnProp, scratch);
    LogResultCode(input, s_SourceTag, "airangechecks::CheckInputOffset");
    // Output and input offsets may each be within limits and still exceed them in sum. The sum
    // uses the corrected values and is only reported, with nothing changed for it.
    const float total = TotalOffset(AiChnProp, scratch);
    int32_t totalAnswer = ERR_NONE;
    if (total > limits.MaxTotalOffset || total < limits.MinTotalOffset) {
        totalAnswer = WARNING_AI_RANGE_OUTPUT_OFFSET_ADJUSTED;
        LogResultCode(totalAnswer, s_SourceTag, "airangechecks::CheckOffsetRanges");
    }
    // Only the numbers are copied, not RangeUnit, so both records need to use the same unit.
    AiChnSettings.RangeMax = rangeMax;
    AiChnSettings.RangeMin = rangeMin;
    return CombineResults(CombineResults(output, input), totalAnswer);
}

int32_t TestOffsetLimits(const Prop::Property& rangeProp, BOARD_AI_CHANNEL_PROP& AiChnProp,
                         BOARD_AI_CHANNEL_PROP& AiChnSettings)
{
    OffsetLimits limits;
    const int32_t read = SelectRangeLimits(rangeProp, AiChnProp, limits);
    if (read == ERROR_AI_RANGE_NOT_VALID)
        return read;
    LogResultCode(read, s_SourceTag, "airangechecks::TestOffsetLimits");
    const int32_t checked = CheckOffsetRanges(limits, AiChnProp, AiChnSettings);
    LogResultCode(checked, s_SourceTag, "airangechecks::TestOffsetLimits");
    return CombineResults(read, checked);
}

// Changes neither record. A NaN total fails both comparisons and therefore answers the warning.
int32_t TestTotalOffset(const OffsetLimits& limits, const BOARD_AI_CHANNEL_PROP& AiChnProp,
                        const BOARD_AI_CHANNEL_PROP& AiChnSettings)
{
    const float total = TotalOffset(AiChnProp, AiChnSettings);
    if (limits.MinTotalOffset <= total && total <= limits.MaxTotalOffset)
        return ERR_NONE;
    return WARNING_AI_RANGE_OUTPUT_OFFSET_ADJUSTED;
}

int32_t TestAmplifierLimits(const Prop::Property& rangeProp, const BOARD_AI_CHANNEL_PROP& AiChnProp,
                            BOARD_AI_CHANNEL_PROP& AiChnSettings)
{
    OffsetLimits limits;
    const int32_t read = SelectRangeLimits(rangeProp, AiChnProp, limits);
    if (read == ERROR_AI_RANGE_NOT_VALID)
        return read;
    LogResultCode(read, s_SourceTag, "airangechecks::TestAmplifierLimits");
    // References into the settings, so writing dominant below changes the caller's record. The
    // limits are in the base unit and are compared with these two fields without conversion.
    float& min = AiChnSettings.HWRangeMin;
    float& max = AiChnSettings.HWRangeMax;
    float& dominant = std::fabs(min) < std::fabs(max) ? max : min;
    const float magnitude = std::fabs(dominant);
    const float sign = dominant < 0.0f ? -1.0f : 1.0f;
    // Must be determined before dominant is overwritten, as dominant is one of the two values
    // compared.
    const bool symmetric = std::fabs(max) == std::fabs(min);
    if (limits.AmplRangeMin > magnitude) {
        dominant = sign * limits.AmplRangeMin;
        // Raising one end alone would skew a symmetric range, so both move and keep their signs:
        // -0.005 to 0.005 with a minimum of 0.01 becomes -0.01 to 0.01.
        if (symmetric) {
            max = std::copysign(limits.AmplRangeMin, max);
            min = std::copysign(limits.AmplRangeMin, min);
        }
    } else if (limits.AmplRangeMax < magnitude) {
        dominant = sign * limits.AmplRangeMax;
    } else {
        return read;
    }
    LogResultCode(WARNING_AI_RANGE_ADJUSTED, s_SourceTag, "airangechecks::TestAmplifierLimits");
    return WARNING_AI_RANGE_ADJUSTED;
}

} // namespace airangechecks
