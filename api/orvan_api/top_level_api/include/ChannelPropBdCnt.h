#pragma once
// The board counter (BoardId<n>/BoardCNT0, 36 items) and its family target
// BoardId<n>/BoardCNT: the counter items (ChannelPropCnt.h) with the board
// counter's value names, channel 0 only, result codes of class 16, and the
// item "supportteds".

#include "ApiStrCommands.h"
#include "KeywordTable.h"

#include <cstdint>
#include <vector>

extern const ItemTableEntry BdCntItemTable[];
extern const ItemTableEntry BdCntFeaturesItemTable[];

extern const KeywordTableEntry BdCntValueTable[];

const char* ChannelPropBdCntValueName(uint32_t value, int32_t category);
int32_t ChannelPropBdCntValueId(const char* name, int32_t category);

// 256 for a board outside 0..128; 100000 every board counter, 100001 the
// stored board-counter group, an index beyond the board's count 160012.
int32_t ExpandChannelListBoardCNT(std::vector<int>* list, int board, int channel);

// The effective threshold of the board counter (channel 0): 256, 130012.
int32_t GetEffectiveThresHoldBdCNT(int board, int channel, float* effective);
