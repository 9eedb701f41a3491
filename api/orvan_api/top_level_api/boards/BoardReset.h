#pragma once
// Reset of one open board: the full reset (acquisition and asynchronous
// channels stopped, settings back to the defaults of the property model,
// written to the hardware) and the logical reset (settings only).

#include <cstdint>

// Stops and closes the acquisition and the UART, resets the settings
// logically, gives a board without analog inputs default buffer sizes, runs
// the clear-out acquisition when asked, initialises a GPS receiver and
// writes everything to the hardware. The steps' results merged, a later
// error replacing anything.
int32_t ResetBoard(int board, bool clearOut);

// Sets the board's acquisition settings, default acquisition control and
// every channel back to the defaults of its property model through the
// string items, without hardware traffic of its own; raises the board's
// defaults-loaded flag when no step failed. The first error of its steps;
// warnings are only logged.
int32_t ResetBoardLogical(int board);

// Stops a running acquisition and a running or open UART; the merged results.
int32_t CloseAllAcq(int board);

// Resets every channel of the board (the counts of its features bound the
// loops) and clears the digital outputs of a board with digital I/O; the
// board check's failure, or the merged results.
int32_t _ResetChannelsBoard(int board);

// One channel back to its default mode, unused. A channel the property
// model does not describe is marked unused and gives 100010 when its number
// is below the document's channel count of its type, else 0; a channel
// without default and without modes gives 100010.
int32_t _ResetChannelAI(int board, int channel);
int32_t _ResetChannelARef(int board, int channel);
int32_t _ResetChannelCNT(int board, int channel);
int32_t _ResetChannelBDCNT(int board, int channel);
int32_t _ResetChannelDI(int board, int channel);
int32_t _ResetChannelCAN(int board, int channel);
int32_t _ResetChannelUART(int board, int channel);

// A short throw-away acquisition of all analog inputs that flushes the
// analog front end; the board's configuration is saved before and restored
// after. 0 for a board without analog inputs, else the first error.
int32_t clearOutADCByPass(int board);

// Sends the GPS receiver its initialisation sentences: 0 for a board without
// UART or without "GPSReceiverInit" in its model, 100010 when the board has
// no GPS command builder. Otherwise it updates UART channel 0, opens and
// starts the UART, sends each sentence of "GPSReceiverInit" framed by the
// command builder through the board item "WriteUart" (none in simulation),
// then stops and closes the UART: the open's or start's error, else the
// merged results of the sentences (a failed one does not stop the others).
int32_t InitGPSReceiver(int board);
