/*
 * Simulates acquisition boards that fill a measurement ring at their sample rate. A poll drives
 * it: update reads the clock, turns the time since m_generatedUntil into whole blocks, has the
 * generators write them at the write cursor and then moves that cursor. The system object finds
 * boards by index, holds the policies and generator creators, and owns the worker pool. A board
 * needs its buffer attached, then arm, then start, because start sets up no ahead stage if arm has
 * already filled the ring. Board methods ending in Locked expect the board's m_lock to be held;
 * the workers' lock is taken after it.
 */
#include "acq_sim.h"

#include "acq_ahead_sim.h"
#include "sample_generators_sim.h"
#include "source_tag.h"

#include <strings.h>
#include <time.h>

#include <algorithm>
#include <cstring>
#include <thread>

ORVAN_SOURCE_TAG();

namespace orvan_api_sim {

namespace {

class SteadyClock : public IfMonotonicClock {
public:
    uint64_t counts() const override
    {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        // Seconds and nanoseconds become one nanosecond count, which is why frequency() is
        // 1000000000: 2 s and 500 ns give 2000000500.
        return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
    }
    uint64_t frequency() const override { return 1000000000ull; }
};

} // namespace

// The clock is a function-local static, so time bases can keep a reference to it after the caller
// has returned.
const IfMonotonicClock& MonotonicClock()
{
    static const SteadyClock clock;
    return clock;
}

// Returns the first match. A miss gives a reference to one shared empty field, so callers always
// get a field and have to judge by its content. A found field lives only as long as the
// descriptor's own list stays unchanged.
const SampleField& ScanDescriptor::findField(uint32_t type, uint32_t channel) const
{
    for (const SampleField& field : m_fields)
        if (field.type == type && field.index == channel)
            return field;
    static const SampleField empty{0, 0, 0, 0, 0, -1};
    return empty;
}

bool mergeField(SampleField& field, const SampleField& source, uint32_t channel, uint32_t bitOffset, uint32_t width)
{
    field.type = source.type;
    field.index = channel;
    field.bitPosition = bitOffset;
    field.slot = 0;
    // The mask gathers bits over several calls while the other members are overwritten: 0x00FF
    // followed by 0x0F00 leaves 0x0FFF. For a new field the caller has to start with a cleared
    // mask.
    field.mask |= source.mask;
    field.width = width;
    return field.type < SCAN_ENTRY_INVALID && field.mask != 0 && field.width != 0;
}

namespace {

// a * b / c without overflow of the product.
uint64_t MulDiv(uint64_t a, uint64_t b, uint64_t c)
{
    if (c == 0)
        return 0;
    return static_cast<uint64_t>(static_cast<unsigned __int128>(a) * b / c);
}

} // namespace

// --- ring -----------------------------------------------------------------------

void BufferCursor::advance(uint64_t bytes)
{
    m_position += bytes;
    if (!m_owner || m_owner->m_total == 0)
        return;
    if (m_position >= m_owner->m_end)
        m_position = m_owner->m_base + (m_position - m_owner->m_base) % m_owner->m_total;
}

// Lays the ring over memory at address, which is neither allocated nor freed here and must hold
// scanSize * blockSize * blockCount bytes. In state 1 nothing is changed. A size of 0, one beyond
// 32 bits or a null address leaves an empty ring with base and end equal, and returns false.
bool MeasurementBuffer::configure(uint32_t scanSize, uint32_t blockSize, uint32_t blockCount, uint64_t address)
{
    if (m_state == 1)
        return false;
    m_state = 2;
    m_scanSize = scanSize;
    m_blockSize = blockSize;
    m_blockCount = blockCount;
    const uint64_t total = uint64_t{scanSize} * blockSize * blockCount;
    if (total > 0 && total <= 0xFFFFFFFFull && address != 0) {
        m_total = static_cast<uint32_t>(total);
        m_base = address;
        // New memory has to be cleared again by the next zeroFill.
        m_zeroed = false;
        m_end = m_base + m_total;
        m_write = BufferCursor(this, m_base);
        m_read = BufferCursor(this, m_base);
        return true;
    }
    m_total = 0;
    m_base = address;
    m_end = address;
    m_write = BufferCursor(this, address);
    m_read = BufferCursor(this, address);
    return false;
}

// Clears the ring once per configure. Arming again without a new configure therefore keeps the
// samples already in it.
void MeasurementBuffer::zeroFill()
{
    if (m_zeroed || !isValid())
        return;
    std::memset(reinterpret_cast<void*>(static_cast<uintptr_t>(m_base)), 0, m_total);
    m_zeroed = true;
}

uint32_t MeasurementBuffer::blocksToEnd() const
{
    const uint64_t block = uint64_t{m_blockSize} * m_scanSize;
    if (block == 0)
        return 0;
    // Whole blocks only: with 2.5 blocks between the write cursor and the end the result is 2.
    return static_cast<uint32_t>((m_end - m_write.position()) / block);
}

// --- time base ------------------------------------------------------------------

AcqBoardTimeBase::AcqBoardTimeBase(const IfMonotonicClock& clock) : m_clock(clock) { refresh(); }

// Reads the clock before taking the lock, then stores count and frequency together. The lower
// limit of 1 keeps later divisions by the frequency defined.
void AcqBoardTimeBase::refresh()
{
    const uint64_t count = m_clock.counts();
    const uint64_t frequency = std::max<uint64_t>(1, m_clock.frequency());
    std::lock_guard<std::mutex> lock(m_lock);
    m_last = count;
    m_frequency = frequency;
}

// Reads the clock without touching m_last, so that asking for the elapsed time does not move the
// time the boards step by.
uint64_t AcqBoardTimeBase::freshCount() const { return m_clock.counts(); }

uint64_t AcqBoardTimeBase::frequency() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_frequency;
}

uint64_t AcqBoardTimeBase::lastCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_last;
}

uint64_t AcqBoardTimeBase::startCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_start;
}

void AcqBoardTimeBase::setStart(uint64_t count)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_start = count;
}

// --- one board ------------------------------------------------------------------

AcqBoardSim::~AcqBoardSim()
{
    std::lock_guard<std::mutex> lock(m_lock);
    dropStageLocked();
}

void AcqBoardSim::bind(AcqSystemSim* settings, uint32_t index)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_settings = settings;
    m_index = index;
}

// Takes no lock: the board gives itself to its generators as their time base, and generate runs
// with m_lock held, so a call from there would lock the same mutex twice.
uint64_t AcqBoardSim::ticksToUs(uint64_t ticks) const
{
    // Without a time base (before the first start) the time is 0.
    if (!m_timeBase)
        return 0;
    return static_cast<uint64_t>(static_cast<double>(ticks) * 1000000.0 /
                                 static_cast<double>(m_timeBase->frequency()));
}

uint64_t AcqBoardSim::startTimeUs() const { return m_timeBase ? ticksToUs(m_timeBase->startCount()) : 0; }
// The time up to which scans exist, not the clock's time. During generateLocked it is still the
// start of the scans being written, since stepLocked moves m_generatedUntil afterwards.
uint64_t AcqBoardSim::currentTimeUs() const { return ticksToUs(m_generatedUntil); }

// Without a layout the generator gets the empty field of a static descriptor. The new entry is
// added even if the channel already has one. A running stage is not dropped here; stageFitsLocked
// notices the longer list at the next poll.
std::shared_ptr<IfSampleDataGenerator> AcqBoardSim::createGenerator(uint32_t type, uint32_t channel,
                                                                    const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_lock);
    static const ScanDescriptor s_noLayout;
    const ScanDescriptor& layout = m_layout ? *m_layout : s_noLayout;
    std::shared_ptr<IfSampleDataGenerator> generator =
        m_settings ? m_settings->create(name, layout.findField(type, channel), this) : nullptr;
    if (generator) {
        m_generators.push_back({type, generator});
        m_stageRefused = false;
    }
    return generator;
}

bool AcqBoardSim::replaceAnalogGenerator(uint32_t channel, const std::string& name,
                                         const std::vector<std::pair<std::string, std::string>>& parameters)
{
    std::lock_guard<std::mutex> lock(m_lock);
    static const ScanDescriptor s_noLayout;
    const ScanDescriptor& layout = m_layout ? *m_layout : s_noLayout;
    std::shared_ptr<IfSampleDataGenerator> generator =
        m_settings ? m_settings->create(name, layout.findField(SCAN_ENTRY_ANALOG, channel), this) : nullptr;
    if (!generator)
        return false;
    // Parameters are set before the generator enters the list, so that no poll sees it half
    // configured. If creation failed above, the old generator and its stage go on unchanged.
    for (const auto& [key, value] : parameters)
        generator->setParameter(key, value);
    dropStageLocked();
    m_stageRefused = false;
    for (GeneratorEntry& entry : m_generators) {
        const auto* analog = dynamic_cast<const AnalogGeneratorBase*>(entry.generator.get());
        if (entry.type == SCAN_ENTRY_ANALOG && analog && analog->field().index == channel) {
            // Replaced in place, so the order in which the generators write stays the same. If no
            // entry has this channel, the new one goes to the end.
            entry.generator = generator;
            return true;
        }
    }
    m_generators.push_back({SCAN_ENTRY_ANALOG, generator});
    return true;
}

// Returns a copy, so that the caller can walk the list without the lock while the board goes on.
// The generators themselves are shared, and stageFitsLocked compares waveforms to catch changes
// made to them this way.
std::vector<AcqBoardSim::GeneratorEntry> AcqBoardSim::generators() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_generators;
}

void AcqBoardSim::clearGenerators()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Callers of createGenerator may still hold these generators, so they are reset as well as
    // removed.
    for (GeneratorEntry& entry : m_generators)
        entry.generator->reset();
    m_generators.clear();
    dropStageLocked();
    m_stageRefused = false;
    m_availBlocks = 0;
    m_availRemainder = 0;
}

void AcqBoardSim::setSampleRate(uint32_t rate)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_rate = rate;
}

// Only the pointer is kept, so the layout must live until another one is set. It is consulted when
// a generator is created.
void AcqBoardSim::setScanLayout(const ScanDescriptor* layout)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_layout = layout;
}

// With checkOnly the call just reports whether the buffer is valid. Otherwise an invalid buffer
// detaches the current one, while a null pointer changes nothing. The block size is copied here,
// so a buffer configured anew with other blocks has to be attached again.
bool AcqBoardSim::attachBuffer(bool checkOnly, MeasurementBuffer* buffer)
{
    if (!buffer)
        return false;
    std::lock_guard<std::mutex> lock(m_lock);
    if (buffer->isValid()) {
        if (!checkOnly) {
            m_buffer = buffer;
            m_scansPerBlock = buffer->blockSize();
        }
        return true;
    }
    if (!checkOnly)
        m_buffer = nullptr;
    return false;
}

void AcqBoardSim::setSyncRole(int32_t role)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_syncRole = role;
}

bool AcqBoardSim::arm()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_preGenerated = false;
    if (!m_buffer || !m_buffer->isValid())
        return false;
    // Clearing comes first, as it would otherwise wipe the samples that preGenerateLocked writes.
    m_buffer->zeroFill();
    const int32_t method = m_settings ? m_settings->generationMethod() : SAMPLE_GEN_AUTO;
    if (method == SAMPLE_GEN_PREINIT || (method == SAMPLE_GEN_AUTO && m_rate >= kPreGenerationRate))
        preGenerateLocked();
    return true;
}

// Fills the whole ring once; later steps only move the cursors over it, so the same samples come
// round again with each turn.
void AcqBoardSim::preGenerateLocked()
{
    const uint32_t scanSize = m_buffer->scanSize();
    if (scanSize == 0)
        return;
    const uint64_t scans = (m_buffer->end() - m_buffer->base()) / scanSize;
    // One worker per logical processor takes the generators one by one;
    // each writes only its own channel's bytes of the shared ring.
    const size_t workers =
        std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), std::max<size_t>(1, m_generators.size()));
    std::atomic<size_t> next{0};
    auto work = [&] {
        // The atomic next++ hands each index to one worker, so no generator runs twice. The lambda
        // refers to locals of this method, which is why the threads are joined before it returns.
        for (size_t i = next++; i < m_generators.size(); i = next++)
            m_generators[i].generator->generate(*m_buffer, scans);
    };
    std::vector<std::thread> pool;
    pool.reserve(workers);
    for (size_t i = 0; i < workers; ++i)
        pool.emplace_back(work);
    for (std::thread& thread : pool)
        thread.join();
    m_preGenerated = true;
}

bool AcqBoardSim::start()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Each start makes a new time base. A slave that still shares an earlier one keeps it alive
    // through its own pointer.
    m_timeBase = std::make_shared<AcqBoardTimeBase>(m_settings ? m_settings->clock() : MonotonicClock());
    m_running = true;
    m_timeBase->refresh();
    m_now = m_timeBase->lastCount();
    m_timeBase->setStart(m_now);
    m_generatedUntil = m_now;
    m_generatedCount = 0;
    m_availBlocks = 0;
    m_availRemainder = 0;
    // Comes after the reset of m_generatedCount, because the stage begins at scan 0 and the first
    // fill asks for the scan with that number.
    startStageLocked();
    return true;
}

bool AcqBoardSim::startAsSlave(AcqBoardSim& master)
{
    // Fetched before this board's lock is taken, so the two board locks are never held together.
    // The master must have been started first; without its time base the slave's steps do nothing.
    const std::shared_ptr<AcqBoardTimeBase> shared = master.timeBase();
    std::lock_guard<std::mutex> lock(m_lock);
    m_master = &master;
    m_timeBase = shared;
    m_running = true;
    m_now = m_generatedUntil = m_timeBase ? m_timeBase->lastCount() : 0;
    m_generatedCount = 0;
    m_availBlocks = 0;
    m_availRemainder = 0;
    startStageLocked();
    return true;
}

bool AcqBoardSim::stop()
{
    std::lock_guard<std::mutex> lock(m_lock);
    dropStageLocked();
    m_running = false;
    m_availBlocks = 0;
    m_availRemainder = 0;
    return true;
}

// Turns the time since m_generatedUntil into whole scans and sets m_now back to the end of the
// last one. At 1000 scans per second, 1500000 ns make 1 scan and m_now lands 1000000 ns after
// m_generatedUntil; the other 500000 ns count at the next poll. Callers make sure that a time base
// exists.
uint64_t AcqBoardSim::dueLocked()
{
    const uint64_t frequency = m_timeBase->frequency();
    // A rate of 0 makes nothing due (and divides by nothing).
    if (m_rate == 0 || m_now <= m_generatedUntil)
        return 0;
    const uint64_t due = MulDiv(m_now - m_generatedUntil, m_rate, frequency);
    m_now = m_generatedUntil + MulDiv(due, frequency, m_rate);
    return due;
}

int32_t AcqBoardSim::availableLocked() const
{
    // The remainder may be negative: after freeing 150 of 2 blocks of 100 scans, 1 block and -50
    // are left, which still adds up to 50.
    return static_cast<int32_t>(static_cast<int64_t>(m_availBlocks) * m_scansPerBlock + m_availRemainder);
}

// Returns false only if the board is stopped or the ring overflowed under the checking policy.
// Having nothing to do yet, for want of a buffer, a time base or a full block, counts as success.
bool AcqBoardSim::stepLocked()
{
    if (!m_running)
        return false;
    if (!m_buffer || !m_buffer->isValid() || !m_timeBase)
        return true;
    m_timeBase->refresh();
    m_now = m_timeBase->lastCount();
    const uint64_t due = dueLocked();
    if (due == 0 || m_scansPerBlock == 0)
        return true;
    uint64_t blocks = due / m_scansPerBlock;
    if (blocks == 0)
        return true;
    // Overflow: a step that would fill the ring completely counts as one.
    const uint64_t ringScans = uint64_t{m_buffer->blockCount()} * m_scansPerBlock;
    const uint64_t available = static_cast<uint64_t>(std::max(0, availableLocked()));
    // With 10 blocks of 100 scans, 700 available and 350 due, 3 more blocks reach 1000 and count
    // as overflow. The checking policy reports an error; otherwise the unread scans are dropped
    // and half a ring, 5 blocks, is generated.
    if (available + blocks * m_scansPerBlock >= ringScans) {
        if (!m_settings || m_settings->overflowPolicy() == OVERFLOW_ERROR_CHECK) {
            m_overflow = 1;
            return false;
        }
        blocks = m_buffer->blockCount() / 2;
        m_availBlocks = 0;
        m_availRemainder = 0;
    }
    uint64_t n = blocks;
    // Stops at the ring's end so that the new scans lie in one piece. With 5 blocks due and 2 to
    // the end, 2 are generated now and the other 3 stay due through leftover.
    if (m_settings && m_settings->bufferPolicy() == GENERATE_UNTIL_BUFFER_END)
        n = std::min<uint64_t>(blocks, m_buffer->blocksToEnd());
    const uint64_t scans = n * m_scansPerBlock;
    const uint64_t frequency = m_timeBase->frequency();
    // The time of the scans that are due but not generated in this step: 350 due and 300 generated
    // at 1000 per second leave 50 ms. After an overflow, half a ring can exceed what was due, and
    // then nothing is left over.
    const uint64_t leftover = MulDiv(due > scans ? due - scans : 0, frequency, m_rate);
    // Half of a ring with a single block is 0 blocks, so the step ends here without moving time or
    // cursors.
    if (scans == 0)
        return true;
    if (!m_preGenerated)
        generateLocked(scans);
    const int32_t freePolicy = m_settings ? m_settings->freePolicy() : FREE_SAMPLES_MANUALLY;
    // Must happen before advanceWrite: the write cursor still points at the first new scan, and
    // that is where reading starts when nothing older is waiting or when old scans are freed
    // automatically.
    if (freePolicy == FREE_SAMPLES_AUTO || availableLocked() == 0)
        m_buffer->setReadPosition(m_buffer->writeCursor().position());
    if (freePolicy == FREE_SAMPLES_AUTO) {
        m_availBlocks = 0;
        m_availRemainder = 0;
    }
    m_availBlocks += static_cast<int32_t>(scans / m_scansPerBlock);
    m_availRemainder += static_cast<int32_t>(scans % m_scansPerBlock);
    m_buffer->advanceWrite(scans);
    // The leftover time stays ahead of m_generatedUntil and is due again at the next step.
    m_generatedUntil = m_now - leftover;
    // The count is 32 bits wide and wraps after 4294967296 scans, about 72 minutes at 1 MHz; the
    // stage then sees a jump and starts again from there.
    m_generatedCount += static_cast<uint32_t>(scans);
    return true;
}

namespace {

// The bytes a generator that the stage leaves to the poll may write in a
// scan: at most four from its field's first byte.
bool Overlap(uint32_t offset, uint32_t bytes, uint32_t otherOffset, uint32_t otherBytes)
{
    // Both ranges exclude their end, so neighbours do not overlap: offset 0 with 2 bytes and
    // offset 2 with 4 bytes are apart.
    return offset < otherOffset + otherBytes && otherOffset < offset + bytes;
}

} // namespace

// Builds a stage from clones of the analog generators, so that the workers never read a generator
// whose parameters a caller may be changing. Returns null when working ahead is off or does not
// suit the generators; m_staged is touched only on success.
std::shared_ptr<AheadStage> AcqBoardSim::makeStageLocked()
{
    // Below kAheadRate the poll works out its few samples faster than it
    // could hand them over.
    if (!m_settings || !m_settings->generationAhead() || !m_buffer || !m_buffer->isValid() || m_scansPerBlock == 0 ||
        m_rate < kAheadRate)
        return nullptr;
    std::vector<std::unique_ptr<AnalogGeneratorBase>> waves;
    std::vector<std::pair<const IfSampleDataGenerator*, bool>> staged;
    std::vector<std::pair<uint32_t, uint32_t>> others;  // offset, bytes
    for (const GeneratorEntry& entry : m_generators) {
        const auto* analog = dynamic_cast<const AnalogGeneratorBase*>(entry.generator.get());
        std::unique_ptr<AnalogGeneratorBase> wave = analog ? analog->clone() : nullptr;
        // One entry per generator, in list order, telling whether it has a clone. The waves hold
        // only the clones, in the same order, and stageFitsLocked relies on that.
        staged.emplace_back(entry.generator.get(), wave != nullptr);
        if (wave) {
            waves.push_back(std::move(wave));
        } else {
            const auto* base = dynamic_cast<const SampleGeneratorBase*>(entry.generator.get());
            if (!base)
                return nullptr;  // a generator whose bytes are not known
            others.emplace_back(base->fieldOffset(), 4);
        }
    }
    if (waves.empty())
        return nullptr;
    // The poll's own generators must not write where the staged waveforms
    // do, so that the order in which both are written makes no difference.
    for (const auto& wave : waves)
        for (const auto& [offset, bytes] : others)
            if (Overlap(wave->field().bitPosition / 8, wave->sampleBytes(), offset, bytes))
                return nullptr;
    // Four blocks ahead, at most 8 MiB.
    const uint32_t scanSize = m_buffer->scanSize();
    // With 1000 scans per block, scans of 64 bytes give 4000, while scans of 8000 bytes are held
    // to 8388608 / 8000 = 1048.
    const uint64_t capacity = std::min<uint64_t>(uint64_t{4} * m_scansPerBlock, (8u << 20) / std::max(scanSize, 1u));
    m_staged = std::move(staged);
    return std::make_shared<AheadStage>(std::move(waves), scanSize, std::max<uint64_t>(capacity, 1));
}

// Checks that the list has the same generators in the same order as when the stage was built, and
// that each staged one still has its clone's waveform. Needs m_stage to be set.
bool AcqBoardSim::stageFitsLocked() const
{
    if (m_staged.size() != m_generators.size())
        return false;
    size_t w = 0;
    for (size_t i = 0; i < m_generators.size(); ++i) {
        const IfSampleDataGenerator* generator = m_generators[i].generator.get();
        if (m_staged[i].first != generator)
            return false;
        // w counts only staged generators, as the && skips the increment for the others. The
        // static_cast holds because the flag is set only after a dynamic_cast of this same
        // generator succeeded.
        if (m_staged[i].second &&
            !static_cast<const AnalogGeneratorBase*>(generator)->sameWaveform(*m_stage->waves()[w++]))
            return false;
    }
    return true;
}

// Takes the stage off the workers before letting go of it. A worker still busy with it holds its
// own reference, so nothing has to wait here.
void AcqBoardSim::dropStageLocked()
{
    if (!m_stage)
        return;
    if (m_settings)
        m_settings->removeStage(m_stage.get());
    m_stage.reset();
    m_staged.clear();
}

bool AcqBoardSim::generatesAhead() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_stage != nullptr;
}

void AcqBoardSim::startStageLocked()
{
    // The workers begin with the first scans at once, ahead of the first poll.
    dropStageLocked();
    m_stageRefused = false;
    if (m_preGenerated)
        return;
    m_stage = makeStageLocked();
    // Remembers the refusal, so that not every poll clones the generators again just to fail. A
    // start, or a generator created, replaced or cleared, allows a new try.
    m_stageRefused = !m_stage;
    if (m_stage)
        m_settings->addStage(m_stage);
}

void AcqBoardSim::generateLocked(uint64_t scans)
{
    // Changed parameters show up here as well, through sameWaveform. Samples already worked out
    // from the old ones are discarded with the stage.
    if (m_stage && (!m_settings || !m_settings->generationAhead() || !stageFitsLocked()))
        dropStageLocked();  // the generators changed: a stage of the new ones follows
    if (!m_stage && !m_stageRefused) {
        m_stage = makeStageLocked();
        m_stageRefused = !m_stage;
        // The workers may begin at scan 0 before the fill below runs; fill then moves the stage to
        // m_generatedCount, and the epoch discards what they made.
        if (m_stage)
            m_settings->addStage(m_stage);
    }
    if (!m_stage) {
        for (GeneratorEntry& entry : m_generators)
            entry.generator->generate(*m_buffer, scans);
        return;
    }
    const bool room = m_stage->fill(m_generatedCount, scans, *m_buffer);
    // Generators without a clone write their own bytes here, on the polling thread, while the
    // write cursor still stands at the first new scan.
    for (size_t i = 0; i < m_generators.size(); ++i)
        if (!m_staged[i].second)
            m_generators[i].generator->generate(*m_buffer, scans);
    if (room)
        m_settings->wakeStages();
}

// On success count is the number of scans ready to read, older unread ones included. On failure it
// is left as it was.
bool AcqBoardSim::update(int32_t& count)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!stepLocked())
        return false;
    count = availableLocked();
    return true;
}

// Only looks: m_generatedUntil does not move, so the same scans stay due for the next update. The
// count includes scans that do not fill a block yet, which update would hold back.
bool AcqBoardSim::samplesDue(int32_t& count)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_running)
        return false;
    if (!m_buffer || !m_buffer->isValid() || !m_timeBase) {
        count = 0;
        return true;
    }
    m_timeBase->refresh();
    m_now = m_timeBase->lastCount();
    const uint64_t due = dueLocked();
    count = static_cast<int32_t>(std::min<uint64_t>(due, 0x7FFFFFFF));
    return true;
}

// Works only under the manual policy and refuses a negative count or more than is available.
// Blocks and remainder are reduced separately, so the remainder can go below 0; availableLocked
// adds them up again.
bool AcqBoardSim::freeSamples(int32_t count)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_settings || m_settings->freePolicy() != FREE_SAMPLES_MANUALLY || !m_buffer || count < 0 ||
        count > availableLocked() || m_scansPerBlock == 0)
        return false;
    m_availBlocks -= static_cast<int32_t>(static_cast<uint32_t>(count) / m_scansPerBlock);
    m_availRemainder -= static_cast<int32_t>(static_cast<uint32_t>(count) % m_scansPerBlock);
    m_buffer->advanceRead(static_cast<uint64_t>(count));
    return true;
}

// Without a valid buffer position is left alone and the result is true. On a stopped board it is
// the ring's base with the result false; on a running one it is the read cursor.
bool AcqBoardSim::currentStartPosition(uint64_t& position)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_buffer || !m_buffer->isValid())
        return true;
    if (!m_running) {
        position = m_buffer->base();
        return false;
    }
    position = m_buffer->readCursor().position();
    return true;
}

// Counts from the clock and not from what was generated, so it also moves between polls: 1.5 s
// after the start at 1000 scans per second it is 1500.
uint32_t AcqBoardSim::elapsedSampleCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    // No time base before the first start: no scan has elapsed.
    if (!m_timeBase)
        return 0;
    const uint64_t fresh = m_timeBase->freshCount();
    const uint64_t start = m_timeBase->startCount();
    if (fresh <= start)
        return 0;
    return static_cast<uint32_t>(static_cast<double>(fresh - start) / static_cast<double>(m_timeBase->frequency()) *
                                 static_cast<double>(m_rate));
}

int32_t AcqBoardSim::errorState() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_overflow;
}

std::shared_ptr<AcqBoardTimeBase> AcqBoardSim::timeBase() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_timeBase;
}

// --- all boards -----------------------------------------------------------------

bool AcqSystemSim::NoCaseLess::operator()(const std::string& a, const std::string& b) const
{
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

// The virtual board's slot is there from the start: the virtual board runs
// whether or not a start simulated any board (the engine is only sized by a
// start with simulated boards), and its buffer set-up needs the slot's board.
AcqSystemSim::AcqSystemSim() : m_clock(&MonotonicClock())
{
    RegisterBuiltInGenerators(*this);
    m_virtualSlot = std::make_unique<AcqBoardSim>();
    m_virtualSlot->bind(this, kVirtualSlot);
}

AcqSystemSim::~AcqSystemSim()
{
    // The boards take their stages off the workers before the workers end.
    m_boards.clear();
    m_virtualSlot.reset();
    // Taken only now: the boards' destructors call removeStage, which takes this same lock, so
    // holding it earlier would block for good.
    std::lock_guard<std::mutex> lock(m_workersLock);
    m_workers.reset();
}

// The pool is made with the first stage, so a simulation that never works ahead has no worker
// threads. A board calls this with its own lock held, so nothing in here may call back into a
// board.
void AcqSystemSim::addStage(const std::shared_ptr<AheadStage>& stage)
{
    std::lock_guard<std::mutex> lock(m_workersLock);
    if (!m_workers)
        m_workers = std::make_unique<AheadWorkers>();
    m_workers->add(stage);
}

void AcqSystemSim::removeStage(const AheadStage* stage)
{
    std::lock_guard<std::mutex> lock(m_workersLock);
    if (m_workers)
        m_workers->remove(stage);
}

void AcqSystemSim::wakeStages()
{
    std::lock_guard<std::mutex> lock(m_workersLock);
    if (m_workers)
        m_workers->wake();
}

// Boards that stay keep their state and are only bound again. Going from 4 to 2 destroys the last
// two, going up fills the new slots, so no entry is left null.
void AcqSystemSim::init(uint32_t boardCount)
{
    m_boards.resize(boardCount);
    for (uint32_t i = 0; i < boardCount; ++i) {
        if (!m_boards[i])
            m_boards[i] = std::make_unique<AcqBoardSim>();
        m_boards[i]->bind(this, i);
    }
}

void AcqSystemSim::setPolicy(const std::string& key, const std::string& value)
{
    // A name's place in values is the code stored in the field, so it has to agree with the
    // constant's value: "SAMPLE_GEN_PREINIT" stores 1. nullptr fills up the lists with two names.
    struct Policy {
        const char* key;
        int32_t AcqSystemSim::*field;
        const char* values[3];
    };
    static const Policy kPolicies[] = {
        {"SET_SAMPLE_FREE_POLICY", &AcqSystemSim::m_freePolicy, {"FREE_SAMPLES_AUTO", "FREE_SAMPLES_MANUALLY", nullptr}},
        {"SET_OVERFLOW_ERROR_POLICY", &AcqSystemSim::m_overflowPolicy,
         {"OVERFLOW_ERROR_CHECK", "OVERFLOW_ERROR_IGNORE", nullptr}},
        {"SET_SAMPLE_GENERATION_BUFFER_POLICY", &AcqSystemSim::m_bufferPolicy,
         {"GENERATE_UNTIL_BUFFER_END", "GENERATE_WITH_TURN_AROUND", nullptr}},
        {"SET_SAMPLE_GENERATION_METHOD", &AcqSystemSim::m_generationMethod,
         {"SAMPLE_GEN_AUTO", "SAMPLE_GEN_PREINIT", "SAMPLE_GEN_DURING_ACQ"}},
    };
    for (const Policy& policy : kPolicies) {
        if (strcasecmp(policy.key, key.c_str()) != 0)
            continue;
        // The key is compared without regard to case, the value exactly. An unknown value leaves
        // the policy as it was.
        for (int32_t code = 0; code < 3; ++code)
            if (policy.values[code] && value == policy.values[code])
                this->*policy.field = code;
        return;
    }
}

// The first creator under a name stays; a second one, or a null one, is refused.
bool AcqSystemSim::registerCreator(const std::string& name, std::shared_ptr<GeneratorCreator> creator)
{
    if (!creator || m_creators.count(name))
        return false;
    m_creators.emplace(name, std::move(creator));
    return true;
}

bool AcqSystemSim::hasCreator(const std::string& name) const { return m_creators.count(name) != 0; }

std::shared_ptr<IfSampleDataGenerator> AcqSystemSim::create(const std::string& name, const SampleField& field,
                                                            IfDataGeneratorTimeBase* timeBase) const
{
    const auto it = m_creators.find(name);
    return it == m_creators.end() ? nullptr : it->second->create(field, timeBase);
}

// The virtual slot is tested before the range, as it is not part of m_boards. Other indexes beyond
// the list give null, which the forwarding methods below check.
AcqBoardSim* AcqSystemSim::board(uint32_t index)
{
    if (index == kVirtualSlot)
        return m_virtualSlot.get();
    return index < m_boards.size() ? m_boards[index].get() : nullptr;
}

const AcqBoardSim* AcqSystemSim::board(uint32_t index) const
{
    if (index == kVirtualSlot)
        return m_virtualSlot.get();
    return index < m_boards.size() ? m_boards[index].get() : nullptr;
}

std::shared_ptr<IfSampleDataGenerator> AcqSystemSim::createGenerator(uint32_t index, uint32_t type, uint32_t channel,
                                                                     const std::string& name)
{
    AcqBoardSim* b = board(index);
    return b ? b->createGenerator(type, channel, name) : nullptr;
}

void AcqSystemSim::clearGenerators(uint32_t index)
{
    if (AcqBoardSim* b = board(index))
        b->clearGenerators();
}

void AcqSystemSim::setSampleRate(uint32_t index, uint32_t rate)
{
    if (AcqBoardSim* b = board(index))
        b->setSampleRate(rate);
}

bool AcqSystemSim::setScanLayout(uint32_t index, const ScanDescriptor* layout)
{
    AcqBoardSim* b = board(index);
    if (!b)
        return false;
    b->setScanLayout(layout);
    return true;
}

bool AcqSystemSim::attachBuffer(uint32_t index, bool checkOnly, MeasurementBuffer* buffer)
{
    AcqBoardSim* b = board(index);
    return b && b->attachBuffer(checkOnly, buffer);
}

void AcqSystemSim::setSyncRole(uint32_t index, int32_t role)
{
    AcqBoardSim* b = board(index);
    if (!b)
        return;
    b->setSyncRole(role);
    // The last board given role 0 becomes the master that startMasterWithSlaves uses.
    if (role == 0)
        m_master = index;
}

bool AcqSystemSim::arm(uint32_t index)
{
    if (AcqBoardSim* b = board(index))
        b->arm();
    return true;
}

bool AcqSystemSim::start(uint32_t index)
{
    if (AcqBoardSim* b = board(index))
        b->start();
    return true;
}

// The master goes first because the slaves take over its time base. The other boards in m_boards
// all become slaves, whatever their role; the virtual board runs here only if it is the master
// itself.
bool AcqSystemSim::startMasterWithSlaves()
{
    AcqBoardSim* master = board(m_master);
    if (!master)
        return true;
    master->start();
    for (uint32_t i = 0; i < m_boards.size(); ++i)
        if (i != m_master)
            m_boards[i]->startAsSlave(*master);
    return true;
}

bool AcqSystemSim::stop(uint32_t index)
{
    if (AcqBoardSim* b = board(index))
        b->stop();
    return true;
}

bool AcqSystemSim::stopAll()
{
    for (const std::unique_ptr<AcqBoardSim>& b : m_boards)
        b->stop();
    if (m_virtualSlot)
        m_virtualSlot->stop();
    return true;
}

// An unknown index gives the same false as a stopped board and leaves count alone.
bool AcqSystemSim::update(uint32_t index, int32_t& count)
{
    AcqBoardSim* b = board(index);
    return b && b->update(count);
}

bool AcqSystemSim::samplesDue(uint32_t index, int32_t& count)
{
    AcqBoardSim* b = board(index);
    return b && b->samplesDue(count);
}

bool AcqSystemSim::freeSamples(uint32_t index, int32_t count)
{
    AcqBoardSim* b = board(index);
    return b && b->freeSamples(count);
}

bool AcqSystemSim::currentStartPosition(uint32_t index, uint64_t& position)
{
    AcqBoardSim* b = board(index);
    return b && b->currentStartPosition(position);
}

uint32_t AcqSystemSim::elapsedSampleCount(uint32_t index) const
{
    const AcqBoardSim* b = board(index);
    return b ? b->elapsedSampleCount() : 0;
}

int32_t AcqSystemSim::errorState(uint32_t index) const
{
    const AcqBoardSim* b = board(index);
    // An index without a board gives 2, which keeps it apart from the 1 that a board reports after
    // an overflow.
    return b ? b->errorState() : 2;
}

std::shared_ptr<AcqBoardTimeBase> AcqSystemSim::timeBase(uint32_t index) const
{
    const AcqBoardSim* b = board(index);
    return b ? b->timeBase() : nullptr;
}

} // namespace orvan_api_sim
