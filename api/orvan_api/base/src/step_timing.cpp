/*
 * Keeps a switch and one nanosecond total per step in relaxed atomics: threads can use them
 * without a lock, but they order no other memory.
 */
#include "step_timing.h"

namespace orvan::timing {

std::atomic<bool> g_enabled{false};
std::atomic<uint64_t> g_totals[kStepCount] = {};

const char* StepName(Step step)
{
    static const char* const kNames[kStepCount] = {"merge",      "resolve_pass0", "block_expansion", "resolve_pass1",
                                                   "generation", "reading",       "file_writes",     "identity",
                                                   "preparation"};
    return step >= 0 && step < kStepCount ? kNames[step] : "";
}

void Enable(bool on) { g_enabled.store(on, std::memory_order_relaxed); }

// Clears the totals one by one, so a concurrent reader may see old and cleared ones together.
void Reset()
{
    for (auto& total : g_totals)
        total.store(0, std::memory_order_relaxed);
}

uint64_t TotalNanoseconds(Step step)
{
    return step >= 0 && step < kStepCount ? g_totals[step].load(std::memory_order_relaxed) : 0;
}

} // namespace orvan::timing
