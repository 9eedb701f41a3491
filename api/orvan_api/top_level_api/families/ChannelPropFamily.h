#pragma once
// One descriptor per channel family whose items share their shape (the
// counters, the board counter, the digital channels, the CAN ports, the UART
// channels and the analog references) and the item handlers it drives.
//
// The descriptor names the family's records, how many of them a board holds,
// its value names, the channel expansion of its items, the codes of its
// refusals and how its setters appear in the developer log. An item names the
// field it shows and what its setter checks, in this order: the indices, the
// running acquisition, the field's unused mark, the text. Then the setter
// consults the board's property model, which this build does not hold: it
// ends as a setter whose property is missing (the family's text and 100010,
// logged under the family's source tag and the setter's own name), stores
// nothing and raises no channel's change state. An item a family's table
// does not hold gets the family's unknown-item code from the dispatcher
// (ApiStrLookup.cpp).
//
// The family tables keep their own value names and codes; the analog inputs
// keep handlers of their own (ChannelPropAi.h), which convert more kinds of
// text and test other fields than the one they set.

#include "ApiErrorCodes.h"
#include "ApiStrCommands.h"
#include "ApiStrCommandsCheck.h"
#include "ChannelCount.h"
#include "ChannelPropSupport.h"
#include "KeywordTable.h"
#include "orvan_board_prop.h"

#include <cstdint>
#include <string>
#include <vector>

template <class R>
struct ChannelFamily {
    using Record = R;
    const char* const& sourceTag;          // the family file's tag, which its log records carry
    const char* setterPrefix;              // the setters' log names begin with it ("SetChannelPropDi")
    KeywordTable values;                   // the family's value names
    Record* (*records)(BOARD_PROP& board); // the board's first record of the family
    int channels;                          // records per board: channels 0 .. channels-1
    ChannelExpandFunction expand;          // the channel part of the family's items
    int32_t channelNotValid;               // a channel outside the records
    int32_t modeNotValid;                  // the mode setter's answer: no property model lists a mode
    const char* missingText;               // what a setter logs whose property is missing
};

// How an item's text must read before the property model is consulted.
enum class ItemText {
    Any,            // the property's list decides (an unknown name is the not-found code, which no list holds)
    NameOrNumber,   // a value name of any category, else a number at the start of the text ("%f")
    NameOrUnsigned, // a value name of any category, else an unsigned 32-bit decimal number at its start
};

// What the setter does once the item's checks pass.
enum class ItemEnd {
    Property,      // consults the property model
    NotCarriedOut, // accepted, not carried out: 100011
    Mode,          // right after the indices: no property model lists a mode (the family's not-valid code)
    Accepted,      // right after the indices: nothing to store, 0
};

// The field an item reads is tested for the unused mark and, unless the row
// has a getter of its own, shown: an integer field by its value name, a float
// field as a number.
template <class R>
struct ChannelItem {
    const char* setter;                     // the setter's log name behind the family's prefix
    ItemEnd end = ItemEnd::Property;
    uint32_t (*code)(const R&) = nullptr;   // an integer field
    int32_t category = 0;                   // the value names of the code
    float (*number)(const R&) = nullptr;    // a float field, when there is no integer field
    ItemText text = ItemText::Any;
    int32_t notUsed = 0;                    // the field holds PARAM_NOT_USED; 0: not tested
    int32_t notValid = 0;                   // the text does not read
    int32_t running = 0;                    // refused while the board acquires; 0: not tested
};

template <class M>
struct FieldOf;
template <class C, class T>
struct FieldOf<T C::*> {
    using Record = C;
};

// The field an item reads: an integer field as its 32 unsigned bits, a float
// field as it is.
template <auto Field>
uint32_t CodeOf(const typename FieldOf<decltype(Field)>::Record& record)
{
    return static_cast<uint32_t>(record.*Field);
}

template <auto Field>
float NumberOf(const typename FieldOf<decltype(Field)>::Record& record)
{
    return record.*Field;
}

// Items of the usual shapes: an integer field shown by its value name of the
// category, the mode (set only through the property model), and a float
// field whose text is a value name or a number.
template <auto Field>
constexpr ChannelItem<typename FieldOf<decltype(Field)>::Record> CodeItem(const char* setter, int32_t category,
                                                                          int32_t notUsed = 0,
                                                                          ItemEnd end = ItemEnd::Property)
{
    return {.setter = setter, .end = end, .code = CodeOf<Field>, .category = category, .notUsed = notUsed};
}

template <auto Field>
constexpr ChannelItem<typename FieldOf<decltype(Field)>::Record> ModeItem(int32_t category)
{
    return CodeItem<Field>("Mode", category, 0, ItemEnd::Mode);
}

template <auto Field>
constexpr ChannelItem<typename FieldOf<decltype(Field)>::Record> NumberItem(const char* setter, int32_t notUsed,
                                                                            int32_t notValid,
                                                                            ItemEnd end = ItemEnd::Property)
{
    return {.setter = setter,
            .end = end,
            .number = NumberOf<Field>,
            .text = ItemText::NameOrNumber,
            .notUsed = notUsed,
            .notValid = notValid};
}

// True when the text reads as the kind asks; a null text reads only as Any.
bool ItemTextReads(ItemText kind, const char* text, KeywordTable values);

// A decimal number of 0 .. 4294967295 at the start of the text ("%ld").
bool ReadsUnsigned32(const char* text);

// The error record of the family's setter (its prefix and setter) whose
// property is missing; 100010.
int32_t ReportMissingFamilyProperty(const char* sourceTag, const char* prefix, const char* setter,
                                    const char* message);

template <class R>
int32_t ReportMissingProperty(const ChannelFamily<R>& family, const char* setter)
{
    return ReportMissingFamilyProperty(family.sourceTag, family.setterPrefix, setter, family.missingText);
}

// 256 for a board outside 0..128, the family's not-valid code for a channel
// outside its records.
template <class R>
int32_t CheckChannel(const ChannelFamily<R>& family, int board, int channel)
{
    if (board < 0 || board >= kBoardRecordCount)
        return ERR_BOARD_NOT_FOUND;
    if (channel < 0 || channel >= family.channels)
        return family.channelNotValid;
    return ERR_NONE;
}

template <class R>
R& StoredRecord(const ChannelFamily<R>& family, int board, int channel)
{
    return family.records(BoardProps[board])[channel];
}

// The name of index | category in the family's value names ("" when none),
// and the code of a name (markers whole, else the index).
template <class R>
const char* FamilyValueName(const ChannelFamily<R>& family, uint32_t value, int32_t category)
{
    return GetTableKeywordName(static_cast<int32_t>(value), category, family.values);
}

template <class R>
int32_t FamilyValueId(const ChannelFamily<R>& family, const char* name, int32_t category)
{
    return FieldValueOfKeyword(GetTableKeywordId(name, category, family.values));
}

template <class R>
bool FieldNotUsed(const ChannelItem<R>& item, const R& record)
{
    if (item.code)
        return IsParamNotUsed(item.code(record));
    return item.number && IsParamNotUsed(item.number(record));
}

// The item's setter: its checks, then the property model. Nothing is stored.
template <class R>
int32_t SetChannelItem(const ChannelFamily<R>& family, const ChannelItem<R>& item, int board, int channel,
                       const char* text)
{
    const int32_t rc = CheckChannel(family, board, channel);
    if (rc != ERR_NONE)
        return rc;
    if (item.end == ItemEnd::Mode)
        return family.modeNotValid;
    if (item.end == ItemEnd::Accepted)
        return ERR_NONE;
    if (item.running && BoardProps[board].acqRunning)
        return item.running;
    if (item.notUsed && FieldNotUsed(item, StoredRecord(family, board, channel)))
        return item.notUsed;
    if (!ItemTextReads(item.text, text, family.values))
        return item.notValid;
    if (item.end == ItemEnd::NotCarriedOut)
        return ERR_FUNCTION_NOT_IMPLEMENTED;
    return ReportMissingProperty(family, item.setter);
}

// The item's getter: the value name of its code, else its number ("%0.7G" or
// the marker's name).
template <class R>
int32_t GetChannelItem(const ChannelFamily<R>& family, const ChannelItem<R>& item, int board, int channel,
                       std::string& result)
{
    const int32_t rc = CheckChannel(family, board, channel);
    if (rc != ERR_NONE)
        return rc;
    const R& record = StoredRecord(family, board, channel);
    if (item.code)
        result = FamilyValueName(family, item.code(record), item.category);
    else
        result = FormatChannelFloat(item.number(record));
    return ERR_NONE;
}

// ---------------------------------------------------------------------------
// Handlers and rows of the item tables

template <const auto& Family, const auto& Item>
int32_t SetChannelItem_Str(int board, int channel, const char* text)
{
    return SetChannelItem(Family, Item, board, channel, text);
}

template <const auto& Family, const auto& Item>
int32_t GetChannelItem_Str(int board, int channel, std::string& result)
{
    return GetChannelItem(Family, Item, board, channel, result);
}

// Every board and the family's channels expand; the indices reach the
// handlers one by one.
template <class R>
constexpr ItemModes ChannelModes(const ChannelFamily<R>& family)
{
    return ItemModes{EXPAND_LIST, ExpandIndexList, EXPAND_LIST, family.expand};
}

using ChannelGetter = int32_t (*)(int board, int channel, std::string& result);

// The item's setter, and its getter or one of the family's own.
template <const auto& Family, const auto& Item>
constexpr ItemTableEntry ChannelItemRow(const char* name, ChannelGetter getter = GetChannelItem_Str<Family, Item>)
{
    return ItemRow(OperationByIndex<const char*>(SetChannelItem_Str<Family, Item>, ChannelModes(Family)),
                   OperationByIndex<std::string&>(getter, ChannelModes(Family)), name);
}

// The one item of a family target (BoardId<n>/CNT, ...): "channels", read
// only, per board.
template <int Kind>
constexpr ItemTableEntry ChannelCountRow()
{
    constexpr ItemModes kBoardModes{EXPAND_LIST, ExpandIndexList, EXPAND_REFUSE, nullptr};
    return ItemRow(OperationByIndex<const char*>(SetCommandInvalid_Str, kBoardModes),
                   OperationByIndex<std::string&>(ChannelCountGetterOf(Kind), kBoardModes), "channels");
}
