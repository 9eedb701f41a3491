/*
 * Builds a 32-bit value from leading hexadecimal digits, four bits per digit.
 */
#include "HexText.h"

#include <cctype>

uint32_t hexTextToInt(const std::string& text)
{
    size_t at = 0;
    // The prefix counts only with a digit behind it: "0x5A" starts at 2, but "0xZ" starts at 0,
    // reads "0" and stops.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(text[2])))
        at = 2;
    uint32_t value = 0;
    for (; at < text.size() && std::isxdigit(static_cast<unsigned char>(text[at])); ++at) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[at])));
        value = value << 4 | static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    return value;
}
