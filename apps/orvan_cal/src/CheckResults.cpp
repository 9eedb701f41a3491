#include "CheckResults.h"

#include "xpugi/xpugi.h"

#include <cctype>

namespace {

// Letter by letter in the program's locale.
std::string upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

bool CheckResults::parse(const std::string& xml)
{
    pugi::xml_document document;
    if (!document.load_buffer(xml.data(), xml.size()))
        return false;
    for (const pugi::xml_node& node : document.children()) {
        if (node.type() != pugi::node_element)
            continue;
        const xpugi::xml_element board(node);
        if (!xpugi::has_attribute(board.node(), "BrdName") || !xpugi::has_attribute(board.node(), "Passed"))
            return false;
        m_results[upper(xpugi::get_attribute(board.node(), "BrdName"))] = xpugi::get_attribute(board.node(), "Passed");
    }
    const pugi::xml_node last = document.last_child();
    if (last) {
        for (const pugi::xml_node& check : last.children("Check"))
            m_results[upper(xpugi::get_attribute(check, "Target"))] = xpugi::get_attribute(check, "Passed");
    }
    return true;
}

std::string CheckResults::get(const std::string& key) const
{
    const auto it = m_results.find(upper(key));
    return it == m_results.end() ? std::string("empty") : it->second;
}

void CheckResults::clear() { m_results.clear(); }
