#pragma once
// Light timing of the steps of a board's preparation, read by the start-up
// benchmark. Off unless switched on; when on, each StepTimer adds the
// steady-clock time of its scope to its step's total (summed over threads).

#include <atomic>
#include <chrono>
#include <cstdint>

namespace orvan::timing {

enum Step : int {
    kMerge,           // key look-up, entry choice, the three merges, identity elements
    kResolvePass0,    // the merged listing's first resolve pass
    kBlockExpansion,  // block expansion of the merged listing
    kResolvePass1,    // the merged listing's second resolve pass
    kGeneration,      // the property document from the template and its resolve
    kReading,         // the property document read into the property model
    kFileWrites,      // "Board<n>_MergeResult.XML" and "Board<n>_Properties.XML"
    kIdentity,        // the board's identity and EEPROM documents before the pipeline
    kPreparation,     // every board's preparation, as the start waits for it (wall time)
    kStepCount
};

const char* StepName(Step step);

extern std::atomic<bool> g_enabled;
extern std::atomic<uint64_t> g_totals[kStepCount];

inline bool Enabled() { return g_enabled.load(std::memory_order_relaxed); }
void Enable(bool on);
// Sets every total to 0.
void Reset();
uint64_t TotalNanoseconds(Step step);

class StepTimer {
public:
    explicit StepTimer(Step step) : m_step(step), m_on(Enabled())
    {
        if (m_on)
            m_start = std::chrono::steady_clock::now();
    }
    StepTimer(const StepTimer&) = delete;
    StepTimer& operator=(const StepTimer&) = delete;
    ~StepTimer()
    {
        if (m_on)
            g_totals[m_step].fetch_add(static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                           std::chrono::steady_clock::now() - m_start)
                                           .count()),
                                       std::memory_order_relaxed);
    }

private:
    Step m_step;
    bool m_on;
    std::chrono::steady_clock::time_point m_start{};
};

} // namespace orvan::timing
