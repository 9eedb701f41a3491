#pragma once
// Direct device access as numeric commands: driver parameters, the BAR
// registers and the slot number.

#include <cstdint>

// A driver parameter (a PARAM_* id of the device layer); 776 or 775 when the
// driver refuses.
int32_t SetDriverParamOrRefuse(int board, uint32_t id, int32_t value);
int32_t GetDriverParamOrRefuse(int board, uint32_t id, int32_t* value);

// Register access of the register commands: the access's own status, also
// kept as the last device error; a failed read gives 0.
int32_t WriteRegister(int board, uint32_t bar, uint32_t offset, int32_t value);
int32_t ReadRegister(int board, uint32_t bar, uint32_t offset, int32_t* out);
// The PXI trigger lines' state register.
int32_t ReadPxiLineState(int board, int32_t* out);

// The board's slot number (5 bits), read twice before giving up.
int32_t ReadSlotNumber(int board, int32_t* out);
