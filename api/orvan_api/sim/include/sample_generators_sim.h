#pragma once
// The sample generators of the simulated acquisition: each writes one
// channel's value into every scan it is asked for, at the channel's bit
// position, and leaves every other byte alone. A value that would not fit
// inside the scan is not written at all.

#include "acq_sim.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvan_api_sim {

class OrvanBarSim;

// Registers the eleven built-in generators under their class names.
void RegisterBuiltInGenerators(AcqSystemSim& system);

// Common part: the channel's field, the board's time base and the store.
class SampleGeneratorBase : public IfSampleDataGenerator {
public:
    SampleGeneratorBase(const SampleField& field, IfDataGeneratorTimeBase* timeBase)
        : m_field(field), m_timeBase(timeBase)
    {
    }
    void reset() override {}
    bool hasParameter(const std::string& key) const override;
    std::string getParameter(const std::string&) const override { return {}; }
    bool setParameter(const std::string&, const std::string&) override { return false; }
    // The byte of the scan its field begins at.
    uint32_t fieldOffset() const { return m_field.bitPosition / 8; }

protected:
    // Calls write(scan, address of this field's first byte) for each of
    // count scans, when `bytes` bytes from there lie inside the scan.
    template <class Write>
    void forEachScan(MeasurementBuffer& buffer, uint64_t count, uint32_t bytes, Write&& write) const;
    // The same in runs of scans up to the ring's end: write(first scan,
    // address of this field's byte in it, scans of the run).
    template <class Write>
    void forEachRun(MeasurementBuffer& buffer, uint64_t count, uint32_t bytes, Write&& write) const;
    virtual std::vector<const char*> keys() const { return {}; }
    double rate() const { return m_timeBase ? static_cast<double>(m_timeBase->sampleRate()) : 0.0; }
    uint32_t generated() const { return m_timeBase ? m_timeBase->generatedCount() : 0; }

    SampleField m_field;
    IfDataGeneratorTimeBase* m_timeBase;
};

// Analog generators: a 16-, 24- or 32-bit value per scan.
class AnalogGeneratorBase : public SampleGeneratorBase {
public:
    AnalogGeneratorBase(const SampleField& field, IfDataGeneratorTimeBase* timeBase);
    void generate(MeasurementBuffer& buffer, uint64_t count) override;
    // The sample of index i (the waveform itself).
    virtual int32_t sampleAt(uint64_t i) const = 0;
    // Samples first .. first + count - 1 stored one every stride bytes from
    // at, each as generate stores it into its scan.
    virtual void writeSamples(uint64_t first, uint64_t count, uint8_t* at, size_t stride) const;
    // A copy of the waveform that generates ahead of the acquisition on
    // another thread (the built-in waveforms, whose samples depend on their
    // index and parameters alone); null for any other.
    virtual std::unique_ptr<AnalogGeneratorBase> clone() const { return nullptr; }
    // Whether other gives the very same samples: the same kind with the same
    // parameters, bit for bit.
    bool sameWaveform(const AnalogGeneratorBase& other) const;
    const SampleField& field() const { return m_field; }
    // The bytes a sample takes in its scan (2, 3 or 4).
    uint32_t sampleBytes() const;

protected:
    // The parameters of the waveform beyond the common ones.
    virtual std::array<double, 2> shape() const { return {}; }

    bool setCommon(const std::string& key, const std::string& value, bool& known);
    std::string getCommon(const std::string& key, bool& known) const;
    // The same for generators that refuse a key they do not know.
    bool setCommonOrThrow(const std::string& key, const std::string& value);
    std::string getCommonOrThrow(const std::string& key) const;

    uint32_t m_mask;
    int32_t m_amplitude;
    double m_frequency = 0.0;
    double m_scaling = 0.8;
};

class DefaultAnalogSampleGenerator : public AnalogGeneratorBase {
public:
    DefaultAnalogSampleGenerator(const SampleField& field, IfDataGeneratorTimeBase* timeBase);
    int32_t sampleAt(uint64_t i) const override;
    void writeSamples(uint64_t first, uint64_t count, uint8_t* at, size_t stride) const override;
    std::unique_ptr<AnalogGeneratorBase> clone() const override;
    std::string getParameter(const std::string& key) const override;
    bool setParameter(const std::string& key, const std::string& value) override;

protected:
    std::vector<const char*> keys() const override;
    std::array<double, 2> shape() const override { return {m_step, 0.0}; }
    double m_step = 0.0;
};

class ModulatedAnalogSampleGenerator : public DefaultAnalogSampleGenerator {
public:
    ModulatedAnalogSampleGenerator(const SampleField& field, IfDataGeneratorTimeBase* timeBase);
    std::unique_ptr<AnalogGeneratorBase> clone() const override;
    std::string getParameter(const std::string& key) const override;
    bool setParameter(const std::string& key, const std::string& value) override;

protected:
    std::vector<const char*> keys() const override;
    void recompute();
    double m_modFrequency = 0.0;
    double m_modStep = 0.0;
};

class ImpulseTrainAnalogSampleGenerator : public AnalogGeneratorBase {
public:
    ImpulseTrainAnalogSampleGenerator(const SampleField& field, IfDataGeneratorTimeBase* timeBase);
    int32_t sampleAt(uint64_t i) const override;
    void writeSamples(uint64_t first, uint64_t count, uint8_t* at, size_t stride) const override;
    std::unique_ptr<AnalogGeneratorBase> clone() const override;
    std::string getParameter(const std::string& key) const override;
    bool setParameter(const std::string& key, const std::string& value) override;

protected:
    std::vector<const char*> keys() const override;
    std::array<double, 2> shape() const override { return {static_cast<double>(m_period), 0.0}; }
    uint64_t m_period = 0;  // scans; 0: no impulses
};

class SawtoothAnalogSampleGenerator : public AnalogGeneratorBase {
public:
    SawtoothAnalogSampleGenerator(const SampleField& field, IfDataGeneratorTimeBase* timeBase);
    int32_t sampleAt(uint64_t i) const override;
    void writeSamples(uint64_t first, uint64_t count, uint8_t* at, size_t stride) const override;
    std::unique_ptr<AnalogGeneratorBase> clone() const override;
    std::string getParameter(const std::string& key) const override;
    bool setParameter(const std::string& key, const std::string& value) override;

protected:
    std::vector<const char*> keys() const override;
    std::array<double, 2> shape() const override { return {m_scanPeriod, 0.0}; }
    double m_scanPeriod;
};

class TriangularAnalogSampleGenerator : public SawtoothAnalogSampleGenerator {
public:
    using SawtoothAnalogSampleGenerator::SawtoothAnalogSampleGenerator;
    int32_t sampleAt(uint64_t i) const override;
    void writeSamples(uint64_t first, uint64_t count, uint8_t* at, size_t stride) const override;
    std::unique_ptr<AnalogGeneratorBase> clone() const override;
    std::string getParameter(const std::string& key) const override;
};

// A steady level with a little noise, as a shorted or referenced input
// shows it: level and noise are fractions of full scale; the noise of a
// sample depends on its index alone, so a copy generates the same samples
// ahead of the acquisition.
class LevelAnalogSampleGenerator : public AnalogGeneratorBase {
public:
    LevelAnalogSampleGenerator(const SampleField& field, IfDataGeneratorTimeBase* timeBase);
    int32_t sampleAt(uint64_t i) const override;
    void writeSamples(uint64_t first, uint64_t count, uint8_t* at, size_t stride) const override;
    std::unique_ptr<AnalogGeneratorBase> clone() const override;
    std::string getParameter(const std::string& key) const override;
    bool setParameter(const std::string& key, const std::string& value) override;

protected:
    std::vector<const char*> keys() const override;
    std::array<double, 2> shape() const override { return {m_level, m_noise}; }
    void recompute();
    double m_level = 0.0;  // fraction of full scale
    double m_noise = 0.0;  // peak noise, fraction of full scale
    int64_t m_levelCode = 0;
    int64_t m_noiseCode = 0;
};

class Dual16bAnalogSampleGenerator : public SampleGeneratorBase {
public:
    using SampleGeneratorBase::SampleGeneratorBase;
    void reset() override { m_step0 = m_step1 = 0.0; }
    void generate(MeasurementBuffer& buffer, uint64_t count) override;
    std::string getParameter(const std::string& key) const override;
    bool setParameter(const std::string& key, const std::string& value) override;

protected:
    std::vector<const char*> keys() const override;
    double m_step0 = 0.0;
    double m_step1 = 0.0;
    double m_scaling = 0.8;
};

// A counter of increment per scan, divided; "SET_REPEAT_AT" n makes scan n
// repeat the value of scan n - 1 once (a unit-test knob: a lost count).
class DefaultCounterSampleGenerator : public SampleGeneratorBase {
public:
    using SampleGeneratorBase::SampleGeneratorBase;
    void reset() override { m_count = 0, m_increment = 1, m_divider = 1, m_index = 0, m_repeatAt = -1; }
    void generate(MeasurementBuffer& buffer, uint64_t count) override;
    std::string getParameter(const std::string& key) const override;
    bool setParameter(const std::string& key, const std::string& value) override;

protected:
    std::vector<const char*> keys() const override;
    int32_t m_count = 0;
    int32_t m_increment = 1;
    int32_t m_divider = 1;
    int64_t m_index = 0;
    int64_t m_repeatAt = -1;
};

class DefaultSubCounterSampleGenerator : public SampleGeneratorBase {
public:
    using SampleGeneratorBase::SampleGeneratorBase;
    void reset() override { m_value = 80; }
    void generate(MeasurementBuffer& buffer, uint64_t count) override;
    std::string getParameter(const std::string& key) const override;
    bool setParameter(const std::string& key, const std::string& value) override;

protected:
    std::vector<const char*> keys() const override;
    uint32_t m_value = 80;
};

class BufferPosSampleGenerator : public SampleGeneratorBase {
public:
    using SampleGeneratorBase::SampleGeneratorBase;
    void generate(MeasurementBuffer& buffer, uint64_t count) override;
};

class DefaultDigitalSampleGenerator : public SampleGeneratorBase {
public:
    DefaultDigitalSampleGenerator(const SampleField& field, IfDataGeneratorTimeBase* timeBase);
    void reset() override;
    void generate(MeasurementBuffer& buffer, uint64_t count) override;
    std::string getParameter(const std::string& key) const override;
    bool setParameter(const std::string& key, const std::string& value) override;

protected:
    std::vector<const char*> keys() const override;
    // Stores the value in this field's bytes (the bytes a width takes).
    void store(uint8_t* at, uint32_t value) const;
    uint32_t storeBytes() const;

    uint32_t m_current = 0;
    uint32_t m_valueMask;
    uint32_t m_toggleInterval = 1;
    uint64_t m_sampleCounter = 0;
    uint32_t m_valueIndex = 0;
    std::vector<uint32_t> m_values;
};

// A digital group that reads back the simulated digital output register.
class DigitalInOutSampleGenerator : public orvan_api_sim::DefaultDigitalSampleGenerator {
public:
    static constexpr uint32_t kOutputLow = 16556;
    static constexpr uint32_t kOutputHigh = 16560;

    DigitalInOutSampleGenerator(const SampleField& field, IfDataGeneratorTimeBase* timeBase);
    ~DigitalInOutSampleGenerator() override;
    // Listens to the output register of its group in the register space.
    void attachRegisters(OrvanBarSim* bar);
    void generate(MeasurementBuffer& buffer, uint64_t count) override;
    void onOutputWritten(OrvanBarSim& bar, uint32_t barIndex, uint32_t offset, uint32_t value);

private:
    OrvanBarSim* m_bar = nullptr;
    bool m_hooked = false;
    std::atomic<uint32_t> m_output{0};
    uint32_t m_shift;
    uint32_t m_end;
};

} // namespace orvan_api_sim
