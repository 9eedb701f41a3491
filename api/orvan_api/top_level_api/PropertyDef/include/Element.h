#pragma once
// One value of a property with the attributes of the XML node it came from,
// the ordered value lists of the properties and the searches with which a
// requested setting is validated and snapped to an allowed value.

#include "Attribute.h"

#include <cstdint>
#include <vector>

namespace Prop {

struct Element {
    Attribute value;
    AttributeList attributes;
};

// A property's values in document order.
using IDElementVec = std::vector<Element>;

// The first element whose value equals wanted (Attribute::operator==); end
// when none does.
IDElementVec::const_iterator findElement(const IDElementVec& list, const Attribute& wanted);
// The index of that element; -1 when there is none.
int32_t indexOfElement(const IDElementVec& list, const Attribute& wanted);

// The number of a value in the numeric searches: uint32 and float their
// value, a span its upper bound; texts, values with unit and empty
// attributes have none.
//
// The element with the smallest number not below the wanted one, the first
// among equals; end when wanted is neither a span nor numeric or nothing
// qualifies (a numeric text as wanted finds nothing).
IDElementVec::const_iterator findNearestElement(const IDElementVec& list, const Attribute& wanted);
// The element with the largest number, the last among equals; elements
// without a number count as the lowest float. End only for an empty list.
IDElementVec::const_iterator findMaxElement(const IDElementVec& list);

} // namespace Prop
