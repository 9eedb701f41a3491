/*
 * Cuts a private copy of the input into tokens, one per call of next(). next() picks a branch by
 * the character at the current position, measures the whole token there, copies its text if it has
 * one and moves the position past it. Words are compared with the keyword table, while numbers go
 * to numberAt(), which tries the number patterns and keeps the longest match. setInput() has to
 * come first: a fresh or reset scanner is stopped and yields End, and so does one that has met its
 * end or an unmatched character.
 */
#include "TdlScanner.h"

#include <algorithm>
#include <cctype>

namespace teds::tdl {

namespace {

// The table is read both ways: next() looks up a word to get its token, TdlTokenName() looks up a
// token to get its word. TEMPLATE is left out because its token carries the text as written, which
// keyword tokens do not.
struct Keyword {
    const char* word;
    TdlToken token;
};

// In the priority order: of two equally long matches the earlier wins.
constexpr Keyword kKeywords[] = {
    {"TDL_VERSION_NUMBER", TdlToken::TdlVersionNumber},
    {"VALIDATION_KEYCODE", TdlToken::ValidationKeycode},
    {"UGID", TdlToken::Ugid},
    {"SPACING", TdlToken::Spacing},
    {"SELECTCASE", TdlToken::SelectCase},
    {"ENDSELECT", TdlToken::EndSelect},
    {"CASE", TdlToken::Case},
    {"ENDCASE", TdlToken::EndCase},
    {"STRUCTARRAY", TdlToken::StructArray},
    {"ENDSTRUCTARRAY", TdlToken::EndStructArray},
    {"ENUMERATE", TdlToken::Enumerate},
    {"PHYSICAL_UNIT", TdlToken::PhysicalUnit},
    {"ID", TdlToken::Id},
    {"CAL", TdlToken::Cal},
    {"USR", TdlToken::Usr},
    {"ALIGN", TdlToken::Align},
    {"UNINT", TdlToken::Unint},
    {"CHR5", TdlToken::Chr5},
    {"STRING5", TdlToken::String5},
    {"STRING7", TdlToken::String7},
    {"STRING16", TdlToken::String16},
    {"DATE", TdlToken::Date},
    {"ConRelRes", TdlToken::ConRelRes},
    {"ConRes", TdlToken::ConRes},
    {"ASCII", TdlToken::Ascii},
    {"Single", TdlToken::Single},
    {"Unicode", TdlToken::Unicode},
    {"Bit_Digit", TdlToken::BitDigit},
    {"BitBin", TdlToken::BitBin},
    {"DEFAULT", TdlToken::Default},
    {"INITIALIZE", TdlToken::Initialize},
    {"READWRITE", TdlToken::ReadWrite},
    {"CTRLFUNCTIONMASK", TdlToken::CtrlFunctionMask},
    {"FUNCTIONTYPE", TdlToken::FunctionType},
    {"FUNCTION", TdlToken::Function},
    {"ENDTEMPLATE", TdlToken::EndTemplate},
};

// Plain ASCII ranges, independent of the locale. A byte above 127 is therefore no letter and can
// stand only inside a comment, a quoted text or an abstract line.
bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isNameChar(char c)
{
    switch (c) {
    case '_':
    case '!':
    case '#':
    case '$':
    case '&':
    case '@':
    case '^':
        return true;
    default:
        return isLetter(c) || isDigit(c);
    }
}

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

bool sameWord(std::string_view text, const char* word)
{
    // The whole word has to match, so CASE1 is an identifier and not CASE followed by 1. The casts
    // to unsigned char are needed because std::toupper is undefined for negative values.
    const std::string_view w(word);
    if (text.size() != w.size())
        return false;
    for (size_t i = 0; i < w.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != std::toupper(static_cast<unsigned char>(w[i])))
            return false;
    return true;
}

bool startsWithWord(std::string_view text, const char* word)
{
    const std::string_view w(word);
    return text.size() >= w.size() && sameWord(text.substr(0, w.size()), word);
}

// The buffer ends with two NUL characters, so looking one or two characters
// ahead never leaves it.
size_t digitsAt(const char* s)
{
    size_t n = 0;
    while (isDigit(s[n]))
        ++n;
    return n;
}

// The length of an exponent at s ("e", optional sign, digits), 0 when none.
size_t exponentAt(const char* s)
{
    // An "e" without digits is not an exponent: "1e+" gives the integer 1, and the "e" is left for
    // the next token.
    if (*s != 'e' && *s != 'E')
        return 0;
    size_t n = 1;
    if (s[n] == '+' || s[n] == '-')
        ++n;
    const size_t digits = digitsAt(s + n);
    return digits ? n + digits : 0;
}

// The longest number at s and its kind; 0 when no number pattern matches.
size_t numberAt(const char* s, TdlToken& kind)
{
    size_t best = 0;
    // Patterns may be offered in sequence without undoing anything: for "0x1F" the integer offers
    // length 1 ("0"), then hexadecimal offers 4 and replaces it.
    auto offer = [&](size_t length, TdlToken token) {
        // Equally long matches keep the earlier pattern: integer, hexadecimal,
        // binary, real.
        if (length > best) {
            best = length;
            kind = token;
        }
    };
    const size_t sign = (*s == '+' || *s == '-') ? 1 : 0;
    const size_t intDigits = digitsAt(s + sign);
    if (intDigits)
        offer(sign + intDigits, TdlToken::Integer);
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        size_t n = 2;
        while (std::isxdigit(static_cast<unsigned char>(s[n])))
            ++n;
        // The prefix alone is no number: "0x" without a hexadecimal digit leaves the integer "0",
        // and "x" starts the next token.
        if (n > 2)
            offer(n, TdlToken::Hex);
    }
    if (s[0] == '0' && (s[1] == 'b' || s[1] == 'B')) {
        size_t n = 2;
        while (s[n] == '0' || s[n] == '1')
            ++n;
        if (n > 2)
            offer(n, TdlToken::Binary);
    }
    if (intDigits) {
        size_t n = sign + intDigits;
        // Digits after the point are optional, so "5." is a real of length 2. "12.5e-3" adds up as
        // 2 digits, the point, 1 digit and an exponent of 3, which makes 7.
        if (s[n] == '.') {
            ++n;
            n += digitsAt(s + n);
            n += exponentAt(s + n);
            offer(n, TdlToken::Real);
        } else if (const size_t e = exponentAt(s + n)) {
            offer(n + e, TdlToken::Real);
        }
    } else if (!sign && s[0] == '.') {
        // Without leading digits the point needs at least one digit after it, and no sign may
        // precede it: ".5" is a real, "." and "-.5" match nothing.
        const size_t fraction = digitsAt(s + 1);
        if (fraction) {
            const size_t n = 1 + fraction;
            offer(n + exponentAt(s + n), TdlToken::Real);
        }
    }
    return best;
}

} // namespace

void TdlScanner::setInput(std::string_view text)
{
    // Without a NUL character find() gives npos, and substr() then takes the whole text.
    const size_t nul = text.find('\0');
    m_buffer.assign(text.substr(0, nul));
    m_buffer.append(2, '\0');
    m_pos = 0;
    m_stopped = false;
}

void TdlScanner::reset()
{
    // Swapping with an empty string gives up the buffer's storage as well, which clear() need not
    // do.
    std::string().swap(m_buffer);
    m_pos = 0;
    m_stopped = true;
}

TdlLexeme TdlScanner::next()
{
    if (m_stopped)
        return {};
    for (;;) {
        // Fetched anew on each round because skipping a blank moves m_pos. Token texts are copied
        // out of the buffer, so a lexeme stays valid after setInput() or reset().
        const char* s = m_buffer.data() + m_pos;
        const char c = *s;
        if (c == '\0') {
            m_stopped = true;
            return {};
        }
        if (c == ' ' || c == '\t') {
            ++m_pos;
            continue;
        }
        auto take = [&](TdlToken token, size_t length, std::string text = {}) {
            m_pos += length;
            return TdlLexeme{token, std::move(text)};
        };
        if (isLetter(c)) {
            size_t word = 1;
            while (isNameChar(s[word]))
                ++word;
            const std::string_view name(s, word);
            // A line that starts with the letters of ABSTRACT is an abstract
            // line whatever follows: it is at least as long as the word.
            if (startsWithWord(std::string_view(s, std::min<size_t>(8, word)), "ABSTRACT")) {
                size_t line = 0;
                while (s[line] != '\0' && !isLineEnd(s[line]))
                    ++line;
                return take(TdlToken::AbstractLine, line, std::string(s, line));
            }
            // Reached only with the complete word in hand, which is what makes the longest match
            // win over a keyword at its start.
            for (const Keyword& k : kKeywords)
                if (sameWord(name, k.word))
                    return take(k.token, word);
            if (sameWord(name, "TEMPLATE"))
                return take(TdlToken::Template, word, std::string(name));
            return take(TdlToken::Ident, word, std::string(name));
        }
        // One token per character: a "\r\n" pair yields two LineEnd tokens, as does an empty line
        // between two "\n".
        if (isLineEnd(c))
            return take(TdlToken::LineEnd, 1);
        switch (c) {
        case '%':
            if (isLetter(s[1])) {
                size_t n = 2;
                while (isNameChar(s[n]))
                    ++n;
                return take(TdlToken::PercentName, n, std::string(s, n));
            }
            break;
        case '/':
            if (s[1] == '/') {
                // The line end is left in the buffer, so a LineEnd token still follows the
                // comment.
                size_t n = 2;
                while (s[n] != '\0' && !isLineEnd(s[n]))
                    ++n;
                return take(TdlToken::Comment, n, std::string(s + 2, n - 2));
            }
            break;
        case '"':
        case '\'': {
            size_t n = 1;
            // Only the opening kind of quote closes the text, so the other kind may appear inside
            // it. A text still open at the line end or the end of input matches nothing and stops
            // the scanner.
            while (s[n] != c && s[n] != '\0' && !isLineEnd(s[n]))
                ++n;
            if (s[n] == c)
                return take(TdlToken::Quoted, n + 1, std::string(s + 1, n - 1));
            break;
        }
        case '[':
            return take(TdlToken::LeftBracket, 1);
        case ']':
            return take(TdlToken::RightBracket, 1);
        case '=':
            return take(TdlToken::Equals, 1);
        case ',':
            return take(TdlToken::Comma, 1);
        case '(':
            return take(TdlToken::LeftParen, 1);
        case ')':
            return take(TdlToken::RightParen, 1);
        default: {
            // The initial value only satisfies the reference parameter; numberAt() sets the kind
            // whenever it returns a length above 0.
            TdlToken kind = TdlToken::Integer;
            if (const size_t n = numberAt(s, kind))
                return take(kind, n, std::string(s, n));
            break;
        }
        }
        // Nothing matches: the token stream ends here.
        m_stopped = true;
        return {TdlToken::Unknown, {}};
    }
}

const char* TdlTokenName(TdlToken token)
{
    // Keyword tokens are answered from the table; the switch below covers the tokens that have no
    // entry there.
    for (const Keyword& k : kKeywords)
        if (k.token == token)
            return k.word;
    switch (token) {
    case TdlToken::End:
        return "end of input";
    case TdlToken::Unknown:
        return "unknown character";
    case TdlToken::AbstractLine:
        return "ABSTRACT line";
    case TdlToken::Template:
        return "TEMPLATE";
    case TdlToken::PercentName:
        return "percent name";
    case TdlToken::Comment:
        return "comment";
    case TdlToken::Ident:
        return "identifier";
    case TdlToken::Quoted:
        return "quoted text";
    case TdlToken::Integer:
        return "integer";
    case TdlToken::Hex:
        return "hexadecimal number";
    case TdlToken::Binary:
        return "binary number";
    case TdlToken::Real:
        return "real number";
    case TdlToken::LineEnd:
        return "line end";
    case TdlToken::LeftBracket:
        return "[";
    case TdlToken::RightBracket:
        return "]";
    case TdlToken::Equals:
        return "=";
    case TdlToken::Comma:
        return ",";
    case TdlToken::LeftParen:
        return "(";
    case TdlToken::RightParen:
        return ")";
    default:
        return "?";
    }
}

} // namespace teds::tdl
