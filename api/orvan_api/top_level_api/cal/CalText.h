#pragma once
// Numbers in the texts of the calibration documents. The documents come from
// a board's EEPROM, so every text is outside input: the readers never throw,
// never read beyond the text and never hand on a NaN or an infinity (such a
// text counts as no number).

#include <pugixml.hpp>

#include <optional>
#include <string_view>

namespace cal {

// The number at the start of the text after optional blanks, as strtod reads
// it in the "C" locale (sign, digits, fraction, exponent; "0x" hexadecimal);
// what follows it is ignored. Null when no number begins there or it is not
// finite.
std::optional<double> ScanNumber(std::string_view text);

// The whole text (blanks around it allowed) is one finite number.
std::optional<double> ParseNumber(std::string_view text);

// The value of atof: the leading number, 0 when there is none.
double LeadingNumber(std::string_view text);

// The value of atoi: the leading decimal integer (clamped to int32), 0 when
// there is none.
int LeadingInt(std::string_view text);

// The text of an element (its first text child), "" for an empty node.
std::string_view NodeText(const pugi::xml_node& node);

// The number n of an element name "ID<n>" (decimal digits, n >= 0).
std::optional<int> IdOfName(std::string_view name);

} // namespace cal
