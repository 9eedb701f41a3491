/*
 * Fills the one shared parser from a fixed list of template files and looks up enumeration
 * properties in a loaded template. Init only supplies the archive as the source of the texts;
 * LoadTemplates does the work, and a failing file does not stop the ones after it.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "orvan_tedsparser_mgr.h"

#include "ListingArchive.h"
#include "TdlNodes.h"
#include "logging.h"

namespace {

// The order matters for duplicates, since a lookup answers the first template of a manufacturer
// and ID.
constexpr const char* kTemplateFiles[] = {"default.tdl", "vantsoft.tdl", "legacy.tdl", "power.tdl"};

} // namespace

void OrvanTEDSParserMgr::Init()
{
    LoadTemplates([](const std::string& name, std::string& text) {
        return ExtractTedsTemplateFromArchive("TDL", name, text);
    });
}

void OrvanTEDSParserMgr::LoadTemplates(const Extractor& extract)
{
    ORVAN_LOG_SCOPE("OrvanTEDSParserMgr::Init", "");
    for (const char* file : kTemplateFiles) {
        // The record names the file after its text, as an argument would.
        const std::string argument = std::string(" std::string template_filename = '") + file + "',";
        std::string text;
        if (extract(file, text) != 0) {
            ORVAN_LOG(LOG_LEVEL_DEBUG, ("Error extracting TemplateFile " + argument).c_str());
            continue;
        }
        if (m_parser.loadTemplateFile(text) == 0)
            ORVAN_LOG(LOG_LEVEL_DEBUG, ("Error Loading TemplateFile " + argument).c_str());
    }
}

namespace teds {

const tdl::nodes::EnumProperty* FindEnumProperty(const tdl::Template& tmpl, const std::string& name)
{
    for (const tdl::nodes::Node* node : tmpl.collectNodes(tdl::Template::Kind::EnumProperty)) {
        // The cast holds because collectNodes was asked for this one kind of node.
        const auto* property = static_cast<const tdl::nodes::EnumProperty*>(node);
        if (property->name() == name)
            return property;
    }
    return nullptr;
}

} // namespace teds
