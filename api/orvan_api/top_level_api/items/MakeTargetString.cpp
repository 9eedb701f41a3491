/*
 * Builds the texts that name a channel, either with its board in front or alone. Both builders
 * take the channel's prefix from one table and add the number to it; a type the table does not
 * serve leaves the result empty, and only that case is logged at debug level after the call
 * itself.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "MakeTargetString.h"

#include "ApiStrCommands.h"
#include "ApiSupport.h"
#include "logging.h"

namespace {

// Null means that the type has no text. The flag is true for the full target and false for the
// channel alone, so ARef and uart channels can be named only together with their board.
const char* ChannelPrefix(uint32_t type, bool withReferenceAndUart)
{
    switch (type) {
    case TARGETTYPE_AI:
        return "AI";
    case TARGETTYPE_CNT:
        return "CNT";
    case TARGETTYPE_DISCRET:
        return "Discret";
    case TARGETTYPE_BOARDCNT:
        return "BoardCNT";
    case TARGETTYPE_CAN:
        return "CAN";
    case TARGETTYPE_AREF:
        return withReferenceAndUart ? "ARef" : nullptr;
    case TARGETTYPE_UART:
        return withReferenceAndUart ? "uart" : nullptr;
    default:
        return nullptr;
    }
}

void LogResult(LogScope& scope, const std::string& result)
{
    if (!result.empty())
        return;
    LogArgBuffer shown;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        shown.AppendFormat(" std::string Result = '%s',", result.c_str());
    ORVAN_LOG_IN(scope, LOG_LEVEL_DEBUG, shown.c_str());
}

} // namespace

std::string MakeTargetString(int nBoardNo, uint32_t nChannelType, int nChannelNo)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int nBoardNo = %d,", nBoardNo);
        args.AppendFormat(" uint32 nChannelType = 0x%08X,", nChannelType);
        args.AppendFormat(" int nChannelNo = %d,", nChannelNo);
    }
    ORVAN_LOG_SCOPE("MakeTargetString", args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    std::string result;
    // Board 0, type TARGETTYPE_AI and channel 3 give "BoardId0/AI3".
    if (const char* prefix = ChannelPrefix(nChannelType, true))
        result = "BoardId" + std::to_string(nBoardNo) + "/" + prefix + std::to_string(nChannelNo);
    LogResult(orvanLogScope, result);
    return result;
}

std::string MakeTargetStringChannel(uint32_t nChannelType, int nChannelNo)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" uint32 nChannelType = 0x%08X,", nChannelType);
        args.AppendFormat(" int nChannelNo = %d,", nChannelNo);
    }
    ORVAN_LOG_SCOPE("MakeTargetStringChannel", args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    std::string result;
    // INDEX_ALL_CHANNELS becomes "All" only here: for AI this gives "AIAll", whereas
    // MakeTargetString would print the same channel as "BoardId0/AI100000".
    if (const char* prefix = ChannelPrefix(nChannelType, false))
        result = std::string(prefix) + (nChannelNo == INDEX_ALL_CHANNELS ? std::string("All") : std::to_string(nChannelNo));
    LogResult(orvanLogScope, result);
    return result;
}
