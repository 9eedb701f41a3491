#pragma once
// Developer log and call trace of the device API.
//
// The developer log ("DevLog") receives records written through LogWrite;
// the call trace ("Command") one line per exported call through LogApiCall.
// One global threshold decides what both write.

#include "ApiErrorCodes.h"

#include <atomic>
#include <cinttypes>
#include <cstddef>
#include <cstdint>

// Pointers print as the full-width upper-case hexadecimal the log formats
// were laid out for, without a prefix of their own ("(0x%p)" texts).
#define ORVAN_PTR "%016" PRIXPTR
#define ORVAN_PTR_ARG(p) static_cast<uintptr_t>(reinterpret_cast<uintptr_t>(p))

// Source tag of the exported functions' frame. Records that other layers
// write on the frame's behalf (the start records of VantDriverInit, the I2C
// primitives) carry it too.
constexpr const char* kExportFrameSourceTag = "orvan_api.cpp";

// Record levels.
enum LogLevel : int32_t {
    LOG_LEVEL_FUNC = 2,     // "FC"
    LOG_LEVEL_KERNEL = 3,   // "KRN"
    LOG_LEVEL_DEBUG = 4,    // "Dbg"
    LOG_LEVEL_COMMAND = 5,  // "Cmd"
    LOG_LEVEL_WARNING = 6,  // "*W*"
    LOG_LEVEL_ERROR = 7,    // "*E*"
    LOG_LEVEL_ALWAYS = 256, // " "
};

// Threshold values set by the log-level keywords.
enum LogThresholdValue : int32_t {
    LOG_OFF = 1,
    LOG_FUNC_CALLS = 2,
    LOG_KERNEL_CALLS = 3,
    LOG_DEVELOPER_DEBUG = 4,
    LOG_COMMAND = 5,
    LOG_ON_WARNING = 6,
    LOG_ON_ERROR = 7,
};

// Log type codes.
enum LogTypeValue : int32_t {
    LOG_TYPE_NORMAL = 0x100,
    LOG_TYPE_FAILSAFE = 0x101,
    LOG_TYPE_CRASHSAFE = 1,
};

// Global log settings, one set per loaded library; they keep their values
// across start and stop of the library.
extern std::atomic<int32_t> LogThreshold;   // initially 1 ("LogOff")
extern std::atomic<int32_t> LogTypeCode;    // initially 0x100 ("normal")
extern std::atomic<bool> LoggingEnabled;    // set by LogStartup, never cleared

// True when the threshold lets argument texts be collected: functions inside
// the library pass 4, the exported functions 7. Below 2 ("LogOff") no log
// writes anything, so nothing is collected either.
inline bool LogArgsWanted(int32_t maxThreshold)
{
    const int32_t threshold = LogThreshold.load(std::memory_order_relaxed);
    return threshold >= LOG_FUNC_CALLS && threshold <= maxThreshold;
}

// True when LogWrite writes a record of the level now: logging is enabled,
// the threshold is 2, 3 or 4 ("FuncCalls" to "DeveloperDebug") and at most
// the level. LogWrite decides by this, and the ORVAN_LOG macros below ask it
// before they evaluate a record's text.
inline bool LogRecordWanted(int32_t level)
{
    const int32_t threshold = LogThreshold.load(std::memory_order_relaxed);
    return LoggingEnabled.load(std::memory_order_relaxed) && threshold >= LOG_FUNC_CALLS &&
           threshold <= LOG_DEVELOPER_DEBUG && level >= threshold;
}

// True when the threshold lets LogApiCall write a line for a call with this
// result (its first test). Frames prepare what the line shows only then.
inline bool LogApiCallTraced(int32_t result)
{
    switch (LogThreshold.load(std::memory_order_relaxed)) {
    case LOG_FUNC_CALLS:
    case LOG_DEVELOPER_DEBUG:
    case LOG_COMMAND:
        return true;
    case LOG_ON_WARNING:
        return result != 0;
    case LOG_ON_ERROR:
        return result > 0;
    default:
        return false;
    }
}

// True when the threshold lets LogApiCall write a line for some result:
// frames read the start time of a call only then.
inline bool LogApiCallPossible()
{
    const int32_t threshold = LogThreshold.load(std::memory_order_relaxed);
    return threshold == LOG_FUNC_CALLS || (threshold >= LOG_DEVELOPER_DEBUG && threshold <= LOG_ON_ERROR);
}

// Printed name of a record level.
const char* LogLevelName(int32_t level);

// A function's argument text: 1024 characters inline, at most 1023 used,
// always zero-terminated; what does not fit is cut.
class LogArgBuffer {
public:
    LogArgBuffer() { m_buffer[0] = '\0'; }
    LogArgBuffer(const LogArgBuffer&) = delete;
    LogArgBuffer& operator=(const LogArgBuffer&) = delete;

    void Append(const char* text);
    void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    const char* c_str() const { return m_data; }
    size_t length() const { return m_length; }
    static constexpr size_t capacity() { return kCapacity; }

private:
    static constexpr size_t kCapacity = 1024;
    char m_buffer[kCapacity];
    char* m_data = m_buffer;
    size_t m_length = 0;
};

// Bounded formatted print: never writes past size bytes and always
// terminates when size is not 0. Returns the characters written when the text
// fits, else (or for size 0) the characters the whole text needs.
int FormatString(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Writes one developer-log record when LogRecordWanted says so and the
// message and tag are not empty. The first record of an invocation
// carries the function name and arguments; firstLine is set after it.
void LogWrite(int32_t level, const char* message, const char* sourceTag, const char* function,
              const char* arguments, int line, bool& firstLine);

// Records of one function invocation: the function name and argument text
// its first record carries, and whether that record has been written. Both
// texts must stay valid while the records are written. Declared by
// ORVAN_LOG_SCOPE.
struct LogScope {
    const char* function;
    const char* arguments;
    bool firstLine = false;
};

// How library code writes developer-log records: a function names itself
// and its argument text once, each record gives only its level and text.
//
//     LogArgBuffer args;
//     if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
//         args.AppendFormat(" int nBoardNo = %d,", board);
//     ORVAN_LOG_SCOPE("OrvanBoard::Rebuild", args.c_str());
//     ORVAN_LOG(LOG_LEVEL_FUNC, "Call");         // head "OrvanBoard::Rebuild( int nBoardNo = 3,):", then "Call"
//     ...
//     ORVAN_LOG(LOG_LEVEL_DEBUG, text.c_str());  // "text" only
//     ORVAN_LOG_RESULT(rc);                      // the code's text as error or warning; nothing for 0
//
// A single record with its own head:
//
//     ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "VersionManifest", "", "Unknown Error");
//
// The first record a scope writes carries the function name and arguments,
// later ones only their text; a record below the threshold writes nothing
// and so is not the first. ORVAN_LOG_SCOPE declares the scope under the
// name orvanLogScope, which ORVAN_LOG writes into; a helper that writes into
// its caller's records takes it as LogScope& and writes with
// ORVAN_LOG_IN(scope, level, text).
//
// Each record carries the source tag that the name s_SourceTag gives where
// the macro is used (the file's, from ORVAN_SOURCE_TAG(), or a local one
// that hides it) and the line of the macro's name. The threshold is checked
// first (LogRecordWanted): a record below it evaluates neither its text nor,
// for ORVAN_LOG_ONCE, its function name and arguments. The level is
// evaluated once. ORVAN_LOG_RESULT evaluates its code exactly once, also
// when no record is written: an error for a positive code, a warning for a
// negative one. Argument texts are collected by the caller, as above, only
// when LogArgsWanted says they are.
#define ORVAN_LOG_SCOPE(function, arguments) ::LogScope orvanLogScope{(function), (arguments)}

#define ORVAN_LOG(level, text) ORVAN_LOG_IN(orvanLogScope, level, text)

#define ORVAN_LOG_IN(scope, level, text) \
    ORVAN_LOG_WRITE_(level, text, (scope).function, (scope).arguments, (scope).firstLine)

#define ORVAN_LOG_ONCE(level, function, arguments, text)                       \
    do {                                                                       \
        bool orvanLogFirstLine = false;                                        \
        ORVAN_LOG_WRITE_(level, text, function, arguments, orvanLogFirstLine); \
    } while (false)

#define ORVAN_LOG_RESULT(rc)                                                 \
    do {                                                                     \
        const int32_t orvanLogCode = (rc);                                   \
        if (orvanLogCode != 0)                                               \
            ORVAN_LOG(orvanLogCode < 0 ? LOG_LEVEL_WARNING : LOG_LEVEL_ERROR, \
                      ErrorConstantToString(orvanLogCode));                  \
    } while (false)

// What the macros above have in common.
#define ORVAN_LOG_WRITE_(level, text, function, arguments, firstLine)                                     \
    do {                                                                                                  \
        const int32_t orvanLogLevel = (level);                                                            \
        if (LogRecordWanted(orvanLogLevel))                                                               \
            LogWrite(orvanLogLevel, (text), s_SourceTag, (function), (arguments), __LINE__, (firstLine)); \
    } while (false)

// Writes one call-trace line when the threshold and the result ask for it.
void LogApiCall(int32_t result, uint32_t startTime, const char* tag, int32_t board, uint32_t commandWord,
                int32_t value, const char* target, const char* item, const char* valueText);

// Log API used by start-up, shut-down and the log settings.

// Creates the sink registry when needed, adds the sinks "Debugger",
// "DevLog" and "Command", enables logging; returns true.
bool LogStartup();

// Stops and removes every sink. Logging stays enabled; later records find
// no sink.
void LogShutdown();

// Current file names of the "DevLog" and "Command" file sinks ("" when the
// sink does not exist). The pointer stays valid until the next call.
const char* LogGetDevLogFile();
const char* LogGetCmdLogFile();

// Asks the file sink to continue in the file the name selects.
void LogSetDevLogFile(const char* name);
void LogSetCmdLogFile(const char* name);

// Append flag of the "DevLog" sink and default of sinks created later.
void LogSetAppend(bool append);
bool LogGetAppend();

// Log type code. A sink takes the code in force when it is created, or a
// later one as long as it has not taken a line yet.
int32_t LogGetType();
void LogSetType(int32_t type);

// Writes a failed step of a board operation: an error (level 7) or a
// warning (level 6) whose message is the code's text, with the board number
// as argument text; nothing for 0.
void LogBoardResult(int32_t rc, const char* sourceTag, const char* function, int board, int line);
