/*
 * Adds nothing but its includes and the source tag; no functions here.
 */
#include "ChannelPropAiAdjust.h"

#include "ApiErrorCodes.h"
#include "source_tag.h"

ORVAN_SOURCE_TAG();
