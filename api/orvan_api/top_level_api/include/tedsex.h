#pragma once
// The extended sensor-identification items of the AI channels:
// "tedsreadex" (the channel's TEDSData document), "tedswriteex" and
// "tedsinitex". They reach the sensor through the TEDS hardware access of
// the board's family, which no board family has in this build: they answer
// 200012 ERROR_TEDS_NOT_SUPPORTED.

#include "ApiStrCommands.h"

extern const ItemTableEntry TedsExItemTable[];
