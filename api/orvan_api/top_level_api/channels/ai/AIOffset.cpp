#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "AIOffset.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommands.h"
#include "ChannelPropAi.h"

#include <strings.h>

namespace {

constexpr UnitCode kMilliseconds = UNIT_SECOND | UNIT_NEGATIVE_POWER | 3;

int32_t BalanceRequest(int board, const char* text)
{
    if (text && strncasecmp(text, "cancel", 6) == 0) {
        if (board != INDEX_ALL_BOARDS)
            return ERR_NOT_SUPPORTED_FUNCTION;
        return ERR_FUNCTION_NOT_IMPLEMENTED;  // no balance check runs that could be cancelled
    }
    Scalar duration;
    if (!ParseValueUnit(&duration, text, AiKeywordLookup) || !duration.IsValid() ||
        !duration.ConvertTo(kMilliseconds).IsValid())
        return ERR_INVALID_VALUE;
    return ERR_FUNCTION_NOT_IMPLEMENTED;
}

} // namespace

int32_t SetChannelPropAiSensorOffset_Str(int board, int, const char* text) { return BalanceRequest(board, text); }

int32_t SetChannelPropAiAmplifierOffset_Str(int board, int, const char* text) { return BalanceRequest(board, text); }

int32_t GetSensorBalanceResults_Str(int, int, std::string&) { return ERR_FUNCTION_NOT_IMPLEMENTED; }

int32_t GetAmplifierBalanceResults_Str(int, int, std::string&) { return ERR_FUNCTION_NOT_IMPLEMENTED; }
