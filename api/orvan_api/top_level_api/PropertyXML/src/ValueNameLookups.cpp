/*
 * Keeps the installed keyword lookups in one process-wide holder and forwards each call to the
 * matching one, answering KEYWORD_PARAM_NOT_KNOWN while there is none.
 */
#include "PropertyXMLSupport.h"

#include "InstalledOnce.h"
#include "KeywordTable.h"

namespace {

// Constant initialization makes the holder usable from the static initializers of other sources.
constinit InstalledOnce<ValueNameLookups> g_lookups;

} // namespace

void InstallValueNameLookups(const ValueNameLookups& lookups) { g_lookups.install(lookups); }

int32_t LookupAiValueName(const char* text, int32_t context)
{
    return g_lookups.call<int32_t>(&ValueNameLookups::ai, KEYWORD_PARAM_NOT_KNOWN, text, context);
}

int32_t LookupAcqValueName(const char* text, int32_t context)
{
    return g_lookups.call<int32_t>(&ValueNameLookups::acquisition, KEYWORD_PARAM_NOT_KNOWN, text, context);
}
