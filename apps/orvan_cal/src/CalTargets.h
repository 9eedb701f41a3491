#pragma once
// The parts of a struct-string target ("BoardID2/AI0") and the number
// readers of the command values.

#include <string>

// The first "/"-separated part (empty parts dropped), upper-cased, without
// its leading letters of "BOARDID", read as a decimal integer with an
// optional sign; 0 without parts or without a number.
int boardIndexFromTarget(const std::string& target);
// The second "/"-separated part (empty parts dropped), or "".
std::string subItemFromTarget(const std::string& target);

// The leading decimal integer of a text (blanks and a sign allowed before
// it), clamped to the int range; 0 when there is none.
int leadingInt(const std::string& text);
// The leading floating-point number of a text, read the same way in every
// locale; 0 when there is none.
double leadingDouble(const std::string& text);
