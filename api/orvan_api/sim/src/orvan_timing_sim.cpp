/*
 * Answers register reads of a simulated timing block with the current UTC time. init() hooks one
 * callback per register on the bar, and each read of the time or year asks m_clock for the time
 * afresh and packs it as decimal digits in bit fields. The time-of-year read also updates
 * m_milliseconds, so those milliseconds belong to the seconds it returned.
 */
#include "orvan_timing_sim.h"

#include "orvan_bar_sim.h"
#include "orvan_system_sim.h"

#include <chrono>
#include <ctime>
#include <stdexcept>

namespace orvan_api_sim {

namespace {

class ComputerClock : public IfSystemClock {
public:
    int64_t utcMicroseconds() const override
    {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
};

// The calendar fields of a time, with the microseconds within its second.
struct UtcTime {
    std::tm fields{};
    int64_t microseconds = 0;
};

// Division truncates toward zero, so times before 1970 need a borrow: -1 gives 0 seconds and -1
// microsecond, which becomes second -1 with 999999 microseconds.
UtcTime ToUtc(int64_t utcMicroseconds)
{
    int64_t seconds = utcMicroseconds / 1000000;
    int64_t micro = utcMicroseconds % 1000000;
    if (micro < 0) {
        micro += 1000000;
        --seconds;
    }
    UtcTime time;
    const std::time_t t = static_cast<std::time_t>(seconds);
    if (!gmtime_r(&t, &time.fields))
        throw std::runtime_error("could not convert calendar time to UTC time");
    time.microseconds = micro;
    return time;
}

uint32_t Bcd2(uint32_t value) { return ((value / 10) << 4) | (value % 10); }

} // namespace

const IfSystemClock& SystemClock()
{
    static const ComputerClock s_clock;
    return s_clock;
}

// The callbacks capture this, so the object must stay at its address while the bar can call them.
void OrvanTimingSim::init(OrvanBoardSim* board)
{
    m_board = board;
    m_bar = &board->getBarSim();
    m_bar->setReadCallback(kTimingStateReg, [](OrvanBarSim&, uint32_t, uint32_t) { return kTimingState; });
    m_bar->setReadCallback(kTimeOfYearReg, [this](OrvanBarSim&, uint32_t, uint32_t) { return readTimeOfYear(); });
    m_bar->setReadCallback(kMillisecondsReg, [this](OrvanBarSim&, uint32_t, uint32_t) { return readMilliseconds(); });
    m_bar->setReadCallback(kYearReg, [this](OrvanBarSim&, uint32_t, uint32_t) { return readYear(); });
}

uint32_t OrvanTimingSim::readTimeOfYear()
{
    const UtcTime time = ToUtc(m_clock->utcMicroseconds());
    const uint32_t day = static_cast<uint32_t>(time.fields.tm_yday + 1);
    const uint64_t t = (uint64_t(time.fields.tm_hour) * 3600 + uint64_t(time.fields.tm_min) * 60 +
                        uint64_t(time.fields.tm_sec)) * 1000000 + uint64_t(time.microseconds);
    const uint32_t h = static_cast<uint32_t>(t / 3600000000u);
    const uint32_t m = static_cast<uint32_t>((t / 60000000u) % 60);
    const uint32_t s = static_cast<uint32_t>((t / 1000000u) % 60);
    m_milliseconds = static_cast<uint32_t>((t / 1000) % 1000);
    // Day 123 at 14:05:09 packs the digits 1, 2, 3, then 1, 4, then 0, 5, then 0, 9, from bit 29
    // downwards.
    return (day / 100) << 29 | ((day / 10) % 10) << 25 | (day % 10) << 21 | (h / 10) << 18 | (h % 10) << 14 |
           (m / 10) << 11 | (m % 10) << 7 | (s / 10) << 4 | (s % 10);
}

uint32_t OrvanTimingSim::readYear() const
{
    const UtcTime time = ToUtc(m_clock->utcMicroseconds());
    const int year = time.fields.tm_year + 1900;
    // Years before 2000 read as 0, and 2024 reads as 0x24.
    const uint32_t y = static_cast<uint32_t>(year < 2000 ? 0 : year - 2000);
    return Bcd2(y % 100);
}

} // namespace orvan_api_sim
