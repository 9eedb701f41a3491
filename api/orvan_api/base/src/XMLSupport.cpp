/*
 * Wraps pugixml in free functions that take and return std::string, for reading, changing, copying
 * and writing XML. The reading functions mostly trim what they return and give an empty string
 * where there is nothing to read; the changing ones report failure by false or a null node. Copies
 * between nodes go through append_copy_to_node, and whole documents are cloned child by child into
 * a new shared document. At the end stands a depth-first walk, traverse, which hands the nodes to
 * the hooks of a walker object.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "XMLSupport.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace xpugi {

namespace {

constexpr const char* kBlanks = " \t\n\v\f\r";

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

bool is_text_kind(pugi::xml_node_type type) { return type == pugi::node_pcdata || type == pugi::node_cdata; }

// Goes down into child elements where they stand, so the pieces join in document order; comments
// and processing instructions are left out.
void collect_text(const pugi::xml_node& node, std::string& out)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (is_text_kind(child.type()))
            out += child.value();
        else if (child.type() == pugi::node_element)
            collect_text(child, out);
    }
}

// Takes over the name and the attributes but no children. The result is null when the parent
// cannot hold an element, and then nothing was added.
pugi::xml_node append_shallow(pugi::xml_node parent, const pugi::xml_node& source)
{
    pugi::xml_node copy = parent.append_child(pugi::node_element);
    if (!copy)
        return copy;
    if (source.type() == pugi::node_element)
        copy.set_name(source.name());
    for (pugi::xml_attribute a = source.first_attribute(); a; a = a.next_attribute())
        copy.append_copy(a);
    return copy;
}

// Raw output adds neither line breaks nor indentation to the content.
unsigned print_flags(bool indent) { return indent ? pugi::format_indent : pugi::format_raw; }
const char* indent_text(bool indent) { return indent ? "\t" : ""; }

} // namespace

// A null node is let through, because a failed insert gives one: append_element and
// replace_child_element pass such a result on as an empty element instead of throwing.
xml_element::xml_element(const pugi::xml_node& node) : pugi::xml_node(node)
{
    if (node.type() != pugi::node_null && node.type() != pugi::node_element)
        throw xml_element_exception("Invalid node type");
}

std::string name_of(const pugi::xml_node& node) { return node.name(); }

// A missing attribute reads as an empty string, just like one with an empty value; has_attribute
// tells them apart. The value is not trimmed, unlike that of value_of.
std::string get_attribute(const pugi::xml_node& node, const std::string& name)
{
    return node.attribute(name.c_str()).value();
}

std::string value_of(const pugi::xml_attribute& attribute) { return trimmed(attribute.value()); }

std::string attribute_value(const pugi::xml_attribute& attribute) { return value_of(attribute); }

std::string node_text(const pugi::xml_node& node)
{
    if (is_text_kind(node.type()))
        return trimmed(node.value());
    if (node.type() != pugi::node_element)
        return std::string();
    std::string text;
    collect_text(node, text);
    // Trimmed only after joining, so blanks between the pieces survive and only the outer ones go.
    return trimmed(text);
}

std::string node_value(const pugi::xml_node& node)
{
    switch (node.type()) {
    // Takes the direct text children only, neither CDATA nor the text of child elements. For an
    // element with the text x, a child element holding y and then the text z, this gives xz where
    // node_text gives xyz.
    case pugi::node_element: {
        std::string text;
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
            if (child.type() == pugi::node_pcdata)
                text += child.value();
        return trimmed(text);
    }
    case pugi::node_pcdata:
    case pugi::node_cdata:
    case pugi::node_comment:
    case pugi::node_pi:
        return trimmed(node.value());
    default:
        return std::string();
    }
}

std::string xpath_text(const pugi::xpath_node& node)
{
    // An XPath result is a node or an attribute; an empty result is neither and falls through to
    // the empty string.
    if (node.node())
        return node_text(node.node());
    if (node.attribute())
        return value_of(node.attribute());
    return std::string();
}

std::string xpath_value(const pugi::xpath_node& node)
{
    if (node.node())
        return node_value(node.node());
    if (node.attribute())
        return value_of(node.attribute());
    return std::string();
}

bool has_attribute(const pugi::xml_node& node, const std::string& name)
{
    return static_cast<bool>(node.attribute(name.c_str()));
}

bool has_attributes(const pugi::xml_node& node) { return static_cast<bool>(node.first_attribute()); }

bool has_children(const pugi::xml_node& node) { return static_cast<bool>(node.first_child()); }

pugi::xpath_node_set select_nodes(const pugi::xml_node& node, const std::string& query)
{
    return node.select_nodes(query.c_str());
}

pugi::xpath_node select_node(const pugi::xml_node& node, const std::string& query)
{
    return node.select_node(query.c_str());
}

pugi::xpath_node select_node_from(const pugi::xpath_node& node, const std::string& query)
{
    return select_node(node.node(), query);
}

bool set_text(pugi::xml_node node, const std::string& text)
{
    // Refused before anything is touched, so the old content stays; remove_children is the way to
    // empty an element.
    if (text.empty())
        return false;
    switch (node.type()) {
    case pugi::node_element:
        // All children go, elements included, and a single text node takes their place; the
        // attributes stay.
        remove_children(node);
        return node.append_child(pugi::node_pcdata).set_value(text.c_str());
    case pugi::node_pcdata:
    case pugi::node_cdata:
    case pugi::node_comment:
    case pugi::node_pi:
        return node.set_value(text.c_str());
    default:
        return false;
    }
}

bool set_attribute(pugi::xml_node node, const std::string& name, const std::string& value)
{
    if (!node)
        return false;
    pugi::xml_attribute attribute = node.attribute(name.c_str());
    // Appended only when the name is not there yet, so a repeated call changes the value and makes
    // no second attribute.
    if (!attribute)
        attribute = node.append_attribute(name.c_str());
    return attribute.set_value(value.c_str());
}

bool write_attribute(pugi::xml_node node, const std::string& name, const std::string& value)
{
    return set_attribute(node, name, value);
}

bool add_attribute(pugi::xml_node node, const std::string& name, const std::string& value)
{
    if (!node)
        return false;
    // Appends without looking for the name. Well-formed XML allows a name once per element, so
    // this is for names known to be absent; set_attribute is for the others.
    return node.append_attribute(name.c_str()).set_value(value.c_str());
}

bool set_value(pugi::xml_attribute attribute, const std::string& value) { return attribute.set_value(value.c_str()); }

xml_element append_element(pugi::xml_node parent, const std::string& name)
{
    if (!parent)
        return xml_element();
    return xml_element(parent.append_child(name.c_str()));
}

void remove_children(pugi::xml_node node)
{
    // Collected first and removed afterwards: removing a child destroys it, and its link to the
    // next sibling could no longer be read.
    std::vector<pugi::xml_node> children;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        children.push_back(child);
    for (pugi::xml_node& child : children)
        node.remove_child(child);
}

pugi::xml_node replace_child(pugi::xml_node parent, const pugi::xml_node& source, pugi::xml_node old)
{
    if (!parent)
        return pugi::xml_node();
    // The copy goes in before the old node is removed, which keeps the position and leaves the old
    // node in place when the insert fails, for instance because old is not a child of parent.
    pugi::xml_node copy = parent.insert_copy_before(source, old);
    if (!copy)
        return pugi::xml_node();
    parent.remove_child(old);
    return copy;
}

xml_element replace_child_element(pugi::xml_node parent, const pugi::xml_node& source, pugi::xml_node old)
{
    return xml_element(replace_child(parent, source, old));
}

void copy_children(pugi::xml_node destination, const pugi::xml_node& source, bool deep)
{
    // The source's child list is read while copies are appended, so destination must not be the
    // source itself: the list would grow with each step and the loop would not end.
    for (pugi::xml_node child = source.first_child(); child; child = child.next_sibling())
        append_copy_to_node(destination, child, deep);
}

pugi::xml_node append_copy_to_document(pugi::xml_document& document, const pugi::xml_node& source, bool deep)
{
    return deep ? document.append_copy(source) : append_shallow(document, source);
}

pugi::xml_node append_copy_to_node(pugi::xml_node parent, const pugi::xml_node& source, bool deep)
{
    return deep ? parent.append_copy(source) : append_shallow(parent, source);
}

shared_document create_document() { return std::make_shared<pugi::xml_document>(); }

shared_document clone_document(const pugi::xml_node& node)
{
    shared_document document = create_document();
    // Copies the children of the node, not the node itself: a document is cloned whole, while an
    // element yields a document with just its content.
    copy_children(*document, node, true);
    return document;
}

shared_document clone_shared_document(const shared_document& document)
{
    // A null pointer gives a new empty document, so the result can be used without a test.
    if (!document)
        return create_document();
    return clone_document(*document);
}

std::string document_to_string(const pugi::xml_document& document, bool indent)
{
    std::ostringstream out;
    // For output, encoding_auto means UTF-8. Saving a document also writes an XML declaration when
    // it has none, which printing a node in node_to_string does not.
    document.save(out, indent_text(indent), print_flags(indent), pugi::encoding_auto);
    return out.str();
}

std::string shared_document_to_string(const shared_document& document, bool indent)
{
    return document ? document_to_string(*document, indent) : std::string();
}

std::string node_to_string(const pugi::xml_node& node, bool indent)
{
    std::ostringstream out;
    node.print(out, indent_text(indent), print_flags(indent), pugi::encoding_auto, 0);
    return out.str();
}

bool save_file(const pugi::xml_document& document, const std::string& path, bool indent)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    document.save(file, indent_text(indent), print_flags(indent), pugi::encoding_auto);
    // Closing writes out what is still buffered, so an error such as a full disk may show only
    // here; the state is therefore read after it.
    file.close();
    return !file.fail();
}

namespace Traversal::special {

bool XmlTreeWalker::begin(pugi::xml_node&) { return true; }
bool XmlTreeWalker::leave(pugi::xml_node&) { return true; }
bool XmlTreeWalker::end(pugi::xml_node&) { return true; }

TreeWalker::TreeWalker(unsigned mask, Callback enter, Callback leaveCallback)
    : m_mask(mask), m_enter(std::move(enter)), m_leave(std::move(leaveCallback))
{
}

bool TreeWalker::selected(const pugi::xml_node& node) const
{
    // Bit kind - 1 of the mask stands for a node type: an element, type 2, needs the mask bit 2
    // and a text node, type 3, the bit 4. A null node, type 0, is not selected.
    const int kind = static_cast<int>(node.type());
    return kind > 0 && (m_mask & (1u << (kind - 1))) != 0;
}

bool TreeWalker::begin(pugi::xml_node& node)
{
    if (m_enter && selected(node))
        m_enter(node);
    return true;
}

// Returns true whatever the callback does, so callbacks cannot stop the walk; a walker that wants
// to stop derives from XmlTreeWalker and returns false.
bool TreeWalker::for_each(pugi::xml_node& node)
{
    if (m_enter && selected(node))
        m_enter(node);
    return true;
}

bool TreeWalker::leave(pugi::xml_node& node)
{
    if (m_leave && selected(node))
        m_leave(node);
    return true;
}

bool TreeWalker::end(pugi::xml_node&) { return true; }

} // namespace Traversal::special

bool traverse(pugi::xml_node root, Traversal::special::XmlTreeWalker& walker)
{
    // The root counts as depth -1, so its children are reported at depth 0 and theirs at 1. A hook
    // that returns false ends the walk at once, without the call of end.
    walker.depth = -1;
    if (!walker.begin(root))
        return false;
    pugi::xml_node current = root.first_child();
    if (current) {
        ++walker.depth;
        do {
            if (!walker.for_each(current))
                return false;
            // Children come before siblings. The walk follows the links of the nodes instead of
            // recursing, so deep documents take no extra stack.
            if (current.first_child()) {
                ++walker.depth;
                current = current.first_child();
            } else if (current.next_sibling()) {
                if (!walker.leave(current))
                    return false;
                current = current.next_sibling();
            } else {
                // Climbs to the nearest ancestor with a next sibling, or to the root. Reaching the
                // root ends the walk even if it has siblings of its own, so nothing outside its
                // subtree is visited.
                while (!current.next_sibling() && current != root && current.parent()) {
                    --walker.depth;
                    if (!walker.leave(current))
                        return false;
                    current = current.parent();
                }
                if (current != root)
                    current = current.next_sibling();
            }
        } while (current && current != root);
    }
    return walker.end(root);
}

} // namespace xpugi
