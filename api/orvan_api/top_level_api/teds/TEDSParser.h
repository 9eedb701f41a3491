#pragma once
// The TEDS parser: loads template files into its registry and decodes a
// sensor's TEDS image against them into a TEDSDescription (optionally with
// a readable dump), or encodes a description back into an image.
//
// A TEDS image is the Basic TEDS followed by descriptors: a 2-bit selector
// (0 standard template, 1 template of the sensor's manufacturer, 2 a
// template of a manufacturer named in 14 bits, 3 extended data, which ends
// the chain), then the template ID and the template's fields.

#include "TEDSDescription.h"
#include "TdlTemplateRegistry.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string_view>
#include <vector>

namespace teds {

class TEDSParser {
public:
    // Parses the text of one template file and registers its templates;
    // the number registered (0 when none, also for a refused file).
    size_t loadTemplateFile(std::string_view text);

    // Decodes image into description (untouched for an empty image). Reads
    // nothing past the image: missing bytes read as 0. Stops at the first
    // descriptor whose template is not known; what was decoded before stays.
    void decodeTEDS(const std::vector<uint8_t>& image, std::ostream* dump, TEDSDescription& description) const;

    // Exactly capacity bytes; bits beyond it are dropped. Throws
    // std::runtime_error "Unsupported TEDS version" for a TedsVersion other
    // than 1 or 2 and "Invalid template" for an instance that cannot be
    // written.
    std::vector<uint8_t> encodeTEDS(const TEDSDescription& description, size_t capacity) const;

    // The first registered template of (manufacturer, template ID).
    const tdl::Template* findTemplate(uint32_t manufacturerId, uint32_t templateId) const
    {
        return m_registry.find(manufacturerId, templateId);
    }

private:
    TdlTemplateRegistry m_registry;
};

} // namespace teds
