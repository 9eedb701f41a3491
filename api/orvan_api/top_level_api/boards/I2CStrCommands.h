#pragma once
// The I2C items of a board (BoardId<n>/I2C): raw transfers on the board's
// I2C bus, one board at a time. Values are hexadecimal fields; a word is
// sent high byte first; a control (address) byte goes with a start
// condition, data bytes without, with a stop after the last byte for the
// items ending in "stop".

#include "ApiStrCommands.h"

extern const ItemTableEntry I2CItemTable[];

#include <cstdint>

// The setters of the items "i2cchannel" and "ctrlbytestop" under the names
// the library's own callers use (the framework's I2C test), with the same
// codes and the same refusal of raw EEPROM access: SetClkSource_str selects
// the bus an 8-hex-digit code names; SetCtrlByteStop_str sends "%2X %2X"
// (control byte, data byte) with a stop. Both: 256 for a board outside 0
// to 128, 100007 for no text. A text without its fields: 12121212 for the
// bus code, 100007 for the bytes; 776 when the transfer fails.
int32_t SetClkSource_str(int board, int index, const char* text);
int32_t SetCtrlByteStop_str(int board, int index, const char* text);
