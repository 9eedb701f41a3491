#pragma once
// The acquisition defaults of a board's property model and the default
// acquisition control of its role.

#include "Attribute.h"

#include <cstdint>
#include <string_view>

namespace Prop {
class Board;
}

// The kind of value a default is read as.
enum class DefaultKind { Whole, Float, WithUnit };

// The element of the property's element list at the index its attribute
// "Default" gives, as the wanted kind; the not-used value of the kind
// (0x7FFFFC00, its float, or that float with the unit 0xFFFF0000) without
// model, property, attribute or element list, or when the index is not a
// number below the element count.
Prop::Attribute GetGroupPropertyDefault(const Prop::Board* model, std::string_view group, std::string_view key,
                                        DefaultKind kind);
// The same for the child childKey of the group's property key.
Prop::Attribute GetGroupSubPropertyDefault(const Prop::Board* model, std::string_view group, std::string_view key,
                                           std::string_view childKey, DefaultKind kind);

// Fills the board's acquisition settings, signal routes and internal
// signals with the model's defaults, the system time with the local time,
// raises the four change flags and gives a block count of 0 the count
// 1000; 0, or 256 outside 0..128.
int32_t LoadAcqPropDefaults(int board);

// Applies the default acquisition control of the board's role ("Master",
// "Slave", "Timing"): the role's defaults, then the entry of its mode map
// for the current external trigger and clock ("<ExtTrigger>|<ExtClk>"),
// each value through the string items. 0, the last error of those
// settings, a getter's failure, or 100010 without property model.
int32_t SetDefaultAcqCtrl(int board);
