#pragma once
// Name matching of the string interface. Targets and item names are ASCII
// words, compared without regard to the case of ASCII letters: one character
// at a time (MatchesName) or eight bytes at a time (SameFolded, RowName, for
// the indexed grammars and item tables). Inline, because every string call
// runs them.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace strcmd {

// Targets and item names are ASCII words: fold the ASCII letters only.
constexpr char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline bool EqualNoCase(char a, char b) { return UpperAscii(a) == UpperAscii(b); }

// Compares a table name with text in one pass over the name: true when text
// equals the name or, with prefix, begins with it. With trailingStar, a name
// ending in "*" matches every text that begins with the rest.
inline bool MatchesName(const char* name, std::string_view text, bool prefix, bool trailingStar)
{
    size_t i = 0;
    for (; name[i]; ++i) {
        if (trailingStar && name[i] == '*' && name[i + 1] == '\0')
            return true;
        if (i >= text.size() || !EqualNoCase(name[i], text[i]))
            return false;
    }
    return prefix || i == text.size();
}

constexpr uint64_t kEveryByte = 0x0101010101010101ull;

// UpperAscii on eight bytes at once.
inline uint64_t UpperAscii8(uint64_t x)
{
    const uint64_t low7 = x & (0x7F * kEveryByte);
    const uint64_t atLeastA = low7 + (0x80 - 'a') * kEveryByte;      // bit 7: byte >= 'a'
    const uint64_t beyondZ = low7 + (0x80 - 'z' - 1) * kEveryByte;   // bit 7: byte > 'z'
    const uint64_t lower = atLeastA & ~beyondZ & ~x & (0x80 * kEveryByte);
    return x - (lower >> 2);
}

// The n bytes at p (n at most 8) as a number, zero above them; nothing
// beyond p + n is read.
inline uint64_t LoadUpTo8(const char* p, size_t n)
{
    if (n >= 4) {
        uint32_t low = 0, high = 0;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + n - 4, 4);
        return low | (static_cast<uint64_t>(high) << ((n - 4) * 8));
    }
    if (n == 0)
        return 0;
    const auto byte = [p](size_t k) { return static_cast<uint64_t>(static_cast<unsigned char>(p[k])) << (k * 8); };
    return byte(0) | byte(n / 2) | byte(n - 1);
}

// True when the n bytes at a and b are equal but for the case of ASCII
// letters (EqualNoCase on each).
inline bool SameFolded(const char* a, const char* b, size_t n)
{
    for (; n > 8; a += 8, b += 8, n -= 8) {
        uint64_t x = 0, y = 0;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y && UpperAscii8(x) != UpperAscii8(y))
            return false;
    }
    const uint64_t x = LoadUpTo8(a, n), y = LoadUpTo8(b, n);
    return x == y || UpperAscii8(x) == UpperAscii8(y);
}

// True when the n bytes at a and b are equal.
inline bool SameBytes(const char* a, const char* b, size_t n)
{
    for (; n > 8; a += 8, b += 8, n -= 8) {
        uint64_t x = 0, y = 0;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y)
            return false;
    }
    return LoadUpTo8(a, n) == LoadUpTo8(b, n);
}

// A table name with its length: NameMatches and MatchesName without a pass
// over the name to find its end.
struct RowName {
    std::string_view whole;  // the name as written
    bool star = false;       // it ends in "*": every word that begins with the rest matches

    explicit RowName(const char* name) : whole(name), star(!whole.empty() && whole.back() == '*') {}

    // NameMatches(name, word).
    bool Matches(std::string_view word) const
    {
        const size_t n = whole.size() - (star ? 1 : 0);
        return (star ? word.size() >= n : word.size() == n) && SameFolded(whole.data(), word.data(), n);
    }
    // MatchesName(name, text, prefix, false).
    bool Matches(std::string_view text, bool prefix) const
    {
        const size_t n = whole.size();
        return (prefix ? text.size() >= n : text.size() == n) && SameFolded(whole.data(), text.data(), n);
    }
};

} // namespace strcmd
