#pragma once
// A text logger for the network client's tests: keeps every line; a test
// waits for a line (the bound only ends a test whose line never comes).

#include "uni_logger_if.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

class RecordingLogger : public uni::osal::IfLogger {
public:
    void log(const std::string& text) override
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_lines.push_back(text);
        m_changed.notify_all();
    }
    // The n-th line (from 1), or "" when it did not come.
    std::string waitLine(size_t n)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait_for(lock, kBound, [&] { return m_lines.size() >= n; });
        return m_lines.size() >= n ? m_lines[n - 1] : std::string();
    }
    // The first line holding text, or "" when none came.
    std::string waitFor(const std::string& text)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        std::string found;
        m_changed.wait_for(lock, kBound, [&] {
            for (const std::string& line : m_lines) {
                if (line.find(text) != std::string::npos) {
                    found = line;
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    // Lines holding text so far.
    size_t countOf(const std::string& text)
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        return static_cast<size_t>(std::count_if(m_lines.begin(), m_lines.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        }));
    }
    size_t count()
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        return m_lines.size();
    }

private:
    static constexpr std::chrono::seconds kBound{20};
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
};
