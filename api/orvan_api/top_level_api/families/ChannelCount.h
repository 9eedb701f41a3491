#pragma once
// The "channels" item of the family targets (BoardId<n>/AI, /CNT, /Discret,
// /BoardCNT, /CAN): how many channels of the family the board has, as the
// board record counted them from the board's property document. Read only.

#include "orvan_board_prop.h"

#include <cstdint>
#include <string>
#include <vector>

// 256 for a board outside 0..128 (the text is left alone); otherwise the
// count as "%d" and 0. The channel argument is not used.
int32_t GetChannelCountAI_Str(int board, int channel, std::string& result);
int32_t GetChannelCountCNT_Str(int board, int channel, std::string& result);
int32_t GetChannelCountDI_Str(int board, int channel, std::string& result);
int32_t GetChannelCountBdCNT_Str(int board, int channel, std::string& result);
int32_t GetChannelCountCAN_Str(int board, int channel, std::string& result);

// The AI channel list of an item: 256 for a board outside 0..128; 100000
// every AI channel of the board, 100001 the stored AI group, an index beyond
// the board's count 120012.
int32_t ExpandChannelListAI(std::vector<int>* list, int board, int channel);

using ChannelCountGetter = int32_t (*)(int board, int channel, std::string& result);

// The getter of the family of the kind; null for a kind without a family
// target.
constexpr ChannelCountGetter ChannelCountGetterOf(int kind)
{
    switch (kind) {
    case KIND_AI:
        return GetChannelCountAI_Str;
    case KIND_CNT:
        return GetChannelCountCNT_Str;
    case KIND_DI:
        return GetChannelCountDI_Str;
    case KIND_BOARDCNT:
        return GetChannelCountBdCNT_Str;
    case KIND_CAN:
        return GetChannelCountCAN_Str;
    default:
        return nullptr;
    }
}
