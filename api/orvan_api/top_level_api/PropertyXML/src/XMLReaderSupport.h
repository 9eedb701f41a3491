#pragma once
// What the readers of the channel sections share: a family describes one
// channel type (its records' tag, type code, count slot, value lookup and
// tables), an item row one leaf element (key, converter, context word,
// existence check), and the channel reader, mode handler and item handler
// steps run from them. The records of these steps carry the family's tag.

#include "Board.h"
#include "ProcessNode.h"
#include "PropertyXMLSupport.h"
#include "logging.h"
#include "orvan_board_prop.h"

#include <pugixml.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace xmlread {

// Records of one handler call under a tag given by its caller: the head
// (function and arguments) goes with the first record written.
class Records {
public:
    Records(const char* tag, const char* function) : m_tag(tag), m_function(function) {}
    Records(const Records&) = delete;
    Records& operator=(const Records&) = delete;

    // The handler's arguments, collected only when the threshold wants them.
    Records& node(pugi::xml_node node);
    Records& board(const void* pBd);
    Records& integer(const char* name, int value);
    Records& text(const char* name, const char* value);

    // The line a record names is the caller's (GCC and clang fill
    // __builtin_LINE() in at the call site; clang 14 with this standard
    // library has no std::source_location).
    void write(int32_t level, const char* message, int line = __builtin_LINE());
    // message followed by " const char* <name> = '<value>' (0x<address>),".
    void writeNamed(int32_t level, const char* message, const char* name, const char* value,
                    int line = __builtin_LINE());

private:
    const char* m_tag;
    const char* m_function;
    LogArgBuffer m_args;
    bool m_first = false;
};

// The model a handler was given (null when none).
inline Prop::Board* BoardOf(void* pBd) { return static_cast<Prop::Board*>(pBd); }
// The record of the model's board; null for an id outside the record table.
BOARD_PROP* RecordOf(const Prop::Board& board);

// The number of channels of a kind the board record holds settings for;
// counts stored in the record never exceed it.
uint32_t RecordChannelCapacity(int kind);
// Adds one to the record's document count of the kind, up to its capacity.
void CountChannel(const Prop::Board& board, int kind);

// How a row's values are converted.
enum class Convert : uint8_t { UInt32, Float, Text, Span, NodeText };
// Where the row's property goes.
enum class Place : uint8_t { Mode, Channel };
// The existence check of the row: refuse a key that is there ("Key already
// exists : "), replace it silently, or replace it once the channel is found
// ("Channel not found" otherwise).
enum class Check : uint8_t { Key, Replace, ReplaceInChannel };

struct ReaderItem {
    const char* name;      // the element name and the key of its property
    const char* handler;   // the function name its records carry
    Place place;
    Convert convert;
    uint32_t context = 0;  // the converter's context word
    bool lookup = false;   // the family's lookup goes to the converter
    Check check = Check::Key;
    bool attributes = true;          // the element's attributes are copied
    const char* keyArg = "Key";      // the argument name of the key's record
    // A key made from the element instead of the name, and a step after the
    // conversion (the analog input ranges).
    std::string (*makeKey)(pugi::xml_node node) = nullptr;
    void (*after)(Prop::PropertyMap& place, pugi::xml_node node) = nullptr;
};

struct ReaderFamily {
    const char* tag;              // source tag of the family's records
    int32_t type;                 // channel type of the model
    int kind;                     // BoardChannelKind of the document count
    fpFloatStringLookup lookup;   // value names of the type
    uint32_t modeContext;         // the category of the mode names
    NodeTable* channelTable;
    NodeTable* modeTable;
    const ReaderItem* items;         // the mode and channel-level rows
    size_t itemCount;
    const char* insideRecord = nullptr;  // written on entry of the channel reader
    bool insideRecordInMode = false;     // and of the mode handler
    // Where a row's handler name holds "%s": the family's part of the name.
    const char* handlerPart = nullptr;
    bool trimModeNames = false;          // mode name and "Default" trimmed of white space
    bool fillBoardCounterFeature = false;
};

// The channel reader's steps: add channel nIndex, walk it with the channel
// table, count it when the walk answers 0.
int ReadChannel(const ReaderFamily& family, const char* function, pugi::xml_node node, void* pBd, int nIndex);
// The mode handler's steps: check and add the mode, take the channel's
// "Default" when it names it, walk the mode with the mode table.
int ReadMode(const ReaderFamily& family, const char* function, pugi::xml_node node, void* pBd, int nChannelNo, int nIndex);
// The item handler's steps for the row named like the element; mode is null
// for a channel-level row.
int ReadItem(const ReaderFamily& family, pugi::xml_node node, void* pBd, int nChannelNo, int nIndex, const char* mode);

// Keys built from attributes are cut to 256 characters.
std::string CutKey(std::string key);
// base, or "<base> Unit='<value as written>'" when the element has "Unit".
std::string KeyWithUnit(const char* base, pugi::xml_node node);

// The item handlers of a family's tables.
template <const ReaderFamily& F>
int ModeItemOf(pugi::xml_node node, void* pBd, int nChannelNo, int nIndex, void** mode)
{
    return ReadItem(F, node, pBd, nChannelNo, nIndex, mode ? static_cast<const char*>(*mode) : nullptr);
}

template <const ReaderFamily& F>
int ChannelItemOf(pugi::xml_node node, void* pBd, int nChannelNo, int nIndex, void*)
{
    return ReadItem(F, node, pBd, nChannelNo, nIndex, nullptr);
}

// The rows of a table: an optional first row, one row per item row of a
// place (but the first skip rows) with the handler of that place, and the
// end row.
template <size_t N>
constexpr std::array<NodeTableEntry, N + 2> ItemTableRows(const ReaderItem (&items)[N], Place place,
                                                         NodeFunction2Type channelItem, NodeFunction3Type modeItem,
                                                         NodeTableEntry first = {}, size_t skip = 0)
{
    std::array<NodeTableEntry, N + 2> rows{};
    size_t r = 0;
    if (first.szNodeName)
        rows[r++] = first;
    for (size_t i = skip; i < N; ++i) {
        const ReaderItem& item = items[i];
        if (item.place != place)
            continue;
        rows[r++] = place == Place::Mode ? NodeTableEntry{item.name, 0, nullptr, nullptr, modeItem, nullptr}
                                         : NodeTableEntry{item.name, 0, nullptr, channelItem, nullptr, nullptr};
    }
    return rows;
}

} // namespace xmlread

// The channel readers of "ChannelProperties", one per channel type.
int ProcessChannelPropAI(pugi::xml_node pNode, void* pBd, int nIndex, void* context);
int ProcessChannelPropARef(pugi::xml_node pNode, void* pBd, int nIndex, void* context);
int ProcessChannelPropCNT(pugi::xml_node pNode, void* pBd, int nIndex, void* context);
int ProcessChannelPropBoardCNT(pugi::xml_node pNode, void* pBd, int nIndex, void* context);
int ProcessChannelPropDIO(pugi::xml_node pNode, void* pBd, int nIndex, void* context);
int ProcessChannelPropCAN(pugi::xml_node pNode, void* pBd, int nIndex, void* context);
int ProcessChannelPropUART(pugi::xml_node pNode, void* pBd, int nIndex, void* context);
