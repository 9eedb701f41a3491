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
