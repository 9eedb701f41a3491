#pragma once
// EEPROM documents of a board as files: the copies in the system-documents
// folder and the backups in the backup folder.

#include <cstdint>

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
