#pragma once
// The sensor-identification items, searched for every target after the
// target's own table: "TedsType", "TedsMem<page>" and "TedsInOut<n>" (this
// file), and the extended items "tedsreadex", "tedswriteex" and
// "tedsinitex" (tedsex.h), searched before them.
//
// "TedsType" and "TedsMem" reach the sensor's memory through the TEDS
// hardware access of the board's family (200012 ERROR_TEDS_NOT_SUPPORTED
// for a board without one). "TedsInOut" drives the two switches of a DS2406
// on the line straight through the bridge, after selecting the channel's
// line by the family of the board name.

#include "ApiStrCommands.h"

#include <cstdint>
#include <string>
#include <utility>

namespace teds {
class IfTEDSData;
}

extern const ItemTableEntry TedsItemTable[];

// Reads the item, without regard to case, with the format ("tedsmem%d",
// "tedsinout%d"); the number of fields read (1 on success), 0 for a missing
// argument.
int ScanItemIndex(const char* format, const char* item, int* index);

// The region of a page number counted across all regions of the image, and
// the page within it; the region count for a page beyond them.
std::pair<int, int> MapTEDSPage(const teds::IfTEDSData& image, int page);

// --- The line straight through the bridge (address 0x30) ----------------------

// The 8 ROM bytes as family code, serial number (most significant byte
// first), CRC: -200001 without presence pulse, 200005 for a shorted line,
// 200008, 200001 when the closing reset fails, 200011 for a bad CRC (the
// bytes are kept).
int32_t RecogniceTEDS(int board, uint32_t clockSource, std::string& rom);
// The state of the two switches of a DS2406 (0 to 3): 200010 for a null
// state, 100010 without chip, 200007 for another chip, 200002 for an info
// byte that is no state, 200008 when a step fails.
int32_t GetIO(int board, uint32_t clockSource, int* state);
// Sets the switches: 200004 for a state outside 0 to 3 (nothing sent).
int32_t SetIO(int board, uint32_t clockSource, int state);

// Select the channel's TEDS line by the family of the board name (200012
// for a mode without "SupportTEDS" or a family without a line), saving the
// channel's settings first; the bridge's bus goes to clockSource. The
// post-adjustment puts back what the pre-adjustment of a dACC board changed.
int32_t TEDS_PRE_ADJUSTS(int board, int channel, uint32_t* clockSource);
int32_t TEDS_POST_ADJUSTS(int board, int channel);
