#pragma once
// The general number format of the setup documents and the DBC export:
// the shortest text of at most `digits` significant digits (the value
// rounded to that many), "." as decimal separator whatever the locale, no
// thousands separator; fixed notation while the digits before the point
// fit in `digits` and the magnitude is at least 0.00001 (or the value is
// 0), otherwise a mantissa, "E", "-" for a negative exponent and the
// exponent with at least `exponentDigits` digits (1.5E-7, 1E20; 1E-07
// with 2). Infinities and not-a-number are the caller's to write.

#include <string>

namespace keld {

std::string FormatGeneral(double value, int digits = 15, int exponentDigits = 1);

}  // namespace keld
