#pragma once
// The unit description of IEEE 1451.4 that templates give a quantity: a
// kind, the exponents of the base quantities and a linear scale and offset,
// with the readable formula text the rest of the system shows for it.

#include <array>
#include <string>

namespace teds::tdl {

class PhysicalUnitRecord {
public:
    // Exponents in this order: rad, ster, m, kg, s, A, K, mol, cd.
    using Exponents = std::array<int, 9>;

    PhysicalUnitRecord() = default;
    PhysicalUnitRecord(int kind, const Exponents& exponents, double scale, double offset);

    const std::string& formula() const { return m_formula; }
    int kind() const { return m_kind; }
    const Exponents& exponents() const { return m_exponents; }
    double scale() const { return m_scale; }
    double offset() const { return m_offset; }

private:
    std::string m_formula;
    int m_kind = 0;
    Exponents m_exponents{};
    double m_scale = 1.0;
    double m_offset = 0.0;
};

} // namespace teds::tdl
