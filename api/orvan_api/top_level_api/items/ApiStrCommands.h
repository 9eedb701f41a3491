#pragma once
// The string and XML command workers behind VantSetParamStruct_str,
// VantGetParamStruct_str(LEN), VantSetParamXML_str and VantGetParamXML_str(LEN).
// A getter's result arrives holding the caller's buffer content, which query
// items read as their argument, and is replaced by the answer.
//
// A string command names a target and an item. The target text is parsed by
// a two-level grammar into two TARGETINFO records (the board-level part and
// the sub-target part, which carries the target type); the type selects an
// item table; the item's entry gives the set and get operations, which say
// how the board and channel parts expand and which handler runs.

#include "NestedCalls.h"
#include "XMLSupport.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

int32_t InternalSetParamStruct_str(const std::string& target, const std::string& item, const std::string& value);
int32_t InternalGetParamStruct_str(const std::string& target, const std::string& item, std::string& result);
// The same for zero-terminated texts (what the exports receive); a text is
// read up to its first zero either way.
int32_t InternalSetParamStruct_str(const char* target, const char* item, const char* value);
int32_t InternalGetParamStruct_str(const char* target, const char* item, std::string& result);
int32_t InternalGetParamStruct_strLEN(const std::string& target, const std::string& item, int* length);
int32_t InternalSetParamXML_str(const std::string& target, const std::string& item, const std::string& value);
int32_t InternalGetParamXML_str(const std::string& target, const std::string& item, std::string& result);
int32_t InternalGetParamXML_strLEN(const std::string& target, const std::string& item, int* length);

// Index sentinels of the parsed records.
constexpr int INDEX_ALL_BOARDS = 100010;
constexpr int INDEX_ALL_CHANNELS = 100000;
constexpr int INDEX_CHANNEL_GROUP = 100001;

// Target type ids (the type field of the sub-target record).
enum TargetType : int {
    TARGETTYPE_TEDSEX = -2,
    TARGETTYPE_TEDS = -1,
    TARGETTYPE_AI = 0,
    TARGETTYPE_CNT = 1,
    TARGETTYPE_DISCRET = 2,
    TARGETTYPE_BOARDCNT = 6,
    TARGETTYPE_CAN = 8,
    TARGETTYPE_AREF = 9,
    TARGETTYPE_UART = 10,
    TARGETTYPE_NONE = 255,
    TARGETTYPE_BOARDINFO = 257,
    TARGETTYPE_ENCLOSUREINFO = 261,
    TARGETTYPE_ENCLOSUREOPTIONS = 262,
    TARGETTYPE_AI_FEATURES = 272,
    TARGETTYPE_CNT_FEATURES = 273,
    TARGETTYPE_DISCRET_FEATURES = 274,
    TARGETTYPE_BOARDCNT_FEATURES = 278,
    TARGETTYPE_CAN_FEATURES = 280,
    TARGETTYPE_DRIVER_API = 288,
    TARGETTYPE_DRIVER_SYS = 289,
    TARGETTYPE_SYSTEM = 290,
    TARGETTYPE_SYSTEM_PATH = 291,
    TARGETTYPE_API_CONFIG = 292,
    TARGETTYPE_SYSTEM_SIM = 294,
    TARGETTYPE_XML_BASEEEPROM = 304,
    TARGETTYPE_XML_CONEEPROM = 305,
    TARGETTYPE_XML_BOARDPROPERTIES = 306,
    TARGETTYPE_XML_ENCPROPERTIES = 307,
    TARGETTYPE_XML_BASEEEPROMSELFCAL = 308,
    TARGETTYPE_XML_AITEDSEX = 309,
    TARGETTYPE_I2C = 320,
    TARGETTYPE_ACQPROP = 336,
    TARGETTYPE_ACQ_TIMING = 337,
    TARGETTYPE_ACQ_SYSTEMTIME = 338,
    TARGETTYPE_SIG_TRIG = 352,
    TARGETTYPE_SIG_STAR = 353,
    TARGETTYPE_SIG_STARHUB = 354,
    TARGETTYPE_SIG_AUX = 355,
    TARGETTYPE_SIG_LBR = 356,
    TARGETTYPE_SIG_INTSIG = 357,
    TARGETTYPE_SIG_ACQSYNC = 358,
    TARGETTYPE_SIG_ACQSTART = 359,
    TARGETTYPE_SIG_ACQCLK = 360,
    TARGETTYPE_SIG_EXTSYNC = 361,
    TARGETTYPE_SIG_IRIG_IO = 362,
    TARGETTYPE_BOARDLISTING_BASEEEPROM = 368,
    TARGETTYPE_BOARDLISTING_CONEEPROM = 369,
    TARGETTYPE_BOARDLISTING_KEY2NAME = 370,
    TARGETTYPE_FIRMWARE = 384,
    TARGETTYPE_ENCLOSURELISTING = 400,
    TARGETTYPE_ENCLOSURELISTING_KEY2NAME = 401,
    TARGETTYPE_VIRTUALENCLOSURE = 416,
    TARGETTYPE_VIRTUALBOARD = 417,
    TARGETTYPE_FIRMWARELISTING = 432,
};

// One part of a parsed target.
struct TARGETINFO {
    int type = TARGETTYPE_NONE;  // 0 in the board-level part; the target type in the sub-target part
    int index = 0;               // the number written, or the entry's fixed index
    std::string word;            // the word as written, trailing digits removed
    std::string_view keyword = "";  // the grammar entry's name that matched (a static, zero-terminated text)
};

// One row of a grammar table; a null name ends the table. A name ending in
// "*" matches every word that begins with the rest. The check receives the
// board-level number and, in a sub-table, the sub-target number; 0 or a
// negative code passes.
using TargetIndexCheck = int32_t (*)(int number, int subNumber);
struct TargetGrammarEntry {
    const char* name;
    uint8_t numbered;  // 1: a number must follow the name; 0: none may
    TargetIndexCheck check;
    int fixedIndex;    // the index when no number is taken
    int type;
    const TargetGrammarEntry* subTable;
};

// The command grammar (string calls) and the XML grammar (XML calls).
const TargetGrammarEntry* TargetGrammar();
const TargetGrammarEntry* TargetGrammarXML();

// Parses text with the grammar. 0 (or a negative check code) with both
// records and rest filled; otherwise the failure code, records left reset.
// rest may be null.
int32_t ParseTargetString(const char* text, const TargetGrammarEntry* grammar, TARGETINFO* target,
                          TARGETINFO* subTarget, std::string* rest);
int32_t ParseTarget(const char* text, TARGETINFO* target, TARGETINFO* subTarget, std::string* rest);
int32_t ParseTargetXML(const std::string& text, TARGETINFO* target, TARGETINFO* subTarget, std::string* rest);

// Expanders of the board and channel parts: fill the list (emptied first)
// from an index; the return value is not used by the workers.
using BoardExpandFunction = int32_t (*)(std::vector<int>* list, int index, int ignored);
using ChannelExpandFunction = int32_t (*)(std::vector<int>* list, int board, int index);

// What a sentinel index becomes.
enum ExpandMode : int {
    EXPAND_REFUSE = 1,  // all boards: 768; all or group channels: 769
    EXPAND_LIST = 2,    // expanded by the operation's expander
    EXPAND_PASS = 3,    // passed on unchanged as the one number
};

// Handler call forms.
enum ItemCallKind : int {
    ITEM_NOT_OFFERED = 0,
    ITEM_BY_INDEX = 1,   // handler(board, channel, value)
    ITEM_BY_ITEM = 2,    // handler(board, channel, item, value)
    ITEM_BY_TARGET = 4,  // handler(Target, SubTarget, item, value)
};

// The set (Value = const char*) or get (Value = std::string&) operation of an
// item. Only the handler that kind names is used.
template <class Value>
struct ItemOperation {
    using ByIndex = int32_t (*)(int board, int channel, Value value);
    using ByItem = int32_t (*)(int board, int channel, const char* item, Value value);
    using ByTarget = int32_t (*)(const TARGETINFO& target, const TARGETINFO& subTarget, const char* item, Value value);

    int kind = ITEM_NOT_OFFERED;
    int boardMode = 0;
    BoardExpandFunction boardExpand = nullptr;
    int channelMode = 0;
    ChannelExpandFunction channelExpand = nullptr;
    ByIndex byIndex = nullptr;
    ByItem byItem = nullptr;
    ByTarget byTarget = nullptr;
};
using SetOperation = ItemOperation<const char*>;
using GetOperation = ItemOperation<std::string&>;

// How the board and channel parts of an operation expand.
struct ItemModes {
    int boardMode = EXPAND_REFUSE;
    BoardExpandFunction boardExpand = nullptr;
    int channelMode = EXPAND_REFUSE;
    ChannelExpandFunction channelExpand = nullptr;
};
constexpr ItemModes kSingleTargetModes{};

// Builders for the item tables.
template <class Value>
constexpr ItemOperation<Value> OperationByIndex(int32_t (*handler)(int, int, Value), ItemModes modes = kSingleTargetModes)
{
    ItemOperation<Value> op;
    op.kind = ITEM_BY_INDEX;
    op.boardMode = modes.boardMode;
    op.boardExpand = modes.boardExpand;
    op.channelMode = modes.channelMode;
    op.channelExpand = modes.channelExpand;
    op.byIndex = handler;
    return op;
}

template <class Value>
constexpr ItemOperation<Value> OperationByItem(int32_t (*handler)(int, int, const char*, Value),
                                               ItemModes modes = kSingleTargetModes)
{
    ItemOperation<Value> op;
    op.kind = ITEM_BY_ITEM;
    op.boardMode = modes.boardMode;
    op.boardExpand = modes.boardExpand;
    op.channelMode = modes.channelMode;
    op.channelExpand = modes.channelExpand;
    op.byItem = handler;
    return op;
}

template <class Value>
constexpr ItemOperation<Value> OperationByTarget(int32_t (*handler)(const TARGETINFO&, const TARGETINFO&, const char*,
                                                                    Value),
                                                 ItemModes modes = kSingleTargetModes)
{
    ItemOperation<Value> op;
    op.kind = ITEM_BY_TARGET;
    op.boardMode = modes.boardMode;
    op.boardExpand = modes.boardExpand;
    op.channelMode = modes.channelMode;
    op.channelExpand = modes.channelExpand;
    op.byTarget = handler;
    return op;
}

// One entry of an item table; a null item ends the table.
struct ItemTableEntry {
    SetOperation set;
    GetOperation get;
    const char* item;
    uint8_t prefixMatch;  // 1: matches every item text that begins with item
    uint8_t catchAll;     // non-zero: matches every item text that reaches it
};

// An entry matched by its whole name, and the row that ends a table.
constexpr ItemTableEntry ItemRow(const SetOperation& set, const GetOperation& get, const char* item)
{
    return ItemTableEntry{set, get, item, 0, 0};
}
constexpr ItemTableEntry kItemTableEnd{SetOperation(), GetOperation(), nullptr, 0, 0};

// The handler itself receives the all-boards, all-channels and group indices.
constexpr ItemModes kPassModes{EXPAND_PASS, nullptr, EXPAND_PASS, nullptr};

// True when the records name all boards, all channels or a channel group.
bool NamesSeveralTargets(const TARGETINFO& target, const TARGETINFO& subTarget);

// For a target handler that works on one board and channel at a time:
// expands the all-boards, all-channels and group indices of the parsed
// records by the modes of op (which must expand them, else 100010) and runs
// op's handler once per board and channel, each call receiving records with
// that board and channel as their indices. Results are merged, and a get's
// answers composed, as for any expanded target.
int32_t RunForEachTarget(const SetOperation& op, const TARGETINFO& target, const TARGETINFO& subTarget,
                         const char* item, const char* value);
int32_t RunForEachTarget(const GetOperation& op, const TARGETINFO& target, const TARGETINFO& subTarget,
                         const char* item, std::string& result);

// The row modes of such a handler: the indices that modes would expand are
// passed on, so the handler is reached once with them; single numbers still
// go through the expanders.
constexpr ItemModes ExpandedByHandler(const ItemModes& modes)
{
    return ItemModes{modes.boardMode == EXPAND_LIST ? EXPAND_PASS : modes.boardMode, modes.boardExpand,
                     modes.channelMode == EXPAND_LIST ? EXPAND_PASS : modes.channelMode, modes.channelExpand};
}

// The handler of such a row: a target naming one board and channel goes to
// Handler directly, any other is expanded by Modes (RunForEachTarget).
template <class Value, int32_t (*Handler)(const TARGETINFO&, const TARGETINFO&, const char*, Value),
          const ItemModes& Modes>
int32_t ForEachTarget(const TARGETINFO& target, const TARGETINFO& subTarget, const char* item, Value value)
{
    if (!NamesSeveralTargets(target, subTarget))
        return Handler(target, subTarget, item, value);
    return RunForEachTarget(OperationByTarget<Value>(Handler, Modes), target, subTarget, item, value);
}

// The operation of a target handler that works on one board and channel at
// a time, expanded as Modes says.
template <class Value, int32_t (*Handler)(const TARGETINFO&, const TARGETINFO&, const char*, Value),
          const ItemModes& Modes>
constexpr ItemOperation<Value> OperationForEachTarget()
{
    return OperationByTarget<Value>(ForEachTarget<Value, Handler, Modes>, ExpandedByHandler(Modes));
}

// A table row of such a setter and getter.
template <int32_t (*Setter)(const TARGETINFO&, const TARGETINFO&, const char*, const char*),
          int32_t (*Getter)(const TARGETINFO&, const TARGETINFO&, const char*, std::string&), const ItemModes& Modes>
constexpr ItemTableEntry ForEachTargetRow(const char* name)
{
    return ItemRow(OperationForEachTarget<const char*, Setter, Modes>(),
                   OperationForEachTarget<std::string&, Getter, Modes>(), name);
}

// The shared handlers of a read-only item's setter and an action's getter:
// 100009 ERR_COMMAND_INVALID and 100015 ERR_COMMAND_NOT_ALLOWED.
int32_t SetCommandInvalid_Str(int board, int channel, const char* value);
int32_t GetCommandInvalid_Str(int board, int channel, std::string& result);
int32_t SetCommandNotAllowed_Str(int board, int channel, const char* value);
int32_t GetCommandNotAllowed_Str(int board, int channel, std::string& result);

// The item table of a target type, or null. Every table is registered in
// one list (ApiStrLookup.cpp), so new target types only add a row there.
const ItemTableEntry* GetItemTable(int type);

// The first entry of the table that matches the item, or null.
const ItemTableEntry* FindItemEntry(const ItemTableEntry* table, const char* item);

// The entry for an item of a type, looked up in the type's table, then in
// the extended-TEDS and the TEDS tables. 0, or the type's unknown-item code
// with entry null.
int32_t LookupItemOperation(const ItemTableEntry** entry, int type, const char* item);
// As LookupItemOperation, copying the operation (all fields 0 when none).
int32_t GetSetOperation(SetOperation* operation, int type, const char* item);
int32_t GetGetOperation(GetOperation* operation, int type, const char* item);

// Calls the operation's handler once, in the form its kind names; 100010
// for any other kind. A handler that takes the parsed records receives them
// as parsed, whatever board and channel the call is for: an expanded
// all-boards or all-channels target reaches it with those indices on every
// call (a handler that needs one board and channel per call expands the
// target itself, see ForEachTarget).
int32_t RunSetOperation(const SetOperation& operation, const TARGETINFO& target, const TARGETINFO& subTarget,
                        int board, int channel, const std::string& item, const char* value);
int32_t RunGetOperation(const GetOperation& operation, const TARGETINFO& target, const TARGETINFO& subTarget,
                        int board, int channel, const std::string& item, std::string& result);

// Board and channel expansion and handler calls of one parsed string
// command: r is the code of parsing and lookup. The set form answers the
// merged result of every call; the get form the code of the last step taken,
// with result holding the answer (an XML text composed from every call when
// the target names all boards, all channels or a group and the operation
// expands them).
int32_t ExecuteSetOperation(int32_t r, const SetOperation& op, const TARGETINFO& target, const TARGETINFO& subTarget,
                            const std::string& item, const char* value);
int32_t ExecuteGetOperation(int32_t r, const GetOperation& op, const TARGETINFO& target, const TARGETINFO& subTarget,
                            const std::string& item, std::string& result);

// An XML read or write on a document's root element: rest (may be empty)
// selects the base node below root, item is the XPath on it.
int32_t EvaluateXmlRead(const pugi::xml_node& root, const std::string& rest, const std::string& item,
                        std::string& result);
int32_t ApplyXmlWrite(const pugi::xml_node& root, const std::string& rest, const std::string& item,
                      const std::string& value);

// The document an XML target names and its root element. The document is
// shared with its board or enclosure: changes through root are live.
struct SelectedXmlDocument {
    xpugi::shared_document document;
    pugi::xml_node root;
};
// 100030 for a board index outside 0..128; 100008 or 100010 when the
// document does not exist (by type); 0 otherwise.
int32_t SelectXmlDocument(SelectedXmlDocument* out, int index, int subIndex, int type);
