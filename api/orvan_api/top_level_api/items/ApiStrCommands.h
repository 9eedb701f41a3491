#pragma once
// What the items of every subsystem are made of: the parsed target records,
// the target grammar's rows, the item tables and their operations, and the
// lookups and runners of the string interface (defined by strings/) that
// item handlers use. The string calls themselves (the workers behind the
// exports) are strings/ApiStrCalls.h; a subsystem reaches them through
// NestedCalls.h.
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
