#pragma once
// A service that a folder higher up puts in place once, when the library's
// services are installed (InstallLibraryServices): the first install holds,
// later ones do nothing; a reader sees the value only once it is complete.
// A holder is declared constinit: the install may run from a load
// constructor, before the dynamic initialisation of other files.

#include <atomic>
#include <mutex>
#include <utility>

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

    // The installed function that member names, called with args; fallback
    // before the install or when that function was not given.
    template <class Result, class Member, class... Args>
    Result call(Member member, Result fallback, Args&&... args) const
    {
        const T* value = get();
        const auto function = value ? value->*member : nullptr;
        return function ? function(std::forward<Args>(args)...) : fallback;
    }

private:
    std::once_flag m_once;
    T m_value{};
    std::atomic<bool> m_installed{false};
};
