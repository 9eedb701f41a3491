#pragma once
// A service that a folder higher up puts in place once, when the library's
// services are installed (InstallLibraryServices): the first install holds,
// later ones do nothing; a reader sees the value only once it is complete.
// A holder is declared constinit: the install may run from a load
// constructor, before the dynamic initialisation of other files.

#include <atomic>
#include <mutex>

template <class T>
class InstalledOnce {
public:
    void install(const T& value)
    {
        std::call_once(m_once, [&] {
            m_value = value;
            m_installed.store(true, std::memory_order_release);
        });
    }

    // The installed value, or null before the install.
    const T* get() const { return m_installed.load(std::memory_order_acquire) ? &m_value : nullptr; }

private:
    std::once_flag m_once;
    T m_value{};
    std::atomic<bool> m_installed{false};
};
