/*
 * Implements the variant's coercions and its access to arrays. A coercion switches on the stored
 * kind and reads the one field that kind uses; texts go through the parsers at the top, and reals
 * bound for an integer through the rounding and range check. AsInteger narrows what AsInt64
 * answers, so both share the same rules. Kinds that cannot be read as asked end in CannotConvert,
 * and values too large in an overflow error, both raised as EVariantError.
 */
#include "platform/variant.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace com {

namespace {

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// from_chars skips no blanks and takes no plus sign, so both are removed first. The whole text
// must be used up: "2.5" stops at the point and is refused, although out already holds 2, so
// callers must not use out after false.
bool ParseInteger(std::string_view text, int64_t& out)
{
    text = Trimmed(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), out);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// Works on a copy because the commas are replaced. "1,5" reads as 1.5, but "1,234.5" becomes
// "1.234.5", stops at the second point and is refused.
bool ParseReal(std::string_view text, double& out)
{
    std::string copy(Trimmed(text));
    if (!copy.empty() && copy.front() == '+')
        copy.erase(0, 1);
    for (char& c : copy)
        if (c == ',')
            c = '.';
    if (copy.empty())
        return false;
    const auto result = std::from_chars(copy.data(), copy.data() + copy.size(), out);
    // from_chars also accepts "inf" and "nan", which the finite test turns away.
    return result.ec == std::errc() && result.ptr == copy.data() + copy.size() && std::isfinite(out);
}

// Round half to even, as the Pascal Round does.
double BankersRound(double value)
{
    const double floor = std::floor(value);
    const double fraction = value - floor;
    if (fraction > 0.5)
        return floor + 1.0;
    if (fraction < 0.5)
        return floor;
    // An exact half goes to the even neighbour: 2.5 has floor 2 and stays 2, 3.5 has floor 3 and
    // gives 4, -2.5 has floor -3 and gives -2.
    return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}

// Marked noreturn, so the switch branches that end in this call need no return value.
[[noreturn]] void CannotConvert(VarType from, const char* to)
{
    throw EVariantError(std::string("Could not convert variant of type (") + VarTypeName(from) + ") into type (" + to +
                        ")");
}

int64_t RealToInt64(double value, VarType from)
{
    if (!std::isfinite(value))
        CannotConvert(from, "Int64");
    const double rounded = BankersRound(value);
    // The upper bound is exclusive because 2^63 is a double but one too large for int64_t. The
    // check must come before the cast, which is undefined for a value out of range.
    if (rounded < -9223372036854775808.0 || rounded >= 9223372036854775808.0)
        throw EVariantError("Variant overflow");
    return static_cast<int64_t>(rounded);
}

std::string RealText(double value)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    // to_chars writes no terminating zero, so the end comes from result.ptr.
    return std::string(text, result.ptr);
}

} // namespace

const char* VarTypeName(VarType type)
{
    switch (type) {
    case VarType::Empty: return "Empty";
    case VarType::I4: return "Integer";
    case VarType::R4: return "Single";
    case VarType::R8: return "Double";
    case VarType::Bool: return "Boolean";
    case VarType::UI1: return "Byte";
    case VarType::I8: return "Int64";
    case VarType::String: return "String";
    case VarType::Interface: return "Unknown";
    case VarType::Array: return "Array Variant";
    case VarType::ByteArray: return "Array Byte";
    case VarType::I4Array: return "Array Integer";
    }
    // Reached only by a value that is none of the enumerators.
    return "?";
}

int64_t Variant::AsInt64() const
{
    switch (type_) {
    case VarType::Empty: return 0;
    case VarType::I4:
    case VarType::Bool:
    case VarType::UI1:
    case VarType::I8: return int_;
    case VarType::R4:
    case VarType::R8: return RealToInt64(real_, type_);
    case VarType::String: {
        int64_t whole = 0;
        // The integer reading comes first to keep all digits: 9007199254740993 would lose its last
        // one as a double. Texts such as "2.5" or "1e3" fall through to the real reading and are
        // rounded.
        if (ParseInteger(text_, whole))
            return whole;
        double real = 0.0;
        if (ParseReal(text_, real))
            return RealToInt64(real, type_);
        CannotConvert(type_, "Integer");
    }
    default: CannotConvert(type_, "Integer");
    }
}

int32_t Variant::AsInteger() const
{
    const int64_t value = AsInt64();
    // 3e9 passes AsInt64 as 3000000000 and is stopped here, above 2147483647.
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        throw EVariantError("Variant overflow");
    return static_cast<int32_t>(value);
}

double Variant::AsDouble() const
{
    switch (type_) {
    case VarType::Empty: return 0.0;
    case VarType::I4:
    case VarType::Bool:
    case VarType::UI1:
    case VarType::I8: return static_cast<double>(int_);
    case VarType::R4:
    case VarType::R8: return real_;
    case VarType::String: {
        double real = 0.0;
        if (ParseReal(text_, real))
            return real;
        CannotConvert(type_, "Double");
    }
    default: CannotConvert(type_, "Double");
    }
}

bool Variant::AsBoolean() const
{
    switch (type_) {
    case VarType::Empty: return false;
    case VarType::I4:
    case VarType::Bool:
    case VarType::UI1:
    case VarType::I8: return int_ != 0;
    case VarType::R4:
    // Compared without rounding, so 0.5 is True although it reads as the integer 0.
    case VarType::R8: return real_ != 0.0;
    case VarType::String: {
        const std::string_view text = Trimmed(text_);
        if (SameText(text, "true"))
            return true;
        if (SameText(text, "false"))
            return false;
        double real = 0.0;
        if (ParseReal(text, real))
            return real != 0.0;
        CannotConvert(type_, "Boolean");
    }
    default: CannotConvert(type_, "Boolean");
    }
}

std::string Variant::AsString() const
{
    switch (type_) {
    case VarType::Empty: return {};
    case VarType::I4:
    case VarType::UI1:
    case VarType::I8: return std::to_string(int_);
    // A stored True is -1, so it needs its own case to avoid reading as "-1".
    case VarType::Bool: return int_ ? "True" : "False";
    case VarType::R4: return RealText(static_cast<float>(real_));
    case VarType::R8: return RealText(real_);
    case VarType::String: return text_;
    default: CannotConvert(type_, "String");
    }
}

ComPtr<IUnknown> Variant::AsInterface() const
{
    if (type_ == VarType::Empty)
        return nullptr;
    RequireType(VarType::Interface, "Unknown");
    return unknown_;
}

void Variant::RequireType(VarType type, const char* what) const
{
    if (type_ != type)
        CannotConvert(type_, what);
}

size_t Variant::Length() const
{
    switch (type_) {
    case VarType::Array: return items_.size();
    case VarType::ByteArray: return bytes_.size();
    case VarType::I4Array: return ints_.size();
    default: throw EVariantError(std::string("Variant is not an array: ") + VarTypeName(type_));
    }
}

Variant Variant::Element(size_t index) const
{
    // Length raises for a value that is no array, so the switch below sees just the three array
    // kinds and its default is the integer array.
    if (index >= Length())
        throw EVariantError("Variant or safe array index out of bounds");
    switch (type_) {
    case VarType::Array: return items_[index];
    case VarType::ByteArray: return Variant(bytes_[index]);
    default: return Variant(ints_[index]);
    }
}

// Answers a reference into this variant, valid while the variant lives and is not changed. The
// same holds for Bytes and Ints, and none of the three converts from another array kind.
const std::vector<Variant>& Variant::Items() const
{
    RequireType(VarType::Array, "Array Variant");
    return items_;
}

const std::vector<uint8_t>& Variant::Bytes() const
{
    RequireType(VarType::ByteArray, "Array Byte");
    return bytes_;
}

const std::vector<int32_t>& Variant::Ints() const
{
    RequireType(VarType::I4Array, "Array Integer");
    return ints_;
}

} // namespace com
