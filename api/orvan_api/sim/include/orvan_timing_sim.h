#pragma once
// The timing registers of a simulated board: day of the year and time of
// day in BCD, milliseconds and year, read from the computer's clock in UTC,
// and the fixed timing state. They are read callbacks of four cells of the
// board's register space, so what software writes there is never read back.

#include <cstdint>

namespace orvan_api_sim {

class OrvanBarSim;
class OrvanBoardSim;

// The system time as UTC; tests put a clock of their own in its place.
class IfSystemClock {
public:
    virtual ~IfSystemClock() = default;
    // Microseconds since 1970-01-01 00:00:00 UTC.
    virtual int64_t utcMicroseconds() const = 0;
};

// The computer's clock.
const IfSystemClock& SystemClock();

class OrvanTimingSim {
public:
    static constexpr uint32_t kTimeOfYearReg = 160;
    static constexpr uint32_t kYearReg = 164;
    static constexpr uint32_t kMillisecondsReg = 184;
    static constexpr uint32_t kTimingStateReg = 188;
    static constexpr uint32_t kTimingState = 0x50000;

    // Remembers the board and its register space and installs the read
    // callbacks of 188, 160, 184 and 164.
    void init(OrvanBoardSim* board);
    // The clock the registers read (the computer's when never set); kept
    // across init.
    void setClock(const IfSystemClock* clock) { m_clock = clock ? clock : &SystemClock(); }

    // Register 160: BCD seconds (bits 0-6), minutes (7-13), hours (14-20)
    // and day of the year (21-31); also takes the milliseconds for 184.
    // Throws std::runtime_error when the time cannot be converted to UTC.
    uint32_t readTimeOfYear();
    // Register 164: two BCD digits of the year - 2000 (0 before 2000).
    uint32_t readYear() const;
    // Register 184: the milliseconds taken by the last read of 160, << 16.
    uint32_t readMilliseconds() const { return m_milliseconds << 16; }

private:
    OrvanBoardSim* m_board = nullptr;
    OrvanBarSim* m_bar = nullptr;
    uint32_t m_milliseconds = 0;
    const IfSystemClock* m_clock = &SystemClock();
};

} // namespace orvan_api_sim
