// How the host program tells whether a channel's samples ran on without a
// gap across the data calls of an acquisition.
#include "SampleContinuity.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace vantsoft {

bool Periodic(const std::vector<double>& s)
{
    // The shortest period of the values is their count less their longest
    // border (the longest proper prefix that is also a suffix); every
    // longer period is longer still. The prefix function finds the border
    // in one pass, so an acquisition of millions of samples is checked at
    // once.
    const size_t n = s.size();
    if (n < 3)
        return false;
    std::vector<size_t> border(n, 0);
    for (size_t i = 1; i < n; ++i) {
        size_t k = border[i - 1];
        while (k > 0 && !(s[i] == s[k]))
            k = border[k - 1];
        if (s[i] == s[k])
            ++k;
        border[i] = k;
    }
    return n - border[n - 1] <= n / 3;
}

bool Continuous(const std::vector<double>& s, const std::vector<int64_t>& boundaries)
{
    if (Periodic(s))
        return true;
    const auto isBoundary = [&](size_t n) {
        return std::binary_search(boundaries.begin(), boundaries.end(), static_cast<int64_t>(n));
    };
    double step = 0;
    for (size_t n = 1; n < s.size(); ++n)
        if (!isBoundary(n))
            step = std::max(step, std::fabs(s[n] - s[n - 1]));
    const auto [low, high] = std::minmax_element(s.begin(), s.end());
    const double bottom = s.empty() ? 0 : *low, top = s.empty() ? 0 : *high;
    for (int64_t b : boundaries) {
        const auto n = static_cast<size_t>(b);
        if (n < 1 || n >= s.size() || std::fabs(s[n] - s[n - 1]) <= step + 1)
            continue;
        // A sawtooth's return from its top to its bottom (or back) may fall
        // between two calls.
        const auto near = [&](double a, double b) { return std::fabs(a - b) <= step + 1; };
        if ((near(s[n - 1], top) && near(s[n], bottom)) || (near(s[n - 1], bottom) && near(s[n], top)))
            continue;
        return false;
    }
    return true;
}

} // namespace vantsoft
