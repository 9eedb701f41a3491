#pragma once
// Default EEPROM contents for a board whose EEPROM holds none, built from
// the board listing's base defaults.

#include <cstdint>

class OrvanBoard;

class DefaultE2PromLoader {
public:
    // Gives the board a default base and self-calibration document: 100010
    // when it already has a base document, 220001 when none can be built.
    static int32_t LoadDefault(OrvanBoard& board, bool simulation, bool matchVersion);

    // The same with the listing's safe feature set: 100010 when the board
    // already has content, 220001 when none can be built.
    static int32_t LoadSafeDefaults(OrvanBoard& board);
};
