#include "orvan_tedsparser_mgr.h"

#include "logging.h"
#include "source_tag.h"

#include <string>

ORVAN_SOURCE_TAG();

void OrvanTEDSParserMgr::Init()
{
    static const char* const kTemplateFiles[] = {"default.tdl", "vantsoft.tdl", "legacy.tdl", "power.tdl"};
    ORVAN_LOG_SCOPE("OrvanTEDSParserMgr::Init", "");
    for (const char* file : kTemplateFiles) {
        // The files come from the "TDL" folder of the listing archive, which
        // this build cannot read yet: every file fails its extraction. The
        // record names the file after its text.
        ORVAN_LOG(LOG_LEVEL_DEBUG,
                  (std::string("Error extracting TemplateFile  std::string template_filename = '") + file + "',")
                      .c_str());
    }
}
