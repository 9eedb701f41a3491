#pragma once
// The clock of the bring-up and of the chips' settle times.

#include <cstdint>
#include <memory>

// The pauses of the bring-up. Tests put in a clock of their own so that
// opening a board takes no real time.
class IfBoardInitClock {
public:
    virtual ~IfBoardInitClock() = default;
    virtual void SleepMs(uint32_t ms) = 0;
    // A settle time of a board's hardware. The system's clock hands it to
    // the board (BoardSettle: a simulated board's passes on the simulator's
    // clock); any other clock takes it as a pause.
    virtual void SettleMs(int board, uint32_t ms) { (void)board, SleepMs(ms); }
};

// The clock in use: the system's, or one a test installed.
std::shared_ptr<IfBoardInitClock> BoardInitClock();
// Installs a clock; null puts the system's back.
void SetBoardInitClock(std::shared_ptr<IfBoardInitClock> clock);
