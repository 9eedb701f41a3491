/*
 * Checks the xpugi helpers around pugixml: reading and writing text and attributes, copying and
 * replacing nodes, printing, saving and walking a tree. Most tests parse a short literal, act on
 * it and compare text or child structure. Node handles only point into the document that owns the
 * memory, so each parsed document is kept in a local variable while its nodes are in use. For the
 * walks, small walkers note their callbacks, so order, depth and early stop can be compared with
 * lists.
 */
#include "XMLSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

pugi::xml_document Parse(const char* text)
{
    pugi::xml_document document;
    // The default flags drop comments and text made of blanks alone; both are switched on so that
    // the text tests can meet them. A parse error is reported, but the document is returned all
    // the same.
    EXPECT_TRUE(document.load_string(text, pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_comments)) << text;
    return document;
}

// Records the walk's events as "b:name", "f:name", "l:name", "e:name".
class Recorder : public xpugi::Traversal::special::XmlTreeWalker {
public:
    bool begin(pugi::xml_node& node) override { return note("b", node); }
    bool for_each(pugi::xml_node& node) override { return note("f", node); }
    bool leave(pugi::xml_node& node) override { return note("l", node); }
    bool end(pugi::xml_node& node) override { return note("e", node); }

    std::vector<std::string> events;
    std::vector<int> depths;
    // Event text at which the walk is to stop; left empty it matches nothing, since each event has
    // at least a letter and a colon.
    std::string stopAt;

private:
    bool note(const char* what, const pugi::xml_node& node)
    {
        const std::string event = std::string(what) + ":" + node.name();
        events.push_back(event);
        depths.push_back(depth);
        return event != stopAt;
    }
};

} // namespace

TEST(XPugiTest, TextReadersTrimAndChooseWhichTextCounts)
{
    // Children: "  ", "a ", <x>b</x>, "c ".
    auto document = Parse("<r>  a <x>b</x>c <!-- note --></r>");
    const pugi::xml_node r = document.child("r");
    // The pieces are joined first and trimmed once at the ends, so the blank after a survives.
    // node_value leaves out the text inside x.
    EXPECT_EQ(xpugi::node_text(r), "a bc");
    EXPECT_EQ(xpugi::node_value(r), "a c");
    pugi::xml_node comment = r.last_child();
    ASSERT_EQ(comment.type(), pugi::node_comment);
    EXPECT_EQ(xpugi::node_text(comment), "");
    EXPECT_EQ(xpugi::node_value(comment), "note");
    EXPECT_EQ(xpugi::node_text(pugi::xml_node()), "");
    EXPECT_EQ(xpugi::node_text(document), "");

    auto withAttribute = Parse("<e a=' 1 2 '><![CDATA[ c ]]></e>");
    const pugi::xml_node e = withAttribute.child("e");
    // get_attribute returns the value as stored; value_of and attribute_value trim its ends and
    // keep the inner blank.
    EXPECT_EQ(xpugi::get_attribute(e, "a"), " 1 2 ");
    EXPECT_EQ(xpugi::value_of(e.attribute("a")), "1 2");
    EXPECT_EQ(xpugi::attribute_value(e.attribute("a")), "1 2");
    EXPECT_EQ(xpugi::get_attribute(e, "missing"), "");
    EXPECT_EQ(xpugi::node_text(e), "c");   // CDATA counts for the whole text
    EXPECT_EQ(xpugi::node_value(e), "");   // but not for the element's own text
    EXPECT_EQ(xpugi::xpath_text(xpugi::select_node(withAttribute, "e/@a")), "1 2");
    EXPECT_EQ(xpugi::xpath_value(xpugi::select_node(withAttribute, "e")), "");
    EXPECT_TRUE(xpugi::has_attribute(e, "a"));
    EXPECT_FALSE(xpugi::has_attribute(e, "b"));
    EXPECT_TRUE(xpugi::has_children(e));
}

TEST(XPugiTest, ElementHandleRefusesOtherKinds)
{
    auto document = Parse("<r>text</r>");
    EXPECT_NO_THROW(xpugi::xml_element(document.child("r")));
    EXPECT_NO_THROW(xpugi::xml_element(pugi::xml_node()));
    try {
        xpugi::xml_element element(document.child("r").first_child());
        FAIL() << "a text node was accepted";
    } catch (const xpugi::xml_element_exception& e) {
        EXPECT_STREQ(e.what(), "Invalid node type");
    }
    // Braces are needed: with parentheses the statement would declare a variable named document
    // instead of converting the existing one.
    EXPECT_THROW(xpugi::xml_element{document}, xpugi::xml_element_exception);
}

TEST(XPugiTest, SettersCreateWhatIsMissing)
{
    auto document = Parse("<r><a/><b>x</b></r>");
    pugi::xml_node r = document.child("r");
    EXPECT_TRUE(xpugi::set_text(r, "new"));
    ASSERT_TRUE(r.first_child());
    // All former children go: first and last child being the same node proves that a and b were
    // replaced by one node.
    EXPECT_EQ(r.first_child(), r.last_child());
    EXPECT_EQ(r.first_child().type(), pugi::node_pcdata);
    EXPECT_EQ(xpugi::node_text(r), "new");
    // Empty text is refused and the old text stays, so this call cannot clear an element.
    EXPECT_FALSE(xpugi::set_text(r, ""));
    EXPECT_EQ(xpugi::node_text(r), "new");
    EXPECT_FALSE(xpugi::set_text(document, "doc"));

    EXPECT_TRUE(xpugi::set_attribute(r, "k", "1"));
    EXPECT_TRUE(xpugi::write_attribute(r, "k", "2"));
    EXPECT_EQ(xpugi::get_attribute(r, "k"), "2");
    EXPECT_EQ(r.first_attribute().next_attribute(), pugi::xml_attribute());
    // add_attribute does not look for an existing name, so m appears twice, while set_attribute
    // and write_attribute left a single k.
    EXPECT_TRUE(xpugi::add_attribute(r, "m", "1"));
    EXPECT_TRUE(xpugi::add_attribute(r, "m", "2"));
    int named = 0;
    for (pugi::xml_attribute a = r.first_attribute(); a; a = a.next_attribute())
        named += std::string(a.name()) == "m";
    EXPECT_EQ(named, 2);
    EXPECT_FALSE(xpugi::set_attribute(pugi::xml_node(), "k", "1"));
    EXPECT_FALSE(xpugi::add_attribute(pugi::xml_node(), "k", "1"));

    EXPECT_FALSE(xpugi::append_element(pugi::xml_node(), "x"));
    xpugi::xml_element child = xpugi::append_element(r, "child");
    EXPECT_EQ(xpugi::name_of(child), "child");
    xpugi::remove_children(r);
    EXPECT_FALSE(xpugi::has_children(r));
}

TEST(XPugiTest, ReplaceAndCopy)
{
    auto document = Parse("<r><old/><keep/></r>");
    auto source = Parse("<new a='1'><deep>t</deep></new>");
    pugi::xml_node r = document.child("r");
    pugi::xml_node old = r.child("old");

    // A null parent gives a null result and leaves old in place. The valid call below copies new
    // with its subtree to the position of old, ahead of keep.
    EXPECT_FALSE(xpugi::replace_child(pugi::xml_node(), source.child("new"), old));
    EXPECT_TRUE(r.child("old"));
    const pugi::xml_node added = xpugi::replace_child(r, source.child("new"), old);
    ASSERT_TRUE(added);
    EXPECT_EQ(xpugi::node_to_string(r, false), "<r><new a=\"1\"><deep>t</deep></new><keep/></r>");

    pugi::xml_document target;
    pugi::xml_node dst = target.append_child("dst");
    auto mixed = Parse("<s><a x='1'><b/></a>text</s>");
    xpugi::copy_children(dst, mixed.child("s"), false);
    // Shallow: names and attributes only; the text child becomes an unnamed element.
    ASSERT_EQ(std::distance(dst.begin(), dst.end()), 2);
    EXPECT_EQ(xpugi::get_attribute(dst.first_child(), "x"), "1");
    EXPECT_FALSE(xpugi::has_children(dst.first_child()));
    EXPECT_EQ(dst.last_child().type(), pugi::node_element);
    EXPECT_STREQ(dst.last_child().name(), "");

    auto clone = xpugi::clone_document(mixed);
    EXPECT_EQ(xpugi::shared_document_to_string(clone, false), xpugi::document_to_string(mixed, false));
    auto copy = xpugi::clone_shared_document(clone);
    xpugi::set_text(copy->child("s"), "changed");
    EXPECT_EQ(xpugi::node_text(clone->child("s").child("a")), "");
    EXPECT_EQ(xpugi::node_text(copy->child("s")), "changed");
}

TEST(XPugiTest, PrintingFormats)
{
    pugi::xml_document document;
    document.append_child("a").append_child("b");
    // The declaration is printed although the document has no such node; printing a single node
    // leaves it out.
    EXPECT_EQ(xpugi::document_to_string(document, true), "<?xml version=\"1.0\"?>\n<a>\n\t<b />\n</a>\n");
    EXPECT_EQ(xpugi::document_to_string(document, false), "<?xml version=\"1.0\"?><a><b/></a>");
    EXPECT_EQ(xpugi::node_to_string(document.child("a"), false), "<a><b/></a>");
    EXPECT_EQ(xpugi::shared_document_to_string(nullptr, false), "");
}

TEST(XPugiTest, SaveFileReportsFailure)
{
    pugi::xml_document document;
    document.append_child("a");
    EXPECT_FALSE(xpugi::save_file(document, "/nonexistent-folder/x.xml", false));
    const std::string path = ::testing::TempDir() + "xpugi_save.xml";
    ASSERT_TRUE(xpugi::save_file(document, path, false));
    pugi::xml_document back;
    ASSERT_TRUE(back.load_file(path.c_str()));
    EXPECT_TRUE(back.child("a"));
    std::remove(path.c_str());
}

TEST(XPugiTest, WalkEvents)
{
    const struct {
        const char* xml;
        std::vector<std::string> events;
        // Depth is -1 at the root and 0 at its children, and a leave event carries one less than
        // the entry of the same node: y is entered at 1 and left at 0. No leave event is expected
        // for x, which has a child and a following sibling.
        std::vector<int> depths;
    } cases[] = {
        {"<root><leaf/></root>", {"b:root", "f:leaf", "l:leaf", "e:root"}, {-1, 0, -1, -1}},
        {"<root><x><y/></x><z/></root>",
         {"b:root", "f:x", "f:y", "l:y", "f:z", "l:z", "e:root"},
         {-1, 0, 1, 0, 0, -1, -1}},
        {"<root/>", {"b:root", "e:root"}, {-1, -1}},
    };
    for (const auto& c : cases) {
        auto document = Parse(c.xml);
        Recorder recorder;
        EXPECT_TRUE(xpugi::traverse(document.child("root"), recorder));
        EXPECT_EQ(recorder.events, c.events) << c.xml;
        EXPECT_EQ(recorder.depths, c.depths) << c.xml;
    }

    auto document = Parse("<root><x><y/></x><z/></root>");
    Recorder stopping;
    stopping.stopAt = "f:y";
    // Returning false ends the walk at once, with neither leave nor end events.
    EXPECT_FALSE(xpugi::traverse(document.child("root"), stopping));
    EXPECT_EQ(stopping.events, (std::vector<std::string>{"b:root", "f:x", "f:y"}));
}

TEST(XPugiTest, TreeWalkerMaskSelectsKinds)
{
    auto document = Parse("<root>t<a>u<b/></a></root>");
    std::vector<std::string> entered, left;
    // A node kind is selected by bit kind - 1. Elements are kind 2 in pugixml, hence the mask 2;
    // text is kind 3, giving 4.
    xpugi::Traversal::special::TreeWalker elementsOnly(
        2, [&](pugi::xml_node& n) { entered.push_back(n.name()); }, [&](pugi::xml_node& n) { left.push_back(n.name()); });
    EXPECT_TRUE(xpugi::traverse(document.child("root"), elementsOnly));
    EXPECT_EQ(entered, (std::vector<std::string>{"root", "a", "b"}));
    EXPECT_EQ(left, (std::vector<std::string>{"b", "a"}));

    int texts = 0;
    xpugi::Traversal::special::TreeWalker textOnly(1u << (pugi::node_pcdata - 1), [&](pugi::xml_node&) { ++texts; },
                                                   nullptr);
    // The lambda holds texts by reference, so the copied walker counts into the same variable and
    // finds t and u.
    xpugi::Traversal::special::TreeWalker copy = textOnly;
    EXPECT_TRUE(xpugi::traverse(document.child("root"), copy));
    EXPECT_EQ(texts, 2);
}
