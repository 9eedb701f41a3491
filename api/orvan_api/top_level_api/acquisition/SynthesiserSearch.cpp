#include "SynthesiserSearch.h"

#include <algorithm>
#include <cmath>
#include <vector>

// The settings of one plldivider n and post divider PDiv are the P / Q
// with Q in a range and P = ceil(Q g) or floor(Q g), g = PDiv x F / fref.
// A setting qualifies when its output reaches F and 10 MHz and its VCO lies
// within 100..400 MHz; its error is output - F.
//
// In exact arithmetic the output grows with P / Q alone, so the best
// qualifying setting is the smallest P / Q at or above g with Q up to 129
// and P up to 1023: the successor of g in the sorted table of those
// fractions. The settings are worked out in double, though, and rounding
// decides where a setting lies within a hair of g, of a limit, or of an
// exact hit. Such (n, PDiv) are recognised with margins far wider than any
// rounding, and only their settings are worked out one by one in the order
// of the chip's settings. Elsewhere the exact answer is also the one the
// double arithmetic gives:
//   - with no fraction of denominator up to 129 within kNear / Q of g (the
//     one fraction that close would be a neighbour of g in the table), every
//     Q has P = ceil(Q g) exactly, its rounded-down setting lies so far
//     below g that its output misses F, and its rounded-up one so far above
//     that it reaches F;
//   - distinct fractions with denominators up to 129 differ by far more than
//     rounding, so the one smallest P / Q has the one smallest error, and
//     among the settings of that very ratio (multiples of its reduced form)
//     the one with the lowest Q comes first;
//   - a g clear of the VCO's and the output's lower limits (7.8125 and
//     PDiv x 25 / 32) keeps every setting above it clear of them too; below
//     them only the Q under 1 / (limit - g) can reach them, and those are
//     walked.

namespace {

constexpr double kReferenceHz = 12800000.0;
constexpr double kMinOutputHz = 10000000.0;
constexpr double kMinVcoHz = 100000000.0;
constexpr double kMaxVcoHz = 400000000.0;
constexpr double kLargestError = 3.4028234663852886e38;

// P / Q bounds the VCO limits set: fref x 7.8125 = 100 MHz, x 31.25 = 400 MHz.
constexpr double kMinRatio = 7.8125;
constexpr double kMaxRatio = 31.25;
// Relative margin around the limits, far above double rounding (1e-16) and
// far below the distance of distinct fractions with small denominators.
constexpr double kMargin = 1e-9;
// Distance of Q g from an integer below which rounding may matter.
constexpr double kNear = 2e-6;

struct Best {
    double error = kLargestError;
    bool found = false;
    uint32_t p = 0, q = 0, pdiv = 0;
    int n = 0;
};

// A setting's output and error as the chip's search works them out; false
// when it does not qualify.
bool Qualifies(uint32_t p, int q, int pdiv, double f, double& error)
{
    const double fr = p * kReferenceHz / q / pdiv;
    const double vco = kReferenceHz / q * p;
    if (!(fr >= f && fr >= kMinOutputHz && vco <= kMaxVcoHz && vco >= kMinVcoHz))
        return false;
    error = std::fabs(fr - f);
    return true;
}

// Every setting of (n, pdiv) with Q up to qHigh in order, as the chip's
// search walks them.
void WalkSettings(int n, int pdiv, double f, double g, int qLow, int qHigh, Best& best, uint64_t& tried)
{
    for (int q = qLow; q <= qHigh && best.error != 0.0; ++q) {
        const double qg = q * g;
        for (const double rounded : {std::ceil(qg), std::floor(qg)}) {
            const uint32_t p = static_cast<uint32_t>(std::clamp(rounded, 8.0, 1023.0));
            ++tried;
            double error = 0.0;
            if (Qualifies(p, q, pdiv, f, error) && error < best.error)
                best = {error, true, p, static_cast<uint32_t>(q), static_cast<uint32_t>(pdiv), n};
            if (best.error == 0.0)
                break;
        }
    }
}

// The reduced fractions a / b between 7 and 32 with b up to 129 and a up
// to 1055, ascending, with an index of where each 1/kScale-wide stretch
// begins. A fraction is a setting when a is at most 1023 (511 for b = 1, so
// that 2a / 2 is one); the others (Q g up to 1023 + g, past the clamp of P)
// only take part in the check for nearly exact hits.
class RatioTable {
public:
    static constexpr double kLow = 7.0;
    static constexpr double kHigh = 32.0;
    static constexpr double kScale = 256.0;

    RatioTable()
    {
        // The Farey sequence of order 129 in [0, 1), shifted by each whole part.
        std::vector<std::pair<uint32_t, uint32_t>> farey;
        uint32_t a = 0, b = 1, c = 1, d = 129;
        while (a < b) {
            farey.emplace_back(a, b);
            const uint32_t k = (129 + b) / d;
            const uint32_t e = k * c - a, h = k * d - b;
            a = c, b = d, c = e, d = h;
        }
        m_fraction.reserve(kFractions);
        for (uint32_t whole = 7; whole <= 32; ++whole) {
            for (const auto& [fa, fb] : farey) {
                const uint32_t num = whole * fb + fa;
                if (num > 1055 || (whole == 32 && fa != 0))
                    continue;
                const bool setting = num <= (fb == 1 ? 511u : 1023u);
                m_fraction.push_back(num << 9 | fb << 1 | (setting ? 1u : 0u));
            }
        }
        const size_t buckets = static_cast<size_t>((kHigh - kLow) * kScale) + 1;
        m_bucket.resize(buckets);
        size_t j = 0;
        for (size_t i = 0; i < buckets; ++i) {
            const double edge = kLow + static_cast<double>(i) / kScale;
            while (j < m_fraction.size() && value(j) < edge)
                ++j;
            m_bucket[i] = static_cast<uint32_t>(j);
        }
    }

    // The index of the first fraction at or above g (kLow < g < kHigh).
    size_t successor(double g) const
    {
        size_t j = m_bucket[static_cast<size_t>((g - kLow) * kScale)];
        while (j > 0 && value(j - 1) >= g)
            --j;
        while (value(j) < g)
            ++j;
        return j;
    }
    // Worked out as the division rounds it, each time: the table keeps only
    // the fractions.
    double value(size_t i) const { return static_cast<double>(num(i)) / den(i); }
    uint32_t num(size_t i) const { return m_fraction[i] >> 9; }
    uint32_t den(size_t i) const { return (m_fraction[i] >> 1) & 0xFF; }
    bool setting(size_t i) const { return (m_fraction[i] & 1) != 0; }

private:
    static constexpr size_t kFractions = 36860;  // the table's length
    std::vector<uint32_t> m_fraction;  // a << 9 | b << 1 | setting
    std::vector<uint32_t> m_bucket;
};

const RatioTable& Ratios()
{
    static const RatioTable table;
    return table;
}

// Whether b g lies within kNear of a for the table's fraction i.
bool Near(const RatioTable& ratios, size_t i, double g)
{
    return std::fabs(ratios.value(i) - g) * ratios.den(i) < kNear;
}

// Every setting of (n, pdiv) with Q below reach, as the chip's search walks them.
void WalkBlock(int n, int pdiv, double f, double g, double reach, Best& best, uint64_t& tried)
{
    const int qLow = std::max(static_cast<int>(std::floor(8 / g)), 2);
    const int qHigh = std::min(static_cast<int>(std::floor(1023 / g)) + 1, 129);
    WalkSettings(n, pdiv, f, g, qLow, static_cast<int>(std::min<double>(reach, qHigh)), best, tried);
}

// The best setting of (n, pdiv), merged into best as the walk would; false
// when g lies so far below the VCO's limit that no setting can reach it
// (nor at any lower pdiv, whose g is lower still).
bool SearchBlock(const RatioTable& ratios, int n, int pdiv, double f, Best& best, uint64_t& tried)
{
    const double g = pdiv * f / kReferenceHz;
    // A qualifying output reaches F, so P / Q is at least about g.
    if (g > kMaxRatio * (1.0 + kMargin))
        return true;
    // Every setting has P / Q below g + 1 / Q (or P = 8, whose VCO is below
    // 100 MHz at any Q from 2). With g under a lower limit, only the Q
    // below 1 / (limit - g) can reach it: those are walked.
    const double lower = std::max(kMinRatio, 0.78125 * pdiv);
    if (g <= lower * (1.0 + kMargin)) {
        const double gap = lower * (1.0 - 2 * kMargin) - g;
        const double reach = gap > 0.0 ? std::floor(1.0 / gap) + 1.0 : 129.0;
        if (reach < 2.0)
            return false;
        WalkBlock(n, pdiv, f, g, reach, best, tried);
        return true;
    }
    // Here Q runs from 2. A nearly exact hit is a neighbour of g.
    size_t j = ratios.successor(g);
    if (Near(ratios, j, g) || Near(ratios, j - 1, g)) {
        WalkBlock(n, pdiv, f, g, 129.0, best, tried);
        return true;
    }
    while (!ratios.setting(j))
        ++j;
    const double ratio = ratios.value(j);
    if (ratio > kMaxRatio)
        return true;  // every setting exceeds the VCO's limit
    if (ratio == kMaxRatio) {
        WalkBlock(n, pdiv, f, g, 129.0, best, tried);  // rounding decides at the limit
        return true;
    }
    // A setting whose error is plainly above the best so far changes nothing.
    if ((ratio - g) * (kReferenceHz / pdiv) > best.error + f * 1e-13 + 1e-9)
        return true;
    // The first setting of that ratio: Q = b, or 2 for a whole ratio.
    const uint32_t den = ratios.den(j);
    const int q = den == 1 ? 2 : static_cast<int>(den);
    const uint32_t p = ratios.num(j) * (den == 1 ? 2 : 1);
    ++tried;
    double error = 0.0;
    if (static_cast<uint32_t>(std::clamp(std::ceil(q * g), 8.0, 1023.0)) != p || !Qualifies(p, q, pdiv, f, error)) {
        WalkBlock(n, pdiv, f, g, 129.0, best, tried);  // not expected; the walk is always right
        return true;
    }
    if (error < best.error)
        best = {error, true, p, static_cast<uint32_t>(q), static_cast<uint32_t>(pdiv), n};
    return true;
}

// Whether some setting of a plldivider whose needed frequency is f could
// have an error below best. A setting's output is fref x P / (Q PDiv) with
// Q PDiv at most 129 x pdivMax: its error is at least fref times the distance
// from f / fref to the nearest fraction at or above it with a denominator
// up to that product, found exactly from the continued fraction of
// f / fref (f is m / 2^k with k at most 29 for f of 10 MHz and more).
// Settings just below f / fref, whose outputs rounding may lift to f, make
// the answer yes.
bool CanImprove(double f, int pdivMax, double best)
{
    if (best >= kLargestError)
        return true;
    int exponent = 0;
    const double mantissa = std::frexp(f, &exponent);
    const int shift = 53 - exponent + 12;  // fref = 3125 x 2^12
    if (shift < 0 || shift > 41)
        return true;
    const uint64_t num = static_cast<uint64_t>(std::ldexp(mantissa, 53));
    const uint64_t den = uint64_t{3125} << shift;
    const uint64_t limit = 129 * static_cast<uint64_t>(pdivMax);
    // Convergents h/k of num / den (h_-2 = 0, h_-1 = 1, k_-2 = 1, k_-1 = 0).
    uint64_t a = num, b = den;
    uint64_t h2 = 0, h1 = 1, k2 = 1, k1 = 0;
    uint64_t upperH = 0, upperK = 0, lowerH = 0, lowerK = 0;
    for (int i = 0;; ++i) {
        const uint64_t term = a / b, rest = a % b;
        if (k1 != 0 && term > (limit - k2) / k1) {
            // Past the limit: the intermediate fraction of this index on its
            // side, the last convergent on the other.
            const uint64_t t = (limit - k2) / k1;
            const uint64_t sideH = t >= 1 ? h2 + t * h1 : h2, sideK = t >= 1 ? k2 + t * k1 : k2;
            if (i % 2 == 1)
                upperH = sideH, upperK = sideK, lowerH = h1, lowerK = k1;
            else
                lowerH = sideH, lowerK = sideK, upperH = h1, upperK = k1;
            break;
        }
        const uint64_t h = term * h1 + h2, k = term * k1 + k2;
        if (rest == 0)
            return true;  // f / fref is h / k itself
        h2 = h1, h1 = h, k2 = k1, k1 = k;
        a = b, b = rest;
    }
    // Distances to f / fref = num / den, relative to it.
    const auto distance = [&](uint64_t h, uint64_t k, bool above) {
        const unsigned __int128 x = static_cast<unsigned __int128>(h) * den, y = static_cast<unsigned __int128>(k) * num;
        return static_cast<double>(above ? x - y : y - x) / (static_cast<double>(k) * static_cast<double>(num));
    };
    if (distance(lowerH, lowerK, false) < 1e-12)
        return true;
    return distance(upperH, upperK, true) * f * (1.0 - 1e-9) - f * 1e-13 - 1e-9 < best;
}

} // namespace

SynthesiserChoice SearchSynthesiser(double x)
{
    const RatioTable& ratios = Ratios();
    Best best;
    uint64_t tried = 0;
    // An exact hit cannot be replaced (only a strictly smaller error wins):
    // the search ends with it.
    for (int n = 2048; n >= 2 && best.error != 0.0; --n) {
        const double f = n * x;
        if (!(f >= kMinOutputHz))
            continue;
        const double pdivMax =
            std::min({std::floor(kReferenceHz / f * 1023 * 0.5) + 1, std::trunc(kMaxVcoHz / f), 127.0});
        double pdivMin = std::floor(kReferenceHz / f * 8 / 129);
        if (pdivMin < 1)
            pdivMin = 4;
        if (pdivMax < pdivMin)
            continue;
        if (!CanImprove(f, static_cast<int>(pdivMax), best.error))
            continue;
        for (int pdiv = static_cast<int>(pdivMax); pdiv >= static_cast<int>(pdivMin) && best.error != 0.0; --pdiv)
            if (!SearchBlock(ratios, n, pdiv, f, best, tried))
                break;
    }
    SynthesiserChoice choice;
    choice.tried = tried;
    if (best.found) {
        choice.found = true;
        choice.p = best.p;
        choice.q = best.q;
        choice.pdiv = best.pdiv;
        choice.divider = best.n;
    }
    return choice;
}
