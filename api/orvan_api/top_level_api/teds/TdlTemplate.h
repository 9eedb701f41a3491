#pragma once
// One parsed TEDS template: its header and the tree of nodes it owns, with
// the walks over the whole tree.

#include "TdlNodes.h"

#include <string>
#include <vector>

namespace teds::tdl {

class Template {
public:
    enum class Kind { Abstract, Enum, EnumProperty, PhysicalUnit, Property };

    void setHeader(uint32_t manufacturerId, uint32_t templateId, std::string title, uint32_t idWidth);
    void addNode(std::unique_ptr<nodes::Node> node) { m_nodes.push_back(std::move(node)); }
    // Deletes every node and empties the title.
    void clear();

    uint32_t manufacturerId() const { return m_manufacturerId; }
    uint32_t templateId() const { return m_templateId; }
    uint32_t idWidth() const { return m_idWidth; }
    const std::string& title() const { return m_title; }
    int tdlVersion() const { return m_tdlVersion; }
    void setTdlVersion(int version) { m_tdlVersion = version; }
    const nodes::NodeList& nodes() const { return m_nodes; }

    // Appends the records of every top-level node to the instance; false at
    // the first node that fails (its records are dropped).
    bool decode(BitStream& reader, TEDSTemplateInstance& instance) const;
    // Writes the instance's records, each through its node.
    bool encodeInstance(BitStream& writer, const TEDSTemplateInstance& instance) const;

    // The nodes of one kind, breadth first through arrays and cases.
    std::vector<const nodes::Node*> collectNodes(Kind kind) const;
    std::string abstractText() const;

    // Bind every EnumProperty to its enumeration / every Property with a unit
    // name to its unit; one message per failure.
    bool resolveEnums(std::vector<std::string>* messages);
    bool resolveUnits(std::vector<std::string>* messages);

private:
    uint32_t m_manufacturerId = 0;
    uint32_t m_idWidth = 0;
    uint32_t m_templateId = 0;
    std::string m_title;
    int m_tdlVersion = 0;
    nodes::NodeList m_nodes;
};

} // namespace teds::tdl
