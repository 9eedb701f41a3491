#pragma once
// EEPROM documents of a board as files (the copies in the system-documents
// folder and the backups in the backup folder) and the EEPROMs themselves.

#include "E2PromCommands.h"

#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <vector>

// Writes the base and self-calibration documents to "Board<n>_BaseEEProm_Master.XML"
// and "Board<n>_BaseEEProm_Selfcal.XML" in the system-documents folder:
// 0, 220001 when either document is missing, 100010 when writing raises.
int32_t BaseEEProm2File(int board);

// Writes the connector document to "Board<n>_ConEEProm.XML": 0, 220002
// without connector document, 100010 when writing raises.
int32_t ConEEProm2File(int board);

// Writes the backup files of the board's EEPROM contents into the backup
// folder: "<name>_base_<serial>.xml" (base document with the
// self-calibration merged in, only for content read from the EEPROM) and
// "<name>_<serial>_con_<serial>.xml"; forced, or only when none exists.
// 100010 without a board manager or when a backup cannot be written, 261
// when the board cannot be opened, 0 in simulation (nothing is written).
int32_t CreateEEPromBackupFiles(int board, bool forceBase, bool forceCon);

// Merges the self-calibration document into document: the children of its
// "BoardInfo" when document has no "BoardInfo/SelfCal", its root-level
// "SelfCal" elements when document has none; false when either has no root.
bool MergeSelfCalNode(pugi::xml_document& document, const pugi::xml_document& selfCal);

// Moves the root-level "SelfCal" elements (and then "BoardInfo/SelfCal")
// of document into selfCal; selfCal stays empty when there are none.
bool SplitSelfCalNode(pugi::xml_document& document, pugi::xml_document& selfCal);

// The board's connector EEPROM image (32-byte header, then the ZIP stream):
// 220002 without connector document.
int32_t ConEEProm2Stream(int board, std::vector<uint8_t>& image);
int32_t ConEEProm2Stream(int board, E2PromBuffer& image);

// Writes the base EEPROM from the board's documents, then a new base backup.
int32_t BaseEEProm2EEProm(int board);
// Builds the connector image and, with write, writes it, exports the
// connector file and writes a new connector backup.
int32_t ConEEProm2EEProm(int board, bool write);
// Writes the current base content with its self-calibration back; 220003
// when the board has no base EEPROM content.
int32_t WriteBaseEEPromSelfCal(int board);
// Restores the base EEPROM from the board's backup file: 220004 without a
// usable backup, 220003 when the write fails; 0 at once in simulation.
int32_t RestoreBaseEEPromFromBackupFile(int board);
// Destroys the base content behind its header (nothing in simulation). The
// board is unusable until its content is restored.
int32_t DestroyBaseEEProm(int board);
// Fill the whole base or connector EEPROM with zeros (nothing in
// simulation); 220002 for a board without connector EEPROM.
int32_t EraseBaseEEProm(int board);
int32_t EraseConEEProm(int board);
