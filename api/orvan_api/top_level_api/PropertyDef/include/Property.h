#pragma once
// A property of the board model: one setting or described item with the
// attributes of its XML node, its ordered values, its named values and its
// child properties; the named groups of properties and the lookups on
// property maps.

#include "Attribute.h"
#include "Element.h"
#include "NamedElements.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace Prop {

class Property;

// Properties by key, ordered by byte-wise comparison of the keys.
using PropertyMap = std::map<std::string, Property, std::less<>>;

class Property {
public:
    Property() = default;

    // No attributes, elements, named elements or children.
    bool isEmpty() const;

    // The process-wide empty property, made on first use and kept until the
    // process ends; answered where a property is asked for and none exists.
    static const Property& emptyProperty();

    AttributeList attributes;
    IDElementVec elements;
    NamedElements namedElements;
    PropertyMap children;
};

// A named set of properties: a group of the board ("AcqProp", a signal) or
// one mode of a channel.
struct PropertyGroup {
    AttributeList attributes;
    PropertyMap properties;

    // The property key of the group; null for a null group or a missing key.
    static const Property* findProperty(const PropertyGroup* group, std::string_view key);
};

// The property key of a map; null for a null map or a missing key.
const Property* findProperty(const PropertyMap* map, std::string_view key);

// Appends an element holding value (no attributes) to the property key,
// creating the property when the key is new; 0.
int32_t addPropertyElement(PropertyMap& map, std::string_view key, const Attribute& value);

// The element at the position toInt of the property's attribute "Default"
// names; null when the property, the attribute or that position is missing.
const Element* getDefaultElement(const PropertyMap* map, std::string_view key);
// The attribute list of that element, or null.
const AttributeList* getDefaultElementAttributes(const PropertyMap* map, std::string_view key);
// A copy of that element; an empty element when there is none.
Element copyDefaultElement(const PropertyMap* map, std::string_view key);

} // namespace Prop
