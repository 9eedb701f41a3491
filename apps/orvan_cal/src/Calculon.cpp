#include "Calculon.h"

#include "ChannelResultFormatter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Welford's running mean and spread, stable where a sum of squares of
// values far from zero loses every digit. The values are taken relative to
// the first one, so that the rounding of each step is that of the spread,
// not of the values' magnitude: 10,000 values around 1e6 with a spread of
// 1e-3 keep their spread to twelve digits instead of eight.
struct Running {
    double shift = 0;
    double offsetMean = 0; // mean of value - shift
    double spread = 0;
    size_t count = 0;

    void add(double value)
    {
        if (count == 0)
            shift = value;
        addShifted(value);
    }
    // One step, with the shift already chosen.
    void addShifted(double value)
    {
        ++count;
        const double x = value - shift;
        const double d = x - offsetMean;
        offsetMean += d / static_cast<double>(count);
        spread += (x - offsetMean) * d;
    }
    // Joins the running set of other values with the same shift.
    void merge(const Running& other)
    {
        if (other.count == 0)
            return;
        const double total = static_cast<double>(count + other.count);
        const double delta = other.offsetMean - offsetMean;
        offsetMean += delta * static_cast<double>(other.count) / total;
        spread += other.spread + delta * delta * static_cast<double>(count) * static_cast<double>(other.count) / total;
        count += other.count;
    }
    double mean() const { return shift + offsetMean; }
    double variance() const { return count ? spread / static_cast<double>(count) : kNaN; }
};

bool contains(const std::vector<std::string>& list, const std::string& name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

} // namespace

Calculon::Calculon(std::string name, std::shared_ptr<MeasResults> results)
    : m_name(std::move(name)), m_results(std::move(results))
{
}

void Calculon::calculate(const std::vector<double>& values)
{
    m_results->update([&](MeasResults::Writer& writer) { calculate(writer, values); });
}

void CalculonMinMax::calculate(MeasResults::Writer& writer, const std::vector<double>& values)
{
    ChannelResults& r = writer.entry(m_name).results;
    if (values.empty()) {
        r.MIN = 0;
        r.MAX = 0;
        return;
    }
    // Two interleaved pairs, so that the comparisons of neighbours do not
    // wait for each other.
    const double* v = values.data();
    const size_t n = values.size();
    double low0 = v[0], low1 = v[0], high0 = v[0], high1 = v[0];
    size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        low0 = v[i] < low0 ? v[i] : low0;
        low1 = v[i + 1] < low1 ? v[i + 1] : low1;
        high0 = high0 < v[i] ? v[i] : high0;
        high1 = high1 < v[i + 1] ? v[i + 1] : high1;
    }
    if (i < n) {
        low0 = v[i] < low0 ? v[i] : low0;
        high0 = high0 < v[i] ? v[i] : high0;
    }
    r.MIN = low1 < low0 ? low1 : low0;
    r.MAX = high0 < high1 ? high1 : high0;
}

void CalculonAvgRms::calculate(MeasResults::Writer& writer, const std::vector<double>& values)
{
    // Four running sets over every fourth value, merged at the end (the
    // pairwise form of the same update): the sets' steps do not wait for
    // each other, and the four share the step's reciprocal of the count.
    const size_t n = values.size();
    const double shift = n ? values.front() : 0.0;
    double mean0 = 0, mean1 = 0, mean2 = 0, mean3 = 0;
    double spread0 = 0, spread1 = 0, spread2 = 0, spread3 = 0;
    double sum0 = 0, sum1 = 0, sum2 = 0, sum3 = 0;
    const auto step = [](double value, double shiftBy, double inverse, double& mean, double& spread) {
        const double x = value - shiftBy;
        const double d = x - mean;
        mean += d * inverse;
        spread += (x - mean) * d;
    };
    const double* v = values.data();
    size_t i = 0;
    size_t count = 0;
    for (; i + 4 <= n; i += 4) {
        const double inverse = 1.0 / static_cast<double>(++count);
        step(v[i], shift, inverse, mean0, spread0);
        step(v[i + 1], shift, inverse, mean1, spread1);
        step(v[i + 2], shift, inverse, mean2, spread2);
        step(v[i + 3], shift, inverse, mean3, spread3);
        sum0 += v[i];
        sum1 += v[i + 1];
        sum2 += v[i + 2];
        sum3 += v[i + 3];
    }
    std::array<Running, 4> lanes;
    const std::array<double, 4> means = {mean0, mean1, mean2, mean3};
    const std::array<double, 4> spreads = {spread0, spread1, spread2, spread3};
    for (size_t k = 0; k < 4; ++k) {
        lanes[k].shift = shift;
        lanes[k].offsetMean = means[k];
        lanes[k].spread = spreads[k];
        lanes[k].count = count;
    }
    double sum = (sum0 + sum1) + (sum2 + sum3);
    for (size_t k = 0; i < n; ++i, ++k) {
        lanes[k].addShifted(v[i]);
        sum += v[i];
    }
    Running running = lanes[0];
    for (size_t k = 1; k < 4; ++k)
        running.merge(lanes[k]);

    ChannelResults& r = writer.entry(m_name).results;
    const double mean = running.mean();
    r.AVG = mean;
    r.AVG2 = values.empty() ? kNaN : sum / static_cast<double>(n);
    r.RMS = values.empty() ? kNaN : std::sqrt(running.variance() + mean * mean);
    r.ACRMS = values.empty() ? kNaN : std::sqrt(running.variance());
}

void CalculonPhase::calculate(MeasResults::Writer& writer, const std::vector<double>& values)
{
    if (values.empty())
        return;
    const size_t n = values.size();
    auto& derivative = writer.phaseBuffer1();
    auto& signal = writer.phaseBuffer2();
    ChannelResults& r = writer.entry(m_name).results;

    if (m_name == writer.referenceChannel()) {
        derivative.resize(n);
        signal.resize(n);
        const double average = r.AVG;
        const double* v = values.data();
        double* s = signal.data();
        double* d = derivative.data();
        for (size_t i = 0; i < n; ++i)
            s[i] = v[i] - average;
        d[0] = 0;
        for (size_t i = 1; i + 1 < n; ++i)
            d[i] = v[i + 1] - v[i - 1];
        d[n - 1] = 0;
        r.PHASE = 0;
        return;
    }
    if (derivative.empty() || signal.empty())
        return; // no reference in this measurement yet: PHASE keeps its value

    // A channel with another count than the reference reads only the
    // samples both have.
    const size_t common = std::min({n, signal.size(), derivative.size()});
    double product = 0;
    double turning = 0;
    for (size_t i = 0; i < common; ++i) {
        product += values[i] * signal[i];
        turning += values[i] * derivative[i];
    }
    const double referenceAcrms = writer.entry(writer.referenceChannel()).results.ACRMS;
    double x = product / static_cast<double>(n) / (referenceAcrms * r.ACRMS);
    // Outside (-1, 1) the value is cut to a whole number; std::trunc keeps
    // infinity and NaN (a constant channel has ACRMS 0), and acos then
    // gives NaN.
    if (!(x > -1 && x < 1))
        x = std::trunc(x);
    double phase = std::acos(x) / 3.14159265 * 180;
    if (turning < 0)
        phase = -phase;
    r.PHASE = phase;
}

CalculonSpecialSamples::CalculonSpecialSamples(std::string name, std::shared_ptr<MeasResults> results,
                                               std::shared_ptr<MeasDetails> details)
    : Calculon(std::move(name), std::move(results)), m_details(std::move(details))
{
}

void CalculonSpecialSamples::calculate(MeasResults::Writer& writer, const std::vector<double>& values)
{
    MeasDetails& details = *m_details;
    const int64_t blockSize = details.blockSize;
    const int64_t total = static_cast<int64_t>(details.averageBlockCount) * blockSize;
    // The last block must lie inside the values.
    if (blockSize <= 0 || total < blockSize || values.size() < static_cast<uint64_t>(total))
        return;
    const auto last = static_cast<size_t>(total - 1);
    const auto first = static_cast<size_t>(total - blockSize);
    ChannelData& data = writer.entry(m_name);
    ChannelResults& r = data.results;

    const int points = details.filterPoints;
    if (points > 1) {
        const size_t step = static_cast<size_t>(blockSize / (points - 1));
        data.filterValues.clear();
        for (int k = 0; k < points; ++k)
            data.filterValues.push_back(values[std::min(first + static_cast<size_t>(k) * step, last)]);
    }

    r.ACT = values[last];
    r.DIFF1_actual = values[first];
    r.DIFF2_actual = values[last];

    if (!contains(details.firstValues, m_name)) {
        r.DIFF1_first = values[first];
        r.DIFF2_first = values[last];
        details.firstValues.push_back(m_name);
    }

    if (!contains(details.triggerList, m_name)) {
        for (int64_t i = 0; i < blockSize; ++i) {
            if (values[first + static_cast<size_t>(i)] < details.filterTrigger) {
                if (i < blockSize / 2) {
                    r.DIFF1_trigger = values[first + static_cast<size_t>(i)];
                    r.DIFF2_trigger = values[last];
                    r.DIFF_length = static_cast<uint32_t>(total - i - 1);
                    details.triggerList.push_back(m_name);
                }
                break;
            }
        }
    }
}

void CalculonCNT::calculate(MeasResults::Writer& writer, const std::vector<double>& values)
{
    if (values.empty())
        return;
    ChannelResults& r = writer.entry(m_name).results;
    r.ACT = values.back();
    r.DIFF1_actual = values.front();
    r.DIFF2_actual = values.back();
}

CalculonDI::CalculonDI(std::string name, std::shared_ptr<MeasResults> results, int width)
    : Calculon(std::move(name), std::move(results)), m_width(width), m_groupIndex(-1)
{
    const size_t digit = m_name.find_first_of("0123456789");
    if (digit != std::string::npos) {
        // Digits from the first one on, within int range.
        long long index = 0;
        for (size_t i = digit; i < m_name.size() && m_name[i] >= '0' && m_name[i] <= '9' && index < 100000000; ++i)
            index = index * 10 + (m_name[i] - '0');
        m_groupIndex = static_cast<int>(index);
    }
}

void CalculonDI::calculate(MeasResults::Writer& writer, const std::vector<double>& values)
{
    if (values.empty() || m_width <= 0)
        return;
    writer.entry(m_name).results.ACT = values.back();
    std::vector<Running> bits(static_cast<size_t>(m_width));
    for (const double v : values) {
        const uint32_t word = counterBits(v);
        for (int b = 0; b < m_width; ++b)
            bits[static_cast<size_t>(b)].add(b < 32 ? static_cast<double>((word >> b) & 1u) : 0.0);
    }
    for (int b = 0; b < m_width; ++b) {
        const long long input = b + static_cast<long long>(m_width) * m_groupIndex;
        ChannelResults& r = writer.entry("DI" + std::to_string(input)).results;
        r.AVG = bits[static_cast<size_t>(b)].mean();
        r.ACRMS = std::sqrt(bits[static_cast<size_t>(b)].variance());
    }
}
