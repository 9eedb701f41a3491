#pragma once
// The board commands of calibration: the common-mode and capacitive trims,
// the calibration PWM, the self-calibration reset, the internal reference and
// the identification LED.

#include <cstdint>

// Common-mode rejection and capacitive trim by board model; 100008 for a
// model without them.
int32_t CmdUpdateCMRPotis(int board, int channel);
int32_t CmdUpdateCTRIMM(int board, int channel);

// The calibration PWM of the board's reference updater; 100010 without one.
int32_t CmdUpdateCalPwm(int board, int32_t value);

// Resets the self-calibration and writes it to the base EEPROM: the reset's
// error, else 220003 when the write fails, else 0.
int32_t CmdResetSelfCal(int board);

// The deprecated internal reference commands: store the value or the mode in
// the board record, apply both; the internal calibration source written
// from both. They answer the deprecation warning whatever the steps did,
// and log a failed step as error.
int32_t CmdSetIntRefValue(int board, int32_t value);
int32_t CmdSetRefMode(int board, int32_t mode);
int32_t CmdUpdateParamIntCal(int board);

int32_t CmdIDLEDBoard_On(int board, int commandId, int value);
int32_t CmdIDLEDBoard_Off(int board, int commandId, int value);
