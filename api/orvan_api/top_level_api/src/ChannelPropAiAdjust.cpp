/*
 * Hands out no updater: the lookup nulls the out pointer, when given, and returns
 * ERR_INTERNAL_ERROR.
 */
#include "ChannelPropAiAdjust.h"

#include "ApiErrorCodes.h"
#include "source_tag.h"

ORVAN_SOURCE_TAG();

namespace paramupdateai {

int32_t GetChannelUpdater(int, int, IfChannelUpdate** out)
{
    if (out)
        *out = nullptr;
    return ERR_INTERNAL_ERROR;
}

} // namespace paramupdateai
