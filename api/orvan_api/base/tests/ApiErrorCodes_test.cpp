#include "ApiErrorCodes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Row {
    const char* name;
    int32_t value;
};

const std::vector<Row>& Rows()
{
    static const std::vector<Row> rows = {
#define ORVAN_RESULT(name, value) {#name, (value)},
#include "ApiErrorCodes.def"
#undef ORVAN_RESULT
    };
    return rows;
}

// The text rule, written independently of the table's literals.
std::string ExpectedText(const Row& row)
{
    char value[32];
    if (row.value >= 1 && row.value <= 2560)
        std::snprintf(value, sizeof value, "0x%04x", row.value);
    else if (row.value == -400000)
        std::snprintf(value, sizeof value, "- 400000");
    else
        std::snprintf(value, sizeof value, "%d", row.value);
    return std::string(row.name) + " (" + value + ")";
}

} // namespace

TEST(ResultCodes, TableHoldsEveryCodeOnceWithItsClass)
{
    const auto& rows = Rows();
    // 858 codes and the warning of a base EEPROM read whose self-calibration
    // stream was damaged.
    ASSERT_EQ(rows.size(), 859u);
    EXPECT_EQ(kApiErrorCodeCount, 859);
    std::set<int32_t> values;
    std::set<std::string> names;
    int errors = 0, warnings = 0, success = 0, hex = 0;
    for (const Row& row : rows) {
        values.insert(row.value);
        names.insert(row.name);
        if (row.value > 0)
            ++errors;
        else if (row.value < 0)
            ++warnings;
        else
            ++success;
        if (row.value >= 1 && row.value <= 2560)
            ++hex;
    }
    EXPECT_EQ(values.size(), 859u);
    EXPECT_EQ(names.size(), 859u);
    EXPECT_EQ(success, 1);
    EXPECT_EQ(errors, 603);
    EXPECT_EQ(warnings, 255);
    EXPECT_EQ(hex, 49);
}

TEST(ResultCodes, EveryTextFollowsTheTextRule)
{
    for (const Row& row : Rows())
        EXPECT_EQ(ErrorConstantToString(row.value), ExpectedText(row)) << row.name;
}

TEST(ResultCodes, KnownTextsAndUnknownCodes)
{
    const struct {
        int32_t code;
        const char* text;
    } cases[] = {
        {0, "ERR_NONE (0)"},
        {261, "ERR_BOARD_NOT_OPEN (0x0105)"},
        {1034, "ERR_UART_NOT_STARTED (0x040a)"},
        {2560, "ERR_TIMEOUT (0x0a00)"},
        {-400000, "WARNING_LAST_CONFIG_NOT_FOUND (- 400000)"},
        {400000, "ERROR_LAST_CONFIG_NOT_FOUND (400000)"},
        {123010, "WARNING_AI_FSPECIAL_TO_HIGH (123010)"},
        {-500001, "WARNING_UNMAPPABLE_VALUE (-500001)"},
        {3, "ERROR_NOT_KNOWN"},
        {519, "ERROR_NOT_KNOWN"},
        {530, "ERROR_NOT_KNOWN"},
        {-1, "ERROR_NOT_KNOWN"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(ErrorConstantToString(c.code), c.text) << c.code;
    EXPECT_TRUE(IsError(WARNING_AI_FSPECIAL_TO_HIGH));
    EXPECT_EQ(ErrorConstantToString(261), ErrorConstantToString(261));
    EXPECT_EQ(ErrorConstantToString(3), ErrorConstantToString(-1));
}

TEST(ResultCodes, FirstLookupFromManyThreadsAtOnce)
{
    // Runs in a fresh process under ctest, so this is the first lookup.
    constexpr int kThreads = 16;
    std::vector<const char*> seen(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&seen, i] { seen[i] = ErrorConstantToString(i % 2 ? 261 : -400000); });
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < kThreads; ++i)
        EXPECT_STREQ(seen[i], i % 2 ? "ERR_BOARD_NOT_OPEN (0x0105)" : "WARNING_LAST_CONFIG_NOT_FOUND (- 400000)");
    EXPECT_EQ(seen[1], ErrorConstantToString(261));
}

TEST(ResultCodes, MergeRules)
{
    // The running result, the step's code, then what each rule makes of them.
    const struct {
        int32_t earlier, later, laterWins, firstWins, firstErrorElseLast, lastNonZero, laterError;
    } cases[] = {
        {0, -100017, -100017, -100017, -100017, -100017, 0},
        {-100017, 0, -100017, -100017, -100017, -100017, -100017},
        {-100017, -100011, -100017, -100017, -100011, -100011, -100017},
        {256, -100017, 256, 256, 256, -100017, 256},
        {256, 768, 768, 256, 256, 768, 768},
        {-100017, 768, 768, 768, 768, 768, 768},
        {0, -100011, -100011, -100011, -100011, -100011, 0},
        {0, 0, 0, 0, 0, 0, 0},
        {0, 261, 261, 261, 261, 261, 261},
        {256, 0, 256, 256, 256, 256, 256},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CombineResults(c.earlier, c.later), c.laterWins) << c.earlier << ", " << c.later;
        EXPECT_EQ(CombineResultsKeepFirstError(c.earlier, c.later), c.firstWins) << c.earlier << ", " << c.later;
        EXPECT_EQ(CombineResultsErrorsStick(c.earlier, c.later), c.firstErrorElseLast)
            << c.earlier << ", " << c.later;
        EXPECT_EQ(CombineResultsLastNonZero(c.earlier, c.later), c.lastNonZero) << c.earlier << ", " << c.later;
        EXPECT_EQ(CombineResultsLaterError(c.earlier, c.later), c.laterError) << c.earlier << ", " << c.later;
    }
}

TEST(ResultCodes, IntListToText)
{
    std::string out = "old";
    EXPECT_EQ(IntListToString({1, 5, 12}, out), 0);
    EXPECT_EQ(out, "1;5;12;");
    EXPECT_EQ(IntListToString({}, out), 0);
    EXPECT_EQ(out, "");
}

TEST(ResultCodes, TextToIntList)
{
    const struct {
        const char* text;
        int32_t rc;
        std::vector<int32_t> list;
    } cases[] = {
        {"1;;3;", 0, {1, 3}},
        {"", 0, {}},
        {" 2x", 0, {2}},
        {";0;3", 0, {0, 3}},
        {"1;4", ERR_PARAM_INVALID, {7, 8}},
        {"-1", ERR_PARAM_INVALID, {7, 8}},
        {"x", ERR_PARAM_INVALID, {7, 8}},
        {"99999999999999999999", ERR_PARAM_INVALID, {7, 8}},
    };
    for (const auto& c : cases) {
        std::vector<int32_t> out = {7, 8};
        EXPECT_EQ(StringToIntList(out, 4, c.text), c.rc) << c.text;
        EXPECT_EQ(out, c.list) << c.text;
    }
    std::vector<int32_t> out = {7};
    EXPECT_EQ(StringToIntList(out, 4, nullptr), ERR_INTERNAL_ERROR);
    EXPECT_EQ(out, std::vector<int32_t>{7});
}
