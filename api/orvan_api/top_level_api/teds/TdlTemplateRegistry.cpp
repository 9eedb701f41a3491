/*
 * Keeps templates grouped by manufacturer and uses a group's id width to read or write the
 * template id that precedes the template's data. The templates have to be registered first, since
 * decode() and encode() refuse a manufacturer without a group.
 */
#include "TdlTemplateRegistry.h"

namespace teds {

const TdlTemplateRegistry::Group* TdlTemplateRegistry::group(uint32_t manufacturerId) const
{
    for (const Group& g : m_groups)
        if (g.manufacturerId == manufacturerId)
            return &g;
    return nullptr;
}

bool TdlTemplateRegistry::registerTemplate(std::unique_ptr<tdl::Template>& tmpl)
{
    if (!tmpl)
        return false;
    auto* g = const_cast<Group*>(group(tmpl->manufacturerId()));
    if (!g)
        g = &m_groups.emplace_back(Group{tmpl->manufacturerId(), tmpl->idWidth(), {}});
    // The first template of a manufacturer fixes the width for its group: after one of 8 bits, one
    // of 12 is refused. On refusal the caller keeps ownership, on success its pointer is left
    // null.
    if (g->idWidth != tmpl->idWidth())
        return false;
    g->templates.push_back(std::move(tmpl));
    return true;
}

const tdl::Template* TdlTemplateRegistry::find(uint32_t manufacturerId, uint32_t templateId) const
{
    if (const Group* g = group(manufacturerId))
        for (const auto& t : g->templates)
            if (t->templateId() == templateId)
                return t.get();
    return nullptr;
}

bool TdlTemplateRegistry::decode(BitStream& reader, uint32_t manufacturerId, TEDSTemplateInstance& instance) const
{
    const Group* g = group(manufacturerId);
    if (!g || g->idWidth == 0)
        return false;
    const auto templateId = static_cast<uint32_t>(reader.readBits(g->idWidth));
    const tdl::Template* tmpl = find(manufacturerId, templateId);
    // Set before the template is checked, so after an unknown id the instance still tells which id
    // was read.
    instance.init(manufacturerId, templateId, tmpl);
    return tmpl && tmpl->decode(reader, instance);
}

bool TdlTemplateRegistry::encode(BitStream& writer, uint32_t manufacturerId,
                                 const TEDSTemplateInstance& instance) const
{
    const Group* g = group(manufacturerId);
    if (!g || g->idWidth == 0)
        return false;
    if (!writer.writeBits(g->idWidth, instance.templateId()))
        return false;
    // The instance's own template takes precedence over the lookup by id. The id bits are already
    // written when either step fails.
    const tdl::Template* tmpl = instance.getTemplate();
    if (!tmpl)
        tmpl = find(manufacturerId, instance.templateId());
    return tmpl && tmpl->encodeInstance(writer, instance);
}

} // namespace teds
