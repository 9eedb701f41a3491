/*
 * Converts between byte vectors and hex text through Boost. Decoding checks the whole text first,
 * because unhex throws on a bad digit or an odd length.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "TEDSHexText.h"

#include <boost/algorithm/hex.hpp>

#include <algorithm>
#include <cctype>
#include <iterator>

namespace teds {

std::string EncodeHexText(const std::vector<uint8_t>& bytes)
{
    std::string text;
    text.reserve(2 * bytes.size());
    boost::algorithm::hex(bytes.begin(), bytes.end(), std::back_inserter(text));
    return text;
}

bool DecodeHexText(const std::string& text, std::vector<uint8_t>& bytes)
{
    // The unsigned char parameter matters: isxdigit is undefined for negative values, which plain
    // char may hold.
    if (text.size() % 2 != 0 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; }))
        return false;
    std::vector<uint8_t> decoded;
    decoded.reserve(text.size() / 2);
    boost::algorithm::unhex(text.begin(), text.end(), std::back_inserter(decoded));
    bytes = std::move(decoded);
    return true;
}

} // namespace teds
