#pragma once
// The clock of the acquisition's hardware sequences.

#include <cstdint>
#include <memory>

// The pauses and the elapsed time of the acquisition's hardware sequences
// (start settling, reset pulse, forced start, idle poll, converter
// settling). Tests put in a clock of their own so that the waits take no
// real time and can be checked.
class IfAcqClock {
public:
    virtual ~IfAcqClock() = default;
    virtual void SleepMs(uint32_t ms) = 0;
    // A monotonic time in ms.
    virtual uint64_t NowMs() = 0;
    // A settle time of a board's hardware. The system's clock hands it to
    // the board (BoardSettle: a simulated board's passes on the simulator's
    // clock); any other clock takes it as a pause.
    virtual void SettleMs(int board, uint32_t ms) { (void)board, SleepMs(ms); }
};

// The clock in use: the system's, or one a test installed.
std::shared_ptr<IfAcqClock> AcqClock();
// Installs a clock; null puts the system's back.
void SetAcqClock(std::shared_ptr<IfAcqClock> clock);
