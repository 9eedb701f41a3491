#pragma once
// The channel port expanders of the dACC connector boards, as both I2C
// tests of the checks drive them: one PCA9535 per AI channel (pins = the
// channel) on bus 10, bits 12 and 13 of its output port select the
// channel's potentiometer. The tests keep one port value per expander, for
// at most ten expanders.

#include "I2C_SPI.h"
#include "orvan_board_prop.h"

#include <algorithm>
#include <cstdint>

constexpr uint32_t kPotiExpanderBus = 0x4000000;
constexpr uint16_t kPotiSelectBits = 0x3000;
constexpr int kMaxPotiExpanders = 10;

// The board's number of channel port expanders: the AI channel count of its
// record (BoardFeatures/AI/Channels of the model's property document), at
// most ten; 0 for a number outside the records.
inline int ChannelPortExpanderCount(int board)
{
    if (board < 0 || board >= kBoardRecordCount)
        return 0;
    return std::min(static_cast<int>(RecordChannelCount(BoardProps[board], KIND_AI)), kMaxPotiExpanders);
}

// Writes the expander's saved port value with the selection bits set
// (select) or clear to its output port; the write's result.
inline int32_t WritePotiSelect(int board, int expander, uint16_t saved, bool select)
{
    const auto value = static_cast<uint16_t>(select ? saved | kPotiSelectBits : saved & ~kPotiSelectBits);
    return i2c_generic::PCA9535::SetPCA9535OutputPort(board, static_cast<uint8_t>(expander), kPotiExpanderBus, value);
}

// Reads the input ports of the first count expanders into saved and writes
// each back with the selection bits clear; the results are not kept (an
// expander that does not answer is switched with the value 0).
inline void ReadAndDeselectPotiExpanders(int board, int count, uint16_t (&saved)[kMaxPotiExpanders])
{
    for (int i = 0; i < count && i < kMaxPotiExpanders; ++i) {
        i2c_generic::PCA9535::GetPCA9535InputPort(board, static_cast<uint8_t>(i), kPotiExpanderBus, &saved[i]);
        WritePotiSelect(board, i, saved[i], false);
    }
}
