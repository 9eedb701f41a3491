#pragma once
// The sensor-identification items, searched for every target after the
// target's own table: "TedsType", "TedsMem<page>" and "TedsInOut<n>" (this
// file), and the extended items "tedsreadex", "tedswriteex" and
// "tedsinitex" (tedsex.h), searched before them.
//
// They reach the sensor's memory through the TEDS hardware access of the
// board's family. No board family has one in this build: once their item
// and value are checked, the items answer 200012 ERROR_TEDS_NOT_SUPPORTED.

#include "ApiStrCommands.h"

#include <cstdint>
#include <string>

extern const ItemTableEntry TedsItemTable[];

// Reads the item, without regard to case, with the format ("tedsmem%d",
// "tedsinout%d"); the number of fields read (1 on success), 0 for a missing
// argument.
int ScanItemIndex(const char* format, const char* item, int* index);
