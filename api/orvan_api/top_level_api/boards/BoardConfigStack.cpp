/*
 * Saves board configuration texts in a map the caller owns and applies them again later. A push
 * reads the text of each requested board and stores it under the board number. A pop looks the
 * text up, applies it and, on request, sends an update command to the hardware. The three pop
 * functions share one helper and differ in the update command they send and in whether they handle
 * one board or the whole map. Results above 0 are errors; 0 and below count as success in both
 * directions.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "BoardConfigStack.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommandsCheck.h"
#include "NestedCalls.h"
#include "CommandIds.h"
#include "logging.h"

#include <vector>

namespace {

constexpr int32_t kAllAnalogInputs = 100000;

} // namespace

int32_t PushBoardConfig(_mBoardConfig& store, int board)
{
    std::vector<int> boards;
    ExpandIndexList(&boards, board, 0);
    int32_t combined = ERR_NONE;
    int32_t lastError = ERR_NONE;
    for (const int b : boards) {
        const std::string target = "BoardId" + std::to_string(b);
        std::string text;
        const int32_t read = nested::GetParamStruct_str(target, "Config", text);
        // A negative result is a warning, so its text is stored too. A later push to the same
        // store overwrites the board's text, so there is one saved text per board and no nesting.
        if (read <= 0) {
            store[b] = text;
        } else {
            LogBoardResult(read, s_SourceTag, "PushBoardConfig", b, __LINE__);
            if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
                LogArgBuffer args;
                args.AppendFormat(" std::string sTgt = '%s',", target.c_str());
                ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "PushBoardConfig", args.c_str(),
                               "Failed to retrieve the current Board Configuration for ");
            }
            lastError = read;
        }
        combined = CombineResults(combined, read);
    }
    // The combined value only decides whether something failed. If boards 1 and 3 fail, the loop
    // still reads the boards between and after them and the caller gets board 3's code.
    return combined > 0 ? lastError : static_cast<int32_t>(ERR_NONE);
}

namespace {

// Applies the stored text of one board and writes the settings when asked;
// the application's error, 0 when the board was restored.
int32_t PopOne(const _mBoardConfig& store, int board, bool update, uint32_t command, int32_t value,
               const char* function)
{
    const auto entry = store.find(board);
    const std::string text = entry != store.end() ? entry->second : std::string();
    const std::string target = "BoardId" + std::to_string(board);
    const int32_t applied = nested::SetParamStruct_str(target, "Config", text);
    if (applied > 0) {
        LogBoardResult(applied, s_SourceTag, function, board, __LINE__);
        if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
            LogArgBuffer args;
            args.AppendFormat(" std::stringstream ssTarget = '%s',", target.c_str());
            ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, function, args.c_str(), "Failed to pop the old Board Configuration for ");
        }
    }
    // The update is sent even when the text could not be applied, and its result does not reach
    // the caller.
    if (update)
        LogBoardResult(nested::SetParam_i32(board, command, value, true), s_SourceTag, function, board, __LINE__);
    return applied > 0 ? applied : static_cast<int32_t>(ERR_NONE);
}

void LogPopCall(const char* function)
{
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, function, "", "popBoardConfig");
}

} // namespace

// The store is passed by value, so a pop leaves the caller's entries in place and the same texts
// can be applied again.
int32_t PopBoardConfig(_mBoardConfig store, int board, bool update)
{
    LogPopCall("PopBoardConfig");
    return PopOne(store, board, update, CMD_UPDATE_PARAM_ALL, 0, "PopBoardConfig");
}

int32_t PopBoardConfigHWTests(_mBoardConfig store, int board, bool update)
{
    LogPopCall("PopBoardConfigHWTests");
    return PopOne(store, board, update, CMD_UPDATE_PARAM_AI, kAllAnalogInputs, "PopBoardConfigHWTests");
}

int32_t PopBoardConfig(_mBoardConfig store, bool update)
{
    int32_t rc = ERR_NONE;
    for (const auto& [board, text] : store) {
        const int32_t popped = PopOne(store, board, update, CMD_UPDATE_PARAM_ALL, 0, "PopBoardConfig");
        if (popped > 0)
            rc = popped;
    }
    return rc;
}
