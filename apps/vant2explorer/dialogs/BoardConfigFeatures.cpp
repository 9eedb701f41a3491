#include "BoardConfigFeatures.h"

#include "xpugi/xpugi.h"

#include <cctype>
#include <cstdlib>

namespace {

// "Visible" equal to "false" in any case hides an item or a value.
bool isHidden(const pugi::xml_node& node)
{
    std::string visible = xpugi::get_attribute(node, "Visible");
    for (char& c : visible)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return visible == "false";
}

} // namespace

BoardConfigFeatures::BoardConfigFeatures(const pugi::xml_document& properties, bool showHidden)
    : m_showHidden(showHidden)
{
    readBoardId(properties);
    readFeatures(properties);
}

uint32_t BoardConfigFeatures::parseHex(const std::string& text)
{
    size_t at = 0;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        at = 2;
    uint32_t value = 0;
    for (; at < text.size() && std::isxdigit(static_cast<unsigned char>(text[at])); ++at) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[at])));
        value = value * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    return value;
}

void BoardConfigFeatures::readBoardId(const pugi::xml_document& properties)
{
    m_boardId = 0;
    const pugi::xml_node root = xpugi::select_element(properties, "Properties");
    const std::string text = xpugi::get_attribute(root, "BoardID");
    if (text.empty())
        return;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    m_boardId = static_cast<uint32_t>(std::strtoul(text.c_str() + (hex ? 2 : 0), nullptr, hex ? 16 : 10));
}

void BoardConfigFeatures::readFeatures(const pugi::xml_document& properties)
{
    m_hasFeatures = false;
    m_features.clear();
    if (const pugi::xml_node set = xpugi::select_element(properties, "Properties/BoardInfo/BaseBoard/SelfCal/FeatureSet"))
        m_featureSet = parseHex(xpugi::get_text(set));
    const pugi::xpath_node_set items = xpugi::select_nodes(properties, "Properties/BoardInfo/FeatureList/FeatureItem");
    for (const pugi::xpath_node& found : items) {
        const pugi::xml_node item = found.node();
        if (!m_showHidden && isHidden(item))
            continue;
        BoardConfigFeature feature;
        feature.mask = parseHex(xpugi::get_attribute(item, "Mask"));
        feature.name = xpugi::get_attribute(item, "Name");
        for (const pugi::xml_node value : item.children("FeatureValue")) {
            if (!m_showHidden && isHidden(value))
                continue;
            feature.values.push_back(BoardConfigFeatureValue{feature.mask, parseHex(xpugi::get_attribute(value, "Value")),
                                                             xpugi::trim(xpugi::get_text(value))});
        }
        m_features.push_back(std::move(feature));
    }
    if (!items.empty())
        m_hasFeatures = !m_features.empty();
}

void BoardConfigFeatures::applyValue(const BoardConfigFeatureValue& value)
{
    if ((value.value & ~value.mask) != 0)
        return;
    m_featureSet = (m_featureSet & ~value.mask) | value.value;
}
