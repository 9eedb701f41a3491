#pragma once
// The explorer's thin layer over pugixml: trimmed text and attribute access,
// XPath shortcuts, child lookup, serialisation to strings, an element handle
// that refuses other node types, and tree walkers that hand the nodes of a
// subtree to a callback, optionally asking a node filter first.
//
// The device API carries a helper layer of the same namespace name inside
// its own library. This one lives in the inline namespace xpugi::app, so its
// symbols never meet the device API's even where both are linked.

#include <pugixml.hpp>

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

namespace xpugi {
inline namespace app {

namespace Traversal {

// Bit (t - 1) of a mask selects the nodes of pugixml type t.
enum : uint32_t {
    MASK_DOCUMENT = 0x01,
    MASK_ELEMENT = 0x02,
    MASK_PCDATA = 0x04,
    MASK_CDATA = 0x08,
    MASK_COMMENT = 0x10,
    MASK_PI = 0x20,
    MASK_DECLARATION = 0x40,
    MASK_DOCTYPE = 0x80,
};

// Whether the node's type is selected by the mask (an empty node never is).
bool matches(const pugi::xml_node& node, uint32_t mask);

using Callback = std::function<void(pugi::xml_node&)>;

// Hands every descendant whose type the mask selects to the callback.
class TreeWalker : public pugi::xml_tree_walker {
public:
    TreeWalker(uint32_t mask, Callback callback);
    ~TreeWalker() override = default;
    bool for_each(pugi::xml_node& node) override;

protected:
    uint32_t m_mask;
    Callback m_callback;
};

class NodeFilter {
public:
    enum : int32_t { FILTER_ACCEPT = 1, FILTER_SKIP = 3 };
    virtual ~NodeFilter() = default;
    // FILTER_ACCEPT, FILTER_SKIP, or any other value to end the walk.
    virtual int32_t acceptNode(const pugi::xml_node& node) = 0;
};

// Like TreeWalker, but each selected node is first put to the filter: it is
// handed to the callback when accepted, passed over when skipped (its
// descendants are still visited), and any other verdict ends the walk.
class FilterTreeWalker : public TreeWalker {
public:
    FilterTreeWalker(uint32_t mask, NodeFilter* filter, Callback callback);
    bool for_each(pugi::xml_node& node) override;

private:
    NodeFilter* m_filter; // not owned
};

} // namespace Traversal

class xml_element_exception : public std::exception {
public:
    explicit xml_element_exception(std::string message) : m_message(std::move(message)) {}
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

// A node that is either empty or an element.
class xml_element {
public:
    // Throws xml_element_exception("Invalid node type") for other nodes.
    explicit xml_element(const pugi::xml_node& node);
    const pugi::xml_node& node() const { return m_node; }
    explicit operator bool() const { return !m_node.empty(); }

private:
    pugi::xml_node m_node;
};

// Texts, trimmed of leading and trailing white space.
std::string trim(const std::string& text);
// An element's direct character-data children joined; a character-data,
// CDATA, comment or processing-instruction node's value; else empty.
std::string get_text(const pugi::xml_node& node);
std::string get_attribute_text(const pugi::xml_attribute& attribute);
std::string get_xpath_text(const pugi::xpath_node& result);

// Attribute values as they stand; empty when missing.
std::string get_attribute(const pugi::xml_node& node, const char* name);
std::string get_attribute_string(const pugi::xml_node& node, const std::string& name);
bool has_attribute(const pugi::xml_node& node, const char* name);

// An empty text changes nothing; an element's children give way to one
// character-data child holding the text.
void set_text(pugi::xml_node node, const std::string& text);
void remove_children(pugi::xml_node node);

// XPath queries below the node; an empty or invalid query finds nothing.
pugi::xpath_node_set select_nodes(const pugi::xml_node& node, const char* xpath);
pugi::xpath_node select_node(const pugi::xml_node& node, const char* xpath);
pugi::xml_node select_element(const pugi::xml_node& node, const char* xpath);
// The first child whose name equals the name byte for byte.
pugi::xml_node find_child(const pugi::xml_node& node, const char* name);

// The node and its subtree, indented with one tab per level or raw.
std::string to_string(const pugi::xml_node& node, bool indent);
std::string document_to_string(const pugi::xml_document& document, bool indent);

} // namespace app
} // namespace xpugi
