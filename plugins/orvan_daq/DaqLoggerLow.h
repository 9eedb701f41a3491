#pragma once
// The plug-in's own diagnostics: the log file "DaqLog.txt" in the settings
// folder (TDaqLoggerLow, written through TDaqLogger) and the debug text
// handed to the host at most once per second (TDaqDbgWriter). Both are
// per process and used on the host's thread.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/clock.h"
#include "platform/host/app.h"

class TXMLSetup;

namespace orvan {

// A local time of day with milliseconds, as a log line prints it.
struct LogTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};
using LogTimeSource = std::function<LogTime()>;
// Replaces the log's clock (tests); an empty function restores local time.
void SetLogTimeSource(LogTimeSource source);
// "d.m.yyyy hh:mm:ss.zzz"
std::string FormatLogTime(const LogTime& t);

// One open log file. A file that cannot be opened or written loses the
// line: the error is noted once on standard error and never raised, since
// device-API checks log through here and must not raise.
class TDaqLoggerLow {
public:
    TDaqLoggerLow(bool enabled, const std::string& fileName);
    ~TDaqLoggerLow();
    TDaqLoggerLow(const TDaqLoggerLow&) = delete;
    TDaqLoggerLow& operator=(const TDaqLoggerLow&) = delete;

    void Write(const std::string& line);
    bool Enabled() const { return enabled_; }
    bool FileOpen() const { return fd_ >= 0; }

private:
    bool enabled_;
    int fd_ = -1;
};

class TDaqLogger {
public:
    static void SetFileName(const std::string& fileName);
    static std::string FileName();
    static void Log(const std::string& text);
    static void SetLogging(bool on);
    static bool Logging();
    // Saves the document as the settings folder + "/" + fileName when forced
    // or when logging is on.
    static void SaveXML(TXMLSetup& document, const std::string& fileName, bool force);
    static void Free();
};

class TDaqDbgWriter {
public:
    static void SetDebug(bool on);
    static bool Debug();
    static void SetApp(host::IApp* app);
    // The clock the once-a-second rule reads (tests); nullptr: the system's.
    static void SetClock(const platform::Clock* clock);
    static void Clear();
    static void Add(const std::string& text);
    static void Insert(const std::string& text);
    static void Flush(bool force);
    static std::string Text();
    // Back to the start state (debug off, no text, no host, no send time).
    static void Reset();
};

}  // namespace orvan
