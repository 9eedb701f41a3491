/*
 * Checks the reply line built from a command and its result: a board prefix, a status and an
 * optional text. Most tests hand ready-made commands to the visitor, with a lambda or function
 * standing in for the library's error texts. The last test sends real lines through the parser
 * first, so that both halves are checked against each other.
 */
#include "OrvanCalProtocolParser.h"
#include "ResponseVisitor.h"

#include "cal_test_support.h"

#include <gtest/gtest.h>

namespace {

// The code arrives unsigned, so a result of -1 shows up here as 0xFFFFFFFF. Other codes keep their
// number in the text, which lets a row prove which code was passed: 261 gives "ERR_261".
std::string fakeErrorText(uint32_t code)
{
    if (code == 0xFFFFFFFFu)
        return "ERROR_NOT_KNOWN";
    return "ERR_" + std::to_string(code);
}

// The line may be left out because these rows depend on it only for unknown commands, where it
// decides between error text and plain number.
CalCommand command(CalCommandValue value, std::string line = "")
{
    return CalCommand{std::move(value), std::move(line)};
}

struct ResponseRow {
    const char* name;
    CalCommand command;
    CommandResult result;
    std::string expected;
};

TEST(ResponseLines, PrefixStatusAndText)
{
    using namespace commands;
    // The board is padded to two digits but not cut: 3 gives "!03", 123 gives "!123", -1 gives
    // "!-1". Status 0 is printed as a number, others as their error text, and a result text
    // follows even after an error. Waits and comments answer without a prefix, and the end of the
    // script gives an empty reply although its result has a text.
    const std::vector<ResponseRow> rows = {
        {"set on board 3", command(OrvanSetIntCommand<int32_t>{SetParamI32, 3, 1, 0}), {0, ""}, "!03; 0"},
        {"get on board 0 with text", command(OrvanGetIntCommand<int32_t>{GetParamI32, 0, 258}), {0, "5000"},
         "!00; 0; 5000"},
        {"64-bit get on board 123", command(OrvanGetIntCommand<int64_t>{GetParamI64, 123, 32}), {0, ""}, "!123; 0"},
        {"64-bit set on board -1", command(OrvanSetIntCommand<int64_t>{SetParamI64, -1, 514, 5}), {0, ""}, "!-1; 0"},
        {"VersionAPI", command(SimpleCommand{VersionApi}), {0, "1.2.3.4"}, "!00; 0; 1.2.3.4"},
        {"MS_WAIT", command(CommandArg1{MsWait, 10}), {0, ""}, "0"},
        {"unknown line", command(UnknownCommand{}, "hello"), {-1, ""}, "!00; ERROR_NOT_KNOWN"},
        {"unknown INTERNALTEST line", command(UnknownCommand{}, "x INTERNALTEST y"), {-1, ""}, "!00; -1"},
        {"lower-case internaltest shows the text", command(UnknownCommand{}, "x internaltest"), {-1, ""},
         "!00; ERROR_NOT_KNOWN"},
        {"struct set on BoardID1, error", command(OrvanSetStrCommand{SetParamStructStr, "BoardID1/AcqProp", "x", "y"}),
         {261, ""}, "!01; ERR_261"},
        {"struct set on BoardID12/AI0", command(OrvanSetStrCommand{SetParamStructStr, "BoardID12/AI0", "a", ""}),
         {515, ""}, "!12; ERR_515"},
        {"failing get with a text", command(OrvanGetStrCommand{GetParamStructStr, "BoardID2", "serialnumber", ""}),
         {230001, "1234"}, "!02; ERR_230001; 1234"},
        {"end of script", command(SimpleCommand{EndOfScript}), {-2, "ignored"}, ""},
        {"XML text copied unchanged", command(OrvanGetStrCommand{GetParamXmlStr, "/boardproperties", "a", ""}),
         {0, "<a>\r\n  <b/>\n</a>"}, "!00; 0; <a>\r\n  <b/>\n</a>"},
        {"comment", command(Comment{}), {0, ""}, "0"},
    };
    const ResponseVisitor visitor(fakeErrorText);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(visitor.respond(row.command, row.result), row.expected);
    }
}

// The number must fill the rest of the first path part: "BoardID12/AI0" gives 12, but "BoardID3x"
// and "BoardIDx3" give 0. A number too large for an int gives 0 as well, so 0 can mean board 0 or
// no usable number.
TEST(ResponseLines, BoardOfAStringTargetNeedsAWholeNumber)
{
    const std::vector<std::pair<std::string, int>> targets = {
        {"BoardID3/AcqProp", 3}, {"BoardID12/AI0", 12}, {"driver/api", 0}, {"/x", 0},   {"BID12", 12},
        {"BoardIDx3", 0},        {"BOARD12", 12},       {"boardid7", 7},    {"BoardID", 0}, {"BoardID3x", 0},
        {"BoardID-4", -4},       {"BoardID+", 0},       {"", 0},           {"BoardID99999999999", 0},
    };
    for (const auto& [target, board] : targets) {
        SCOPED_TRACE(target);
        EXPECT_EQ(ResponseVisitorImpl::boardFromTarget(target), board);
    }
    const ResponseVisitor visitor(fakeErrorText);
    EXPECT_EQ(visitor.respond(command(OrvanGetStrCommand{commands::GetParamStructStr, "BoardIDx3", "i", ""}), {0, ""}),
              "!00; 0");
}

// The callback ignores the code, so a driver error (256) and an unknown line (-1) must both show
// its text.
TEST(ResponseLines, WithoutTheLibraryTheStatusSaysSo)
{
    const ResponseVisitor visitor([](uint32_t) { return std::string("Api not loaded"); });
    EXPECT_EQ(visitor.respond(command(OrvanSetIntCommand<int32_t>{commands::SetParamI32, 0, 1, 0}), {256, ""}),
              "!00; Api not loaded");
    EXPECT_EQ(visitor.respond(command(UnknownCommand{}, "x"), {-1, ""}), "!00; Api not loaded");
}

// The parser and the response builder together, as the serial task runs
// them for a station's line.
class ParserAndResponse : public CalLogTest {};

TEST_F(ParserAndResponse, StationLinesEndToEnd)
{
    const OrvanCalProtocolParser parser;
    const ResponseVisitor visitor(fakeErrorText);

    // The upper-case "0X" makes the whole line unknown, so its board 3 is lost and the reply
    // carries "!00".
    const CalCommand unknown = parser.parse("VantSetParam_i32 ; 3 ; CMD_REF_MODE ; 0X10");
    ASSERT_TRUE(std::holds_alternative<UnknownCommand>(unknown.value));
    EXPECT_EQ(visitor.respond(unknown, {-1, ""}), "!00; ERROR_NOT_KNOWN");

    const CalCommand get = parser.parse("VantGetParamStruct_str ; BoardID4/AI0 ; RMS ; a.b");
    const auto* read = std::get_if<OrvanGetStrCommand>(&get.value);
    // get_if returns null for another alternative, so this must stop the test before the pointer
    // is used. It points into get, which has to outlive it.
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->kind, commands::GetParamStructStr);
    EXPECT_EQ(read->value, "a.b");
    // The prefix comes from the target "BoardID4/AI0"; the extra field "a.b" does not appear in
    // the reply.
    EXPECT_EQ(visitor.respond(get, {0, "2.73861"}), "!04; 0; 2.73861");
}

} // namespace
