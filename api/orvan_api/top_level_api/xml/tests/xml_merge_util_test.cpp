#include "xml_merge_util.h"

#include "ApiErrorCodes.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace {

pugi::xml_document Parse(const char* text)
{
    pugi::xml_document document;
    EXPECT_TRUE(document.load_string(text)) << text;
    return document;
}

std::string Raw(const pugi::xml_node& node)
{
    std::string text;
    struct Writer : pugi::xml_writer {
        std::string* out;
        void write(const void* data, size_t size) override { out->append(static_cast<const char*>(data), size); }
    } writer;
    writer.out = &text;
    node.print(writer, "", pugi::format_raw);
    return text;
}

std::string Merge(const char* general, const char* subType)
{
    const pugi::xml_document g = Parse(general);
    const pugi::xml_document s = Parse(subType);
    const xpugi::shared_document merged = mergeGeneralWithSubType(g.document_element(), s.document_element());
    EXPECT_STREQ(merged->document_element().name(), "Properties");
    return Raw(merged->document_element());
}

struct MergeCase {
    const char* what;
    const char* general;
    const char* subType;
    const char* merged;
};

class MergeRules : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeRules, GiveTheExpectedDocument)
{
    const MergeCase& c = GetParam();
    EXPECT_EQ(Merge(c.general, c.subType), c.merged);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MergeRules,
    ::testing::Values(
        MergeCase{"sub-type child without counterpart goes after every general child",
                  "<G><A><x>1</x></A><B/></G>", "<S><C>3</C><A><x>2</x></A></S>",
                  "<Properties><A><x>2</x></A><B/><C>3</C></Properties>"},
        MergeCase{"leaf override replaces a leaf result with its attributes",
                  "<G><BoardInfo a='1'><Name>x</Name><Gen>C</Gen></BoardInfo></G>",
                  "<S><BoardInfo b='2'><Name>y</Name></BoardInfo></S>",
                  "<Properties><BoardInfo b=\"2\"><Name>y</Name></BoardInfo></Properties>"},
        MergeCase{"leaf override into a deep node replaces or appends children and keeps its attributes",
                  "<G><F k='1'><AI><Channels>6</Channels></AI><CNT>0</CNT></F></G>",
                  "<S><F k='2'><CNT>2</CNT><UART>1</UART></F></S>",
                  "<Properties><F k=\"1\"><AI><Channels>6</Channels></AI><CNT>2</CNT><UART>1</UART></F></Properties>"},
        MergeCase{"general child without attributes pairs with a keyed sub-type child",
                  "<G><Mode><v>1</v></Mode></G>", "<S><Mode Mode='Volt'><v>2</v></Mode></S>",
                  "<Properties><Mode Mode=\"Volt\"><v>2</v></Mode></Properties>"},
        MergeCase{"keyed general children pair with the sub-type child carrying the same key",
                  "<G><Mode Mode='A'><v>1</v></Mode><Mode Mode='B'><v>1</v></Mode></G>",
                  "<S><Mode Mode='B'><v>2</v></Mode></S>",
                  "<Properties><Mode Mode=\"A\"><v>1</v></Mode><Mode Mode=\"B\"><v>2</v></Mode></Properties>"},
        MergeCase{"key attributes pick the counterpart inside a deep node",
                  "<G><AI><Mode Mode='A'><r>1</r></Mode><Mode Mode='B'><r>1</r></Mode><Used>x</Used></AI></G>",
                  "<S><AI><Mode Mode='B'><r>2</r></Mode><x><y>1</y></x></AI></S>",
                  "<Properties><AI><Mode Mode=\"A\"><r>1</r></Mode><Mode Mode=\"B\"><r>2</r></Mode><Used>x</Used>"
                  "<x><y>1</y></x></AI></Properties>"},
        MergeCase{"same-named deep children without keys pair by position and are marked",
                  "<G><T><C><a><v>1</v></a></C><C><a><v>2</v></a></C><C><a><v>3</v></a></C></T></G>",
                  "<S><T><C><a><v>4</v></a></C><C><a><v>5</v></a></C><C><a><v>6</v></a></C></T></S>",
                  "<Properties><T><C __merged=\"true\"><a><v>4</v></a></C><C __merged=\"true\"><a><v>5</v></a></C>"
                  "<C __merged=\"true\"><a><v>6</v></a></C></T></Properties>"},
        MergeCase{"unequal counts merge everything into the first",
                  "<G><T><C><a><v>1</v></a></C><C><a><v>2</v></a></C><C><a><v>3</v></a></C></T></G>",
                  "<S><T><C><a><v>4</v></a><b><w>1</w></b></C><C><a><v>5</v></a></C></T></S>",
                  "<Properties><T><C><a><v>5</v></a><b><w>1</w></b></C><C><a><v>2</v></a></C><C><a><v>3</v></a></C>"
                  "</T></Properties>"},
        MergeCase{"empty sub-type keeps the general children", "<G><A>1</A><B/></G>", "<S/>",
                  "<Properties><A>1</A><B/></Properties>"}),
    [](const ::testing::TestParamInfo<MergeCase>& info) { return "Case" + std::to_string(info.index); });

TEST(MergeRules, EmptyNodesGiveAnEmptyPropertiesRoot)
{
    const xpugi::shared_document merged = mergeGeneralWithSubType(pugi::xml_node(), pugi::xml_node());
    ASSERT_TRUE(merged);
    EXPECT_EQ(Raw(merged->document_element()), "<Properties/>");
}

TEST(MergeRules, NamesTheQueryLanguageCannotTakeAreAppended)
{
    // "a:b:c" is a legal element name for the parser but no XPath name test.
    EXPECT_EQ(Merge("<G><X><a:b:c>1</a:b:c><k><l/></k></X></G>", "<S><X><a:b:c>2</a:b:c><k><l/></k></X></S>"),
              "<Properties><X><a:b:c>1</a:b:c><k><l/></k><a:b:c>2</a:b:c></X></Properties>");
}

TEST(ReplaceOrAddChilds, RefusesWhatIsNotAnElement)
{
    pugi::xml_document document = Parse("<R><T/>text</R>");
    const pugi::xml_node element = document.document_element().child("T");
    EXPECT_EQ(ReplaceOrAddChilds(pugi::xml_node(), element), ERR_PARAM_INVALID);
    EXPECT_EQ(ReplaceOrAddChilds(element, document.document_element().last_child()), ERR_PARAM_INVALID);
    EXPECT_EQ(ReplaceOrAddChilds(element, document.document_element()), ERR_NONE);
    EXPECT_EQ(Raw(element), "<T><T/></T>");
}

TEST(HasNodeOnlyLeafs, LooksTwoLevelsDown)
{
    pugi::xml_document document = Parse("<R><A><B>t</B></A><C>t</C></R>");
    const pugi::xml_node root = document.document_element();
    EXPECT_FALSE(HasNodeOnlyLeafs(root));
    EXPECT_TRUE(HasNodeOnlyLeafs(root.child("A")));
    EXPECT_TRUE(HasNodeOnlyLeafs(root.child("C")));
    EXPECT_TRUE(HasNodeOnlyLeafs(pugi::xml_node()));
    EXPECT_TRUE(HasNodeOnlyLeafs(root.child("C").first_child()));
}

struct BlockCase {
    const char* input;
    const char* expanded;
};

class BlockExpansion : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockExpansion, GivesNumberedCopies)
{
    pugi::xml_document document = Parse(GetParam().input);
    EXPECT_TRUE(expandBlocks(document.document_element()));
    EXPECT_EQ(Raw(document.document_element()), GetParam().expanded);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlockExpansion,
    ::testing::Values(
        BlockCase{"<C><AI BlockCnt='3' BlockStart='1' Default='V'><m/></AI></C>",
                  "<C><AI1 Default=\"V\"><m/></AI1><AI2 Default=\"V\"><m/></AI2><AI3 Default=\"V\"><m/></AI3></C>"},
        BlockCase{"<C><AI BlockCnt='2'/></C>", "<C><AI0/><AI1/></C>"},
        BlockCase{"<C><AI BlockCnt='0'/><B/></C>", "<C><B/></C>"},
        BlockCase{"<C><AI BlockCnt='x'/><B/></C>", "<C><B/></C>"},
        BlockCase{"<C><AI BlockCnt=''/></C>", "<C><AI BlockCnt=\"\"/></C>"},
        // The element after a removed block is expanded all the same.
        BlockCase{"<C><A BlockCnt='0'/><B BlockCnt='2'/></C>", "<C><B0/><B1/></C>"},
        BlockCase{"<C><T BlockCnt='2'><I BlockCnt='2' BlockStart='5'/></T></C>",
                  "<C><T0><I5/><I6/></T0><T1><I5/><I6/></T1></C>"},
        // Counts above the cap are refused like unreadable ones.
        BlockCase{"<C><AI BlockCnt='1025'/><B/></C>", "<C><B/></C>"},
        BlockCase{"<C><AI BlockCnt='99999999999999999999'/><B/></C>", "<C><B/></C>"}),
    [](const ::testing::TestParamInfo<BlockCase>& info) { return "Case" + std::to_string(info.index); });

TEST(BlockExpansion, TheCapAndTheDocumentBudgetHold)
{
    pugi::xml_document document = Parse("<C><AI BlockCnt='1024'/></C>");
    expandBlocks(document.document_element());
    EXPECT_EQ(std::distance(document.document_element().begin(), document.document_element().end()), 1024);

    // A million elements for B's copies pass the budget, so B is refused;
    // the outer block is then copied empty.
    pugi::xml_document nested = Parse("<C><A BlockCnt='1024'><B BlockCnt='1024'><D BlockCnt='1024'/></B></A><E/></C>");
    expandBlocks(nested.document_element());
    const pugi::xml_node root = nested.document_element();
    EXPECT_EQ(std::distance(root.begin(), root.end()), 1025);
    EXPECT_TRUE(root.child("A1023"));
    EXPECT_FALSE(root.child("A0").first_child());
    EXPECT_TRUE(root.child("E"));
}

TEST(BlockExpansion, ExpandBlockNodeLeavesTheLastCopyOrTheParent)
{
    pugi::xml_document document = Parse("<C><A BlockCnt='2'/><Z/></C>");
    pugi::xml_node node = document.document_element().first_child();
    expandBlockNode(node);
    EXPECT_STREQ(node.name(), "A1");

    pugi::xml_document single = Parse("<C><A BlockCnt='0'/></C>");
    node = single.document_element().first_child();
    expandBlockNode(node);
    EXPECT_EQ(node, single.document_element());
}

} // namespace
