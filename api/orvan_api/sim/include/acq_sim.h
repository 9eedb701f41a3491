#pragma once
// The simulated acquisition: for every simulated board a clock, the scans a
// real board would have delivered by now at its sample rate, and the ring
// positions and counts the buffer commands report. Scans are written lazily
// into the caller's ring, by the board's sample generators, whenever a
// buffer query asks; nothing runs between calls. At high rates the whole
// ring is written once before the start and then reused.
//
// Arithmetic stays in ticks of the monotonic clock. The scans due are
// computed with 128-bit intermediates, so long runs at high rates cannot
// overflow.

#include "scandescriptor.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvan_api_sim {

// A monotonic counter with its frequency; tests put a fake one in place.
class IfMonotonicClock {
public:
    virtual ~IfMonotonicClock() = default;
    virtual uint64_t counts() const = 0;
    virtual uint64_t frequency() const = 0;
};

// CLOCK_MONOTONIC in nanoseconds.
const IfMonotonicClock& MonotonicClock();

// Where each channel's sample lies in a scan, and the scan size in bytes.
class ScanDescriptor {
public:
    void assign(uint32_t scanSize, std::vector<SampleField> fields)
    {
        m_scanSize = scanSize;
        m_fields = std::move(fields);
    }
    const std::vector<SampleField>& fields() const { return m_fields; }
    // The first field of that type and channel, or an empty field.
    const SampleField& findField(uint32_t type, uint32_t channel) const;
    uint32_t scanSize() const { return m_scanSize; }

private:
    uint32_t m_scanSize = 0;
    std::vector<SampleField> m_fields;
};

// Combines source into field at the given channel, bit offset and width;
// true when the result is a usable field.
bool mergeField(SampleField& field, const SampleField& source, uint32_t channel, uint32_t bitOffset, uint32_t width);

class MeasurementBuffer;

// A position in a ring; advancing wraps at the ring's end.
class BufferCursor {
public:
    BufferCursor() = default;
    BufferCursor(const MeasurementBuffer* owner, uint64_t position) : m_owner(owner), m_position(position) {}
    void advance(uint64_t bytes);
    uint64_t position() const { return m_position; }
    uint8_t* pointer() const { return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(m_position)); }

private:
    const MeasurementBuffer* m_owner = nullptr;
    uint64_t m_position = 0;
};

// The ring over the caller's memory (not owned).
class MeasurementBuffer {
public:
    // Takes the ring; false (and no ring) for a zero size or address. The
    // ring is zero-filled before anything is written to it (zeroFill).
    bool configure(uint32_t scanSize, uint32_t blockSize, uint32_t blockCount, uint64_t address);
    bool isValid() const { return m_base != 0 && m_total != 0; }
    uint64_t base() const { return m_base; }
    uint64_t end() const { return m_end; }
    uint32_t totalSize() const { return m_total; }
    uint32_t scanSize() const { return m_scanSize; }
    uint32_t blockSize() const { return m_blockSize; }
    uint32_t blockCount() const { return m_blockCount; }
    BufferCursor writeCursor() const { return m_write; }
    BufferCursor readCursor() const { return m_read; }
    void advanceWrite(uint64_t scans) { m_write.advance(scans * m_scanSize); }
    void advanceRead(uint64_t scans) { m_read.advance(scans * m_scanSize); }
    void setReadPosition(uint64_t position) { m_read = BufferCursor(this, position); }
    uint32_t blocksToEnd() const;
    // Zeroes the ring once after each configuration.
    void zeroFill();

private:
    friend class BufferCursor;
    int32_t m_state = 0;
    bool m_zeroed = false;
    uint64_t m_base = 0;
    uint64_t m_end = 0;
    BufferCursor m_write{this, 0};
    BufferCursor m_read{this, 0};
    uint32_t m_scanSize = 0;
    uint32_t m_blockSize = 0;
    uint32_t m_blockCount = 0;
    uint32_t m_total = 0;
};

// What a generator knows of its board's acquisition.
class IfDataGeneratorTimeBase {
public:
    virtual ~IfDataGeneratorTimeBase() = default;
    virtual uint32_t sampleRate() const = 0;
    virtual uint64_t startTimeUs() const = 0;
    virtual uint64_t currentTimeUs() const = 0;
    virtual uint32_t generatedCount() const = 0;
};

class IfSampleDataGenerator {
public:
    virtual ~IfSampleDataGenerator() = default;
    virtual void reset() = 0;
    // Writes this channel's sample into the next count scans from the
    // buffer's write cursor; the cursors are not moved.
    virtual void generate(MeasurementBuffer& buffer, uint64_t count) = 0;
    virtual bool hasParameter(const std::string& key) const = 0;
    virtual std::string getParameter(const std::string& key) const = 0;
    virtual bool setParameter(const std::string& key, const std::string& value) = 0;
};

class GeneratorCreator {
public:
    virtual ~GeneratorCreator() = default;
    virtual std::shared_ptr<IfSampleDataGenerator> create(const SampleField& field,
                                                          IfDataGeneratorTimeBase* timeBase) const = 0;
};

template <class G>
class GeneratorCreatorT : public GeneratorCreator {
public:
    std::shared_ptr<IfSampleDataGenerator> create(const SampleField& field,
                                                  IfDataGeneratorTimeBase* timeBase) const override
    {
        return std::make_shared<G>(field, timeBase);
    }
};

// The clock of a board, shared by a master and its slaves.
class AcqBoardTimeBase {
public:
    explicit AcqBoardTimeBase(const IfMonotonicClock& clock);
    void refresh();
    uint64_t freshCount() const;
    uint64_t frequency() const;
    uint64_t lastCount() const;
    uint64_t startCount() const;
    void setStart(uint64_t count);

private:
    const IfMonotonicClock& m_clock;
    mutable std::mutex m_lock;
    uint64_t m_start = 0;
    uint64_t m_last = 0;
    uint64_t m_frequency = 1;
};

enum FreePolicy : int32_t { FREE_SAMPLES_AUTO = 0, FREE_SAMPLES_MANUALLY = 1 };
enum OverflowPolicy : int32_t { OVERFLOW_ERROR_CHECK = 0, OVERFLOW_ERROR_IGNORE = 1 };
enum BufferPolicy : int32_t { GENERATE_UNTIL_BUFFER_END = 0, GENERATE_WITH_TURN_AROUND = 1 };
enum GenerationMethod : int32_t { SAMPLE_GEN_AUTO = 0, SAMPLE_GEN_PREINIT = 1, SAMPLE_GEN_DURING_ACQ = 2 };

class AcqSystemSim;
class AheadStage;
class AheadWorkers;

// The acquisition of one simulated board. Its own lock serialises the
// polls of the board with the start and stop of a synchronised group.
class AcqBoardSim : public IfDataGeneratorTimeBase {
public:
    static constexpr uint64_t kPreGenerationRate = 500000;
    // The rate from which a running board's waveforms are generated ahead.
    static constexpr uint64_t kAheadRate = 20000;

    struct GeneratorEntry {
        uint32_t type;
        std::shared_ptr<IfSampleDataGenerator> generator;
    };

    AcqBoardSim() = default;
    ~AcqBoardSim();
    AcqBoardSim(const AcqBoardSim&) = delete;
    AcqBoardSim& operator=(const AcqBoardSim&) = delete;

    void bind(AcqSystemSim* settings, uint32_t index);

    uint32_t sampleRate() const override { return static_cast<uint32_t>(m_rate); }
    uint64_t startTimeUs() const override;
    uint64_t currentTimeUs() const override;
    uint32_t generatedCount() const override { return m_generatedCount; }

    std::shared_ptr<IfSampleDataGenerator> createGenerator(uint32_t type, uint32_t channel, const std::string& name);
    // Puts a new generator of the name with the given parameters in place
    // of the channel's analog generator (or adds it), all under the board's
    // lock, which the polls hold while they generate; a generation-ahead
    // stage is dropped, so no scan is copied from samples made before.
    // False when no generator of the name can be made.
    bool replaceAnalogGenerator(uint32_t channel, const std::string& name,
                                const std::vector<std::pair<std::string, std::string>>& parameters);
    void clearGenerators();
    void setSampleRate(uint32_t rate);
    void setScanLayout(const ScanDescriptor* layout);
    bool attachBuffer(bool checkOnly, MeasurementBuffer* buffer);
    void setSyncRole(int32_t role);
    bool arm();
    bool start();
    bool startAsSlave(AcqBoardSim& master);
    bool stop();
    bool update(int32_t& count);
    bool samplesDue(int32_t& count);
    bool freeSamples(int32_t count);
    bool currentStartPosition(uint64_t& position);
    uint32_t elapsedSampleCount() const;
    int32_t errorState() const;
    std::shared_ptr<AcqBoardTimeBase> timeBase() const;
    bool isPreGenerated() const { return m_preGenerated; }
    // Whether the board's waveforms are being generated ahead now.
    bool generatesAhead() const;
    bool isRunning() const { return m_running; }
    size_t generatorCount() const { return m_generators.size(); }
    // The board's generators in the order they were made.
    std::vector<GeneratorEntry> generators() const;

private:

    uint64_t dueLocked();
    bool stepLocked();
    // The generators' samples of the next scans into the ring, through the
    // stage generated ahead where there is one that still fits them.
    void generateLocked(uint64_t scans);
    // A stage for the waveforms of the running board, when its generators
    // allow one (null otherwise).
    std::shared_ptr<AheadStage> makeStageLocked();
    bool stageFitsLocked() const;
    void startStageLocked();
    void dropStageLocked();
    int32_t availableLocked() const;
    void preGenerateLocked();
    uint64_t ticksToUs(uint64_t ticks) const;

    mutable std::mutex m_lock;
    AcqSystemSim* m_settings = nullptr;
    uint32_t m_index = 0;
    int32_t m_syncRole = 1;
    uint64_t m_rate = 0;
    uint64_t m_now = 0;
    uint64_t m_generatedUntil = 0;
    std::shared_ptr<AcqBoardTimeBase> m_timeBase;
    uint32_t m_generatedCount = 0;
    int32_t m_overflow = 0;
    MeasurementBuffer* m_buffer = nullptr;
    std::vector<GeneratorEntry> m_generators;
    const ScanDescriptor* m_layout = nullptr;
    bool m_running = false;
    AcqBoardSim* m_master = nullptr;
    bool m_preGenerated = false;
    uint32_t m_scansPerBlock = 0;
    int32_t m_availBlocks = 0;
    int32_t m_availRemainder = 0;
    // The stage generated ahead, the generators it was made for (in order,
    // with whether the stage copied each or leaves it to the poll) and
    // whether the generators allow none.
    std::shared_ptr<AheadStage> m_stage;
    std::vector<std::pair<const IfSampleDataGenerator*, bool>> m_staged;
    bool m_stageRefused = false;
};

class AcqSystemSim {
public:
    AcqSystemSim();
    ~AcqSystemSim();
    AcqSystemSim(const AcqSystemSim&) = delete;
    AcqSystemSim& operator=(const AcqSystemSim&) = delete;

    // Boards 0 to boardCount - 1; the virtual board's slot is kept (it is
    // there from construction on, whatever the count).
    void init(uint32_t boardCount);
    uint32_t boardCount() const { return static_cast<uint32_t>(m_boards.size()); }
    // The index of the virtual board's slot: it has a board of its own
    // beside the counted ones, outside the master's start of the others.
    static constexpr uint32_t kVirtualSlot = 128;
    // The clock every time base made from now on reads (the monotonic clock
    // when never set).
    void setClock(const IfMonotonicClock* clock) { m_clock = clock ? clock : &MonotonicClock(); }
    const IfMonotonicClock& clock() const { return *m_clock; }

    void setPolicy(const std::string& key, const std::string& value);
    // Whether the waveforms of running boards are generated ahead on worker
    // threads (on unless switched off; the ring's bytes are the same).
    void setGenerationAhead(bool on) { m_ahead = on; }
    bool generationAhead() const { return m_ahead; }
    // Registers a stage with the worker threads (started at the first) and
    // takes it off again.
    void addStage(const std::shared_ptr<AheadStage>& stage);
    void removeStage(const AheadStage* stage);
    // A poll consumed scans of its stage.
    void wakeStages();
    int32_t freePolicy() const { return m_freePolicy; }
    int32_t overflowPolicy() const { return m_overflowPolicy; }
    int32_t bufferPolicy() const { return m_bufferPolicy; }
    int32_t generationMethod() const { return m_generationMethod; }

    bool registerCreator(const std::string& name, std::shared_ptr<GeneratorCreator> creator);
    bool hasCreator(const std::string& name) const;
    std::shared_ptr<IfSampleDataGenerator> create(const std::string& name, const SampleField& field,
                                                  IfDataGeneratorTimeBase* timeBase) const;

    // The board of an index, or null outside the count.
    AcqBoardSim* board(uint32_t index);
    const AcqBoardSim* board(uint32_t index) const;

    std::shared_ptr<IfSampleDataGenerator> createGenerator(uint32_t board, uint32_t type, uint32_t channel,
                                                           const std::string& name);
    void clearGenerators(uint32_t board);
    void setSampleRate(uint32_t board, uint32_t rate);
    bool setScanLayout(uint32_t board, const ScanDescriptor* layout);
    bool attachBuffer(uint32_t board, bool checkOnly, MeasurementBuffer* buffer);
    void setSyncRole(uint32_t board, int32_t role);
    bool arm(uint32_t board);
    bool start(uint32_t board);
    bool startMasterWithSlaves();
    bool stop(uint32_t board);
    bool stopAll();
    bool update(uint32_t board, int32_t& count);
    bool samplesDue(uint32_t board, int32_t& count);
    bool freeSamples(uint32_t board, int32_t count);
    bool currentStartPosition(uint32_t board, uint64_t& position);
    uint32_t elapsedSampleCount(uint32_t board) const;
    int32_t errorState(uint32_t board) const;
    std::shared_ptr<AcqBoardTimeBase> timeBase(uint32_t board) const;

private:
    struct NoCaseLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };

    uint32_t m_master = 0;
    std::vector<std::unique_ptr<AcqBoardSim>> m_boards;
    std::unique_ptr<AcqBoardSim> m_virtualSlot;
    int32_t m_freePolicy = 0;
    int32_t m_overflowPolicy = 0;
    int32_t m_bufferPolicy = 0;
    int32_t m_generationMethod = 0;
    std::map<std::string, std::shared_ptr<GeneratorCreator>, NoCaseLess> m_creators;
    const IfMonotonicClock* m_clock;
    std::atomic<bool> m_ahead{true};
    std::unique_ptr<AheadWorkers> m_workers;
    std::mutex m_workersLock;
};

} // namespace orvan_api_sim
