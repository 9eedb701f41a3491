/*
 * Reads a board model by walking its nested maps from board to channel or group, then to mode,
 * property, child and finally attribute or elements. The longer lookups build on the shorter ones
 * and pass their result on, null included, to helpers that accept null, so a missing step travels
 * through to the caller. Apart from the collected copies and the shared empty objects, results
 * point into the model. A channel must be added before its modes.
 */
#include "Board.h"

#include "source_tag.h"

ORVAN_SOURCE_TAG();

namespace Prop {

namespace {

// Works for const and mutable maps alike: the constness of Map carries over to the returned
// pointer, which lets both overloads of the Board members share it. The string-keyed maps compare
// with std::less<>, so a string_view is looked up without building a std::string.
template <class Map, class Key>
auto* FindIn(Map& map, const Key& key)
{
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

const Property* ChildOf(const Property* property, std::string_view childKey)
{
    return property ? findProperty(&property->children, childKey) : nullptr;
}

const IDElementVec* ElementsOf(const Property* property) { return property ? &property->elements : nullptr; }

const Attribute* AttributeOf(const Property* property, std::string_view attribute)
{
    return property ? getAttribute(&property->attributes, attribute) : nullptr;
}

} // namespace

// Destroys all entries, so pointers obtained from earlier lookups dangle afterwards.
void Board::clear()
{
    channels.clear();
    groups.clear();
    defaultAcqCtrl.clear();
}

int32_t Board::addChannel(int32_t index, int32_t type)
{
    if (index < 0)
        return -1;
    // The key keeps only the low 16 bits of the index, so indices 3 and 65539 of one type mean the
    // same channel, and adding the second after the first gives -1. try_emplace leaves an existing
    // channel with its contents untouched.
    return channels.try_emplace(ChannelKey(index, type)).second ? index : -1;
}

int32_t Board::addChannelMode(int32_t index, int32_t type, std::string_view modeName)
{
    ChannelProperties* channel = findChannel(index, type);
    if (!channel)
        return -1;
    // try_emplace needs the map's own key type, hence the std::string. An existing mode keeps its
    // properties.
    return channel->modes.try_emplace(std::string(modeName)).second ? 0 : -1;
}

ChannelProperties* Board::findChannel(int32_t index, int32_t type) { return FindIn(channels, ChannelKey(index, type)); }

const ChannelProperties* Board::findChannel(int32_t index, int32_t type) const
{
    return FindIn(channels, ChannelKey(index, type));
}

PropertyGroup* Board::findChannelMode(int32_t index, int32_t type, std::string_view modeName)
{
    ChannelProperties* channel = findChannel(index, type);
    return channel ? FindIn(channel->modes, modeName) : nullptr;
}

const PropertyGroup* Board::findChannelMode(int32_t index, int32_t type, std::string_view modeName) const
{
    const ChannelProperties* channel = findChannel(index, type);
    return channel ? FindIn(channel->modes, modeName) : nullptr;
}

const ChannelProperties* findChannel(const Board* board, int32_t index, int32_t type)
{
    return board ? board->findChannel(index, type) : nullptr;
}

const PropertyGroup* findGroup(const Board* board, std::string_view group)
{
    return board ? FindIn(board->groups, group) : nullptr;
}

const Property* findGroupProperty(const Board* board, std::string_view group, std::string_view key)
{
    // findProperty accepts a null group, so a missing board or group needs no test here.
    return PropertyGroup::findProperty(findGroup(board, group), key);
}

const IDElementVec* getGroupPropertyElements(const Board* board, std::string_view group, std::string_view key)
{
    return ElementsOf(findGroupProperty(board, group, key));
}

const Attribute* getGroupPropertyAttribute(const Board* board, std::string_view group, std::string_view key,
                                           std::string_view attribute)
{
    return AttributeOf(findGroupProperty(board, group, key), attribute);
}

const Property* findGroupSubProperty(const Board* board, std::string_view group, std::string_view key,
                                     std::string_view childKey)
{
    return ChildOf(findGroupProperty(board, group, key), childKey);
}

const IDElementVec* getGroupSubPropertyElements(const Board* board, std::string_view group, std::string_view key,
                                                std::string_view childKey)
{
    return ElementsOf(findGroupSubProperty(board, group, key, childKey));
}

const Attribute* getGroupSubPropertyAttribute(const Board* board, std::string_view group, std::string_view key,
                                              std::string_view childKey, std::string_view attribute)
{
    return AttributeOf(findGroupSubProperty(board, group, key, childKey), attribute);
}

const Property* findAcqProperty(const Board* board, std::string_view key)
{
    return findGroupProperty(board, "AcqProp", key);
}

const Property* findAcqTimingProperty(const Board* board, std::string_view key)
{
    // Three steps: the group "AcqProp", its property "Timing", then that property's child key.
    return findGroupSubProperty(board, "AcqProp", "Timing", key);
}

// operator[] creates the missing entry. The constness of the board pointer alone selects between
// this overload and the read-only one, so code that merely wants to look must hold a const Board*,
// or it adds an empty entry. Inserting into a std::map leaves pointers to other entries valid.
PropertyGroup* getDefaultAcqCtrl(Board* board, int32_t role)
{
    return board ? &board->defaultAcqCtrl[role].defaults : nullptr;
}

PropertyGroupMap* getDefaultAcqCtrlModes(Board* board, int32_t role)
{
    return board ? &board->defaultAcqCtrl[role].modes : nullptr;
}

namespace {

// The role's entry, or an empty one for a role the model has not.
const DefaultAcqCtrl& DefaultsOf(const Board& board, int32_t role)
{
    // Callers receive addresses inside this object, so it has to be static. One instance serves
    // every board and role, and it outlives any model.
    static const DefaultAcqCtrl s_none;
    const auto entry = board.defaultAcqCtrl.find(role);
    return entry == board.defaultAcqCtrl.end() ? s_none : entry->second;
}

} // namespace

const PropertyGroup* getDefaultAcqCtrl(const Board* board, int32_t role)
{
    return board ? &DefaultsOf(*board, role).defaults : nullptr;
}

const PropertyGroupMap* getDefaultAcqCtrlModes(const Board* board, int32_t role)
{
    return board ? &DefaultsOf(*board, role).modes : nullptr;
}

const PropertyMap* getChannelProperties(const Board* board, int32_t index, int32_t type)
{
    const ChannelProperties* channel = findChannel(board, index, type);
    return channel ? &channel->properties : nullptr;
}

const Property* findChannelProperty(const Board* board, int32_t index, int32_t type, std::string_view key)
{
    return findProperty(getChannelProperties(board, index, type), key);
}

const PropertyMap* getChannelModeProperties(const Board* board, int32_t index, int32_t type, std::string_view mode)
{
    // The member function takes no null board, so the test comes first; it then resolves channel
    // and mode in one call.
    const PropertyGroup* group = board ? board->findChannelMode(index, type, mode) : nullptr;
    return group ? &group->properties : nullptr;
}

const Property* findChannelModeProperty(const Board* board, int32_t index, int32_t type, std::string_view mode,
                                        std::string_view key)
{
    return findProperty(getChannelModeProperties(board, index, type, mode), key);
}

const AttributeList* getChannelModePropertyAttributes(const Board* board, int32_t index, int32_t type,
                                                      std::string_view mode, std::string_view key)
{
    const Property* property = findChannelModeProperty(board, index, type, mode, key);
    return property ? &property->attributes : nullptr;
}

const IDElementVec* getChannelModePropertyElements(const Board* board, int32_t index, int32_t type,
                                                   std::string_view mode, std::string_view key)
{
    return ElementsOf(findChannelModeProperty(board, index, type, mode, key));
}

const Attribute* getChannelModePropertyAttribute(const Board* board, int32_t index, int32_t type,
                                                 std::string_view mode, std::string_view key,
                                                 std::string_view attribute)
{
    return AttributeOf(findChannelModeProperty(board, index, type, mode, key), attribute);
}

PropertyMap collectChannelModeProperties(const Board* board, int32_t index, int32_t type, std::string_view mode,
                                         std::string_view prefix)
{
    PropertyMap found;
    // The whole map is scanned because keys sort byte-wise: matches that differ in case, such as
    // "Range" and "range", need not lie next to each other. An empty prefix copies all properties.
    if (const PropertyMap* properties = getChannelModeProperties(board, index, type, mode))
        for (const auto& [key, property] : *properties)
            if (startsWithNoCase(key, prefix))
                found.emplace_hint(found.end(), key, property);
    return found;
}

const Property& findChannelModePropertyByUnit(const Board* board, int32_t index, int32_t type,
                                              std::string_view mode, std::string_view key, UnitCode unit)
{
    // The candidates are the mode's properties whose key begins with key and
    // a blank, ignoring case, in key order; they are read in place rather
    // than copied, and the answer refers to the one chosen.
    const PropertyMap* properties = getChannelModeProperties(board, index, type, mode);
    if (!properties)
        return Property::emptyProperty();
    // Only the unit matters here; the value 0 merely completes the Scalar that IsConvertibleTo is
    // asked on.
    const Scalar wanted(0.0f, unit);
    // The binding must stay a reference: the function returns property itself, and a by-value
    // binding would leave the caller with a reference to a dead local.
    for (const auto& [candidate, property] : *properties) {
        // The size test comes first so that a character after the key exists. For the key "Range",
        // "Range 10 V" has its blank at position 5 and passes, while "Range" and "RangeMode" are
        // skipped. Byte order puts "Range 10 V" ahead of "Range 2 V", so it is tried first.
        if (candidate.size() <= key.size() || !startsWithNoCase(candidate, key) || candidate[key.size()] != ' ')
            continue;
        const Attribute* unitName = getAttribute(&property.attributes, "Unit");
        if (!unitName)
            continue;
        // A text is read in place; other types are first turned into one by toString.
        const UnitCode code = unitName->type() == Attribute::String
                                  ? UnitCodeFromName(std::get<std::string>(unitName->value()))
                                  : UnitCodeFromName(unitName->toString());
        // The first convertible candidate ends the search either way: with UNIT_NONE as its code
        // the answer is the empty property, and later candidates are not tried.
        if (wanted.IsConvertibleTo(code))
            return code != UNIT_NONE ? property : Property::emptyProperty();
    }
    return Property::emptyProperty();
}

} // namespace Prop
