#pragma once
// Self-calibration data of a board: per AI channel and hardware range a
// gain and the offsets of the DC- and AC-coupled input (volts), below the
// "SelfCal" element of the board's self-calibration document, and the date,
// time and temperatures of the last measurement below "BoardInfo/SelfCal".
// The hardware ranges are those of the channel's calibration method. The
// elements are never created here: a document without them refuses the
// write.

#include "ChannelPropSupport.h"

#include <cstdint>
#include <string>
#include <vector>

// The values of the range that serves fRange (volts) on the channel; a null
// pointer is not read. 0; 256 for a board outside 0..128; 100010 for a
// range the method does not reach, a missing range element or a "Gain"
// text that is no number (the gain output is then 1). Without a "SelfCal"
// element nothing is read and the result is 0. A missing "Offset" or
// "OffsetAC" reads 0.
int32_t GetSelfCalData(int board, int channel, float fRange, float* pfGain, float* pfOffset, float* pfOffsetAC);

// Writes the given values ("%g": six significant digits) in the order gain,
// offset, AC offset: 0; 100010 for a range the method does not reach, a
// missing range element or value element (what was written before stays).
// Without a "SelfCal" element nothing is written and the result is 0.
int32_t SetSelfCalData(int board, int channel, float fRange, const float* pfGain, const float* pfOffset,
                       const float* pfOffsetAC);

// Sets "Date", "Time", "BaseBoardTemp" and "ConPanelTemp" of
// "BoardInfo/SelfCal" (an empty text leaves an element as it is): 0; 256;
// 100010 without document or element (the other elements are still set).
int32_t SetSelfCalAdminData(int board, const std::string& sBaseTemp, const std::string& sConTemp,
                            const std::string& sDate, const std::string& sTime);

// Rebuilds the board's self-calibration document from its model's default
// base-EEPROM content (its imports resolved from the board listing), keeping
// the board's self-calibration feature set, and stores it with the source
// "Default". The EEPROM is not written. 0; 256; 100010 (the document stays
// as it was).
int32_t ResetSelfCal(int board);

// The smallest and largest high-pass filter value of the channel's
// "Calibration" mode: 0; 256; 120012 for a channel outside 0..31; 100007
// for a null pointer; -121710 when the mode or values are missing (the
// outputs stay untouched).
int32_t GetHighestLowestHPF_Val(int board, int channel, float* pfHPF_Val_min, float* pfHPF_Val_max);

// The first range of the channel's calibration method (document order)
// whose value is not below fHWRange; no fall-back to the largest. 0; 100007
// for a null node; 100010 for a board outside 0..128, without base-EEPROM
// document or without such a range.
int32_t getHWRangeNode(int board, int channel, float fHWRange, _sValNode* pValNode);

// Appends the parts of text between the separators to list (empty parts
// only with keepEmpty); the number appended. An empty text or separator
// appends nothing; a text without separator is appended whole.
int SplitString(const std::string& text, const std::string& separator, std::vector<std::string>& list,
                bool keepEmpty);
