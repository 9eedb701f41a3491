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
