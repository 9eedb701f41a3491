/*
 * Finds properties by name in a property map and resolves a property's default element. The
 * default-element functions build on one another: findProperty locates the property, its "Default"
 * attribute gives a position, and that position indexes the element list. A missing map, name or
 * attribute yields null, and the pointers handed out refer into the caller's map.
 */
#include "Property.h"

#include "source_tag.h"
#include "uni_kept.h"

ORVAN_SOURCE_TAG();

namespace Prop {

bool Property::isEmpty() const
{
    return attributes.empty() && elements.empty() && namedElements.empty() && children.empty();
}

// The same address comes back from every call, so a caller can compare against it to recognise
// "nothing found".
const Property& Property::emptyProperty()
{
    // Kept until the library is unloaded, so that references handed out stay
    // valid while the static objects are destroyed.
    static const Property* const empty = uni::KeptUntilUnload(new Property());
    return *empty;
}

const Property* PropertyGroup::findProperty(const PropertyGroup* group, std::string_view key)
{
    return group ? Prop::findProperty(&group->properties, key) : nullptr;
}

const Property* findProperty(const PropertyMap* map, std::string_view key)
{
    if (!map)
        return nullptr;
    const auto it = map->find(key);
    return it == map->end() ? nullptr : &it->second;
}

int32_t addPropertyElement(PropertyMap& map, std::string_view key, const Attribute& value)
{
    auto it = map.find(key);
    if (it == map.end())
        it = map.emplace(std::string(key), Property()).first;
    it->second.elements.push_back(Element{value, {}});
    return 0;
}

const Element* getDefaultElement(const PropertyMap* map, std::string_view key)
{
    const Property* property = findProperty(map, key);
    if (!property)
        return nullptr;
    const Attribute* index = getAttribute(&property->attributes, "Default");
    if (!index)
        return nullptr;
    // Text without a number converts to 0, so a "Default" of "x" selects the first element; "3"
    // with three elements fails the range check below.
    const int32_t i = index->toInt();
    if (i < 0 || static_cast<size_t>(i) >= property->elements.size())
        return nullptr;
    return &property->elements[static_cast<size_t>(i)];
}

const AttributeList* getDefaultElementAttributes(const PropertyMap* map, std::string_view key)
{
    const Element* element = getDefaultElement(map, key);
    return element ? &element->attributes : nullptr;
}

Element copyDefaultElement(const PropertyMap* map, std::string_view key)
{
    const Element* element = getDefaultElement(map, key);
    return element ? *element : Element();
}

} // namespace Prop
