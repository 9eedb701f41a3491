/*
 * Converts, compares, adds and prints values that carry a unit code, which packs a quantity and a
 * signed power of ten into one number. UnitTable links the codes to their names in both
 * directions. ConvertTo is the centre: it scales a value between two powers of one quantity, and
 * the comparisons, the sums across units and Ratio go through it. Converting to a different
 * quantity does not throw but gives 0 with UNIT_NONE, which Compare turns into Less.
 */
#include "Scalar.h"

#include "source_tag.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <ostream>

ORVAN_SOURCE_TAG();

namespace {

constexpr int32_t Row(uint32_t code) { return static_cast<int32_t>(code); }

// Signed power of ten of a unit code.
int SignedPower(uint32_t code)
{
    // Magnitude and sign are separate bits: mV, 0x00011003, gives -3 and kV, 0x00010003, gives 3.
    const int magnitude = static_cast<int>(code & UNIT_POWER_MASK);
    return (code & UNIT_NEGATIVE_POWER) ? -magnitude : magnitude;
}

// 10^power in double precision, by repeated squaring over the magnitude.
double PowerOfTen(int power)
{
    // Each round uses one bit of the magnitude and squares the base: for 6 (binary 110) the result
    // goes 1, 100, 1000000. A negative power is inverted once, at the end.
    unsigned magnitude = static_cast<unsigned>(power < 0 ? -power : power);
    double result = 1.0;
    double base = 10.0;
    while (magnitude) {
        if (magnitude & 1u)
            result *= base;
        base *= base;
        magnitude >>= 1;
    }
    return power < 0 ? 1.0 / result : result;
}

enum class Order { Less, Equal, Greater };

// The left value in the right value's unit, compared with the right value.
// A failed conversion counts as less; a NaN on either side as equal.
Order Compare(const Scalar& a, const Scalar& b)
{
    // 1 V against 1000 mV becomes 1000 mV here and so compares equal.
    const Scalar converted = a.ConvertTo(b.Unit);
    if (converted.Unit == UNIT_NONE || converted.Val < b.Val)
        return Order::Less;
    if (converted.Val > b.Val)
        return Order::Greater;
    return Order::Equal;
}

} // namespace

// Constant-initialised, so that initialisers of other files may read it at load.
constinit const KeywordTableEntry UnitTable[] = {
    {Row(0x00010000), "V"},    {Row(0x00010000), "Volt"},  {Row(0x00011009), "nV"},   {Row(0x00011009), "nVolt"},
    {Row(0x00011006), "uV"},   {Row(0x00011006), "uVolt"}, {Row(0x00011003), "mV"},   {Row(0x00011003), "mVolt"},
    {Row(0x00010003), "kV"},   {Row(0x00010003), "kVolt"}, {Row(0x00010006), "MV"},   {Row(0x00010006), "MVolt"},
    {Row(0x00010009), "GV"},   {Row(0x00010009), "GVolt"}, {Row(0x00020000), "A"},    {Row(0x00021003), "mA"},
    {Row(0x00030000), "Ohm"},  {Row(0x00031003), "mOhm"},  {Row(0x00030003), "kOhm"}, {Row(0x00030006), "MOhm"},
    {Row(0x00030009), "GOhm"}, {Row(0x00040000), "Hz"},    {Row(0x00040003), "kHZ"},  {Row(0x00040006), "MHZ"},
    {Row(0x00040009), "GHZ"},  {Row(0x00050000), "mV/V"},  {Row(0x00060000), "mV/mA"}, {Row(0x00070000), "sec"},
    {Row(0x00071003), "msec"}, {Row(0x00071003), "ms"},    {Row(0x00071006), "usec"}, {Row(0x00071006), "us"},
    {Row(0x00071009), "nsec"}, {Row(0x00071009), "ns"},    {Row(0x00080000), "degC"}, {Row(0x00090000), "%"},
    // "%o" carries the power +1, so 1 %o converts to 10 %.
    {Row(0x00090001), "%o"},   {Row(0x000A0000), "VA"},    {Row(0x000B0000), "C"},    {Row(0x000B100C), "pC"},
    {Row(0x000B1009), "nC"},   {Row(0x000B1006), "uC"},    {Row(0x000B1003), "mC"},   {Row(UNIT_NONE), ""},
};

// Leaves out the closing row, whose empty name ends the scans below.
constinit const int kUnitTableRows = static_cast<int>(sizeof(UnitTable) / sizeof(UnitTable[0])) - 1;

UnitCode UnitCodeFromCStr(const char* name)
{
    if (!name)
        return UNIT_NONE;
    for (const KeywordTableEntry* row = UnitTable; *row->name; ++row) {
        if (std::strcmp(row->name, name) == 0)
            return static_cast<UnitCode>(row->code);
    }
    return UNIT_NONE;
}

UnitCode UnitCodeFromName(const std::string& name)
{
    // A name with an embedded NUL matches no row.
    if (name.find('\0') != std::string::npos)
        return UNIT_NONE;
    return UnitCodeFromCStr(name.c_str());
}

const char* UnitCodeToName(UnitCode code)
{
    // Several names can share a code and the first row wins: 0x00010000 gives V, not Volt. The
    // order of the rows therefore decides which name Print writes.
    for (const KeywordTableEntry* row = UnitTable; *row->name; ++row) {
        if (static_cast<UnitCode>(row->code) == code)
            return row->name;
    }
    return "";
}

Scalar Scalar::ConvertTo(UnitCode target) const
{
    if (target == Unit)
        return *this;
    if ((target & UNIT_QUANTITY_MASK) != (Unit & UNIT_QUANTITY_MASK))
        return Scalar(0.0f, UNIT_NONE);
    const int from = SignedPower(Unit);
    const int to = SignedPower(target);
    if (from == to)
        return *this;
    // 2.5 mV to V scales by 10^(-3 - 0) and gives 0.0025 V. The product is formed in double and
    // narrowed to float once.
    return Scalar(static_cast<float>(PowerOfTen(from - to) * Val), target);
}

Scalar Scalar::ToBaseUnit() const { return ConvertTo(Quantity()); }

bool Scalar::operator==(const Scalar& other) const { return Compare(*this, other) == Order::Equal; }
bool Scalar::operator!=(const Scalar& other) const { return Compare(*this, other) != Order::Equal; }
bool Scalar::operator<(const Scalar& other) const { return Compare(*this, other) == Order::Less; }
bool Scalar::operator<=(const Scalar& other) const { return Compare(*this, other) != Order::Greater; }
bool Scalar::operator>(const Scalar& other) const { return Compare(*this, other) == Order::Greater; }

Scalar Scalar::operator+(const Scalar& other) const
{
    if (Quantity() != other.Quantity())
        return Scalar(0.0f, UNIT_NONE);
    // Like units are added as they are, so 1 mV + 2 mV stays 3 mV; 1 V + 500 mV is formed in the
    // base unit, 1.5 V.
    if (Unit == other.Unit)
        return Scalar(Val + other.Val, Unit);
    return Scalar(ToBaseUnit().Val + other.ToBaseUnit().Val, Quantity());
}

Scalar Scalar::operator-(const Scalar& other) const
{
    if (Quantity() != other.Quantity())
        return Scalar(0.0f, UNIT_NONE);
    // The difference is in the base unit even for like units: 5 mV - 2 mV gives 0.003 V.
    return Scalar(ToBaseUnit().Val - other.ToBaseUnit().Val, Quantity());
}

// The other value is brought to this unit first: 1 V to 500 mV is 1 / 0.5 = 2.
float Scalar::Ratio(const Scalar& other) const { return Val / other.ConvertTo(Unit).Val; }

Scalar Scalar::Abs() const { return Scalar(std::fabs(Val), Unit); }

void Scalar::Print(std::ostream& os) const
{
    // Fixed notation with six decimals, independent of any locale.
    char text[64];
    // The longest float in this notation has a sign, 39 digits, the point and six decimals, 47
    // characters, and fits.
    const auto [end, ec] = std::to_chars(text, text + sizeof(text), static_cast<double>(Val), std::chars_format::fixed, 6);
    std::string number(text, ec == std::errc() ? end : text);
    // Cuts the closing zeros behind the point: 1.500000 becomes 1.5 and 2.000000 becomes 2.
    // Infinity and NaN have no point and stay as they are.
    if (number.find('.') != std::string::npos) {
        number.erase(number.find_last_not_of('0') + 1);
        if (!number.empty() && number.back() == '.')
            number.pop_back();
    }
    os << number << ' ' << UnitCodeToName(Unit);
}

std::ostream& operator<<(std::ostream& os, const Scalar& value)
{
    value.Print(os);
    return os;
}
