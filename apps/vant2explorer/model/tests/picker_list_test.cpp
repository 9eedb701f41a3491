/*
 * Runs short XML listings through SystemXmlParser and compares the resulting picker lists with
 * expected names, filter texts, return codes and stored key text. Board and enclosure tests share
 * one pattern: parse a listing, check the return code, then read the sorted items back through
 * Names or a dynamic_cast. The remaining tests call the ordering, sorted insert and unique text
 * helpers directly, because the order of the lists rests on them. Two outputs follow different
 * orders throughout: items are sorted by name, while filter texts stay in the order of their first
 * appearance after "All".
 */
#include "ModelPickerItem.h"
#include "SystemXmlParser.h"
#include "xpugi/xpugi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using v2e::SystemXmlParser;

// Keeps the list's order, so comparing the result with a vector checks the sorting and the repeats
// as well as the names.
std::vector<std::string> Names(const ModelPickerList& list)
{
    std::vector<std::string> names;
    for (const ModelPickerItem* item : list)
        names.push_back(item->name);
    return names;
}

// One listing with its two expected outputs: names in sorted order, types in order of first
// appearance.
struct BoardListCase {
    const char* what;
    const char* keys;  // KEY elements of a board listing
    std::vector<std::string> names;
    std::vector<std::string> types;
};

TEST(ExplorerPickerLists, BoardListFromListing)
{
    // An entry without a Type adds an empty filter text, hence the "" after "All". A hidden or
    // skipped entry adds none: in the case of consecutive display names the second KEY has Type 2,
    // yet only "" follows "All". A repeat is judged against the last display name seen, not
    // against the whole list: D, E, D gives two D items, but D, then G made of parts, then D gives
    // one. In the last case the items sort as 9 before 10 while the filter texts stay 10, 9 as
    // listed.
    const BoardListCase cases[] = {
        {"no KEY", "", {}, {"All"}},
        {"Visible FALSE hides, no does not",
         "<KEY Visible='FALSE'><FamilyName>A</FamilyName></KEY><KEY Visible='0'><FamilyName>Z</FamilyName></KEY>"
         "<KEY Visible='no'><FamilyName>B</FamilyName></KEY>",
         {"B"}, {"All", ""}},
        {"connector panels skipped",
         "<KEY><FamilyName>A</FamilyName><ConBv>STEP</ConBv></KEY>"
         "<KEY><FamilyName>B</FamilyName><ConBv>x NoConnectorPanel</ConBv></KEY>"
         "<KEY><FamilyName>C</FamilyName><ConBv>te</ConBv></KEY>",
         {"C-te"}, {"All", ""}},
        {"family required",
         "<KEY><Type>T</Type></KEY><KEY><FamilyName> </FamilyName><Type>U</Type></KEY>", {}, {"All"}},
        {"names from family, type and connector",
         "<KEY><FamilyName>F</FamilyName><Type>T</Type><ConBv>C</ConBv></KEY>"
         "<KEY><FamilyName>G</FamilyName><Type>T</Type><ConBv></ConBv></KEY>"
         "<KEY><FamilyName>H</FamilyName></KEY>"
         "<KEY><FamilyName>I</FamilyName><Type>V</Type><DisplayName> Shown </DisplayName></KEY>",
         {"F-T-C", "G-T", "H", "Shown"}, {"All", "T", "", "V"}},
        {"consecutive display names once",
         "<KEY><FamilyName>F</FamilyName><DisplayName>D</DisplayName></KEY>"
         "<KEY><FamilyName>F</FamilyName><Type>2</Type><DisplayName>D</DisplayName></KEY>",
         {"D"}, {"All", ""}},
        {"the same name apart twice",
         "<KEY><FamilyName>F</FamilyName><DisplayName>D</DisplayName></KEY>"
         "<KEY><FamilyName>G</FamilyName><DisplayName>E</DisplayName></KEY>"
         "<KEY><FamilyName>F</FamilyName><DisplayName>D</DisplayName></KEY>",
         {"D", "D", "E"}, {"All", ""}},
        {"a name made of parts leaves the previous display name",
         "<KEY><FamilyName>F</FamilyName><DisplayName>D</DisplayName></KEY>"
         "<KEY><FamilyName>G</FamilyName></KEY>"
         "<KEY><FamilyName>F</FamilyName><DisplayName>D</DisplayName></KEY>",
         {"D", "G"}, {"All", ""}},
        {"natural order",
         "<KEY><FamilyName>Slot</FamilyName><Type>10</Type></KEY>"
         "<KEY><FamilyName>Slot</FamilyName><Type>9</Type></KEY>",
         {"Slot-9", "Slot-10"}, {"All", "10", "9"}},
    };
    for (const BoardListCase& c : cases) {
        // A new parser and list for each case keep one listing's display names and items out of
        // the next.
        SystemXmlParser parser;
        ModelPickerList list;
        // The old entry must be gone afterwards: the filter list is replaced, unlike the item
        // list, which is added to.
        std::vector<std::string> types{"stale"};
        EXPECT_EQ(parser.buildBoardPickerList(&list, &types, std::string("<BoardListing>") + c.keys + "</BoardListing>"), 0)
            << c.what;
        EXPECT_EQ(Names(list), c.names) << c.what;
        EXPECT_EQ(types, c.types) << c.what;
    }
}

TEST(ExplorerPickerLists, BoardItemFieldsAndFailures)
{
    SystemXmlParser parser;
    ModelPickerList list;
    std::vector<std::string> types;
    // The root is called L here, so the entries are found whatever the root's name. The blanks
    // around F must not reach the family or the name.
    ASSERT_EQ(parser.buildBoardPickerList(&list, &types,
                                          "<L><KEY BaseModel='1F'><FamilyName> F </FamilyName><Type>T</Type>"
                                          "<ConBv>C</ConBv></KEY></L>"),
              0);
    // This has to stop the test on failure, since the next line indexes the list.
    ASSERT_EQ(list.size(), 1u);
    const auto* board = dynamic_cast<const BoardListItem*>(list[0]);
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->kind, ModelPickerItem::KIND_BOARD);
    EXPECT_EQ(board->family, "F");
    EXPECT_EQ(board->type, "T");
    EXPECT_EQ(board->conBv, "C");

    // Items are added to what the list holds; a text that is not XML leaves
    // them and the filter list holds "All" only.
    types = {"All", "T", "x"};
    EXPECT_EQ(parser.buildBoardPickerList(&list, &types, "<L><KEY>"), 1000);
    EXPECT_EQ(Names(list), std::vector<std::string>{"F-T-C"});
    EXPECT_EQ(types, std::vector<std::string>{"All"});
    // Empty text gives 6, the same code as a null list or null filter list, and not the 1000 of
    // malformed XML.
    EXPECT_EQ(parser.buildBoardPickerList(&list, &types, ""), 6);
    EXPECT_EQ(parser.buildBoardPickerList(nullptr, &types, "<L/>"), 6);
    EXPECT_EQ(parser.buildBoardPickerList(&list, nullptr, "<L/>"), 6);
    // The single item from the first call is still there, so none of the four failed calls added
    // or removed anything.
    EXPECT_EQ(list.size(), 1u);

    clearPickerItems(list);
    EXPECT_TRUE(list.empty());
}

TEST(ExplorerPickerLists, EnclosureListFromListing)
{
    SystemXmlParser parser;
    ModelPickerList list;
    std::vector<std::string> counts;
    // The four entries cover a complete one, one without a slot count, one with a bad offset and
    // one with a bad count. The count 17 occurs twice but is listed once, and the missing count
    // appears as "0".
    ASSERT_EQ(parser.buildEnclosurePickerList(&list, &counts,
                                              "<EnclosureListing>"
                                              "<KEY EncName='11'><Name>ENC-17</Name><UserSlotCnt>17</UserSlotCnt>"
                                              "<SlotNoOffset>1</SlotNoOffset></KEY>"
                                              "<KEY><Name>ENC-2</Name></KEY>"
                                              "<KEY><Name>ENC-9</Name><UserSlotCnt>17</UserSlotCnt>"
                                              "<SlotNoOffset>two</SlotNoOffset></KEY>"
                                              "<KEY><Name>ENC-X</Name><UserSlotCnt>many</UserSlotCnt></KEY>"
                                              "<EnclosureOptions/></EnclosureListing>"),
              0);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"ENC-2", "ENC-9", "ENC-17", "ENC-X"}));
    EXPECT_EQ(counts, (std::vector<std::string>{"All", "17", "0", "many"}));
    // The indexes follow the sorted order, not the listing: ENC-17 comes first in the text but is
    // item 2, after ENC-2 and ENC-9.
    const auto* enc17 = dynamic_cast<const EnclosureListItem*>(list[2]);
    const auto* enc2 = dynamic_cast<const EnclosureListItem*>(list[0]);
    const auto* enc9 = dynamic_cast<const EnclosureListItem*>(list[1]);
    const auto* encX = dynamic_cast<const EnclosureListItem*>(list[3]);
    ASSERT_TRUE(enc17 && enc2 && enc9 && encX);
    EXPECT_EQ(enc17->kind, ModelPickerItem::KIND_ENCLOSURE);
    EXPECT_EQ(enc17->slotCountText, "17");
    EXPECT_EQ(enc17->slotCount, 17);
    EXPECT_EQ(enc17->slotNumberOffset, 1);
    EXPECT_EQ(enc2->slotCountText, "0");
    EXPECT_EQ(enc2->slotCount, 0);
    EXPECT_EQ(enc2->slotNumberOffset, 0);
    // The offset "two" is no number and ends as 0, without failing the call.
    EXPECT_EQ(enc9->slotNumberOffset, 0);
    // The text keeps what the listing says, for the filter, while the number falls back to 0.
    EXPECT_EQ(encX->slotCountText, "many");
    EXPECT_EQ(encX->slotCount, 0);

    EXPECT_EQ(parser.buildEnclosurePickerList(&list, &counts, "not xml"), 1000);
    EXPECT_EQ(list.size(), 4u);
    EXPECT_EQ(counts, std::vector<std::string>{"All"});
}

TEST(ExplorerPickerLists, NaturalOrder)
{
    // Twenty-five digits do not fit into 64 bits. The pairs below expect such a run to count as 0:
    // it is equal to A0 and less than A1. The largest unsigned 64-bit value, in the last pair, is
    // still compared exactly.
    const std::string big(25, '9');
    // Both directions are stated because equal rank means that neither side is less, as with A7
    // and A007, whose digit runs have the same value. Letters compare by character code, so "B"
    // comes before "a".
    struct Pair {
        std::string left, right;
        bool less, greater;  // left < right, right < left
    } pairs[] = {
        {"Slot 9", "Slot 10", true, false},
        {"9", "x", true, false},
        {"A7", "A007", false, false},
        {"A", "A1", true, false},
        {"ab2x", "ab10", true, false},
        {"A" + big, "A0", false, false},
        {"A" + big, "A1", true, false},
        {"", "", false, false},
        {"", "a", true, false},
        {"ab", "abc", true, false},
        {"B", "a", true, false},
        {"x1y", "x1z", true, false},
        {"18446744073709551615", "18446744073709551614", false, true},
    };
    for (const Pair& p : pairs) {
        EXPECT_EQ(naturalLess(p.left, p.right), p.less) << p.left << " < " << p.right;
        EXPECT_EQ(naturalLess(p.right, p.left), p.greater) << p.right << " < " << p.left;
    }
}

TEST(ExplorerPickerLists, SortedInsertGoesInFrontOfEqualNames)
{
    ModelPickerList list;
    std::vector<const ModelPickerItem*> nines;
    // Inserted in this order the list grows as B; A10, B; A9, A10, B; and the second A9 then goes
    // before the first. The nines vector remembers which A9 came first, as the names alone cannot
    // tell.
    for (const char* name : {"B", "A10", "A9", "A9"}) {
        auto* item = new BoardListItem;
        item->name = name;
        if (item->name == "A9")
            nines.push_back(item);
        insertPickerItemSorted(list, item);
    }
    EXPECT_EQ(Names(list), (std::vector<std::string>{"A9", "A9", "A10", "B"}));
    EXPECT_EQ(list[0], nines[1]);
    EXPECT_EQ(list[1], nines[0]);
    destroyPickerItems(list);
    EXPECT_TRUE(list.empty());

    std::vector<std::string> texts;
    // A repeated text also returns 0 and is simply not added. Case matters, and an empty text
    // counts as a value of its own.
    for (const char* text : {"a", "b", "a", "A", ""})
        EXPECT_EQ(addUniqueString(texts, text), 0);
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "A", ""}));
}

TEST(ExplorerPickerLists, KeyTextIsTheElementOnOneLine)
{
    // The line breaks between elements, the empty attribute and the escaped ampersand are the
    // parts a conversion to one line could lose.
    const std::string key = "<KEY BaseModel=\"1F\" ConBv=\"\">\n  <FamilyName>F</FamilyName>\n"
                            "  <Inner a=\"1\"><Deep>x &amp; y</Deep></Inner>\n</KEY>";
    SystemXmlParser parser;
    ModelPickerList list;
    std::vector<std::string> types;
    ASSERT_EQ(parser.buildBoardPickerList(&list, &types, "<?xml version='1.0'?>\n<L>\n" + key + "\n</L>"), 0);
    ASSERT_EQ(list.size(), 1u);
    const std::string& text = list[0]->key;
    // rfind with position 0 matches only at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?><KEY", 0), 0u) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;

    pugi::xml_document back, original;
    ASSERT_TRUE(back.load_string(text.c_str()));
    ASSERT_TRUE(original.load_string(key.c_str()));
    std::string fromOriginal;
    // Parsing the element alone and converting it must give the same text as taking it from the
    // listing, so nothing of the surrounding document may leak into the key.
    SystemXmlParser::elementToString(original.document_element(), fromOriginal);
    EXPECT_EQ(fromOriginal, text);
    pugi::xml_document fresh;
    fresh.append_copy(original.document_element());
    EXPECT_EQ(text, xpugi::document_to_string(fresh, false));
    const pugi::xml_node element = back.document_element();
    EXPECT_STREQ(element.attribute("BaseModel").value(), "1F");
    // In pugixml a missing attribute also reads as an empty value, so the test asks whether the
    // attribute exists instead of comparing its value.
    EXPECT_TRUE(element.attribute("ConBv"));
    EXPECT_STREQ(element.child("Inner").child("Deep").text().get(), "x & y");
}

} // namespace
