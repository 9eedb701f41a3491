/*
 * Limits repeated refusal lines with one record per kind, all kept in one map under one mutex.
 * Refused writes or counts, while the counts of a burst still running come out through Flush or
 * FlushAll, so Flush has to be called repeatedly. Its result tells the caller how long it may
 * wait.
 */
#include "refusal_log.hpp"

namespace orvand {

RefusalLog::RefusalLog(Sink sink, Clock::duration window) : sink_(std::move(sink)), window_(window) {}

// Called with mutex_ held, so the sink must not call back into this object.
void RefusalLog::WriteCount(const std::string& kind, Burst& burst, Clock::time_point now)
{
    if (burst.counted)
        sink_(burst.level, "orvand: " + std::to_string(burst.counted) + " more refused in the last second: " + kind);
    burst.counted = 0;
    burst.since = now;
}

void RefusalLog::Refused(const std::string& kind, uint32_t level, const std::string& line, Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto [it, fresh] = bursts_.try_emplace(kind);
    Burst& burst = it->second;
    if (fresh || now - burst.last >= window_) {
        // A new burst: what the last one still counted goes first.
        WriteCount(kind, burst, now);
        // Set after WriteCount, so the old count keeps its own burst's level.
        burst.level = level;
        sink_(level, line);
    } else {
        ++burst.counted;
    }
    // Counted refusals move this too, so a steady flood stays one burst.
    burst.last = now;
}

std::optional<RefusalLog::Clock::duration> RefusalLog::Flush(Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::optional<Clock::duration> next;
    for (auto it = bursts_.begin(); it != bursts_.end();) {
        Burst& burst = it->second;
        if (burst.counted && now - burst.since >= window_)
            WriteCount(it->first, burst, now);
        if (burst.counted) {
            // Above zero here: with a one-second window, since at 0 s and now at 0.8 s give 0.2 s.
            const Clock::duration due = burst.since + window_ - now;
            if (!next || due < *next)
                next = due;
        }
        // A burst that is over and has nothing counted leaves no record.
        if (!burst.counted && now - burst.last >= window_)
            it = bursts_.erase(it);
        else
            ++it;
    }
    return next;
}

void RefusalLog::FlushAll()
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Clock::time_point now = Clock::now();
    for (auto& [kind, burst] : bursts_)
        WriteCount(kind, burst, now);
    bursts_.clear();
}

} // namespace orvand
