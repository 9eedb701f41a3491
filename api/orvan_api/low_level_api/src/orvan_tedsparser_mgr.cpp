#include "orvan_tedsparser_mgr.h"

#include "logging.h"
#include "source_tag.h"

ORVAN_SOURCE_TAG();

void OrvanTEDSParserMgr::Init()
{
    static const char* const kTemplateFiles[] = {"default.tdl", "vantsoft.tdl", "legacy.tdl", "power.tdl"};
    for (const char* file : kTemplateFiles) {
        // The files come from the "TDL" folder of the listing archive, which
        // this build cannot read yet: every file fails its extraction.
        if (LogArgsWanted(4)) {
            bool firstLine = true;
            LogArgBuffer args;
            args.AppendFormat(" std::string template_filename = '%s',", file);
            LogWrite(LOG_LEVEL_DEBUG, "Error extracting TemplateFile ", s_SourceTag, "OrvanTEDSParserMgr::Init",
                     args.c_str(), __LINE__, firstLine);
        }
    }
}
