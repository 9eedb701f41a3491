#pragma once
// Named access to the members of a record: a descriptor maps member names
// (compared without regard to ASCII case) to accessors, and each accessor
// reads or writes one member of the record the descriptor currently points
// at, converting from and to every arithmetic type with range checks.

#include <boost/lexical_cast.hpp>
#include <boost/numeric/conversion/cast.hpp>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

// The fifteen outside types of an accessor, in slot order.
#define UNI_STRUCT_MEMBER_TYPES(X)                                                                                     \
    X(double) X(long double) X(float) X(unsigned long long) X(long long) X(unsigned int) X(int) X(unsigned long)       \
    X(long) X(unsigned short) X(short) X(unsigned char) X(signed char) X(char) X(bool)

namespace uni {

// numeric_cast, with two additions: to bool every value other than zero is
// true, and a NaN going to an integer type fails instead of being converted
// (that conversion has no defined result).
template <typename To, typename From>
To convertNumber(From value)
{
    if constexpr (std::is_same_v<To, bool>) {
        return value != From(0);
    } else if constexpr (std::is_same_v<From, bool>) {
        return static_cast<To>(value ? 1 : 0);
    } else {
        if constexpr (std::is_floating_point_v<From> && std::is_integral_v<To>) {
            if (std::isnan(value))
                throw boost::numeric::bad_numeric_cast();
        }
        return boost::numeric_cast<To>(value);
    }
}

// The accessor of one member. set and get throw boost::numeric's overflow
// errors when the value does not fit the target type.
class StructMemberBase {
public:
    virtual ~StructMemberBase() = default;
    virtual std::string text() const = 0;
#define UNI_STRUCT_DECLARE_SET(T) virtual void set(T value) = 0;
    UNI_STRUCT_MEMBER_TYPES(UNI_STRUCT_DECLARE_SET)
#undef UNI_STRUCT_DECLARE_SET
#define UNI_STRUCT_DECLARE_GET(T) virtual void get(T& value) const = 0;
    UNI_STRUCT_MEMBER_TYPES(UNI_STRUCT_DECLARE_GET)
#undef UNI_STRUCT_DECLARE_GET
};

template <typename Record, typename Key>
class StructDescriptor;

// A member of type M at a byte offset of the descriptor's current record.
template <typename Record, typename Key, typename M>
class StructMember : public StructMemberBase {
public:
    StructMember(size_t offset, const StructDescriptor<Record, Key>* descriptor)
        : m_offset(offset), m_descriptor(descriptor)
    {
    }

    std::string text() const override { return boost::lexical_cast<std::string>(*storage()); }

#define UNI_STRUCT_DEFINE_SET(T)                                                                                       \
    void set(T value) override { *storage() = convertNumber<M>(value); }
    UNI_STRUCT_MEMBER_TYPES(UNI_STRUCT_DEFINE_SET)
#undef UNI_STRUCT_DEFINE_SET
#define UNI_STRUCT_DEFINE_GET(T)                                                                                       \
    void get(T& value) const override { value = convertNumber<T>(*storage()); }
    UNI_STRUCT_MEMBER_TYPES(UNI_STRUCT_DEFINE_GET)
#undef UNI_STRUCT_DEFINE_GET

private:
    M* storage() const
    {
        return reinterpret_cast<M*>(reinterpret_cast<char*>(m_descriptor->current()) + m_offset);
    }

    size_t m_offset;
    const StructDescriptor<Record, Key>* m_descriptor;
};

// ASCII case-insensitive order in which names of different lengths are
// never equal.
struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const
    {
        if (a.size() != b.size())
            return a.size() < b.size();
        for (size_t i = 0; i < a.size(); ++i) {
            const int x = lower(a[i]);
            const int y = lower(b[i]);
            if (x != y)
                return x < y;
        }
        return false;
    }
    static int lower(char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : static_cast<unsigned char>(c); }
};

// The accessors of one record type. The current record is shared state:
// one thread at a time.
template <typename Record, typename Key = std::string>
class StructDescriptor {
public:
    StructDescriptor() = default;
    StructDescriptor(const StructDescriptor&) = delete;
    StructDescriptor& operator=(const StructDescriptor&) = delete;

    // Registers the member of type M at the offset under the name. A name
    // already there (in any case) is refused with a message on stdout.
    template <typename M>
    bool addMember(const Key& name, size_t offset)
    {
        if (m_members.count(name)) {
            std::printf("Conversion error: %s\n", ("Inserting " + name + " failed!").c_str());
            std::fflush(stdout);
            return false;
        }
        m_members.emplace(name, std::make_unique<StructMember<Record, Key, M>>(offset, this));
        m_names.push_back(name);
        return true;
    }

    // The named member of the current record as T (the formatters read
    // doubles). False for an unknown name (out untouched) and for a value
    // that does not fit, which is reported on stdout.
    template <typename T>
    bool get(const Key& name, T& out) const
    {
        const StructMemberBase* member = find(name);
        if (!member)
            return false;
        try {
            T value{};
            member->get(value);
            out = value;
            return true;
        } catch (const boost::numeric::bad_numeric_cast& error) {
            std::printf("Conversion error: %s\n", error.what());
            std::fflush(stdout);
            return false;
        }
    }

    StructMemberBase* find(const Key& name) const
    {
        const auto it = m_members.find(name);
        return it == m_members.end() ? nullptr : it->second.get();
    }

    const std::vector<Key>& names() const { return m_names; }
    Record* current() const { return m_current; }
    void setCurrent(Record* record) { m_current = record; }

private:
    std::map<Key, std::unique_ptr<StructMemberBase>, CaseInsensitiveLess> m_members;
    std::vector<Key> m_names;
    Record* m_current = nullptr;
};

} // namespace uni
