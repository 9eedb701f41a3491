// The converters from property-document leaves to element lists, named
// elements and attribute lists, with their records and results.

#include "PropertyXMLSupport.h"

#include "AcquisitionProp.h"
#include "ApiErrorCodes.h"
#include "KeywordTable.h"

#include "../../../tests/unit_support/memory_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using Prop::Attribute;
using testing::ElementsAre;

namespace {

// Knows "Auto" and "Off" as markers, "Fast" as the keyword 3; every other
// text is no keyword.
int32_t TestLookup(const char* text, int32_t)
{
    // A null text is read as an empty one, which matches no keyword.
    const std::string t = text ? text : "";
    if (t == "Auto")
        return KEYWORD_AUTO;
    if (t == "Off")
        return KEYWORD_OFF;
    // A known keyword that is no marker: FloatRefusals shows that the float converter does not
    // accept it.
    if (t == "Fast")
        return 3;
    if (t == "Unused")
        return KEYWORD_PARAM_NOT_USED;
    return KEYWORD_PARAM_NOT_KNOWN;
}

class ConverterTest : public testing::Test {
protected:
    pugi::xml_node Load(const char* xml)
    {
        // Loading replaces the whole document, so nodes of an earlier Load must not be used
        // afterwards.
        EXPECT_TRUE(m_doc.load_string(xml)) << xml;
        return m_doc.document_element();
    }

    // Compares lists by their text, which hides the value type; tests that care about the type
    // look at the value itself.
    static std::vector<std::string> Texts(const Prop::IDElementVec& list)
    {
        std::vector<std::string> out;
        for (const auto& e : list)
            out.push_back(e.value.toString());
        return out;
    }

    // The messages of the records, each prefixed by its level.
    static std::vector<std::string> Messages(const DevLogCapture& log)
    {
        std::vector<std::string> out;
        for (const auto& r : log.records())
            out.push_back(r.level + " " + r.message);
        return out;
    }

    pugi::xml_document m_doc;
};

} // namespace

TEST_F(ConverterTest, UInt32WithLookupKeepsMarkersAndReadsNumbers)
{
    Prop::IDElementVec list;
    EXPECT_EQ(XML2Elements_DW(list, Load("<P><ID0>Auto</ID0><ID1> 12 </ID1></P>"), 0x50000, TestLookup), 0);
    ASSERT_EQ(list.size(), 2u);
    // The marker is stored as its keyword number cast to uint32, so readers of the list can tell
    // it from a value only by that number.
    EXPECT_EQ(list[0].value, Attribute(static_cast<uint32_t>(KEYWORD_AUTO)));
    EXPECT_EQ(list[1].value, Attribute(12u));
}

TEST_F(ConverterTest, UInt32WithoutLookup)
{
    DevLogCapture log(LOG_DEVELOPER_DEBUG);
    Prop::IDElementVec list;
    // The text "x" adds no element. One element for a highest ID of 1 is too few, which gives the
    // index error.
    EXPECT_EQ(XML2Elements_DW(list, Load("<P><ID0>12</ID0><ID1>x</ID1></P>"), 0, nullptr), ERROR_INDEX_OUT_OF_RANGE);
    EXPECT_THAT(Texts(list), ElementsAre("12"));
    EXPECT_THAT(Messages(log), ElementsAre("*E* uint32 conversion failed for:  std::string value_to_map = 'x',"));

    // Signs are accepted and a negative number wraps modulo 2^32, so "-1" becomes 4294967295. One
    // above that limit, a lone sign, an empty text and trailing characters are refused.
    const struct {
        const char* text;
        bool converts;
        uint32_t value;
    } cases[] = {
        {"-1", true, 4294967295u},       {"+7", true, 7u},          {"4294967295", true, 4294967295u},
        {"4294967296", false, 0},        {"", false, 0},            {"-", false, 0},
        {"12abc", false, 0},             {"1 2", false, 0},         {"99999999999999999999", false, 0},
    };
    for (const auto& c : cases) {
        Prop::IDElementVec one;
        pugi::xml_document doc;
        // Built through the DOM so that each text, the empty one included, reaches the converter
        // exactly as listed.
        doc.append_child("P").append_child("ID0").text().set(c.text);
        const int32_t rc = XML2Elements_DW(one, doc.document_element(), 0, nullptr);
        EXPECT_EQ(rc, c.converts ? 0 : ERROR_INDEX_OUT_OF_RANGE) << c.text;
        // Stops the test here on a wrong size, because one[0] is read below.
        ASSERT_EQ(one.size(), c.converts ? 1u : 0u) << c.text;
        if (c.converts) {
            EXPECT_EQ(one[0].value, Attribute(c.value)) << c.text;
        }
    }
}

TEST_F(ConverterTest, UInt32UnmappableValueIsWarnedButTheIdCheckWins)
{
    // The bad value stands once in front and once behind, to show that its position changes
    // neither the result nor the records.
    for (const char* xml : {"<P><ID0>abc</ID0><ID1>5</ID1></P>", "<P><ID0>5</ID0><ID1>abc</ID1></P>"}) {
        DevLogCapture log(LOG_DEVELOPER_DEBUG);
        Prop::IDElementVec list;
        EXPECT_EQ(XML2Elements_DW(list, Load(xml), 0, TestLookup), ERROR_INDEX_OUT_OF_RANGE) << xml;
        EXPECT_THAT(Texts(list), ElementsAre("5"));
        // One refused text leaves two records: first the lookup does not know it, then the number
        // conversion fails too.
        EXPECT_THAT(Messages(log), ElementsAre("*E* Unmappable Value in XML:  std::string value_to_map = 'abc',",
                                               "*E* uint32 conversion failed for:  std::string value_to_map = 'abc',"));
    }
    // With every ID converted but one refused the warning stays.
    Prop::IDElementVec list;
    // Two elements are stored for a highest ID of 1, because ID0 occurs twice. The ID check is met
    // and the warning is no longer replaced by the error.
    EXPECT_EQ(XML2Elements_DW(list, Load("<P><ID0>5</ID0><ID0>abc</ID0><ID1>6</ID1></P>"), 0, TestLookup),
              WARNING_UNMAPPABLE_VALUE);
}

TEST_F(ConverterTest, UInt32ThroughTheAcquisitionValueNames)
{
    Prop::IDElementVec list;
    // TRIG3 is read as 3 under this context, and the plain 7 passes as a number. PARAM_NOT_USED is
    // stored as its marker here, while the float converter refuses that keyword.
    EXPECT_EQ(XML2Elements_DW(list, Load("<P><ID0>TRIG3</ID0><ID1>7</ID1><ID2>PARAM_NOT_USED</ID2></P>"), 0x50000,
                              LookupAcqPropValueName),
              0);
    EXPECT_THAT(Texts(list), ElementsAre("3", "7", std::to_string(static_cast<uint32_t>(KEYWORD_PARAM_NOT_USED))));
}

TEST_F(ConverterTest, FloatsKeywordsAndTheSentinel)
{
    Prop::IDElementVec list;
    EXPECT_EQ(XML2Elements_F(list, Load("<P><ID0>10</ID0><ID1>Auto</ID1><ID2>2.5e3</ID2><ID3>Off</ID3></P>"), 0,
                             TestLookup),
              0);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].value, Attribute(10.0f));
    // Floats of this size are 128 apart. This number lies 3072 below 2^31 and the one for "Off"
    // 3584 below, both multiples of 128, so they are held exactly and can be compared for
    // equality.
    EXPECT_EQ(list[1].value, Attribute(2147480576.0f));
    EXPECT_EQ(list[2].value, Attribute(2500.0f));
    EXPECT_EQ(list[3].value, Attribute(2147480064.0f));

    DevLogCapture log(LOG_DEVELOPER_DEBUG);
    Prop::IDElementVec refused;
    // 2147481600 is refused even when written as a plain number. The other two leaves still
    // satisfy the ID check, so the result is the warning and not the error.
    EXPECT_EQ(XML2Elements_F(refused, Load("<P><ID0>2147481600</ID0><ID0>1</ID0><ID1>1</ID1></P>"), 0, nullptr),
              WARNING_UNMAPPABLE_VALUE);
    EXPECT_THAT(Texts(refused), ElementsAre("1", "1"));
    EXPECT_THAT(Messages(log), ElementsAre("*E* Unmappable Value in XML:  std::string value_to_map = '2147481600',"));
}

TEST_F(ConverterTest, FloatRefusals)
{
    DevLogCapture log(LOG_DEVELOPER_DEBUG);
    Prop::IDElementVec list;
    // Each of the first five leaves fails in its own way: a keyword that is no marker, the
    // not-used keyword, an empty leaf, trailing text, and a number beyond the float range.
    const int32_t rc = XML2Elements_F(
        list, Load("<P><ID0>Fast</ID0><ID1>Unused</ID1><ID2/><ID3>1.5x</ID3><ID4>1e99</ID4><ID5>-0.25</ID5></P>"), 0,
        TestLookup);
    // One stored element against a highest ID of 5 lets the index error win over the warning.
    EXPECT_EQ(rc, ERROR_INDEX_OUT_OF_RANGE);
    EXPECT_THAT(Texts(list), ElementsAre("-0.25"));
    const auto records = Messages(log);
    ASSERT_EQ(records.size(), 5u);
    // Keyword refusals and the empty leaf name the element, while failed conversions quote the
    // text.
    EXPECT_THAT(records[0], testing::MatchesRegex("\\*E\\* Unmappable Value in XML:  const char\\* "
                                                  "\\(pElement.name\\(\\)\\) = 'ID0' \\(0x[0-9A-F]{16}\\),"));
    EXPECT_THAT(records[1], testing::HasSubstr("(pElement.name()) = 'ID1'"));
    EXPECT_THAT(records[2], testing::MatchesRegex("\\*E\\* Node without value const char\\* pElement.name\\(\\) = "
                                                  "'ID2' \\(0x[0-9A-F]{16}\\),"));
    EXPECT_EQ(records[3], "*E* Float conversion failed for:  std::string value_to_map = '1.5x',");
    EXPECT_EQ(records[4], "*E* Float conversion failed for:  std::string value_to_map = '1e99',");
}

TEST_F(ConverterTest, TextsAndTheIdCheck)
{
    // The results agree with one rule: at least one leaf is stored, and the leaves stored
    // outnumber the highest ID. ID0 with ID2 stores two where three are needed; ID0 with an empty
    // ID1 stores two and passes.
    const struct {
        const char* xml;
        int32_t rc;
        size_t count;
    } cases[] = {
        {"<P><ID0>a</ID0><ID2>b</ID2></P>", ERROR_INDEX_OUT_OF_RANGE, 2},
        {"<P><ID0>a</ID0><ID1></ID1></P>", 0, 2},
        {"<P/>", ERROR_INDEX_OUT_OF_RANGE, 0},
        {"<P><ID3x>a</ID3x><ID0>b</ID0><ID1>c</ID1><ID2>d</ID2></P>", 0, 4},
        {"<P><ID99999999999>a</ID99999999999></P>", ERROR_INDEX_OUT_OF_RANGE, 1},
        {"<P><ID-1>a</ID-1></P>", 0, 1},
    };
    for (const auto& c : cases) {
        Prop::IDElementVec list;
        EXPECT_EQ(XML2Elements_STR(list, Load(c.xml)), c.rc) << c.xml;
        EXPECT_EQ(list.size(), c.count) << c.xml;
    }
    // Starts with an element in the list to show that the converter appends. Blanks around the
    // text go, the one inside stays.
    Prop::IDElementVec list{Prop::Element{Attribute("kept"), {}}};
    EXPECT_EQ(XML2Elements_STR(list, Load("<P><ID0> x y </ID0></P>")), 0);
    EXPECT_THAT(Texts(list), ElementsAre("kept", "x y"));
    // The list already holds two elements, yet the empty node answers the error: earlier content
    // does not count for the check.
    EXPECT_EQ(XML2Elements_STR(list, pugi::xml_node()), ERROR_INDEX_OUT_OF_RANGE);
}

TEST_F(ConverterTest, NonIdChildrenAreSkippedWithADebugRecord)
{
    DevLogCapture log(LOG_DEVELOPER_DEBUG);
    Prop::IDElementVec list;
    // "ID" lacks a number, "Range" is another name and "id0" fails because the prefix is compared
    // with case. Skipped children do not affect the result.
    EXPECT_EQ(XML2Elements_STR(list, Load("<P><ID>a</ID><Range>b</Range><id0>c</id0><ID0>d</ID0></P>")), 0);
    EXPECT_THAT(Texts(list), ElementsAre("d"));
    const auto records = log.records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].level, "Dbg");
    EXPECT_EQ(records[0].head, "XML2Elements_STR( IDElementVec& Elm = {...}, pugi::xml_node pNode = P,)");
    EXPECT_THAT(records[0].message, testing::MatchesRegex("Skipping Node starting with:  const char\\* "
                                                          "pElement.name\\(\\) = 'ID' \\(0x[0-9A-F]{16}\\),"));
    EXPECT_THAT(records[1].message, testing::HasSubstr("'Range'"));
    // Only the first record of a call carries the head.
    EXPECT_EQ(records[1].head, "");
}

TEST_F(ConverterTest, ArgumentTextOfTheConvertersWithLookup)
{
    DevLogCapture log(LOG_DEVELOPER_DEBUG);
    Prop::IDElementVec list;
    // The result is ignored because only the record matters. The bad text "x" is there to make the
    // converter write one.
    XML2Elements_DW(list, Load("<P><ID0>x</ID0></P>"), 0x50000, nullptr);
    const auto records = log.records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].head, "XML2Elements_DW( IDElementVec& Elm = {...}, pugi::xml_node pNode = P, uint32 "
                               "dwContext = 0x00050000, (funcp) fpFloatStringLookup LookupFunction = "
                               "0x0000000000000000,,)");
}

TEST_F(ConverterTest, Spans)
{
    Prop::IDElementVec list;
    EXPECT_EQ(XML2Elements_Span(list, Load("<P><ID0>-10..10</ID0><ID1>5</ID1><ID2>10..-2</ID2><ID3>x..y</ID3>"
                                           "<ID4>3..</ID4></P>")),
              ERROR_INDEX_OUT_OF_RANGE);
    ASSERT_EQ(list.size(), 4u);
    // The larger bound comes first, whichever way the span is written. A single number or an open
    // end is mirrored, so 5 gives 5 and -5, and "3.." gives 3 and -3.
    const std::pair<float, float> expected[] = {{10, -10}, {5, -5}, {10, -2}, {3, -3}};
    for (size_t i = 0; i < 4; ++i) {
        // The refused "x..y" leaves no gap: the fourth entry comes from ID4. Four entries for a
        // highest ID of 4 explain the index error above.
        EXPECT_EQ(list[i].value.type(), Attribute::Span);
        EXPECT_EQ(list[i].value.getRange(), expected[i]) << i;
    }
}

TEST_F(ConverterTest, NamedElementsTakeTheirContextFromTheName)
{
    Prop::NamedElements named;
    const int32_t rc = XML2NamedElements_DW(
        named, Load("<Sig><Source a='1'>TRIG3</Source><Inverted>True</Inverted><Source b='2'>TRIG5</Source></Sig>"),
        0, LookupAcqPropValueName);
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(named.size(), 2u);
    // The first Source wins: neither the value 5 nor the attribute "b" of the second one gets in.
    EXPECT_EQ(named.at("Source").value, Attribute(3u));
    EXPECT_EQ(named.at("Source").attributes.size(), 1u);
    EXPECT_EQ(named.at("Source").attributes.begin()->first, "a");
    EXPECT_EQ(named.at("Inverted").value, Attribute(1u));

    DevLogCapture log(LOG_DEVELOPER_DEBUG);
    Prop::NamedElements refused;
    // "True" is no source name: the context of "Source" admits only sources.
    EXPECT_EQ(XML2NamedElements_DW(refused, Load("<Sig><Source>True</Source><Divider>4</Divider></Sig>"), 0,
                                   LookupAcqPropValueName),
              WARNING_UNMAPPABLE_VALUE);
    // The Divider behind the refused Source is not stored either.
    EXPECT_TRUE(refused.empty());
    // The quoted value is empty because a pugixml element has no value of its own; its text
    // belongs to a child node.
    EXPECT_THAT(Messages(log).at(0), testing::MatchesRegex("\\*E\\* Unmappable Value in XML:  const char\\* "
                                                           "pElement.value\\(\\) = '' \\(0x[0-9A-F]{16}\\),"));
}

TEST_F(ConverterTest, NamedElementsWithoutLookupReadSignedNumbers)
{
    DevLogCapture log(LOG_DEVELOPER_DEBUG);
    Prop::NamedElements named;
    // No ID check applies to named elements, so the result is 0 although two of three are refused.
    // The numbers are read as signed: 2147483648 is one too large, while -2 is stored as 2^32 - 2
    // = 4294967294.
    EXPECT_EQ(XML2NamedElements_DW(named, Load("<S><A>-2</A><B>x</B><C>2147483648</C></S>"), 0, nullptr), 0);
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named.at("A").value, Attribute(4294967294u));
    EXPECT_THAT(Messages(log), ElementsAre("*E* uint32 conversion failed for:  std::string value_to_map = 'x',",
                                           "*E* uint32 conversion failed for:  std::string value_to_map = '2147483648',"));
}

TEST_F(ConverterTest, AttributesAreCopiedAsWritten)
{
    Prop::AttributeList attributes;
    // An entry of the same name is overwritten, so the list ends with two attributes, not three.
    attributes["Unit"] = Attribute("old");
    EXPECT_EQ(XML2Attributes(attributes, Load("<P Unit=' V ' Default='2'/>")), 0);
    ASSERT_EQ(attributes.size(), 2u);
    EXPECT_EQ(attributes.at("Unit"), Attribute(" V "));
    // The '2' stays a text; attributes are not converted to numbers.
    EXPECT_EQ(attributes.at("Default").type(), Attribute::String);

    Prop::IDElementVec list;
    XML2Elements_F(list, Load("<P><ID0 Unit='V'>1</ID0></P>"), 0, nullptr);
    ASSERT_EQ(list.size(), 1u);
    // The attributes of an ID leaf go to its own element, separate from those of the property
    // around it.
    EXPECT_EQ(list[0].attributes.at("Unit"), Attribute("V"));
}
