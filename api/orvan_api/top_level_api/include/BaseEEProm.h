#pragma once
// Writing, restoring and erasing the EEPROM contents of a board.

#include <cstdint>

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
