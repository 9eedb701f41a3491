/*
 * Turns the AI check items of the string interface into calls on the self-test holder and runs the
 * whole hardware check of a board. Each setter and getter asks HolderExists() first and then goes
 * through Holder(), while the two hardware-check setters go through g_runners, which a test may
 * replace. HardwareCheck_S re-enters the string interface for its steps: AI check, data-transfer
 * set-up, measurement, I2C, then the result document. The order matters, because the document is
 * written from what the earlier steps left in the boards' check records.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "HardwareChecks.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommandsCheck.h"
#include "HwCheckDeclarations.h"
#include "HwCheckDocuments.h"
#include "InstalledOnce.h"
#include "logging.h"

#include <algorithm>
#include <vector>

#include <strings.h>

namespace {

bool Equal(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// Constant-initialized, so it is usable before any dynamic initializer has run. It stays empty
// until InstallSelfTestHolderCalls, which is why Holder() may be dereferenced only after
// HolderExists() answered true.
constinit InstalledOnce<SelfTestHolderCalls> g_holder;

// The holder's calls once installed; HolderExists() is asked before any
// other.
const SelfTestHolderCalls& Holder() { return *g_holder.get(); }

// Looks the holder's call up at the time of the check. The address of this wrapper is a
// compile-time constant, whereas the holder's own pointer is known only after the installation, so
// kBuiltInRunners can be constexpr.
int32_t HolderHardwareCheck(int board, int channel, int kind) { return Holder().hardwareCheck(board, channel, kind); }

int32_t HolderHardwareCheckRange(int board, int channel, int kind)
{
    return Holder().hardwareCheckRange(board, channel, kind);
}

constexpr AICheckRunners kBuiltInRunners{HolderHardwareCheck, HolderHardwareCheckRange};
AICheckRunners g_runners = kBuiltInRunners;

// The test kind a hardware-check text names; 0 for none (null, unknown).
int HardwareCheckKind(const char* text, bool withExcitation)
{
    if (!text)
        return 0;
    // Empty text means the standard test for both items, but the word "standardtest" is accepted
    // only with excitation: for the range item it falls through to 0 and ends as
    // ERR_PARAM_INVALID.
    if (!*text || (withExcitation && Equal(text, "standardtest")))
        return 1;
    if (Equal(text, "factorytest"))
        return 2;
    if (withExcitation && Equal(text, "excitationtest"))
        return 3;
    return 0;
}

// The self-adjustment and the hardware-check getters need the holder.
bool HolderExists()
{
    const SelfTestHolderCalls* holder = g_holder.get();
    // Three cases answer false: nothing installed, installed without an exists call, and a holder
    // that is not there at the moment.
    return holder && holder->exists && holder->exists();
}

// The AI check items ask for the runners' holder first.
int32_t RunAICheck(bool requestValid)
{
    if (!HolderExists())
        return ERR_INTERNAL_ERROR;
    // ERR_FUNCTION_NOT_IMPLEMENTED is the internal "go ahead" here, which the callers replace by
    // the runner's answer. A missing holder outranks a bad text, so an unknown word without a
    // holder gives ERR_INTERNAL_ERROR.
    return requestValid ? ERR_FUNCTION_NOT_IMPLEMENTED : ERR_PARAM_INVALID;
}

} // namespace

void InstallSelfTestHolderCalls(const SelfTestHolderCalls& calls) { g_holder.install(calls); }

// Copies the table, so the caller's struct may go away afterwards. Replacement runners are still
// reached only while a holder exists, since RunAICheck asks for it first.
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

int32_t SetThreeWireLineResistance_Str(int board, int channel, const char*)
{
    if (!HolderExists())
        return ERR_INTERNAL_ERROR;
    return Holder().threeWireMeasurement(board, channel);
}
int32_t SetSelfJustage_Str(int board, int channel, const char*)
{
    if (!HolderExists())
        return ERR_INTERNAL_ERROR;
    return Holder().selfJustage(board, channel);
}
int32_t SetModeCheck_Str(int board, int channel, const char*)
{
    if (!HolderExists())
        return ERR_INTERNAL_ERROR;
    return Holder().modeChecks(board, channel);
}

int32_t GetAIHardwareCheck_Str(const TARGETINFO& target, const TARGETINFO& subTarget, const char*,
                               std::string& result)
{
    if (!HolderExists())
        return ERR_INTERNAL_ERROR;
    // A target without a sub-target word is collected as "AI"; the other getters hand the empty
    // word on unchanged.
    return CollectHardwareCheckResults(target.index, subTarget.index, subTarget.word.empty() ? "AI" : subTarget.word,
                                       result);
}
int32_t GetAIHardwareCheckRange_Str(const TARGETINFO& target, const TARGETINFO& subTarget, const char*,
                                    std::string& result)
{
    if (!HolderExists())
        return ERR_INTERNAL_ERROR;
    return GetHardwareCheckRangeResults(target.index, subTarget.index, subTarget.word,
                                        Holder().hardwareCheckRunner(), result);
}
int32_t GetThreeWireLineResistance_Str(const TARGETINFO& target, const TARGETINFO& subTarget, const char*,
                                       std::string& result)
{
    if (!HolderExists())
        return ERR_INTERNAL_ERROR;
    return Holder().threeWireResults(target.index, subTarget.index, subTarget.word, result);
}
int32_t GetSelfJustage_Str(const TARGETINFO& target, const TARGETINFO& subTarget, const char*, std::string& result)
{
    if (!HolderExists())
        return ERR_INTERNAL_ERROR;
    return Holder().selfJustageResults(target.index, subTarget.index, subTarget.word, result);
}
int32_t GetModeCheck_Str(int board, int channel, std::string& result)
{
    if (!HolderExists())
        return ERR_INTERNAL_ERROR;
    return Holder().modeCheckResults(board, channel, result);
}

int32_t HardwareCheck_S(int board, int partIndex, const std::string& part, const std::string& value)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int BrdNo = %d,", board);
        args.AppendFormat(" int TargetNo = %d,", partIndex);
        args.AppendFormat(" std::string Target = '%s',", part.c_str());
        args.AppendFormat(" std::string Val = '%s',", value.c_str());
    }
    ORVAN_LOG_SCOPE("HardwareCheck_S", args.c_str());
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Call");
    std::vector<int> boards;
    ExpandIndexList(&boards, board, 0);
    // Classified before the empty-list exit, so a wrong part name is reported even when no board
    // matches.
    const CheckPart which = ClassifyCheckPart(part);
    if (which == CheckPart::Unknown)
        return ERR_TARGET_UNKNOWN;
    // Without boards there is nothing to check.
    if (boards.empty())
        return ERR_NONE;
    const bool all = board == INDEX_ALL_BOARDS;
    const std::string boardTarget = all ? "BoardIdAll" : "BoardId" + std::to_string(board);
    int32_t rc = ERR_NONE;
    if (which == CheckPart::Board) {
        // The AI step runs only for the board itself, not for "Base" or "Con". Its failure does
        // not stop the later steps; it is kept in rc. For "ExcitationTest" the raw code is
        // returned at once and no document is written.
        rc = nested::SetParamStruct_str(boardTarget + "/AiAll", "hardwarecheck", value);
        if (strcasecmp(value.c_str(), "ExcitationTest") == 0)
            return rc;
    }
    if (which != CheckPart::Con) {
        // A failed AI step stays failed whatever the data transfer answers.
        rc = CombineResults(rc, nested::SetParamStruct_str(boardTarget + "/Base", "DataTransferCheck", "ConfigBrds"));
        if (!boards.empty()) {
            // The measurement takes several boards in one call: boards {0, 2} give
            // "BoardIdAll/Base", the single board {2} gives "BoardId2/Base". Its return code is
            // dropped, as the outcome is read from the records below.
            const std::string execution =
                boards.size() > 1 ? std::string("BoardIdAll/Base") : "BoardId" + std::to_string(boards[0]) + "/Base";
            nested::SetParamStruct_str(execution, "DataTransferCheck", "ExecuteBrds");
        }
    }
    for (const int b : boards) {
        HwCheckBoardRecord* record = GetHwCheckRecord(b);
        if (!record)
            continue;
        // Clamped to the array size, so a larger commandCount cannot index past the slots. Any
        // result other than exactly "True", an empty one included, marks the command as failed.
        // For the connector part no transfer ran above, so the flags follow the results the record
        // already holds.
        const int count = std::min(record->commandCount, HwCheckBoardRecord::kCommandSlots);
        for (int k = 0; k < count; ++k)
            record->commandFailed[k] = record->commandResults[k] == "True" ? 0 : 1;
    }
    for (const int b : boards) {
        // The I2C check comes before the writer for each board. A writer's failure ends the loop,
        // leaving the boards after it without an I2C check and without a new document.
        nested::SetParamStruct_str("BoardId" + std::to_string(b), "i2ccheck", "");
        const int32_t written = GenerateResultXML_HWCHECK(b, partIndex, part.c_str());
        if (written != ERR_NONE)
            return written;
    }
    // Folds whatever code the AI step or the set-up gave into ERR_HW_TEST; only the excitation run
    // and the writer pass their own codes through.
    return rc != ERR_NONE ? ERR_HW_TEST : ERR_NONE;
}
