#pragma once
// The scanner of the template description language: turns the text of a
// template file into tokens. Keywords match in any letter case; at every
// position the longest text any pattern matches wins, and between equally
// long matches the earlier pattern of the priority order. A character no
// pattern accepts ends the token stream.

#include <cstddef>
#include <string>
#include <string_view>

namespace teds::tdl {

enum class TdlToken {
    End,     // the end of the text
    Unknown, // a character no pattern accepts: the parser takes it as End
    // Keywords, in their priority order.
    TdlVersionNumber,
    ValidationKeycode,
    Ugid,
    Spacing,
    SelectCase,
    EndSelect,
    Case,
    EndCase,
    StructArray,
    EndStructArray,
    Enumerate,
    PhysicalUnit,
    Id,
    Cal,
    Usr,
    Align,
    Unint,
    Chr5,
    String5,
    String7,
    String16,
    Date,
    ConRelRes,
    ConRes,
    Ascii,
    Single,
    Unicode,
    BitDigit,
    BitBin,
    Default,
    Initialize,
    ReadWrite,
    CtrlFunctionMask,
    FunctionType,
    Function,
    EndTemplate,
    // Tokens with a value.
    AbstractLine, // the whole line, keyword included
    Template,     // the keyword as written
    PercentName,  // "%" included
    Comment,      // the text after "//"
    Ident,
    Quoted, // the text between the quotes
    Integer,
    Hex,
    Binary,
    Real,
    // Tokens without a value.
    LineEnd,
    LeftBracket,
    RightBracket,
    Equals,
    Comma,
    LeftParen,
    RightParen,
};

struct TdlLexeme {
    TdlToken token = TdlToken::End;
    std::string text;
};

class TdlScanner {
public:
    // Takes a copy of text up to its first NUL character as the input and
    // starts at its beginning.
    void setInput(std::string_view text);
    // The next token; End (or Unknown once) from the end of the text or an
    // unknown character on.
    TdlLexeme next();
    // Drops the input and every position.
    void reset();

private:
    std::string m_buffer;
    size_t m_pos = 0;
    bool m_stopped = true;
};

// The spelling of a token kind, for diagnostics and tests.
const char* TdlTokenName(TdlToken token);

} // namespace teds::tdl
