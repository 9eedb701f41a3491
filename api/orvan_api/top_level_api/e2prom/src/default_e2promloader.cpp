#include "default_e2promloader.h"

#include "ApiErrorCodes.h"
#include "ApiSupport.h"
#include "XMLBase.h"
#include "orvan_board.h"
#include "source_tag.h"

ORVAN_SOURCE_TAG();

// The defaults are the BaseEEPromDefault entries of the board listing. The
// board listing is not available in this build, so no default can be
// selected and the board stays without base document.

int32_t DefaultE2PromLoader::LoadDefault(OrvanBoard& board, bool /*simulation*/, bool /*matchVersion*/)
{
    if (board.getBaseE2PromXML().document)
        return ERR_INTERNAL_ERROR;
    return ERROR_BASEEEPROM_FILE_NULL;
}

int32_t DefaultE2PromLoader::LoadSafeDefaults(OrvanBoard& board)
{
    if (board.getBaseE2PromXML().document)
        return ERR_INTERNAL_ERROR;
    return ERROR_BASEEEPROM_FILE_NULL;
}

bool DefaultE2PromLoader::SelectBaseEEPromDefault(const std::string& model, const std::string& version, bool /*flag*/,
                                                  pugi::xml_document& output)
{
    std::string path;
    const xpugi::shared_document listing = LoadListingXML("BoardListing.xml", path);
    if (!listing)
        return false;
    const pugi::xml_node section = listing->document_element().child("BaseEEPromDefault");
    if (!section)
        return false;
    // The model text is compared as written; a quote in it selects nothing.
    if (model.find('\'') != std::string::npos)
        return false;
    pugi::xml_node chosen;
    for (const pugi::xpath_node& entry :
         xpugi::select_nodes(section, "./BaseEEPROM[BoardInfo/BaseModel='" + model + "']")) {
        if (!chosen)
            chosen = entry.node();
        if (xpugi::node_text(entry.node().child("BoardInfo").child("BaseVersion")) == version) {
            chosen = entry.node();
            break;
        }
    }
    if (!chosen)
        return false;
    output.reset();
    output.append_copy(chosen);
    return true;
}

// The import resolver is not part of this build: a document with references
// stays unresolved.
bool DefaultE2PromLoader::ResolveImports(pugi::xml_document& document)
{
    return !document.select_node("//*[@ImportFrom]");
}
