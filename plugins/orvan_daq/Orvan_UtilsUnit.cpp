/*
 * Converts between texts and numbers, scales units, filters typed keys and splits delimited lists,
 * all as free functions without shared state. The number functions build on each other:
 * ExtractNumber cuts the number out and writes the locale's separator, and LeadingNumber turns
 * that back to a point before converting. UnitFactor relies on one table of unit families, and Lcm
 * on Gcd.
 */
#include "Orvan_UtilsUnit.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/locale.h"

namespace orvan {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Each factor is the size of the prefixed unit in base units. All three places must be filled,
// since FindUnit compares every name.
struct UnitFamily {
    const char* base;
    std::pair<const char*, double> prefixed[3];
};

// Names are matched with their case, which is what separates "mHz" (1e-3) from "MHz" (1e6). The
// byte units step by 1024.
const UnitFamily kUnits[] = {
    {"Hz", {{"MHz", 1e6}, {"kHz", 1e3}, {"mHz", 1e-3}}},
    {"V", {{"MV", 1e6}, {"kV", 1e3}, {"mV", 1e-3}}},
    {"A", {{"MA", 1e6}, {"kA", 1e3}, {"mA", 1e-3}}},
    {"Bytes", {{"GBytes", 1073741824.0}, {"MBytes", 1048576.0}, {"kBytes", 1024.0}}},
    {"Ohm", {{"MOhm", 1e6}, {"kOhm", 1e3}, {"mOhm", 1e-3}}},
    {"s", {{"ms", 1e-3}, {"us", 1e-6}, {"ns", 1e-9}}},
};

// The family of unit and its factor to the base; nullptr when none.
const UnitFamily* FindUnit(const std::string& unit, double& factor)
{
    // The result points into the static table, so two units belong together exactly when their
    // pointers are equal. factor stays untouched when nothing matches.
    for (const UnitFamily& family : kUnits) {
        if (unit == family.base) {
            factor = 1.0;
            return &family;
        }
        for (const auto& [name, f] : family.prefixed)
            if (unit == name) {
                factor = f;
                return &family;
            }
    }
    return nullptr;
}

}  // namespace

std::string ToLocaleDecimal(const std::string& text)
{
    const char separator = platform::locale::decimalSeparator();
    std::string out = text;
    for (char& c : out)
        if (c == '.' || c == ',')
            c = separator;
    return out;
}

std::string ToPointDecimal(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        if (c == ',')
            c = '.';
    return out;
}

std::string PointNumberText(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return ToPointDecimal(buffer);
}

// With a point as the locale's separator, "-12,5 kHz" gives "-12.5" and "1.2.3" gives "1.2". A
// leading blank ends the scan at once and gives an empty text.
std::string ExtractNumber(const std::string& text)
{
    const char separator = platform::locale::decimalSeparator();
    std::string out;
    bool separatorSeen = false;
    for (char c : text) {
        if (IsDigit(c))
            out += c;
        else if (c == '-' && out.empty())
            out += c;
        else if ((c == '.' || c == ',') && !separatorSeen) {
            separatorSeen = true;
            out += separator;
        } else
            break;
    }
    return out;
}

bool LeadingNumber(const std::string& text, double& value)
{
    std::string number = ToPointDecimal(ExtractNumber(text));
    // These texts pass ExtractNumber without containing a digit. value is left as it was whenever
    // the result is false.
    if (number.empty() || number == "-" || number == "." || number == "-.")
        return false;
    char* end = nullptr;
    const double parsed = std::strtod(number.c_str(), &end);
    if (end == number.c_str())
        return false;
    value = parsed;
    return true;
}

// Scans backwards from the end: "10 mV/V" gives "mV/V", while "25 %" gives an empty text because
// "%" is not a letter.
std::string ExtractUnitSuffix(const std::string& text)
{
    size_t start = text.size();
    while (start > 0 && (IsLetter(text[start - 1]) || text[start - 1] == '/'))
        --start;
    return text.substr(start);
}

std::string UnitSuffixOrDefault(const std::string& text, const std::string& fallback)
{
    std::string suffix = ExtractUnitSuffix(text);
    return suffix.empty() ? fallback : suffix;
}

// Multiply a value in `from` by the result to get it in `to`: kHz to Hz is 1e3 / 1 = 1000, mV to
// kV is 1e-3 / 1e3 = 1e-6.
double UnitFactor(const std::string& from, const std::string& to)
{
    double toFactor = 0, fromFactor = 0;
    const UnitFamily* family = FindUnit(to, toFactor);
    if (!family || FindUnit(from, fromFactor) != family)
        return 0.0;
    return fromFactor / toFactor;
}

// Only the result is shifted by start; the search begins at items[0]. With start 3 and stop 5, a
// match at items[1] returns 4.
int IndexInStringArray(const std::string& s, const std::vector<std::string>& items, int start, int stop)
{
    for (int i = 0; i <= stop - start && i < static_cast<int>(items.size()); ++i)
        if (items[static_cast<size_t>(i)] == s)
            return start + i;
    return -1;
}

// last is an inclusive index, so 0 checks one item and a negative value finds nothing.
bool IsInStringArray(const std::string& s, const std::vector<std::string>& items, int last)
{
    for (int i = 0; i <= last && i < static_cast<int>(items.size()); ++i)
        if (items[static_cast<size_t>(i)] == s)
            return true;
    return false;
}

void FilterDecimalKey(char& key, bool allowSign)
{
    const char separator = platform::locale::decimalSeparator();
    // Both keys turn into the locale's separator before the test, so either one can be typed.
    if (key == '.' || key == ',')
        key = separator;
    if (key == '\b' || IsDigit(key) || key == separator || (allowSign && (key == '+' || key == '-')))
        return;
    key = '\0';
}

void FilterIntegerKey(char& key, bool allowSign)
{
    if (key == '\b' || IsDigit(key) || (allowSign && (key == '+' || key == '-')))
        return;
    key = '\0';
}

int CompareAsIntegers(int a, int b)
{
    // A - B in wide arithmetic, held to the int range: for values of
    // opposite sign far apart a plain difference overflows and sorts wrong.
    const int64_t d = static_cast<int64_t>(a) - b;
    // Clamping keeps the sign: 2000000000 against -2000000000 differs by 4000000000 and returns
    // INT32_MAX, still "greater".
    return d > INT32_MAX ? INT32_MAX : d < INT32_MIN ? INT32_MIN : static_cast<int>(d);
}

// Zero in either argument gives 0, not the other number; Lcm uses that as its signal to stop
// before dividing.
int Gcd(int a, int b)
{
    if (a == 0 || b == 0)
        return 0;
    // The magnitude of INT32_MIN does not fit an int, hence the 64-bit values.
    int64_t x = std::llabs(a), y = std::llabs(b);
    if (x == y)
        return static_cast<int>(x);
    if (x > y)
        std::swap(x, y);
    if (y % x == 0)
        return static_cast<int>(x);
    // Euclid's remainders: 12 and 18 go to 6 and 12, then to 0 and 6, and the result is 6.
    while (x != 0) {
        const int64_t r = y % x;
        y = x;
        x = r;
    }
    return static_cast<int>(y);
}

int64_t Lcm(int a, int b)
{
    const int g = Gcd(a, b);
    if (g == 0)
        return 0;
    // Dividing first is exact, because g divides a, and keeps the intermediate value small: for 4
    // and 6 it is 4 / 2 * 6 = 12.
    return std::llabs(a) / g * std::llabs(b);
}

void SplitDelimited(char delimiter, const std::string& text, std::vector<std::string>& list)
{
    list.clear();
    if (text.empty())
        return;
    std::string field;
    size_t i = 0;
    while (true) {
        field.clear();
        // A quote opens a quoted field only as the field's first character; further on it is
        // ordinary text.
        if (i < text.size() && text[i] == '"') {
            ++i;
            while (i < text.size()) {
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
            // Text between the closing quote and the next delimiter is appended to the field, so
            // "ab"c becomes abc.
            while (i < text.size() && text[i] != delimiter)
                field += text[i++];
        } else {
            while (i < text.size() && text[i] != delimiter)
                field += text[i++];
        }
        list.push_back(field);
        if (i >= text.size())
            break;
        ++i;  // the delimiter
        // A delimiter at the very end means one more, empty field: "a;" split at ";" gives "a" and
        // "".
        if (i == text.size()) {
            list.emplace_back();
            break;
        }
    }
}

}  // namespace orvan
