#pragma once
// Keyword maps and the parsers of setting values: numbers, keywords ("Auto",
// "Off"), values with unit and ranges. Numbers are read and written in the
// "C" notation (decimal point) whatever the process locale.

#include "KeywordTable.h"
#include "Scalar.h"

#include <boost/multi_index/member.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index/tag.hpp>
#include <boost/multi_index_container.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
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
