/*
 * Writes a double as the shortest text of a limited number of significant digits: snprintf does
 * the rounding, and its output is taken apart into digits and exponent and put together again in
 * fixed or exponent notation.
 */
#include "FloatFormat.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace keld {

std::string FormatGeneral(double value, int digits, int exponentDigits)
{
    // Above 17 significant digits a double has nothing more to tell, and the bound keeps the text
    // well inside the buffer.
    if (digits < 1)
        digits = 1;
    if (digits > 17)
        digits = 17;
    if (value == 0.0 || !std::isfinite(value))
        return value == 0.0 ? "0" : std::string();
    // The value rounded to `digits` significant digits: its digits and its
    // decimal exponent.
    char text[64];
    std::snprintf(text, sizeof text, "%.*e", digits - 1, std::fabs(value));
    std::string mantissa;
    const char* p = text;
    // Only the digits are collected, so the locale's decimal separator drops out here.
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            mantissa += *p;
    const int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    while (mantissa.size() > 1 && mantissa.back() == '0')
        mantissa.pop_back();

    std::string out = value < 0 ? "-" : "";
    // 1234.5 gives the digits 12345 and exponent 3, so four digits stand before the point.
    if (exponent >= -5 && exponent < digits) {
        if (exponent < 0) {
            out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + mantissa;
        } else {
            const size_t whole = static_cast<size_t>(exponent) + 1;
            if (mantissa.size() <= whole) {
                out += mantissa + std::string(whole - mantissa.size(), '0');
            } else {
                out += mantissa.substr(0, whole) + "." + mantissa.substr(whole);
            }
        }
        return out;
    }
    out += mantissa.substr(0, 1);
    if (mantissa.size() > 1)
        out += "." + mantissa.substr(1);
    std::string power = std::to_string(std::abs(exponent));
    if (power.size() < static_cast<size_t>(exponentDigits))
        power.insert(0, static_cast<size_t>(exponentDigits) - power.size(), '0');
    out += "E" + std::string(exponent < 0 ? "-" : "") + power;
    return out;
}

}  // namespace keld
