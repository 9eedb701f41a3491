#pragma once
// The property model of one board: its channels with their modes and
// properties, its named groups ("AcqProp", the signal groups), the default
// acquisition control per board role, and the lookups through which the
// rest of the library reads it.
//
// Channels are keyed by (channel type << 16) | (channel index & 0xFFFF); the
// channel types are the target types of the string interface (0 AI,
// 1 counter, 2 digital input, 6 board counter, 8 CAN, 9 analog reference,
// 10 UART). Every lookup takes the board first, compares keys exactly and
// answers null at the first missing step (a null board included). Pointers
// stay valid until the model is cleared or released.

#include "Property.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace Prop {

using PropertyGroupMap = std::map<std::string, PropertyGroup, std::less<>>;

struct ChannelProperties {
    AttributeList attributes;
    PropertyGroupMap modes;   // by mode name ("Voltage", "Calibration", ...)
    PropertyMap properties;   // channel-level properties of no mode
};

struct DefaultAcqCtrl {
    PropertyGroupMap modes;
    PropertyGroup defaults;
};

constexpr int32_t ChannelKey(int32_t index, int32_t type)
{
    return static_cast<int32_t>((static_cast<uint32_t>(type) << 16) | (static_cast<uint32_t>(index) & 0xFFFFu));
}

class Board {
public:
    explicit Board(int32_t boardId) : boardId(boardId) {}

    // Empties channels, groups and default acquisition control; keeps boardId.
    void clear();

    // index after inserting an empty channel; -1 for a negative index or a
    // channel that exists already (nothing changes then).
    int32_t addChannel(int32_t index, int32_t type);
    // 0 after inserting an empty mode; -1 when the channel is missing or the
    // mode exists already.
    int32_t addChannelMode(int32_t index, int32_t type, std::string_view modeName);

    ChannelProperties* findChannel(int32_t index, int32_t type);
    const ChannelProperties* findChannel(int32_t index, int32_t type) const;
    PropertyGroup* findChannelMode(int32_t index, int32_t type, std::string_view modeName);
    const PropertyGroup* findChannelMode(int32_t index, int32_t type, std::string_view modeName) const;

    std::map<int32_t, ChannelProperties> channels;
    PropertyGroupMap groups;
    std::map<int32_t, DefaultAcqCtrl> defaultAcqCtrl;  // by board role
    int32_t boardId;
};

const ChannelProperties* findChannel(const Board* board, int32_t index, int32_t type);

// Groups and their properties.
const PropertyGroup* findGroup(const Board* board, std::string_view group);
const Property* findGroupProperty(const Board* board, std::string_view group, std::string_view key);
const IDElementVec* getGroupPropertyElements(const Board* board, std::string_view group, std::string_view key);
const Attribute* getGroupPropertyAttribute(const Board* board, std::string_view group, std::string_view key,
                                           std::string_view attribute);
const Property* findGroupSubProperty(const Board* board, std::string_view group, std::string_view key,
                                     std::string_view childKey);
const IDElementVec* getGroupSubPropertyElements(const Board* board, std::string_view group, std::string_view key,
                                                std::string_view childKey);
const Attribute* getGroupSubPropertyAttribute(const Board* board, std::string_view group, std::string_view key,
                                              std::string_view childKey, std::string_view attribute);

// The property key of the group "AcqProp", and the child key of its
// property "Timing".
const Property* findAcqProperty(const Board* board, std::string_view key);
const Property* findAcqTimingProperty(const Board* board, std::string_view key);

// The only lookups that insert: the role's entry is created empty when it
// is new. The defaults group, and the modes of the entry.
PropertyGroup* getDefaultAcqCtrl(Board* board, int32_t role);
PropertyGroupMap* getDefaultAcqCtrlModes(Board* board, int32_t role);
// The same on a read-only model, without inserting: a role without an entry
// answers an empty group and an empty mode map (null only for a null board).
const PropertyGroup* getDefaultAcqCtrl(const Board* board, int32_t role);
const PropertyGroupMap* getDefaultAcqCtrlModes(const Board* board, int32_t role);

// Channels, their modes and properties.
const PropertyMap* getChannelProperties(const Board* board, int32_t index, int32_t type);
const Property* findChannelProperty(const Board* board, int32_t index, int32_t type, std::string_view key);
const PropertyMap* getChannelModeProperties(const Board* board, int32_t index, int32_t type, std::string_view mode);
const Property* findChannelModeProperty(const Board* board, int32_t index, int32_t type, std::string_view mode,
                                        std::string_view key);
const AttributeList* getChannelModePropertyAttributes(const Board* board, int32_t index, int32_t type,
                                                      std::string_view mode, std::string_view key);
const IDElementVec* getChannelModePropertyElements(const Board* board, int32_t index, int32_t type,
                                                   std::string_view mode, std::string_view key);
const Attribute* getChannelModePropertyAttribute(const Board* board, int32_t index, int32_t type,
                                                 std::string_view mode, std::string_view key,
                                                 std::string_view attribute);

// Copies of the mode's properties whose key begins with prefix, compared
// ignoring case; empty when board, channel or mode is missing.
PropertyMap collectChannelModeProperties(const Board* board, int32_t index, int32_t type, std::string_view mode,
                                         std::string_view prefix);

// Among the mode's properties keyed key, a blank and more (one per range,
// say, "Range 10 V"), in key order, the first whose attribute "Unit" names a
// unit of the wanted unit's quantity; the empty property when the first
// property with such a quantity names no known unit or none fits. The
// answer refers into the model (or is the shared empty property): it stays
// valid while the model does, and nothing is copied.
const Property& findChannelModePropertyByUnit(const Board* board, int32_t index, int32_t type,
                                              std::string_view mode, std::string_view key, UnitCode unit);

} // namespace Prop
