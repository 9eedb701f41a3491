/*
 * Holds the one clock that the acquisition sequences pause by, and lets it be swapped while other
 * threads fetch it. AcqClock hands out a shared pointer copied under a mutex, so a sequence that
 * has fetched its clock keeps it alive even when another is installed meanwhile.
 */
#include "AcqClock.h"

#include "orvan_dev.h"
#include "uni_threadpool.h"

#include <chrono>
#include <mutex>

namespace {

class SystemAcqClock : public IfAcqClock {
public:
    void SleepMs(uint32_t ms) override { uni::SleepMs(ms); }
    void SettleMs(int board, uint32_t ms) override { BoardSettle(board, ms); }
    uint64_t NowMs() override
    {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
    }
};

std::mutex& ClockMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Created on first use as the system's clock; the callers hold ClockMutex while they touch the
// slot.
std::shared_ptr<IfAcqClock>& ClockSlot()
{
    static std::shared_ptr<IfAcqClock> clock = std::make_shared<SystemAcqClock>();
    return clock;
}

} // namespace

std::shared_ptr<IfAcqClock> AcqClock()
{
    std::lock_guard<std::mutex> lock(ClockMutex());
    return ClockSlot();
}

void SetAcqClock(std::shared_ptr<IfAcqClock> clock)
{
    std::lock_guard<std::mutex> lock(ClockMutex());
    ClockSlot() = clock ? std::move(clock) : std::make_shared<SystemAcqClock>();
}
