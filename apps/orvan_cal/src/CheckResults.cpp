#include "CheckResults.h"

#include "xpugi/xpugi.h"

#include <cctype>
#include <cstring>

namespace {

// Letter by letter in the program's locale.
std::string upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The root of the device API's summary document, as opposed to a board
// element that stands at the top itself.
bool isSummaryRoot(const pugi::xml_node& node)
{
    return std::strcmp(node.name(), "HardwareCheck") == 0 && !xpugi::has_attribute(node, "BrdName");
}

} // namespace

bool CheckResults::parse(const std::string& xml)
{
    pugi::xml_document document;
    if (!document.load_buffer(xml.data(), xml.size()))
        return false;
    // A board's verdict; false when the element lacks one of its attributes.
    const auto addBoard = [this](const pugi::xml_node& board) {
        if (!xpugi::has_attribute(board, "BrdName") || !xpugi::has_attribute(board, "Passed"))
            return false;
        m_results[upper(xpugi::get_attribute(board, "BrdName"))] = xpugi::get_attribute(board, "Passed");
        return true;
    };
    // A missing attribute of a check counts as empty text.
    const auto addChecks = [this](const pugi::xml_node& board) {
        for (const pugi::xml_node& check : board.children("Check"))
            m_results[upper(xpugi::get_attribute(check, "Target"))] = xpugi::get_attribute(check, "Passed");
    };
    for (const pugi::xml_node& node : document.children()) {
        if (node.type() != pugi::node_element)
            continue;
        if (!isSummaryRoot(node)) {
            if (!addBoard(node))
                return false;
            continue;
        }
        bool anyBoard = false;
        for (const pugi::xml_node& board : node.children()) {
            if (board.type() != pugi::node_element)
                continue;
            if (!addBoard(board))
                return false;
            addChecks(board);
            anyBoard = true;
        }
        // A summary without a board (a run still in progress, no board
        // selected) carries no verdict.
        if (!anyBoard)
            return false;
    }
    const pugi::xml_node last = document.last_child();
    if (last && !isSummaryRoot(last))
        addChecks(last);
    return true;
}

std::string CheckResults::get(const std::string& key) const
{
    const auto it = m_results.find(upper(key));
    return it == m_results.end() ? std::string("empty") : it->second;
}

void CheckResults::clear() { m_results.clear(); }
