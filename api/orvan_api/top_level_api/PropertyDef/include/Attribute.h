#pragma once
// The typed value of the board property model and its attribute lists.
//
// An attribute is empty (type 0) or holds a text, an unsigned 32-bit number,
// a float, a value with unit or a span of two floats. Values read from XML
// attributes are texts; the values of a property's elements are numbers,
// floats, texts or spans. The conversions never fail: a kind that does not
// fit gives 0 (or the stated default).

#include "Scalar.h"

#include <boost/container/flat_map.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace Prop {

// A float range held as upper, then lower bound. A float v seen as a span is
// upper v, lower -v.
struct ValueSpan {
    float upper = 0.0f;
    float lower = 0.0f;
};

class Attribute {
public:
    // The type tags; for tags 1 to 5 the value's alternative index is tag - 1.
    enum Type : int32_t { None = 0, String = 1, UInt32 = 2, Float = 3, WithUnit = 4, Span = 5 };
    using Value = std::variant<std::string, uint32_t, float, Scalar, ValueSpan>;

    // Type 0 with an empty text.
    Attribute() = default;
    explicit Attribute(std::string text) : m_type(String), m_value(std::move(text)) {}
    explicit Attribute(const char* text) : Attribute(std::string(text ? text : "")) {}
    explicit Attribute(uint32_t number) : m_type(UInt32), m_value(number) {}
    explicit Attribute(float number) : m_type(Float), m_value(number) {}
    explicit Attribute(const Scalar& scalar) : m_type(WithUnit), m_value(scalar) {}
    explicit Attribute(const ValueSpan& span) : m_type(Span), m_value(span) {}

    int32_t type() const { return m_type; }
    const Value& value() const { return m_value; }

    // Text: leading white space, an optional sign and decimal digits (0 when
    // there are none; saturated at the int32 limits); uint32: taken as
    // signed; float: truncated toward zero (NaN 0, saturated at the limits);
    // others 0.
    int32_t toInt() const;
    // uint32: the value; others: toInt taken as unsigned.
    uint32_t toUInt32() const;
    // Text: the number at its start in the "C" notation (0 when there is
    // none or it leaves the float range); uint32: converted; float: the
    // value; others 0.
    float toFloat() const;
    // (upper, lower): float v (v, -v); span its bounds; others (NaN, NaN).
    std::pair<float, float> getRange() const;
    // uint32 and float; a text whose first character is a decimal digit.
    bool isNumeric() const;
    // Text form: texts as they are, uint32 decimal, float "%.9g" ("nan" and
    // "infinity" with their sign), values with unit as Scalar prints them,
    // spans "lower..upper" in "%g" or one magnitude when both are equal.
    std::string toString() const;

    // A span and a float compare their ranges; otherwise equal tags (not 0)
    // and equal values. NaN equals nothing; two empty attributes are unequal.
    bool operator==(const Attribute& other) const;
    bool operator!=(const Attribute& other) const { return !(*this == other); }

private:
    int32_t m_type = None;
    Value m_value;
};

// The value with unit of a type-4 attribute; {0, UNIT_NONE} for any other.
Scalar getScalar(const Attribute& attribute);
// True for a span (type 5) only.
bool isRange(const Attribute& attribute);

// Attributes by name, one contiguous array of (name, attribute) pairs in
// ascending byte order of the names, names unique.
using AttributeList = boost::container::flat_map<std::string, Attribute, std::less<>>;

// Exact lookup by binary search; null for a null list or a missing name.
const Attribute* getAttribute(const AttributeList* list, std::string_view name);
// The first attribute in name order whose name equals the wanted one
// ignoring case (upper case under the process locale); null when none.
const Attribute* findAttributeNoCase(const AttributeList& list, std::string_view name);

// Texts compared ignoring case (upper case under the process locale): equal,
// or the text begins with the prefix.
bool equalsNoCase(std::string_view text, std::string_view wanted);
bool startsWithNoCase(std::string_view text, std::string_view prefix);

} // namespace Prop
