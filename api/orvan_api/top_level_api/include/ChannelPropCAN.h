#pragma once
// CAN ports (BoardId<n>/CAN<c>, 7 items) and the family target
// BoardId<n>/CAN. The setters check the board, the unused fields and the
// text; the check against the board's property model follows, which this
// build does not hold: "Property not found" and 100010, the mode item its
// not-valid code.

#include "ApiStrCommands.h"
#include "KeywordTable.h"

#include <cstdint>
#include <vector>

extern const ItemTableEntry CanItemTable[];
extern const ItemTableEntry CanFeaturesItemTable[];

extern const KeywordTableEntry CanValueTable[];

const char* ChannelPropCANValueName(uint32_t value, int32_t category);
int32_t ChannelPropCANValueId(const char* name, int32_t category);

// 256 for a board outside 0..128; 100000 every CAN port; any other index,
// the group index too, beyond the board's count 140012.
int32_t ExpandChannelListCAN(std::vector<int>* list, int board, int channel);
