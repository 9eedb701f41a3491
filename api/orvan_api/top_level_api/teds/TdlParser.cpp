/*
 * Parses the text of TEDS templates by recursive descent, with one token of lookahead, and builds
 * the node tree in a TdlParseResult. Productions store the fields they read in a TdlParseContext,
 * and a node is built from those fields once they have been read. Open select and array nodes wait
 * on a scope stack in the result and join their parent when their end token arrives. Errors travel
 * as exceptions up to TdlParse, which turns them into a status. The scanner and the two state
 * pointers are process-wide, so ParseTdlText holds a lock for the whole run.
 */
#include "TdlParser.h"

#include "uni_convert.h"

#include <climits>
#include <cstdlib>
#include <locale.h>
#include <mutex>

namespace teds::tdl {

namespace {

TdlScanner g_scanner;
// Borrowed, not owned: TdlSetParseState sets both pointers, and TdlParse refuses to run while
// either is null.
TdlParseContext* g_context = nullptr;
TdlParseResult* g_result = nullptr;
// Held by ParseTdlText from before the scanner gets its input until the shared state is cleared
// again.
std::mutex g_runLock;

// The three ways a production can give up. SyntaxError means an unexpected token, StackExhausted
// too much nesting or too many templates, and Refused a well-formed value outside its limits. None
// of them leaves TdlParse.
struct SyntaxError {};
struct StackExhausted {};
struct Refused {};

// Decimal conversion of the leading digits (with an optional sign): a real
// text gives its integer part, anything else 0; clamped to the int range.
int leadingInteger(const std::string& text)
{
    // "-12.7" sets negative, collects 12, stops at the point and returns -12; "abc" collects
    // nothing and returns 0.
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // The cap inside the loop keeps a long run of digits from overflowing long long. It is one
        // above INT_MAX so that a negative text can still reach INT_MIN: "-9999999999" ends as
        // -2147483648, while the positive text is lowered to 2147483647 at the end.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    return static_cast<int>(value);
}

// Decimal floating-point conversion, whatever the process's locale.
double realOf(const std::string& text)
{
    // Created on the first call and kept for the life of the process. With a locale that writes
    // decimals with a comma, plain strtod would read "1.5" as 1; it serves here as the fallback
    // when newlocale fails.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    return c ? strtod_l(text.c_str(), nullptr, c) : std::strtod(text.c_str(), nullptr);
}

std::string trimmed(const std::string& text)
{
    const char* blanks = " \t\r\n\f\v";
    const size_t first = text.find_first_not_of(blanks);
    // A blank or empty text has to leave here, because substr would throw for a start of npos. For
    // "  ab " first is 2 and the last non-blank is 3, so the length is 3 - 2 + 1 = 2.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Converts the codes stored by sectionField into the numbering used by the nodes: 2 (Cal) becomes
// 1, 3 (Usr) becomes 2, and both 1 (Id) and 0 (no section written) become 0.
unsigned nodeSection(int section)
{
    return section == 2 ? 1u : section == 3 ? 2u : 0u;
}

class Parser {
public:
    Parser(TdlScanner& scanner, TdlParseContext& context, TdlParseResult& result)
        : m_scanner(scanner), m_ctx(context), m_result(result)
    {
        // Loads the first token, since each production expects the lookahead to be filled already.
        advance();
    }

    // Accepts zero or more templates followed by a mandatory validation keycode and its integer.
    // Comments and blank lines are skipped after a template and after the keycode, not before the
    // first token, so an empty text is a syntax error.
    void file()
    {
        for (;;) {
            if (peek() == TdlToken::Template) {
                templateBlock();
                // A completed template stays on the stack of the file's
                // right-recursive production until the end of the file.
                m_kept += 2;
                // Between templates m_depth is 1, so after n templates the check compares 2n + 1
                // with kTdlMaxStack. This limits the number of templates in one text, whatever
                // their size. The template just finished is already in the completed list when
                // this throws.
                checkStack();
                interludes();
                continue;
            }
            expect(TdlToken::ValidationKeycode);
            m_ctx.validationKeycode = expect(TdlToken::Integer);
            interludes();
            expect(TdlToken::End);
            return;
        }
    }

private:
    // The stack entries held by the constructs a production is inside.
    class Frame {
    public:
        // Counts entries for as long as the production's scope lasts. A dimension tuple of a
        // property inside one select case of the first template stands at 1 + 3 + 8 + 6 + 14 + 27
        // = 59. The same limit bounds the real recursion of nested selects and arrays. If the
        // check throws here the destructor does not run, which has no effect because the exception
        // ends the parse.
        Frame(Parser& parser, size_t entries) : m_parser(parser), m_entries(entries)
        {
            m_parser.m_depth += entries;
            m_parser.checkStack();
        }
        ~Frame() { m_parser.m_depth -= m_entries; }
        // A copy would subtract the same entries twice, so copying is ruled out.
        Frame(const Frame&) = delete;
        Frame& operator=(const Frame&) = delete;

    private:
        Parser& m_parser;
        size_t m_entries;
    };

    void checkStack() const
    {
        if (m_kept + m_depth > kTdlMaxStack)
            throw StackExhausted{};
    }

    TdlToken peek() const { return m_next.token; }

    void advance()
    {
        m_next = m_scanner.next();
        // An unknown character ends the text where it stands.
        if (m_next.token == TdlToken::Unknown)
            m_next.token = TdlToken::End;
    }

    std::string take()
    {
        // The text must be moved out before advance() overwrites the lookahead.
        std::string text = std::move(m_next.text);
        advance();
        return text;
    }

    // Returns the text of the required token and steps past it. On a mismatch it throws without
    // consuming anything, so there is no recovery within a parse.
    std::string expect(TdlToken token)
    {
        if (peek() != token)
            throw SyntaxError{};
        return take();
    }

    bool accept(TdlToken token)
    {
        if (peek() != token)
            return false;
        advance();
        return true;
    }

    // Copies a number into one of the builder's 100-character fields.
    static void field(std::string& to, std::string text)
    {
        // The longest accepted text has kFieldSize - 1 characters. Longer ones are refused rather
        // than cut, and the destination keeps its old value.
        if (text.size() >= TdlParseContext::kFieldSize)
            throw Refused{};
        to = std::move(text);
    }

    void lineEnds()
    {
        while (accept(TdlToken::LineEnd)) {
        }
    }

    // A comma that lets the statement continue on the next line. Where a line end after the comma
    // carries meaning, the callers use expect(Comma) instead.
    void separator()
    {
        expect(TdlToken::Comma);
        lineEnds();
    }

    std::string number()
    {
        if (peek() != TdlToken::Integer && peek() != TdlToken::Real)
            throw SyntaxError{};
        return take();
    }

    void interludes()
    {
        for (;;) {
            if (peek() == TdlToken::Comment) {
                m_ctx.commentText = take();
                m_ctx.commentText.reset();
            } else if (!accept(TdlToken::LineEnd)) {
                return;
            }
        }
    }

    Template& current() { return *m_result.current; }

    // Adds to the template's own list even while a select or array is open. Abstract, Align,
    // PhysicalUnit and Spacing take this way, so an Align written inside a case block does not
    // become part of that case.
    void addToTop(std::unique_ptr<nodes::Node> node) { current().addNode(std::move(node)); }

    // Adds to the innermost open scope, or to the template when there is none. The static_cast
    // relies on the scope stack holding nothing but the StructArray and SelectCase nodes pushed by
    // structArray() and selectCase(); another kind of scope would need its own branch here.
    void addByScope(std::unique_ptr<nodes::Node> node)
    {
        if (m_result.scopes.empty()) {
            current().addNode(std::move(node));
        } else if (auto* array = dynamic_cast<nodes::StructArray*>(m_result.scopes.back().get())) {
            array->addMember(std::move(node));
        } else {
            auto* select = static_cast<nodes::SelectCase*>(m_result.scopes.back().get());
            select->addNode(m_result.caseIndices.back(), std::move(node));
        }
    }

    // The scope and case index stacks grow and shrink together, so the back of one always belongs
    // to the back of the other. An array gets an index too, though it is not used.
    void pushScope(std::unique_ptr<nodes::Node> node)
    {
        m_result.scopes.push_back(std::move(node));
        m_result.caseIndices.push_back(0);
    }

    void popScope()
    {
        // The node has to leave the stack before it is added: addByScope looks at the back entry,
        // which must by then be the parent and not the emptied pointer of this node. A parse that
        // fails earlier leaves its open nodes in result.scopes.
        std::unique_ptr<nodes::Node> node = std::move(m_result.scopes.back());
        m_result.scopes.pop_back();
        m_result.caseIndices.pop_back();
        addByScope(std::move(node));
    }

    void templateBlock()
    {
        Frame frame(*this, 3);
        m_ctx.pendingName.reset();
        m_ctx.pendingNumber.reset();
        // The template must exist before the header and statements are read, because current()
        // dereferences it unchecked. It moves to the completed list after EndTemplate, so a failed
        // parse leaves the partial template here.
        m_result.current = std::make_unique<Template>();
        expect(TdlToken::Template);
        field(m_ctx.headerNumbers[0], expect(TdlToken::Integer));
        separator();
        field(m_ctx.headerNumbers[1], expect(TdlToken::Integer));
        separator();
        field(m_ctx.headerNumbers[2], expect(TdlToken::Integer));
        // Not separator(): the quoted text may be missing, and the line end that closes the header
        // must remain for the expect below.
        expect(TdlToken::Comma);
        if (peek() == TdlToken::Quoted)
            m_ctx.quotedText = take();
        else
            m_ctx.quotedText.reset();
        // The second header number is passed last, after the quoted text, so the argument order
        // differs from the order in the source text.
        current().setHeader(static_cast<uint32_t>(leadingInteger(m_ctx.headerNumbers[0])),
                            static_cast<uint32_t>(leadingInteger(m_ctx.headerNumbers[2])),
                            m_ctx.quotedText.value_or(std::string()),
                            static_cast<uint32_t>(leadingInteger(m_ctx.headerNumbers[1])));
        expect(TdlToken::LineEnd);
        lineEnds();
        statements();
        expect(TdlToken::EndTemplate);
        m_result.completed.push_back(std::move(m_result.current));
        m_ctx.pendingName.reset();
    }

    // Has to name the same tokens as the switch in statement(). A token missing here would end the
    // statement list early, and the caller would then fail on its own end token.
    static bool startsStatement(TdlToken token)
    {
        switch (token) {
        case TdlToken::AbstractLine:
        case TdlToken::Align:
        case TdlToken::Comment:
        case TdlToken::Enumerate:
        case TdlToken::PhysicalUnit:
        case TdlToken::PercentName:
        case TdlToken::SelectCase:
        case TdlToken::Spacing:
        case TdlToken::StructArray:
        case TdlToken::TdlVersionNumber:
        case TdlToken::Ugid:
            return true;
        default:
            return false;
        }
    }

    // Used for the body of a template and of a case. Line ends between statements are optional
    // here; AbstractLine is the statement that demands one itself.
    void statements()
    {
        while (startsStatement(peek())) {
            statement();
            lineEnds();
        }
    }

    void statement()
    {
        switch (peek()) {
        case TdlToken::AbstractLine: {
            m_ctx.abstractLine = take();
            const std::string& line = *m_ctx.abstractLine;
            // The first 8 characters are cut off and the rest is trimmed. The size test matters
            // because substr(8) throws on a shorter line; such a line gives an empty abstract.
            addToTop(std::make_unique<nodes::Abstract>(trimmed(line.size() > 8 ? line.substr(8) : std::string())));
            expect(TdlToken::LineEnd);
            return;
        }
        case TdlToken::Align:
            advance();
            m_ctx.alignText = expect(TdlToken::Integer);
            addToTop(std::make_unique<nodes::Align>(leadingInteger(*m_ctx.alignText)));
            return;
        case TdlToken::Comment:
            m_ctx.commentText = take();
            m_ctx.commentText.reset();
            return;
        case TdlToken::Enumerate:
            enumerate();
            return;
        case TdlToken::PhysicalUnit: {
            advance();
            std::string name = expect(TdlToken::Quoted);
            separator();
            dimensionTuple();
            // Copied before the name is moved into the node on the next line.
            m_ctx.pendingName = name;
            addToTop(std::make_unique<nodes::PhysicalUnit>(std::move(name), unitFromSlots()));
            // Slot 0 doubles as the sign that a dimension tuple is waiting. Left set, it would
            // make buildProperty give this unit to the next property.
            m_ctx.unitSlots[0].reset();
            return;
        }
        case TdlToken::PercentName:
            property();
            return;
        case TdlToken::SelectCase:
            selectCase();
            return;
        case TdlToken::Spacing:
            advance();
            addToTop(std::make_unique<nodes::Spacing>());
            return;
        case TdlToken::StructArray:
            structArray();
            return;
        case TdlToken::TdlVersionNumber:
            advance();
            m_ctx.tdlVersionText = expect(TdlToken::Integer);
            current().setTdlVersion(leadingInteger(m_ctx.tdlVersionText));
            return;
        case TdlToken::Ugid:
            advance();
            m_ctx.ugidFirst = expect(TdlToken::Quoted);
            separator();
            m_ctx.ugidSecond = expect(TdlToken::Quoted);
            addByScope(std::make_unique<nodes::UGId>(m_ctx.ugidFirst, m_ctx.ugidSecond));
            return;
        default:
            throw SyntaxError{};
        }
    }

    void enumerate()
    {
        advance();
        m_ctx.pendingName = expect(TdlToken::Ident);
        auto node = std::make_unique<nodes::Enum>(*m_ctx.pendingName);
        // The raw pointer is taken before ownership moves into the tree. It stays valid because
        // moving the unique_ptr does not move the Enum, and enumValue() fills the node through it.
        m_result.currentEnum = node.get();
        addByScope(std::move(node));
        separator();
        // At least one value is required, and a comma must be followed by another value, possibly
        // on the next line.
        enumValue();
        while (peek() == TdlToken::Comma) {
            separator();
            enumValue();
        }
    }

    // Quoted texts and identifiers are stored as text, numbers as doubles. The order of calls
    // fixes each value's index, which is how an enumeration property refers to it.
    void enumValue()
    {
        switch (peek()) {
        case TdlToken::Quoted:
        case TdlToken::Ident:
            m_ctx.pendingName = take();
            m_ctx.pendingNumber.reset();
            m_result.currentEnum->addValue(*m_ctx.pendingName);
            return;
        case TdlToken::Integer:
        case TdlToken::Real:
            m_ctx.pendingName.reset();
            m_ctx.pendingNumber = take();
            m_result.currentEnum->addValue(realOf(*m_ctx.pendingNumber));
            return;
        default:
            throw SyntaxError{};
        }
    }

    // Reads exactly as many numbers as there are unit slots, separated by commas, with line breaks
    // allowed after each comma and inside both parentheses. A missing or extra number is a syntax
    // error. The texts wait in the slots for unitFromSlots().
    void dimensionTuple()
    {
        Frame frame(*this, 27);
        expect(TdlToken::LeftParen);
        lineEnds();
        for (size_t i = 0; i < m_ctx.unitSlots.size(); ++i) {
            if (i)
                separator();
            std::string text;
            field(text, number());
            m_ctx.unitSlots[i] = std::move(text);
        }
        lineEnds();
        expect(TdlToken::RightParen);
    }

    PhysicalUnitRecord unitFromSlots() const
    {
        // A slot without a value reads as an empty text and so counts as 0.
        auto slot = [&](size_t i) { return m_ctx.unitSlots[i].value_or(std::string()); };
        PhysicalUnitRecord::Exponents exponents{};
        // Exponents start at slot 1, behind the integer in slot 0, and keep their integer part:
        // "2.0" gives 2. Slots 10 and 11 are read as full real numbers.
        for (size_t i = 0; i < exponents.size(); ++i)
            exponents[i] = leadingInteger(slot(1 + i));
        return PhysicalUnitRecord(leadingInteger(slot(0)), exponents, realOf(slot(10)), realOf(slot(11)));
    }

    // The section may be left out: nothing is consumed then and the code is 0, which nodeSection()
    // treats like Id.
    void sectionField()
    {
        if (accept(TdlToken::Id))
            m_ctx.section = 1;
        else if (accept(TdlToken::Cal))
            m_ctx.section = 2;
        else if (accept(TdlToken::Usr))
            m_ctx.section = 3;
        else
            m_ctx.section = 0;
    }

    void propertyName()
    {
        m_ctx.propertyName = expect(TdlToken::PercentName);
        // Without a bracket the access code is 0 and the comma must follow directly; after a
        // closing bracket line ends may come first.
        if (!accept(TdlToken::LeftBracket)) {
            m_ctx.accessKind = 0;
            m_ctx.accessText.reset();
            return;
        }
        switch (peek()) {
        case TdlToken::Default:
            m_ctx.accessKind = 1;
            break;
        case TdlToken::Initialize:
            m_ctx.accessKind = 2;
            break;
        case TdlToken::CtrlFunctionMask:
            m_ctx.accessKind = 3;
            break;
        case TdlToken::ReadWrite:
            m_ctx.accessKind = 4;
            break;
        case TdlToken::FunctionType:
            m_ctx.accessKind = 5;
            break;
        case TdlToken::Function:
            m_ctx.accessKind = 6;
            break;
        case TdlToken::Quoted:
            m_ctx.accessKind = 7;
            // Copied rather than taken, because the advance() shared by these cases steps past the
            // token below.
            m_ctx.accessText = m_next.text;
            break;
        default:
            throw SyntaxError{};
        }
        advance();
        expect(TdlToken::RightBracket);
        lineEnds();
    }

    // Takes a quoted text, a reference of the form name["text"], or nothing. Each form clears the
    // fields of the others, so a reference or a missing description reaches buildProperty as an
    // empty description.
    void descriptionField()
    {
        if (peek() == TdlToken::Quoted) {
            m_ctx.quotedText = take();
            m_ctx.referenceName.reset();
            m_ctx.referenceText.reset();
        } else if (peek() == TdlToken::PercentName) {
            m_ctx.referenceName = take();
            expect(TdlToken::LeftBracket);
            m_ctx.referenceText = expect(TdlToken::Quoted);
            expect(TdlToken::RightBracket);
            m_ctx.quotedText.reset();
        } else {
            m_ctx.quotedText.reset();
            m_ctx.referenceName.reset();
            m_ctx.referenceText.reset();
        }
    }

    void dataType()
    {
        using P = nodes::Property;
        int code = 0;
        switch (peek()) {
        case TdlToken::Unint:
            code = P::UNINT;
            break;
        case TdlToken::Chr5:
            code = P::CHR5;
            break;
        case TdlToken::Date:
            code = P::DATE;
            break;
        case TdlToken::ConRelRes:
            code = P::ConRelRes;
            break;
        case TdlToken::ConRes:
            code = P::ConRes;
            break;
        case TdlToken::Ascii:
            code = P::ASCII;
            break;
        case TdlToken::String5:
            code = P::STRING5;
            break;
        case TdlToken::String7:
            code = P::STRING7;
            break;
        case TdlToken::String16:
            code = P::STRING16;
            break;
        case TdlToken::Single:
            code = P::Single;
            break;
        case TdlToken::Unicode:
            code = P::Unicode;
            break;
        case TdlToken::BitDigit:
            code = P::Bit_Digit;
            break;
        case TdlToken::BitBin:
            code = P::BitBin;
            break;
        case TdlToken::Ident:
            // An identifier names an enumeration. Code 5 has no entry in Property::DataType and
            // tells buildProperty to make an EnumProperty, with pendingName as the enumeration's
            // name.
            code = 5;
            m_ctx.pendingName = m_next.text;
            break;
        default:
            throw SyntaxError{};
        }
        advance();
        m_ctx.dataType = code;
        // These two types carry two more numbers, which buildProperty uses as start value and
        // step.
        if (code == P::ConRelRes || code == P::ConRes) {
            separator();
            m_ctx.firstResolution = number();
            separator();
            m_ctx.secondResolution = number();
        }
    }

    // Records which form of value was written; 0 means none. valueText keeps its earlier content
    // in that case, so it may be read only after checking valueKind.
    void valueField()
    {
        if (!accept(TdlToken::Equals)) {
            m_ctx.valueKind = 0;
            return;
        }
        lineEnds();
        switch (peek()) {
        case TdlToken::Hex:
            m_ctx.valueKind = 1;
            break;
        case TdlToken::Binary:
            m_ctx.valueKind = 2;
            break;
        case TdlToken::Integer:
        case TdlToken::Real:
            m_ctx.valueKind = 3;
            break;
        case TdlToken::Ident:
            m_ctx.valueKind = 4;
            break;
        case TdlToken::Quoted:
            m_ctx.valueKind = 5;
            break;
        default:
            throw SyntaxError{};
        }
        m_ctx.valueText = take();
    }

    // The fields come in a fixed order: name, description, section, size, type, auxiliary text,
    // unit, value. Optional fields may be empty, but their commas must be there.
    void property()
    {
        Frame frame(*this, 14);
        propertyName();
        separator();
        descriptionField();
        separator();
        sectionField();
        separator();
        field(m_ctx.sizeText, expect(TdlToken::Integer));
        separator();
        dataType();
        separator();
        if (peek() == TdlToken::Quoted)
            m_ctx.auxText = take();
        else
            m_ctx.auxText.reset();
        // Not separator(): the unit may be empty, and a line end here ends the property.
        expect(TdlToken::Comma);
        if (peek() == TdlToken::Quoted) {
            m_ctx.unitName = take();
        } else {
            // A unit is a quoted name, a dimension tuple or nothing. A tuple fills the unit slots
            // and leaves unitName empty, so one property never supplies both.
            if (peek() == TdlToken::LeftParen)
                dimensionTuple();
            m_ctx.unitName.reset();
        }
        valueField();
        addByScope(buildProperty());
    }

    // Turns the collected context fields into one node and then clears those that could leak into
    // the next property. property() must have run first, because propertyName is dereferenced
    // unchecked.
    std::unique_ptr<nodes::Node> buildProperty()
    {
        const unsigned section = nodeSection(m_ctx.section);
        const auto size = static_cast<unsigned>(leadingInteger(m_ctx.sizeText));
        // Drops the first character of the name token.
        std::string name = m_ctx.propertyName->substr(1);
        std::string description = m_ctx.quotedText.value_or(std::string());
        std::unique_ptr<nodes::Node> node;
        if (m_ctx.dataType == 5) {
            auto e = std::make_unique<nodes::EnumProperty>(std::move(name), std::move(description), section, size,
                                                           m_ctx.pendingName.value_or(std::string()));
            uint32_t index = 0;
            // A quoted value fixes the item by its name, a hexadecimal or plain number by its
            // index. In both cases the node no longer reads bits when decoding.
            if (m_ctx.valueKind == 5) {
                e->setFixedValueName(m_ctx.valueText);
            } else if (m_ctx.valueKind == 1) {
                uni::ParseUIntHexOrDec(m_ctx.valueText, index, 0);
                e->setFixedIndex(static_cast<int>(index));
            } else if (m_ctx.valueKind == 3) {
                uni::ParseUInt(m_ctx.valueText, index, 0);
                e->setFixedIndex(static_cast<int>(index));
            }
            node = std::move(e);
        } else {
            auto p = std::make_unique<nodes::Property>(std::move(name), m_ctx.accessKind,
                                                       m_ctx.accessText.value_or(std::string()),
                                                       std::move(description), section, size);
            if (m_ctx.dataType == nodes::Property::ConRelRes || m_ctx.dataType == nodes::Property::ConRes) {
                const double start = realOf(m_ctx.firstResolution);
                nodes::Property::FixedValue fixed;
                // A written value makes the property read nothing: it holds
                // the start value.
                if (m_ctx.valueKind != 0)
                    fixed = start;
                p->setType(m_ctx.dataType, start, realOf(m_ctx.secondResolution), fixed);
            } else {
                p->setType(m_ctx.dataType);
            }
            // True when this property had its own tuple, since slot 0 is cleared after each use.
            const bool tuple = m_ctx.unitSlots[0].has_value();
            if (m_ctx.auxText || m_ctx.unitName || tuple) {
                if (!tuple)
                    p->setTexts(m_ctx.auxText.value_or(std::string()), m_ctx.unitName.value_or(std::string()));
                else
                    p->setInlineUnit(m_ctx.auxText.value_or(std::string()), unitFromSlots());
            }
            node = std::move(p);
        }
        m_ctx.valueKind = 0;
        m_ctx.pendingName.reset();
        m_ctx.pendingNumber.reset();
        // Clearing slot 0 is enough to forget the tuple, as the next one overwrites every slot. It
        // also drops a tuple written on an enumeration property, which has no use for it.
        m_ctx.unitSlots[0].reset();
        m_ctx.propertyName.reset();
        m_ctx.auxText.reset();
        return node;
    }

    void selectCase()
    {
        Frame frame(*this, 8);
        advance();
        m_ctx.quotedText = expect(TdlToken::Quoted);
        separator();
        sectionField();
        separator();
        m_ctx.selectBitsText = expect(TdlToken::Integer);
        const int bits = leadingInteger(m_ctx.selectBitsText);
        std::unique_ptr<nodes::SelectCase> node;
        // A negative count must not reach the cast, which would turn it into a huge unsigned
        // number. Counts above SelectCase::kMaxBits come back as null, so 17 is refused just like
        // -1.
        if (bits >= 0)
            node = nodes::SelectCase::create(*m_ctx.quotedText, nodeSection(m_ctx.section), static_cast<unsigned>(bits));
        if (!node)
            throw Refused{};
        // Pushed before the cases are read, so that their statements find this select as the
        // innermost scope.
        pushScope(std::move(node));
        lineEnds();
        // A select without cases is accepted.
        while (peek() == TdlToken::Case)
            caseBlock();
        expect(TdlToken::EndSelect);
        popScope();
    }

    void caseBlock()
    {
        Frame frame(*this, 6);
        advance();
        std::string name = expect(TdlToken::Quoted);
        separator();
        m_ctx.caseIndexText = expect(TdlToken::Integer);
        const int index = leadingInteger(m_ctx.caseIndexText);
        // The back scope is the select of the calling selectCase(), since nested selects and
        // arrays have removed theirs before control returns here.
        auto* select = static_cast<nodes::SelectCase*>(m_result.scopes.back().get());
        // The range check comes before any use of the index, because SelectCase::addNode would
        // otherwise drop the nodes of this case.
        if (index < 0 || static_cast<size_t>(index) >= select->caseCount())
            throw Refused{};
        select->setCaseName(static_cast<size_t>(index), std::move(name));
        // Directs the statements that follow: after index 3, addByScope appends to case 3. A
        // second block with the same index adds to the nodes already there.
        m_result.caseIndices.back() = static_cast<size_t>(index);
        lineEnds();
        statements();
        expect(TdlToken::EndCase);
        lineEnds();
    }

    void structArray()
    {
        Frame frame(*this, 10);
        advance();
        m_ctx.pendingName = expect(TdlToken::Ident);
        separator();
        m_ctx.quotedText = expect(TdlToken::Quoted);
        separator();
        sectionField();
        separator();
        field(m_ctx.sizeText, expect(TdlToken::Integer));
        const int width = leadingInteger(m_ctx.sizeText);
        // The count width may be 0 up to and including kTdlMaxCountWidth; the negative test has to
        // precede the unsigned cast.
        if (width < 0 || static_cast<unsigned>(width) > kTdlMaxCountWidth)
            throw Refused{};
        pushScope(std::make_unique<nodes::StructArray>(m_ctx.pendingName.value_or(std::string()), *m_ctx.quotedText,
                                                       nodeSection(m_ctx.section), static_cast<unsigned>(width)));
        lineEnds();
        // Members are properties and nested arrays, in any order and possibly none. Other
        // statements, comments included, end the loop and then fail on EndStructArray.
        for (;;) {
            if (peek() == TdlToken::PercentName)
                property();
            else if (peek() == TdlToken::StructArray)
                structArray();
            else
                break;
            lineEnds();
        }
        expect(TdlToken::EndStructArray);
        popScope();
    }

    TdlScanner& m_scanner;
    TdlParseContext& m_ctx;
    TdlParseResult& m_result;
    // The token seen by peek(), not yet consumed.
    TdlLexeme m_next;
    // Starts at 1 and rises and falls with the Frame objects, whereas m_kept only grows.
    size_t m_depth = 1;
    size_t m_kept = 0;
};

} // namespace

// Gives direct access to the shared scanner. Nothing is locked on this route, so a caller that
// combines it with TdlSetParseState and TdlParse must keep other parses away itself.
TdlScanner& TdlProcessScanner()
{
    return g_scanner;
}

// Both objects stay the caller's and must outlive the TdlParse call that uses them. Null pointers
// detach the state.
void TdlSetParseState(TdlParseContext* context, TdlParseResult* result)
{
    g_context = context;
    g_result = result;
}

// Runs one parse on the scanner's current input. The scanner and the pointers are not reset
// afterwards, and after a failure the result can hold completed templates and a partial one.
// Exceptions other than the parser's own, such as bad_alloc, pass through to the caller.
TdlParseStatus TdlParse()
{
    if (!g_context || !g_result)
        return kTdlSyntaxError;
    try {
        Parser parser(g_scanner, *g_context, *g_result);
        parser.file();
        return kTdlAccepted;
    } catch (const SyntaxError&) {
        return kTdlSyntaxError;
    } catch (const StackExhausted&) {
        return kTdlStackExhausted;
    } catch (const Refused&) {
        // Refusals share the syntax error status; this flag is what tells them apart.
        g_result->refused = true;
        return kTdlSyntaxError;
    }
}

TdlParseStatus ParseTdlText(std::string_view text, TdlParseResult& result)
{
    std::lock_guard<std::mutex> lock(g_runLock);
    TdlParseContext context;
    // Declared after the lock and the context, so it is destroyed first: the pointers are cleared
    // and the scanner reset while the context still exists and the lock is still held. This also
    // happens when an exception leaves the function.
    struct Reset {
        ~Reset()
        {
            TdlSetParseState(nullptr, nullptr);
            g_scanner.reset();
        }
    } reset;
    g_scanner.setInput(text);
    TdlSetParseState(&context, &result);
    return TdlParse();
}

} // namespace teds::tdl
