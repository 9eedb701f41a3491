#pragma once
// Digital channels (BoardId<n>/Discret<c>, 8 items) and the family target
// BoardId<n>/Discret. The setters check the indices, the running
// acquisition and the unused fields and convert the text; the check against
// the board's property model follows, which this build does not hold: "Mode
// not found" and 100010, the mode item its not-valid code.

#include "ApiStrCommands.h"
#include "KeywordTable.h"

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
