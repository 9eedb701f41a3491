#include "xpugi/xpugi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

pugi::xml_document Parse(const char* text)
{
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(text, pugi::parse_default | pugi::parse_comments | pugi::parse_pi));
    return doc;
}

TEST(Xpugi, TextsOfNodeKinds)
{
    const pugi::xml_document doc = Parse(
        "<r><e> one <!-- note --> two <![CDATA[cdata]]><c>deep</c></e>"
        "<!--  comment text  --><?pi  instruction ?><a x=' v '/></r>");
    const pugi::xml_node r = doc.document_element();
    const pugi::xml_node e = r.child("e");
    struct Case {
        const char* what;
        pugi::xml_node node;
        std::string text;
    } cases[] = {
        {"element: direct character data only", e, "one  two"},
        {"comment", e.next_sibling(), "comment text"},
        {"processing instruction", e.next_sibling().next_sibling(), "instruction"},
        {"element without character data", r.child("a"), ""},
        {"document node", doc, ""},
        {"empty node", pugi::xml_node(), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(xpugi::get_text(c.node), c.text) << c.what;

    EXPECT_EQ(xpugi::get_attribute(r.child("a"), "x"), " v ");
    EXPECT_EQ(xpugi::get_attribute_string(r.child("a"), "missing"), "");
    EXPECT_EQ(xpugi::get_attribute_text(r.child("a").attribute("x")), "v");
    EXPECT_TRUE(xpugi::has_attribute(r.child("a"), "x"));
    EXPECT_FALSE(xpugi::has_attribute(r.child("a"), "X"));
    EXPECT_EQ(xpugi::get_xpath_text(xpugi::select_node(r, "a/@x")), "v");
    EXPECT_EQ(xpugi::get_xpath_text(xpugi::select_node(r, "e")), "one  two");
    EXPECT_EQ(xpugi::get_xpath_text(xpugi::select_node(r, "nothing")), "");
}

TEST(Xpugi, QueriesAndChildLookup)
{
    const pugi::xml_document doc = Parse("<r><Key a='1'/><key/><Key a='2'/></r>");
    const pugi::xml_node r = doc.document_element();
    EXPECT_TRUE(xpugi::find_child(r, "KEY").empty());
    EXPECT_EQ(xpugi::find_child(r, "key"), r.child("key"));
    EXPECT_EQ(xpugi::get_attribute(xpugi::find_child(r, "Key"), "a"), "1");
    EXPECT_EQ(xpugi::select_nodes(r, "Key").size(), 2u);
    EXPECT_EQ(xpugi::select_element(r, "Key[@a='2']"), r.last_child());
    // An attribute match is not an element; an invalid query finds nothing.
    EXPECT_TRUE(xpugi::select_element(r, "Key/@a").empty());
    EXPECT_TRUE(xpugi::select_element(pugi::xml_node(), "Key").empty());
    EXPECT_TRUE(xpugi::select_node(r, "Key[").node().empty());
    EXPECT_EQ(xpugi::select_nodes(r, "((").size(), 0u);
}

class RecordingFilter : public xpugi::Traversal::NodeFilter {
public:
    explicit RecordingFilter(std::vector<int32_t> verdicts) : m_verdicts(std::move(verdicts)) {}
    int32_t acceptNode(const pugi::xml_node& node) override
    {
        asked.push_back(node.type() == pugi::node_element ? node.name() : "#other");
        return asked.size() <= m_verdicts.size() ? m_verdicts[asked.size() - 1] : FILTER_ACCEPT;
    }
    std::vector<std::string> asked;

private:
    std::vector<int32_t> m_verdicts;
};

TEST(Xpugi, FilterWalkerVerdicts)
{
    pugi::xml_document doc = Parse("<r><!--c1--><a><b/><!--c2--></a><c/><d/></r>");
    struct Case {
        const char* what;
        std::vector<int32_t> verdicts;
        std::vector<std::string> asked;
        std::vector<std::string> called;
    } cases[] = {
        {"all accepted, comments never asked", {}, {"a", "b", "c", "d"}, {"a", "b", "c", "d"}},
        {"a skipped: its child is still visited", {3}, {"a", "b", "c", "d"}, {"b", "c", "d"}},
        {"verdict 2 on the second element ends the walk", {1, 2}, {"a", "b"}, {"a"}},
    };
    for (const Case& c : cases) {
        RecordingFilter filter(c.verdicts);
        std::vector<std::string> called;
        xpugi::Traversal::FilterTreeWalker walker(0x02, &filter,
                                                  [&](pugi::xml_node& n) { called.push_back(n.name()); });
        doc.document_element().traverse(walker);
        EXPECT_EQ(filter.asked, c.asked) << c.what;
        EXPECT_EQ(called, c.called) << c.what;
    }
}

TEST(Xpugi, PlainWalkerFollowsTheMask)
{
    pugi::xml_document doc = Parse("<r>t<!--c--><a>u</a></r>");
    std::vector<int> types;
    xpugi::Traversal::TreeWalker walker(0x04 | 0x10, [&](pugi::xml_node& n) { types.push_back(n.type()); });
    doc.traverse(walker);
    EXPECT_EQ(types, (std::vector<int>{pugi::node_pcdata, pugi::node_comment, pugi::node_pcdata}));
    xpugi::Traversal::TreeWalker silent(0xFF, {});
    EXPECT_TRUE(doc.traverse(silent));
}

TEST(Xpugi, SetTextAndRemoveChildren)
{
    pugi::xml_document doc = Parse("<r><e>x<c/><d/></e><!--old--></r>");
    pugi::xml_node e = doc.document_element().child("e");
    xpugi::set_text(e, "");
    EXPECT_EQ(xpugi::to_string(e, false), "<e>x<c/><d/></e>");
    xpugi::set_text(e, "new");
    EXPECT_EQ(xpugi::to_string(e, false), "<e>new</e>");
    pugi::xml_node comment = e.next_sibling();
    xpugi::set_text(comment, "fresh");
    EXPECT_STREQ(comment.value(), "fresh");
    xpugi::set_text(doc, "ignored");
    EXPECT_EQ(xpugi::to_string(doc.document_element(), false), "<r><e>new</e><!--fresh--></r>");
    xpugi::remove_children(doc.document_element());
    EXPECT_TRUE(doc.document_element().first_child().empty());
}

TEST(Xpugi, ElementHandleRefusesOtherNodes)
{
    const pugi::xml_document doc = Parse("<r>text</r>");
    try {
        xpugi::xml_element bad(doc.document_element().first_child());
        FAIL() << "a character-data node was accepted";
    } catch (const xpugi::xml_element_exception& e) {
        EXPECT_STREQ(e.what(), "Invalid node type");
    }
    EXPECT_NO_THROW(xpugi::xml_element(pugi::xml_node()));
    const xpugi::xml_element good(doc.document_element());
    EXPECT_TRUE(good);
    EXPECT_EQ(good.node(), doc.document_element());
    EXPECT_THROW(xpugi::xml_element{doc}, xpugi::xml_element_exception);
}

TEST(Xpugi, Serialisation)
{
    const pugi::xml_document doc = Parse("<r><a><b>t</b></a></r>");
    EXPECT_EQ(xpugi::to_string(doc.document_element(), true), "<r>\n\t<a>\n\t\t<b>t</b>\n\t</a>\n</r>\n");
    EXPECT_EQ(xpugi::to_string(doc.document_element(), false), "<r><a><b>t</b></a></r>");
    EXPECT_EQ(xpugi::document_to_string(doc, false), "<?xml version=\"1.0\"?><r><a><b>t</b></a></r>");
    EXPECT_EQ(xpugi::document_to_string(doc, true).find("\n\t<a>"), 25u);
}

} // namespace
