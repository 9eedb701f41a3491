#pragma once
// Command ids of VantSetParam_i32/_i64 and VantGetParam_i32/_i64, one row per
// command in CommandIds.def. A command word carries the id in its low 16
// bits and a sub-index in its high 16 bits.

#include <cstdint>

enum CommandId : uint32_t {
#define ORVAN_NUMERIC_COMMAND(id, name, logged, lock) name = (id),
#include "CommandIds.def"
#undef ORVAN_NUMERIC_COMMAND
    // Second name of 1075, used by the calibration protocol for the 31xx family.
    CMD_UPDATE_31XX_CALPWM = CMD_UPDATE_CALPWM,
};

using CommandWord = uint32_t;

inline uint32_t CommandIdOf(CommandWord word) { return word & 0xFFFFu; }
inline uint32_t CommandSubIndexOf(CommandWord word) { return word >> 16; }

// True for an id that has a row in CommandIds.def.
constexpr bool IsCommandId(uint32_t value)
{
    switch (value) {
#define ORVAN_NUMERIC_COMMAND(id, name, logged, lock) case (id):
#include "CommandIds.def"
#undef ORVAN_NUMERIC_COMMAND
        return true;
    default:
        return false;
    }
}

// The lock column of CommandIds.def: whether an exported numeric call takes
// the API mutex.
enum class CommandLock : uint8_t {
    Locked,          // always
    Unlocked,        // never: the polls of a data loop
    LockedWithHook,  // only while a background acquisition is attached to the board
};

// Lock rule of a whole command word: the row's rule for a word that is
// exactly an id of the table; Locked for a word with a sub-index and for one
// that names no command.
constexpr CommandLock CommandLockOf(CommandWord word)
{
    switch (word) {
#define ORVAN_NUMERIC_COMMAND(id, name, logged, lock) \
    case (id):                                        \
        return CommandLock::lock;
#include "CommandIds.def"
#undef ORVAN_NUMERIC_COMMAND
    default:
        return CommandLock::Locked;
    }
}

// Name of a whole command word for the logs, "UNKNOWN COMMAND" for a word the
// name table does not hold (also a known id with a sub-index).
const char* CommandIdToName(uint32_t commandWord);
