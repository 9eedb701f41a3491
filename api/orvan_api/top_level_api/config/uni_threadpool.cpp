#include "uni_threadpool.h"

#include "logging.h"
#include "source_tag.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

ORVAN_SOURCE_TAG();

namespace uni {

struct ThreadPool::Impl {
    using Guard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;

    boost::asio::io_context queue;
    std::optional<Guard> guard;   // present exactly while the pool has workers
    std::vector<std::thread> workers;
    std::atomic<int32_t> pending{0};
    std::mutex mutex;
    std::condition_variable wake;
};

namespace {

void LogJobFailure(const char* what)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" const char* what = '%s',", what);
    ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "uni::ThreadPool::Post", args.c_str(),
                   "Job of the worker pool ended with an exception");
}

// Thread names hold 15 characters here.
constexpr size_t kThreadNameLength = 15;
constexpr size_t kAddressDigits = 4;

// A worker's name: the pool's name, "-" and the worker's index, shortened to
// what a thread name holds with the ending kept whole. A default name becomes
// "uniTP<" with the last digits of the pool's address, which tell pools apart
// (the leading ones are alike for all of them).
std::string WorkerName(const ThreadPool* pool, const std::string& name, uint32_t index)
{
    const std::string ending = "-" + std::to_string(index);
    std::string stem = name;
    if (name == ThreadPool::DefaultName(pool)) {
        const std::string address = std::to_string(reinterpret_cast<uintptr_t>(pool));
        stem = "uniTP<" + address.substr(address.size() > kAddressDigits ? address.size() - kAddressDigits : 0) + ">";
    }
    const size_t room = ending.size() < kThreadNameLength ? kThreadNameLength - ending.size() : 0;
    return stem.substr(0, room) + ending;
}

} // namespace

ThreadPool::ThreadPool(int32_t n, const char* name) : ThreadPool(name)
{
    SetPoolSize(n);
}

ThreadPool::ThreadPool(const char* name) : m_impl(std::make_unique<Impl>())
{
    m_name = name ? std::string(name) : DefaultName(this);
}

ThreadPool::~ThreadPool()
{
    StopWorkers();
    m_impl->queue.stop();
}

std::string ThreadPool::DefaultName(const ThreadPool* pool)
{
    return "uniThreadPool<" + std::to_string(reinterpret_cast<uintptr_t>(pool)) + ">";
}

bool ThreadPool::SetPoolSize(int32_t n)
{
    if (n < 0)
        n = 0;
    if (m_size != 0) {
        if (n == m_size)
            return true;
        StopWorkers();
    }
    if (n != m_size) {
        m_size = n;
        if (n != 0) {
            m_impl->guard.emplace(m_impl->queue.get_executor());
            StartWorkers();
        }
    }
    return true;
}

bool ThreadPool::IsActive() const { return m_size > 0; }
int32_t ThreadPool::Size() const { return m_size; }
const std::string& ThreadPool::Name() const { return m_name; }

void ThreadPool::StartWorkers()
{
    try {
        for (int32_t i = 0; i < m_size; ++i) {
            std::thread worker([this]() { m_impl->queue.run(); });
            SetThreadName(worker.native_handle(), WorkerName(this, m_name, static_cast<uint32_t>(i)));
            m_impl->workers.push_back(std::move(worker));
        }
    } catch (...) {
        // The pool keeps the workers that did start, so that it never
        // counts as active without any.
        m_size = static_cast<int32_t>(m_impl->workers.size());
        if (m_size == 0)
            m_impl->guard.reset();
        throw;
    }
}

void ThreadPool::StopWorkers()
{
    // Without the guard the workers return once the queue is empty.
    m_impl->guard.reset();
    for (std::thread& worker : m_impl->workers)
        if (worker.joinable())
            worker.join();
    m_impl->workers.clear();
    m_impl->queue.restart();
    m_size = 0;
}

void ThreadPool::AbandonWorkersAfterFork()
{
    // The threads and the queue are left as they are, never destroyed:
    // joining a thread that does not exist or taking a lock that one of them
    // held would not return.
    static_cast<void>(m_impl.release());
    m_impl = std::make_unique<Impl>();
    m_size = 0;
}

void ThreadPool::Post(std::function<void()> job)
{
    Impl* impl = m_impl.get();
    impl->pending.fetch_add(1);
    boost::asio::post(impl->queue, [impl, job = std::move(job)]() {
        try {
            job();
        } catch (const std::exception& e) {
            LogJobFailure(e.what());
        } catch (...) {
            LogJobFailure("unknown exception");
        }
        {
            std::lock_guard<std::mutex> lock(impl->mutex);
            impl->pending.fetch_sub(1);
        }
        impl->wake.notify_all();
    });
}

void ThreadPool::WaitAll()
{
    std::unique_lock<std::mutex> lock(m_impl->mutex);
    m_impl->wake.wait(lock, [this]() { return m_impl->pending.load() == 0 || m_size == 0; });
}

void SetThreadName(std::thread::native_handle_type thread, const std::string& name)
{
    if (thread == 0)
        return;
    pthread_setname_np(thread, name.substr(0, 15).c_str());
}

int SleepMs(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return 0;
}

} // namespace uni
