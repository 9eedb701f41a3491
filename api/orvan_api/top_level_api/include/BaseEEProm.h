#pragma once
// EEPROM documents of a board as files (the copies in the system-documents
// folder and the backups in the backup folder) and the EEPROMs themselves.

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

// Writes the backup files of the board's EEPROM contents: 100010 without a
// board manager, 0 in simulation (nothing is written).
int32_t CreateEEPromBackupFiles(int board, bool forceBase, bool forceCon);

// Copies the "SelfCal" subtree below "BoardInfo" of the self-calibration
// document into "BoardInfo" of the base document (replacing one already
// there); false when either document or either "BoardInfo" is missing.
bool MergeSelfCalNode(pugi::xml_document& base, const pugi::xml_document& selfCal);

// Whether an automatic backup file of the board's base (part 1) or
// connector (part 2) EEPROM exists, with its name.
bool HaveEEPROMBackup(int board, int part, std::string& name);

// The board's connector EEPROM image (32-byte header, then the ZIP stream):
// 220002 without connector document, 100011 while the image builder is not
// there.
int32_t ConEEProm2Stream(int board, std::vector<uint8_t>& image);

// Writes the base EEPROM from the board's master and self-calibration files.
int32_t BaseEEProm2EEProm(int board);
// Writes the connector EEPROM from its file (mode 1).
int32_t ConEEProm2EEProm(int board, int mode);
// Writes the current base content with its self-calibration back; 220003
// when the board has no base EEPROM content.
int32_t WriteBaseEEPromSelfCal(int board);
// Restores the base EEPROM from the board's backup file; 0 at once in
// simulation.
int32_t RestoreBaseEEPromFromBackupFile(int board);
// Erases the base content (nothing in simulation).
int32_t DestroyBaseEEProm(int board);
// Fill the whole base or connector EEPROM with zeros (nothing in
// simulation); 220002 for a board without connector EEPROM content.
int32_t EraseBaseEEProm(int board);
int32_t EraseConEEProm(int board);
