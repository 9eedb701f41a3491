/*
 * Loads an XML file with pugixml into a shared document, or logs the reason and returns null.
 */
#include "XMLSupport.h"

#include "logging.h"
#include "source_tag.h"

#include <string>

ORVAN_SOURCE_TAG();

std::shared_ptr<pugi::xml_document> OpenXML(const std::string& path)
{
    auto document = std::make_shared<pugi::xml_document>();
    pugi::xml_parse_result result;
    if (path.empty()) {
        // Set by hand, since nothing is loaded for an empty path, so that the common error path
        // below has a fitting description.
        result.status = pugi::status_file_not_found;
    } else {
        result = document->load_file(path.c_str());
    }
    if (result)
        return document;

    bool firstLine = true;
    LogArgBuffer args;
    if (LogArgsWanted(7))
        args.AppendFormat(" const std::string& path = '%s',", path.c_str());
    const std::string message = std::string("Error Loading XML: ") + result.description();
    LogWrite(LOG_LEVEL_ERROR, message.c_str(), s_SourceTag, "OpenXML", args.c_str(), __LINE__, firstLine);
    return {};
}
