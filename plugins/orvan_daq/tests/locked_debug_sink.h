#pragma once
// Keeps the debug output lines of several pool threads at once; installs
// itself while it lives.

#include <mutex>
#include <string>
#include <vector>

#include "platform/clipboard.h"

namespace orvan_test {

class LockedDebugSink final : public platform::DebugOutputSink {
public:
    LockedDebugSink() : previous_(platform::SetDebugOutputSink(this)) {}
    ~LockedDebugSink() override { platform::SetDebugOutputSink(previous_); }
    void Write(const std::string& line) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

private:
    platform::DebugOutputSink* previous_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace orvan_test
