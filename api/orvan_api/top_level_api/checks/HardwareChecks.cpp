#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "HardwareChecks.h"

#include "ApiErrorCodes.h"

#include <strings.h>

namespace {

bool Equal(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

int32_t RunnerNotBuilt(int, int, int) { return ERR_FUNCTION_NOT_IMPLEMENTED; }

constexpr AICheckRunners kBuiltInRunners{RunnerNotBuilt, RunnerNotBuilt};
AICheckRunners g_runners = kBuiltInRunners;

// The test kind a hardware-check text names; 0 for none (null, unknown).
int HardwareCheckKind(const char* text, bool withExcitation)
{
    if (!text)
        return 0;
    if (!*text || (withExcitation && Equal(text, "standardtest")))
        return 1;
    if (Equal(text, "factorytest"))
        return 2;
    if (withExcitation && Equal(text, "excitationtest"))
        return 3;
    return 0;
}

// The AI check items ask for the runners' holder first.
int32_t RunAICheck(bool requestValid)
{
    if (!SelfTestAISingleton::Exists())
        return ERR_INTERNAL_ERROR;
    return requestValid ? ERR_FUNCTION_NOT_IMPLEMENTED : ERR_PARAM_INVALID;
}

int32_t AICheckResults()
{
    if (!SelfTestAISingleton::Exists())
        return ERR_INTERNAL_ERROR;
    return ERR_FUNCTION_NOT_IMPLEMENTED;
}

// An empty part names the board itself.
bool IsCheckPart(const std::string& part)
{
    return part.empty() || strncasecmp(part.c_str(), "Base", 4) == 0 || strncasecmp(part.c_str(), "Con", 3) == 0;
}

int32_t BoardCheck(const std::string& part)
{
    return IsCheckPart(part) ? ERR_FUNCTION_NOT_IMPLEMENTED : ERR_TARGET_UNKNOWN;
}

} // namespace

void SetAICheckRunners(const AICheckRunners* runners) { g_runners = runners ? *runners : kBuiltInRunners; }

int32_t SetAIHardwareCheck_Str(int board, int channel, const char* text)
{
    const int kind = HardwareCheckKind(text, true);
    const int32_t rc = RunAICheck(kind != 0);
    return rc == ERR_FUNCTION_NOT_IMPLEMENTED ? g_runners.hardwareCheck(board, channel, kind) : rc;
}

int32_t SetAIHardwareCheckRange_Str(int board, int channel, const char* text)
{
    const int kind = HardwareCheckKind(text, false);
    const int32_t rc = RunAICheck(kind != 0);
    return rc == ERR_FUNCTION_NOT_IMPLEMENTED ? g_runners.hardwareCheckRange(board, channel, kind) : rc;
}

int32_t SetThreeWireLineResistance_Str(int, int, const char*) { return RunAICheck(true); }
int32_t SetSelfJustage_Str(int, int, const char*) { return RunAICheck(true); }
int32_t SetModeCheck_Str(int, int, const char*) { return RunAICheck(true); }

int32_t GetAIHardwareCheck_Str(const TARGETINFO&, const TARGETINFO&, const char*, std::string&)
{
    return AICheckResults();
}
int32_t GetAIHardwareCheckRange_Str(const TARGETINFO&, const TARGETINFO&, const char*, std::string&)
{
    return AICheckResults();
}
int32_t GetThreeWireLineResistance_Str(const TARGETINFO&, const TARGETINFO&, const char*, std::string&)
{
    return AICheckResults();
}
int32_t GetSelfJustage_Str(const TARGETINFO&, const TARGETINFO&, const char*, std::string&) { return AICheckResults(); }
int32_t GetModeCheck_Str(int, int, std::string&) { return AICheckResults(); }

int32_t HardwareCheck_S(int, int, const std::string& part, const std::string&) { return BoardCheck(part); }
int32_t DataTranferCheck_S(int, int, const std::string& part, const std::string&) { return BoardCheck(part); }
int32_t I2CCheck_S(int, int, const std::string& part, const std::string&) { return BoardCheck(part); }

int32_t CollectHardwareCheckResults(int, int, const std::string& part, std::string&) { return BoardCheck(part); }
int32_t GetDataTransferCheckResults(int, int, const std::string& part, std::string&) { return BoardCheck(part); }
int32_t GetI2CCheckResults(int, int, const std::string& part, std::string&) { return BoardCheck(part); }
