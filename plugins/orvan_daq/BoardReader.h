#pragma once
// The property-document readers' access to a document (shared by the board
// and channel capability readers).

#include <strings.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Orvan_UtilsUnit.h"
#include "XMLSetupUnit.h"

namespace orvan {

// The readers' view of a document: every lookup of a child by name goes
// through an index of that element's children, made once per element,
// since each step through the document's nodes makes a new node object.
class BoardReader {
public:
    explicit BoardReader(TXMLSetup& xml) : xml_(xml) {}

    NodePtr FindNode(const NodePtr& parent, const std::string& name)
    {
        if (!parent)
            return nullptr;
        auto it = index_.find(parent.Get());
        if (it == index_.end()) {
            // The entry keeps parent alive, so its address names it alone.
            Entry entry{parent, {}};
            for (NodePtr child = parent->FirstChild(); child; child = child->NextSibling())
                if (TXMLSetup::IsElementNode(child))
                    entry.children.emplace_back(child->NodeName(), child);
            it = index_.emplace(parent.Get(), std::move(entry)).first;
        }
        for (const auto& [childName, child] : it->second.children)
            if (childName.size() == name.size() && strcasecmp(childName.c_str(), name.c_str()) == 0)
                return child;
        return nullptr;
    }
    // The text of the child name; false when there is none.
    bool ReadText(const NodePtr& parent, const std::string& name, std::string& text)
    {
        const NodePtr child = FindNode(parent, name);
        if (!child)
            return false;
        text = xml_.GetNodeText(child);
        return true;
    }
    void ReadString(const NodePtr& parent, const std::string& name, std::string& value, const std::string& def)
    {
        value = def;
        ReadText(parent, name, value);
    }
    // A decimal integer, or hexadecimal after "$"; def when there is none.
    void ReadInteger(const NodePtr& parent, const std::string& name, int32_t& value, int32_t def)
    {
        value = def;
        std::string text;
        if (!ReadText(parent, name, text))
            return;
        const char* p = text.data();
        const char* end = p + text.size();
        const bool negative = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+'))
            ++p;
        int base = 10;
        if (p < end && *p == '$') {
            base = 16;
            ++p;
        }
        int64_t magnitude = 0;
        const auto result = std::from_chars(p, end, magnitude, base);
        if (p == end || result.ec != std::errc() || result.ptr != end)
            return;
        const int64_t v = negative ? -magnitude : magnitude;
        if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
            value = static_cast<int32_t>(v);
    }
    // A number with "." or "," as separator, "INF" and "-INF"; def when there is none.
    void ReadDouble(const NodePtr& parent, const std::string& name, double& value, double def)
    {
        value = def;
        std::string text;
        if (!ReadText(parent, name, text))
            return;
        if (text == "INF" || text == "-INF") {
            value = text[0] == '-' ? -std::numeric_limits<double>::infinity()
                                   : std::numeric_limits<double>::infinity();
            return;
        }
        for (char& c : text)
            if (c == ',')
                c = '.';
        const char* p = text.data();
        if (!text.empty() && *p == '+')
            ++p;
        double parsed = 0;
        const auto result = std::from_chars(p, text.data() + text.size(), parsed);
        if (p != text.data() + text.size() && result.ec == std::errc() && result.ptr == text.data() + text.size())
            value = parsed;
    }
    std::string ReadNodePropStr(const NodePtr& n, const std::string& a, const std::string& d) const
    {
        return xml_.ReadNodePropStr(n, a, d);
    }
    int32_t ReadNodePropInt(const NodePtr& n, const std::string& a, int32_t d) const
    {
        return xml_.ReadNodePropInt(n, a, d);
    }
    double ReadNodePropDouble(const NodePtr& n, const std::string& a, double d) const
    {
        return xml_.ReadNodePropDouble(n, a, d);
    }

private:
    struct Entry {
        NodePtr parent;
        std::vector<std::pair<std::string, NodePtr>> children;
    };
    TXMLSetup& xml_;
    std::unordered_map<const dom::IDOMNode*, Entry> index_;
};

inline bool SameTextCI(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

inline std::string Id(int32_t n) { return "ID" + std::to_string(n); }

inline int32_t ChildInt(BoardReader& xml, const NodePtr& node, const std::string& name, int32_t def)
{
    int32_t value = def;
    xml.ReadInteger(node, name, value, def);
    return value;
}

inline double ChildDouble(BoardReader& xml, const NodePtr& node, const std::string& name, double def)
{
    double value = def;
    xml.ReadDouble(node, name, value, def);
    return value;
}

inline std::string ChildText(BoardReader& xml, const NodePtr& node, const std::string& name, const std::string& def = "")
{
    std::string value;
    xml.ReadString(node, name, value, def);
    return value;
}

// A list element's entry count and default position (-1: none).
inline int32_t CountOf(BoardReader& xml, const NodePtr& node) { return xml.ReadNodePropInt(node, "Count", 0); }
inline int32_t DefaultOf(BoardReader& xml, const NodePtr& node) { return xml.ReadNodePropInt(node, "Default", -1); }

// A unit factor that falls back to 1 for a unit of no known family.
inline double FactorTo(const std::string& from, const std::string& to)
{
    const double f = UnitFactor(from, to);
    return f > 0 ? f : 1;
}

}  // namespace orvan
