/*
 * Checks the table of unit names and the Scalar type that pairs a float with a unit code:
 * conversion, comparison, arithmetic and printing. In a prefixed code the upper 16 bits hold the
 * quantity, the low digits a power of ten, and the 0x1000 bit makes that power negative, so mV is
 * 0x00011003 for volt times 10^-3. Scalars of one quantity can be compared and combined although
 * their powers differ. Different quantities raise no error but yield marked results, such as value
 * 0 with UNIT_NONE.
 */
#include "Scalar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <concepts>
#include <cstring>
#include <limits>
#include <locale>
#include <sstream>
#include <string>

namespace {

std::string Printed(const Scalar& value)
{
    std::ostringstream os;
    os << value;
    return os.str();
}

// A numeric facet that changes just the decimal sign, so the printing test does not depend on a
// locale installed on the machine.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

} // namespace

TEST(UnitTableTest, NamesAndCodes)
{
    // This is an ASSERT because the next lines index with the count: the row behind the 43 counted
    // ones is the end row, with UNIT_NONE and no name.
    ASSERT_EQ(kUnitTableRows, 43);
    EXPECT_EQ(static_cast<UnitCode>(UnitTable[kUnitTableRows].code), UNIT_NONE);
    EXPECT_STREQ(UnitTable[kUnitTableRows].name, "");

    const struct {
        const char* name;
        // Several names may share a code, as V and Volt do. Case and blanks matter: kHZ is found,
        // while kHz and V with a trailing blank are not.
        UnitCode code;
    } names[] = {
        {"V", 0x00010000},   {"Volt", 0x00010000}, {"mV", 0x00011003},  {"nVolt", 0x00011009}, {"GV", 0x00010009},
        {"mA", 0x00021003},  {"mOhm", 0x00031003}, {"kHZ", 0x00040003}, {"GHZ", 0x00040009},   {"mV/mA", 0x00060000},
        {"ms", 0x00071003},  {"usec", 0x00071006}, {"%o", 0x00090001},  {"pC", 0x000B100C},    {"mC", 0x000B1003},
        {"kHz", UNIT_NONE},  {"mv", UNIT_NONE},    {"v", UNIT_NONE},    {"", UNIT_NONE},       {"V ", UNIT_NONE},
    };
    for (const auto& c : names) {
        EXPECT_EQ(UnitCodeFromCStr(c.name), c.code) << c.name;
        EXPECT_EQ(UnitCodeFromName(std::string(c.name)), c.code) << c.name;
    }
    EXPECT_EQ(UnitCodeFromCStr(nullptr), UNIT_NONE);
    // The explicit length 3 keeps the embedded null, so the lookup has to compare beyond it;
    // stopping there would find V.
    EXPECT_EQ(UnitCodeFromName(std::string("V\0x", 3)), UNIT_NONE);

    const struct {
        UnitCode code;
        const char* name;
    } codes[] = {
        {0x00071003, "msec"}, {0x00071009, "nsec"}, {0x00010000, "V"}, {0x00011006, "uV"},
        {0x00040006, "MHZ"},  {UNIT_NONE, ""},      {UNIT_KEYWORD, ""}, {0x00010004, ""},
    };
    for (const auto& c : codes)
        EXPECT_STREQ(UnitCodeToName(c.code), c.name) << std::hex << c.code;

    // Every row: its name finds its code, its code prints a name that finds
    // the same code, and a value in it is valid.
    for (int i = 0; i < kUnitTableRows; ++i) {
        const auto code = static_cast<UnitCode>(UnitTable[i].code);
        EXPECT_EQ(UnitCodeFromCStr(UnitTable[i].name), code) << UnitTable[i].name;
        EXPECT_EQ(UnitCodeFromCStr(UnitCodeToName(code)), code) << UnitTable[i].name;
        EXPECT_TRUE(Scalar(1.0f, code).IsValid()) << UnitTable[i].name;
    }
    EXPECT_FALSE(Scalar(1.0f, UNIT_NONE).IsValid());
    EXPECT_FALSE(Scalar(1.0f, UNIT_KEYWORD).IsValid());
}

TEST(ScalarTest, ConversionBetweenPrefixes)
{
    const struct {
        float value;
        const char* from;
        const char* to;
        // The factor is ten to the source power minus the target power. From GOhm to mOhm that is
        // 9 - (-3) = 12, so 4 becomes 4e12.
        float expected;
    } cases[] = {
        {1500.0f, "mV", "V", 1.5f},   {2.0f, "kOhm", "Ohm", 2000.0f}, {1.0f, "%o", "%", 10.0f},
        {1.0f, "V", "nV", 1e9f},      {1.0f, "GV", "nV", 1e18f},      {250.0f, "usec", "ms", 0.25f},
        {3.0f, "MHZ", "kHZ", 3000.0f}, {1.0f, "pC", "C", 1e-12f},     {5.0f, "mA", "A", 0.005f},
        {-2.0f, "kV", "mV", -2e6f},   {7.0f, "nsec", "sec", 7e-9f},   {4.0f, "GOhm", "mOhm", 4e12f},
    };
    for (const auto& c : cases) {
        const UnitCode to = UnitCodeFromCStr(c.to);
        const Scalar converted = Scalar(c.value, UnitCodeFromCStr(c.from)).ConvertTo(to);
        EXPECT_FLOAT_EQ(converted.Val, c.expected) << c.value << " " << c.from << " to " << c.to;
        EXPECT_EQ(converted.Unit, to) << c.from << " to " << c.to;
    }

    const Scalar wrongQuantity = Scalar(5.0f, UNIT_VOLT).ConvertTo(UNIT_HERTZ);
    EXPECT_EQ(wrongQuantity.Val, 0.0f);
    EXPECT_EQ(wrongQuantity.Unit, UNIT_NONE);

    const Scalar base = Scalar(2.0f, UnitCodeFromCStr("kOhm")).ToBaseUnit();
    EXPECT_FLOAT_EQ(base.Val, 2000.0f);
    EXPECT_EQ(base.Unit, UNIT_OHM);
}

TEST(ScalarTest, ConversionKeepsTheValueWhenThePowerIsTheSame)
{
    // Into its own code a value comes back bit for bit, also a NaN with payload.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Scalar value : {Scalar(nan, 0x00011003), Scalar(-0.0f, UNIT_VOLT), Scalar(3.25f, UNIT_NONE)}) {
        const Scalar same = value.ConvertTo(value.Unit);
        // The bytes are compared because a NaN never equals itself, and because -0.0f equals 0.0f,
        // which would hide a lost sign.
        EXPECT_EQ(std::memcmp(&same, &value, sizeof(value)), 0);
    }
    // A code that differs only in the sign bit of a zero power keeps its own code.
    const Scalar minusZeroPower(4.0f, 0x00011000);
    const Scalar converted = minusZeroPower.ConvertTo(UNIT_VOLT);
    EXPECT_EQ(converted.Val, 4.0f);
    EXPECT_EQ(converted.Unit, 0x00011000u);
}

TEST(ScalarTest, QuantityAndConvertibility)
{
    const Scalar millivolt(1.0f, 0x00011003);
    EXPECT_EQ(millivolt.Quantity(), UNIT_VOLT);
    EXPECT_TRUE(millivolt.IsConvertibleTo(0x00010003));
    EXPECT_FALSE(millivolt.IsConvertibleTo(UNIT_AMPERE));
    // True does not mean that either unit is usable: a Scalar with UNIT_NONE or UNIT_KEYWORD is
    // not valid.
    EXPECT_TRUE(Scalar(0.0f, UNIT_NONE).IsConvertibleTo(UNIT_KEYWORD));
}

TEST(ScalarTest, Comparisons)
{
    const Scalar tenVolt(10.0f, UNIT_VOLT);
    const Scalar tenAmpere(10.0f, UNIT_AMPERE);
    const Scalar invalid(1.0f, UNIT_NONE);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        Scalar a, b;
        // In each row ne is the opposite of eq, and le the opposite of gt. The NaN row comes out
        // equal, being neither less nor greater, while an invalid scalar is unequal even to
        // itself. 999 mV is 0.999 V and so ranks below 1 V.
        bool eq, ne, lt, le, gt;
    } cases[] = {
        {tenVolt, Scalar(10000.0f, 0x00011003), true, false, false, true, false},
        {Scalar(10000.0f, 0x00011003), tenVolt, true, false, false, true, false},
        // Different quantities: unequal, and each less than the other.
        {tenVolt, tenAmpere, false, true, true, true, false},
        {tenAmpere, tenVolt, false, true, true, true, false},
        {Scalar(1.0f, UNIT_VOLT), Scalar(999.0f, 0x00011003), false, true, false, false, true},
        {Scalar(999.0f, 0x00011003), Scalar(1.0f, UNIT_VOLT), false, true, true, true, false},
        {Scalar(nan, UNIT_VOLT), tenVolt, true, false, false, true, false},
        {invalid, invalid, false, true, true, true, false},
        {tenVolt, invalid, false, true, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Printed(c.a) + " vs " + Printed(c.b));
        EXPECT_EQ(c.a == c.b, c.eq);
        EXPECT_EQ(c.a != c.b, c.ne);
        EXPECT_EQ(c.a < c.b, c.lt);
        EXPECT_EQ(c.a <= c.b, c.le);
        EXPECT_EQ(c.a > c.b, c.gt);
    }
    // The comparison orders no mixture of quantities; it must not qualify
    // for the ordered algorithms and containers of the ranges library.
    static_assert(!std::totally_ordered<Scalar>);
}

TEST(ScalarTest, SumAndDifference)
{
    const UnitCode mV = 0x00011003;
    const struct {
        Scalar result;
        float value;
        // A sum of equal codes keeps the code, and mixed codes give the base unit: 500 mV + 2 kV
        // is 0.5 + 2000 = 2000.5 V. A difference goes to the base unit even for equal codes, so 3
        // mV - 1 mV is 0.002 V.
        UnitCode unit;
    } cases[] = {
        {Scalar(3.0f, mV) + Scalar(1.0f, mV), 4.0f, mV},
        {Scalar(1.0f, UNIT_VOLT) + Scalar(500.0f, mV), 1.5f, UNIT_VOLT},
        {Scalar(500.0f, mV) + Scalar(2.0f, 0x00010003), 2000.5f, UNIT_VOLT},
        {Scalar(3.0f, mV) - Scalar(1.0f, mV), 0.002f, UNIT_VOLT},
        {Scalar(1.0f, UNIT_VOLT) - Scalar(500.0f, mV), 0.5f, UNIT_VOLT},
        {Scalar(1.0f, UNIT_VOLT) + Scalar(1.0f, UNIT_AMPERE), 0.0f, UNIT_NONE},
        {Scalar(1.0f, UNIT_VOLT) - Scalar(1.0f, UNIT_AMPERE), 0.0f, UNIT_NONE},
        {Scalar(2.0f, mV) * 3.0f, 6.0f, mV},
        {Scalar(6.0f, mV) / 4.0f, 1.5f, mV},
        {Scalar(-2.0f, 0x00010003).Abs(), 2.0f, 0x00010003},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_FLOAT_EQ(cases[i].result.Val, cases[i].value) << "case " << i;
        EXPECT_EQ(cases[i].result.Unit, cases[i].unit) << "case " << i;
    }

    EXPECT_FLOAT_EQ(Scalar(1.0f, UNIT_VOLT).Ratio(Scalar(500.0f, mV)), 2.0f);
    EXPECT_FLOAT_EQ(Scalar(500.0f, mV).Ratio(Scalar(2.0f, UNIT_VOLT)), 0.25f);
    // A ratio is a plain float with no unit to mark the mismatch, so different quantities show up
    // as infinity.
    EXPECT_TRUE(std::isinf(Scalar(1.0f, UNIT_VOLT).Ratio(Scalar(1.0f, UNIT_AMPERE))));
}

TEST(ScalarTest, Printing)
{
    const struct {
        Scalar value;
        // Numbers appear without an exponent and with at most six decimals, trailing zeros
        // dropped: 0.000001 survives, 0.0000001 becomes 0. The blank before the unit stays even
        // when the unit has no name.
        const char* text;
    } cases[] = {
        {Scalar(1.5f, UNIT_VOLT), "1.5 V"},
        {Scalar(2.0f, 0x00071003), "2 msec"},
        {Scalar(100.0f, UNIT_VOLT), "100 V"},
        {Scalar(0.000001f, UNIT_VOLT), "0.000001 V"},
        {Scalar(0.0f, UNIT_VOLT), "0 V"},
        {Scalar(0.0000001f, UNIT_VOLT), "0 V"},
        {Scalar(-2.5f, 0x00021003), "-2.5 mA"},
        {Scalar(1234567.0f, UNIT_HERTZ), "1234567 Hz"},
        {Scalar(1.0f, UNIT_NONE), "1 "},
        {Scalar(10.0f, 0x00090001), "10 %o"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Printed(c.value), c.text);

    // A stream whose locale writes a decimal comma still gets the decimal point.
    std::ostringstream os;
    // The locale owns the facet and deletes it. Only this stream is changed, and the plain 0.5
    // printed first proves that the comma is active.
    os.imbue(std::locale(std::locale::classic(), new CommaDecimal));
    os << 0.5 << '|' << Scalar(1.5f, UNIT_VOLT);
    EXPECT_EQ(os.str(), "0,5|1.5 V");
}
