#pragma once
// The analog reference channels (BoardId<n>/ARef<c>, items "mode" and
// "value"). A mode and a value are checked against the board's property
// model, which this build does not hold: a mode answers 301112, a value
// 301212 (its unit finds no "Value" property).

#include "ApiStrCommands.h"
#include "KeywordTable.h"

#include <cstdint>
#include <string>
#include <vector>

extern const ItemTableEntry ARefItemTable[];

extern const KeywordTableEntry ARefValueTable[];

const char* ChannelPropARefValueName(uint32_t value, int32_t category);
int32_t ChannelPropARefValueId(const char* name, int32_t category);
std::string FormatARefValue(double value);

// 256 for a board outside 0..128; 100000 every reference channel, 100001
// the stored reference group, an index beyond the board's count 300012.
int32_t ExpandChannelListARef(std::vector<int>* list, int board, int channel);
