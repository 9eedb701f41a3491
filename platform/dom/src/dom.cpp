#include "platform/dom.h"

#include <sstream>
#include <utility>
#include <vector>

#include <pugixml.hpp>

namespace dom {

namespace {

using com::E_FAIL;
using com::EComError;

// The pugixml node behind a handle of this module.
struct IDomRaw : com::IUnknown {
    static constexpr GUID IID = com::Guid("{A4BE4642-846F-41C4-8A54-40A916FB8444}");
    using Parent = com::IUnknown;
    virtual pugi::xml_node Raw() = 0;
};

constexpr const char* kDetached = "#detached";
constexpr int kMaxDepth = 1000;

class Document;

pugi::xml_node RawOf(IDOMNode* node)
{
    if (!node)
        throw EComError(com::E_POINTER, "no node");
    ComPtr<IDomRaw> raw = com::QueryAs<IDomRaw>(node);
    if (!raw)
        throw EComError(E_FAIL, "a node of another DOM");
    return raw->Raw();
}

ComPtr<IDOMNode> Wrap(Document* document, pugi::xml_node node);

// One node of a document (not the document itself).
class Node final : public com::ComObject<IDOMElement, IDomRaw> {
public:
    Node(Document* document, pugi::xml_node node);

    com::HRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (iid == IDOMElement::IID && node_.type() != pugi::node_element) {
            if (out)
                *out = nullptr;
            return com::E_NOINTERFACE;
        }
        return ComObject::QueryInterface(iid, out);
    }

    pugi::xml_node Raw() override { return node_; }
    std::string NodeName() override;
    NodeType Type() override;
    std::string NodeValue() override { return IsValueNode() ? node_.value() : ""; }
    void SetNodeValue(const std::string& value) override
    {
        if (IsValueNode())
            node_.set_value(value.c_str());
    }
    ComPtr<IDOMNode> ParentNode() override;
    int ChildCount() override;
    ComPtr<IDOMNode> Child(int index) override;
    ComPtr<IDOMNode> FirstChild() override;
    ComPtr<IDOMNode> NextSibling() override;
    ComPtr<IDOMNode> AppendChild(IDOMNode* child) override;
    bool RemoveChild(IDOMNode* child) override;
    bool IsSameNode(IDOMNode* other) override { return other && com::QueryAs<IDomRaw>(other) && RawOf(other) == node_; }
    ComPtr<IDOMDocument> OwnerDocument() override;

    bool HasAttribute(const std::string& name) override { return bool(node_.attribute(name.c_str())); }
    std::string GetAttribute(const std::string& name) override { return node_.attribute(name.c_str()).value(); }
    void SetAttribute(const std::string& name, const std::string& value) override
    {
        pugi::xml_attribute attribute = node_.attribute(name.c_str());
        if (!attribute)
            attribute = node_.append_attribute(name.c_str());
        attribute.set_value(value.c_str());
    }

private:
    bool IsValueNode() const
    {
        const pugi::xml_node_type type = node_.type();
        return type == pugi::node_pcdata || type == pugi::node_cdata || type == pugi::node_comment ||
               type == pugi::node_pi;
    }

    ComPtr<Document> document_;
    pugi::xml_node node_;
};

class Document final : public com::ComObject<IDOMDocument, IDomRaw> {
public:
    pugi::xml_node Raw() override { return document_; }
    std::string NodeName() override { return "#document"; }
    NodeType Type() override { return NodeType::Document; }
    std::string NodeValue() override { return ""; }
    void SetNodeValue(const std::string&) override {}
    ComPtr<IDOMNode> ParentNode() override { return nullptr; }
    int ChildCount() override { return static_cast<int>(Children(document_).size()); }
    ComPtr<IDOMNode> Child(int index) override
    {
        const std::vector<pugi::xml_node> children = Children(document_);
        if (index < 0 || static_cast<size_t>(index) >= children.size())
            throw EComError(E_FAIL, "no child at that position");
        return Wrap(this, children[static_cast<size_t>(index)]);
    }
    ComPtr<IDOMNode> FirstChild() override { return WrapShown(document_.first_child()); }
    ComPtr<IDOMNode> NextSibling() override { return nullptr; }
    ComPtr<IDOMNode> AppendChild(IDOMNode* child) override { return Append(document_, child); }
    bool RemoveChild(IDOMNode* child) override { return Remove(document_, child); }
    bool IsSameNode(IDOMNode* other) override { return other && com::QueryAs<IDomRaw>(other) && RawOf(other) == document_; }
    ComPtr<IDOMDocument> OwnerDocument() override { return this; }

    ComPtr<IDOMElement> DocumentElement() override
    {
        for (pugi::xml_node child : Children(document_))
            if (child.type() == pugi::node_element)
                return com::QueryAs<IDOMElement>(Wrap(this, child).Get());
        return nullptr;
    }
    void SetDocumentElement(IDOMElement* element) override
    {
        if (ComPtr<IDOMElement> old = DocumentElement())
            Remove(document_, old.Get());
        Append(document_, element);
    }
    ComPtr<IDOMElement> CreateElement(const std::string& name) override
    {
        pugi::xml_node node = Detached().append_child(name.c_str());
        return com::QueryAs<IDOMElement>(Wrap(this, node).Get());
    }
    ComPtr<IDOMNode> CreateTextNode(const std::string& text) override
    {
        pugi::xml_node node = Detached().append_child(pugi::node_pcdata);
        node.set_value(text.c_str());
        return Wrap(this, node);
    }
    bool LoadXml(const std::string& text) override
    {
        // The nodes of the earlier content stay valid: they move to the
        // detached nodes, which a new parse keeps.
        const unsigned options = (pugi::parse_default | pugi::parse_comments | pugi::parse_pi) & ~pugi::parse_doctype;
        if (!document_.first_child()) {
            // Nothing to keep: parsed in place.
            const bool ok = document_.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8) &&
                            !TooDeep(document_);
            if (!ok)
                document_.reset();
            detached_ = pugi::xml_node();
            return ok;
        }
        pugi::xml_document parsed;
        const bool ok = parsed.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8) && !TooDeep(parsed);
        for (pugi::xml_node child : Children(document_))
            Detached().append_move(child);
        if (ok)
            for (pugi::xml_node child : parsed.children())
                document_.append_copy(child);
        return ok;
    }
    std::string Xml() override
    {
        std::ostringstream out;
        for (pugi::xml_node child : Children(document_))
            child.print(out, "", pugi::format_raw, pugi::encoding_utf8);
        return out.str();
    }

    // The children of node that the DOM shows (the detached holder is none).
    std::vector<pugi::xml_node> Children(pugi::xml_node node) const
    {
        std::vector<pugi::xml_node> children;
        for (pugi::xml_node child : node.children())
            if (child != detached_)
                children.push_back(child);
        return children;
    }

    ComPtr<IDOMNode> Append(pugi::xml_node parent, IDOMNode* child)
    {
        const pugi::xml_node raw = RawOf(child);
        if (raw.root() != document_.root())
            throw EComError(E_FAIL, "the node belongs to another document");
        for (pugi::xml_node up = parent; up; up = up.parent())
            if (up == raw)
                throw EComError(E_FAIL, "a node cannot become its own descendant");
        if (!parent.append_move(raw))
            throw EComError(E_FAIL, "the node cannot be appended there");
        return child;
    }

    bool Remove(pugi::xml_node parent, IDOMNode* child)
    {
        if (!child)
            return false;
        const pugi::xml_node raw = RawOf(child);
        if (raw.parent() != parent || raw == detached_)
            return false;
        return bool(Detached().append_move(raw));
    }

    bool IsDetached(pugi::xml_node node) const { return node == detached_; }

    // node, or the next sibling after it that the DOM shows.
    ComPtr<IDOMNode> WrapShown(pugi::xml_node node)
    {
        if (node && node == detached_)
            node = node.next_sibling();
        return node ? Wrap(this, node) : nullptr;
    }

private:
    pugi::xml_node Detached()
    {
        if (!detached_)
            detached_ = document_.prepend_child(kDetached);
        return detached_;
    }

    static bool TooDeep(const pugi::xml_document& document)
    {
        std::vector<std::pair<pugi::xml_node, int>> stack{{document, 0}};
        while (!stack.empty()) {
            auto [node, depth] = stack.back();
            stack.pop_back();
            if (depth > kMaxDepth)
                return true;
            for (pugi::xml_node child : node.children())
                stack.emplace_back(child, depth + 1);
        }
        return false;
    }

    pugi::xml_document document_;
    pugi::xml_node detached_;
};

Node::Node(Document* document, pugi::xml_node node) : document_(document), node_(node) {}

std::string Node::NodeName() { return node_.type() == pugi::node_element || node_.type() == pugi::node_pi ? node_.name() : node_.type() == pugi::node_cdata ? "#cdata-section" : node_.type() == pugi::node_comment ? "#comment" : "#text"; }

NodeType Node::Type()
{
    switch (node_.type()) {
    case pugi::node_element: return NodeType::Element;
    case pugi::node_cdata: return NodeType::CData;
    case pugi::node_comment: return NodeType::Comment;
    case pugi::node_pi: return NodeType::ProcessingInstruction;
    default: return NodeType::Text;
    }
}

ComPtr<IDOMNode> Node::ParentNode()
{
    const pugi::xml_node parent = node_.parent();
    if (!parent || document_->IsDetached(parent))
        return nullptr;
    if (parent.type() == pugi::node_document)
        return document_.Get();
    return Wrap(document_.Get(), parent);
}

int Node::ChildCount() { return static_cast<int>(document_->Children(node_).size()); }

ComPtr<IDOMNode> Node::Child(int index)
{
    const std::vector<pugi::xml_node> children = document_->Children(node_);
    if (index < 0 || static_cast<size_t>(index) >= children.size())
        throw EComError(E_FAIL, "no child at that position");
    return Wrap(document_.Get(), children[static_cast<size_t>(index)]);
}

ComPtr<IDOMNode> Node::FirstChild() { return document_->WrapShown(node_.first_child()); }

ComPtr<IDOMNode> Node::NextSibling()
{
    if (!node_.parent() || document_->IsDetached(node_.parent()))
        return nullptr;
    return document_->WrapShown(node_.next_sibling());
}

ComPtr<IDOMNode> Node::AppendChild(IDOMNode* child)
{
    if (node_.type() != pugi::node_element)
        throw EComError(E_FAIL, "only an element takes children");
    return document_->Append(node_, child);
}

bool Node::RemoveChild(IDOMNode* child) { return document_->Remove(node_, child); }

ComPtr<IDOMDocument> Node::OwnerDocument() { return document_.Get(); }

ComPtr<IDOMNode> Wrap(Document* document, pugi::xml_node node)
{
    return ComPtr<IDOMNode>(static_cast<IDOMElement*>(com::MakeObject<Node>(document, node).Get()));
}

}  // namespace

ComPtr<IDOMDocument> CreateDocument() { return ComPtr<IDOMDocument>(com::MakeObject<Document>().Get()); }

}  // namespace dom
