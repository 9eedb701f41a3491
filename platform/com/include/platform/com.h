#pragma once
// A small in-process component object model: result codes, class and
// interface ids, reference-counted interfaces with a query for others,
// the object base that answers them, and the boundary every interface
// method runs behind (an exception inside becomes a failure result).

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace com {

// ---- result codes --------------------------------------------------------
using HRESULT = int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);

constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }
constexpr bool Failed(HRESULT hr) { return hr < 0; }

// "0x80004005 (E_FAIL)"; the name only for the codes above.
std::string HResultText(HRESULT hr);

// ---- class and interface ids --------------------------------------------
struct GUID {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};

    friend constexpr bool operator==(const GUID& a, const GUID& b)
    {
        if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3)
            return false;
        for (int i = 0; i < 8; ++i)
            if (a.data4[i] != b.data4[i])
                return false;
        return true;
    }
};

namespace detail {
constexpr int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace detail

// Reads the registry form "{8-4-4-4-12}" (hex digits of either case,
// braces required); false, with out unchanged, for any other text.
constexpr bool ParseGuid(std::string_view text, GUID& out)
{
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return false;
    for (size_t dash : {9u, 14u, 19u, 24u})
        if (text[dash] != '-')
            return false;
    uint8_t bytes[16] = {};
    size_t at = 1;
    for (int i = 0; i < 16; ++i) {
        if (text[at] == '-')
            ++at;
        const int high = detail::HexDigit(text[at]);
        const int low = detail::HexDigit(text[at + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes[i] = static_cast<uint8_t>(high * 16 + low);
        at += 2;
    }
    GUID g;
    g.data1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
    g.data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    g.data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i)
        g.data4[i] = bytes[8 + i];
    out = g;
    return true;
}

// A GUID written in code; a malformed text does not compile where the
// value is needed at compile time, and throws otherwise.
constexpr GUID Guid(std::string_view text)
{
    GUID g;
    if (!ParseGuid(text, g))
        throw std::invalid_argument("malformed GUID text");
    return g;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper-case hex.
std::string GuidText(const GUID& guid);

// ---- texts ----------------------------------------------------------------
// Equal ignoring the case of the letters A to Z only (the registry's,
// the variants' and the setup documents' rule for names).
constexpr bool SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// ---- Boolean of the interfaces ------------------------------------------
using WordBool = int16_t;
inline constexpr WordBool WordTrue = -1;
inline constexpr WordBool WordFalse = 0;
constexpr WordBool ToWordBool(bool value) { return value ? WordTrue : WordFalse; }
constexpr bool FromWordBool(WordBool value) { return value != 0; }

// ---- errors --------------------------------------------------------------
// A failure result carried as an exception: what a failing call raises.
class EComError : public std::runtime_error {
public:
    explicit EComError(HRESULT code, const std::string& message = {});
    HRESULT Code() const { return code_; }

private:
    HRESULT code_;
};

// Raises EComError for a failure result; answers a success result.
inline HRESULT Check(HRESULT hr, const char* call = nullptr)
{
    if (Failed(hr))
        throw EComError(hr, call ? std::string(call) + " failed: " + HResultText(hr) : HResultText(hr));
    return hr;
}

// Runs the body of an interface method: an EComError becomes its result
// (E_FAIL when it carries a success code), any other exception E_FAIL, so
// nothing leaves the method and the object stays usable. A body that
// returns an HRESULT answers it; a void body answers S_OK.
template <class Body>
HRESULT SafeCall(Body&& body) noexcept
{
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Body&>>) {
            body();
            return S_OK;
        } else {
            return static_cast<HRESULT>(body());
        }
    } catch (const EComError& e) {
        return Failed(e.Code()) ? e.Code() : E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
}

// ---- interfaces ----------------------------------------------------------
// Every interface names its id (IID) and the interface it extends (Parent).
struct IUnknown {
    static constexpr GUID IID = Guid("{00000000-0000-0000-C000-000000000046}");
    using Parent = void;

    virtual HRESULT QueryInterface(const GUID& iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

// Owns one reference.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    ComPtr(T* p) : p_(p)
    {
        if (p_)
            p_->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.p_) {}
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ComPtr(const ComPtr<U>& other) : ComPtr(static_cast<T*>(other.Get()))
    {
    }
    ~ComPtr() { Reset(); }

    ComPtr& operator=(const ComPtr& other)
    {
        ComPtr(other).Swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& other) noexcept
    {
        ComPtr(std::move(other)).Swap(*this);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t)
    {
        Reset();
        return *this;
    }

    // Takes over a reference the caller already holds.
    static ComPtr Adopt(T* p)
    {
        ComPtr c;
        c.p_ = p;
        return c;
    }
    T* Detach() { return std::exchange(p_, nullptr); }

    void Reset()
    {
        if (T* p = std::exchange(p_, nullptr))
            p->Release();
    }
    void Swap(ComPtr& other) noexcept { std::swap(p_, other.p_); }

    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }

    // For an out parameter: the reference held is released first.
    T** Put()
    {
        Reset();
        return &p_;
    }

    // QueryInterface into out; out is empty on a failure.
    template <class U>
    HRESULT As(ComPtr<U>& out) const
    {
        out.Reset();
        if (!p_)
            return E_POINTER;
        return p_->QueryInterface(U::IID, reinterpret_cast<void**>(out.Put()));
    }

    friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.p_ == b.p_; }

private:
    T* p_ = nullptr;
};

// QueryInterface of any interface pointer; empty when not offered.
template <class U, class T>
ComPtr<U> QueryAs(T* p)
{
    ComPtr<U> out;
    if (p)
        p->QueryInterface(U::IID, reinterpret_cast<void**>(out.Put()));
    return out;
}

// Hands a reference to an out parameter (nullptr allowed for "none").
template <class T, class U>
HRESULT Deliver(const ComPtr<U>& object, T** out)
{
    if (!out)
        return E_POINTER;
    *out = object.Get();
    if (*out)
        (*out)->AddRef();
    return S_OK;
}

// Objects of this component that are alive (held by any reference):
// a library may be unloaded only when there are none.
std::atomic<long>& LiveObjects();

// The base of every object: its interface map is the list of interfaces it
// implements; QueryInterface answers each of them, the interfaces they
// extend and IUnknown, and E_NOINTERFACE otherwise. The count of
// references is atomic; the last Release deletes the object.
template <class... Interfaces>
class ComObject : public Interfaces... {
    static_assert(sizeof...(Interfaces) > 0, "an object implements at least one interface");

public:
    HRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == IUnknown::IID) {
            *out = static_cast<IUnknown*>(FirstInterface());
        } else {
            ((*out == nullptr ? (*out = Find<Interfaces>(static_cast<Interfaces*>(this), iid)) : nullptr), ...);
        }
        if (!*out)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    uint32_t AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32_t Release() override
    {
        const uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    ComObject() { LiveObjects().fetch_add(1); }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;
    virtual ~ComObject() { LiveObjects().fetch_sub(1); }

private:
    template <class I>
    static void* Find(I* p, const GUID& iid)
    {
        if (iid == I::IID)
            return p;
        if constexpr (!std::is_same_v<typename I::Parent, IUnknown> && !std::is_void_v<typename I::Parent>)
            return Find<typename I::Parent>(static_cast<typename I::Parent*>(p), iid);
        return nullptr;
    }
    template <class First, class...>
    struct Front {
        using type = First;
    };
    auto* FirstInterface() { return static_cast<typename Front<Interfaces...>::type*>(this); }

    std::atomic<uint32_t> refs_{0};
};

// A new object held by its first reference.
template <class T, class... Args>
ComPtr<T> MakeObject(Args&&... args)
{
    return ComPtr<T>(new T(std::forward<Args>(args)...));
}

} // namespace com
