#include "uni_time.h"

#include <boost/thread/thread.hpp>

#include <ctime>

namespace uni {

uint64_t readPerformanceCounter()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

namespace {

// Rounded to the nearest microsecond, as the counter scaled by its factor
// plus one half.
uint64_t microsecondsNow()
{
    return (readPerformanceCounter() + 500u) / 1000u;
}

} // namespace

MicroTime::MicroTime() : m_value(microsecondsNow()) {}

uint32_t MicroTime::refresh()
{
    m_value = microsecondsNow();
    return static_cast<uint32_t>(m_value);
}

void sleepMs(uint32_t milliseconds)
{
    // boost's sleep is an interruption point of a boost::thread.
    boost::this_thread::sleep_for(boost::chrono::milliseconds(milliseconds));
}

void sleepFor(const TimeRecord& time)
{
    const int64_t milliseconds = static_cast<int64_t>(time.seconds) * 1000 + time.nanoseconds / 1000000;
    if (milliseconds <= 0)
        return;
    const int64_t limit = UINT32_MAX;
    sleepMs(static_cast<uint32_t>(milliseconds < limit ? milliseconds : limit));
}

} // namespace uni
