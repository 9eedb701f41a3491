/*
 * Holds the one clock of the process behind a mutex and hands out shared owners of it, so a clock
 * that is replaced stays alive until its last user drops it.
 */
#include "BoardInitClock.h"

#include "orvan_dev.h"
#include "uni_threadpool.h"

#include <mutex>

// The system's clock, or the one a test installed.

namespace {

class SystemBoardInitClock : public IfBoardInitClock {
public:
    void SleepMs(uint32_t ms) override { uni::SleepMs(ms); }
    void SettleMs(int board, uint32_t ms) override { BoardSettle(board, ms); }
};

std::mutex& ClockMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Callers hold ClockMutex around each use, because the slot itself goes out by reference.
std::shared_ptr<IfBoardInitClock>& ClockSlot()
{
    static std::shared_ptr<IfBoardInitClock> clock = std::make_shared<SystemBoardInitClock>();
    return clock;
}

} // namespace

std::shared_ptr<IfBoardInitClock> BoardInitClock()
{
    std::lock_guard<std::mutex> lock(ClockMutex());
    return ClockSlot();
}

void SetBoardInitClock(std::shared_ptr<IfBoardInitClock> clock)
{
    std::lock_guard<std::mutex> lock(ClockMutex());
    ClockSlot() = clock ? std::move(clock) : std::make_shared<SystemBoardInitClock>();
}
