/*
 * Turns one text line into a command value. parse() sorts out empty and blank lines and gives the
 * rest to runGrammar, which tries a fixed list of forms, each on a fresh Cursor at the start of
 * the line. A form reads its elements left to right and yields a value or nothing; the first value
 * ends the search, and text left after it makes the line an UnknownCommand. Command names are
 * looked up in a character tree that the constructor builds and that matching only reads.
 */
#include "OrvanCalProtocolParser.h"

#include "CalLog.h"

#include <algorithm>
#include <array>
#include <optional>

namespace {

// Names must be unique, ids need not be: CMD_UPDATE_CALPWM and CMD_UPDATE_31XX_CALPWM both stand
// for 0x433.
struct NameEntry {
    const char* name;
    uint32_t id;
};

// Device-API command ids by name, and the server's own ids 0xA000..0xA003.
constexpr std::array<NameEntry, 62> kCommandNames = {{
    {"CMD_OPEN_BOARD", 0x1},
    {"CMD_CLOSE_BOARD", 0x2},
    {"CMD_RESET_BOARD", 0x3},
    {"CMD_START_ACQUISITION", 0x4},
    {"CMD_STOP_ACQUISITION", 0x5},
    {"CMD_ACT_SAMPLE_COUNT", 0xA},
    {"CMD_UPDATE_PARAM_ALL", 0x10},
    {"CMD_UPDATE_PARAM_ACQ_ALL", 0x11},
    {"CMD_UPDATE_PARAM_CHN_ALL", 0x12},
    {"CMD_UPDATE_PARAM_ACQ", 0x13},
    {"CMD_UPDATE_PARAM_MUX", 0x14},
    {"CMD_UPDATE_PARAM_INTSIG0", 0x15},
    {"CMD_UPDATE_PARAM_INTSIG1", 0x16},
    {"CMD_UPDATE_PARAM_AI", 0x17},
    {"CMD_UPDATE_PARAM_CNT", 0x18},
    {"CMD_UPDATE_PARAM_DI", 0x19},
    {"CMD_UPDATE_PARAM_BOARD_CNT", 0x1A},
    {"CMD_UPDATE_PARAM_CAN", 0x1B},
    {"CMD_BUFFER_START_POINTER", 0x20},
    {"CMD_BUFFER_END_POINTER", 0x21},
    {"CMD_BUFFER_CLEAR_ERROR", 0x22},
    {"CMD_BUFFER_ACT_SCAN_POINTER", 0x23},
    {"CMD_BUFFER_FREE_SCAN_POINTER", 0x24},
    {"CMD_GET_UART_STATUS", 0x30},
    {"CMD_ACQ_STATE", 0x32},
    {"CMD_UPDATE_PARAM_AREF", 0x33},
    {"CMD_DISCRET_STATE_SET", 0x50},
    {"CMD_DISCRET_STATE_CLEAR", 0x51},
    {"CMD_IDLED_BOARD_ON", 0x70},
    {"CMD_IDLED_BOARD_OFF", 0x71},
    {"CMD_BUFFER_BLOCK_SIZE", 0x102},
    {"CMD_BUFFER_BLOCK_COUNT", 0x107},
    {"CMD_INT_REF_VAL", 0x201},
    {"CMD_REF_MODE", 0x202},
    {"CMD_UPDATE_PARAM_INTCAL", 0x205},
    {"CMD_BOARD_RESET_SELFCAL", 0x305},
    {"CMD_BOARD_BASEEEPROM_WRITE", 0x401},
    {"CMD_BOARD_CONEEPROM_WRITE", 0x402},
    {"CMD_BOARD_BASEEEPROM_SELFCAL_WRITE", 0x403},
    {"CMD_BOARD_AITEDSEX_READ", 0x406},
    {"CMD_BOARD_AITEDSEX_WRITE", 0x407},
    {"CMD_BOARD_AITEDSEX_SYNCHRONIZE", 0x408},
    {"CMD_CONPANEL_SETID", 0x410},
    {"CMD_CONPANEL_SETDATA", 0x411},
    {"CMD_BASEBOARD_SETDATA", 0x412},
    {"CMD_BASEBOARD_SETID", 0x413},
    {"CMD_BOARD_BASEEEPROM_ERASE", 0x414},
    {"CMD_BOARD_CONEEPROM_ERASE", 0x415},
    {"CMD_BOARD_REINIT", 0x420},
    {"CMD_UPDATE_CMR", 0x430},
    {"CMD_UPDATE_CTRIMM", 0x431},
    {"CMD_UPDATE_AI_CALDATA", 0x432},
    {"CMD_UPDATE_CALPWM", 0x433},
    {"CMD_UPDATE_31XX_CALPWM", 0x433},
    {"CMD_OPEN_BOARD_ALL", 0x450},
    {"CMD_CLOSE_BOARD_ALL", 0x451},
    {"CMD_RESET_BOARD_ALL", 0x452},
    {"CMD_BOARD_BASEEEPROM_DESTROY", 0x460},
    {"CMD_DRIVER_LOAD", 0xA000},
    {"AVG_BLOCK_COUNT", 0xA001},
    {"FILTER_POINTS", 0xA002},
    {"FILTER_TRIGGER", 0xA003},
}};

// Whitespace between elements: 9 to 13 and the blank.
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// A blank line holds only these (the form feed is not among them).
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Accepts both letter cases; -1 marks the end of a hex number for the caller.
int hexDigit(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Neither this class nor the two below contain ';' or whitespace, so a token of any of them ends
// at the next separator. Adding either would let one token swallow the following field.
bool isNameChar(char c) { return isDigit(c) || isLetter(c) || c == '_' || c == '/'; }
bool isInputChar(char c) { return isNameChar(c) || c == '.' || c == ':' || c == '\\'; }
bool isXmlPathChar(char c)
{
    switch (c) {
    case '[': case ']': case '"': case '\'': case '@': case '=': case '(': case ')': case '.': case '*': case ':':
        return true;
    default:
        return isNameChar(c);
    }
}

// A position in the line. Every element first skips whitespace; inside a
// token none is allowed. A token that fails leaves the cursor where its
// whitespace ended, and the form it belongs to fails with it.
class Cursor {
public:
    // Only a view and a pointer are kept, so the line and the parser must outlive the cursor.
    Cursor(std::string_view text, const OrvanCalProtocolParser& parser) : m_text(text), m_parser(&parser) {}

    size_t position() const { return m_pos; }

    void skipSpace()
    {
        while (m_pos < m_text.size() && isSpace(m_text[m_pos]))
            ++m_pos;
    }

    // Compares a prefix and does not ask for a word end: "VersionAPIx" matches "VersionAPI", and
    // the leftover "x" is caught by runGrammar. The position never passes the end of the text,
    // which keeps substr from throwing.
    bool literal(std::string_view word)
    {
        skipSpace();
        if (m_text.substr(m_pos).substr(0, word.size()) != word)
            return false;
        m_pos += word.size();
        return true;
    }

    bool separator() { return literal(";"); }

    // Optional sign and decimal digits within int32. The range is checked
    // digit by digit, so a long number is refused as soon as it leaves it.
    bool decimal(int32_t& out)
    {
        skipSpace();
        size_t p = m_pos;
        bool negative = false;
        if (p < m_text.size() && (m_text[p] == '+' || m_text[p] == '-')) {
            negative = m_text[p] == '-';
            ++p;
        }
        const size_t first = p;
        // The negative side reaches one further: "-2147483648" is accepted, "2147483648" is not.
        // The value is at most the limit before each step, so the multiplication by 10 cannot
        // overflow 64 bits.
        const int64_t limit = negative ? 2147483648LL : 2147483647LL;
        int64_t value = 0;
        while (p < m_text.size() && isDigit(m_text[p])) {
            value = value * 10 + (m_text[p] - '0');
            if (value > limit)
                return false;
            ++p;
        }
        // A sign alone is no number; position and output are still untouched here.
        if (p == first)
            return false;
        out = static_cast<int32_t>(negative ? -value : value);
        m_pos = p;
        return true;
    }

    // Hexadecimal digits up to 0xFFFFFFFF (no whitespace skipped), the bits
    // taken as int32.
    bool hexDigits(int32_t& out)
    {
        size_t p = m_pos;
        uint64_t value = 0;
        while (p < m_text.size()) {
            const int digit = hexDigit(m_text[p]);
            if (digit < 0)
                break;
            value = value * 16 + static_cast<uint64_t>(digit);
            if (value > 0xFFFFFFFFULL)
                return false;
            ++p;
        }
        if (p == m_pos)
            return false;
        // "FFFFFFFF" becomes -1. A ninth significant digit is refused above, while leading zeros
        // may be of any number.
        out = static_cast<int32_t>(static_cast<uint32_t>(value));
        m_pos = p;
        return true;
    }

    bool startsWithHexPrefix() const { return m_text.substr(m_pos).substr(0, 2) == "0x"; }

    // "0x" directly followed by hex digits, else a signed decimal.
    bool value32(int32_t& out)
    {
        skipSpace();
        if (startsWithHexPrefix()) {
            const size_t start = m_pos;
            m_pos += 2;
            if (hexDigits(out))
                return true;
            // After a prefix without usable digits the decimal reading starts over at the "0". For
            // "0xZZ" it yields 0 and leaves "xZZ", which makes the whole line unknown in the end.
            m_pos = start;
        }
        return decimal(out);
    }

    // An optional "0x" directly followed by hex digits.
    bool hexNumber(int32_t& out)
    {
        skipSpace();
        // Kept so that a failure gives back the prefix as well. "10", "0x10" and "0x0010" all read
        // as 16.
        const size_t start = m_pos;
        if (startsWithHexPrefix())
            m_pos += 2;
        if (hexDigits(out))
            return true;
        m_pos = start;
        return false;
    }

    bool commandName(int32_t& out)
    {
        skipSpace();
        // A length of 0 means that no listed name starts here. Otherwise only the name is
        // consumed, and the separator the form expects next rejects a longer word.
        const auto match = m_parser->matchName(m_text.substr(m_pos));
        if (match.length == 0)
            return false;
        out = static_cast<int32_t>(match.id);
        m_pos += match.length;
        return true;
    }

    // One or more characters of the class.
    template <typename Pred>
    bool token(std::string& out, Pred accepts)
    {
        skipSpace();
        size_t p = m_pos;
        while (p < m_text.size() && accepts(m_text[p]))
            ++p;
        if (p == m_pos)
            return false;
        out.assign(m_text.substr(m_pos, p - m_pos));
        m_pos = p;
        return true;
    }

    // Everything up to the first CR or the end; at least one character
    // unless empty is allowed.
    bool toLineEnd(std::string* out, bool allowEmpty)
    {
        // Whitespace ahead of the text is not part of it. Semicolons and inner blanks are, so a
        // value may contain both.
        skipSpace();
        size_t p = m_pos;
        while (p < m_text.size() && m_text[p] != '\r')
            ++p;
        if (p == m_pos && !allowEmpty)
            return false;
        if (out)
            out->assign(m_text.substr(m_pos, p - m_pos));
        m_pos = p;
        return true;
    }

private:
    std::string_view m_text;
    const OrvanCalProtocolParser* m_parser;
    size_t m_pos = 0;
};

using Form = std::optional<CalCommandValue> (*)(Cursor&);

// Reads word;board;name;value, where the board is decimal and the value decimal or "0x" hex. In
// the 64-bit case "0xFFFFFFFF" is -1, because it is read as int32 first.
template <typename T, commands::CMD Kind>
std::optional<CalCommandValue> setIntByName(Cursor& c, std::string_view word)
{
    OrvanSetIntCommand<T> command{Kind};
    int32_t value = 0;
    if (c.literal(word) && c.separator() && c.decimal(command.board) && c.separator() &&
        c.commandName(command.commandId) && c.separator() && c.value32(value)) {
        command.value = value; // a 64-bit value is read as 32 bits and widened with its sign
        return command;
    }
    return std::nullopt;
}

template <typename T, commands::CMD Kind>
std::optional<CalCommandValue> getIntByName(Cursor& c, std::string_view word)
{
    OrvanGetIntCommand<T> command{Kind};
    if (c.literal(word) && c.separator() && c.decimal(command.board) && c.separator() &&
        c.commandName(command.commandId))
        return command;
    return std::nullopt;
}

std::optional<CalCommandValue> formComment(Cursor& c)
{
    // The empty rest is allowed so that a bare "//" is a comment too.
    if (c.literal("//") && c.toLineEnd(nullptr, true))
        return Comment{};
    return std::nullopt;
}

std::optional<CalCommandValue> formSetI32(Cursor& c)
{
    return setIntByName<int32_t, commands::SetParamI32>(c, "VantSetParam_i32");
}

// Reached when the second field is not a known name. Here both the id and the value are
// hexadecimal, with or without "0x": in "VantSetParam_i32;0;201;10" the id is 0x201 and the value
// 16, while after a command name "10" means ten.
std::optional<CalCommandValue> formSetI32Hex(Cursor& c)
{
    OrvanSetIntCommand<int32_t> command{commands::SetParamI32};
    if (c.literal("VantSetParam_i32") && c.separator() && c.decimal(command.board) && c.separator() &&
        c.hexNumber(command.commandId) && c.separator() && c.hexNumber(command.value))
        return command;
    return std::nullopt;
}

std::optional<CalCommandValue> formGetI32(Cursor& c)
{
    return getIntByName<int32_t, commands::GetParamI32>(c, "VantGetParam_i32");
}

std::optional<CalCommandValue> formSetI64(Cursor& c)
{
    return setIntByName<int64_t, commands::SetParamI64>(c, "VantSetParam_i64");
}

std::optional<CalCommandValue> formGetI64(Cursor& c)
{
    return getIntByName<int64_t, commands::GetParamI64>(c, "VantGetParam_i64");
}

std::optional<CalCommandValue> formSetStruct(Cursor& c)
{
    OrvanSetStrCommand command{commands::SetParamStructStr, {}, {}, {}};
    if (c.literal("VantSetParamStruct_str") && c.separator() && c.token(command.target, isNameChar) &&
        c.separator() && c.token(command.item, isNameChar) && c.separator() && c.toLineEnd(&command.value, false))
        return command;
    return std::nullopt;
}

// Has to come after formSetStruct, since it also matches the start of a line with a value and
// would leave that value over. "VantSetParamStruct_str;a;b" gives an empty value; with a further
// ";" and nothing behind it, the semicolon is left over and the line is unknown.
std::optional<CalCommandValue> formSetStructNoValue(Cursor& c)
{
    OrvanSetStrCommand command{commands::SetParamStructStr, {}, {}, {}};
    if (c.literal("VantSetParamStruct_str") && c.separator() && c.token(command.target, isNameChar) &&
        c.separator() && c.token(command.item, isNameChar))
        return command;
    return std::nullopt;
}

// Tried before formGetStruct, which would stop ahead of the input: for
// "VantGetParamStruct_str;a;b;0:1" this form stores "0:1" as the value.
std::optional<CalCommandValue> formGetStructInput(Cursor& c)
{
    OrvanGetStrCommand command{commands::GetParamStructStr, {}, {}, {}};
    if (c.literal("VantGetParamStruct_str") && c.separator() && c.token(command.target, isNameChar) &&
        c.separator() && c.token(command.item, isNameChar) && c.separator() && c.token(command.value, isInputChar))
        return command;
    return std::nullopt;
}

std::optional<CalCommandValue> formGetStruct(Cursor& c)
{
    OrvanGetStrCommand command{commands::GetParamStructStr, {}, {}, {}};
    if (c.literal("VantGetParamStruct_str") && c.separator() && c.token(command.target, isNameChar) &&
        c.separator() && c.token(command.item, isNameChar)) {
        // The result is ignored on purpose: "...;a;b" and "...;a;b;" give the same command.
        c.separator(); // optional
        return command;
    }
    return std::nullopt;
}

// Both path fields may hold predicates such as item[@id='3'], but no blanks. The value is the rest
// of the line and must not be empty.
std::optional<CalCommandValue> formSetXml(Cursor& c)
{
    OrvanSetStrCommand command{commands::SetParamXmlStr, {}, {}, {}};
    if (c.literal("VantSetParamXML_str") && c.separator() && c.token(command.target, isXmlPathChar) &&
        c.separator() && c.token(command.item, isXmlPathChar) && c.separator() &&
        c.toLineEnd(&command.value, false))
        return command;
    return std::nullopt;
}

std::optional<CalCommandValue> formGetXml(Cursor& c)
{
    OrvanGetStrCommand command{commands::GetParamXmlStr, {}, {}, {}};
    if (c.literal("VantGetParamXML_str") && c.separator() && c.token(command.target, isXmlPathChar) &&
        c.separator() && c.token(command.item, isXmlPathChar))
        return command;
    return std::nullopt;
}

// The short spelling takes a command name only; there is no form with a hexadecimal id for it.
std::optional<CalCommandValue> formShortSetI32(Cursor& c)
{
    return setIntByName<int32_t, commands::SetParamI32>(c, "SetParam_i32");
}

std::optional<CalCommandValue> formVersionCalServer(Cursor& c)
{
    if (c.literal("VersionCALSERVER"))
        return SimpleCommand{commands::VersionCalServer};
    return std::nullopt;
}

std::optional<CalCommandValue> formVersionApi(Cursor& c)
{
    if (c.literal("VersionAPI"))
        return SimpleCommand{commands::VersionApi};
    return std::nullopt;
}

// No separator stands between word and number, and the blank is optional: "MS_WAIT 500" and
// "MS_WAIT500" both give 500.
std::optional<CalCommandValue> formMsWait(Cursor& c)
{
    CommandArg1 command{commands::MsWait};
    if (c.literal("MS_WAIT") && c.decimal(command.arg))
        return command;
    return std::nullopt;
}

// The forms in the order they are tried; the first that matches from the
// start of the line is taken, whatever text it leaves.
constexpr std::array<Form, 16> kForms = {
    formComment,    formSetI32,         formSetI32Hex,        formGetI32,         formSetI64,    formGetI64,
    formSetStruct,  formSetStructNoValue, formGetStructInput, formGetStruct,      formSetXml,    formGetXml,
    formShortSetI32, formVersionCalServer, formVersionApi,    formMsWait,
};

} // namespace

// Node 0 is the root, and each edge is one character. Names with a common start share their nodes,
// and the id is stored at the node where a name ends.
OrvanCalProtocolParser::OrvanCalProtocolParser()
{
    m_nodes.emplace_back();
    for (const auto& entry : kCommandNames) {
        uint32_t node = 0;
        for (const char* p = entry.name; *p; ++p) {
            auto& children = m_nodes[node].children;
            const auto it = std::find_if(children.begin(), children.end(),
                                         [&](const auto& child) { return child.first == *p; });
            if (it != children.end()) {
                node = it->second;
            } else {
                const auto next = static_cast<uint32_t>(m_nodes.size());
                // The edge is added before the node because growing m_nodes may move its elements,
                // after which the reference children is no longer valid.
                children.emplace_back(*p, next);
                m_nodes.emplace_back();
                node = next;
            }
        }
        m_nodes[node].id = entry.id;
    }
}

// Returns the longest listed name at the start of the text, remembering the last node with an id.
// "CMD_OPEN_BOARD_ALL" gives 0x450 with length 18, while "CMD_OPEN_BOARD_X" falls back to
// "CMD_OPEN_BOARD", 0x1 with length 14. Length 0 means none was found.
OrvanCalProtocolParser::NameMatch OrvanCalProtocolParser::matchName(std::string_view text) const
{
    NameMatch best;
    uint32_t node = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto& children = m_nodes[node].children;
        const auto it = std::find_if(children.begin(), children.end(),
                                     [&](const auto& child) { return child.first == text[i]; });
        if (it == children.end())
            break;
        node = it->second;
        if (m_nodes[node].id >= 0)
            best = {static_cast<uint32_t>(m_nodes[node].id), i + 1};
    }
    return best;
}

CalCommandValue OrvanCalProtocolParser::runGrammar(std::string_view line) const
{
    std::optional<CalCommandValue> value;
    Cursor cursor(line, *this);
    for (const Form form : kForms) {
        // A form that fails may have moved the cursor, so each one starts with a new cursor.
        cursor = Cursor(line, *this);
        if ((value = form(cursor)))
            break;
    }
    if (!value) {
        // The fallback takes nothing but leading whitespace.
        cursor = Cursor(line, *this);
        // NoCommand survives the check below only if the line is all whitespace. As parse() has
        // taken out the blank lines, that leaves lines with a form feed in them.
        value = NoCommand{};
    }
    // Whatever a form built is dropped when text is left after it.
    cursor.skipSpace();
    // The skip before this lets a trailing CR LF pass as part of a complete line.
    if (cursor.position() != line.size())
        return UnknownCommand{};
    return std::move(*value);
}

// An unknown command is logged and returned as a value; ParsingError is thrown only when the
// grammar itself raised an exception. An empty line skips all of it and keeps the value a new
// CalCommand has.
CalCommand OrvanCalProtocolParser::parse(const std::string& line) const
{
    CalCommand command;
    if (!line.empty()) {
        if (std::all_of(line.begin(), line.end(), isBlank)) {
            command.value = EmptyLine{};
        } else {
            bool failed = false;
            try {
                command.value = runGrammar(line);
            } catch (const std::exception&) {
                failed = true;
            }
            if (failed) {
                UNI_LOG(CAL_LOG, UNI_LOG_ERROR) << "Error parsing command";
                throw ParsingError();
            }
            if (std::holds_alternative<UnknownCommand>(command.value))
                UNI_LOG(CAL_LOG, UNI_LOG_INFO) << "Invalid command received " << line;
        }
    }
    // The text is kept for every outcome, unknown commands included. CR and LF are dropped
    // wherever they stand, not just at the end.
    command.line.reserve(line.size());
    for (const char c : line) {
        if (c != '\r' && c != '\n')
            command.line.push_back(c);
    }
    return command;
}
