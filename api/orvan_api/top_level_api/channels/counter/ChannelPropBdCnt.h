#pragma once
// The board counter (BoardId<n>/BoardCNT0, 36 items) and its family target
// BoardId<n>/BoardCNT: the counter items, setters and defaults
// (ChannelPropCnt.h) with the board counter's value names, channel 0 only,
// result codes of class 16, channel type 6 in the property model, and the
// item "supportteds". Its levels are clamped against the mode's own
// "Threshold"/"ReTrigger" limits; no analog input bounds them.

#include "ApiStrCommands.h"
#include "CntThresHold.h"
#include "KeywordTable.h"
#include "orvan_board_prop.h"

#include <cstdint>
#include <string>
#include <vector>

extern const ItemTableEntry BdCntItemTable[];
extern const ItemTableEntry BdCntFeaturesItemTable[];

extern const KeywordTableEntry BdCntValueTable[];

const char* ChannelPropBdCntValueName(uint32_t value, int32_t category);
int32_t ChannelPropBdCntValueId(const char* name, int32_t category);

// The text of a board-counter float field: a marker's name, else "%0.7G".
std::string FormatBdCntFloatValue(float value);

// 256 for a board outside 0..128; 100000 every board counter, 100001 the
// stored board-counter group, an index beyond the board's count 160012.
int32_t ExpandChannelListBdCNT(std::vector<int>* list, int board, int channel);

// The board-counter setters; each reads only its own field of the record.
int32_t SetChannelPropBdCntUsed(int board, int channel, BOARD_CNT_CHANNEL_PROP BdCntChnProp);
int32_t SetChannelPropBdCntUsedSub(int board, int channel, BOARD_CNT_CHANNEL_PROP BdCntChnProp);
int32_t SetChannelPropBdCntMode(int board, int channel, BOARD_CNT_CHANNEL_PROP BdCntChnProp);
int32_t SetChannelPropBdCntThreshold(int board, int channel, BOARD_CNT_CHANNEL_PROP BdCntChnProp);
int32_t SetChannelPropBdCntReTrigger(int board, int channel, BOARD_CNT_CHANNEL_PROP BdCntChnProp);
int32_t SetChannelPropBdCntSourceA(int board, int channel, BOARD_CNT_CHANNEL_PROP BdCntChnProp);
int32_t SetChannelPropBdCntSourceB(int board, int channel, BOARD_CNT_CHANNEL_PROP BdCntChnProp);
int32_t SetChannelPropBdCntSourceZ(int board, int channel, BOARD_CNT_CHANNEL_PROP BdCntChnProp);
int32_t SetChannelPropBdCntInvertedA(int board, int channel, BOARD_CNT_CHANNEL_PROP BdCntChnProp);
int32_t SetChannelPropBdCntInvertedB(int board, int channel, BOARD_CNT_CHANNEL_PROP BdCntChnProp);
int32_t SetChannelPropBdCntInvertedZ(int board, int channel, BOARD_CNT_CHANNEL_PROP BdCntChnProp);
int32_t SetChannelPropBdCntFilterA(int board, int channel, BOARD_CNT_CHANNEL_PROP BdCntChnProp);
int32_t SetChannelPropBdCntFilterB(int board, int channel, BOARD_CNT_CHANNEL_PROP BdCntChnProp);
int32_t SetChannelPropBdCntFilterZ(int board, int channel, BOARD_CNT_CHANNEL_PROP BdCntChnProp);
int32_t SetChannelPropBdCntHPFilterA(int board, int channel, BOARD_CNT_CHANNEL_PROP BdCntChnProp);
int32_t SetChannelPropBdCntCountDown(int board, int channel, BOARD_CNT_CHANNEL_PROP BdCntChnProp);
int32_t SetChannelPropBdCntReset(int board, int channel, BOARD_CNT_CHANNEL_PROP BdCntChnProp);
int32_t SetChannelPropBdCntRepeatLastVal(int board, int channel, BOARD_CNT_CHANNEL_PROP BdCntChnProp);
int32_t SetChannelPropBdCntEncoderMode(int board, int channel, BOARD_CNT_CHANNEL_PROP BdCntChnProp);
int32_t SetChannelPropBdCntEncoderReset(int board, int channel, BOARD_CNT_CHANNEL_PROP BdCntChnProp);
int32_t SetChannelPropBdCntModeSub(int board, int channel, BOARD_CNT_CHANNEL_PROP BdCntChnProp);
int32_t SetChannelPropBdCntInputSub(int board, int channel, BOARD_CNT_CHANNEL_PROP BdCntChnProp);
int32_t SetChannelPropBdCntDefault(int board, int channel, BOARD_CNT_CHANNEL_PROP BdCntChnProp);
