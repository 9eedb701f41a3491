#pragma once
// Writes the CAN port settings of the board record to the hardware: the bus
// termination through the expander of the board's family, the MCP2515 bit
// timing of the port's rate, and the port configuration handed to the
// board's CAN back end.

#include <cstdint>

// The ports whose settings changed among those named: a port number, 100000
// for all ports, 100001 for the ports of the board's CAN group (the record
// keeps none, so no port). 1029 while any port runs, with nothing written;
// otherwise the merged results of the ports written (0 when none changed).
// A port whose update answered an error keeps its change flag.
int32_t ParamUpdateChannelCAN(int nBoardNo, int nChannelNo);

// One port: 261 when the board is not open, 1029 when the port runs; the
// termination's result, replaced by 773 when the back end refuses the
// configuration.
int32_t UpdateCANOrvan_CAN(int nBoardNo, int nChannelNo);

// The termination of the board's family: the 7402-MULTI expander, the CAN
// board's expander or the 5202 family's; 100010 for any other board.
int32_t UpdateCanTermination(int boardno, int channelno);
// The PCA9554 at hardware address 3 on bus 0x4000000, bit = port.
int32_t update_Termination_CAN(int boardno, int channelno);
// The PCA9554 at hardware address 0 on channel 0's bus, bit 3.
int32_t update_Termination_Multi(int boardno, int channelno);
// Bit 20 of every AI channel's expander word, their OR to the TCA6424 at
// 0x44 on channel 0's bus.
int32_t update_Termination_Orvan5202Family(int boardno, int channelno);

// The board belongs to the CAN board family (its name begins with the CAN
// board's).
bool IsOrvanCanBoard(int boardno);
