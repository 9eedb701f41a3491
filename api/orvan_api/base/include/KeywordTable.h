#pragma once
// Keyword tables: rows of {code, name} that translate enumerated settings
// between text and numbers. A code carries its group (the setting or
// quantity) in bits 16 to 31 and the value in bits 0 to 15; group 0x7FFF
// marks rows valid for every group. A table ends with a row whose name is
// "": its code is what a name lookup answers when nothing matches.

#include <cstdint>

struct KeywordTableEntry {
    int32_t code;
    const char* name;
};

// A table is a pointer to its first row.
using KeywordTable = const KeywordTableEntry*;

// The four keyword markers, valid in every group; a float setting holds a
// marker as the float whose value equals the code.
constexpr int32_t KEYWORD_PARAM_NOT_KNOWN = 0x7FFFF800;
constexpr int32_t KEYWORD_PARAM_NOT_USED = 0x7FFFFC00;
constexpr int32_t KEYWORD_AUTO = 0x7FFFF400;
constexpr int32_t KEYWORD_OFF = 0x7FFFF200;
constexpr int32_t KEYWORD_GROUP_ALL = 0x7FFF;

// Filters of the lookups.
constexpr int32_t KEYWORD_FILTER_NONE = 0;                                  // code to name: no restriction
constexpr int32_t KEYWORD_FILTER_ALL_GROUPS = static_cast<int32_t>(0xFFFF0000u);  // every group
constexpr int32_t KEYWORD_FILTER_MARKERS_ONLY = -1;                         // name to code: only the markers

// Names that many tables share.
namespace common_names {
extern const char* const False;
extern const char* const True;
extern const char* const Auto;
extern const char* const Off;
extern const char* const ParamNotUsed;
extern const char* const ParamNotKnown;
extern const char* const Low;
extern const char* const High;
extern const char* const Disable;
extern const char* const Enable;
extern const char* const Unit;
extern const char* const Derived;
} // namespace common_names

inline int32_t KeywordGroup(int32_t code) { return static_cast<int32_t>(static_cast<uint32_t>(code) >> 16); }

// Name of a code; "" when no eligible row has it.
const char* GetTableKeywordName(int32_t code, int32_t filter, KeywordTable table);

// Code of a name, compared without regard to case; -1 for a null text, the
// end row's code when no eligible row matches.
int32_t GetTableKeywordId(const char* text, int32_t filter, KeywordTable table);

// True when the float holds one of the four markers.
bool IsSpecialValueMarker(float value);
