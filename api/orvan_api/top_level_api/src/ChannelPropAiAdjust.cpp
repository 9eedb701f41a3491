#include "ChannelPropAiAdjust.h"

#include "ApiErrorCodes.h"
#include "ChannelPropSupport.h"
#include "logging.h"
#include "source_tag.h"

#include <cfloat>
#include <optional>

ORVAN_SOURCE_TAG();

namespace {

const Prop::Attribute* Limit(const Prop::Property& property, const char* name)
{
    return Prop::findAttributeNoCase(property.attributes, name);
}

// The number of an element in the searches: a number its value, a span its
// upper bound; none for texts, values with unit and the markers.
std::optional<float> NumberOf(const Prop::Element& element)
{
    const Prop::Attribute& value = element.value;
    float number = 0.0f;
    switch (value.type()) {
    case Prop::Attribute::UInt32:
    case Prop::Attribute::Float:
        number = value.toFloat();
        break;
    case Prop::Attribute::Span:
        number = value.getRange().first;
        break;
    default:
        return std::nullopt;
    }
    if (MarkerName(number))
        return std::nullopt;
    return number;
}

// The element equals the value: a number of that value, or a span whose
// two ends are the value.
bool OnList(const Prop::IDElementVec& list, float value)
{
    for (const Prop::Element& element : list) {
        const Prop::Attribute& attribute = element.value;
        if (attribute.type() == Prop::Attribute::Span) {
            const auto [upper, lower] = attribute.getRange();
            if (upper == value && lower == value)
                return true;
        } else if ((attribute.type() == Prop::Attribute::UInt32 || attribute.type() == Prop::Attribute::Float) &&
                   attribute.toFloat() == value) {
            return true;
        }
    }
    return false;
}

struct Extremes {
    std::optional<float> min, max;
};

Extremes MinMax(const Prop::IDElementVec& list)
{
    Extremes out;
    for (const Prop::Element& element : list) {
        const auto number = NumberOf(element);
        if (!number)
            continue;
        if (!out.max || *number > *out.max)
            out.max = number;
        if (!out.min || *number < *out.min)
            out.min = number;
    }
    return out;
}

// The smallest number at or above the value, or the largest at or below it
// (zero passed over unless allowed).
std::optional<float> NextHigher(const Prop::IDElementVec& list, float value)
{
    std::optional<float> found;
    for (const Prop::Element& element : list) {
        const auto number = NumberOf(element);
        if (number && *number >= value && (!found || *number < *found))
            found = number;
    }
    return found;
}

std::optional<float> NextLower(const Prop::IDElementVec& list, float value, bool allowZero)
{
    std::optional<float> found;
    for (const Prop::Element& element : list) {
        const auto number = NumberOf(element);
        if (number && (allowZero || *number != 0.0f) && *number <= value && (!found || *number > *found))
            found = number;
    }
    return found;
}

int AdjustFloat(uint8_t* changeFlag, float* target, float value, const Prop::Property& property, bool higher,
                bool allowZero, const char* function)
{
    if (!target)
        return 12;
    if (IsParamNotUsed(*target))
        return -10;
    int rc = 0;
    if (!OnList(property.elements, value)) {
        const Extremes extremes = MinMax(property.elements);
        if (!extremes.min) {
            ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, function, "", "Exception: no numeric element");
            rc = ERR_INTERNAL_ERROR;
        } else {
            int e = 0;
            if (value < *extremes.min)
                e = 11;
            if (value > *extremes.max)
                e = 10;
            const auto next = higher ? NextHigher(property.elements, value) : NextLower(property.elements, value, allowZero);
            value = next ? *next : (higher ? *extremes.max : *extremes.min);
            rc = e != 0 ? e : -11;
        }
    }
    if (*target != value) {
        if (changeFlag)
            *changeFlag = 1;
        *target = value;
    }
    return rc;
}

} // namespace

bool HasProgRange(const Prop::Property& property)
{
    return Limit(property, "ProgMin") && Limit(property, "ProgMax");
}

int ClampToProgRange(uint8_t* changeFlag, float* target, float value, const Prop::Property& property)
{
    const Prop::Attribute* min = Limit(property, "ProgMin");
    const Prop::Attribute* max = Limit(property, "ProgMax");
    if (!min || !max)
        return -99;
    if (changeFlag)
        *changeFlag = 1;
    int rc = 0;
    if (value < min->toFloat()) {
        value = min->toFloat();
        rc = 11;
    } else if (value > max->toFloat()) {
        value = max->toFloat();
        rc = 10;
    }
    if (target)
        *target = value;
    return rc;
}

int AdjustFloatToHigherProp(uint8_t* changeFlag, float* target, float value, const Prop::Property& property)
{
    return AdjustFloat(changeFlag, target, value, property, true, true, "AdjustFloatToHigher");
}

int AdjustFloatToLower(uint8_t* changeFlag, float* target, float value, const Prop::Property& property,
                       uint32_t allowZero)
{
    return AdjustFloat(changeFlag, target, value, property, false, allowZero != 0, "AdjustFloatToLower");
}

namespace paramupdateai {

int32_t GetChannelUpdater(int, int, IfChannelUpdate** out)
{
    if (out)
        *out = nullptr;
    return ERR_INTERNAL_ERROR;
}

} // namespace paramupdateai
