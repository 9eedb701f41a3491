#include "xpugi/xpugi.h"

#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

namespace xpugi {
inline namespace app {

namespace {

constexpr const char* kWhiteSpace = " \t\n\r\f\v";

bool holdsValue(pugi::xml_node_type type)
{
    return type == pugi::node_pcdata || type == pugi::node_cdata || type == pugi::node_comment ||
           type == pugi::node_pi;
}

} // namespace

namespace Traversal {

bool matches(const pugi::xml_node& node, uint32_t mask)
{
    const int type = static_cast<int>(node.type());
    return type >= 1 && type <= 32 && (mask >> (type - 1)) & 1u;
}

TreeWalker::TreeWalker(uint32_t mask, Callback callback) : m_mask(mask), m_callback(std::move(callback)) {}

bool TreeWalker::for_each(pugi::xml_node& node)
{
    if (matches(node, m_mask) && m_callback)
        m_callback(node);
    return true;
}

FilterTreeWalker::FilterTreeWalker(uint32_t mask, NodeFilter* filter, Callback callback)
    : TreeWalker(mask, std::move(callback)), m_filter(filter)
{
}

bool FilterTreeWalker::for_each(pugi::xml_node& node)
{
    if (!matches(node, m_mask))
        return true;
    // Without a filter every selected node counts as accepted.
    const int32_t verdict = m_filter ? m_filter->acceptNode(node) : int32_t{NodeFilter::FILTER_ACCEPT};
    if (verdict == NodeFilter::FILTER_ACCEPT) {
        if (m_callback)
            m_callback(node);
        return true;
    }
    return verdict == NodeFilter::FILTER_SKIP;
}

} // namespace Traversal

xml_element::xml_element(const pugi::xml_node& node) : m_node(node)
{
    if (!node.empty() && node.type() != pugi::node_element)
        throw xml_element_exception("Invalid node type");
}

std::string trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(kWhiteSpace);
    return text.substr(first, last - first + 1);
}

std::string get_text(const pugi::xml_node& node)
{
    if (node.type() == pugi::node_element) {
        std::string text;
        for (const pugi::xml_node& child : node.children())
            if (child.type() == pugi::node_pcdata)
                text += child.value();
        return trim(text);
    }
    if (holdsValue(node.type()))
        return trim(node.value());
    return {};
}

std::string get_attribute_text(const pugi::xml_attribute& attribute)
{
    return trim(attribute.value());
}

std::string get_xpath_text(const pugi::xpath_node& result)
{
    if (result.node())
        return get_text(result.node());
    if (result.attribute())
        return get_attribute_text(result.attribute());
    return {};
}

std::string get_attribute(const pugi::xml_node& node, const char* name)
{
    return name ? node.attribute(name).value() : "";
}

std::string get_attribute_string(const pugi::xml_node& node, const std::string& name)
{
    return node.attribute(name.c_str()).value();
}

bool has_attribute(const pugi::xml_node& node, const char* name)
{
    return name && !node.attribute(name).empty();
}

void set_text(pugi::xml_node node, const std::string& text)
{
    if (text.empty())
        return;
    if (node.type() == pugi::node_element) {
        remove_children(node);
        node.append_child(pugi::node_pcdata).set_value(text.c_str());
    } else if (holdsValue(node.type())) {
        node.set_value(text.c_str());
    }
}

void remove_children(pugi::xml_node node)
{
    std::vector<pugi::xml_node> children;
    for (const pugi::xml_node& child : node.children())
        children.push_back(child);
    for (const pugi::xml_node& child : children)
        node.remove_child(child);
}

pugi::xpath_node_set select_nodes(const pugi::xml_node& node, const char* xpath)
{
    if (node.empty() || !xpath || !*xpath)
        return {};
    try {
        return node.select_nodes(xpath);
    } catch (const pugi::xpath_exception&) {
        return {};
    }
}

pugi::xpath_node select_node(const pugi::xml_node& node, const char* xpath)
{
    if (node.empty() || !xpath || !*xpath)
        return {};
    try {
        return node.select_node(xpath);
    } catch (const pugi::xpath_exception&) {
        return {};
    }
}

pugi::xml_node select_element(const pugi::xml_node& node, const char* xpath)
{
    const pugi::xml_node found = select_node(node, xpath).node();
    return found.type() == pugi::node_element ? found : pugi::xml_node();
}

pugi::xml_node find_child(const pugi::xml_node& node, const char* name)
{
    if (!name)
        return {};
    for (const pugi::xml_node& child : node.children())
        if (std::string_view(child.name()) == name)
            return child;
    return {};
}

std::string to_string(const pugi::xml_node& node, bool indent)
{
    std::ostringstream out;
    node.print(out, "\t", indent ? pugi::format_indent : pugi::format_raw);
    return out.str();
}

std::string document_to_string(const pugi::xml_document& document, bool indent)
{
    std::ostringstream out;
    document.save(out, "\t", indent ? pugi::format_indent : pugi::format_raw);
    return out.str();
}

} // namespace app
} // namespace xpugi
