#pragma once
// Extended TEDS of the analog channels.

#include <cstdint>

namespace teds {

// Read, write or synchronise the extended TEDS of an AI channel.
int32_t CmdBoardAiTEDSExRead(int board, int channel);
int32_t CmdBoardAiTEDSExWrite(int board, int channel);
int32_t CmdBoardAiTEDSExSynchronize(int board, int channel);

} // namespace teds
