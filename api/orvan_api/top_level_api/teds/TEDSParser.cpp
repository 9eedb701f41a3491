/*
 * Keeps a registry of templates and uses it to turn sensor images into descriptions and back.
 * Template texts have to be loaded first, since a template descriptor can only be decoded or
 * encoded once the registry knows its template. Both directions handle the Basic TEDS first and
 * then walk a chain of descriptors, each opened by a 2-bit selector that tells whose template
 * follows. Decoding and encoding are const and leave the registry as loading built it.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "TEDSParser.h"

#include "TdlParser.h"
#include "logging.h"

#include <new>
#include <stdexcept>

namespace teds {

size_t TEDSParser::loadTemplateFile(std::string_view text)
{
    ORVAN_LOG_SCOPE("teds::TEDSParser::loadTemplateFile", "");
    tdl::TdlParseResult result;
    try {
        // Whatever the parse completed is used, also after a syntax error.
        tdl::ParseTdlText(text, result);
    } catch (const std::bad_alloc&) {
        ORVAN_LOG(LOG_LEVEL_ERROR, "Out of memory while parsing a template file");
        // Registration starts only after the parse has returned, so nothing from this text is in
        // the registry here.
        return 0;
    }
    // Refusal covers the whole text: templates completed before the offending number are dropped
    // too.
    if (result.refused) {
        ORVAN_LOG(LOG_LEVEL_DEBUG, "Template file refused: a number, case index or bit count is out of range");
        return 0;
    }
    size_t count = 0;
    for (auto& tmpl : result.completed) {
        // Units are resolved only once the enums are, but the template is offered to the registry
        // either way.
        if (tmpl->resolveEnums(nullptr))
            tmpl->resolveUnits(nullptr);
        if (m_registry.registerTemplate(tmpl))
            ++count;
    }
    return count;
}

void TEDSParser::decodeTEDS(const std::vector<uint8_t>& image, std::ostream* dump,
                            TEDSDescription& description) const
{
    if (image.empty())
        return;
    BitReader reader(image.data(), image.size());
    // Set for every non-empty image, whichever layout is chosen below; encodeTEDS accepts this
    // value.
    description.TedsVersion = 2;
    readBasicTEDS(reader, chooseBasicTEDSLayout(image.data(), image.size()), description);
    if (dump)
        *dump << "Basic TEDS: Mfgr " << description.Manufacturer << "; Model " << description.Model << "-"
              << description.VersionLetter << "-" << description.VersionNumber << "; Serial "
              << description.Serial << "\n";

    // The Basic TEDS has moved the reader to the first selector. Each pass consumes at least those
    // 2 bits, so the loop ends with the image.
    while (reader.hasMore()) {
        const auto selector = static_cast<unsigned>(reader.readBits(2));
        if (dump)
            *dump << "Next Descriptor = " << selector << "\n";
        TEDSTemplateInstance instance;
        bool decoded = false;
        switch (selector) {
        case 0:
        case 1: {
            if (dump)
                *dump << (selector == 0 ? "Next: IEEE template\n" : "Next: Manufacturer template\n");
            // Manufacturer 0 stands for the standard templates here, and encodeTEDS maps it back
            // to selector 0.
            const uint32_t manufacturer = selector == 0 ? 0 : description.Manufacturer;
            decoded = m_registry.decode(reader, manufacturer, instance);
            // The dump is written before the result is checked, so it also shows what a failed
            // decode left in the instance.
            if (dump) {
                *dump << "  Template ID: " << instance.templateIdText() << "\n";
                instance.dump(*dump, "% ");
            }
            break;
        }
        case 2: {
            if (dump)
                *dump << "Next: User or different manufacturer template\n";
            const ManufacturerUse use = manufacturerUse(static_cast<uint32_t>(reader.readBits(14)));
            if (dump)
                *dump << "  Use: " << use.useCode << " (mfgr=" << use.manufacturerId << ")\n";
            // With a non-zero use code no template follows: the descriptor is just 2 + 14 bits,
            // and the next selector comes right after it.
            if (use.useCode != 0)
                continue;
            decoded = m_registry.decode(reader, use.manufacturerId, instance);
            break;
        }
        default: {
            // The dump shows the inverse of this bit: a 0 in the image is printed as "Freeform?
            // 1".
            const unsigned freeform = reader.readBit();
            if (dump)
                *dump << "Next: Extended (Freeform? " << (freeform == 0 ? 1 : 0) << ")\n";
            return;
        }
        }
        // Nothing after an unknown template can be interpreted.
        if (!decoded)
            return;
        // Appended only after a complete decode. The list is not cleared first, so a description
        // used again keeps its earlier templates.
        description.templates.push_back(std::move(instance));
    }
}

std::vector<uint8_t> TEDSParser::encodeTEDS(const TEDSDescription& description, size_t capacity) const
{
    if (description.TedsVersion != 1 && description.TedsVersion != 2)
        throw std::runtime_error("Unsupported TEDS version");
    BitWriter writer(capacity);
    writeBasicTEDS(writer, description);
    for (const TEDSTemplateInstance& instance : description.templates) {
        if (!writer.canWrite())
            break;
        uint32_t manufacturer = instance.manufacturerId();
        // Tested before the comparison with the sensor's manufacturer, so a description whose
        // Manufacturer is 0 still writes its standard templates under selector 0.
        if (manufacturer == 0) {
            writer.writeBits(2, 0);
        } else if (manufacturer == description.Manufacturer) {
            writer.writeBits(2, 1);
        } else {
            writer.writeBits(2, 2);
            writer.writeBits(14, manufacturer);
            const ManufacturerUse use = manufacturerUse(manufacturer);
            // Mirrors decodeTEDS: such a descriptor ends after its 14 bits, and the instance's
            // properties are not written.
            if (use.useCode != 0)
                continue;
            manufacturer = use.manufacturerId;
        }
        if (!m_registry.encode(writer, manufacturer, instance)) {
            // A full image drops the bits that do not fit; any other failure
            // is the instance's.
            if (!writer.canWrite())
                break;
            throw std::runtime_error("Invalid template");
        }
    }
    // Selector 3 ends the chain, so decodeTEDS does not take the bytes after it for descriptors.
    // The set bit is the one it prints as "Freeform? 0". In a full image these 3 bits are dropped.
    writer.writeBits(2, 3);
    writer.writeBit(true);
    return std::vector<uint8_t>(writer.data(), writer.end());
}

} // namespace teds
