#pragma once
// The DOM a host hands its setup document through: reference-counted
// interfaces (so they travel in a Variant) over one pugixml document. A
// node handle keeps its document alive. A node removed from its parent, or
// made and not yet appended, lives on detached until its document goes.
// The methods raise com::EComError on misuse, as the host's dispatch
// interfaces do for their callers.

#include <span>
#include <string>
#include <string_view>

#include "platform/com.h"

namespace dom {

using com::ComPtr;
using com::GUID;

enum class NodeType { Element = 1, Text = 3, CData = 4, ProcessingInstruction = 7, Comment = 8, Document = 9 };

struct IDOMDocument;
struct IDOMElement;

struct IDOMNode : com::IUnknown {
    static constexpr GUID IID = com::Guid("{FA82973F-CF24-4DB1-B598-4F20B9E715A0}");
    using Parent = com::IUnknown;

    virtual std::string NodeName() = 0;
    virtual NodeType Type() = 0;
    // The text of a text, CDATA, comment or processing instruction node;
    // "" for an element or the document.
    virtual std::string NodeValue() = 0;
    virtual void SetNodeValue(const std::string& value) = 0;
    // The value of this node's only child when that is a text or CDATA
    // node; false (text unchanged) for no child, several or another kind.
    virtual bool SingleText(std::string& text) = 0;
    virtual ComPtr<IDOMNode> ParentNode() = 0;
    virtual int ChildCount() = 0;
    virtual ComPtr<IDOMNode> Child(int index) = 0;
    // For a walk in document order: empty after the last.
    virtual ComPtr<IDOMNode> FirstChild() = 0;
    virtual ComPtr<IDOMNode> NextSibling() = 0;
    // The first child element whose name equals name ignoring the case of
    // the letters A to Z only (com::SameText); empty when there is none.
    virtual ComPtr<IDOMNode> FindElement(std::string_view name) = 0;
    // As FindElement, of the children that also hold attribute (its name
    // exact) with a value equal to value in that sense.
    virtual ComPtr<IDOMNode> FindIndexedElement(std::string_view name, std::string_view attribute,
                                                std::string_view value) = 0;
    // For each of names, what FindElement answers for it, in the same place
    // of found (which holds at least as many), in one walk over the
    // children: quickest when the children stand in the order of the names.
    // A name given twice gets the same element.
    virtual void FindElements(std::span<const std::string_view> names, std::span<ComPtr<IDOMNode>> found) = 0;
    // Moves child (a node of the same document) to the end of this node's
    // children; answers it.
    virtual ComPtr<IDOMNode> AppendChild(IDOMNode* child) = 0;
    // A new element made at the end of this node's children (what
    // AppendChild of a new element does, in one step); answers it.
    virtual ComPtr<IDOMElement> AppendElement(const std::string& name) = 0;
    // The same for a new text node, without a handle to it.
    virtual void AppendText(const std::string& text) = 0;
    // Detaches child; false when it is no child of this node.
    virtual bool RemoveChild(IDOMNode* child) = 0;
    virtual bool IsSameNode(IDOMNode* other) = 0;
    virtual ComPtr<IDOMDocument> OwnerDocument() = 0;
};

struct IDOMElement : IDOMNode {
    static constexpr GUID IID = com::Guid("{53DB6E14-1875-46E5-97A3-01BD68010E7F}");
    using Parent = IDOMNode;

    virtual bool HasAttribute(const std::string& name) = 0;
    virtual std::string GetAttribute(const std::string& name) = 0;  // "" when absent
    virtual void SetAttribute(const std::string& name, const std::string& value) = 0;
};

struct IDOMDocument : IDOMNode {
    static constexpr GUID IID = com::Guid("{628B28B2-9768-40A9-8C6D-4A969F03E501}");
    using Parent = IDOMNode;

    // The root element; empty when there is none.
    virtual ComPtr<IDOMElement> DocumentElement() = 0;
    virtual void SetDocumentElement(IDOMElement* element) = 0;
    virtual ComPtr<IDOMElement> CreateElement(const std::string& name) = 0;
    virtual ComPtr<IDOMNode> CreateTextNode(const std::string& text) = 0;
    // Replaces the content by the parsed UTF-8 text: white-space-only text
    // is dropped, no external entity is read, a document nested deeper
    // than 1000 levels counts as malformed. False for a malformed text,
    // which leaves the document empty (no root element).
    virtual bool LoadXml(const std::string& text) = 0;
    // The document as UTF-8 text, raw: no declaration, no indentation.
    virtual std::string Xml() = 0;
};

// A new empty document.
ComPtr<IDOMDocument> CreateDocument();

}  // namespace dom
