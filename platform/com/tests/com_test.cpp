/*
 * Tests GUID texts, variant coercions and arrays, the exception boundary and the reference-counted
 * object base. A small Counter object serves the last two: its Step method throws on request, and
 * its destructor sets a flag owned by the test. The tests hold it through ComPtr, so the moment
 * that flag changes shows when the last reference went.
 */
#include "platform/com.h"
#include "platform/variant.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>

using namespace com;

TEST(Guid, ParsesEitherCaseAndFormatsUpperCase)
{
    GUID g;
    ASSERT_TRUE(ParseGuid("{0e2f5509-2e22-46ec-a5a3-6d02e7626908}", g));
    EXPECT_EQ(GuidText(g), "{0E2F5509-2E22-46EC-A5A3-6D02E7626908}");
    EXPECT_EQ(g.data1, 0x0E2F5509u);
    // The last two digits of the text are the last byte of data4.
    EXPECT_EQ(g.data4[7], 0x08);
    EXPECT_EQ(Guid("{8D34E682-B86D-467A-AD3E-5BF1A048DF66}"), Guid("{8d34e682-b86d-467a-ad3e-5bf1a048df66}"));
}

TEST(Guid, RefusesMalformedTexts)
{
    // The fourth text keeps the length of 38 but has its last dash one place late, so the dash
    // check refuses it. The fifth fails at its final digit, after fifteen bytes have been read.
    for (const char* text : {"", "0E2F5509-2E22-46EC-A5A3-6D02E7626908", "{0E2F5509-2E22-46EC-A5A3-6D02E762690}",
                             "{0E2F5509-2E22-46EC-A5A36-D02E7626908}", "{0E2F5509-2E22-46EC-A5A3-6D02E762690G}",
                             "{0E2F5509-2E22-46EC-A5A3-6D02E7626908}x", "(0E2F5509-2E22-46EC-A5A3-6D02E7626908)"}) {
        // A recognisable value set beforehand, so that a partial write by a failed parse would
        // show.
        GUID g = Guid("{11111111-1111-1111-1111-111111111111}");
        EXPECT_FALSE(ParseGuid(text, g)) << text;
        EXPECT_EQ(GuidText(g), "{11111111-1111-1111-1111-111111111111}") << "unchanged after " << text;
    }
}

// One table of the coercions: what a value reads as, or that it raises.
TEST(Variant, CoercionsFollowThePascalRules)
{
    // A row names a value, the coercion to apply and the outcome; expected is ignored where raises
    // is true.
    struct Case {
        const char* what;
        Variant value;
        std::function<double(const Variant&)> read;
        double expected;
        bool raises;
    };
    // All three readers answer a double so that they fit one table. A double holds every 32-bit
    // integer exactly, so comparing with EXPECT_EQ loses nothing.
    const auto asInteger = [](const Variant& v) { return double(v.AsInteger()); };
    const auto asDouble = [](const Variant& v) { return v.AsDouble(); };
    const auto asBoolean = [](const Variant& v) { return v.AsBoolean() ? 1.0 : 0.0; };
    // The halves 2.5, 3.5 and -2.5 show rounding to even, while 2.6 shows the ordinary case. 2^40
    // and 3e9 both fit Int64 and raise only when narrowed to Integer.
    const Case cases[] = {
        {"I4 7 as Double", Variant(int32_t(7)), asDouble, 7.0, false},
        {"R8 2.5 as Integer", Variant(2.5), asInteger, 2, false},
        {"R8 3.5 as Integer", Variant(3.5), asInteger, 4, false},
        {"R8 -2.5 as Integer", Variant(-2.5), asInteger, -2, false},
        {"R8 2.6 as Integer", Variant(2.6), asInteger, 3, false},
        {"R4 0.5 as Integer", Variant(0.5f), asInteger, 0, false},
        {"BOOL True as Integer", Variant(true), asInteger, -1, false},
        {"BOOL False as Integer", Variant(false), asInteger, 0, false},
        {"BOOL True as Double", Variant(true), asDouble, -1.0, false},
        {"\"12\" as Integer", Variant("12"), asInteger, 12, false},
        {"\" -12 \" as Integer", Variant(" -12 "), asInteger, -12, false},
        {"\"1,5\" as Double", Variant("1,5"), asDouble, 1.5, false},
        {"\"x\" as Integer", Variant("x"), asInteger, 0, true},
        {"\"\" as Integer", Variant(""), asInteger, 0, true},
        {"\"x\" as Double", Variant("x"), asDouble, 0, true},
        {"\"true\" as Boolean", Variant("true"), asBoolean, 1, false},
        {"\"0\" as Boolean", Variant("0"), asBoolean, 0, false},
        {"\"maybe\" as Boolean", Variant("maybe"), asBoolean, 0, true},
        {"Empty as Integer", Variant(), asInteger, 0, false},
        {"UI1 200 as Integer", Variant(uint8_t(200)), asInteger, 200, false},
        {"I8 beyond Integer", Variant(int64_t(1) << 40), asInteger, 0, true},
        {"R8 beyond Integer", Variant(3e9), asInteger, 0, true},
        {"R8 NaN as Integer", Variant(std::numeric_limits<double>::quiet_NaN()), asInteger, 0, true},
        {"array as Integer", Variant(std::vector<Variant>{Variant(int32_t(1))}), asInteger, 0, true},
        {"I4 array as Double", Variant(std::vector<int32_t>{1}), asDouble, 0, true},
    };
    for (const Case& c : cases) {
        if (c.raises) {
            EXPECT_THROW(c.read(c.value), EVariantError) << c.what;
        } else {
            EXPECT_EQ(c.read(c.value), c.expected) << c.what;
        }
    }
}

TEST(Variant, TellsItsTypeAndReadsArraysFromZero)
{
    EXPECT_EQ(Variant(int32_t(1)).Type(), VarType::I4);
    EXPECT_EQ(Variant(1.0).Type(), VarType::R8);
    EXPECT_FALSE(Variant(int32_t(1)).IsArray());

    const Variant items(std::vector<Variant>{Variant(int32_t(4)), Variant("five"), Variant(6.5)});
    // 0xFF must come back as 255, which shows that bytes are read unsigned.
    const Variant bytes(std::vector<uint8_t>{0x10, 0xFF});
    const Variant ints(std::vector<int32_t>{-1, 7});
    for (const Variant* array : {&items, &bytes, &ints})
        EXPECT_TRUE(array->IsArray());
    EXPECT_EQ(items.Length(), 3u);
    EXPECT_EQ(items.Element(1).AsString(), "five");
    EXPECT_EQ(bytes.Element(1).Type(), VarType::UI1);
    EXPECT_EQ(bytes.Element(1).AsInteger(), 255);
    EXPECT_EQ(ints.Element(0).AsInteger(), -1);
    // Three elements have the indexes 0 to 2, so 3 is the first one out of bounds.
    EXPECT_THROW(items.Element(3), EVariantError);
    EXPECT_THROW(Variant(int32_t(3)).Length(), EVariantError);
    // An array of variants is not converted to bytes, whatever its elements hold.
    EXPECT_THROW(items.Bytes(), EVariantError);
    EXPECT_EQ(Variant(true).AsString(), "True");
    EXPECT_EQ(Variant(2.5).AsString(), "2.5");
}

namespace {

// Declares its own IID and Parent, which hide the inherited ones; the object base compares the
// first and follows the second when it answers a query.
struct ICounter : IUnknown {
    static constexpr GUID IID = Guid("{45991DF9-FC33-4F22-B3AC-95FF4264586C}");
    using Parent = IUnknown;
    virtual HRESULT Step(int mode, int* value) = 0;
};
struct ICounter2 : ICounter {
    static constexpr GUID IID = Guid("{77C9DEBF-CAC1-482B-B52A-46FF2FEB42A9}");
    using Parent = ICounter;
    virtual HRESULT Twice(int* value) = 0;
};
// Counter does not implement this one, so a query for it has to fail.
struct IOther : IUnknown {
    static constexpr GUID IID = Guid("{7ED76DBB-719D-440B-A436-BF587E9D112E}");
    using Parent = IUnknown;
};

// Lists ICounter2 alone; ICounter is still answered, because the query walks from ICounter2 to its
// Parent.
class Counter final : public ComObject<ICounter2> {
public:
    // The flag is written from the destructor, so it must outlive the last reference.
    explicit Counter(bool* destroyed) : destroyed_(destroyed) {}
    ~Counter() override { *destroyed_ = true; }
    HRESULT Step(int mode, int* value) override
    {
        // Modes 1 to 3 throw a standard exception, an EComError and a plain int, which take
        // different ways through SafeCall. The throws come before the increment, so a failed call
        // leaves the count as it was.
        return SafeCall([&] {
            if (mode == 1)
                throw std::runtime_error("broken");
            if (mode == 2)
                throw EComError(E_NOTIMPL);
            if (mode == 3)
                throw 42;
            *value = ++count_;
        });
    }
    HRESULT Twice(int* value) override
    {
        // S_FALSE tells that nothing has been counted yet. It is a success code, so Check would
        // let it pass.
        return SafeCall([&] { return (*value = 2 * count_) > 0 ? S_OK : S_FALSE; });
    }

private:
    bool* destroyed_;
    int count_ = 0;
};

}  // namespace

TEST(SafeCall, TurnsExceptionsIntoResultsAndTheObjectStaysUsable)
{
    bool destroyed = false;
    // The new object is held first by a ComPtr<Counter>; converting it to ComPtr<ICounter2> adds a
    // reference, and the temporary gives its own back.
    ComPtr<ICounter2> counter = MakeObject<Counter>(&destroyed);
    int value = 0;
    EXPECT_EQ(counter->Twice(&value), S_FALSE);
    const struct {
        int mode;
        HRESULT expected;
    } cases[] = {{1, E_FAIL}, {2, E_NOTIMPL}, {3, E_FAIL}};
    for (const auto& c : cases) {
        EXPECT_EQ(counter->Step(c.mode, &value), c.expected) << "mode " << c.mode;
        // Mode 0 throws nothing and counts one up, which proves the object still works after the
        // failure.
        EXPECT_EQ(counter->Step(0, &value), S_OK) << "the call after mode " << c.mode;
    }
    // One successful step after each of the three failures.
    EXPECT_EQ(value, 3);
    EXPECT_THROW(Check(counter->Step(2, &value), "Step"), EComError);
    try {
        Check(counter->Step(1, &value), "ICounter.Step");
        // Reached only if Check returns instead of raising.
        FAIL() << "a failing call raises";
    } catch (const EComError& e) {
        EXPECT_EQ(e.Code(), E_FAIL);
        EXPECT_STREQ(e.what(), "ICounter.Step failed: 0x80004005 (E_FAIL)");
    }
}

TEST(ComObject, AnswersItsInterfacesTheirParentsAndCountsReferences)
{
    bool destroyed = false;
    // The count covers the objects of all tests in the process, so it is compared with its value
    // at the start instead of with zero.
    const long before = LiveObjects().load();
    {
        ComPtr<ICounter2> counter = MakeObject<Counter>(&destroyed);
        EXPECT_EQ(LiveObjects().load(), before + 1);
        ComPtr<ICounter> base;
        ComPtr<IUnknown> unknown;
        ComPtr<IOther> other;
        EXPECT_EQ(counter.As(base), S_OK);
        EXPECT_EQ(counter.As(unknown), S_OK);
        EXPECT_EQ(counter.As(other), E_NOINTERFACE);
        EXPECT_FALSE(other);
        // Both sides are brought to the same interface type before becoming void*, since a change
        // of type may move the address.
        EXPECT_EQ(static_cast<void*>(base.Get()), static_cast<void*>(static_cast<ICounter*>(counter.Get())));
        EXPECT_EQ(counter->QueryInterface(ICounter::IID, nullptr), E_POINTER);
        // Gives up one reference; base and unknown still hold theirs, taken by the successful
        // queries.
        counter = nullptr;
        EXPECT_FALSE(destroyed) << "still held through the other references";
    }
    // The end of the block released the last two references. Had a failed query kept one, the
    // object would still be alive here.
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(LiveObjects().load(), before);
}
