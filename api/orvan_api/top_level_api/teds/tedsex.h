#pragma once
// The extended sensor-identification items of the AI channels:
// "tedsreadex" (the channel's TEDSData document), "tedswriteex" and
// "tedsinitex". They reach the sensor through the TEDS hardware access of
// the board's family, which no board family has in this build: they answer
// 200012 ERROR_TEDS_NOT_SUPPORTED.

#include "ApiStrCommands.h"

#include <cstdint>
#include <string>

extern const ItemTableEntry TedsExItemTable[];

namespace teds {

// The channel's extended TEDS as an XML text; 200012 as the items above.
int32_t GetTEDSReadEx_Str(int board, int channel, std::string& text);

// Read, write or synchronise the extended TEDS of an AI channel; 200012 as
// the items above.
int32_t CmdBoardAiTEDSExRead(int board, int channel);
int32_t CmdBoardAiTEDSExWrite(int board, int channel);
int32_t CmdBoardAiTEDSExSynchronize(int board, int channel);

} // namespace teds
