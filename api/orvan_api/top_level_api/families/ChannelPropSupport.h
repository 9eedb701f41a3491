#pragma once
// Keyword maps and the parsers of setting values: numbers, keywords ("Auto",
// "Off"), values with unit and ranges. Numbers are read and written in the
// "C" notation (decimal point) whatever the process locale.

#include "KeywordTable.h"
#include "Property.h"
#include "Scalar.h"

#include <boost/multi_index/member.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index/tag.hpp>
#include <boost/multi_index_container.hpp>

#include <cfloat>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Orders names without regard to case.
struct KeywordNameLess {
    bool operator()(const std::string& a, const std::string& b) const { return Compare(a.c_str(), b.c_str()); }
    bool operator()(const std::string& a, const char* b) const { return Compare(a.c_str(), b); }
    bool operator()(const char* a, const std::string& b) const { return Compare(a, b.c_str()); }

private:
    static bool Compare(const char* a, const char* b);
};

struct KeywordMapEntry {
    int32_t code;
    std::string name;
};

// The keywords of a channel family, indexed by code and by name (without
// regard to case). Entries with equal names, and entries with equal codes,
// keep the order in which they were added. Filled once, then only read.
class KeywordMap {
public:
    void Add(int32_t code, std::string name) { m_entries.insert(KeywordMapEntry{code, std::move(name)}); }
    size_t size() const { return m_entries.size(); }

private:
    struct ByCode {};
    struct ByName {};
    using Entries = boost::multi_index_container<
        KeywordMapEntry,
        boost::multi_index::indexed_by<
            boost::multi_index::ordered_non_unique<boost::multi_index::tag<ByCode>,
                                                   boost::multi_index::member<KeywordMapEntry, int32_t, &KeywordMapEntry::code>>,
            boost::multi_index::ordered_non_unique<boost::multi_index::tag<ByName>,
                                                   boost::multi_index::member<KeywordMapEntry, std::string, &KeywordMapEntry::name>,
                                                   KeywordNameLess>>>;
    Entries m_entries;

    friend const char* GetKeywordName(int32_t code, int32_t qualifier, const KeywordMap& map);
    friend int32_t GetKeywordId(const char* text, int32_t filter, const KeywordMap& map);
};

// Name of the code, or of code | qualifier when the qualifier is neither 0
// nor KEYWORD_FILTER_ALL_GROUPS; "" when there is none. The text lives as
// long as the map.
const char* GetKeywordName(int32_t code, int32_t qualifier, const KeywordMap& map);

// Code of the first entry (in the order added) with this name whose group
// the filter admits (KEYWORD_FILTER_ALL_GROUPS, the same group, or group
// 0x7FFF); KEYWORD_PARAM_NOT_KNOWN when none does, -1 for a null text.
int32_t GetKeywordId(const char* text, int32_t filter, const KeywordMap& map);

// Turns a word (possibly null) into a code; the parsers pass the filter
// KEYWORD_FILTER_MARKERS_ONLY. An empty lookup means no keywords.
using KeywordLookup = std::function<int32_t(const char* word, int32_t filter)>;

// Name of a stored value, or null or "" when it has none.
using KeywordNameLookup = std::function<const char*(float value)>;

// A number filling the whole text (leading white space allowed), or the
// keyword "Auto" or "Off" as its marker float. Returns out, or null on
// failure (out is then 0, or untouched when out or text is null).
float* ParseFloatOrKeyword(float* out, const char* text, const KeywordLookup& lookup);

// A number with an optional unit name behind it ({number, UNIT_NONE} for no
// or an unknown unit), or "Auto"/"Off" as {marker, UNIT_KEYWORD}. Returns
// out, or null on failure (out is then {0, UNIT_NONE}).
Scalar* ParseValueUnit(Scalar* out, const char* text, const KeywordLookup& lookup);

// ParseValueUnit; {0, UNIT_NONE} on failure.
Scalar ParseScalar(const char* text, const KeywordLookup& lookup);

// A range text cut at its first "..": the part before, and the part behind
// it unless that is empty.
struct RangeText {
    std::string first;
    std::optional<std::string> second;
};

// Null for a null text or when the copy cannot be made.
std::optional<RangeText> SplitRange(const char* text);

// "a..b", "a" (meaning -a..a), "..b" or "a.." (-b..b, -a..a). A marker as
// first bound sets only the minimum. Returns min, or null on failure.
float* ParseValueRange(float* min, float* max, const char* text, const KeywordLookup& lookup);

// Two values with unit; a bound without unit takes the other's unit, and a
// single value v means -v..v. A keyword gives the marker as both bounds.
// Each bound keeps its own unit. Returns low, or null on failure (no number
// with unit, two quantities).
Scalar* ParseScalarRange(Scalar* low, Scalar* high, const char* text, const KeywordLookup& lookup);

// Writes the value's name (or the number as "%G" in the "C" notation), a
// blank and the unit name. 0, or ERR_INVALID_VALUE for a null output.
int32_t FormatKeywordValue(std::string* out, float value, UnitCode unit, const KeywordNameLookup& lookup);

// ---------------------------------------------------------------------------
// Stored channel values and the texts of the channel items

constexpr uint32_t kParamNotUsed = static_cast<uint32_t>(KEYWORD_PARAM_NOT_USED);

// The float a record field holds for a marker.
constexpr float MarkerFloat(int32_t marker) { return static_cast<float>(static_cast<uint32_t>(marker)); }

// A field holds "PARAM_NOT_USED": an integer field the code itself, a float
// field a value that truncates to it.
inline bool IsParamNotUsed(uint32_t value) { return value == kParamNotUsed; }
bool IsParamNotUsed(float value);

// The value a field stores for a keyword code: the markers, the not-found
// code and every code above 0x7FFEFFFF whole, any other code's low 16 bits.
int32_t FieldValueOfKeyword(int32_t code);

// The name of the marker a number holds (truncated to 32 unsigned bits), or
// null. Only the four markers have names here: an ordinary number never
// reads as a value name.
const char* MarkerName(double value);

// Numbers in the "C" notation whatever the process locale: "%.<p>G"
// (capital exponent) and "%.<d>f".
std::string FormatGeneral(double value, int precision = 6);
std::string FormatFixed(double value, int decimals = 6);

// The text of a float field: its marker name, else "%0.7G".
std::string FormatChannelFloat(double value);

// The "%f", "%d" and "%ld" readings of a setting: optional white space, then
// a number at the start of the text; whatever follows it is ignored. None
// when no number starts the text or the number does not fit the type. The
// text is never read past its end.
std::optional<float> ScanFloatPrefix(const char* text);
std::optional<int32_t> ScanIntPrefix(const char* text);
std::optional<int64_t> ScanLongPrefix(const char* text);

namespace Prop {
class Board;
}
namespace pugi {
class xml_node;
}
struct BOARD_PROP;

// The board's property model: null without a board manager, for a board
// outside the detected boards and for a board that holds none.
const Prop::Board* GetBoardModel(int board);

// Writes the error record of a setter that cannot find its property in the
// board's property model and answers 100010.
int32_t ReportMissingProperty(const char* sourceTag, const char* function, const char* message);

// Writes a non-zero result as a warning (negative) or an error record with
// the code's text.
void LogResultCode(int32_t code, const char* sourceTag, const char* function);

// The channel list of one board for an item: 100000 every channel 0 to
// count-1 (the board record's count of the kind), 100001 the stored group,
// another index below the count itself. 256 for a board outside 0 to 128,
// notValid for an index at or beyond the count. The list is emptied first.
int32_t ExpandChannelList(std::vector<int>* list, int board, int index, int kind, int group, int32_t notValid);

// ---------------------------------------------------------------------------
// Channel types, modes and the checks of a value against the property model

// The channel types of the item tables and of the property model.
enum ChannelTypeCode : uint32_t {
    CHANNEL_TYPE_AI = 0,
    CHANNEL_TYPE_CNT = 1,
    CHANNEL_TYPE_DI = 2,
    CHANNEL_TYPE_BOARDCNT = 6,
    CHANNEL_TYPE_CAN = 8,
    CHANNEL_TYPE_AREF = 9,
    CHANNEL_TYPE_UART = 10,
};

// The name of the channel's stored mode in its type's value names (category
// 0x1; 0x2 for the analog references); null for another type, or before the
// families have handed in their names. The caller checks board and channel.
const char* GetChannelModeName(const BOARD_PROP& record, int channel, uint32_t channelType);

// The value names of each channel family, handed in by the families' folders
// when the library's services are installed (InstallLibraryServices), so
// that the setters' checks need not know the families.
using ChannelValueNameFn = const char* (*)(uint32_t value, int32_t category);
struct ChannelModeNames {
    ChannelValueNameFn ai = nullptr;
    ChannelValueNameFn cnt = nullptr;
    ChannelValueNameFn di = nullptr;
    ChannelValueNameFn boardCnt = nullptr;
    ChannelValueNameFn can = nullptr;
    ChannelValueNameFn aref = nullptr;
    ChannelValueNameFn uart = nullptr;
};
void InstallChannelModeNames(const ChannelModeNames& names);

// The property key of the board's property model under the channel's
// current mode; null without a model, for a board outside 0..128, a mode the
// model does not list or a missing key. The caller checks the channel.
const Prop::Property* FindChannelModeItemProperty(int board, int channel, uint32_t channelType,
                                                  std::string_view key);
// The property group of the channel's current mode, or null as above.
const Prop::PropertyMap* GetChannelModeItemProperties(int board, int channel, uint32_t channelType);

// True when the property has both "ProgMin" and "ProgMax".
bool HasProgRange(const Prop::Property& property);

// With both limits: raises the flag (when given) whether or not the value
// changes, stores the value or the exceeded limit and answers 0 inside, 10
// above "ProgMax", 11 below "ProgMin". Without them: -99, flag and target
// untouched.
int ClampToProgRange(uint8_t* changeFlag, float* target, float value, const Prop::Property& property);

// The smallest and the largest number of the property's list with their
// element indices (-1 and FLT_MAX / -FLT_MAX when there is none); the first
// of equal extremes wins. Numbers are uint32 and float values and the upper
// end of a span; markers and elements without a number take no part.
struct PropMinMax {
    int minIndex = -1;
    float minValue = FLT_MAX;
    int maxIndex = -1;
    float maxValue = -FLT_MAX;
};
PropMinMax GetMinMaxPropValue(const Prop::Property& property);

// An element of the list and its number; index -1 when there is none.
struct PropFound {
    int index = -1;
    float found = 0.0f;
};
// The smallest number at or above the value (first among equals).
PropFound FindNextHigherValue(float value, const Prop::Property& property);
// The largest number at or below the value, 0 passed over unless allowed.
PropFound FindNextLowerValue(float value, const Prop::Property& property, bool allowZero);

// Snap a value to the property's list: a value on the list is kept (0);
// otherwise the nearest value at or above it (the higher form; the largest
// when it exceeds all) or at or below it (the lower form; the smallest when
// none is, zero passed over unless allowed) is taken, answering 10 above
// the largest, 11 below the smallest, else -11. A target holding the
// not-used marker answers -10 and is not touched; no target 12; 100010 for
// a list without numbers (the value is then stored unchanged). The flag is
// raised when the stored value changes.
int AdjustFloatToHigher(uint8_t* changeFlag, float* target, float value, const Prop::Property& property);
int AdjustFloatToHigherProp(uint8_t* changeFlag, float* target, float value, const Prop::Property& property);
int AdjustFloatToLower(uint8_t* changeFlag, float* target, float value, const Prop::Property& property,
                       uint32_t allowZero);
int AdjustFloatToLowerNoZero(uint8_t* changeFlag, float* target, float value, const Prop::Property& property);

// The value is on the property's list: a number of that value, or a span
// whose two ends are the value.
bool IsOnPropList(const Prop::Property& property, float value);

// The member check of the item setters: the value as a uint32 attribute
// equals one element's value.
bool IsPropMember(const Prop::Property& property, uint32_t value);

// ---------------------------------------------------------------------------
// Six-digit channel results CCIIRR (class, item, reason)

constexpr int32_t kReasonToHigh = 10;     // error; as a warning: not used
constexpr int32_t kReasonToLow = 11;      // error; as a warning: adjusted
constexpr int32_t kReasonNotValid = 12;
constexpr int32_t kReasonNotImplemented = 16;

// CCII00 + reason: the error (positive) of a class and item (1214 for the AI
// low-pass value); ChannelWarning the negative code.
constexpr int32_t ChannelError(int32_t classItem, int32_t reason) { return classItem * 100 + reason; }
constexpr int32_t ChannelWarning(int32_t classItem, int32_t reason) { return -(classItem * 100 + reason); }

// The result of a clamp or snap routine in the item's codes: 10, 11 and 12
// the item's error of that reason, -10 and -11 its not-used and adjusted
// warnings, 0 stays 0, every other code (100010) passes unchanged.
int32_t ComposeChannelResult(int32_t classItem, int32_t checkResult);

// ---------------------------------------------------------------------------
// Value nodes of the board's property document

struct _sValNode {
    int32_t ID;
    float fVal;
};

// The child "ID<n>" of node_path (below the root element of the board's
// property document) whose value equals val ("off" counts as the "Off"
// marker); 0 and the node, 100010 when none matches or the board is outside
// 0..128, 100008 for a missing path or one without children, 100007 for a
// null node.
int32_t FindValNode(int board_no, float val, const std::string& node_path, _sValNode* val_node);
// The same below any node.
int32_t FindValNodeUnder(float val, const pugi::xml_node& parent, const std::string& node_path,
                         _sValNode* val_node);

// ---------------------------------------------------------------------------
// Acquisition buffer configuration

// What a channel type contributes to the board's acquisition buffer.
struct BOARD_CHANNEL_CONFIG {
    uint32_t count;
    uint32_t size;
};

// Stores the type's configuration into the board's six slots (AI, counter
// main and sub, digital input, board counter main and sub); 100030 for a
// board outside 0..128, 100005 for a type without slots.
int32_t UpdateChannelConfig(int nBoardNo, uint32_t ChannelType, const BOARD_CHANNEL_CONFIG& rChannelConfigMain,
                            const BOARD_CHANNEL_CONFIG& rChannelConfigSub);

// ---------------------------------------------------------------------------
// Default values of a record field

// One integer or float field of a channel record (exactly one pointer set).
struct DefaultFieldRef {
    uint32_t* pUint = nullptr;
    float* pFloat = nullptr;
    // The integer field gets v, the float field v as an unsigned number.
    void Assign(uint32_t v) const
    {
        if (pUint)
            *pUint = v;
        else if (pFloat)
            *pFloat = static_cast<float>(v);
    }

    // What a default element's value did to the field.
    enum class Default { Stored, Kept, Invalid };
    // Takes the value of a property's default element: a number as it is (a
    // float into an integer field truncated), none marks the field not used,
    // a value with unit leaves it alone (Kept); a text or a span marks it not
    // used and answers Invalid, which the caller reports.
    Default AssignDefault(const Prop::Attribute& value) const
    {
        switch (value.type()) {
        case Prop::Attribute::UInt32:
            Assign(value.toUInt32());
            return Default::Stored;
        case Prop::Attribute::Float:
            if (pFloat)
                *pFloat = value.toFloat();
            else if (pUint)
                *pUint = value.toUInt32();
            return Default::Stored;
        case Prop::Attribute::WithUnit:
            return Default::Kept;
        case Prop::Attribute::None:
            Assign(static_cast<uint32_t>(KEYWORD_PARAM_NOT_USED));
            return Default::Stored;
        default:
            Assign(static_cast<uint32_t>(KEYWORD_PARAM_NOT_USED));
            return Default::Invalid;
        }
    }
};

// ---------------------------------------------------------------------------
// Scan descriptor items

// The scan-descriptor document (version 1 or 2) of the board's channels of
// one type: the entries of the channels that have one in the board's scan
// layout, wrapped for the board; an empty text when none has (100010
// without a board manager). With
// refuseDlv24, a version-1 request on a dLV board for a channel of 24 bits
// answers 190516 with an empty text. 256 for a board outside 0..128.
int32_t WriteChannelScanDescriptor(int board, uint32_t channelType, const std::vector<int>& channels, int version,
                                   bool refuseDlv24, std::string& out);
