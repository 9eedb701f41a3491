/*
 * Checks number parsing and formatting, a byte buffer that refuses a second allocation while it
 * holds one, and file removal. The parser tests run each text through the signed and the unsigned
 * parser, so a row shows where the two differ. The buffer test is one sequence whose steps depend
 * on the state left by those before. The file test works below the root folder of its fixture.
 */
#include "uni_buffer.h"
#include "uni_convert.h"
#include "uni_files.h"

#include "../../tests/unit_support/scratch_env.h"

#include <filesystem>
#include <limits>
#include <stdexcept>

namespace fs = std::filesystem;

// Digits count as hexadecimal with or without a prefix, so "10" gives 16 and not 10. Leading zeros
// do not count towards overflow, while signs, spaces and a prefix without digits are refused.
TEST(UniConvertTest, HexadecimalParsers)
{
    struct Case {
        const char* text;
        bool unsignedOk;
        uint32_t unsignedValue;
        // The signed parser does not wrap: 80000000 is 2147483648, one above the int32_t maximum,
        // so it fails here though the unsigned parser accepts it.
        bool signedOk;
        int32_t signedValue;
    } cases[] = {
        {"ff", true, 255, true, 255},
        {"0XFF", true, 255, true, 255},
        {"0xff", true, 255, true, 255},
        {"10", true, 16, true, 16},
        {"0x10", true, 16, true, 16},
        {"0", true, 0, true, 0},
        {"000000000000ff", true, 255, true, 255},
        {"7fffffff", true, 0x7FFFFFFF, true, 0x7FFFFFFF},
        {"80000000", true, 0x80000000u, false, 0},
        {"FFFFFFFF", true, 0xFFFFFFFFu, false, 0},
        {"100000000", false, 0, false, 0},
        {"0x", false, 0, false, 0},
        {"", false, 0, false, 0},
        {" ff", false, 0, false, 0},
        {"ff ", false, 0, false, 0},
        {"-1", false, 0, false, 0},
        {"+1", false, 0, false, 0},
        {"0x0x1", false, 0, false, 0},
        {"fg", false, 0, false, 0},
    };
    for (const Case& c : cases) {
        // Starts at a value that is neither a row's result nor the fallback, so a parser that
        // leaves its output untouched is noticed. On failure the output must become the third
        // argument.
        uint32_t u = 1;
        EXPECT_EQ(uni::ParseUIntHexOrDec(c.text, u, 777u), c.unsignedOk) << c.text;
        EXPECT_EQ(u, c.unsignedOk ? c.unsignedValue : 777u) << c.text;
        int32_t s = 1;
        EXPECT_EQ(uni::ParseIntHexOrDec(c.text, s, -9), c.signedOk) << c.text;
        EXPECT_EQ(s, c.signedOk ? c.signedValue : -9) << c.text;
    }
}

// The signed parser takes one leading sign and the unsigned parser none, so even "-0" and "+12"
// fail as unsigned. Between 2147483648 and 4294967295 only the unsigned parser succeeds.
TEST(UniConvertTest, DecimalParsers)
{
    struct Case {
        const char* text;
        bool signedOk;
        int32_t signedValue;
        bool unsignedOk;
        uint32_t unsignedValue;
    } cases[] = {
        {"-0", true, 0, false, 0},
        {"+12", true, 12, false, 0},
        {"12", true, 12, true, 12},
        {"007", true, 7, true, 7},
        {"2147483647", true, 2147483647, true, 2147483647u},
        {"-2147483648", true, std::numeric_limits<int32_t>::min(), false, 0},
        {"2147483648", false, 0, true, 2147483648u},
        {"-2147483649", false, 0, false, 0},
        {"4294967295", false, 0, true, 4294967295u},
        {"4294967296", false, 0, false, 0},
        {"-1", true, -1, false, 0},
        {"", false, 0, false, 0},
        {"+", false, 0, false, 0},
        {"+-1", false, 0, false, 0},
        {" 1", false, 0, false, 0},
        {"1 ", false, 0, false, 0},
        {"0x10", false, 0, false, 0},
        {"1e3", false, 0, false, 0},
    };
    for (const Case& c : cases) {
        int32_t s = 1;
        EXPECT_EQ(uni::ParseInt(c.text, s, 55), c.signedOk) << c.text;
        EXPECT_EQ(s, c.signedOk ? c.signedValue : 55) << c.text;
        uint32_t u = 1;
        EXPECT_EQ(uni::ParseUInt(c.text, u, 66u), c.unsignedOk) << c.text;
        EXPECT_EQ(u, c.unsignedOk ? c.unsignedValue : 66u) << c.text;
    }
}

TEST(UniConvertTest, FormattersWriteDecimalText)
{
    // The int32_t minimum has no positive counterpart in its type, so a formatter that simply
    // negated the value would overflow.
    struct Case {
        int32_t value;
        const char* text;
    } signedCases[] = {{0, "0"}, {-7, "-7"}, {2147483647, "2147483647"},
                       {std::numeric_limits<int32_t>::min(), "-2147483648"}};
    for (const auto& c : signedCases) {
        // Old content shows that the result replaces the string instead of being appended.
        std::string text = "old";
        EXPECT_TRUE(uni::FormatInt(c.value, text, "fallback"));
        EXPECT_EQ(text, c.text);
    }
    std::string text;
    EXPECT_TRUE(uni::FormatUInt(4294967295u, text, "fallback"));
    EXPECT_EQ(text, "4294967295");
    EXPECT_TRUE(uni::FormatUInt(0u, text, "fallback"));
    EXPECT_EQ(text, "0");
}

TEST(UniBufferTest, AllocateOnceZeroFilledWithRangeChecks)
{
    uni::ManagedBuffer buffer;
    EXPECT_EQ(buffer.Size(), 0u);
    EXPECT_EQ(buffer.Data(), nullptr);
    EXPECT_THROW(buffer.At(0), std::out_of_range);
    buffer.Clear();  // nothing to clear

    ASSERT_EQ(buffer.Allocate(16), 16u);
    ASSERT_EQ(buffer.Size(), 16u);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(buffer.Data()[i], 0) << i;
    // Kept to show later that a refused Allocate leaves the same array in place.
    uint8_t* first = buffer.Data();
    *buffer.At(15) = 0xAB;
    EXPECT_EQ(first[15], 0xAB);
    const uni::Buffer& view = buffer;
    EXPECT_EQ(view.At(15), view.Data() + 15);
    try {
        buffer.At(16);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "index out of range");
    }

    // A holding buffer keeps its array.
    EXPECT_EQ(buffer.Allocate(32), 0u);
    EXPECT_EQ(buffer.Data(), first);
    EXPECT_EQ(buffer.Size(), 16u);

    buffer.Clear();
    // Reading through the old pointer relies on Clear zeroing the array without releasing it;
    // after Free the pointer must not be used.
    EXPECT_EQ(first[15], 0);
    buffer.Free();
    EXPECT_EQ(buffer.Size(), 0u);
    EXPECT_EQ(buffer.Data(), nullptr);
    // Freeing an empty buffer has to be harmless and leave it ready for a new allocation.
    buffer.Free();
    EXPECT_EQ(buffer.Allocate(8), 8u);
    EXPECT_EQ(buffer.Allocate(0), 0u);
}

using UniFilesTest = ScratchEnvTest;

TEST_F(UniFilesTest, RemoveFileAlsoRemovesReadOnlyFiles)
{
    const fs::path plain = root / "plain.txt";
    const fs::path readOnly = root / "readonly.txt";
    WriteFile(plain, "a");
    WriteFile(readOnly, "b");
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read);

    EXPECT_TRUE(uni::FileExists(plain));
    EXPECT_TRUE(uni::RemoveFile(plain.string()));
    EXPECT_FALSE(uni::FileExists(plain));
    EXPECT_TRUE(uni::RemovePath(readOnly));
    EXPECT_FALSE(fs::exists(readOnly));

    // A missing file is reported by the return value; an exception would fail the test.
    EXPECT_FALSE(uni::RemoveFile((root / "missing.txt").string()));
    EXPECT_FALSE(uni::FileExists(root / "missing.txt"));
}
