#pragma once
// Developer log and call trace of the device API.
//
// The developer log ("DevLog") receives records written through LogWrite;
// the call trace ("Command") one line per exported call through LogApiCall.
// One global threshold decides what both write.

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

// Writes one developer-log record when logging is enabled and the threshold
// (2, 3 or 4) is at most the level. The first record of an invocation
// carries the function name and arguments; firstLine is set after it.
void LogWrite(int32_t level, const char* message, const char* sourceTag, const char* function,
              const char* arguments, int line, bool& firstLine);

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
