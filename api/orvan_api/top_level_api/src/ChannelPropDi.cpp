#include "ChannelPropDi.h"

#include "ChannelPropAI.h"
#include "source_tag.h"

ORVAN_SOURCE_TAG();

int32_t ChannelPropDiValueId(const char* valueName, int32_t category)
{
    return GetTableKeywordId(valueName, category, MarkerValueTable());
}
