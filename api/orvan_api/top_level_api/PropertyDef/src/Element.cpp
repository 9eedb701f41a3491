/*
 * Searches a property's value list in linear passes, either by Attribute equality or by the one
 * float that NumberOf draws from a value. Iterators point into the caller's list, so it must not
 * change while they are in use.
 */
#include "Element.h"

#include "source_tag.h"

#include <cmath>
#include <limits>
#include <optional>

ORVAN_SOURCE_TAG();

namespace Prop {

namespace {

std::optional<float> NumberOf(const Attribute& value)
{
    switch (value.type()) {
    case Attribute::UInt32:
        // A float holds 24 significant bits, so large integers round: 16777217 compares as
        // 16777216.
        return static_cast<float>(static_cast<double>(std::get<uint32_t>(value.value())));
    case Attribute::Float:
        return std::get<float>(value.value());
    case Attribute::Span:
        return std::get<ValueSpan>(value.value()).upper;
    default:
        return std::nullopt;
    }
}

} // namespace

IDElementVec::const_iterator findElement(const IDElementVec& list, const Attribute& wanted)
{
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->value == wanted)
            return it;
    return list.end();
}

int32_t indexOfElement(const IDElementVec& list, const Attribute& wanted)
{
    const auto it = findElement(list, wanted);
    return it == list.end() ? -1 : static_cast<int32_t>(it - list.begin());
}

IDElementVec::const_iterator findNearestElement(const IDElementVec& list, const Attribute& wanted)
{
    if (!isRange(wanted) && !wanted.isNumeric())
        return list.end();
    // A numeric text has no number: NaN, which no difference beats.
    const float w = NumberOf(wanted).value_or(std::numeric_limits<float>::quiet_NaN());
    float best = std::numeric_limits<float>::max();
    auto taken = list.end();
    for (auto it = list.begin(); it != list.end(); ++it) {
        const auto x = NumberOf(it->value);
        if (!x)
            continue;
        const float d = *x - w;
        // Elements below the wanted number are passed over. For 3 in the list 1, 2, 5, 10 the
        // differences are -2, -1, 2 and 7, so 5 is taken.
        if (std::isnan(d) || d < 0.0f)
            continue;
        // The strict comparison keeps the first of equal elements.
        if (d < best) {
            best = d;
            taken = it;
        }
    }
    return taken;
}

IDElementVec::const_iterator findMaxElement(const IDElementVec& list)
{
    float best = std::numeric_limits<float>::lowest();
    auto taken = list.end();
    for (auto it = list.begin(); it != list.end(); ++it) {
        const float x = NumberOf(it->value).value_or(std::numeric_limits<float>::lowest());
        // With >= the last of equals wins, and elements without a number can match the starting
        // value, so a list of texts yields its last element.
        if (x >= best) {
            best = x;
            taken = it;
        }
    }
    return taken;
}

} // namespace Prop
