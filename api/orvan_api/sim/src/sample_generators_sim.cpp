/*
 * Fills one field of each scan in a measurement ring buffer with simulated samples, and lets text
 * keys tune the signal. generate() walks the scans through forEachScan or forEachRun, which check
 * that the field fits and hand out the address to write. The classes on AnalogGeneratorBase
 * compute a sample from its index alone, while the counters and the toggling digital generator
 * carry their state from one call to the next. DigitalInOutSampleGenerator instead repeats the
 * value last written to an output register. RegisterBuiltInGenerators makes most of the classes
 * available by name.
 */
#include "sample_generators_sim.h"

#include "orvan_bar_sim.h"
#include "source_tag.h"

#include <boost/lexical_cast.hpp>

#include <strings.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>
#include <typeinfo>

ORVAN_SOURCE_TAG();

namespace orvan_api_sim {

namespace {

// Parameter keys match without regard to case.
bool Is(const std::string& key, const char* name) { return strcasecmp(key.c_str(), name) == 0; }

template <class T>
std::string Text(T value)
{
    return boost::lexical_cast<std::string>(value);
}

// lexical_cast throws bad_lexical_cast when the text as a whole is not a T, so setters that
// convert before assigning keep their old value on bad text.
template <class T>
T Value(const std::string& text)
{
    return boost::lexical_cast<T>(text);
}

// Writes the low `bytes` bytes of value little-endian, merged through mask.
void StoreMasked(uint8_t* at, uint32_t bytes, uint32_t value, uint32_t mask)
{
    // Three bytes are replaced whole without consulting the mask; the constructor's 24-bit mask,
    // 0xFFFFFF, covers all of them anyway. The two wider paths below read the old bytes first, so
    // bits outside the mask survive.
    if (bytes == 3) {
        const uint8_t b[3] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16)};
        std::memcpy(at, b, 3);
        return;
    }
    if (bytes == 2) {
        uint16_t old;
        std::memcpy(&old, at, 2);
        const uint16_t merged = static_cast<uint16_t>((old & ~mask) | (value & mask));
        std::memcpy(at, &merged, 2);
        return;
    }
    uint32_t old;
    std::memcpy(&old, at, 4);
    const uint32_t merged = (old & ~mask) | (value & mask);
    std::memcpy(at, &merged, 4);
}

void StoreWord(uint8_t* at, uint32_t value) { std::memcpy(at, &value, 4); }

// Widths other than 16 and 24 take a full 32-bit word.
uint32_t AnalogBytes(uint32_t width) { return width == 16 ? 2 : width == 24 ? 3 : 4; }

// Samples of a waveform stored one every stride bytes, the waveform's own
// sampleAt called directly (not through the table of virtual functions) so
// that it is compiled into the loop.
template <class G>
void StoreWave(const G& wave, uint64_t first, uint64_t count, uint8_t* at, size_t stride, uint32_t bytes,
               uint32_t mask)
{
    // The qualified call ignores overrides, so a class that derives from G and changes sampleAt
    // needs its own writeSamples as well, or G's waveform is stored.
    for (uint64_t k = 0; k < count; ++k, at += stride)
        StoreMasked(at, bytes, static_cast<uint32_t>(wave.G::sampleAt(first + k)), mask);
}

// Comparing bit patterns makes a NaN equal to an identical NaN and keeps 0.0 apart from -0.0,
// unlike == on doubles.
uint64_t Bits(double value) { return std::bit_cast<uint64_t>(value); }

} // namespace

// Calls write(k, address) once per scan, starting at the buffer's write cursor. It works on a
// cursor of its own. An invalid buffer, or a field that would reach past the end of the scan,
// means write is not called, so state that a callback advances then stays as it was.
template <class Write>
void SampleGeneratorBase::forEachScan(MeasurementBuffer& buffer, uint64_t count, uint32_t bytes, Write&& write) const
{
    const uint32_t offset = m_field.bitPosition / 8;
    // The sum is widened to 64 bits so that a large offset cannot wrap round and pass the check.
    if (!buffer.isValid() || uint64_t{offset} + bytes > buffer.scanSize())
        return;
    BufferCursor cursor = buffer.writeCursor();
    for (uint64_t k = 0; k < count; ++k) {
        write(k, cursor.pointer() + offset);
        cursor.advance(buffer.scanSize());
    }
}

// Like forEachScan, but hands out whole stretches of scans that lie one after another in memory,
// so the callback can loop with a plain stride and the cursor moves once per stretch.
template <class Write>
void SampleGeneratorBase::forEachRun(MeasurementBuffer& buffer, uint64_t count, uint32_t bytes, Write&& write) const
{
    const uint32_t offset = m_field.bitPosition / 8;
    if (!buffer.isValid() || uint64_t{offset} + bytes > buffer.scanSize())
        return;
    // The scans the cursor passes before it wraps at the ring's end, as
    // BufferCursor::advance moves it one scan at a time.
    const uint64_t scanSize = buffer.scanSize();
    BufferCursor cursor = buffer.writeCursor();
    for (uint64_t k = 0; k < count;) {
        const uint64_t position = cursor.position();
        // Rounds up to count the scans that start before the end: with 100 bytes left and 32-byte
        // scans they start at 0, 32, 64 and 96, so (100 + 31) / 32 = 4. A position at or past the
        // end counts as 1, since a run of 0 would never finish the loop.
        const uint64_t toEnd = position < buffer.end() ? (buffer.end() - position + scanSize - 1) / scanSize : 1;
        const uint64_t run = std::min(count - k, toEnd);
        write(k, cursor.pointer() + offset, run);
        cursor.advance(run * scanSize);
        k += run;
    }
}

bool SampleGeneratorBase::hasParameter(const std::string& key) const
{
    for (const char* name : keys())
        if (Is(key, name))
            return true;
    return false;
}

// --- analog ---------------------------------------------------------------------

AnalogGeneratorBase::AnalogGeneratorBase(const SampleField& field, IfDataGeneratorTimeBase* timeBase)
    : SampleGeneratorBase(field, timeBase)
{
    // The amplitude starts at the largest positive code of the width, and the mask covers exactly
    // the bits of the sample. Widths other than 16 and 24 are treated as 32.
    if (field.width == 16) {
        m_amplitude = 0x7FFF;
        m_mask = 0xFFFF;
    } else if (field.width == 24) {
        m_amplitude = 0x7FFFFF;
        m_mask = 0xFFFFFF;
    } else {
        m_amplitude = 0x7FFFFFFF;
        m_mask = 0xFFFFFFFF;
    }
}

void AnalogGeneratorBase::generate(MeasurementBuffer& buffer, uint64_t count)
{
    // Sample k of this call has index first + k, which keeps the waveform's phase continuous
    // across calls as long as generated() has moved on by the earlier counts.
    const uint64_t first = generated();
    const size_t stride = buffer.scanSize();
    forEachRun(buffer, count, sampleBytes(),
               [&](uint64_t k, uint8_t* at, uint64_t run) { writeSamples(first + k, run, at, stride); });
}

// The general path, with a virtual sampleAt call per sample. Subclasses replace it with a faster
// loop that must store the same values.
void AnalogGeneratorBase::writeSamples(uint64_t first, uint64_t count, uint8_t* at, size_t stride) const
{
    const uint32_t bytes = sampleBytes();
    for (uint64_t k = 0; k < count; ++k, at += stride)
        StoreMasked(at, bytes, static_cast<uint32_t>(sampleAt(first + k)), m_mask);
}

uint32_t AnalogGeneratorBase::sampleBytes() const { return AnalogBytes(m_field.width); }

// Tells whether two generators would write the same signal into the same field. typeid compares
// the dynamic types, and shape() contributes two more numbers that a subclass can use for settings
// the base does not know.
bool AnalogGeneratorBase::sameWaveform(const AnalogGeneratorBase& other) const
{
    const std::array<double, 2> mine = shape(), theirs = other.shape();
    return typeid(*this) == typeid(other) && m_field.bitPosition == other.m_field.bitPosition &&
           m_field.width == other.m_field.width && m_mask == other.m_mask && m_amplitude == other.m_amplitude &&
           Bits(m_frequency) == Bits(other.m_frequency) && Bits(m_scaling) == Bits(other.m_scaling) &&
           Bits(mine[0]) == Bits(theirs[0]) && Bits(mine[1]) == Bits(theirs[1]);
}

// known separates a key that is not handled here from one that is. SIGNAL_FREQUENCY is
// deliberately left unknown although getCommon reads it: a new frequency also changes a step or
// period that the subclass holds, so the subclass must handle that key before calling this.
bool AnalogGeneratorBase::setCommon(const std::string& key, const std::string& value, bool& known)
{
    known = true;
    if (Is(key, "SIGNAL_AMPLITUDE")) {
        // Parsed as a double and then truncated, so "1000.9" sets 1000.
        m_amplitude = static_cast<int32_t>(Value<double>(value));
        return true;
    }
    if (Is(key, "SCALING_FACTOR")) {
        m_scaling = Value<double>(value);
        return true;
    }
    known = false;
    return false;
}

std::string AnalogGeneratorBase::getCommon(const std::string& key, bool& known) const
{
    known = true;
    if (Is(key, "SIGNAL_FREQUENCY"))
        return Text(m_frequency);
    if (Is(key, "SIGNAL_AMPLITUDE"))
        return Text(m_amplitude);
    if (Is(key, "SCALING_FACTOR"))
        return Text(m_scaling);
    known = false;
    return {};
}

// For generators that treat an unknown key as an error; others call getCommon directly and return
// its empty text.
std::string AnalogGeneratorBase::getCommonOrThrow(const std::string& key) const
{
    bool known = false;
    std::string text = getCommon(key, known);
    if (!known)
        throw std::runtime_error("Invalid parameter key");
    return text;
}

bool AnalogGeneratorBase::setCommonOrThrow(const std::string& key, const std::string& value)
{
    bool known = false;
    const bool result = setCommon(key, value, known);
    if (!known)
        throw std::runtime_error("Invalid parameter key " + key);
    return result;
}

namespace {

// Radians per sample. At a rate of 10000 and a frequency of 100 a period has 100 samples, so the
// step is 2 pi / 100, about 0.0628. A zero rate or frequency gives step 0, which holds a sine at 0
// instead of dividing by zero.
double StepOf(double rate, double frequency)
{
    return frequency == 0.0 || rate == 0.0 ? 0.0 : 2.0 * std::numbers::pi / (rate / frequency);
}

// Spreads the default frequencies over the channels: channels 0, 1, 2 and 3 give 100, 40, 300 and
// 80.
uint32_t DivisorOf(uint32_t channel)
{
    const uint32_t k = channel + 1;
    return (k % 2 == 1) ? 100 * k : 20 * k;
}

// Channels cycle through the three frequencies, so channel 3 has the same one as channel 0.
double SlowFrequencyOf(uint32_t channel)
{
    static const double kFrequencies[3] = {0.1, 0.2, 0.5};
    return kFrequencies[channel % 3];
}

} // namespace

DefaultAnalogSampleGenerator::DefaultAnalogSampleGenerator(const SampleField& field, IfDataGeneratorTimeBase* timeBase)
    : AnalogGeneratorBase(field, timeBase)
{
    const uint32_t rateInt = timeBase ? timeBase->sampleRate() : 0;
    // Integer division drops the fraction: a rate of 1000 on channel 2 gives 1000 / 300 = 3. A
    // rate below the divisor, or no time base, gives frequency 0 and so a flat signal.
    m_frequency = static_cast<double>(rateInt / DivisorOf(field.index));
    m_step = StepOf(rate(), m_frequency);
}

std::vector<const char*> DefaultAnalogSampleGenerator::keys() const
{
    return {"SIGNAL_FREQUENCY", "SIGNAL_AMPLITUDE", "SCALING_FACTOR"};
}

int32_t DefaultAnalogSampleGenerator::sampleAt(uint64_t i) const
{
    // The cast truncates toward zero. With 100 samples per period, index 25 is at the sine's peak
    // and gives the full amplitude, 32767 for a 16-bit field at scaling 1.
    return static_cast<int32_t>(std::sin(static_cast<double>(i) * m_step) * m_amplitude * m_scaling);
}

void DefaultAnalogSampleGenerator::writeSamples(uint64_t first, uint64_t count, uint8_t* at, size_t stride) const
{
    StoreWave(*this, first, count, at, stride, sampleBytes(), m_mask);
}

// The copy takes the current settings and the steps derived from them, so it continues the same
// waveform without a recompute.
std::unique_ptr<AnalogGeneratorBase> DefaultAnalogSampleGenerator::clone() const
{
    return std::make_unique<DefaultAnalogSampleGenerator>(*this);
}

std::string DefaultAnalogSampleGenerator::getParameter(const std::string& key) const
{
    bool known = false;
    return getCommon(key, known);
}

bool DefaultAnalogSampleGenerator::setParameter(const std::string& key, const std::string& value)
{
    if (Is(key, "SIGNAL_FREQUENCY")) {
        m_frequency = Value<double>(value);
        if (m_frequency < 0.0)
            return false;
        // sampleAt reads m_step and not the frequency, so the step has to follow each accepted
        // change.
        m_step = StepOf(rate(), m_frequency);
        return true;
    }
    bool known = false;
    return setCommon(key, value, known);
}

ModulatedAnalogSampleGenerator::ModulatedAnalogSampleGenerator(const SampleField& field,
                                                               IfDataGeneratorTimeBase* timeBase)
    : DefaultAnalogSampleGenerator(field, timeBase)
{
    // The modulation is at least 100 times slower than the signal: a signal of 100 on channel 0
    // gets 1, and one of 250 on channel 1 gets 250 / 200 = 1.25.
    m_modFrequency = m_frequency / (100.0 * (field.index + 1));
    m_modStep = StepOf(rate(), m_modFrequency);
}

std::unique_ptr<AnalogGeneratorBase> ModulatedAnalogSampleGenerator::clone() const
{
    return std::make_unique<ModulatedAnalogSampleGenerator>(*this);
}

std::vector<const char*> ModulatedAnalogSampleGenerator::keys() const
{
    return {"SIGNAL_FREQUENCY", "SIGNAL_MOD_FREQUENCY", "SIGNAL_AMPLITUDE", "SCALING_FACTOR"};
}

// Refreshes both steps, so it serves a change to either frequency.
void ModulatedAnalogSampleGenerator::recompute()
{
    m_step = StepOf(rate(), m_frequency);
    m_modStep = StepOf(rate(), m_modFrequency);
}

std::string ModulatedAnalogSampleGenerator::getParameter(const std::string& key) const
{
    if (Is(key, "SIGNAL_MOD_FREQUENCY"))
        return Text(m_modFrequency);
    return DefaultAnalogSampleGenerator::getParameter(key);
}

bool ModulatedAnalogSampleGenerator::setParameter(const std::string& key, const std::string& value)
{
    if (Is(key, "SIGNAL_FREQUENCY") || Is(key, "SIGNAL_MOD_FREQUENCY")) {
        double& target = Is(key, "SIGNAL_FREQUENCY") ? m_frequency : m_modFrequency;
        target = Value<double>(value);
        if (target < 0.0)
            return false;
        recompute();
        return true;
    }
    bool known = false;
    return setCommon(key, value, known);
}

ImpulseTrainAnalogSampleGenerator::ImpulseTrainAnalogSampleGenerator(const SampleField& field,
                                                                     IfDataGeneratorTimeBase* timeBase)
    : AnalogGeneratorBase(field, timeBase)
{
    // Within each group of three channels the second has half the amplitude and the third a
    // quarter: 32767, 16383 and 8191 for 16 bits.
    m_frequency = SlowFrequencyOf(field.index);
    if (field.index % 3 == 1)
        m_amplitude /= 2;
    else if (field.index % 3 == 2)
        m_amplitude /= 4;
    // Scans from one impulse to the next: a rate of 1000 at frequency 0.1 gives 10000.
    m_period = static_cast<uint64_t>(std::round(rate() / m_frequency));
}

std::vector<const char*> ImpulseTrainAnalogSampleGenerator::keys() const
{
    return {"SIGNAL_FREQUENCY", "SIGNAL_AMPLITUDE", "SCALING_FACTOR"};
}

int32_t ImpulseTrainAnalogSampleGenerator::sampleAt(uint64_t i) const
{
    // A period below one scan (a frequency of 0, or a rate too low for it)
    // has no impulses.
    if (m_period == 0 || i % m_period != 0)
        return 0;
    return static_cast<int32_t>(std::round(m_amplitude * m_scaling));
}

// Must give the same samples as sampleAt, but computes the impulse once and tracks the next
// position, which saves a 64-bit remainder per sample.
void ImpulseTrainAnalogSampleGenerator::writeSamples(uint64_t first, uint64_t count, uint8_t* at, size_t stride) const
{
    // Zeros with an impulse at each multiple of the period.
    const uint32_t bytes = sampleBytes();
    const uint32_t impulse = static_cast<uint32_t>(static_cast<int32_t>(std::round(m_amplitude * m_scaling)));
    // Distance from first to the next multiple of the period. With period 100, first = 250 gives
    // 50; first = 300 gives 100, which the outer remainder turns into 0, so the impulse falls on
    // the first sample. A period of 0 puts next at count, which k never reaches.
    uint64_t next = m_period == 0 ? count : (m_period - first % m_period) % m_period;
    for (uint64_t k = 0; k < count; ++k, at += stride) {
        if (k == next) {
            StoreMasked(at, bytes, impulse, m_mask);
            // Compares with what is left before adding, so a huge period cannot overflow next;
            // count again means no further impulse in this run.
            next = m_period > count - next ? count : next + m_period;
        } else {
            StoreMasked(at, bytes, 0, m_mask);
        }
    }
}

std::unique_ptr<AnalogGeneratorBase> ImpulseTrainAnalogSampleGenerator::clone() const
{
    return std::make_unique<ImpulseTrainAnalogSampleGenerator>(*this);
}

std::string ImpulseTrainAnalogSampleGenerator::getParameter(const std::string& key) const
{
    return getCommonOrThrow(key);
}

// A negative frequency throws before anything is stored, so the old signal stays in force.
bool ImpulseTrainAnalogSampleGenerator::setParameter(const std::string& key, const std::string& value)
{
    if (Is(key, "SIGNAL_FREQUENCY")) {
        const double frequency = Value<double>(value);
        if (frequency < 0.0)
            throw std::runtime_error("Invalid frequency");
        m_frequency = frequency;
        const double period = frequency == 0.0 ? 0.0 : std::round(rate() / frequency);
        // A tiny frequency can make the quotient infinite, and converting that to an integer is
        // undefined. Infinity, NaN and periods that round to 0 all become 0, which sampleAt takes
        // as no impulses.
        m_period = std::isfinite(period) && period >= 1.0 ? static_cast<uint64_t>(period) : 0;
        return true;
    }
    return setCommonOrThrow(key, value);
}

SawtoothAnalogSampleGenerator::SawtoothAnalogSampleGenerator(const SampleField& field,
                                                             IfDataGeneratorTimeBase* timeBase)
    : AnalogGeneratorBase(field, timeBase)
{
    m_frequency = SlowFrequencyOf(field.index);
    // Seconds per scan. With a rate of 0 it is 0, which holds the sawtooth at 0.
    m_scanPeriod = rate() == 0.0 ? 0.0 : 1.0 / rate();
}

std::vector<const char*> SawtoothAnalogSampleGenerator::keys() const
{
    return {"SIGNAL_FREQUENCY", "SIGNAL_AMPLITUDE", "SCALING_FACTOR"};
}

int32_t SawtoothAnalogSampleGenerator::sampleAt(uint64_t i) const
{
    // x counts periods since sample 0. Subtracting floor(x + 0.5) leaves -0.5 up to but not
    // including 0.5, so the ramp starts at 0, reaches half amplitude at x = 0.25, and jumps to
    // minus full amplitude at x = 0.5.
    const double x = static_cast<double>(i) * m_scanPeriod * m_frequency;
    return static_cast<int32_t>(std::round(m_scaling * ((x - std::floor(x + 0.5)) * 2.0 * m_amplitude)));
}

void SawtoothAnalogSampleGenerator::writeSamples(uint64_t first, uint64_t count, uint8_t* at, size_t stride) const
{
    StoreWave(*this, first, count, at, stride, sampleBytes(), m_mask);
}

std::unique_ptr<AnalogGeneratorBase> SawtoothAnalogSampleGenerator::clone() const
{
    return std::make_unique<SawtoothAnalogSampleGenerator>(*this);
}

std::string SawtoothAnalogSampleGenerator::getParameter(const std::string& key) const
{
    return getCommonOrThrow(key);
}

bool SawtoothAnalogSampleGenerator::setParameter(const std::string& key, const std::string& value)
{
    if (Is(key, "SIGNAL_FREQUENCY")) {
        const double frequency = Value<double>(value);
        if (frequency < 0.0)
            throw std::runtime_error("Invalid frequency");
        m_frequency = frequency;
        // Reads the rate again, so a rate that has changed since construction takes effect here.
        m_scanPeriod = rate() == 0.0 ? 0.0 : 1.0 / rate();
        return true;
    }
    return setCommonOrThrow(key, value);
}

int32_t TriangularAnalogSampleGenerator::sampleAt(uint64_t i) const
{
    // Frequency 0 has no finite period, so it is answered before the division.
    if (m_frequency == 0.0)
        return 0;
    const double period = 1.0 / m_frequency;
    const double d = std::fmod(static_cast<double>(i) * m_scanPeriod, period);
    // The wave starts at its positive peak: d = 0 gives period / 4, which the factor 4 * amplitude
    // * frequency turns into the full amplitude. A quarter period later it is 0, and at half a
    // period it is minus the amplitude.
    return static_cast<int32_t>(
        std::round(m_scaling * ((std::fabs(d - period / 2) - period / 4) * 4.0 * m_amplitude * m_frequency)));
}

void TriangularAnalogSampleGenerator::writeSamples(uint64_t first, uint64_t count, uint8_t* at, size_t stride) const
{
    StoreWave(*this, first, count, at, stride, sampleBytes(), m_mask);
}

std::unique_ptr<AnalogGeneratorBase> TriangularAnalogSampleGenerator::clone() const
{
    return std::make_unique<TriangularAnalogSampleGenerator>(*this);
}

// Gives empty text for an unknown key, where the sawtooth's getter throws.
std::string TriangularAnalogSampleGenerator::getParameter(const std::string& key) const
{
    bool known = false;
    return getCommon(key, known);
}

// --- two 16-bit sines -----------------------------------------------------------

std::vector<const char*> Dual16bAnalogSampleGenerator::keys() const
{
    return {"SET_RAD_PER_US_0", "SET_RAD_PER_US_1", "SCALING_FACTOR"};
}

// Packs two sines into each 32-bit word, the first in the low half and the second in the high
// half. The phase comes from the time base's clock and not from a sample index, since the steps
// are in radians per microsecond.
void Dual16bAnalogSampleGenerator::generate(MeasurementBuffer& buffer, uint64_t count)
{
    const double r = rate();
    const uint64_t t0 = m_timeBase ? m_timeBase->currentTimeUs() : 0;
    const uint64_t start = m_timeBase ? m_timeBase->startTimeUs() : 0;
    forEachScan(buffer, count, 4, [&](uint64_t k, uint8_t* at) {
        // Scans are 1000000 / rate microseconds apart, cut to whole microseconds: at a rate of
        // 8000, scan 3 is 375 after t0. With a rate of 0 all scans of the call share t0.
        const uint64_t t = r == 0.0 ? t0 : static_cast<uint64_t>(1000000.0 / r * static_cast<double>(k) + t0);
        const double delta = static_cast<double>(t - start);
        // Keeps the upper 16 bits of a 32-bit sample. The shift is on an unsigned value and fills
        // with zeros, so a negative low sample does not spill sign bits into the other half.
        const auto high = [&](double step) {
            return static_cast<uint32_t>(static_cast<int32_t>(std::sin(delta * step) * 2147483647.0 * m_scaling)) >>
                   16;
        };
        StoreWord(at, (high(m_step1) << 16) | high(m_step0));
    });
}

std::string Dual16bAnalogSampleGenerator::getParameter(const std::string& key) const
{
    if (Is(key, "SET_RAD_PER_US_0"))
        return Text(m_step0);
    if (Is(key, "SET_RAD_PER_US_1"))
        return Text(m_step1);
    if (Is(key, "SCALING_FACTOR"))
        return Text(m_scaling);
    return {};
}

bool Dual16bAnalogSampleGenerator::setParameter(const std::string& key, const std::string& value)
{
    double* target = Is(key, "SET_RAD_PER_US_0")   ? &m_step0
                     : Is(key, "SET_RAD_PER_US_1") ? &m_step1
                     : Is(key, "SCALING_FACTOR")   ? &m_scaling
                                                   : nullptr;
    if (!target)
        return false;
    *target = Value<double>(value);
    return true;
}

// --- counters -------------------------------------------------------------------

std::vector<const char*> DefaultCounterSampleGenerator::keys() const
{
    return {"SET_INCREMENT", "SET_DIVIDER", "SET_REPEAT_AT"};
}

// The sample whose index equals m_repeatAt repeats the one before it, because one increment is
// taken back before storing. Counting from 0 by 1 with a repeat at 3 gives 0, 1, 2, 2, 3. The
// additions run on unsigned values so that the counter wraps instead of overflowing a signed
// integer.
void DefaultCounterSampleGenerator::generate(MeasurementBuffer& buffer, uint64_t count)
{
    forEachScan(buffer, count, 4, [&](uint64_t, uint8_t* at) {
        if (m_index++ == m_repeatAt)
            m_count = static_cast<int32_t>(static_cast<uint32_t>(m_count) - static_cast<uint32_t>(m_increment));
        // The divider slows the visible count: with increment 1 and divider 4, counting up from 0,
        // each value is held for four scans. Zero means undivided.
        StoreWord(at, static_cast<uint32_t>(m_divider == 0 ? m_count : m_count / m_divider));
        m_count = static_cast<int32_t>(static_cast<uint32_t>(m_count) + static_cast<uint32_t>(m_increment));
    });
}

std::string DefaultCounterSampleGenerator::getParameter(const std::string& key) const
{
    if (Is(key, "SET_INCREMENT"))
        return Text(m_increment);
    if (Is(key, "SET_DIVIDER"))
        return Text(m_divider);
    if (Is(key, "SET_REPEAT_AT"))
        return Text(m_repeatAt);
    return {};
}

bool DefaultCounterSampleGenerator::setParameter(const std::string& key, const std::string& value)
{
    if (Is(key, "SET_INCREMENT")) {
        m_increment = Value<int32_t>(value);
        return true;
    }
    if (Is(key, "SET_DIVIDER")) {
        const int32_t divider = Value<int32_t>(value);
        if (divider == 0)
            return false;
        m_divider = divider;
        return true;
    }
    if (Is(key, "SET_REPEAT_AT")) {
        m_repeatAt = Value<int64_t>(value);
        return true;
    }
    return false;
}

std::vector<const char*> DefaultSubCounterSampleGenerator::keys() const { return {"SET_SUBCOUNTER_VALUE"}; }

void DefaultSubCounterSampleGenerator::generate(MeasurementBuffer& buffer, uint64_t count)
{
    forEachScan(buffer, count, 4, [&](uint64_t k, uint8_t* at) {
        // The marker alternates by position within this call, so each call starts with 0x50000000
        // again. It is combined by OR, so bits 28 to 31 of m_value would mix with it.
        StoreWord(at, ((k % 2 == 0) ? 0x50000000u : 0x20000000u) | m_value);
    });
}

std::string DefaultSubCounterSampleGenerator::getParameter(const std::string& key) const
{
    return Is(key, "SET_SUBCOUNTER_VALUE") ? Text(m_value) : std::string();
}

bool DefaultSubCounterSampleGenerator::setParameter(const std::string& key, const std::string& value)
{
    if (!Is(key, "SET_SUBCOUNTER_VALUE"))
        return false;
    m_value = Value<uint32_t>(value);
    return true;
}

void BufferPosSampleGenerator::generate(MeasurementBuffer& buffer, uint64_t count)
{
    forEachScan(buffer, count, 4, [&](uint64_t k, uint8_t* at) {
        // The number sits in the top byte. Scan 0 gives 0, scan 1 gives 2, scan 15 gives 16, and
        // scan 16 starts again at 1.
        StoreWord(at, k == 0 ? 0u : static_cast<uint32_t>(((k & 15) + 1) << 24));
    });
}

// --- digital --------------------------------------------------------------------

DefaultDigitalSampleGenerator::DefaultDigitalSampleGenerator(const SampleField& field,
                                                             IfDataGeneratorTimeBase* timeBase)
    : SampleGeneratorBase(field, timeBase),
      m_valueMask(field.width >= 32 ? 0xFFFFFFFFu : (1u << field.width) - 1u)
{
}

std::vector<const char*> DefaultDigitalSampleGenerator::keys() const { return {"SET_TOGGLE_INTERVAL", "ADD_VALUE"}; }

// Clears the configured values and the toggle interval as well as the progress, so the parameters
// must be set again afterwards.
void DefaultDigitalSampleGenerator::reset()
{
    m_current = 0;
    m_valueIndex = 0;
    m_toggleInterval = 1;
    m_sampleCounter = 0;
    m_values.clear();
}

// Must agree with what store() touches, because forEachScan checks the field's fit with it. Even a
// 1-bit field needs four bytes, since store() merges it into a whole word.
uint32_t DefaultDigitalSampleGenerator::storeBytes() const
{
    return m_field.width == 8 ? 1 : m_field.width == 16 ? 2 : 4;
}

void DefaultDigitalSampleGenerator::store(uint8_t* at, uint32_t value) const
{
    const uint32_t w = m_field.width;
    if (w == 8) {
        *at = static_cast<uint8_t>(value);
    } else if (w == 16) {
        const uint16_t v = static_cast<uint16_t>(value);
        std::memcpy(at, &v, 2);
    } else if (w >= 32) {
        StoreWord(at, value);
    } else {
        // Replaces the low w bits of the word and keeps the upper ones.
        uint32_t old;
        std::memcpy(&old, at, 4);
        const uint32_t merged = (old & ~m_valueMask) | (value & m_valueMask);
        std::memcpy(at, &merged, 4);
    }
}

void DefaultDigitalSampleGenerator::generate(MeasurementBuffer& buffer, uint64_t count)
{
    // A toggle interval of 0 counts as 1 (the set-up never gives 0).
    const uint32_t interval = m_toggleInterval ? m_toggleInterval : 1;
    // Resumes the toggle phase where the previous call stopped.
    uint64_t j = m_sampleCounter % interval;
    forEachScan(buffer, count, storeBytes(), [&](uint64_t, uint8_t* at) {
        store(at, m_current & m_valueMask);
        // The change comes after the store and shows from the next scan on. With interval 3 and a
        // start at 0, scan 0 holds 0, scans 1 to 3 hold all ones, and scans 4 to 6 hold 0. If
        // values were added, the next list entry replaces the current value and is then inverted,
        // so the complement of the entry is output.
        if (static_cast<uint32_t>(j) % interval == 0) {
            if (!m_values.empty()) {
                m_valueIndex = (m_valueIndex + 1) % static_cast<uint32_t>(m_values.size());
                m_current = m_values[m_valueIndex];
            }
            m_current = ~m_current;
        }
        ++j;
    });
    m_sampleCounter += count;
}

// ADD_VALUE has no readable form and gives empty text, like an unknown key.
std::string DefaultDigitalSampleGenerator::getParameter(const std::string& key) const
{
    return Is(key, "SET_TOGGLE_INTERVAL") ? Text(m_toggleInterval) : std::string();
}

bool DefaultDigitalSampleGenerator::setParameter(const std::string& key, const std::string& value)
{
    if (Is(key, "SET_TOGGLE_INTERVAL"))
        m_toggleInterval = Value<uint32_t>(value);
    else if (Is(key, "ADD_VALUE"))
        m_values.push_back(Value<uint32_t>(value));
    return false;
}

// --- steady level -----------------------------------------------------------------

LevelAnalogSampleGenerator::LevelAnalogSampleGenerator(const SampleField& field, IfDataGeneratorTimeBase* timeBase)
    : AnalogGeneratorBase(field, timeBase)
{
}

std::vector<const char*> LevelAnalogSampleGenerator::keys() const { return {"SET_LEVEL", "SET_NOISE"}; }

// Turns the level and noise, given as fractions of full scale, into sample codes. Out-of-range
// input is limited and the sign of the noise dropped. For 16 bits, a level of 0.5 is 16383.5 and
// rounds to 16384.
void LevelAnalogSampleGenerator::recompute()
{
    const double fullScale = static_cast<double>(m_amplitude);
    m_levelCode = std::llround(std::clamp(m_level, -1.0, 1.0) * fullScale);
    m_noiseCode = std::llround(std::clamp(std::fabs(m_noise), 0.0, 1.0) * fullScale);
}

int32_t LevelAnalogSampleGenerator::sampleAt(uint64_t i) const
{
    // 64 bits, because level plus noise can pass the 32-bit range before the clamp below.
    int64_t value = m_levelCode;
    if (m_noiseCode > 0) {
        // A mixed index spread evenly over -noise..noise.
        uint64_t x = i + 0x9E3779B97F4A7C15ull;
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        x ^= x >> 31;
        // The noise depends on the index alone, so asking for the same sample twice gives the same
        // value. With m_noiseCode = 3 the remainder by 7 is 0 to 6, and subtracting 3 gives -3 to
        // 3.
        value += static_cast<int64_t>(x % static_cast<uint64_t>(2 * m_noiseCode + 1)) - m_noiseCode;
    }
    const int64_t top = m_amplitude;
    // Allows one code more below zero than above, as two's complement does: -32768 to 32767 for 16
    // bits.
    return static_cast<int32_t>(std::clamp(value, -top - 1, top));
}

void LevelAnalogSampleGenerator::writeSamples(uint64_t first, uint64_t count, uint8_t* at, size_t stride) const
{
    StoreWave(*this, first, count, at, stride, sampleBytes(), m_mask);
}

std::unique_ptr<AnalogGeneratorBase> LevelAnalogSampleGenerator::clone() const
{
    return std::make_unique<LevelAnalogSampleGenerator>(*this);
}

std::string LevelAnalogSampleGenerator::getParameter(const std::string& key) const
{
    if (Is(key, "SET_LEVEL"))
        return Text(m_level);
    if (Is(key, "SET_NOISE"))
        return Text(m_noise);
    bool known = false;
    return getCommon(key, known);
}

bool LevelAnalogSampleGenerator::setParameter(const std::string& key, const std::string& value)
{
    if (Is(key, "SET_LEVEL"))
        m_level = Value<double>(value);
    else if (Is(key, "SET_NOISE"))
        m_noise = Value<double>(value);
    else
        return false;
    // sampleAt reads the codes and not the fractions, so they are renewed after either setting.
    recompute();
    return true;
}

// The names are the keys under which the system finds a creator. DigitalInOutSampleGenerator is
// not among them; it also needs attachRegisters() to receive register values.
void RegisterBuiltInGenerators(AcqSystemSim& system)
{
    system.registerCreator("LevelAnalogSampleGenerator",
                           std::make_shared<GeneratorCreatorT<LevelAnalogSampleGenerator>>());
    system.registerCreator("DefaultAnalogSampleGenerator",
                           std::make_shared<GeneratorCreatorT<DefaultAnalogSampleGenerator>>());
    system.registerCreator("Dual16bAnalogSampleGenerator",
                           std::make_shared<GeneratorCreatorT<Dual16bAnalogSampleGenerator>>());
    system.registerCreator("ModulatedAnalogSampleGenerator",
                           std::make_shared<GeneratorCreatorT<ModulatedAnalogSampleGenerator>>());
    system.registerCreator("ImpulseTrainAnalogSampleGenerator",
                           std::make_shared<GeneratorCreatorT<ImpulseTrainAnalogSampleGenerator>>());
    system.registerCreator("SawtoothAnalogSampleGenerator",
                           std::make_shared<GeneratorCreatorT<SawtoothAnalogSampleGenerator>>());
    system.registerCreator("TriangularAnalogSampleGenerator",
                           std::make_shared<GeneratorCreatorT<TriangularAnalogSampleGenerator>>());
    system.registerCreator("DefaultCounterSampleGenerator",
                           std::make_shared<GeneratorCreatorT<DefaultCounterSampleGenerator>>());
    system.registerCreator("DefaultSubCounterSampleGenerator",
                           std::make_shared<GeneratorCreatorT<DefaultSubCounterSampleGenerator>>());
    system.registerCreator("DefaultDigitalSampleGenerator",
                           std::make_shared<GeneratorCreatorT<DefaultDigitalSampleGenerator>>());
    system.registerCreator("BufferPosSampleGenerator", std::make_shared<GeneratorCreatorT<BufferPosSampleGenerator>>());
}

// The group covers output bits m_shift up to but not including m_end: index 2 with width 8 covers
// bits 16 to 23.
DigitalInOutSampleGenerator::DigitalInOutSampleGenerator(const SampleField& field,
                                                         IfDataGeneratorTimeBase* timeBase)
    : DefaultDigitalSampleGenerator(field, timeBase), m_shift(field.index * field.width),
      m_end((field.index + 1) * field.width)
{
}

DigitalInOutSampleGenerator::~DigitalInOutSampleGenerator()
{
    // The callback points at this object, so it must be gone before the object is, and the bar
    // must still exist here. Both offsets are cleared because the hooked one is not remembered.
    if (m_bar && m_hooked) {
        m_bar->removeWriteCallbacks(OrvanBarSim::kBar, kOutputLow, this);
        m_bar->removeWriteCallbacks(OrvanBarSim::kBar, kOutputHigh, this);
    }
}

void DigitalInOutSampleGenerator::attachRegisters(OrvanBarSim* bar)
{
    m_bar = bar;
    if (!bar)
        return;
    uint32_t offset = 0;
    // Width 8 puts index 3 (bits 24 to 31) in the low register and index 4 (bits 32 to 39) in the
    // high one. Width 24 with index 1 covers bits 24 to 47 and fits neither.
    if (m_shift <= 31 && m_end <= 32)
        offset = kOutputLow;
    else if (m_shift > 31)
        offset = kOutputHigh;
    else
        return;  // a group across bits 31 and 32 has no register
    m_hooked = bar->addWriteCallback(OrvanBarSim::kBar, offset, this, &DigitalInOutSampleGenerator::onOutputWritten) !=
               nullptr;
    // Takes over what the register already holds, so the output is right before the first write
    // arrives.
    uint32_t value = 0;
    bar->readReg(OrvanBarSim::kBar, offset, value);
    m_output.store(value >> (m_shift % 32));
}

// Moves the group's lowest bit to bit 0; in the high register, a shift of 40 becomes 8. Bits of
// higher groups remain in m_output until generate() masks them off.
void DigitalInOutSampleGenerator::onOutputWritten(OrvanBarSim&, uint32_t barIndex, uint32_t offset, uint32_t value)
{
    const bool ours = barIndex == OrvanBarSim::kBar && (offset == kOutputLow || offset == kOutputHigh);
    m_output.store(ours ? value >> (m_shift % 32) : 0);
}

void DigitalInOutSampleGenerator::generate(MeasurementBuffer& buffer, uint64_t count)
{
    // Read once, so all scans of this call carry the same value even if the register is written
    // meanwhile.
    const uint32_t output = m_output.load();
    forEachScan(buffer, count, storeBytes(), [&](uint64_t, uint8_t* at) { store(at, output & m_valueMask); });
    m_sampleCounter += count;
}

} // namespace orvan_api_sim
