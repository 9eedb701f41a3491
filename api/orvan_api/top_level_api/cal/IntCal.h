#pragma once
// The internal calibration source of the dACC and dSTG boards, the older
// form of the analog reference: the reference select word built from the
// board record's reference step (1..8) and mode (1..9).

#include <cstdint>

// The routine of the board's model row: 256 for a board outside 0..128,
// 100004 for a model without one, else the routine's answer.
int32_t ParamUpdateIntCal(int nBoardNo);

// Makes the expander's pins outputs, then writes the word: 210112 for a
// step outside 1..8, 210212 for a mode outside 1..9, else the bus or
// expander write's failure.
int32_t _ParamUpdateIntCal_Orvan_dACC(int nBoardNo);
