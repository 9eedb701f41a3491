#include "platform/dom.h"

#include <algorithm>
#include <utility>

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

// The pugixml node of a handle of this module; false for none or another DOM's.
bool RawIf(IDOMNode* node, pugi::xml_node& raw)
{
    ComPtr<IDomRaw> handle = com::QueryAs<IDomRaw>(node);
    if (!handle)
        return false;
    raw = handle->Raw();
    return true;
}

pugi::xml_node RawOf(IDOMNode* node)
{
    if (!node)
        throw EComError(com::E_POINTER, "no node");
    pugi::xml_node raw;
    if (!RawIf(node, raw))
        throw EComError(E_FAIL, "a node of another DOM");
    return raw;
}

char LowerAZ(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// com::SameText of a pugixml text (ended by a zero) and name, without
// measuring the text first. The name holds no zero (the text ends at the
// first one, so the loop never reads past it).
bool SameName(const char* text, std::string_view name)
{
    for (const char c : name) {
        if (*text != c && (*text == 0 || LowerAZ(*text) != LowerAZ(c)))
            return false;
        ++text;
    }
    return *text == 0;
}

// A name that can match: a text of the document holds no zero.
bool Searchable(std::string_view name) { return name.find('\0') == std::string_view::npos; }

// The first element among node and its following siblings (skip excluded)
// named name in the sense of com::SameText, holding attribute with such a
// value when attribute is given. The name is compared first: it rules out
// nearly every sibling, and a text node has none.
pugi::xml_node FindFrom(pugi::xml_node node, pugi::xml_node skip, std::string_view name, const std::string_view* attribute,
                        std::string_view value)
{
    if (!Searchable(name) || (attribute && !Searchable(value)))
        return pugi::xml_node();
    for (; node; node = node.next_sibling()) {
        if (!SameName(node.name(), name) || node.type() != pugi::node_element || node == skip)
            continue;
        if (!attribute)
            return node;
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
            if (*attribute == a.name()) {
                // The first attribute of that name is the one the element holds.
                if (SameName(a.value(), value))
                    return node;
                break;
            }
    }
    return pugi::xml_node();
}

// For each of names (at most kMostAtOnce), the first child element of
// parent (skip excluded) named so in the sense of com::SameText, in raw
// (nullptr for none). One walk over the children: each is first compared
// with the lowest name still open, which matches at once when the children
// stand in the order of the names, and only otherwise with every open name;
// the first letters, folded, rule out most names before a comparison.
constexpr size_t kMostAtOnce = 64;
void FindEach(pugi::xml_node parent, pugi::xml_node skip, std::span<const std::string_view> names,
              pugi::xml_node_struct** raw)
{
    const size_t count = names.size();
    bool open[kMostAtOnce];
    char first[kMostAtOnce];
    size_t left = 0;
    for (size_t i = 0; i < count; ++i) {
        raw[i] = nullptr;
        open[i] = Searchable(names[i]);
        first[i] = names[i].empty() ? '\0' : LowerAZ(names[i][0]);
        left += open[i];
    }
    size_t next = 0;
    const auto skipClosed = [&] {
        while (next < count && !open[next])
            ++next;
    };
    skipClosed();
    for (pugi::xml_node child = parent.first_child(); child && left > 0; child = child.next_sibling()) {
        if (child.type() != pugi::node_element || child == skip)
            continue;
        const char* name = child.name();
        const char lead = LowerAZ(*name);
        const auto matches = [&](size_t i) { return first[i] == lead && SameName(name, names[i]); };
        size_t hit = next;
        if (!matches(next))
            for (hit = next + 1; hit < count && !(open[hit] && matches(hit)); ++hit) {
            }
        if (hit == count)
            continue;
        // The child answers that name and every later open one equal to it.
        for (size_t k = hit; k < count; ++k)
            if (open[k] && (k == hit || (names[k].size() == names[hit].size() && matches(k)))) {
                raw[k] = child.internal_object();
                open[k] = false;
                --left;
            }
        skipClosed();
    }
}

// The value of parent's only child (skip not counted) when that is a text
// or CDATA node.
bool OnlyText(pugi::xml_node parent, pugi::xml_node skip, std::string& text)
{
    pugi::xml_node only;
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
        if (child != skip) {
            if (only)
                return false;
            only = child;
        }
    if (!only || (only.type() != pugi::node_pcdata && only.type() != pugi::node_cdata))
        return false;
    text = only.value();
    return true;
}

// The handle of one node of a document (not the document itself): the node
// and one reference to its document. Only the document counts among the
// live objects (a handle is part of it), so a step through the document
// costs one small allocation and the counts of the handle and its document.
class Node final : public IDOMElement, public IDomRaw {
public:
    // Held once by the caller.
    Node(Document* document, pugi::xml_node node);

    com::HRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (!out)
            return com::E_POINTER;
        *out = nullptr;
        if (iid == com::IUnknown::IID || iid == IDOMNode::IID ||
            (iid == IDOMElement::IID && node_.type() == pugi::node_element))
            *out = static_cast<IDOMElement*>(this);
        else if (iid == IDomRaw::IID)
            *out = static_cast<IDomRaw*>(this);
        else
            return com::E_NOINTERFACE;
        AddRef();
        return com::S_OK;
    }
    uint32_t AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32_t Release() override;

    pugi::xml_node Raw() override { return node_; }
    std::string NodeName() override;
    NodeType Type() override;
    std::string NodeValue() override { return IsValueNode() ? node_.value() : ""; }
    void SetNodeValue(const std::string& value) override
    {
        if (IsValueNode())
            node_.set_value(value.c_str());
    }
    bool SingleText(std::string& text) override;
    ComPtr<IDOMNode> ParentNode() override;
    int ChildCount() override;
    ComPtr<IDOMNode> Child(int index) override;
    ComPtr<IDOMNode> FirstChild() override;
    ComPtr<IDOMNode> NextSibling() override;
    ComPtr<IDOMNode> FindElement(std::string_view name) override;
    ComPtr<IDOMNode> FindIndexedElement(std::string_view name, std::string_view attribute,
                                        std::string_view value) override;
    void FindElements(std::span<const std::string_view> names, std::span<ComPtr<IDOMNode>> found) override;
    ComPtr<IDOMNode> AppendChild(IDOMNode* child) override;
    ComPtr<IDOMElement> AppendElement(const std::string& name) override;
    void AppendText(const std::string& text) override;
    bool RemoveChild(IDOMNode* child) override;
    bool IsSameNode(IDOMNode* other) override
    {
        pugi::xml_node raw;
        return other && RawIf(other, raw) && raw == node_;
    }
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

    std::atomic<uint32_t> refs_{1};
    Document* document_;
    pugi::xml_node node_;
};

class Document final : public com::ComObject<IDOMDocument, IDomRaw> {
public:
    pugi::xml_node Raw() override { return document_; }
    std::string NodeName() override { return "#document"; }
    NodeType Type() override { return NodeType::Document; }
    std::string NodeValue() override { return ""; }
    void SetNodeValue(const std::string&) override {}
    bool SingleText(std::string& text) override { return OnlyText(document_, detached_, text); }
    ComPtr<IDOMNode> ParentNode() override { return nullptr; }
    int ChildCount() override
    {
        int count = 0;
        for (pugi::xml_node child = document_.first_child(); child; child = child.next_sibling())
            count += child != detached_;
        return count;
    }
    ComPtr<IDOMNode> Child(int index) override
    {
        if (index >= 0)
            for (pugi::xml_node child = document_.first_child(); child; child = child.next_sibling())
                if (child != detached_ && index-- == 0)
                    return Wrap(child);
        throw EComError(E_FAIL, "no child at that position");
    }
    ComPtr<IDOMNode> FirstChild() override { return WrapShown(document_.first_child()); }
    ComPtr<IDOMNode> NextSibling() override { return nullptr; }
    ComPtr<IDOMNode> FindElement(std::string_view name) override
    {
        return WrapFound(Find(document_, name, nullptr, {}));
    }
    ComPtr<IDOMNode> FindIndexedElement(std::string_view name, std::string_view attribute,
                                        std::string_view value) override
    {
        return WrapFound(Find(document_, name, &attribute, value));
    }
    void FindElements(std::span<const std::string_view> names, std::span<ComPtr<IDOMNode>> found) override
    {
        FindAll(document_, names, found);
    }
    ComPtr<IDOMNode> AppendChild(IDOMNode* child) override { return Append(document_, child); }
    ComPtr<IDOMElement> AppendElement(const std::string& name) override
    {
        return WrapElement(Appended(document_.append_child(name.c_str())));
    }
    void AppendText(const std::string& text) override { AppendedText(document_, text); }
    bool RemoveChild(IDOMNode* child) override { return Remove(document_, child); }
    bool IsSameNode(IDOMNode* other) override
    {
        pugi::xml_node raw;
        return other && RawIf(other, raw) && raw == document_;
    }
    ComPtr<IDOMDocument> OwnerDocument() override { return this; }

    ComPtr<IDOMElement> DocumentElement() override
    {
        for (pugi::xml_node child = document_.first_child(); child; child = child.next_sibling())
            if (child.type() == pugi::node_element && child != detached_)
                return WrapElement(child);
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
        return WrapElement(Detached().append_child(name.c_str()));
    }
    ComPtr<IDOMNode> CreateTextNode(const std::string& text) override
    {
        pugi::xml_node node = Detached().append_child(pugi::node_pcdata);
        node.set_value(text.c_str());
        return Wrap(node);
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
        for (pugi::xml_node child = document_.first_child(); child;) {
            const pugi::xml_node next = child.next_sibling();
            if (child != detached_)
                Detached().append_move(child);
            child = next;
        }
        if (ok)
            for (pugi::xml_node child : parsed.children())
                document_.append_copy(child);
        return ok;
    }
    std::string Xml() override
    {
        struct Text : pugi::xml_writer {
            std::string text;
            void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
        } out;
        for (pugi::xml_node child = document_.first_child(); child; child = child.next_sibling())
            if (child != detached_)
                child.print(out, "", pugi::format_raw, pugi::encoding_utf8);
        return std::move(out.text);
    }

    // A handle of node, held once by the caller.
    ComPtr<IDOMNode> Wrap(pugi::xml_node node)
    {
        return ComPtr<IDOMNode>::Adopt(static_cast<IDOMElement*>(new Node(this, node)));
    }
    // The same for an element node.
    ComPtr<IDOMElement> WrapElement(pugi::xml_node node) { return ComPtr<IDOMElement>::Adopt(new Node(this, node)); }
    ComPtr<IDOMNode> WrapFound(pugi::xml_node node) { return node ? Wrap(node) : nullptr; }

    ComPtr<IDOMNode> Append(pugi::xml_node parent, IDOMNode* child)
    {
        const pugi::xml_node raw = RawOf(child);
        if (raw.root() != document_.root())
            throw EComError(E_FAIL, "the node belongs to another document");
        // Only a node with children can hold parent below itself.
        if (parent == raw)
            throw EComError(E_FAIL, "a node cannot become its own descendant");
        if (raw.first_child())
            for (pugi::xml_node up = parent.parent(); up; up = up.parent())
                if (up == raw)
                    throw EComError(E_FAIL, "a node cannot become its own descendant");
        if (!parent.append_move(raw))
            throw EComError(E_FAIL, "the node cannot be appended there");
        return child;
    }

    // A node pugixml made as a child, or the error of a parent that takes none.
    static pugi::xml_node Appended(pugi::xml_node node)
    {
        if (!node)
            throw EComError(E_FAIL, "the node cannot be appended there");
        return node;
    }
    static pugi::xml_node AppendedText(pugi::xml_node parent, const std::string& text)
    {
        pugi::xml_node node = Appended(parent.append_child(pugi::node_pcdata));
        node.set_value(text.c_str());
        return node;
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

    // The first child element of parent named name (com::SameText), with
    // attribute equal to value in that sense when attribute is given.
    pugi::xml_node Find(pugi::xml_node parent, std::string_view name, const std::string_view* attribute,
                        std::string_view value) const
    {
        return FindFrom(parent.first_child(), detached_, name, attribute, value);
    }

    // FindElements of parent.
    void FindAll(pugi::xml_node parent, std::span<const std::string_view> names, std::span<ComPtr<IDOMNode>> found)
    {
        if (found.size() < names.size())
            throw EComError(com::E_INVALIDARG, "fewer places than names");
        for (size_t at = 0; at < names.size(); at += kMostAtOnce) {
            const std::span<const std::string_view> part = names.subspan(at, std::min(kMostAtOnce, names.size() - at));
            pugi::xml_node_struct* raw[kMostAtOnce];
            FindEach(parent, detached_, part, raw);
            for (size_t i = 0; i < part.size(); ++i)
                found[at + i] = raw[i] ? Wrap(pugi::xml_node(raw[i])) : nullptr;
        }
    }

    bool IsDetached(pugi::xml_node node) const { return node == detached_; }

    // node, or the next sibling after it that the DOM shows.
    ComPtr<IDOMNode> WrapShown(pugi::xml_node node)
    {
        if (node && node == detached_)
            node = node.next_sibling();
        return node ? Wrap(node) : nullptr;
    }

private:
    pugi::xml_node Detached()
    {
        if (!detached_)
            detached_ = document_.prepend_child(kDetached);
        return detached_;
    }

    // pugixml's own walk, which stops at the first node too deep (the
    // document's children are at depth 0 there).
    static bool TooDeep(pugi::xml_node document)
    {
        struct Depth : pugi::xml_tree_walker {
            bool tooDeep = false;
            bool for_each(pugi::xml_node&) override
            {
                tooDeep = depth() >= kMaxDepth;
                return !tooDeep;
            }
        } walk;
        document.traverse(walk);
        return walk.tooDeep;
    }

    pugi::xml_document document_;
    pugi::xml_node detached_;
};

Node::Node(Document* document, pugi::xml_node node) : document_(document), node_(node) { document->AddRef(); }

uint32_t Node::Release()
{
    const uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
        Document* document = document_;
        delete this;
        document->Release();
    }
    return left;
}

std::string Node::NodeName()
{
    switch (node_.type()) {
    case pugi::node_element:
    case pugi::node_pi: return node_.name();
    case pugi::node_cdata: return "#cdata-section";
    case pugi::node_comment: return "#comment";
    default: return "#text";
    }
}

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

bool Node::SingleText(std::string& text) { return OnlyText(node_, pugi::xml_node(), text); }

ComPtr<IDOMNode> Node::ParentNode()
{
    const pugi::xml_node parent = node_.parent();
    if (!parent || document_->IsDetached(parent))
        return nullptr;
    if (parent.type() == pugi::node_document)
        return static_cast<IDOMDocument*>(document_);
    return document_->Wrap(parent);
}

// A node's children never include the detached holder: only the document holds it.
int Node::ChildCount()
{
    int count = 0;
    for (pugi::xml_node child = node_.first_child(); child; child = child.next_sibling())
        ++count;
    return count;
}

ComPtr<IDOMNode> Node::Child(int index)
{
    if (index >= 0)
        for (pugi::xml_node child = node_.first_child(); child; child = child.next_sibling())
            if (index-- == 0)
                return document_->Wrap(child);
    throw EComError(E_FAIL, "no child at that position");
}

ComPtr<IDOMNode> Node::FirstChild() { return document_->WrapShown(node_.first_child()); }

ComPtr<IDOMNode> Node::NextSibling()
{
    if (!node_.parent() || document_->IsDetached(node_.parent()))
        return nullptr;
    return document_->WrapShown(node_.next_sibling());
}

ComPtr<IDOMNode> Node::FindElement(std::string_view name)
{
    return document_->WrapFound(document_->Find(node_, name, nullptr, {}));
}

ComPtr<IDOMNode> Node::FindIndexedElement(std::string_view name, std::string_view attribute, std::string_view value)
{
    return document_->WrapFound(document_->Find(node_, name, &attribute, value));
}

void Node::FindElements(std::span<const std::string_view> names, std::span<ComPtr<IDOMNode>> found)
{
    document_->FindAll(node_, names, found);
}

ComPtr<IDOMNode> Node::AppendChild(IDOMNode* child)
{
    if (node_.type() != pugi::node_element)
        throw EComError(E_FAIL, "only an element takes children");
    return document_->Append(node_, child);
}

ComPtr<IDOMElement> Node::AppendElement(const std::string& name)
{
    if (node_.type() != pugi::node_element)
        throw EComError(E_FAIL, "only an element takes children");
    return document_->WrapElement(Document::Appended(node_.append_child(name.c_str())));
}

void Node::AppendText(const std::string& text)
{
    if (node_.type() != pugi::node_element)
        throw EComError(E_FAIL, "only an element takes children");
    Document::AppendedText(node_, text);
}

bool Node::RemoveChild(IDOMNode* child) { return document_->Remove(node_, child); }

ComPtr<IDOMDocument> Node::OwnerDocument() { return static_cast<IDOMDocument*>(document_); }

}  // namespace

ComPtr<IDOMDocument> CreateDocument() { return ComPtr<IDOMDocument>(com::MakeObject<Document>().Get()); }

}  // namespace dom
