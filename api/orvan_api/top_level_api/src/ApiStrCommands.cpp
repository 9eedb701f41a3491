#include "ApiStrCommands.h"

#include "ApiErrorCodes.h"
#include "source_tag.h"

ORVAN_SOURCE_TAG();

// No target grammar is known to this build: every target is unknown.

int32_t InternalSetParamStruct_str(const std::string&, const std::string&, const std::string&)
{
    return ERR_TARGET_UNKNOWN;
}

int32_t InternalGetParamStruct_str(const std::string&, const std::string&, std::string&)
{
    return ERR_TARGET_UNKNOWN;
}

int32_t InternalGetParamStruct_strLEN(const std::string&, const std::string&, int*)
{
    return ERR_TARGET_UNKNOWN;
}

int32_t InternalSetParamXML_str(const std::string&, const std::string&, const std::string&)
{
    return ERR_TARGET_UNKNOWN;
}

int32_t InternalGetParamXML_str(const std::string&, const std::string&, std::string&)
{
    return ERR_TARGET_UNKNOWN;
}

int32_t InternalGetParamXML_strLEN(const std::string&, const std::string&, int*)
{
    return ERR_TARGET_UNKNOWN;
}
