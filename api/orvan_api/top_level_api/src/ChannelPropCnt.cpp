#include "ChannelPropCnt.h"

#include "ChannelPropAI.h"
#include "source_tag.h"

ORVAN_SOURCE_TAG();

int32_t ChannelPropCntValueId(const char* valueName, int32_t category)
{
    return GetTableKeywordId(valueName, category, MarkerValueTable());
}
