#pragma once
// A weighted least-squares fit a = k * b + d with exponential forgetting
// over a window of N samples, mapping one counter onto another. One thread
// feeds samples; map() may run on any thread.

#include <atomic>
#include <cstdint>

namespace uni {

class ClockFit {
public:
    explicit ClockFit(int32_t windowLength = 20) { init(windowLength); }

    void init(int32_t windowLength);
    void reset();
    // A sample of the two counters with its quality q: weight 1 - |q|, at
    // least 0.01. The fit is published from the N-th sample on; a sample
    // that leaves the fit undetermined (all b alike) keeps the last one.
    void addSample(double a, double b, double q);
    // k * x + d, rounded to the nearest integer (halves away from zero);
    // 0 until the fit is published.
    int64_t map(double x) const;

private:
    void lock() const;
    void unlock() const { m_lock.store(false, std::memory_order_release); }

    int32_t m_window = 20;
    double m_sumW = 0, m_sumA = 0, m_sumB = 0, m_sumAB = 0, m_sumBB = 0;
    uint64_t m_count = 0;
    double m_k = 0, m_d = 0;
    mutable std::atomic<bool> m_lock{false};
};

} // namespace uni
