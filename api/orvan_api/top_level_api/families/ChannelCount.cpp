#include "ChannelCount.h"

#include "ApiErrorCodes.h"
#include "ChannelPropSupport.h"
#include "logging.h"
#include "source_tag.h"

ORVAN_SOURCE_TAG();

namespace {

int32_t GetChannelCount(const char* function, int kind, int board, int channel, std::string& result)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int nBoardNo = %d,", board);
        args.AppendFormat(" int nChannelNo = %d,", channel);
    }
    ORVAN_LOG_SCOPE(function, args.c_str());
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Call");
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    result = std::to_string(static_cast<int32_t>(BoardProps[board].propChannelCount[kind]));
    return ERR_NONE;
}

} // namespace

int32_t GetChannelCountAI_Str(int board, int channel, std::string& result)
{
    return GetChannelCount("GetChannelCountAI_Str", KIND_AI, board, channel, result);
}

int32_t GetChannelCountCNT_Str(int board, int channel, std::string& result)
{
    return GetChannelCount("GetChannelCountCNT_Str", KIND_CNT, board, channel, result);
}

int32_t GetChannelCountDI_Str(int board, int channel, std::string& result)
{
    return GetChannelCount("GetChannelCountDI_Str", KIND_DI, board, channel, result);
}

int32_t GetChannelCountBdCNT_Str(int board, int channel, std::string& result)
{
    return GetChannelCount("GetChannelCountBdCNT_Str", KIND_BOARDCNT, board, channel, result);
}

int32_t GetChannelCountCAN_Str(int board, int channel, std::string& result)
{
    return GetChannelCount("GetChannelCountCAN_Str", KIND_CAN, board, channel, result);
}

int32_t ExpandChannelListAI(std::vector<int>* list, int board, int channel)
{
    return ExpandChannelList(list, board, channel, KIND_AI, GROUP_AI, ERR_AI_CHANNEL_NOT_VALID);
}
