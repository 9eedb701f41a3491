/*
 * Goes through the dividers and post dividers from high to low and through Q from low to high,
 * tries the two whole P values next to the exact ratio, and keeps the setting with the smallest
 * error, stopping at an exact hit.
 */
#include "SynthesiserSearchReference.h"

#include <algorithm>
#include <cmath>

SynthesiserChoice SearchSynthesiserReference(double x)
{
    constexpr double kReferenceHz = 12800000.0;
    constexpr double kMinOutputHz = 10000000.0;
    constexpr double kMinVcoHz = 100000000.0;
    constexpr double kMaxVcoHz = 400000000.0;

    double best = 3.4028234663852886e38;
    SynthesiserChoice chosen;
    uint64_t tried = 0;
    for (int n = 2048; n >= 2 && best != 0.0; --n) {
        const double f = n * x;
        if (!(f >= kMinOutputHz))
            continue;
        // Bounds outside which no setting can fit. For f = 20.48 MHz the three limits are 320, 19
        // and 127, so the walk starts at 19; the lower bound comes out as 0 and becomes 4.
        const double pdivMax = std::min({std::floor(kReferenceHz / f * 1023 * 0.5) + 1, std::trunc(kMaxVcoHz / f), 127.0});
        double pdivMin = std::floor(kReferenceHz / f * 8 / 129);
        if (pdivMin < 1)
            pdivMin = 4;
        if (pdivMax < pdivMin)
            continue;
        for (int pdiv = static_cast<int>(pdivMax); pdiv >= static_cast<int>(pdivMin) && best != 0.0; --pdiv) {
            // The ratio P / Q that would give f exactly, so the matching P for a given Q is q * g.
            const double g = pdiv * f / kReferenceHz;
            const int qLow = std::max(static_cast<int>(std::floor(8 / g)), 2);
            const int qHigh = std::min(static_cast<int>(std::floor(1023 / g)) + 1, 129);
            for (int q = qLow; q <= qHigh && best != 0.0; ++q) {
                const double qg = q * g;
                for (const double rounded : {std::ceil(qg), std::floor(qg)}) {
                    const uint32_t p = static_cast<uint32_t>(std::clamp(rounded, 8.0, 1023.0));
                    ++tried;
                    const double fr = p * kReferenceHz / q / pdiv;
                    const double vco = kReferenceHz / q * p;
                    if (!(fr >= f && fr >= kMinOutputHz && vco <= kMaxVcoHz && vco >= kMinVcoHz))
                        continue;
                    const double error = std::fabs(fr - f);
                    // The strict comparison keeps the earlier candidate on a tie, so the loop
                    // order decides the choice.
                    if (error < best) {
                        best = error;
                        chosen.found = true;
                        chosen.p = p;
                        chosen.q = static_cast<uint32_t>(q);
                        chosen.pdiv = static_cast<uint32_t>(pdiv);
                        chosen.divider = n;
                    }
                    if (best == 0.0)
                        break;
                }
            }
        }
    }
    chosen.tried = tried;
    return chosen;
}
