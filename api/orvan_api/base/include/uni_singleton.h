#pragma once
// Single-instance holder of the library's long-lived managers. Each class T
// derived from uni::Singleton<T> has one process-wide shared instance,
// created by CreateInstance and dropped by ReleaseInstance.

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
        return *holder();
    }

    // The instance; throws before creation and after release.
    static T& Instance()
    {
        std::lock_guard<std::mutex> lock(mutex());
        if (!holder())
            throw std::runtime_error("Singleton not instantiated");
        return *holder();
    }

    // A shared handle that keeps the instance alive while it is held.
    static std::shared_ptr<T> SharedInstance()
    {
        std::lock_guard<std::mutex> lock(mutex());
        if (!holder())
            throw std::runtime_error("Singleton not instantiated");
        return holder();
    }

    static bool Exists()
    {
        std::lock_guard<std::mutex> lock(mutex());
        return static_cast<bool>(holder());
    }

    // Drops the instance; it is destroyed when the last holder lets go.
    static void ReleaseInstance()
    {
        std::shared_ptr<T> released;
        {
            std::lock_guard<std::mutex> lock(mutex());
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
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
};

} // namespace uni
