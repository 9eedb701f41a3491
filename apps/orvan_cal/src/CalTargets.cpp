/*
 * Splits targets at "/" and reads numbers from the start of a text. The number readers report no
 * errors: text without a number gives 0.
 */
#include "CalTargets.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <vector>

namespace {

std::vector<std::string> parts(const std::string& target)
{
    std::vector<std::string> out;
    size_t from = 0;
    while (from <= target.size()) {
        size_t to = target.find('/', from);
        if (to == std::string::npos)
            to = target.size();
        // Drops empty parts, so "BoardID2//AI0" gives "BoardID2" and "AI0".
        if (to > from)
            out.push_back(target.substr(from, to - from));
        from = to + 1;
    }
    return out;
}

// The text after leading blanks and a "+" (from_chars takes neither).
const char* numberStart(const std::string& text)
{
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    // In "+-5" the plus stays, so from_chars finds no number and the result is 0 rather than -5.
    if (*p == '+' && p[1] != '-')
        ++p;
    return p;
}

} // namespace

int leadingInt(const std::string& text)
{
    const char* p = numberStart(text);
    long long value = 0;
    const auto [end, ec] = std::from_chars(p, text.c_str() + text.size(), value);
    // Even a number too large for long long is clamped, by its sign.
    if (ec == std::errc::result_out_of_range)
        return *p == '-' ? INT_MIN : INT_MAX;
    if (ec != std::errc())
        return 0;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

double leadingDouble(const std::string& text)
{
    const char* p = numberStart(text);
    double value = 0;
    const auto [end, ec] = std::from_chars(p, text.c_str() + text.size(), value);
    return ec == std::errc() ? value : 0.0;
}

int boardIndexFromTarget(const std::string& target)
{
    const std::vector<std::string> split = parts(target);
    if (split.empty())
        return 0;
    std::string first = split.front();
    for (char& c : first)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The argument is a set of letters, not a prefix. "BOARDID2" leaves "2", and "DAB3" leaves "3"
    // too; "DEV3" stops at the E, which is no digit, and gives 0.
    const size_t at = first.find_first_not_of("BOARDID");
    if (at == std::string::npos)
        return 0;
    const std::string rest = first.substr(at);
    const char* p = rest.c_str();
    if (*p == '+' || *p == '-')
        ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return 0;
    long long value = 0;
    // from_chars accepts a minus but no plus, so only the plus is skipped.
    const char* digits = rest.c_str() + (rest[0] == '+' ? 1 : 0);
    const auto [end, ec] = std::from_chars(digits, rest.c_str() + rest.size(), value);
    // An index out of range becomes 0 here, while leadingInt clamps.
    if (ec != std::errc() || value > INT_MAX || value < INT_MIN)
        return 0;
    return static_cast<int>(value);
}

std::string subItemFromTarget(const std::string& target)
{
    const std::vector<std::string> split = parts(target);
    return split.size() >= 2 ? split[1] : std::string();
}
