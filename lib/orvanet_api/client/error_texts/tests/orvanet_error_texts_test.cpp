// The client's table of result-code texts against its edge cases and, code
// by code, against the texts of the built device API.

#include "orvanet_error_texts.h"
#include "uni_test_scratch.h"
#include "vtpxi_api_loader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using orvanet_api::ORVANetErrorTexts;

ORVANetErrorTexts BuiltTable()
{
    ORVANetErrorTexts table;
    table.buildErrorTextMap();
    return table;
}

TEST(ErrorTexts, TextsAndCodesLeftOut)
{
    const ORVANetErrorTexts table = BuiltTable();
    const struct {
        int code;
        int result;
        const char* text;  // the text afterwards
    } cases[] = {
        {0, 0, "ERR_NONE (0)"},
        {256, 0, "ERR_BOARD_NOT_FOUND (0x0100)"},
        {2560, 0, "ERR_TIMEOUT (0x0a00)"},
        {-400000, 0, "WARNING_LAST_CONFIG_NOT_FOUND (- 400000)"},
        {100009, 0, "ERR_COMMAND_INVALID (100009)"},
        // Known only to the device API, or a code of the client itself.
        {2, -5, "untouched"},
        {1028, -5, "untouched"},
        {-320410, -5, "untouched"},
        {700002, -5, "untouched"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        std::string text = "untouched";
        EXPECT_EQ(table.getErrorText(c.code, text), c.result);
        EXPECT_EQ(text, c.text);
    }
}

TEST(ErrorTexts, BuildingTwiceKeepsTheTable)
{
    ORVANetErrorTexts table;
    EXPECT_EQ(table.size(), 0u);
    std::string text = "untouched";
    EXPECT_EQ(table.getErrorText(0, text), -5) << "nothing before the table is built";
    table.buildErrorTextMap();
    EXPECT_EQ(table.size(), 832u);
    table.buildErrorTextMap();
    EXPECT_EQ(table.size(), 832u);
}

class ErrorTextsAgainstTheLibrary : public UniScratchTest {};

// Every code of the device API's table: the client holds the library's own
// text, except for exactly the listed codes.
TEST_F(ErrorTextsAgainstTheLibrary, EveryCodeOfTheDeviceApi)
{
    std::set<int> excluded;
    {
        std::ifstream in(EXCLUDED_CODES);
        const std::regex line("^[A-Z][A-Z0-9_]* (-?[0-9]+)$");
        for (std::string text; std::getline(in, text);) {
            std::smatch m;
            if (std::regex_match(text, m, line))
                excluded.insert(std::stoi(m[1]));
        }
    }
    ASSERT_EQ(excluded.size(), 27u);

    std::vector<int> codes;
    {
        std::ifstream in(API_ERROR_CODES_DEF);
        const std::regex row(R"(^ORVAN_RESULT\([A-Z][A-Z0-9_]*, (-?) ?((0x[0-9a-fA-F]+)|[0-9]+)\)$)");
        for (std::string text; std::getline(in, text);) {
            std::smatch m;
            if (!std::regex_match(text, m, row))
                continue;
            const int magnitude = static_cast<int>(std::stol(m[2], nullptr, m[3].matched ? 16 : 10));
            codes.push_back(m[1].length() ? -magnitude : magnitude);
        }
    }
    ASSERT_EQ(codes.size(), 859u);

    setenv("VTPXI_API_LIBRARY", VTPXI_API_LIBRARY, 1);
    ASSERT_GT(vtpxi_api_load(), 0);
    const ORVANetErrorTexts table = BuiltTable();
    int held = 0;
    int absent = 0;
    {
        const vtpxi_api_guard api;
        for (int code : codes) {
            SCOPED_TRACE(code);
            std::string text = "untouched";
            const int result = table.getErrorText(code, text);
            if (excluded.count(code)) {
                EXPECT_EQ(result, -5);
                EXPECT_EQ(text, "untouched");
                ++absent;
            } else {
                EXPECT_EQ(result, 0);
                EXPECT_EQ(text, api->VantErrorConstantToString(code));
                ++held;
            }
        }
    }
    vtpxi_api_unload();
    EXPECT_EQ(held, 832);
    EXPECT_EQ(absent, 27);
    EXPECT_EQ(table.size(), 832u) << "the table holds no code the device API lacks";
}

} // namespace
