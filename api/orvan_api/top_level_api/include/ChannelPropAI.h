#pragma once
// Analog-input channel lists, calibration nodes and value names.

#include "KeywordTable.h"

#include <pugixml.hpp>

#include <cstdint>
#include <vector>

// The list of AI channel numbers: 100000 every AI channel of the board,
// 100001 the stored AI channel group, else the one channel. 256 for a board
// outside 0..128, 120012 for a channel at or beyond the board's count.
int32_t ExpandChannelListAI(int board, int channel, std::vector<int>& list);

// As ExpandChannelListAI, keeping only channels 4 to 7.
int32_t GetPowerChannelList(int board, int channel, std::vector<int>& list);

// The node "AI<channel>" of the board's calibration data; empty when there
// is none.
pugi::xml_node GetAIChannelCalNode(int board, int channel);

// The code of an AI value name restricted to category's group
// (KEYWORD_FILTER_ALL_GROUPS for any); 0x7FFFF800 when unknown.
int32_t ChannelPropAiValueId(const char* valueName, int32_t category);

// The value table that holds only the four markers every family shares; the
// families whose values are not described yet look names up in it.
KeywordTable MarkerValueTable();
