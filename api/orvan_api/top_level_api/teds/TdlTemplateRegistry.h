#pragma once
// Every loaded template, grouped by manufacturer id; each group fixes the
// width of its template IDs in a TEDS.

#include "TdlTemplate.h"

#include <memory>
#include <vector>

namespace teds {

class TdlTemplateRegistry {
public:
    // Takes the template on success; refused (and left with the caller) when
    // its ID width differs from the width of its manufacturer's group.
    bool registerTemplate(std::unique_ptr<tdl::Template>& tmpl);
    // The first template of that manufacturer with that ID.
    const tdl::Template* find(uint32_t manufacturerId, uint32_t templateId) const;

    // Reads the template ID and decodes the template's part of the stream.
    bool decode(BitStream& reader, uint32_t manufacturerId, TEDSTemplateInstance& instance) const;
    // Writes the instance's template ID and its records.
    bool encode(BitStream& writer, uint32_t manufacturerId, const TEDSTemplateInstance& instance) const;

private:
    struct Group {
        uint32_t manufacturerId;
        uint32_t idWidth;
        std::vector<std::unique_ptr<tdl::Template>> templates;
    };
    const Group* group(uint32_t manufacturerId) const;

    std::vector<Group> m_groups;
};

} // namespace teds
