#include "PhysicalUnit.h"

#include <cstdio>

namespace teds::tdl {

namespace {

constexpr const char* kSymbols[9] = {"rad", "ster", "m", "kg", "s", "A", "K", "mol", "cd"};

std::string productText(const PhysicalUnitRecord::Exponents& exponents)
{
    std::string text;
    for (size_t i = 0; i < exponents.size(); ++i) {
        if (exponents[i] == 0)
            continue;
        if (!text.empty())
            text += '*';
        text += kSymbols[i];
        if (exponents[i] != 1)
            text += std::to_string(exponents[i]);
    }
    return text;
}

std::string kindText(int kind, const std::string& p)
{
    switch (kind) {
    case 0:
        return "(" + p + ")";
    case 1:
        return "(" + p + ")/(" + p + ")";
    case 2:
    case 5:
        return "TODO";
    case 3:
        return "log10((" + p + ")/(" + p + "))";
    case 4:
        return "No Unit";
    case 6:
        return "1/(log10((" + p + ")/(" + p + ")))";
    case 7:
        return "Invalid";
    default:
        return {};
    }
}

// A real in fixed-point notation with six decimals, however long.
std::string fixed(double value)
{
    const int length = std::snprintf(nullptr, 0, "%f", value);
    std::string text(static_cast<size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, "%f", value);
    return text;
}

} // namespace

PhysicalUnitRecord::PhysicalUnitRecord(int kind, const Exponents& exponents, double scale, double offset)
    : m_kind(kind), m_exponents(exponents), m_scale(scale), m_offset(offset)
{
    const std::string k = kindText(kind, productText(exponents));
    if (kind == 4 || kind == 7)
        m_formula = k;
    else if (offset != 0.0 && scale == 1.0)
        m_formula = k + " + " + fixed(offset);
    else if (offset != 0.0)
        m_formula = fixed(scale) + " * (" + k + " + " + fixed(offset) + ")";
    else if (scale == 1.0)
        m_formula = k;
    else
        m_formula = fixed(scale) + " * " + k;
}

} // namespace teds::tdl
