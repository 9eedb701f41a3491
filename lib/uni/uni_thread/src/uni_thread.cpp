#include "uni_thread.h"

#include "uni_log.h"

#include <boost/thread/thread.hpp>

#include <chrono>
#include <exception>
#include <pthread.h>
#include <sstream>

UNI_LOG_CHANNEL_LOGGER(UNI_THREAD)

namespace uni {

namespace {

// The platform id as the log lines write it: hexadecimal, or
// "{Not-any-thread}" for a thread object without a thread.
std::string idText(const boost::thread::id& id)
{
    std::ostringstream out;
    out << id;
    return out.str();
}

constexpr auto kEndWait = std::chrono::milliseconds(500);

} // namespace

Thread::Thread(std::string name, bool catchExceptions, std::shared_ptr<ThreadObserver> observer)
    : m_name(std::move(name)), m_catchExceptions(catchExceptions), m_observer(std::move(observer))
{
}

Thread::~Thread()
{
    std::lock_guard<std::mutex> control(m_controlLock);
    std::unique_lock<std::mutex> state(m_stateLock);
    cleanup(state);
}

Thread::State Thread::getState() const
{
    std::lock_guard<std::mutex> state(m_stateLock);
    return m_state;
}

void Thread::start()
{
    std::lock_guard<std::mutex> control(m_controlLock);
    std::unique_lock<std::mutex> state(m_stateLock);
    if (m_state != Stopped) {
        UNI_LOG(UNI_THREAD, UNI_LOG_WARNING) << "Thread '" << m_name << "' already running";
        return;
    }
    cleanup(state);
    m_state = Starting;
    m_mainEnded = false;
    UNI_LOG(UNI_THREAD, UNI_LOG_TRACE) << "Starting thread '" << m_name << "'...";
    try {
        m_thread = std::make_unique<boost::thread>([this] { threadMain(); });
    } catch (const std::exception& e) {
        // No thread runs, so none will ever leave Starting: a later start
        // must be able to try again.
        m_thread.reset();
        m_state = Stopped;
        UNI_LOG(UNI_THREAD, UNI_LOG_ERROR) << "Thread '" << m_name << "' could not be created: " << e.what();
    }
}

void Thread::threadMain()
{
    if (m_observer)
        m_observer->onThreadStarted();
    std::unique_lock<std::mutex> state(m_stateLock);
    if (m_state == Starting) {
        m_state = Running;
        setThreadName(static_cast<uint64_t>(pthread_self()), m_name);
        state.unlock();
        const auto body = [this] {
            UNI_LOG(UNI_THREAD, UNI_LOG_TRACE) << "Thread '" << m_name << "': starting execution...";
            run();
            UNI_LOG(UNI_THREAD, UNI_LOG_TRACE) << "Thread '" << m_name << "': execution ended";
        };
        if (m_catchExceptions) {
            try {
                body();
            } catch (const boost::thread_interrupted&) {
                UNI_LOG(UNI_THREAD, UNI_LOG_TRACE) << "Thread '" << m_name << "': interrupted";
            } catch (const std::exception& e) {
                UNI_LOG(UNI_THREAD, UNI_LOG_ERROR) << "Thread '" << m_name << "': exception " << e.what();
            } catch (...) {
                UNI_LOG(UNI_THREAD, UNI_LOG_ERROR) << "Thread '" << m_name << "': unknown exception ";
            }
        } else {
            try {
                body();
            } catch (const boost::thread_interrupted&) {
                UNI_LOG(UNI_THREAD, UNI_LOG_TRACE) << "Thread '" << m_name << "': interrupted";
            }
        }
        state.lock();
    }
    m_state = Stopped;
    m_mainEnded = true;
    m_ended.notify_all();
    state.unlock();
    if (m_observer)
        m_observer->onThreadEnded();
}

void Thread::stop()
{
    std::lock_guard<std::mutex> control(m_controlLock);
    std::unique_lock<std::mutex> state(m_stateLock);
    if (!m_thread) {
        UNI_LOG(UNI_THREAD, UNI_LOG_TRACE) << "Dead thread '" << m_name << "' cannot be stopped";
        return;
    }
    const std::string id = idText(m_thread->get_id());
    switch (m_state) {
    case Stopped:
        UNI_LOG(UNI_THREAD, UNI_LOG_TRACE) << "Joining thread '" << m_name << "' (" << id << ")...";
        m_thread->join();
        m_thread.reset();
        break;
    case Stopping:
        UNI_LOG(UNI_THREAD, UNI_LOG_TRACE) << "Waiting for terminating thread '" << m_name << "' (" << id << ")...";
        m_ended.wait(state, [this] { return m_mainEnded; });
        break;
    case Starting:
    case Running: {
        UNI_LOG(UNI_THREAD, UNI_LOG_TRACE) << "Stopping and joining thread '" << m_name << "' (" << id << ")...";
        m_state = Stopping;
        requestStop();
        for (auto limit = boost::chrono::milliseconds(1); !m_thread->try_join_for(limit);
             limit = boost::chrono::milliseconds(10)) {
            UNI_LOG(UNI_THREAD, UNI_LOG_TRACE) << "Waiting for terminating thread '" << m_name << "' (" << id << ")...";
            m_ended.wait_for(state, kEndWait);
        }
        m_thread.reset();
        m_state = Stopped;
        break;
    }
    }
    UNI_LOG(UNI_THREAD, UNI_LOG_TRACE) << "Stopped thread '" << m_name << "' (" << id << ")";
}

void Thread::cleanup(std::unique_lock<std::mutex>& state)
{
    if (!m_thread)
        return;
    const std::string id = idText(m_thread->get_id());
    UNI_LOG(UNI_THREAD, UNI_LOG_TRACE) << "Cleanup of thread '" << m_name << "' (" << id << ")";
    m_state = Stopping;
    if (m_ended.wait_for(state, kEndWait) == std::cv_status::timeout)
        m_thread->interrupt();
    m_ended.wait_for(state, kEndWait);
    if (!m_mainEnded) {
        // Detaching would leave the thread running on an object about to
        // be destroyed: wait for its main routine however long it takes.
        UNI_LOG(UNI_THREAD, UNI_LOG_ERROR) << "Thread '" << m_name << "' still running, waiting";
        m_ended.wait(state, [this] { return m_mainEnded; });
    }
    // The main routine has ended: what is left of it needs no state lock.
    m_thread->join();
    m_thread.reset();
}

void setThreadName(uint64_t nativeHandle, const std::string& name)
{
    if (nativeHandle == 0)
        return;
    // The kernel keeps 15 bytes and the terminating zero.
    const std::string shortName = name.substr(0, 15);
    pthread_setname_np(static_cast<pthread_t>(nativeHandle), shortName.c_str());
}

} // namespace uni
