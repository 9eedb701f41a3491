#pragma once
// The sink registry of the device API's logs: named sinks ("Debugger",
// "DevLog", "Command") that receive finished records. The registry is
// created on first use and keeps the time of its creation, from which both
// logs count their time stamps.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>

namespace orvan_log {

enum class SinkKind { Debugger, File, Console };

// A destination of log records. Write may be called from any thread.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual SinkKind kind() const = 0;
    virtual void write(const char* text, size_t length) = 0;
};

class CLogger {
public:
    // The registry, created exactly once even when several threads ask first.
    static CLogger& Instance();

    // timeGetTime value and local date and time at creation.
    uint32_t startTick() const { return m_startTick; }
    const std::tm& startTime() const { return m_startTime; }

    // Adds a sink under a name; a name that exists already changes nothing.
    // Returns the sink registered under the name.
    LogSink* addSink(const std::string& name, std::unique_ptr<LogSink> sink);

    // Stops and removes every sink.
    void removeAllSinks();

    // The sink of that name and kind, or null.
    LogSink* findSink(const std::string& name, SinkKind kind) const;

    // Hands a record to the sink of that name and kind; nothing happens when
    // there is no such sink.
    void writeTo(const std::string& name, SinkKind kind, const char* text, size_t length) const;

private:
    CLogger();

    uint32_t m_startTick;
    std::tm m_startTime{};
    mutable std::shared_mutex m_sinksLock;
    std::map<std::string, std::unique_ptr<LogSink>> m_sinks;
};

} // namespace orvan_log
