#pragma once
// Converters from the leaves of a property document to the board model:
// the numbered children "ID0", "ID1", ... of a node become the values of an
// element list (uint32, float, text or span), named children become named
// uint32 values, a node's XML attributes an attribute list. Every element
// carries the XML attributes of its child. A converter never stops early:
// a child that does not convert is logged and skipped.
//
// Results: 0; WARNING_UNMAPPABLE_VALUE (-500001) when a value could not be
// mapped; ERROR_INDEX_OUT_OF_RANGE (500000), which wins over the warning,
// when the largest ID met is not below the number of elements appended (the
// IDs run 0, 1, 2, ... without gaps or repeats; a node without convertible
// children gives it too).

#include "Attribute.h"
#include "Element.h"
#include "NamedElements.h"

#include <pugixml.hpp>

#include <cstdint>

// A keyword lookup (text, context word) of the item families: a keyword's
// 16-bit code, the markers "Off" 0x7FFFF200, "Auto" 0x7FFFF400 and
// "PARAM_NOT_USED" 0x7FFFFC00 whole, 0x7FFFF800 for a text that is no
// keyword. The 32-bit words are handed through unchanged, so the lookups of
// the item families (LookupAcqPropValueName, ChannelPropAiValueId) serve as
// they are.
using fpFloatStringLookup = int32_t (*)(const char* text, int32_t context);

// The lookups of the families whose items stand above the readers: the
// analog inputs' (channels/ai) and the acquisition's (acquisition/). They
// are installed when the library's services are installed (the first call
// holds); before that every text is no keyword (0x7FFFF800).
struct ValueNameLookups {
    fpFloatStringLookup ai = nullptr;
    fpFloatStringLookup acquisition = nullptr;
};
void InstallValueNameLookups(const ValueNameLookups& lookups);
int32_t LookupAiValueName(const char* text, int32_t context);
int32_t LookupAcqValueName(const char* text, int32_t context);

// The value group of a signal item: 0x50000 "Source"; 0x60000 "Inverted",
// "GlitchFilt", "Divider", "DivHigh", "Inverted_Input", "StartSync";
// 0xFFFF0000 for any other name.
int32_t GetIntSigItemType(const char* item);

// uint32 values: a keyword's code through the lookup, else the text as an
// unsigned decimal number ("-1" is 4294967295).
int32_t XML2Elements_DW(Prop::IDElementVec& Elm, pugi::xml_node pNode, uint32_t dwContext,
                        fpFloatStringLookup LookupFunction);
// Float values: "Off" and "Auto" as their marker floats, else the whole text
// as a float; the not-a-keyword value 2^31 - 2048 itself is refused.
int32_t XML2Elements_F(Prop::IDElementVec& Elm, pugi::xml_node pNode, uint32_t dwContext,
                       fpFloatStringLookup LookupFunction);
// Text values, an empty text included.
int32_t XML2Elements_STR(Prop::IDElementVec& Elm, pugi::xml_node pNode);
// Spans "a..b" or "v" (-v..v), held with lower <= upper.
int32_t XML2Elements_Span(Prop::IDElementVec& Elm, pugi::xml_node pNode);
// Every element child by its name, its value through the lookup with the
// context word of the name (GetIntSigItemType), else as a signed decimal
// number; of two children with one name the first stays. The context word
// argument is not used.
int32_t XML2NamedElements_DW(Prop::NamedElements& Elm, pugi::xml_node pNode, uint32_t dwContext,
                             fpFloatStringLookup LookupFunction);
// One text attribute per XML attribute, as written; a name met again
// overwrites. Always 0.
int32_t XML2Attributes(Prop::AttributeList& Attr, pugi::xml_node pNode);
