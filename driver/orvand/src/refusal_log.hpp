// The log lines of refused connections and registrations: the first refusal
// of a burst is written as it stands, the others of its kind are counted
// and written as one count a second, so that a flood of connections costs
// the log a line a second instead of a line a connection. A burst ends when
// its kind has seen no refusal for a second.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace orvand {

class RefusalLog {
public:
    using Clock = std::chrono::steady_clock;
    // Writes one line at a trace level.
    using Sink = std::function<void(uint32_t level, const std::string& line)>;

    explicit RefusalLog(Sink sink, Clock::duration window = std::chrono::seconds(1));

    // One refusal of a kind (a few words that name the cause in the count
    // line): the line is written when it begins a burst, else counted.
    void Refused(const std::string& kind, uint32_t level, const std::string& line, Clock::time_point now = Clock::now());
    // Writes the counts whose second is over; the time until the next count
    // is due, none when nothing is counted.
    std::optional<Clock::duration> Flush(Clock::time_point now = Clock::now());
    // Writes every count now (at the host's stop).
    void FlushAll();

private:
    struct Burst {
        uint32_t level = 0;
        Clock::time_point last{};   // the latest refusal
        Clock::time_point since{};  // the start of the second being counted
        size_t counted = 0;
    };
    void WriteCount(const std::string& kind, Burst& burst, Clock::time_point now);

    Sink sink_;
    Clock::duration window_;
    std::mutex mutex_;
    std::map<std::string, Burst> bursts_;
};

} // namespace orvand
