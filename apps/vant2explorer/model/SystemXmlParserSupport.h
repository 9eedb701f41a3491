#pragma once
// Parsing and number conversions shared by the parser's sources. Numbers in
// node texts never throw: a text that does not convert gives false.

#include "xpugi/xpugi.h"

#include <charconv>
#include <cstdint>
#include <string>

namespace v2e::parser {

// Parses with the XML library's default options; false when the text is not
// a well-formed document with a document element.
inline bool parse(pugi::xml_document& document, const std::string& text)
{
    return static_cast<bool>(document.load_buffer(text.data(), text.size()));
}

// The trimmed text of the element at the path ("A/B") below the node.
inline std::string textAt(const pugi::xml_node& node, const char* path)
{
    return xpugi::get_text(node.first_element_by_path(path));
}

// A whole signed decimal integer of the integer type, surrounding white
// space allowed; an empty text, trailing characters or a value out of range
// give false.
template <class Int>
bool wholeNumber(const std::string& text, Int& value)
{
    const std::string trimmed = xpugi::trim(text);
    if (trimmed.empty())
        return false;
    Int parsed{};
    const char* end = trimmed.data() + trimmed.size();
    const auto [ptr, ec] = std::from_chars(trimmed.data(), end, parsed, 10);
    if (ec != std::errc() || ptr != end)
        return false;
    value = parsed;
    return true;
}

// A whole unsigned decimal number, 0 when the text is not one.
inline int32_t unsignedOrZero(const std::string& text)
{
    uint32_t value = 0;
    return wholeNumber(text, value) ? static_cast<int32_t>(value) : 0;
}

// A hexadecimal scan: leading white space, an optional "0x", then at least
// one hexadecimal digit; reading stops at the first other character.
inline bool hexScan(const std::string& text, int32_t& value)
{
    std::string digits = xpugi::trim(text);
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits.erase(0, 2);
    uint32_t parsed = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed, 16);
    if (ec != std::errc() || ptr == digits.data())
        return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

inline bool contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

inline bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// An XML declaration of version 1.0 followed by the document's elements,
// without line breaks or indentation.
inline std::string declaredText(const pugi::xml_document& document)
{
    return xpugi::document_to_string(document, false);
}

} // namespace v2e::parser
