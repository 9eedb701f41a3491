#pragma once
// Owner of the TEDS template parser: created at start, its templates are
// loaded once by Init from the folder "TDL" of the listing archive; every
// later decoding and encoding of a sensor's TEDS uses its parser.

#include "TEDSParser.h"
#include "uni_singleton.h"

#include <cstdint>
#include <functional>
#include <string>

class OrvanTEDSParserMgr : public uni::Singleton<OrvanTEDSParserMgr> {
public:
    // Reads a template file's text by name; a result code, 0 on success.
    using Extractor = std::function<int32_t(const std::string& fileName, std::string& text)>;

    OrvanTEDSParserMgr() = default;

    // Loads "default.tdl", "vantsoft.tdl", "legacy.tdl" and "power.tdl" from
    // the listing archive beside the library; a file that cannot be
    // extracted or yields no template is logged (level 4) and skipped.
    void Init();
    // The same with the files read through extract.
    void LoadTemplates(const Extractor& extract);

    teds::TEDSParser& parser() { return m_parser; }
    const teds::TEDSParser& parser() const { return m_parser; }

    // The loaded template of (manufacturer, template number), or none.
    const teds::tdl::Template* findTemplate(uint32_t manufacturerId, uint32_t templateId) const
    {
        return m_parser.findTemplate(manufacturerId, templateId);
    }

private:
    teds::TEDSParser m_parser;
};

namespace teds {

// The first enumeration property of that name anywhere in tmpl, or none;
// its itemText gives the text of a value.
const tdl::nodes::EnumProperty* FindEnumProperty(const tdl::Template& tmpl, const std::string& name);

} // namespace teds
