#pragma once
// The I2C items of a board (BoardId<n>/I2C): raw transfers on the board's
// I2C bus, one board at a time. Values are hexadecimal fields; a word is
// sent high byte first; a control (address) byte goes with a start
// condition, data bytes without, with a stop after the last byte for the
// items ending in "stop".

#include "ApiStrCommands.h"

extern const ItemTableEntry I2CItemTable[];
