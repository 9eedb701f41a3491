#pragma once
// The numeric command dispatchers behind VantSetParam_i32/_i64 and
// VantGetParam_i32/_i64, the command table they dispatch by, and the board
// guards beside them.
//
// Every numeric command is a row of CommandIds.def (id, name, logged, lock
// rule) in the base layer; its handlers are a row of the command table in
// CMDFunctions.cpp, keyed by the same id. The handlers live in topic files:
// CMDBoardLife (open, close, reset, re-init, all boards), CMDParamUpdate
// (updates), CMDAcquisition (start, stop, sample count, ring and buffer
// commands), CMDTiming (timing, GPS), CMDDigitalOut (digital outputs),
// CMDCalibration (trims, calibration PWM, self-calibration reset, reference,
// identification LED) and CMDDeviceAccess (driver parameters, registers,
// slot number).

#include "vtpxi_api.h"

#include <cstdint>

// Dispatchers. The 64-bit entries pass on only the low 16 bits of the
// command word; the 64-bit setter uses only the low 32 bits of the value.
// Handlers that call the dispatcher again pass on the lock flag: true when
// the calling frame holds the API mutex.
int32_t InternalSetParam_i32(int nBoardNo, uint32_t nCommandId, int32_t nVal, bool lockHeld);
int32_t InternalSetParam_i64(int nBoardNo, uint32_t nCommandId, int64_t nVal, bool lockHeld);
int32_t InternalGetParam_i32(int nBoardNo, uint32_t nCommandId, int32_t* pVal);
int32_t InternalGetParam_i64(int nBoardNo, uint32_t nCommandId, int64_t* pVal, bool lockHeld);
// The 32-bit getter's answer as unsigned (a local preset to 0 when the
// getter writes nothing), for callers inside the library.
int32_t InternalGetParam_Ptr(int nBoardNo, uint32_t nCommandId, uint32_t* pVal);

// --- The command table ------------------------------------------------------

// What a set or get handler is called with: the board, the whole command
// word (its high 16 bits are the sub-index), the command id (its low 16
// bits) and the value, or the getter's output (never null).
struct NumericSetCall {
    int board;
    uint32_t word;
    uint32_t id;
    int32_t value;
    bool lockHeld;
};
struct NumericGetCall {
    int board;
    uint32_t word;
    uint32_t id;
    int32_t* out;
};

// The checks the set dispatcher makes before the set handler runs.
enum class SetGuard : uint8_t {
    OpenBoard,    // a detected board number (256, 768) and an open board (261)
    BoardNumber,  // a detected board number only: opening and closing
    None,         // nothing: the all-board commands take any number, also without boards
};

// How the 64-bit getter widens a 32-bit answer.
enum class Widening : uint8_t {
    Signed,
    Unsigned,  // addresses and positions of the ring
};

// One row of the command table. A missing set or get handler answers 772,
// as does an id without a row; a missing 64-bit getter widens the 32-bit
// answer. quiet names the results the dispatchers' exit does not log as
// errors (null: every result other than 0 is logged).
struct NumericCommandHandlers {
    uint32_t id;
    int32_t (*set)(const NumericSetCall&) = nullptr;
    int32_t (*get)(const NumericGetCall&) = nullptr;
    int32_t (*get64)(int board, int64_t* out) = nullptr;
    SetGuard setGuard = SetGuard::OpenBoard;
    Widening widening = Widening::Signed;
    bool (*quiet)(int32_t rc) = nullptr;
};

// The row of a command id (the low 16 bits of a word); null for an id
// without one.
const NumericCommandHandlers* FindNumericCommandHandlers(uint32_t id);

// --- Guards and helpers beside the dispatchers ----------------------------

// True when a background acquisition is attached to the board, so that
// freeing samples must run under the API mutex. Safe to ask without it.
bool BoardHasBackgroundHook(int nBoardNo);

// The numeric code of a value name for a target type: 0 AI, 1 counter, 2
// digital, 6 board counter, 8 CAN, 336..338 and 352..362 acquisition. The
// category restricts the match to its group (-0x10000: none). The code comes
// without its group, markers and the not-found code whole; -1 for any other
// target type.
int32_t KeywordIdForTargetType(const char* valueName, int32_t category, int targetType);
