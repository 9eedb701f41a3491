#pragma once
// Command ids of VantSetParam_i32/_i64 and VantGetParam_i32/_i64. A command
// word carries the id in its low 16 bits and a sub-index in its high 16 bits.

#include <cstdint>

enum CommandId : uint32_t {
#define ORVAN_COMMAND(id, name, logged) name = (id),
#include "CommandIds.def"
#undef ORVAN_COMMAND
    // Second name of 1075, used by the calibration protocol for the 31xx family.
    CMD_UPDATE_31XX_CALPWM = CMD_UPDATE_CALPWM,
};

using CommandWord = uint32_t;

inline uint32_t CommandIdOf(CommandWord word) { return word & 0xFFFFu; }
inline uint32_t CommandSubIndexOf(CommandWord word) { return word >> 16; }

// Name of a whole command word for the logs, "UNKNOWN COMMAND" for a word the
// name table does not hold (also a known id with a sub-index).
const char* CommandIdToName(uint32_t commandWord);
