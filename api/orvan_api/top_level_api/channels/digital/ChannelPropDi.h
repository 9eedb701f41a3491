#pragma once
// Digital channels (BoardId<n>/Discret<c>, 8 items) and the family target
// BoardId<n>/Discret. Every setting is checked against the board's property
// model under the channel's current mode ("Used" under the channel): the
// mode must be listed, use and direction must be elements of their
// properties and are frozen while the board acquires, the levels and the
// filter are clamped to a programmable range or snapped up to an allowed
// value. Setting another mode loads that mode's defaults. Accepted changes
// raise the channel's change state for the digital update.

#include "ApiStrCommands.h"
#include "KeywordTable.h"
#include "orvan_board_prop.h"

#include <cstdint>
#include <string>
#include <vector>

extern const ItemTableEntry DiItemTable[];
extern const ItemTableEntry DiFeaturesItemTable[];

extern const KeywordTableEntry DiValueTable[];

const char* ChannelPropDiValueName(uint32_t value, int32_t category);
int32_t ChannelPropDiValueId(const char* name, int32_t category);
// The name of a float's marker, else "%0.7G".
std::string ChannelPropDiValueToString(float value);

// 256 for a board outside 0..128; 100000 every digital channel, 100001 the
// stored digital group, an index beyond the board's count 150012.
int32_t ExpandChannelListDI(std::vector<int>* list, int board, int channel);

// The record operations: each reads its own field of the record and answers
// 256 for a board outside 0..128 and 150012 for a channel outside 0..63.
int32_t SetChannelPropDiMode(int board, int channel, BOARD_DI_CHANNEL_PROP record);
int32_t SetChannelPropDiUsed(int board, int channel, BOARD_DI_CHANNEL_PROP record);
int32_t SetChannelPropDiDirection(int board, int channel, BOARD_DI_CHANNEL_PROP record);
int32_t SetChannelPropDiThreshold(int board, int channel, BOARD_DI_CHANNEL_PROP record);
int32_t SetChannelPropDiReTrigger(int board, int channel, BOARD_DI_CHANNEL_PROP record);
int32_t SetChannelPropDiFilter(int board, int channel, BOARD_DI_CHANNEL_PROP record);
// The defaults of the mode the record names (-1 when the model lists no
// such mode for the channel): threshold, retrigger, direction and filter.
int32_t SetChannelPropDiDefault(int board, int channel, BOARD_DI_CHANNEL_PROP record);
