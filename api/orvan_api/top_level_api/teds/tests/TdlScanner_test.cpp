/*
 * Scans short texts with TdlScanner and compares the token sequence, written out as strings, with
 * the expected one. Tokens drives the scanner until the end or the first unknown character, and
 * the table then only pairs a text with its list. A second test checks that reset drops unread
 * input and leaves the scanner usable.
 */
#include "TdlScanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using teds::tdl::TdlScanner;
using teds::tdl::TdlToken;

// "kind" or "kind:text" per token up to the end of the text; the end shows
// as "end", an unknown character as "unknown".
std::vector<std::string> Tokens(const std::string& text)
{
    TdlScanner scanner;
    scanner.setInput(text);
    std::vector<std::string> out;
    // Leaves only through End or Unknown, so it relies on the scanner reaching one of them for any
    // text.
    for (;;) {
        const auto lexeme = scanner.next();
        if (lexeme.token == TdlToken::End) {
            out.push_back("end");
            return out;
        }
        if (lexeme.token == TdlToken::Unknown) {
            out.push_back("unknown");
            // Nothing after an unknown character is read.
            EXPECT_EQ(scanner.next().token, TdlToken::End);
            return out;
        }
        std::string item = teds::tdl::TdlTokenName(lexeme.token);
        // A token without text shows as its bare name, such as "[". A header keyword keeps the
        // spelling of the input, so Template gives "TEMPLATE:Template".
        if (!lexeme.text.empty())
            item += ":" + lexeme.text;
        out.push_back(item);
    }
}

using List = std::vector<std::string>;

TEST(TdlScannerTest, LongestMatchWithThePriorityOrder)
{
    // The longest match wins, so ENDTEMPLATEX is an identifier and not a keyword with a rest.
    // Where a longer form fails, the scanner falls back to the part that matched: "0x" becomes the
    // integer 0 and the identifier x, and "0B12" becomes 0B1 and 2. A carriage return and a line
    // feed count as two line ends.
    const struct {
        // A std::string and not a char pointer, because one text holds a zero byte in the middle.
        // That byte ends the input, and the y behind it is not seen.
        std::string text;
        List tokens;
    } cases[] = {
        {"TDL_VERSION_NUMBER 3", {"TDL_VERSION_NUMBER", "integer:3", "end"}},
        {"TDL VERSION NUMBER", {"identifier:TDL", "identifier:VERSION", "identifier:NUMBER", "end"}},
        {"tdl_version_number Template endTemplate",
         {"TDL_VERSION_NUMBER", "TEMPLATE:Template", "ENDTEMPLATE", "end"}},
        {"ENDTEMPLATEX ID1 DEFAULT_X", {"identifier:ENDTEMPLATEX", "identifier:ID1", "identifier:DEFAULT_X", "end"}},
        {"ABSTRACTX ENDTEMPLATE // x\nID", {"ABSTRACT line:ABSTRACTX ENDTEMPLATE // x", "line end", "ID", "end"}},
        {"conrelres ConRes single", {"ConRelRes", "ConRes", "Single", "end"}},
        {"0x", {"integer:0", "identifier:x", "end"}},
        {"0x1F 0B101 0b101", {"hexadecimal number:0x1F", "binary number:0B101", "binary number:0b101", "end"}},
        {"1.5e", {"real number:1.5", "identifier:e", "end"}},
        {"1.5e-3 2E4 7.", {"real number:1.5e-3", "real number:2E4", "real number:7.", "end"}},
        {"-.5", {"unknown"}},
        {"1.2.3", {"real number:1.2", "real number:.3", "end"}},
        {"-0x1", {"integer:-0", "identifier:x1", "end"}},
        {"0B12", {"binary number:0B1", "integer:2", "end"}},
        {"+5 -7", {"integer:+5", "integer:-7", "end"}},
        {"a\r\nb", {"identifier:a", "line end", "line end", "identifier:b", "end"}},
        {"%Name[", {"percent name:%Name", "[", "end"}},
        {"%1", {"unknown"}},
        {"\"it's\" 'say \"x\"'", {"quoted text:it's", "quoted text:say \"x\"", "end"}},
        {"\"open\nx", {"unknown"}},
        {"// note", {"comment: note", "end"}},
        {"[]=,()", {"[", "]", "=", ",", "(", ")", "end"}},
        {"a_b!#$&@^9", {"identifier:a_b!#$&@^9", "end"}},
        {"x : y", {"identifier:x", "unknown"}},
        {"x \xE4", {"identifier:x", "unknown"}},
        {std::string("x\0y", 3), {"identifier:x", "end"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

TEST(TdlScannerTest, ResetDropsTheInput)
{
    TdlScanner scanner;
    scanner.setInput("SPACING SPACING");
    EXPECT_EQ(scanner.next().token, TdlToken::Spacing);
    // The second SPACING is still unread at this point. It must not come back, so the next token
    // is End until new input is set.
    scanner.reset();
    EXPECT_EQ(scanner.next().token, TdlToken::End);
    scanner.setInput("UGID");
    EXPECT_EQ(scanner.next().token, TdlToken::Ugid);
}

} // namespace
