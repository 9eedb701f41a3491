/*
 * Works out analog samples before the acquisition asks for them. A stage keeps a ring of ready
 * scans between two running scan numbers, m_consumed and m_produced: worker threads push the
 * second on with generateAhead, and the poll pushes the first on with fill, which copies what is
 * ready and works out the rest itself. The stage's lock guards only these numbers, the busy flag
 * and the epoch, so samples are written and copied outside it. The workers share ownership of the
 * stages and wait briefly when a pass over them found nothing to do.
 */
#include "acq_ahead_sim.h"

#include "acq_sim.h"
#include "sample_generators_sim.h"
#include "source_tag.h"

#include <algorithm>
#include <chrono>
#include <cstring>

ORVAN_SOURCE_TAG();

namespace orvan_api_sim {

namespace {

// Scans a worker generates in one go.
constexpr uint64_t kChunkScans = 1024;
// How long an idle worker waits before it looks at the stages again.
constexpr auto kIdleWait = std::chrono::milliseconds(5);

// Calls run(first scan, address of that scan, scans) for count scans from
// the buffer's write cursor on, in runs up to the ring's end, as the cursor
// moves one scan at a time.
template <class Run>
void ForEachRun(MeasurementBuffer& buffer, uint64_t count, Run&& run)
{
    const uint64_t scanSize = buffer.scanSize();
    BufferCursor cursor = buffer.writeCursor();
    for (uint64_t k = 0; k < count;) {
        const uint64_t position = cursor.position();
        // Scans that start before the ring's end, rounded up: 40 bytes left at 16 bytes per scan
        // give 3. A cursor at or past the end gives 1, so the loop still moves on.
        const uint64_t toEnd = position < buffer.end() ? (buffer.end() - position + scanSize - 1) / scanSize : 1;
        const uint64_t n = std::min(count - k, toEnd);
        run(k, cursor.pointer(), n);
        cursor.advance(n * scanSize);
        k += n;
    }
}

} // namespace

// m_chunk and m_ring are computed from m_capacity, so the class has to declare it before them. A
// chunk is at most a quarter of the ring: a capacity of 4000 gives chunks of 1000, 8192 gives
// kChunkScans.
AheadStage::AheadStage(std::vector<std::unique_ptr<AnalogGeneratorBase>> waves, uint32_t scanSize, uint64_t capacity)
    : m_waves(std::move(waves)), m_scanSize(scanSize), m_capacity(std::max<uint64_t>(capacity, 1)),
      m_chunk(std::min(kChunkScans, std::max<uint64_t>(m_capacity / 4, 1))), m_ring(m_capacity * scanSize)
{
    // The bytes the waves write, merged into spans.
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    for (const auto& wave : m_waves) {
        const uint32_t offset = wave->field().bitPosition / 8;
        if (uint64_t{offset} + wave->sampleBytes() <= m_scanSize)
            ranges.emplace_back(offset, offset + wave->sampleBytes());
    }
    std::sort(ranges.begin(), ranges.end());
    // Ranges hold start and end, spans hold start and length. Touching ranges join as well: 0-2,
    // 2-4 and 6-8 become the spans (0, 4) and (6, 2).
    for (const auto& [from, to] : ranges) {
        if (!m_spans.empty() && from <= m_spans.back().first + m_spans.back().second)
            m_spans.back().second = std::max(m_spans.back().second, to - m_spans.back().first);
        else
            m_spans.emplace_back(from, to - from);
    }
}

// A worker and the poll can be in here at once with the same waves, so writeSamples must derive a
// sample from its scan number and not from state that the call changes.
void AheadStage::writeScans(uint64_t first, uint64_t count, uint8_t* scan, size_t stride) const
{
    for (const auto& wave : m_waves) {
        const uint32_t offset = wave->field().bitPosition / 8;
        // A sample that would leave the scan is not written.
        if (uint64_t{offset} + wave->sampleBytes() <= m_scanSize)
            wave->writeSamples(first, count, scan + offset, stride);
    }
}

// Copies only the bytes the waves write, so that other channels' bytes in the target scan survive.
// If one span covers the whole scan and the stride matches, a run goes over in a single memcpy.
void AheadStage::copyScans(uint64_t from, uint64_t count, uint8_t* to, size_t stride) const
{
    const bool whole = m_spans.size() == 1 && m_spans[0].first == 0 && m_spans[0].second == m_scanSize &&
                       stride == m_scanSize;
    for (uint64_t k = 0; k < count;) {
        const uint64_t slot = (from + k) % m_capacity;
        const uint64_t n = std::min(count - k, m_capacity - slot);
        const uint8_t* source = m_ring.data() + slot * m_scanSize;
        uint8_t* target = to + k * stride;
        if (whole) {
            std::memcpy(target, source, n * m_scanSize);
        } else {
            for (uint64_t s = 0; s < n; ++s, source += m_scanSize, target += stride)
                for (const auto& [offset, length] : m_spans)
                    std::memcpy(target + offset, source + offset, length);
        }
        k += n;
    }
}

// Generates at most one chunk; false means that another worker is on this stage or that the ring
// is full. With 100 consumed, 4000 produced and a capacity of 4096, room is 196, and that many
// scans are generated.
bool AheadStage::generateAhead()
{
    uint64_t from = 0, count = 0, epoch = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_busy)
            return false;
        const uint64_t room = m_consumed + m_capacity - m_produced;
        if (room == 0)
            return false;
        from = m_produced;
        count = std::min(room, m_chunk);
        epoch = m_epoch;
        m_busy = true;
    }
    // Outside the lock: the poll reads only the scans before produced.
    for (uint64_t k = 0; k < count;) {
        const uint64_t slot = (from + k) % m_capacity;
        const uint64_t n = std::min(count - k, m_capacity - slot);
        writeScans(from + k, n, m_ring.data() + slot * m_scanSize, m_scanSize);
        k += n;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    m_busy = false;
    // If fill moved the stage in the meantime, the chunk belongs to an old position and is not
    // published. The result is still true, so the worker looks again at once.
    if (epoch == m_epoch)
        m_produced = from + count;
    return true;
}

// m_consumed stays at first while the scans are copied, which keeps the workers from reusing the
// slots being read. It moves on only at the end, under the lock.
bool AheadStage::fill(uint64_t first, uint64_t count, MeasurementBuffer& buffer)
{
    uint64_t ready = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (first != m_consumed) {
            // The acquisition is not where the stage is (its first poll, or a
            // sample count that wrapped): it starts again from here.
            m_consumed = m_produced = first;
            ++m_epoch;
        }
        ready = std::min(m_produced - first, count);
    }
    const size_t stride = buffer.scanSize();
    ForEachRun(buffer, count, [&](uint64_t k, uint8_t* scan, uint64_t n) {
        // The run that crosses ready is split: with 300 ready, a run of 200 from k = 200 copies
        // 100 scans and works out the other 100.
        const uint64_t copied = k < ready ? std::min(n, ready - k) : 0;
        if (copied > 0)
            copyScans(first + k, copied, scan, stride);
        if (copied < n)
            writeScans(first + k + copied, n - copied, scan + copied * stride, stride);
    });
    std::lock_guard<std::mutex> lock(m_lock);
    m_consumed = first + count;
    if (m_produced < m_consumed) {
        // The poll went past the workers: they go on after it.
        m_produced = m_consumed;
        // A chunk begun before this point starts at the old m_produced; the new epoch keeps
        // generateAhead from publishing it over the new value.
        ++m_epoch;
    }
    // True asks the caller to wake a worker. It takes room for a full chunk and no worker on the
    // stage already.
    return !m_busy && m_consumed + m_capacity - m_produced >= m_chunk;
}

// m_stopping is set under the lock so that no worker misses it between its check and its wait. The
// join lasts until each worker has ended its current pass over the stages.
AheadWorkers::~AheadWorkers()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
    }
    m_changed.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void AheadWorkers::add(const std::shared_ptr<AheadStage>& stage)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_stages.push_back(stage);
    // The threads start with the first stage. They are half the processors, from 1 to 4: 6 give 3,
    // 16 give 4, and an unknown number (0) gives 1.
    if (m_threads.empty()) {
        const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
        const unsigned count = std::clamp(processors / 2, 1u, 4u);
        for (unsigned i = 0; i < count; ++i)
            m_threads.emplace_back([this] { run(); });
    }
    ++m_wakes;
    m_changed.notify_all();
}

// A worker in the middle of a pass has its own copy of the list and may still generate into the
// stage; its shared_ptr keeps the stage alive that long.
void AheadWorkers::remove(const AheadStage* stage)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_stages.erase(std::remove_if(m_stages.begin(), m_stages.end(),
                                  [&](const std::shared_ptr<AheadStage>& s) { return s.get() == stage; }),
                   m_stages.end());
}

void AheadWorkers::wake()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Counted even when nobody is idle: a worker about to wait compares m_wakes with the value
        // it took before its pass, and so does not sleep through this call.
        ++m_wakes;
        if (m_idle == 0)
            return;  // the busy ones look again by themselves
    }
    m_changed.notify_one();
}

void AheadWorkers::run()
{
    std::vector<std::shared_ptr<AheadStage>> stages;
    for (;;) {
        uint64_t wakes = 0;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_stopping)
                return;
            stages = m_stages;
            wakes = m_wakes;
        }
        bool worked = false;
        // generateAhead stands first in the "or", so that the later stages get their turn even
        // after one has worked.
        for (const std::shared_ptr<AheadStage>& stage : stages)
            worked = stage->generateAhead() || worked;
        // Let go before the wait, so that a sleeping worker does not keep a removed stage alive.
        stages.clear();
        if (!worked) {
            std::unique_lock<std::mutex> lock(m_lock);
            ++m_idle;
            m_changed.wait_for(lock, kIdleWait, [&] { return m_stopping || m_wakes != wakes; });
            --m_idle;
        }
    }
}

} // namespace orvan_api_sim
