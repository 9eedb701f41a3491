#pragma once
// The FPGA gain and offset of the analog channels from their calibration data.

#include <cstdint>

namespace fpga_linear_scaling {

// One channel 0..31, 100000 for all, 100001 for the AI channel list.
int32_t SetCalData(int nBoardNo, int nChannelNo);

// The gain register word: shift in bits 24..31 (halvings while the gain is
// at least 30, on boards that support it), mantissa gain x 0x7FFFF limited
// to 24 bits. 121212 when 15 halvings did not suffice (the word is still
// stored), 100010 for a null output.
int32_t determineGainRegisterVal(int nBoardNo, float desiredGain, uint32_t* gain_register_value);

// The offset register word: the magnitude (truncated) with bit 23 as sign,
// limited to 23 bits.
uint32_t OffsetRegisterValue(float offset);

// True when the board's name and FPGA version support gain shifting.
bool SupportsGainShift(int nBoardNo);

// Gain register 0x104 + 8n, then offset register 0x100 + 8n; 100010 at the
// first failed write.
int32_t writeFPGAGainOffsetRegister(int board_no, int chn_no, uint32_t gain_register_value,
                                    uint32_t offset_register_value);

// The gain and offset potentiometers of the 31xx LV and ACC boards from the
// channel's calibration node; 0 for other boards.
int32_t SetBoardSpecCalData(int nBoardNo, int nChannelNo);

} // namespace fpga_linear_scaling
