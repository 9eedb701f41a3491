#pragma once
// A thin layer over pugixml that the whole library uses to hold and walk its
// XML documents: an element handle that refuses other node kinds, text
// readers that trim white space, setters that create what is missing, copy
// and replace operations, XPath given as strings, printing with fixed
// formatting, and a visitor walk with enter and leave events.

#include <pugixml.hpp>

#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace xpugi {

using shared_document = std::shared_ptr<pugi::xml_document>;

// Raised by xml_element for a node that is neither an element nor null.
class xml_element_exception : public std::exception {
public:
    explicit xml_element_exception(std::string message) : m_message(std::move(message)) {}
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

// A node handle that refers to an element or to nothing.
class xml_element : public pugi::xml_node {
public:
    xml_element() = default;
    xml_element(const pugi::xml_node& node);  // throws xml_element_exception "Invalid node type"
};

// Reading. Null nodes and attributes give "".
std::string name_of(const pugi::xml_node& node);
std::string get_attribute(const pugi::xml_node& node, const std::string& name);  // untrimmed
std::string value_of(const pugi::xml_attribute& attribute);                       // trimmed
std::string attribute_value(const pugi::xml_attribute& attribute);                // same as value_of
// All plain and CDATA text anywhere below an element, in document order, trimmed.
std::string node_text(const pugi::xml_node& node);
// Only the element's own direct plain-text children (or a text, comment or
// processing-instruction node's value), trimmed.
std::string node_value(const pugi::xml_node& node);
std::string xpath_text(const pugi::xpath_node& node);
std::string xpath_value(const pugi::xpath_node& node);
bool has_attribute(const pugi::xml_node& node, const std::string& name);
bool has_attributes(const pugi::xml_node& node);
bool has_children(const pugi::xml_node& node);

// XPath without variables; an invalid query raises pugi::xpath_exception.
pugi::xpath_node_set select_nodes(const pugi::xml_node& node, const std::string& query);
pugi::xpath_node select_node(const pugi::xml_node& node, const std::string& query);
pugi::xpath_node select_node_from(const pugi::xpath_node& node, const std::string& query);

// Writing.
// An element's children are replaced by one text child; a text, CDATA,
// comment or processing-instruction node gets the value. An empty text
// stores nothing. True when stored.
bool set_text(pugi::xml_node node, const std::string& text);
bool set_attribute(pugi::xml_node node, const std::string& name, const std::string& value);
bool write_attribute(pugi::xml_node node, const std::string& name, const std::string& value);
bool add_attribute(pugi::xml_node node, const std::string& name, const std::string& value);
bool set_value(pugi::xml_attribute attribute, const std::string& value);
xml_element append_element(pugi::xml_node parent, const std::string& name);
void remove_children(pugi::xml_node node);
// Inserts a deep copy of source before old and removes old; null (and old
// kept) when the parent is null or the copy fails.
pugi::xml_node replace_child(pugi::xml_node parent, const pugi::xml_node& source, pugi::xml_node old);
xml_element replace_child_element(pugi::xml_node parent, const pugi::xml_node& source, pugi::xml_node old);

// Copying. Shallow copies keep only the name and the attributes.
void copy_children(pugi::xml_node destination, const pugi::xml_node& source, bool deep);
pugi::xml_node append_copy_to_document(pugi::xml_document& document, const pugi::xml_node& source, bool deep);
pugi::xml_node append_copy_to_node(pugi::xml_node parent, const pugi::xml_node& source, bool deep);
shared_document create_document();
shared_document clone_document(const pugi::xml_node& node);
shared_document clone_shared_document(const shared_document& document);

// Printing: indented with one tab per level, or raw on one line.
std::string document_to_string(const pugi::xml_document& document, bool indent);
std::string shared_document_to_string(const shared_document& document, bool indent);
std::string node_to_string(const pugi::xml_node& node, bool indent);
// Writes the document to the file (truncating it); false when the file
// cannot be opened or written completely.
bool save_file(const pugi::xml_document& document, const std::string& path, bool indent);

namespace Traversal::special {

// Visitor of traverse. depth is -1 while the root is visited, 0 for its
// children, one more per level below. Returning false stops the walk.
class XmlTreeWalker {
public:
    virtual ~XmlTreeWalker() = default;
    virtual bool begin(pugi::xml_node& node);
    virtual bool for_each(pugi::xml_node& node) = 0;
    virtual bool leave(pugi::xml_node& node);
    virtual bool end(pugi::xml_node& node);

    int depth = 0;
};

// Turns the walk's events into two callbacks, for the node kinds whose bit
// (1 << (kind - 1)) is in the mask; always walks the whole subtree.
class TreeWalker : public XmlTreeWalker {
public:
    using Callback = std::function<void(pugi::xml_node&)>;
    TreeWalker(unsigned mask, Callback enter, Callback leaveCallback);

    bool begin(pugi::xml_node& node) override;
    bool for_each(pugi::xml_node& node) override;
    bool leave(pugi::xml_node& node) override;
    bool end(pugi::xml_node& node) override;

private:
    bool selected(const pugi::xml_node& node) const;

    unsigned m_mask;
    Callback m_enter;
    Callback m_leave;
};

} // namespace Traversal::special

bool traverse(pugi::xml_node root, Traversal::special::XmlTreeWalker& walker);

} // namespace xpugi
