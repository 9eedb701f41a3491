#include "uni_clock_fit.h"

#include <cmath>
#include <thread>

namespace uni {

void ClockFit::init(int32_t windowLength)
{
    m_window = windowLength > 0 ? windowLength : 1;
    reset();
}

void ClockFit::reset()
{
    m_sumW = m_sumA = m_sumB = m_sumAB = m_sumBB = 0;
    lock();
    m_count = 0;
    m_k = m_d = 0;
    unlock();
}

void ClockFit::addSample(double a, double b, double q)
{
    const double g = static_cast<double>(m_window - 1) / m_window;
    double w = 1.0 - std::fabs(q);
    if (!(w >= 0.01))
        w = 0.01;
    m_sumW = m_sumW * g + w;
    m_sumA = m_sumA * g + w * a;
    m_sumB = m_sumB * g + w * b;
    m_sumAB = m_sumAB * g + w * a * b;
    m_sumBB = m_sumBB * g + w * b * b;
    const double k = (m_sumAB - m_sumA * m_sumB / m_sumW) / (m_sumBB - m_sumB * m_sumB / m_sumW);
    const double d = (m_sumA - m_sumB * k) / m_sumW;
    // A zero denominator (all b alike) gives no line: keep the last one.
    const bool determined = std::isfinite(k) && std::isfinite(d);

    lock();
    ++m_count;
    if (m_count >= static_cast<uint64_t>(m_window) && determined) {
        m_k = k;
        m_d = d;
    }
    unlock();
}

int64_t ClockFit::map(double x) const
{
    lock();
    const double y = m_k * x + m_d;
    unlock();
    return std::llround(y);
}

void ClockFit::lock() const
{
    for (unsigned attempt = 0; m_lock.exchange(true, std::memory_order_acquire); ++attempt) {
        if (attempt < 4)
            continue;
        if (attempt < 16) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        } else if (attempt < 32) {
            std::this_thread::yield();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

} // namespace uni
