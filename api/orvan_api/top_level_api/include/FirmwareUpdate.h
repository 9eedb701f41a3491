#pragma once
// The firmware and board-check items of a board's base and connector parts
// (BoardId<n>/Base, BoardId<n>/Con) and the firmware listing
// (firmwarelisting/). The handlers of the part targets receive the parsed
// records: the board's number and the part's name ("Base" or "Con").
//
// The firmware revisions come from the firmware listing of the document
// cache: without it the items answer 260009 (the listing item 100010). A
// board's KEY of the listing is found through the board information items,
// and a firmware file is written by the flash updaters; neither is part of
// this build, so a request that gets that far answers 100011.

#include "ApiStrCommands.h"

#include <cstdint>
#include <string>

extern const ItemTableEntry FirmwareItemTable[];
extern const ItemTableEntry FirmwareListingItemTable[];

// The element "Firmware" with "InstalledVersion" ("%04X" of the installed
// revision) and, when the listing was searched, "LatestVersion" and
// "FileName", written into result. 256 for a board outside 0..128 (result
// unchanged); else the listing search's code.
int32_t AddFirmwareVersionInfo(int board, int partIndex, const std::string& part, std::string& result);
