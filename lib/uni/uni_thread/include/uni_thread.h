#pragma once
// Base of the named worker threads. A subclass gives the work in run(),
// which loops while getState() answers Running and returns as soon as it
// does not; start() and stop() are serialised and may be called in any
// state. The life of each thread is logged on the channel "UNI_THREAD";
// an exception escaping run() becomes a log line instead of a crash.
// Each subclass calls stop() in its own destructor, before its members go.

#include "uni_noncopyable.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace boost {
class thread;
}

namespace uni {

// Told when a thread's main routine starts and when it ends (on that thread).
class ThreadObserver {
public:
    virtual ~ThreadObserver() = default;
    virtual void onThreadStarted() = 0;
    virtual void onThreadEnded() = 0;
};

class Thread : public NonCopyable {
public:
    enum State : int32_t { Stopped = 0, Starting = 1, Running = 2, Stopping = 3 };

    explicit Thread(std::string name, bool catchExceptions = true,
                    std::shared_ptr<ThreadObserver> observer = nullptr);
    virtual ~Thread();

    // Starts the thread when it is Stopped; otherwise only warns.
    void start();
    // Stops the thread and joins it; does nothing to a thread never started.
    void stop();
    State getState() const;

    const std::string& name() const { return m_name; }

protected:
    virtual void run() = 0;
    // Called by stop() once the state is Stopping; the base does nothing.
    virtual void requestStop() {}

private:
    void threadMain();
    // With both locks held: disposes of the thread object of an earlier run.
    void cleanup(std::unique_lock<std::mutex>& stateLock);

    State m_state = Stopped;
    std::unique_ptr<boost::thread> m_thread;
    mutable std::mutex m_stateLock;
    std::mutex m_controlLock;
    std::condition_variable m_ended;
    const std::string m_name;
    const bool m_catchExceptions;
    const std::shared_ptr<ThreadObserver> m_observer;
    // Set by the main routine, under the state lock, when it has ended.
    bool m_mainEnded = false;
};

// Gives the thread its name as the kernel shows it (the first 15 bytes).
void setThreadName(uint64_t nativeHandle, const std::string& name);

} // namespace uni
