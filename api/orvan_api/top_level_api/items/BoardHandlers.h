#pragma once
// The numeric commands that a board's bring-up, reset and rebuild run on
// the board itself: the common-mode and capacitive trims, the
// identification LED, the clearing of the digital outputs, and the open and
// close around the detection of channel modules. Their handlers belong to
// the numeric command table (commands/), at the head of the top layer,
// which installs them when the library's services are installed
// (InstallLibraryServices). Before that every call answers
// ERR_INTERNAL_ERROR and does nothing.

#include <cstdint>

namespace board_handlers {

struct Handlers {
    int32_t (*updateCMR)(int board, int channel) = nullptr;
    int32_t (*updateCTrim)(int board, int channel) = nullptr;
    int32_t (*idLedOn)(int board, int commandId, int value) = nullptr;
    int32_t (*discretStateClear)(int board, int channel, bool all) = nullptr;
    int32_t (*openBoard)(int board, int commandId, int value) = nullptr;
    int32_t (*closeBoard)(int board, int commandId, int value) = nullptr;
};

// Puts the handlers in place; the first call holds, later ones do nothing.
void Install(const Handlers& handlers);

int32_t UpdateCMR(int board, int channel);
int32_t UpdateCTrim(int board, int channel);
int32_t IdLedOn(int board, int commandId, int value);
int32_t DiscretStateClear(int board, int channel, bool all);
int32_t OpenBoard(int board, int commandId, int value);
int32_t CloseBoard(int board, int commandId, int value);

} // namespace board_handlers
