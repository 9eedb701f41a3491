#include "platform/dom.h"
#include "platform/variant.h"

#include <gtest/gtest.h>

#include <string>

using namespace dom;

TEST(Dom, ParsesWithoutWhiteSpaceTextAndSerialisesRaw)
{
    ComPtr<IDOMDocument> document = CreateDocument();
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
    EXPECT_FALSE(document->LoadXml("<a><b></a>"));
    EXPECT_FALSE(document->DocumentElement());
    std::string deep;
    for (int i = 0; i < 1001; ++i)
        deep += "<n>";
    for (int i = 0; i < 1001; ++i)
        deep += "</n>";
    EXPECT_FALSE(document->LoadXml(deep));
    EXPECT_FALSE(document->DocumentElement());
    document->LoadXml("<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>");
    EXPECT_EQ(document->Xml().find("root:"), std::string::npos) << "no external entity is read";
}

TEST(Dom, NodesBuildRemoveAndOutliveTheirParent)
{
    ComPtr<IDOMDocument> document = CreateDocument();
    ComPtr<IDOMElement> root = document->CreateElement("Root");
    document->SetDocumentElement(root.Get());
    ComPtr<IDOMElement> child = document->CreateElement("Child");
    EXPECT_FALSE(child->ParentNode()) << "made, not yet appended";
    root->AppendChild(child.Get());
    child->AppendChild(document->CreateTextNode("v").Get());
    child->SetAttribute("Index", "2");
    EXPECT_TRUE(child->ParentNode()->IsSameNode(root.Get()));
    EXPECT_FALSE(com::QueryAs<IDOMElement>(child->Child(0).Get())) << "a text node is no element";
    EXPECT_EQ(document->Xml(), "<Root><Child Index=\"2\">v</Child></Root>");
    EXPECT_THROW(child->AppendChild(root.Get()), com::EComError);

    EXPECT_TRUE(root->RemoveChild(child.Get()));
    EXPECT_FALSE(root->RemoveChild(child.Get()));
    EXPECT_EQ(document->Xml(), "<Root/>");
    EXPECT_EQ(child->GetAttribute("Index"), "2") << "a removed node stays usable";
    ComPtr<IDOMDocument> other = CreateDocument();
    EXPECT_THROW(other->AppendChild(child.Get()), com::EComError);
}

namespace {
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
    EXPECT_EQ(Consume(param), "Setup");
}

TEST(Dom, FindsTheFirstChildElementByNameAndIndex)
{
    ComPtr<IDOMDocument> document = CreateDocument();
    ASSERT_TRUE(document->LoadXml("<R>name<!--Card--><card Index=\"2\" x=\"1\"/><Card Index=\"1\"/><CARD index=\"1\"/>"
                                  "<Card Index=\"ab\"/><Card Index=\"1\"/><Cards/><\xC3\x84x/></R>"));
    ComPtr<IDOMNode> root = document->DocumentElement();
    // The n-th child element of the root, or -1 for none.
    auto position = [&](const ComPtr<IDOMNode>& found) {
        int n = 0;
        for (ComPtr<IDOMNode> child = root->FirstChild(); child; child = child->NextSibling()) {
            if (found && child->IsSameNode(found.Get()))
                return n;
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
        const ComPtr<IDOMNode> found = c.attribute ? root->FindIndexedElement(c.name, c.attribute, c.value)
                                                   : root->FindElement(c.name);
        EXPECT_EQ(position(found), c.expected) << c.name << " " << (c.attribute ? c.attribute : "") << " "
                                               << (c.value ? c.value : "");
        if (found) {
            EXPECT_TRUE(com::SameText(found->NodeName(), c.name));
        }
    }
    EXPECT_FALSE(document->DocumentElement()->FirstChild()->FindElement("x")) << "a text node has no children";

    ComPtr<IDOMElement> made = document->CreateElement("Made");
    EXPECT_TRUE(document->FindElement("r")->IsSameNode(root.Get()));
    EXPECT_FALSE(document->FindElement("#detached")) << "made nodes wait in no element the DOM shows";
    EXPECT_FALSE(document->FindElement("Made"));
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
    EXPECT_THROW(child->FirstChild()->AppendText("x"), com::EComError) << "only an element takes children";
    EXPECT_THROW(child->FirstChild()->AppendElement("x"), com::EComError);
    EXPECT_EQ(document->Xml(), "<Root><Child>v</Child>t</Root>");
}

TEST(Dom, AnswersTheTextOfAnElementWithOnlyAText)
{
    struct Case {
        const char* xml;
        bool single;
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
        EXPECT_FALSE(document->SingleText(text));
    }
}

TEST(Dom, TakesNestingUpToTheLimitAndKeepsEarlierNodesOverAReload)
{
    std::string deep;
    for (int i = 0; i < 1000; ++i)
        deep += "<n>";
    for (int i = 0; i < 1000; ++i)
        deep += "</n>";
    ComPtr<IDOMDocument> document = CreateDocument();
    EXPECT_TRUE(document->LoadXml(deep)) << "1000 levels are allowed";

    ASSERT_TRUE(document->LoadXml("<Old><A/></Old>"));
    ComPtr<IDOMNode> old = document->DocumentElement()->FindElement("A");
    document->CreateElement("Made");
    ASSERT_TRUE(document->LoadXml("<New/>"));
    EXPECT_EQ(document->Xml(), "<New/>");
    EXPECT_EQ(document->ChildCount(), 1);
    EXPECT_EQ(old->NodeName(), "A") << "a node of the earlier content stays usable";
    EXPECT_FALSE(old->ParentNode()->ParentNode()) << "its element is detached";
    EXPECT_TRUE(document->FindElement("new"));
}
