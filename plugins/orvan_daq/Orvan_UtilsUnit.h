#pragma once
// Text and number helpers of the acquisition plug-in: decimal separators,
// numbers and units in texts, unit factors, string arrays, key filters of
// numeric edit boxes, integer arithmetic.

#include <cstdint>
#include <string>
#include <vector>

namespace orvan {

// Every "." and "," becomes the locale's decimal separator.
std::string ToLocaleDecimal(const std::string& text);
// Every "," becomes ".".
std::string ToPointDecimal(const std::string& text);
// A number as the general float-to-text conversion writes it (15
// significant digits), with "." whatever the locale.
std::string PointNumberText(double value);
// The number at the start of text: digits, a leading "-", one separator
// (written as the locale's); stops at anything else or a second separator.
std::string ExtractNumber(const std::string& text);
// The leading number of a device answer (an optional "-", digits, one "."
// or ","); false when the text starts with none.
bool LeadingNumber(const std::string& text, double& value);
// The longest run of letters and "/" at the end of text.
std::string ExtractUnitSuffix(const std::string& text);
std::string UnitSuffixOrDefault(const std::string& text, const std::string& fallback);
// The factor from unit `from` to unit `to`; 0 when they are of no common family.
double UnitFactor(const std::string& from, const std::string& to);
// Start + the position of s among items[0 .. stop - start], else -1.
int IndexInStringArray(const std::string& s, const std::vector<std::string>& items, int start, int stop);
bool IsInStringArray(const std::string& s, const std::vector<std::string>& items, int last);
// Key filters: a key that may not pass becomes '\0'.
void FilterDecimalKey(char& key, bool allowSign);
void FilterIntegerKey(char& key, bool allowSign);
int CompareAsIntegers(int a, int b);
int Gcd(int a, int b);
int64_t Lcm(int a, int b);
// Splits text at delimiter; a field in double quotes may hold the delimiter
// ("" stands for one quote), as the delimited-text rules of string lists.
void SplitDelimited(char delimiter, const std::string& text, std::vector<std::string>& list);

}  // namespace orvan
