#pragma once
// UART channels (BoardId<n>/uart<c>, 19 items). The seven NMEA sentence
// items and the seven update-rate items share one setter and one getter per
// group, which tell the sentence by the item text. The setters check the
// board, the channel and the text; the check against the board's property
// model follows, which this build does not hold: "Property not found" and
// 100010, the mode item its not-valid code.

#include "ApiStrCommands.h"
#include "KeywordTable.h"

#include <cstdint>
#include <vector>

extern const ItemTableEntry UartItemTable[];

extern const KeywordTableEntry UartValueTable[];

const char* ChannelPropUARTValueName(uint32_t value, int32_t category);
int32_t ChannelPropUARTValueId(const char* name, int32_t category);

// 256 for a board outside 0..128; 100000 every UART channel; the group index
// 100011 (no channel); an index beyond the board's count 140012.
int32_t ExpandChannelListUART(std::vector<int>* list, int board, int channel);
