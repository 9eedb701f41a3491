#pragma once
// The variant of the interfaces: one value of a few kinds, with the
// coercions of the Pascal variant rules and the type inspection callers
// need ("when the reply arrives as an Integer", "as an array").

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/com.h"

namespace com {

enum class VarType {
    Empty,
    I4,         // 32-bit signed
    R4,         // Single
    R8,         // Double
    Bool,       // Boolean (True reads as -1)
    UI1,        // byte
    I8,         // 64-bit signed
    String,     // WideString, held as UTF-8
    Interface,  // an interface pointer
    Array,      // 0-based array of variants
    ByteArray,  // 0-based array of bytes
    I4Array,    // 0-based array of 32-bit integers
};

// A value that cannot be read as the kind asked for.
class EVariantError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Variant {
public:
    Variant() = default;
    Variant(int32_t value) : type_(VarType::I4), int_(value) {}
    Variant(float value) : type_(VarType::R4), real_(value) {}
    Variant(double value) : type_(VarType::R8), real_(value) {}
    Variant(bool value) : type_(VarType::Bool), int_(value ? -1 : 0) {}
    Variant(uint8_t value) : type_(VarType::UI1), int_(value) {}
    Variant(int64_t value) : type_(VarType::I8), int_(value) {}
    Variant(std::string value) : type_(VarType::String), text_(std::move(value)) {}
    Variant(const char* value) : Variant(std::string(value)) {}
    Variant(ComPtr<IUnknown> value) : type_(VarType::Interface), unknown_(std::move(value)) {}
    Variant(std::vector<Variant> items) : type_(VarType::Array), items_(std::move(items)) {}
    Variant(std::vector<uint8_t> bytes) : type_(VarType::ByteArray), bytes_(std::move(bytes)) {}
    Variant(std::vector<int32_t> ints) : type_(VarType::I4Array), ints_(std::move(ints)) {}

    VarType Type() const { return type_; }
    bool IsEmpty() const { return type_ == VarType::Empty; }
    bool IsArray() const
    {
        return type_ == VarType::Array || type_ == VarType::ByteArray || type_ == VarType::I4Array;
    }

    // Coercions. Empty reads as 0, False or ""; a Boolean as -1 or 0; a
    // real as an integer with banker's rounding (2.5 -> 2, 3.5 -> 4); a
    // text as the number it spells ("." or "," as decimal separator) or,
    // for a Boolean, also "True"/"False". Arrays, interfaces and values
    // out of range raise EVariantError.
    int32_t AsInteger() const;
    int64_t AsInt64() const;
    double AsDouble() const;
    bool AsBoolean() const;
    std::string AsString() const;
    // The interface held; nullptr for Empty; EVariantError otherwise.
    ComPtr<IUnknown> AsInterface() const;

    // Arrays (lower bound 0). Length and Element serve all three kinds;
    // Element(i) of a byte array is a UI1, of an integer array an I4.
    // An index out of bounds, or a value that is no array, raises.
    size_t Length() const;
    Variant Element(size_t index) const;
    const std::vector<Variant>& Items() const;
    const std::vector<uint8_t>& Bytes() const;
    const std::vector<int32_t>& Ints() const;

    void Clear() { *this = Variant(); }

private:
    void RequireType(VarType type, const char* what) const;

    VarType type_ = VarType::Empty;
    int64_t int_ = 0;
    double real_ = 0.0;
    std::string text_;
    ComPtr<IUnknown> unknown_;
    std::vector<Variant> items_;
    std::vector<uint8_t> bytes_;
    std::vector<int32_t> ints_;
};

const char* VarTypeName(VarType type);

} // namespace com
