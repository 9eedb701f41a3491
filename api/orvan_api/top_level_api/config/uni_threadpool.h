#pragma once
// A pool of worker threads for per-board work that the caller waits for.
// Jobs report through their own variables; the pool only counts them.

#include "uni_noncopyable.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace uni {

class ThreadPool : public NonCopyable {
public:
    // A pool with n workers (none when n is 0 or negative). A null name
    // gives DefaultName(this).
    ThreadPool(int32_t n, const char* name);
    // A pool without workers.
    explicit ThreadPool(const char* name = nullptr);
    // Finishes every queued job when the pool has workers, then stops them.
    ~ThreadPool();

    // Makes the pool have n workers; 0 or a negative n means none. An active
    // pool first lets its workers finish every queued job. Returns true.
    // Must not run while another thread posts or waits on this pool.
    bool SetPoolSize(int32_t n);

    // True while the pool has workers.
    bool IsActive() const;
    int32_t Size() const;
    const std::string& Name() const;

    // Queues one job. Jobs posted to a pool without workers stay queued
    // until it gets workers. An exception leaving a job is logged and the
    // job counts as finished.
    void Post(std::function<void()> job);
    template <class F, class A>
    void Post(F function, A argument)
    {
        Post(std::function<void()>([function, argument]() { function(argument); }));
    }

    // Returns once no posted job is pending; at once when the pool has no
    // workers, since nothing would run the jobs it would wait for.
    void WaitAll();

    // In the child of a fork, where the workers do not exist (a fork copies
    // only the calling thread): forgets them and their queue, whose state
    // they may have held in the middle of a change, and leaves the pool
    // without workers and jobs; a later SetPoolSize starts new ones. What
    // the old workers and queue held is not freed.
    void AbandonWorkersAfterFork();

    // "uniThreadPool<" + the pool's address in decimal + ">".
    static std::string DefaultName(const ThreadPool* pool);

    // Workers are named "<pool name>-<index>", cut to the 15 characters of a
    // thread name with the index kept whole; a default name is shortened to
    // "uniTP<" + the last four digits of the address + ">" first.

private:
    struct Impl;
    void StartWorkers();
    void StopWorkers();

    int32_t m_size = 0;
    std::string m_name;
    std::unique_ptr<Impl> m_impl;
};

// Names a thread for debuggers and tools (the first 15 characters are
// kept); nothing for a null handle.
void SetThreadName(std::thread::native_handle_type thread, const std::string& name);

// Suspends the calling thread for ms milliseconds; returns 0.
int SleepMs(uint32_t ms);

} // namespace uni
