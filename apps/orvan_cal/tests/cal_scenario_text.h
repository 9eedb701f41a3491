#pragma once
// Rows of the fake device API's scenario documents, for the tests and the
// benches.

#include <string>

namespace scenario_text {

inline std::string escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

inline std::string answer(const std::string& target, const std::string& item, const std::string& value, int result = 0)
{
    return "<Answer target=\"" + target + "\" item=\"" + item + "\" value=\"" + escaped(value) + "\" result=\"" +
           std::to_string(result) + "\"/>";
}

} // namespace scenario_text
