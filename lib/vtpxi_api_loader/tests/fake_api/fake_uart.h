#pragma once
// The fake device API's UART receive rings: per board a count of raw
// frames waiting, lent in batches (see fake_uart.cpp). Called by the fake
// with its lock held.

#include <pugixml.hpp>

#include "vtpxi_api.h"

namespace fake_uart {

// Replaces every ring with those of the scenario's Uart elements.
void Load(const pugi::xml_node& scenario);

// The raw-frame read and free of a board with a ring; false when the board
// has none (the caller answers as before).
bool Read(int board, UartRawFrame** frames, int* count, int& result);
bool Free(int board, int count, int& result);

} // namespace fake_uart
