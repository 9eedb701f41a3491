#pragma once
// The channel port expanders of the dACC connector boards, as both I2C
// tests of the checks drive them: one PCA9535 per AI channel (pins = the
// channel) on bus 10, bits 12 and 13 of its output port select the
// channel's potentiometer. The tests keep one port value per expander, for
// at most ten expanders.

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
