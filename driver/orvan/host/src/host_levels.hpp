// The calling thread's interrupt level and held spin locks, and the lock
// rules checked against them.
#pragma once

#include "orvan_host.hpp"

namespace orvan::host {

struct ThreadState {
    Level level = Level::Passive;
    int spinlocks = 0;
    // ranked locks held, innermost last
    std::vector<uint32_t> ranks;
    ClientThread* client = nullptr;
    // The clock of the simulated board whose registers the thread reached
    // last: a busy wait that follows passes on it (none: the wait spins).
    std::shared_ptr<simpci::BoardClock> board;
    // The request this thread serves (null outside a request), and whether
    // it waits in the manual queue.
    HostDevice* device = nullptr;
    const HostFile* file = nullptr;
    bool parked = false;
    // Told before the served request first blocks (see BlockingScope).
    BlockingNotice* blocking = nullptr;
    // The timer whose expiry this thread runs (null outside one).
    const TimerEntry* expiring = nullptr;
};

ThreadState& This();

// The calling thread is about to block: its armed notice, if any, is told
// (and disarmed). Called with no lock held.
inline void NoteBlocking()
{
    ThreadState& state = This();
    if (BlockingNotice* notice = state.blocking) {
        state.blocking = nullptr;
        notice->Blocking();
    }
}

// Raises (or sets) the level for a scope.
class LevelScope {
public:
    explicit LevelScope(Level level) : saved_(This().level) { This().level = level; }
    ~LevelScope() { This().level = saved_; }

private:
    Level saved_;
};

// Marks the calling thread as running a timer's expiry for a scope: a stop
// that waits for that expiry from inside it can be told without reading the
// executor's state, which the executor guards with its own lock.
class ExpiryScope {
public:
    explicit ExpiryScope(const TimerEntry& timer) : saved_(This().expiring) { This().expiring = &timer; }
    ~ExpiryScope() { This().expiring = saved_; }

private:
    const TimerEntry* saved_;
};

// Records a breach of the lock rules.
void Breach(const std::string& what);
// Checks that the caller may sleep (wait, take a mutex) here.
void CheckMaySleep(const char* operation);
// Checks and records taking a ranked lock / its release.
void EnterRank(uint32_t rank, const char* operation);
void LeaveRank(uint32_t rank);

} // namespace orvan::host
