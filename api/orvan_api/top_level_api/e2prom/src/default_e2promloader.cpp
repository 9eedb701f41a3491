#include "default_e2promloader.h"

#include "ApiErrorCodes.h"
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
