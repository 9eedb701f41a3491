/*
 * Feeds TDL text held in strings to ParseTdlText and checks the status, the refused flag and the
 * completed templates. Parse runs one text, Tmpl wraps statements in a header and ENDTEMPLATE, and
 * As narrows a node to its concrete kind. Table-driven tests cover file structure and limits,
 * while the others follow nodes into their scopes, decode bits through a parsed template, or nest
 * until the parser stack runs out. Templates finished before an error stay in result.completed,
 * and several tests count on that.
 */
#include "TdlParser.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using namespace teds::tdl;
using Record = teds::TEDSTemplateInstance::Property;

// Status and output of one parse. The tests take references into result, so they keep the Parsed
// in a local for as long as they look at nodes.
struct Parsed {
    TdlParseStatus status;
    TdlParseResult result;
};

Parsed Parse(const std::string& text)
{
    Parsed p;
    // The result is filled even when the status reports an error: a text without its validation
    // line still delivers the template that was complete.
    p.status = ParseTdlText(text, p.result);
    return p;
}

// One template of manufacturer 0, width 8 and the given ID around body.
std::string Tmpl(const std::string& body, int id = 25)
{
    // With kProp as body this gives the header TEMPLATE 0, 8, 25, "T25", the property line and
    // ENDTEMPLATE. The body brings its own line end, because an ABSTRACT line without one would
    // take ENDTEMPLATE in as text.
    return "TEMPLATE 0, 8, " + std::to_string(id) + ", \"T" + std::to_string(id) + "\"\n" + body + "ENDTEMPLATE\n";
}

// Closes a whole file. A text without this line ends in kTdlSyntaxError even if its templates are
// complete.
const std::string kEnd = "VALIDATION_KEYCODE 1\n";
// An 8-bit UNINT property with its last fields empty; it serves as a valid filler, so a failing
// case fails for the reason it names.
const std::string kProp = "%P, \"p\", ID, 8, UNINT, ,\n";

template <class T>
const T* As(const nodes::Node* node)
{
    // Gives null for a node of another kind, so a test can assert on the kind before it uses the
    // node.
    return dynamic_cast<const T*>(node);
}

TEST(TdlParserTest, FileStructureAndSyntaxErrors)
{
    // Valid by itself, so the case that puts it inside STRUCTARRAY fails because of the place and
    // not because of the text.
    const std::string selectCase = "SELECTCASE \"s\", ID, 1\nCASE \"a\", 0\n" + kProp + "ENDCASE\nENDSELECT\n";
    // Line ends matter in some places only: a title must stand on the header line, while ENUMERATE
    // values may wrap once the first comma is read. Reading stops at an unknown character, so text
    // behind one is harmless after the validation line, but inside a template it hides
    // ENDTEMPLATE. Comments pass between templates, yet not before the first one, on a header line
    // or inside STRUCTARRAY.
    const struct {
        const char* what;
        std::string text;
        TdlParseStatus status;
        // Templates completed by the time parsing ended: an error in the third leaves 2, an error
        // inside the first leaves 0.
        size_t templates;
    } cases[] = {
        {"two templates with comments and blank lines between", Tmpl(kProp) + "// between\n\n" + Tmpl(kProp, 26) + "\n" + kEnd,
         kTdlAccepted, 2},
        {"the validation line alone", kEnd, kTdlAccepted, 0},
        {"no validation line", Tmpl(kProp), kTdlSyntaxError, 1},
        {"a title on the next line", "TEMPLATE 0, 8, 25,\n\"t\"\n" + kProp + "ENDTEMPLATE\n" + kEnd, kTdlSyntaxError, 0},
        {"an error in the third template", Tmpl(kProp) + Tmpl(kProp, 26) + Tmpl("%P, ,\n", 27) + kEnd,
         kTdlSyntaxError, 2},
        {"a header number in hexadecimal", "TEMPLATE 0x0, 8, 25,\nENDTEMPLATE\n" + kEnd, kTdlSyntaxError, 0},
        {"a comment on the header line", "TEMPLATE 0, 8, 25, // c\nENDTEMPLATE\n" + kEnd, kTdlSyntaxError, 0},
        {"an eleven-number tuple", Tmpl("PHYSICAL_UNIT \"u\", (0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1)\n") + kEnd,
         kTdlSyntaxError, 0},
        {"a statement between templates", Tmpl(kProp) + "SPACING\n" + Tmpl(kProp, 26) + kEnd, kTdlSyntaxError, 1},
        {"a comment before the first template", "// c\n" + Tmpl(kProp) + kEnd, kTdlSyntaxError, 0},
        {"SELECTCASE inside STRUCTARRAY",
         Tmpl("STRUCTARRAY A, \"a\", ID, 4\n" + selectCase + "ENDSTRUCTARRAY\n") + kEnd, kTdlSyntaxError, 0},
        {"a comment inside STRUCTARRAY", Tmpl("STRUCTARRAY A, \"a\", ID, 4\n// c\n" + kProp + "ENDSTRUCTARRAY\n") + kEnd,
         kTdlSyntaxError, 0},
        {"a line end before the first comma of ENUMERATE", Tmpl("ENUMERATE E\n, \"a\"\n") + kEnd, kTdlSyntaxError, 0},
        {"ENUMERATE values across lines", Tmpl("ENUMERATE E,\n \"a\",\n b, 3\n") + kEnd, kTdlAccepted, 1},
        {"ENDTEMPLATE swallowed by an ABSTRACT line", "TEMPLATE 0, 8, 25,\nABSTRACT a ENDTEMPLATE\n" + kEnd,
         kTdlSyntaxError, 0},
        {"statements and ENDTEMPLATE on one line", "TEMPLATE 0, 8, 25,\nSPACING SPACING ALIGN 3 ENDTEMPLATE\n" + kEnd,
         kTdlAccepted, 1},
        {"text after the validation line from an unknown character", Tmpl(kProp) + kEnd + "; anything ENDTEMPLATE",
         kTdlAccepted, 1},
        {"an unknown character inside a template", Tmpl("SPACING ; SPACING\n") + kEnd, kTdlSyntaxError, 0},
        {"a statement after the validation line", Tmpl(kProp) + kEnd + "SPACING\n", kTdlSyntaxError, 1},
    };
    for (const auto& c : cases) {
        const Parsed p = Parse(c.text);
        EXPECT_EQ(p.status, c.status) << c.what;
        EXPECT_EQ(p.result.completed.size(), c.templates) << c.what;
        // A plain syntax error leaves refused false. Exceeding a limit gives the same status but
        // sets the flag, as LimitsRefuseTheFile checks.
        EXPECT_FALSE(p.result.refused) << c.what;
    }
}

TEST(TdlParserTest, HeadersSetTheTemplateKeys)
{
    // The text order is manufacturer, ID width, template ID. The values 672, 6 and 55 all differ,
    // so a swap of two keys would show. The second header ends at its comma and so has an empty
    // title.
    const Parsed p = Parse("TEMPLATE 672, 6, 55, \"Module\"\nTDL_VERSION_NUMBER 3\nENDTEMPLATE\n"
                           "TEMPLATE 0, 8, 25,\nENDTEMPLATE\n" +
                           kEnd);
    ASSERT_EQ(p.status, kTdlAccepted);
    ASSERT_EQ(p.result.completed.size(), 2u);
    const Template& first = *p.result.completed[0];
    EXPECT_EQ(first.manufacturerId(), 672u);
    EXPECT_EQ(first.idWidth(), 6u);
    EXPECT_EQ(first.templateId(), 55u);
    EXPECT_EQ(first.title(), "Module");
    EXPECT_EQ(first.tdlVersion(), 3);
    EXPECT_EQ(p.result.completed[1]->templateId(), 25u);
    EXPECT_EQ(p.result.completed[1]->title(), "");
}

TEST(TdlParserTest, NodesLandInTheirScopes)
{
    const Parsed p = Parse(Tmpl("SELECTCASE \"Kind\", CAL, 1\n"
                                "CASE \"zero\", 0\nENDCASE\n"
                                "CASE \"one\", 1\n"
                                "ABSTRACT  inside a case  \n"
                                "%InCase, , , 4, UNINT, ,\n"
                                "ENDCASE\n"
                                "ENDSELECT\n"
                                "STRUCTARRAY Outer, \"outer\", USR, 4\n"
                                "%Member, , , 2, UNINT, ,\n"
                                "STRUCTARRAY Inner, \"inner\", , 3\n"
                                "%Deep, , , 1, UNINT, ,\n"
                                "ENDSTRUCTARRAY\n"
                                "ENDSTRUCTARRAY\n") +
                           kEnd);
    ASSERT_EQ(p.status, kTdlAccepted);
    ASSERT_EQ(p.result.completed.size(), 1u);
    // Three nodes come from two top-level blocks, because the ABSTRACT line leaves its case. It
    // also stands ahead of the select, although its line comes after SELECTCASE.
    const auto& top = p.result.completed[0]->nodes();
    ASSERT_EQ(top.size(), 3u);
    const auto* abstract = As<nodes::Abstract>(top[0].get());
    ASSERT_NE(abstract, nullptr) << "an ABSTRACT line inside a case goes to the top level";
    // The blanks around the text are trimmed, those between the words stay.
    EXPECT_EQ(abstract->text(), "inside a case");
    const auto* select = As<nodes::SelectCase>(top[1].get());
    ASSERT_NE(select, nullptr);
    // One select bit gives two cases, 0 and 1.
    EXPECT_EQ(select->caseCount(), 2u);
    EXPECT_EQ(select->caseName(1), "one");
    EXPECT_EQ(select->nodeCount(0), 0u);
    ASSERT_EQ(select->nodeCount(1), 1u);
    EXPECT_EQ(As<nodes::Property>(select->nodeAt(1, 0))->name(), "InCase");
    const auto* outer = As<nodes::StructArray>(top[2].get());
    ASSERT_NE(outer, nullptr);
    ASSERT_EQ(outer->memberCount(), 2u);
    const auto* inner = As<nodes::StructArray>(outer->member(1));
    ASSERT_NE(inner, nullptr) << "a nested array is a member of the outer one";
    EXPECT_EQ(inner->name(), "Inner");
    EXPECT_EQ(inner->memberCount(), 1u);

    std::ostringstream dump;
    select->dump(dump, "");
    // The names "zero" and "one" do not appear in the dump; a case shows by its index, and each
    // level indents by one more blank.
    EXPECT_EQ(dump.str(), "select case //Kind\n case 0:\n case 1:\n  Property 'InCase'; type=2; sz=4 //\n");
}

TEST(TdlParserTest, PropertiesAndTheirValues)
{
    // The node indices used below follow the statements: 0 is the enum, 1 the unit, 2 to 10 the
    // properties from ByHex to Kept. The last one also shows that a line end may separate a
    // property name from its first comma.
    const Parsed p = Parse(Tmpl("ENUMERATE Letters, \"A\", B, 2.5, 'C'\n"
                                "PHYSICAL_UNIT \"Deg\", (0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 273.15)\n"
                                "%ByHex, \"hex\", ID, 3, Letters, , = 0x02\n"
                                "%ByName, , ID, 3, Letters, , = \"C\"\n"
                                "%ByNumber, , ID, 3, Letters, , = 1\n"
                                "%Plain, , ID, 3, Letters, ,\n"
                                "%Five, , ID, 8, UNINT, , = 5\n"
                                "%Temp, , CAL, 8, ConRes, -10, 0.5, \"aux\", \"Deg\"\n"
                                "%Inline, , , 8, ConRelRes, 1, 0.5, , (0, 0, 0, 1, 0, -2, 0, 0, 0, 0, 1, 0)\n"
                                "%Fixed, , , 8, ConRes, 7, 1, , = 3\n"
                                "%Kept[DEFAULT]\n  , , , 8, UNINT, ,\n") +
                           kEnd);
    ASSERT_EQ(p.status, kTdlAccepted);
    ASSERT_EQ(p.result.completed.size(), 1u);
    Template& tmpl = *p.result.completed[0];
    std::vector<std::string> messages;
    // Properties refer to "Letters" and "Deg" by name. Both lookups come before the checks of the
    // linked unit and of the enum texts, which need them.
    EXPECT_TRUE(tmpl.resolveEnums(&messages));
    EXPECT_TRUE(tmpl.resolveUnits(&messages));
    EXPECT_TRUE(messages.empty());

    std::ostringstream dump;
    tmpl.nodes()[0]->dump(dump, "");
    EXPECT_EQ(dump.str(), "enum 'Letters' <A, B, 2.5, C>\n") << "values in order, numbers as numbers";

    // A unit tuple holds a kind, nine exponents, a scale and an offset, twelve numbers in all. In
    // "Deg" the seventh exponent is 1, which is K, with scale 1 and offset 273.15.
    const auto* temp = As<nodes::Property>(tmpl.nodes()[7].get());
    ASSERT_NE(temp, nullptr);
    ASSERT_NE(temp->linkedUnit(), nullptr);
    EXPECT_EQ(temp->linkedUnit()->unit().formula(), "(K) + 273.150000");
    const auto* inlineUnit = As<nodes::Property>(tmpl.nodes()[8].get());
    ASSERT_TRUE(inlineUnit->inlineUnit());
    EXPECT_EQ(inlineUnit->inlineUnit()->formula(), "(m*s-2)");
    // A unit written as a tuple in the property has no name to look up, so the name stays empty.
    EXPECT_EQ(inlineUnit->unitName(), "");
    EXPECT_EQ(As<nodes::Property>(tmpl.nodes()[10].get())->qualifiedName(), "Kept[DEFAULT]");

    // Bits: Plain 3 (value 1), Five 8 (17), Temp 8 (4), Inline 8 (3); the
    // fixed ones read nothing.
    teds::BitWriter writer(8);
    writer.writeBits(3, 1);
    writer.writeBits(8, 17);
    writer.writeBits(8, 4);
    writer.writeBits(8, 3);
    teds::BitReader reader(writer.data(), writer.size());
    teds::TEDSTemplateInstance instance;
    ASSERT_TRUE(tmpl.decode(reader, instance));
    // 3 + 8 + 8 + 8 = 27. A fixed property or Kept[DEFAULT] that consumed its width would move the
    // position and shift the values after it.
    EXPECT_EQ(reader.bitPosition(), 27u);
    // Eight records for nine properties, as Kept[DEFAULT] yields none. Temp is -10 + 4 * 0.5 = -8
    // and Inline is 1 * (1 + 2 * 0.5)^3 = 8. ByHex picks index 2, which is the number 2.5, and so
    // has no text.
    const std::vector<Record> expected = {
        {"ByHex", Record::Enumeration, Record::EnumValue{2, ""}, nullptr},
        {"ByName", Record::Enumeration, Record::EnumValue{3, "C"}, nullptr},
        {"ByNumber", Record::Enumeration, Record::EnumValue{1, "B"}, nullptr},
        {"Plain", Record::Enumeration, Record::EnumValue{1, "B"}, nullptr},
        {"Five", Record::UnsignedInt, uint32_t{17}, nullptr},
        {"Temp", Record::Real, -8.0, nullptr},
        {"Inline", Record::Real, 8.0, nullptr},
        {"Fixed", Record::Real, 7.0, nullptr},
    };
    // Has to stop the test on a mismatch, since the loop dereferences record(i), which is null
    // past the end.
    ASSERT_EQ(instance.recordCount(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(instance.record(i)->name(), expected[i].name());
        // The type needs its own check because different types can share one value alternative;
        // Enumeration and Selection both hold an EnumValue.
        EXPECT_EQ(instance.record(i)->valueType(), expected[i].valueType()) << expected[i].name();
        EXPECT_EQ(instance.record(i)->value(), expected[i].value()) << expected[i].name();
    }
}

TEST(TdlParserTest, LimitsRefuseTheFile)
{
    const std::string longNumber(100, '1');
    // All zeros, so the value stays 0 and only the length is tested: 99 characters pass, 100 are
    // refused.
    const std::string sizeOf99(99, '0');
    // A select of one bit has slots 0 and 1, which makes case index 2 the first one without a
    // slot. The count width is tested on both sides of its limit, with 32 accepted and 33 refused.
    const struct {
        const char* what;
        std::string text;
        bool refused;
    } cases[] = {
        {"a header number of 100 characters", Tmpl(kProp) + "TEMPLATE 0, 8, " + longNumber + ",\nENDTEMPLATE\n" + kEnd,
         true},
        {"a size of 100 characters", Tmpl("%P, , , " + longNumber + ", UNINT, ,\n") + kEnd, true},
        {"a size of 99 characters", Tmpl("%P, , , " + sizeOf99 + ", UNINT, ,\n") + kEnd, false},
        {"a unit number of 100 characters",
         Tmpl("PHYSICAL_UNIT \"u\", (0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, " + longNumber + ")\n") + kEnd, true},
        {"a case index without a slot", Tmpl("SELECTCASE \"s\", , 1\nCASE \"c\", 2\nENDCASE\nENDSELECT\n") + kEnd,
         true},
        {"a negative case index", Tmpl("SELECTCASE \"s\", , 1\nCASE \"c\", -1\nENDCASE\nENDSELECT\n") + kEnd, true},
        {"a select bit count of 17", Tmpl("SELECTCASE \"s\", , 17\nENDSELECT\n") + kEnd, true},
        {"a count width of 33", Tmpl("STRUCTARRAY A, \"a\", , 33\nENDSTRUCTARRAY\n") + kEnd, true},
        {"a count width of 32", Tmpl("STRUCTARRAY A, \"a\", , 32\nENDSTRUCTARRAY\n") + kEnd, false},
    };
    for (const auto& c : cases) {
        const Parsed p = Parse(c.text);
        EXPECT_EQ(p.result.refused, c.refused) << c.what;
        // A refusal has no status of its own; it reports kTdlSyntaxError, and only the flag tells
        // it from a grammar error.
        EXPECT_EQ(p.status, c.refused ? kTdlSyntaxError : kTdlAccepted) << c.what;
    }
}

TEST(TdlParserTest, DeepNestingExhaustsTheStack)
{
    // Template 25 completes first, then template 26 opens depth arrays and closes as many. The
    // text is balanced at each depth, so a failure can only come from the nesting.
    auto nested = [](int depth) {
        std::string body;
        for (int i = 0; i < depth; ++i)
            body += "STRUCTARRAY A, \"a\", , 1\n";
        for (int i = 0; i < depth; ++i)
            body += "ENDSTRUCTARRAY\n";
        return Tmpl(kProp, 25) + Tmpl(body, 26) + kEnd;
    };
    // Depth 100 must still fit, which shows that the construct itself is valid and that only the
    // depth makes the second text fail.
    const Parsed shallow = Parse(nested(100));
    EXPECT_EQ(shallow.status, kTdlAccepted);
    const Parsed deep = Parse(nested(2000));
    EXPECT_EQ(deep.status, kTdlStackExhausted);
    ASSERT_EQ(deep.result.completed.size(), 1u) << "the template completed before is kept";
    EXPECT_EQ(deep.result.completed[0]->templateId(), 25u);

    // A completed template stays on the stack of the file production.
    std::string many;
    for (int i = 0; i < 6000; ++i)
        many += "TEMPLATE 0, 8, 1,\nENDTEMPLATE\n";
    // All these templates share the ID 1 and are completed nevertheless; the parser does not
    // reject repeated keys.
    const Parsed manyTemplates = Parse(many + kEnd);
    EXPECT_EQ(manyTemplates.status, kTdlStackExhausted);
    // The bounds only bracket the stack limit, so a small change of the stack use per template
    // does not break the test.
    EXPECT_GT(manyTemplates.result.completed.size(), 4000u);
    EXPECT_LT(manyTemplates.result.completed.size(), 6000u);
}

} // namespace
