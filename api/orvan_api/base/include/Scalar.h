#pragma once
// A physical value: a float and a unit code that names the quantity and a
// power of ten, so that 10 V and 10000 mV are the same amount.
//
// Unit code layout: bits 16 to 31 the quantity (0xFFFF: no unit), bit 12 set
// for a negative power of ten, bits 0 to 11 the magnitude of the power, bits
// 13 to 15 zero. The amount in the quantity's base unit is Val * 10^power.

#include "KeywordTable.h"

#include <cstdint>
#include <iosfwd>
#include <string>

using UnitCode = uint32_t;

// No unit, or an invalid value (a failed conversion, an unknown unit name).
constexpr UnitCode UNIT_NONE = 0xFFFF0000u;
// The value is a keyword marker ("Auto", "Off"), not a number with a unit.
constexpr UnitCode UNIT_KEYWORD = 0xFFFF0001u;

// Base units of the quantities (power of ten 0).
constexpr UnitCode UNIT_VOLT = 0x00010000u;
constexpr UnitCode UNIT_AMPERE = 0x00020000u;
constexpr UnitCode UNIT_OHM = 0x00030000u;
constexpr UnitCode UNIT_HERTZ = 0x00040000u;
constexpr UnitCode UNIT_MV_PER_V = 0x00050000u;
constexpr UnitCode UNIT_MV_PER_MA = 0x00060000u;
constexpr UnitCode UNIT_SECOND = 0x00070000u;
constexpr UnitCode UNIT_DEGREE_CELSIUS = 0x00080000u;
constexpr UnitCode UNIT_PERCENT = 0x00090000u;
constexpr UnitCode UNIT_VOLT_AMPERE = 0x000A0000u;
constexpr UnitCode UNIT_COULOMB = 0x000B0000u;

constexpr UnitCode UNIT_QUANTITY_MASK = 0xFFFF0000u;
constexpr UnitCode UNIT_NEGATIVE_POWER = 0x1000u;
constexpr UnitCode UNIT_POWER_MASK = 0x0FFFu;

// The unit names: rows {code, name} ended by {UNIT_NONE, ""}. A code with two
// names has two consecutive rows; the first one is the name printed.
extern const KeywordTableEntry UnitTable[];
// Number of rows before the end row.
extern const int kUnitTableRows;

// Code of the first row whose name equals the text exactly (case matters);
// UNIT_NONE when none does or the text is null.
UnitCode UnitCodeFromCStr(const char* name);
UnitCode UnitCodeFromName(const std::string& name);

// Name of the first row with exactly this code; "" when none.
const char* UnitCodeToName(UnitCode code);

// Plain record of a value with unit, as board records hold it.
struct VALUEUNIT {
    float Val;
    uint32_t Unit;
};

// A value with unit and its operations. None of them changes its operands.
//
// The comparisons convert the left value into the right value's unit. Values
// of different quantities are unequal and each counts as less than the
// other, so the comparison is not an ordering: check IsConvertibleTo before
// comparing, and never sort Scalars or use them as keys of a sorted container
// unless all of them have one quantity.
struct Scalar {
    float Val = 0.0f;
    uint32_t Unit = UNIT_NONE;

    constexpr Scalar() = default;
    constexpr Scalar(float value, uint32_t unit) : Val(value), Unit(unit) {}
    constexpr Scalar(const VALUEUNIT& vu) : Val(vu.Val), Unit(vu.Unit) {}
    constexpr operator VALUEUNIT() const { return VALUEUNIT{Val, Unit}; }

    // The same amount in the target unit; {0, UNIT_NONE} for another quantity.
    Scalar ConvertTo(UnitCode target) const;
    // ConvertTo the quantity's base unit.
    Scalar ToBaseUnit() const;
    // The unit code with its low 16 bits cleared.
    UnitCode Quantity() const { return Unit & UNIT_QUANTITY_MASK; }
    // True when the code names the same quantity as this value's unit.
    bool IsConvertibleTo(UnitCode code) const { return Quantity() == (code & UNIT_QUANTITY_MASK); }
    // False for UNIT_NONE and UNIT_KEYWORD.
    bool IsValid() const { return Unit != UNIT_NONE && Unit != UNIT_KEYWORD; }

    bool operator==(const Scalar& other) const;
    bool operator!=(const Scalar& other) const;
    bool operator<(const Scalar& other) const;
    bool operator<=(const Scalar& other) const;
    bool operator>(const Scalar& other) const;

    // Sum: the code kept when both codes are equal, else in the base unit.
    // Difference: always in the base unit. {0, UNIT_NONE} for two quantities.
    Scalar operator+(const Scalar& other) const;
    Scalar operator-(const Scalar& other) const;
    Scalar operator*(float factor) const { return Scalar(Val * factor, Unit); }
    Scalar operator/(float divisor) const { return Scalar(Val / divisor, Unit); }

    // This value's number divided by the other value in this value's unit.
    float Ratio(const Scalar& other) const;
    Scalar Abs() const;

    // Writes the number ("%.6f" without trailing zeros, whatever the
    // stream's locale), a blank and the unit name.
    void Print(std::ostream& os) const;
};

static_assert(sizeof(Scalar) == sizeof(VALUEUNIT));

std::ostream& operator<<(std::ostream& os, const Scalar& value);
