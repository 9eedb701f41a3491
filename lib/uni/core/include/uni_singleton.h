#pragma once
// Single-instance holder of the library's long-lived managers. Each class T
// derived from uni::Singleton<T> has one process-wide shared instance,
// created by CreateInstance and dropped by ReleaseInstance. Instance() reads
// a published pointer without taking the mutex (the polls of a data loop ask
// for the board manager on every call); as before, the reference it gives
// does not keep the instance alive (SharedInstance does).

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace uni {

template <class T>
class Singleton {
public:
    virtual ~Singleton() = default;

    // Creates the instance with T's default constructor.
    static T& CreateInstance()
    {
        std::lock_guard<std::mutex> lock(mutex());
        if (holder())
            throw std::runtime_error("CreateInstance called more than once.");
        holder() = std::make_shared<T>();
        published().store(holder().get(), std::memory_order_release);
        return *holder();
    }

    // The instance; throws before creation and after release.
    static T& Instance()
    {
        T* const instance = published().load(std::memory_order_acquire);
        if (!instance)
            throw std::runtime_error("Singleton not instantiated");
        return *instance;
    }

    // A shared handle that keeps the instance alive while it is held.
    static std::shared_ptr<T> SharedInstance()
    {
        std::lock_guard<std::mutex> lock(mutex());
        if (!holder())
            throw std::runtime_error("Singleton not instantiated");
        return holder();
    }

    // Whether the instance exists now; like Instance(), without the mutex,
    // so that code holding a lock of its own may ask (the simulator asks for
    // the board manager while it holds a board's lock).
    static bool Exists() { return published().load(std::memory_order_acquire) != nullptr; }

    // Drops the instance; it is destroyed when the last holder lets go.
    static void ReleaseInstance()
    {
        std::shared_ptr<T> released;
        {
            std::lock_guard<std::mutex> lock(mutex());
            published().store(nullptr, std::memory_order_release);
            released.swap(holder());
        }
    }

protected:
    Singleton() = default;

private:
    static std::shared_ptr<T>& holder()
    {
        static std::shared_ptr<T> instance;
        return instance;
    }
    // The instance holder() holds, or null; written under the mutex.
    static std::atomic<T*>& published()
    {
        static std::atomic<T*> instance{nullptr};
        return instance;
    }
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
};

} // namespace uni
