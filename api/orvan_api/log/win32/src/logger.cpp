#include "logger.h"

#include "source_tag.h"

#include "platform/mmtimer.h"

#include <mutex>

ORVAN_SOURCE_TAG();

namespace orvan_log {

CLogger& CLogger::Instance()
{
    // Lives until the library is unloaded; the sinks may still be writing
    // while static destructors run, so it is never destroyed.
    static CLogger* const instance = new CLogger;
    return *instance;
}

CLogger::CLogger()
    : m_startTick(platform::timeGetTime())
{
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &m_startTime);
}

LogSink* CLogger::addSink(const std::string& name, std::unique_ptr<LogSink> sink)
{
    std::unique_lock<std::shared_mutex> lock(m_sinksLock);
    auto it = m_sinks.find(name);
    if (it != m_sinks.end())
        return it->second.get();
    LogSink* raw = sink.get();
    m_sinks.emplace(name, std::move(sink));
    return raw;
}

void CLogger::removeAllSinks()
{
    std::map<std::string, std::unique_ptr<LogSink>> removed;
    {
        std::unique_lock<std::shared_mutex> lock(m_sinksLock);
        removed.swap(m_sinks);
    }
    // The sinks are destroyed outside the lock: a sink's thread may still be
    // writing records of its own while it finishes.
    removed.clear();
}

LogSink* CLogger::findSink(const std::string& name, SinkKind kind) const
{
    std::shared_lock<std::shared_mutex> lock(m_sinksLock);
    auto it = m_sinks.find(name);
    if (it == m_sinks.end() || it->second->kind() != kind)
        return nullptr;
    return it->second.get();
}

void CLogger::writeTo(const std::string& name, SinkKind kind, const char* text, size_t length) const
{
    std::shared_lock<std::shared_mutex> lock(m_sinksLock);
    auto it = m_sinks.find(name);
    if (it != m_sinks.end() && it->second->kind() == kind)
        it->second->write(text, length);
}

} // namespace orvan_log
