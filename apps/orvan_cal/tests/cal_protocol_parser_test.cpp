/*
 * Checks the line parser of the cal protocol and, at the end, turns a parsed value into readable
 * text. A table pairs input lines with the command each must give, and one loop parses them all
 * while watching the log. Further tests call the name lookup directly, feed long and random input,
 * and check the text of the parser's exception. The parser is const in each test, so one instance
 * serves all lines; what does carry over from line to line is the log, which the loop therefore
 * counts per row.
 */
#include "OrvanCalProtocolParser.h"

#include "cal_test_support.h"

#include <gmock/gmock.h>

#include <random>
#include <sstream>

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;

// Merges several lambdas into one visitor by inheriting their call operators, so std::visit picks
// the lambda by the type held. Where a lambda for the exact type and the generic one both match,
// the non-template one wins, which lets a generic lambda serve as the fallback.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Deduction guide: takes the base types from the lambdas in the braces, since closure types cannot
// be written out by name.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

using Set32 = OrvanSetIntCommand<int32_t>;
using Set64 = OrvanSetIntCommand<int64_t>;
using Get32 = OrvanGetIntCommand<int32_t>;
using Get64 = OrvanGetIntCommand<int64_t>;

// One input line and the value it must parse to. The comparison covers the variant's alternative
// as well as the fields, so a Set32 never equals a Set64 with the same numbers.
struct ParseRow {
    std::string line;
    CalCommandValue expected;
};

const std::vector<ParseRow>& parseRows()
{
    using namespace commands;
    // The rows fix how numbers are read. With a numeric id, id and value are both hexadecimal:
    // "410 ; 10" gives 0x410 and 16. With a named id, "10" is ten and only a lower-case "0x" marks
    // hexadecimal. Hexadecimal values may fill 32 bits and wrap, so 0xFFFFFFFF becomes -1, for the
    // 64-bit set too; 4294967296 is refused there. A set string keeps its separators and trailing
    // blanks, while the last field of a get must not contain a blank.
    static const std::vector<ParseRow> rows = {
        {"", NoCommand{}},
        {"  \t \t ", EmptyLine{}},
        {" \f ", NoCommand{}}, // a form feed is whitespace, but no blank
        {"   //note; with ; separators", Comment{}},
        {"VantSetParam_i32;0;CMD_OPEN_BOARD;0", Set32{SetParamI32, 0, 1, 0}},
        {"VantSetParam_i32 ; 0 ; CMD_OPEN_BOARD ; 0", Set32{SetParamI32, 0, 1, 0}},
        {"VantSetParam_i32 ; 1 ; 410 ; 10", Set32{SetParamI32, 1, 0x410, 16}},
        {"VantSetParam_i32 ; 2 ; 0x433 ; 0xFFFFFFFF", Set32{SetParamI32, 2, 0x433, -1}},
        {"VantSetParam_i32 ; 0 ; CMD_REF_MODE ; 0x10", Set32{SetParamI32, 0, 514, 16}},
        {"VantSetParam_i32 ; 0 ; CMD_REF_MODE ; 10", Set32{SetParamI32, 0, 514, 10}},
        {"VantSetParam_i32 ; 0 ; CMD_REF_MODE ; 0X10", UnknownCommand{}},
        {"VantSetParam_i32 ; 0 ; CMD_REF_MODE ; -3", Set32{SetParamI32, 0, 514, -3}},
        {"VantSetParam_i32 ; 0 ; CMD_REF_MODE ; -2147483648", Set32{SetParamI32, 0, 514, INT32_MIN}},
        {"VantSetParam_i32 ; 0 ; CMD_REF_MODE ; 2147483648", UnknownCommand{}},
        {"VantSetParam_i32 ; 0 ; CMD_REF_MODE ; 0x100000000", UnknownCommand{}},
        {"VantSetParam_i32 ; 0 ; CMD_REF_MODE ; 0x 10", UnknownCommand{}},
        {"VantSetParam_i32 ; 0 ; CMD_REF_MODE ; 00000000000000000000012", Set32{SetParamI32, 0, 514, 12}},
        {"VantSetParam_i32 ; 0 ; CMD_REF_MODE ; 99999999999999999999999999", UnknownCommand{}},
        {"VantSetParam_i32;0;FILTER_TRIGGER;0x3", Set32{SetParamI32, 0, 40963, 3}},
        {"VantSetParam_i32;-1;FILTER_POINTS;2", Set32{SetParamI32, -1, 40962, 2}},
        {"VantSetParam_i32;+7;AVG_BLOCK_COUNT;4", Set32{SetParamI32, 7, 40961, 4}},
        {"VantSetParam_i32;2147483648;CMD_OPEN_BOARD;0", UnknownCommand{}},
        {"VantSetParam_i32 ; 0 ; CMD_UPDATE_CALPWM ; 1", Set32{SetParamI32, 0, 1075, 1}},
        {"VantSetParam_i32 ; 0 ; CMD_UPDATE_31XX_CALPWM ; 1", Set32{SetParamI32, 0, 1075, 1}},
        {"VantSetParam_i32 ; 0 ; CMD_OPEN_BOARDX ; 1", UnknownCommand{}}, // no word boundary
        {"VantSetParam_i32 ; 0 ; cmd_open_board ; 1", UnknownCommand{}},
        {"vantsetparam_i32 ; 0 ; CMD_OPEN_BOARD ; 1", UnknownCommand{}},
        {"VantGetParam_i32 ; 0 ; 50", UnknownCommand{}},
        {"VantGetParam_i32 ; 0 ; CMD_UPDATE_PARAM_ACQ_ALL", Get32{GetParamI32, 0, 17}},
        {"VantGetParam_i32 ; 0 ; CMD_OPEN_BOARD_ALL", Get32{GetParamI32, 0, 1104}},
        {"VantGetParam_i64 ; 5 ; CMD_BUFFER_START_POINTER", Get64{GetParamI64, 5, 32}},
        {"VantSetParam_i64 ; 0 ; CMD_REF_MODE ; 0xFFFFFFFF", Set64{SetParamI64, 0, 514, -1}},
        {"VantSetParam_i64 ; 0 ; CMD_REF_MODE ; 4294967296", UnknownCommand{}},
        {"SetParam_i32 ; 2 ; CMD_IDLED_BOARD_ON ; 1", Set32{SetParamI32, 2, 112, 1}},
        {"SetParam_i32 ; 2 ; 410 ; 10", UnknownCommand{}},
        {"VantSetParamStruct_str ; BoardID0/AcqProp ; SampleRate ; 1000 Hz; x  ",
         OrvanSetStrCommand{SetParamStructStr, "BoardID0/AcqProp", "SampleRate", "1000 Hz; x  "}},
        {"VantSetParamStruct_str ; BoardID0 ; Item", OrvanSetStrCommand{SetParamStructStr, "BoardID0", "Item", ""}},
        {"VantSetParamStruct_str ; BoardID0 ; Item ;", UnknownCommand{}},
        {"VantGetParamStruct_str ; BoardID0 ; Item ;", OrvanGetStrCommand{GetParamStructStr, "BoardID0", "Item", ""}},
        {"VantGetParamStruct_str ; BoardID0 ; Item", OrvanGetStrCommand{GetParamStructStr, "BoardID0", "Item", ""}},
        {"VantGetParamStruct_str ; BoardID0 ; Item ; C:\\data\\in.xml",
         OrvanGetStrCommand{GetParamStructStr, "BoardID0", "Item", "C:\\data\\in.xml"}},
        {"VantGetParamStruct_str ; BoardID0 ; Item ; a b", UnknownCommand{}},
        {"VantGetParamStruct_str ; BoardID4/AI0 ; RMS ; a.b",
         OrvanGetStrCommand{GetParamStructStr, "BoardID4/AI0", "RMS", "a.b"}},
        {"VantSetParamXML_str;BoardId0/ConEEPROM/BoardInfo;SerialNumber;1234",
         OrvanSetStrCommand{SetParamXmlStr, "BoardId0/ConEEPROM/BoardInfo", "SerialNumber", "1234"}},
        {"VantGetParamXML_str;/boardproperties;SystemInfo/SlotNo",
         OrvanGetStrCommand{GetParamXmlStr, "/boardproperties", "SystemInfo/SlotNo", ""}},
        {"VantGetParamXML_str;BoardID0/x[@a='1'](*):.;y=\"2\"",
         OrvanGetStrCommand{GetParamXmlStr, "BoardID0/x[@a='1'](*):.", "y=\"2\"", ""}},
        {"VantGetParamXML_str;/boardproperties;SystemInfo/SlotNo;", UnknownCommand{}},
        {"VersionAPI   ", SimpleCommand{VersionApi}},
        {"VersionAPI x", UnknownCommand{}},
        {"VersionAPIx", UnknownCommand{}},
        {"versionapi", UnknownCommand{}},
        {"VersionCALSERVER", SimpleCommand{VersionCalServer}},
        {"VersionAPI\r", SimpleCommand{VersionApi}},
        {"MS_WAIT 500", CommandArg1{MsWait, 500}},
        {"MS_WAIT500", CommandArg1{MsWait, 500}},
        {"MS_WAIT -5", CommandArg1{MsWait, -5}},
        {"MS_WAIT ; 500", UnknownCommand{}},
        {"MS_WAIT", UnknownCommand{}},
        {"VantSetParam_i32;0;CMD_OPEN_BOARD;0\r\n", Set32{SetParamI32, 0, 1, 0}},
        {"VantSetParam_i32;0;\r\nCMD_OPEN_BOARD;0", Set32{SetParamI32, 0, 1, 0}},
        {"hello", UnknownCommand{}},
    };
    return rows;
}

class ParserTest : public CalLogTest {};

// Checks value, stored line and log for each row. The log is part of the contract: an unknown line
// adds exactly one entry, everything else, including empty lines and comments, adds none.
TEST_F(ParserTest, LinesGiveTheirCommandsAndUnknownLinesAreLogged)
{
    const OrvanCalProtocolParser parser;
    for (const auto& row : parseRows()) {
        SCOPED_TRACE("line: \"" + row.line + "\"");
        // The log grows over the whole loop, so each row is measured against the count just before
        // its own parse.
        const size_t before = logLines().size();
        const CalCommand command = parser.parse(row.line);
        EXPECT_EQ(command.value, row.expected);
        std::string stripped;
        // The command keeps its line without CR and LF wherever they stand, also in the middle:
        // "0;\r\nCMD_OPEN_BOARD" is stored as "0;CMD_OPEN_BOARD". Other blanks stay.
        for (char c : row.line)
            if (c != '\r' && c != '\n')
                stripped += c;
        EXPECT_EQ(command.line, stripped);

        const auto lines = logLines();
        if (std::holds_alternative<UnknownCommand>(row.expected)) {
            // ASSERT rather than EXPECT, because the next check reads lines.back(), which must not
            // run on an empty log. A failure here ends the test, so later rows are not tried.
            ASSERT_EQ(lines.size(), before + 1);
            EXPECT_THAT(lines.back(), EndsWith(" CAL_LOG [INFO] Invalid command received " + row.line));
        } else {
            EXPECT_EQ(lines.size(), before);
        }
    }
}

// matchName accepts a table name as a prefix and reports its id and length.
// "CMD_UPDATE_PARAM_ACQ_ALLX" matches 24 characters and leaves the X; without the final L of ALL a
// shorter name with id 19 matches instead. Length 0 means no match. Rejecting the leftover X is up
// to the parse, as the CMD_OPEN_BOARDX row shows.
TEST(ParserNames, LongestTableNameWins)
{
    const OrvanCalProtocolParser parser;
    EXPECT_EQ(parser.matchName("CMD_UPDATE_PARAM_ACQ_ALLX").id, 17u);
    EXPECT_EQ(parser.matchName("CMD_UPDATE_PARAM_ACQ_ALLX").length, 24u);
    EXPECT_EQ(parser.matchName("CMD_UPDATE_PARAM_ACQ_AL").id, 19u);
    EXPECT_EQ(parser.matchName("CMD_UPDATE_PARAM_A").length, 0u);
    EXPECT_EQ(parser.matchName("FILTER_TRIGGER").id, 0xA003u);
}

class ParserRobustness : public CalLogTest {};

TEST_F(ParserRobustness, ArbitraryBytesNeverThrow)
{
    const OrvanCalProtocolParser parser;
    // The explicit length 36 keeps the text after the NUL byte, which a plain literal would lose.
    // The other entries cover bytes above 0x7F, a board number far too long for an integer and
    // very long runs of one character.
    std::vector<std::string> lines = {
        std::string("VantSetParam_i32\0;0;CMD_OPEN_BOARD;0", 36),
        std::string(1, '\0'),
        "\xff\xfe\x80VersionAPI",
        "VantSetParamStruct_str;a;b;\xc3\xa4\xff",
        std::string(100 * 1024, 'A'),
        "VantSetParam_i32;" + std::string(100 * 1024, '9'),
        std::string(50 * 1024, ';'),
        "VantGetParamXML_str;" + std::string(100 * 1024, '['),
    };
    // The fixed seed makes the 200 lines the same on each run, so a failure can be repeated.
    // Lengths run from 0 to 63 and bytes take all 256 values, CR, LF and NUL included.
    std::mt19937 random(7);
    for (int i = 0; i < 200; ++i) {
        std::string line(random() % 64, '\0');
        for (char& c : line)
            c = static_cast<char>(random() % 256);
        lines.push_back(line);
    }
    for (const auto& line : lines) {
        CalCommand command;
        EXPECT_NO_THROW(command = parser.parse(line));
        // Holds for refused lines too: no line break may survive in the stored text, whatever the
        // input was.
        EXPECT_EQ(command.line.find_first_of("\r\n"), std::string::npos);
    }
    // The indices refer to the fixed entries above: 4 is the run of 100 KiB of 'A', 0 the line
    // with the NUL. The random lines are appended behind them, so only a change to the fixed list
    // shifts these positions.
    EXPECT_TRUE(std::holds_alternative<UnknownCommand>(parser.parse(lines[4]).value));
    EXPECT_TRUE(std::holds_alternative<UnknownCommand>(parser.parse(lines[0]).value));
}

TEST(ParserErrors, ParsingErrorCarriesTheProtocolText)
{
    const OrvanCalProtocolParser::ParsingError error;
    EXPECT_STREQ(error.what(), "cal protocol: Error parsing command");
    // Reading the text through the base class shows that a handler for std::runtime_error receives
    // the same message.
    const std::runtime_error& base = error;
    EXPECT_STREQ(base.what(), "cal protocol: Error parsing command");
}

} // namespace

// Renders a value on one line for messages. Set32{SetParamI32, 1, 0x410, 16} ends in "1/1040=16",
// as id and value are streamed in decimal.
std::string describe(const CalCommandValue& value)
{
    std::ostringstream out;
    // The alternative's index comes first because types without a lambda of their own, such as
    // EmptyLine or Comment, print nothing else. It also tells apart set and get strings and the
    // 32-bit and 64-bit forms, whose layouts are alike.
    out << "#" << value.index();
    std::visit(Overloaded{
                   [&](const SimpleCommand& c) { out << " kind " << c.kind; },
                   [&](const CommandArg1& c) { out << " kind " << c.kind << " arg " << c.arg; },
                   [&](const OrvanSetStrCommand& c) {
                       // The brackets make empty fields and trailing blanks visible, as in "[1000
                       // Hz; x  ]".
                       out << " kind " << c.kind << " [" << c.target << "][" << c.item << "][" << c.value << "]";
                   },
                   [&](const OrvanGetStrCommand& c) {
                       out << " kind " << c.kind << " [" << c.target << "][" << c.item << "][" << c.value << "]";
                   },
                   [&](const Set32& c) { out << " kind " << c.kind << " " << c.board << "/" << c.commandId << "=" << c.value; },
                   [&](const Set64& c) { out << " kind " << c.kind << " " << c.board << "/" << c.commandId << "=" << c.value; },
                   [&](const Get32& c) { out << " kind " << c.kind << " " << c.board << "/" << c.commandId; },
                   [&](const Get64& c) { out << " kind " << c.kind << " " << c.board << "/" << c.commandId; },
                   [&](const auto&) {},
               },
               value);
    return out.str();
}
