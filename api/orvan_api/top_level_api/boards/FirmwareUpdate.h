#pragma once
// The firmware and board-check items of a board's base and connector parts
// (BoardId<n>/Base, BoardId<n>/Con) and the firmware listing
// (firmwarelisting/). The handlers of the part targets receive the parsed
// records: the board's number and the part's name ("Base" or "Con").
//
// The firmware revisions come from the firmware listing of the document
// cache ("FirmwareListing.xml"): one KEY per board model and model version,
// with its recommended revision ("FWRevision") and its History elements
// (attribute "FWRevision", child "FileName": the file in the archive folder
// "firmware"; optional attributes "Size", decimal bytes, and "Checksum",
// the hexadecimal 32-bit sum of the file's bytes, which a file from the
// listing must match before it is written; optional "Replace" children:
// changes of the board's EEPROM documents after an update to that
// revision). Without the listing the items answer 260009 (the file list
// 100010).

#include "ApiStrCommands.h"

#include <pugixml.hpp>

#include <cstdint>
#include <string>

extern const ItemTableEntry FirmwareItemTable[];
extern const ItemTableEntry FirmwareListingItemTable[];

// The element "Firmware" with "InstalledVersion" ("%04X" of the installed
// revision) and, when the listing was searched, "LatestVersion" and
// "FileName", written into result. 256 for a board outside 0..128 (result
// unchanged); else the listing search's code when not 0, else -260901 when
// the installed revision is below the latest, -260902 when above, 0.
int32_t AddFirmwareVersionInfo(int board, int partIndex, const std::string& part, std::string& result);

// The firmware of the board's part ("Base" or "Con") in the listing. The
// board's KEY is the one of its model whose version equals the board's, else
// the highest one below it (the later of equal ones). With exact, the
// History of revision wanted is chosen; otherwise the one of the KEY's
// recommended revision, else the highest revision when it is above the
// installed one or force is set. latest receives the revision of the chosen
// or highest History (unchanged when the KEY has none), fileName its
// "FileName" (empty when none is chosen) and history the History.
// 256, 260009, -260005 (no KEY of the model), -260006 (none of the
// version), -260002 (a chosen History without "FileName"), else 0.
int32_t FindFirmwareFile(int board, const std::string& part, uint32_t wanted, bool exact, bool force,
                         std::string& fileName, uint32_t& latest, pugi::xml_node& history);

// Replacements of a History applied to the board's documents in memory:
// each "Replace" child in turn. The first result that is not 0, else 0.
int32_t ApplyFirmwareReplacements(int board, const std::string& part, const pugi::xml_node& history);

// Takes a file of the archive folder out of the listing archive into a
// private temporary file (ExtractFirmwareFromArchive); tests put another in.
// Null puts the archive beside the library back.
using FirmwareExtractor = int32_t (*)(const std::string& folder, const std::string& fileName, std::string& path);
void SetFirmwareExtractor(FirmwareExtractor extractor);
