#pragma once
// Index checks of the target grammar and the board expander of the item
// tables. Each check answers a result code: 0 passes.

#include <cstdint>
#include <vector>

// 256 without detected boards, 100030 beyond the detected boards, 261 when
// the board is not open, 100005 when its channels are not available.
int32_t CheckTargetBoardId(int board);
// 100023 without an enclosure manager or beyond its enclosure count.
int32_t CheckTargetEnclosureId(int enclosure);

// A channel number not below the board's channel count of the family gives
// the family's not-valid code. The all-boards index 100010 checks the
// channel against every detected board; a board that does not exist has no
// valid channel.
int32_t CheckTargetChannelAI(int board, int channel);
int32_t CheckTargetChannelCNT(int board, int channel);
int32_t CheckTargetChannelDI(int board, int channel);
int32_t CheckTargetChannelCAN(int board, int channel);
int32_t CheckTargetChannelBoardCNT(int board, int channel);
int32_t CheckTargetChannelUART(int board, int channel);
int32_t CheckTargetChannelARef(int board, int channel);

// Empties the list; 100010 fills it with 0..BoardCount-1; a negative index
// or one not below BoardCount gives 100030 with the list left empty; any
// other index gives [index].
int32_t ExpandIndexList(std::vector<int>* list, int index, int ignored);
