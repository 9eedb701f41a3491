// The typed values of the property model: conversions, text forms, equality
// and attribute lists.

#include "Attribute.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

using Prop::Attribute;
using Prop::ValueSpan;

namespace {

Attribute Text(const char* text) { return Attribute(text); }
Attribute Span(float upper, float lower) { return Attribute(ValueSpan{upper, lower}); }

} // namespace

TEST(AttributeTest, DefaultIsEmptyTypeZero)
{
    const Attribute empty;
    EXPECT_EQ(empty.type(), Attribute::None);
    // An empty attribute still holds the string alternative, so only the type tag tells it apart
    // from an attribute made from "".
    EXPECT_EQ(std::get<std::string>(empty.value()), "");
    EXPECT_EQ(empty.toString(), "");
    EXPECT_FALSE(empty.isNumeric());
    EXPECT_EQ(empty.toInt(), 0);
    // The value's alternative index is the type tag minus one.
    EXPECT_EQ(Attribute(7u).value().index(), static_cast<size_t>(Attribute::UInt32 - 1));
    EXPECT_EQ(Span(1, 0).value().index(), static_cast<size_t>(Attribute::Span - 1));
}

TEST(AttributeTest, Conversions)
{
    // Text is read up to the first character that does not fit. "2.5e3" therefore gives the
    // integer 2, because the point ends it, but the float 2500.
    const struct {
        const char* name;
        Attribute value;
        // Out-of-range input is clamped to the int32 limits, NaN becomes 0, and floats lose their
        // fraction towards zero, so -2.7 gives -2.
        int32_t toInt;
        // In these rows the unsigned result is the signed one reinterpreted: -7 becomes
        // 4294967289, and "99999999999" stops at 2147483647 instead of the uint32 maximum.
        uint32_t toUInt32;
        // 4294967295 has no exact float and rounds to 4294967296. Text too large for a float gives
        // 0, not infinity.
        float toFloat;
        // For text the first character must be a digit: "12abc" counts as numeric, while "  -7"
        // and ".5" do not, although both convert to a number.
        bool numeric;
    } cases[] = {
        {"text with trailing garbage", Text("12abc"), 12, 12, 12.0f, true},
        {"text without number", Text("abc"), 0, 0, 0.0f, false},
        {"leading blanks and sign", Text("  -7"), -7, 4294967289u, -7.0f, false},
        {"empty text", Text(""), 0, 0, 0.0f, false},
        {"point first", Text(".5"), 0, 0, 0.5f, false},
        {"exponent text", Text("2.5e3"), 2, 2, 2500.0f, true},
        {"int32 overflow saturates", Text("99999999999"), INT32_MAX, 2147483647u, 99999999999.0f, true},
        {"int32 underflow saturates", Text("-99999999999"), INT32_MIN, 2147483648u, -99999999999.0f, false},
        {"float text beyond float range", Text("1e999"), 1, 1, 0.0f, true},
        {"uint32", Attribute(4294967295u), -1, 4294967295u, 4294967296.0f, true},
        {"float truncates", Attribute(-2.7f), -2, 4294967294u, -2.7f, true},
        {"float -1", Attribute(-1.0f), -1, 4294967295u, -1.0f, true},
        {"float beyond int32", Attribute(1e20f), INT32_MAX, 2147483647u, 1e20f, true},
        {"float NaN", Attribute(std::numeric_limits<float>::quiet_NaN()), 0, 0, 0.0f, true},
        {"value with unit", Attribute(Scalar(5.0f, UNIT_VOLT)), 0, 0, 0.0f, false},
        {"span", Span(5, -5), 0, 0, 0.0f, false},
        {"empty", Attribute(), 0, 0, 0.0f, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.toInt(), c.toInt) << c.name;
        EXPECT_EQ(c.value.toUInt32(), c.toUInt32) << c.name;
        // Float attributes are left out here, so the 0.0f in the NaN row is never compared.
        if (!std::isnan(c.toFloat) && c.value.type() != Attribute::Float) {
            EXPECT_EQ(c.value.toFloat(), c.toFloat) << c.name;
        }
        EXPECT_EQ(c.value.isNumeric(), c.numeric) << c.name;
    }
    // NaN is unequal to itself, so EXPECT_EQ could not check this.
    EXPECT_TRUE(std::isnan(Attribute(std::numeric_limits<float>::quiet_NaN()).toFloat()));
}

TEST(AttributeTest, RangesAndScalars)
{
    // A plain float stands for a symmetric range: 0.5 gives the upper bound 0.5 and the lower
    // bound -0.5.
    const auto range = Attribute(0.5f).getRange();
    EXPECT_EQ(range.first, 0.5f);
    EXPECT_EQ(range.second, -0.5f);
    // The pair holds the upper bound first, in the same order as ValueSpan.
    EXPECT_EQ(Span(10, -2).getRange(), std::make_pair(10.0f, -2.0f));
    for (const Attribute& none : {Attribute(3u), Text("1"), Attribute()}) {
        const auto nan = none.getRange();
        // The bits are compared because NaN never equals NaN; this also pins the sign and payload.
        EXPECT_EQ(std::bit_cast<uint32_t>(nan.first), 0x7FC00000u);
        EXPECT_EQ(std::bit_cast<uint32_t>(nan.second), 0x7FC00000u);
    }
    EXPECT_TRUE(Prop::isRange(Span(1, 0)));
    // isRange asks for the span type, so a float fails it even though getRange derives bounds from
    // one.
    EXPECT_FALSE(Prop::isRange(Attribute(1.0f)));
    const Scalar volts = Prop::getScalar(Attribute(Scalar(2.5f, UNIT_VOLT)));
    EXPECT_EQ(volts.Val, 2.5f);
    EXPECT_EQ(volts.Unit, UNIT_VOLT);
    // A float without a unit is not promoted: the answer is 0 with UNIT_NONE, not 2.5.
    const Scalar none = Prop::getScalar(Attribute(2.5f));
    EXPECT_EQ(none.Val, 0.0f);
    EXPECT_EQ(none.Unit, UNIT_NONE);
}

TEST(AttributeTest, TextForms)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Single floats are written with nine significant digits, so 0.1f shows as 0.100000001, but
    // span bounds with six, so 1234567 shows as 1.23457e+06. Spans print the lower bound first,
    // and a symmetric one such as 10 and -10 shrinks to "10".
    const struct {
        Attribute value;
        const char* text;
    } cases[] = {
        {Attribute(), ""},
        {Text("Auto"), "Auto"},
        {Attribute(7u), "7"},
        {Attribute(4294967295u), "4294967295"},
        {Attribute(0.1f), "0.100000001"},
        {Attribute(10.0f), "10"},
        {Attribute(2147480576.0f), "2.14748058e+09"},
        {Attribute(nan), "nan"},
        {Attribute(-nan), "-nan"},
        {Attribute(inf), "infinity"},
        {Attribute(-inf), "-infinity"},
        {Attribute(Scalar(10.0f, UNIT_VOLT)), "10 V"},
        {Span(10, 0), "0..10"},
        {Span(10, -10), "10"},
        {Span(5, -2.5f), "-2.5..5"},
        {Span(1234567, 0.1f), "0.1..1.23457e+06"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value.toString(), c.text) << c.text;
}

TEST(AttributeTest, Equality)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A float equals the span that is symmetric about zero with the same upper bound, in either
    // operand order, so 5.0f matches 5 and -5 but not 5 and 0. Values with units are compared by
    // amount, which makes 1 V equal to 1000 mV. A float never matches a uint32 here, and an empty
    // attribute does not even equal another empty one.
    const struct {
        Attribute a;
        Attribute b;
        bool equal;
    } cases[] = {
        {Attribute(5.0f), Span(5, -5), true},
        {Span(5, -5), Attribute(5.0f), true},
        {Attribute(10.0f), Span(10, -10), true},
        {Attribute(5.0f), Span(5, 0), false},
        {Attribute(5.0f), Attribute(5u), false},
        {Text("Auto"), Text("auto"), false},
        {Text("Auto"), Text("Auto"), true},
        {Attribute(5u), Attribute(5u), true},
        {Attribute(nan), Attribute(nan), false},
        {Span(2, 1), Span(2, 1), true},
        {Span(2, 1), Span(2, 0), false},
        {Attribute(Scalar(1.0f, UNIT_VOLT)), Attribute(Scalar(1000.0f, UNIT_VOLT | UNIT_NEGATIVE_POWER | 3)), true},
        {Attribute(Scalar(1.0f, UNIT_VOLT)), Attribute(Scalar(1.0f, UNIT_AMPERE)), false},
        {Attribute(), Attribute(), false},
        {Attribute(), Text(""), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.toString() << " vs " << c.b.toString();
        // Checked separately so that != stays the exact opposite of ==, also for NaN and empty
        // attributes.
        EXPECT_EQ(c.a != c.b, !c.equal) << c.a.toString() << " vs " << c.b.toString();
    }
}

TEST(AttributeListTest, SortedUniqueAndLookups)
{
    Prop::AttributeList list;
    // The names go in unsorted, so the order checks below show that the list sorts them itself.
    list["Unit"] = Text("V");
    list["Default"] = Text("2");
    list["Alpha"] = Text("x");
    list["Default"] = Text("1");  // overwrites
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list.begin()->first, "Alpha");
    EXPECT_EQ(list.rbegin()->first, "Unit");

    ASSERT_NE(Prop::getAttribute(&list, "Default"), nullptr);
    EXPECT_EQ(Prop::getAttribute(&list, "Default")->toString(), "1");
    // This lookup is exact about case, unlike findAttributeNoCase below.
    EXPECT_EQ(Prop::getAttribute(&list, "default"), nullptr);
    EXPECT_EQ(Prop::getAttribute(nullptr, "Default"), nullptr);

    const Attribute* noCase = Prop::findAttributeNoCase(list, "default");
    ASSERT_NE(noCase, nullptr);
    // Comparing addresses shows that both lookups return the stored entry, not a copy.
    EXPECT_EQ(noCase, Prop::getAttribute(&list, "Default"));
    // Ignoring case does not mean matching a prefix: the whole name must agree.
    EXPECT_EQ(Prop::findAttributeNoCase(list, "Defaul"), nullptr);
    EXPECT_EQ(Prop::findAttributeNoCase(Prop::AttributeList(), "default"), nullptr);
}

TEST(AttributeListTest, NoCaseFindsTheFirstInNameOrder)
{
    // Both names match "Unit" once case is ignored. The lower-case one is inserted first, so the
    // result shows that name order decides, not insertion order.
    Prop::AttributeList list;
    list["unit"] = Text("lower");
    list["UNIT"] = Text("upper");  // sorts before "unit"
    EXPECT_EQ(Prop::findAttributeNoCase(list, "Unit")->toString(), "upper");
}

TEST(AttributeTest, CopiesAreIndependent)
{
    Attribute a = Text("one");
    Attribute b = a;
    // The new value has another type, so b must own its text to keep "one".
    a = Attribute(2u);
    EXPECT_EQ(b.toString(), "one");
    EXPECT_EQ(a.type(), Attribute::UInt32);
}
