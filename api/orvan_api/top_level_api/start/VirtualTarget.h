#pragma once
// The virtual targets: a caller describes a simulated board (virtualboard/)
// or enclosure (virtualenclosure/); the library brings it up as the virtual
// board 128 or registers it as the virtual enclosure 64 and keeps the
// documents that result, which later reads of the same targets answer.

#include "ApiStrCommands.h"

#include <cstdint>
#include <string>

extern const ItemTableEntry VirtualBoardItemTable[];
extern const ItemTableEntry VirtualEnclosureItemTable[];

// One virtual-board run from a description of simulated boards, with the
// hardware check when selfTest is set. The board count and the simulation
// switch are those from before the run when it answers, whatever a step
// answered or raised. The merged result of the steps.
int32_t RunVirtualBoard(const char* description, bool selfTest);

// One virtual-enclosure run from a description of simulated enclosures.
int32_t RunVirtualEnclosure(const char* description);
