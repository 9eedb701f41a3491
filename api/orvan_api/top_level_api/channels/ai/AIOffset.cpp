/*
 * Turns writes and reads of the sensor and amplifier offset items into calls through a table of
 * function pointers. Both writes go through BalanceRequest, where a member pointer picks the
 * runner; reads call the result runners directly. g_runners is the table in use and g_installed
 * the one to fall back to, both starting with stubs that answer ERR_FUNCTION_NOT_IMPLEMENTED.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "AIOffset.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommands.h"
#include "ChannelPropAi.h"

#include <strings.h>

namespace {

constexpr UnitCode kMilliseconds = UNIT_SECOND | UNIT_NEGATIVE_POWER | 3;

int32_t BalanceNotBuilt(int, int, uint32_t) { return ERR_FUNCTION_NOT_IMPLEMENTED; }
int32_t CancelNotBuilt() { return ERR_FUNCTION_NOT_IMPLEMENTED; }

int32_t ResultsNotBuilt(int, int, std::string&) { return ERR_FUNCTION_NOT_IMPLEMENTED; }

BalanceRunners g_installed{BalanceNotBuilt, BalanceNotBuilt, CancelNotBuilt, ResultsNotBuilt, ResultsNotBuilt};
BalanceRunners g_runners = g_installed;

// Fills in only the two result runners; the balance and cancel pointers are called untested, so a
// caller must set them.
BalanceRunners Completed(BalanceRunners runners)
{
    if (!runners.amplifierResults)
        runners.amplifierResults = ResultsNotBuilt;
    if (!runners.sensorResults)
        runners.sensorResults = ResultsNotBuilt;
    return runners;
}

int32_t BalanceRequest(int board, int channel, const char* text,
                       int32_t (*BalanceRunners::*run)(int, int, uint32_t))
{
    // Tested before parsing, as a cancel text is no duration. cancelAll takes no board, hence the
    // refusal of a single one.
    if (text && strncasecmp(text, "cancel", 6) == 0) {
        if (board != INDEX_ALL_BOARDS)
            return ERR_NOT_SUPPORTED_FUNCTION;
        return g_runners.cancelAll();
    }
    Scalar duration;
    if (!ParseValueUnit(&duration, text, AiKeywordLookup) || !duration.IsValid() ||
        !duration.ConvertTo(kMilliseconds).IsValid())
        return ERR_INVALID_VALUE;
    const float ms = duration.ConvertTo(kMilliseconds).Val;
    // The bound is the largest float below 2^32, so the cast stays defined; the negated form also
    // refuses NaN. "1.5 s" gives 1500.
    if (!(ms >= 0.0f && ms <= 4294967040.0f))
        return ERR_INVALID_VALUE;
    return (g_runners.*run)(board, channel, static_cast<uint32_t>(ms));
}

} // namespace

void SetBalanceRunners(const BalanceRunners* runners) { g_runners = runners ? Completed(*runners) : g_installed; }

void InstallDefaultBalanceRunners(const BalanceRunners& runners)
{
    // Also replaces runners set through SetBalanceRunners.
    g_installed = Completed(runners);
    g_runners = g_installed;
}

int32_t SetChannelPropAiSensorOffset_Str(int board, int channel, const char* text)
{
    return BalanceRequest(board, channel, text, &BalanceRunners::sensorBalance);
}

int32_t SetChannelPropAiAmplifierOffset_Str(int board, int channel, const char* text)
{
    return BalanceRequest(board, channel, text, &BalanceRunners::amplifierBalance);
}

int32_t GetSensorBalanceResults_Str(int board, int channel, std::string& result)
{
    return g_runners.sensorResults(board, channel, result);
}

int32_t GetAmplifierBalanceResults_Str(int board, int channel, std::string& result)
{
    return g_runners.amplifierResults(board, channel, result);
}
