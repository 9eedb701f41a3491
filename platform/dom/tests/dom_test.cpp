/*
 * Exercises the DOM through its public interfaces only: content is parsed by LoadXml or built node
 * by node, then read back as text, child positions or single values. Nodes are compared with
 * IsSameNode because every step through the tree makes a new handle, so two pointers to one node
 * differ. Some tests create an element and never append it; that makes the document set up its
 * hidden holder of detached nodes, which no search, count or serialisation may show. The tests
 * share no state.
 */
#include "platform/dom.h"
#include "platform/variant.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

using namespace dom;

TEST(Dom, ParsesWithoutWhiteSpaceTextAndSerialisesRaw)
{
    ComPtr<IDOMDocument> document = CreateDocument();
    // LoadXml keeps comments and processing instructions but not the XML declaration, so the
    // declaration is absent from the text compared below. A text with more than white space keeps
    // its blanks, as " word " does.
    ASSERT_TRUE(document->LoadXml("<?xml version=\"1.0\"?>\n<Setup>\n  <A x=\"1\"> word </A>\n  <!-- note -->\n"
                                  "  <B><![CDATA[c]]></B>\n</Setup>\n"));
    ComPtr<IDOMElement> root = document->DocumentElement();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->NodeName(), "Setup");
    ASSERT_EQ(root->ChildCount(), 3) << "white-space-only text is dropped, the comment kept";
    EXPECT_EQ(root->Child(1)->Type(), NodeType::Comment);
    EXPECT_EQ(root->Child(2)->Child(0)->Type(), NodeType::CData);
    EXPECT_EQ(root->Child(0)->Child(0)->NodeValue(), " word ");
    EXPECT_EQ(document->Xml(),
              "<Setup><A x=\"1\"> word </A><!-- note --><B><![CDATA[c]]></B></Setup>");
}

TEST(Dom, RefusesMalformedAndTooDeeplyNestedText)
{
    ComPtr<IDOMDocument> document = CreateDocument();
    // The end tag does not match the open b. pugixml may already have built part of the tree by
    // then, so LoadXml resets the document, and the next check finds no root.
    EXPECT_FALSE(document->LoadXml("<a><b></a>"));
    EXPECT_FALSE(document->DocumentElement());
    std::string deep;
    // Well-formed, so only the depth check can refuse it: the walk counts the outermost element as
    // depth 0, which puts the 1001st at depth 1000, the first one refused.
    for (int i = 0; i < 1001; ++i)
        deep += "<n>";
    for (int i = 0; i < 1001; ++i)
        deep += "</n>";
    EXPECT_FALSE(document->LoadXml(deep));
    EXPECT_FALSE(document->DocumentElement());
    // The answer of LoadXml does not matter here, only that the file's content never reaches the
    // tree. The DOCTYPE is skipped, so e is never defined and its reference stays plain text.
    document->LoadXml("<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>");
    EXPECT_EQ(document->Xml().find("root:"), std::string::npos) << "no external entity is read";
}

TEST(Dom, NodesBuildRemoveAndOutliveTheirParent)
{
    ComPtr<IDOMDocument> document = CreateDocument();
    ComPtr<IDOMElement> root = document->CreateElement("Root");
    document->SetDocumentElement(root.Get());
    ComPtr<IDOMElement> child = document->CreateElement("Child");
    // CreateElement places the new element under the hidden holder, and ParentNode answers empty
    // for a node whose parent is that holder.
    EXPECT_FALSE(child->ParentNode()) << "made, not yet appended";
    root->AppendChild(child.Get());
    // The temporary handle goes at the end of the statement; the text node stays, since the
    // document owns it.
    child->AppendChild(document->CreateTextNode("v").Get());
    child->SetAttribute("Index", "2");
    EXPECT_TRUE(child->ParentNode()->IsSameNode(root.Get()));
    EXPECT_FALSE(com::QueryAs<IDOMElement>(child->Child(0).Get())) << "a text node is no element";
    EXPECT_EQ(document->Xml(), "<Root><Child Index=\"2\">v</Child></Root>");
    // Append climbs from child towards the document and meets root, the node to be moved, so it
    // throws before anything changes.
    EXPECT_THROW(child->AppendChild(root.Get()), com::EComError);

    EXPECT_TRUE(root->RemoveChild(child.Get()));
    // After the first removal the child's parent is the hidden holder, no longer root, hence false
    // rather than an error.
    EXPECT_FALSE(root->RemoveChild(child.Get()));
    EXPECT_EQ(document->Xml(), "<Root/>");
    EXPECT_EQ(child->GetAttribute("Index"), "2") << "a removed node stays usable";
    ComPtr<IDOMDocument> other = CreateDocument();
    // Nodes are moved, never copied, between parents, so one that hangs in another document's tree
    // is refused.
    EXPECT_THROW(other->AppendChild(child.Get()), com::EComError);
}

namespace {
// Reads the document as a receiver of the parameter would: first array element, as an interface,
// queried for IDOMDocument. The document must have a root element, as its name is read without a
// test.
std::string Consume(const com::Variant& param)
{
    ComPtr<IDOMDocument> document = com::QueryAs<IDOMDocument>(param.Element(0).AsInterface().Get());
    return document ? document->DocumentElement()->NodeName() : "";
}
}  // namespace

TEST(Dom, ADocumentInAVariantStaysValidAfterTheCallerReleasesItsHandle)
{
    com::Variant param;
    {
        ComPtr<IDOMDocument> document = CreateDocument();
        ASSERT_TRUE(document->LoadXml("<Setup><Plugin/></Setup>"));
        param = com::Variant(std::vector<com::Variant>{com::Variant(ComPtr<com::IUnknown>(document.Get()))});
        ComPtr<IDOMElement> root = document->DocumentElement();
        document = nullptr;
        EXPECT_EQ(root->NodeName(), "Setup") << "a node keeps its document";
    }
    // Both local handles ended with the block, so this works only when the variant holds a
    // reference of its own.
    EXPECT_EQ(Consume(param), "Setup");
}

TEST(Dom, FindsTheFirstChildElementByNameAndIndex)
{
    ComPtr<IDOMDocument> document = CreateDocument();
    // Element positions used below: card 0, Card 1, CARD 2, Card "ab" 3, the second Card with
    // Index 1 is 4, Cards 5, and the name starting with a two-byte UTF-8 letter 6.
    ASSERT_TRUE(document->LoadXml("<R>name<!--Card--><card Index=\"2\" x=\"1\"/><Card Index=\"1\"/><CARD index=\"1\"/>"
                                  "<Card Index=\"ab\"/><Card Index=\"1\"/><Cards/><\xC3\x84x/></R>"));
    ComPtr<IDOMNode> root = document->DocumentElement();
    // The n-th child element of the root, or -1 for none.
    auto position = [&](const ComPtr<IDOMNode>& found) {
        int n = 0;
        for (ComPtr<IDOMNode> child = root->FirstChild(); child; child = child->NextSibling()) {
            if (found && child->IsSameNode(found.Get()))
                return n;
            // Adds 1 for an element and 0 for the text and the comment, so those two do not shift
            // the positions.
            n += child->Type() == NodeType::Element;
        }
        return -1;
    };
    struct Case {
        const char* name;
        const char* attribute;  // nullptr: by name only
        const char* value;
        int expected;
    } cases[] = {
        {"Card", nullptr, nullptr, 0},  // case of A-Z ignored, the first wins, text and comment passed over
        {"CARDS", nullptr, nullptr, 5},
        {"Car", nullptr, nullptr, -1},
        {"Cardsx", nullptr, nullptr, -1},
        {"\xC3\xA4x", nullptr, nullptr, -1},  // only A-Z fold
        {"\xC3\x84X", nullptr, nullptr, 6},
        {"name", nullptr, nullptr, -1},  // a text is no element
        {"Card", "Index", "1", 1},
        {"Card", "index", "1", 2},  // the attribute's name is exact
        {"Card", "Index", "AB", 3},  // its value ignores case
        {"Card", "Index", "3", -1},
        {"Card", "x", "1", 0},
    };
    for (const Case& c : cases) {
        // value is null whenever attribute is, and a null pointer must not become a string_view;
        // the indexed search is therefore called only with an attribute.
        const ComPtr<IDOMNode> found = c.attribute ? root->FindIndexedElement(c.name, c.attribute, c.value)
                                                   : root->FindElement(c.name);
        EXPECT_EQ(position(found), c.expected) << c.name << " " << (c.attribute ? c.attribute : "") << " "
                                               << (c.value ? c.value : "");
        if (found) {
            EXPECT_TRUE(com::SameText(found->NodeName(), c.name));
        }
    }
    EXPECT_FALSE(document->DocumentElement()->FirstChild()->FindElement("x")) << "a text node has no children";

    // Brings the hidden holder into being as a child of the document, next to R, so the searches
    // below have something to pass over.
    ComPtr<IDOMElement> made = document->CreateElement("Made");
    EXPECT_TRUE(document->FindElement("r")->IsSameNode(root.Get()));
    EXPECT_FALSE(document->FindElement("#detached")) << "made nodes wait in no element the DOM shows";
    EXPECT_FALSE(document->FindElement("Made"));
}

TEST(Dom, FindsManyElementsInOneWalkAsItFindsEachAlone)
{
    ComPtr<IDOMDocument> document = CreateDocument();
    // Positions count every child here: text 0, comment 1, A 2, b 3, second A 4, Cd 5, B 6,
    // instruction 7, Ce 8, E 9.
    ASSERT_TRUE(document->LoadXml("<R>t<!--A--><A>1</A><b>2</b><A>3</A><Cd>4</Cd><B>5</B><?A x?><Ce>6</Ce><E/></R>"));
    ComPtr<IDOMNode> root = document->DocumentElement();
    using Names = std::vector<std::string_view>;
    // More names than one walk takes at once: the missing ones, then the
    // elements' names in the other order, given twice.
    Names many(64, "none");
    // The 64 missing names fill one whole walk (kMostAtOnce), so these ten are answered by a
    // second one, whose results must land at places 64 to 73.
    for (const char* name : {"E", "Ce", "B", "Cd", "A", "e", "ce", "b", "cd", "a"})
        many.push_back(name);
    // Each list with the positions (in the root's children) of what it finds.
    struct Case {
        Names names;
        std::vector<int> expected;  // -1: none
    } cases[] = {
        {{"A", "b", "Cd", "Ce", "E"}, {2, 3, 5, 8, 9}},  // in order: the first of each name
        {{"E", "ce", "cd", "B", "a"}, {9, 8, 5, 3, 2}},  // reversed, other letter case
        {{"A", "X", "Cd", "", "C"}, {2, -1, 5, -1, -1}},  // missing names among found ones
        {{"b", "A", "B", "a", "b"}, {3, 2, 3, 2, 3}},  // a name given twice gets the same element
        {{std::string_view("A\0b", 3), "Ce"}, {-1, 8}},  // a zero matches no element
        {{"A", "t"}, {2, -1}},  // neither a text, a comment nor an instruction is an element
        {{}, {}},
        {many, {}},
    };
    // Index 7 is the entry that uses many; a case inserted before it must move this index too. Its
    // list is 64 times -1, then 9, 8, 3, 5, 2 for E, Ce, B, Cd, A, and the same again for the
    // lower-case names.
    cases[7].expected.assign(64, -1);
    for (int pass = 0; pass < 2; ++pass)
        for (int at : {9, 8, 3, 5, 2})
            cases[7].expected.push_back(at);
    // The n-th child of the root, or -1 for none.
    auto position = [&](const ComPtr<IDOMNode>& found) {
        int n = 0;
        for (ComPtr<IDOMNode> child = root->FirstChild(); child; child = child->NextSibling(), ++n)
            if (found && child->IsSameNode(found.Get()))
                return n;
        return -1;
    };
    for (const Case& c : cases) {
        // One place more than there are names, filled with root as a marker: FindElements may
        // write only as many places as it got names.
        std::vector<ComPtr<IDOMNode>> found(c.names.size() + 1);
        found.back() = root;
        root->FindElements(c.names, found);
        ASSERT_EQ(c.expected.size(), c.names.size());
        for (size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(position(found[i]), c.expected[i]) << i << " " << c.names[i];
            // The single search serves as the reference: both must answer the same node or both
            // nothing.
            const ComPtr<IDOMNode> alone = root->FindElement(c.names[i]);
            EXPECT_TRUE(found[i] ? alone && alone->IsSameNode(found[i].Get()) : !alone) << i << " " << c.names[i];
        }
        EXPECT_TRUE(found.back()->IsSameNode(root.Get())) << "a place beyond the names stays";
    }
    std::vector<ComPtr<IDOMNode>> one(1);
    EXPECT_THROW(root->FindElements(Names{"A", "b"}, one), com::EComError);

    // The handle is dropped at once, but the element and its holder stay in the document. The
    // holder's name equals the first name searched for, so only the explicit skip keeps it out.
    document->CreateElement("Made");
    std::vector<ComPtr<IDOMNode>> top(2);
    document->FindElements(Names{"#detached", "r"}, top);
    EXPECT_FALSE(top[0]) << "made nodes wait in no element the DOM shows";
    EXPECT_TRUE(top[1] && top[1]->IsSameNode(root.Get()));
}

TEST(Dom, AppendsNewElementsAndTextsInOneStep)
{
    ComPtr<IDOMDocument> document = CreateDocument();
    ComPtr<IDOMElement> root = document->AppendElement("Root");
    ComPtr<IDOMElement> child = root->AppendElement("Child");
    child->AppendText("v");
    root->AppendText("t");
    EXPECT_TRUE(child->ParentNode()->IsSameNode(root.Get()));
    EXPECT_TRUE(root->ParentNode()->IsSameNode(document.Get()));
    EXPECT_EQ(document->Xml(), "<Root><Child>v</Child>t</Root>");
    // The first child is the text "v". The type check comes before any change to the tree, which
    // the unchanged text at the end confirms.
    EXPECT_THROW(child->FirstChild()->AppendText("x"), com::EComError) << "only an element takes children";
    EXPECT_THROW(child->FirstChild()->AppendElement("x"), com::EComError);
    EXPECT_EQ(document->Xml(), "<Root><Child>v</Child>t</Root>");
}

TEST(Dom, AnswersTheTextOfAnElementWithOnlyAText)
{
    struct Case {
        const char* xml;
        bool single;
        // What the string holds after the call; it starts as "unchanged", so that word shows a
        // refusal left it alone.
        const char* text;
    } cases[] = {
        {"<a> v </a>", true, " v "},
        {"<a><![CDATA[<c>]]></a>", true, "<c>"},
        {"<a/>", false, "unchanged"},
        {"<a>x<b/></a>", false, "unchanged"},
        {"<a><b>x</b></a>", false, "unchanged"},
        {"<a><!--c--></a>", false, "unchanged"},
        {"<a><?p x?></a>", false, "unchanged"},
    };
    for (const Case& c : cases) {
        ComPtr<IDOMDocument> document = CreateDocument();
        ASSERT_TRUE(document->LoadXml(c.xml)) << c.xml;
        std::string text = "unchanged";
        EXPECT_EQ(document->DocumentElement()->SingleText(text), c.single) << c.xml;
        EXPECT_EQ(text, c.text) << c.xml;
        // The document's only child is the element a, which is neither text nor CDATA, so the
        // answer is false in each case.
        EXPECT_FALSE(document->SingleText(text));
    }
}

TEST(Dom, TakesNestingUpToTheLimitAndKeepsEarlierNodesOverAReload)
{
    std::string deep;
    // The innermost of 1000 elements is at depth 999, the last depth accepted.
    for (int i = 0; i < 1000; ++i)
        deep += "<n>";
    for (int i = 0; i < 1000; ++i)
        deep += "</n>";
    ComPtr<IDOMDocument> document = CreateDocument();
    EXPECT_TRUE(document->LoadXml(deep)) << "1000 levels are allowed";

    ASSERT_TRUE(document->LoadXml("<Old><A/></Old>"));
    ComPtr<IDOMNode> old = document->DocumentElement()->FindElement("A");
    document->CreateElement("Made");
    // The document has content, so the new text is parsed apart: Old moves to the hidden holder,
    // beside Made, and only then is New copied in. The handle to A therefore still points at a
    // live node.
    ASSERT_TRUE(document->LoadXml("<New/>"));
    EXPECT_EQ(document->Xml(), "<New/>");
    // pugixml's document has two children now, the holder and New; ChildCount leaves out the
    // holder.
    EXPECT_EQ(document->ChildCount(), 1);
    EXPECT_EQ(old->NodeName(), "A") << "a node of the earlier content stays usable";
    EXPECT_FALSE(old->ParentNode()->ParentNode()) << "its element is detached";
    EXPECT_TRUE(document->FindElement("new"));
}
