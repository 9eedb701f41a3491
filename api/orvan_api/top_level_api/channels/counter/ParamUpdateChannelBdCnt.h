#pragma once
// Writes the board-counter channel settings of the board record to the
// hardware: the register pair BoardCNT_SEL (BAR 1 0x60) and BoardCNT_MODE
// (0x64), laid out as the counters' pair (ParamUpdateChannelCnt.h) with the
// board counter's own input codes and mode bits. The board counter has no
// level DACs.

#include <cstdint>

// Channel 0, 100000 every board counter or 100001 the stored board-counter
// group. The board counter is written when its change flag is raised or the
// configuration forces board-counter updates, by the register writer of the
// board's model (100004 for a model without one); its change flag is
// cleared either way. When it was written, the used board counters go to
// the board's buffer configuration. 256 for a board outside 0..128.
int32_t ParamUpdateChannelBdCNT(int board, int channel);

// Builds and writes the two registers: 160012 for a channel other than 0;
// 100010 when the used bits cannot be read while the board acquires.
int32_t updateBdCntOrvanGeneric(int board, int channel);
