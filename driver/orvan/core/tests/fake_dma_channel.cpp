/*
 * Stands in for a hardware DMA channel behind the driver's dma_channel operations. The FIFO is
 * only a byte count; StartDma builds real scatter lists through t_dma, and Complete plays the
 * device by writing a running pattern to the listed bus addresses and then telling the channel's
 * user. mutex_ guards the state shared between client threads and the executor, and it is released
 * before a user callback is made. A transfer needs an open session, and one transfer at most is
 * pending.
 */
#include "fake_dma_channel.hpp"

#include "orvan_host_dma.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace orvan::test {

namespace {

// Relies on the dma_channel being at the start of fake_dma_channel; self then leads back to the
// C++ object.
FakeDmaChannel& Self(dma_channel* channel) { return *reinterpret_cast<fake_dma_channel*>(channel)->self; }

void OpFree(dma_channel*) {}
uint32_t OpAvailable(dma_channel* c) { return Self(c).AvailableBytes(); }
int OpStartSession(dma_channel* c, uint32_t a, uint32_t unit, uint32_t id) { return Self(c).StartSession(a, unit, id); }
void OpStopSession(dma_channel* c) { Self(c).StopSession(); }
int OpStartDma(dma_channel* c, t_mem* mem, const t_ringbuf_region* region) { return Self(c).StartDma(mem, region); }
void OpStopDma(dma_channel* c) { Self(c).StopDma(); }
int OpInProgress(dma_channel* c) { return Self(c).DmaInProgress(); }
void OpInject(dma_channel* c) { Self(c).InjectOverflow(); }

// Filled by position, so the order must match dma_channel_ops; the second operation is left null.
const dma_channel_ops kOps = {
    OpFree, nullptr, OpAvailable, OpStartSession, OpStopSession, OpStartDma, OpStopDma, OpInProgress, OpInject,
};

} // namespace

// Throws when t_dma_init fails, as a constructor has no status to return.
FakeDmaChannel::FakeDmaChannel(orvan_os_device* device, const orvan_log* log, uint32_t maxLength,
                               uint32_t maxElements)
{
    c_.base.ops = &kOps;
    c_.base.user = nullptr;
    c_.self = this;
    strand_.name = "fake-dma";
    if (!ORVAN_SUCCESS(t_dma_init(&dma_, "fake", maxLength, maxElements, device, log)))
        throw std::runtime_error("t_dma_init failed");
}

FakeDmaChannel::~FakeDmaChannel()
{
    // A completion posted by StartDma captures this, so it is dropped before anything is torn
    // down. A DMA that isn't idle is then stopped before it is destroyed.
    host::Host::Current().Exec().ForgetStrand(strand_);
    if (dma_.state != T_DMA_IDLE)
        t_dma_stop(&dma_);
    t_dma_destroy(&dma_);
}

// Takes no lock itself: the caller must hold mutex_.
void FakeDmaChannel::Record(std::string call) { calls_.push_back(std::move(call)); }

void FakeDmaChannel::Fill(uint32_t bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    fifo_ += bytes;
}

uint32_t FakeDmaChannel::Fifo() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return fifo_;
}

void FakeDmaChannel::RefuseSessions(bool refuse)
{
    std::lock_guard<std::mutex> lock(mutex_);
    refuse_ = refuse;
}

bool FakeDmaChannel::InSession() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return inSession_;
}

uint32_t FakeDmaChannel::SessionId() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return sessionId_;
}

bool FakeDmaChannel::Transferring() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_;
}

// Returns a copy, so a test can look through it while other threads go on recording.
std::vector<std::string> FakeDmaChannel::Calls() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

void FakeDmaChannel::ClearCalls()
{
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

uint64_t FakeDmaChannel::Moved() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return moved_;
}

size_t FakeDmaChannel::Lists() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lists_;
}

uint32_t FakeDmaChannel::AvailableBytes()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return fifo_;
}

int FakeDmaChannel::StartSession(uint32_t a, uint32_t unit, uint32_t sessionId)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded before the checks, so refused attempts show up in Calls() too.
    Record("start_session(" + std::to_string(a) + "," + std::to_string(unit) + "," + std::to_string(sessionId) + ")");
    // A session is also refused while another is open, or when no user is attached to receive
    // callbacks.
    if (refuse_ || inSession_ || !c_.base.user)
        return 0;
    inSession_ = true;
    sessionId_ = sessionId;
    return 1;
}

void FakeDmaChannel::StopSession()
{
    std::lock_guard<std::mutex> lock(mutex_);
    Record("stop_session");
    // A pending transfer is dropped without a callback. A completion that is already queued then
    // finds pending_ false and returns 0.
    if (pending_) {
        t_dma_stop(&dma_);
        pending_ = false;
    }
    inSession_ = false;
    sessionId_ = 0;
}

int FakeDmaChannel::StartDma(t_mem* mem, const t_ringbuf_region* region)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Record("start_dma(" + std::to_string(region->offset[0]) + "," + std::to_string(t_ringbuf_region_total(region)) +
               ")");
        if (!inSession_ || pending_)
            return 0;
        // A null list means the DMA could not start; pending_ stays false, so a later attempt is
        // still possible.
        list_ = t_dma_start(&dma_, mem, region);
        if (!list_)
            return 0;
        pending_ = true;
        pendingBytes_ = t_ringbuf_region_total(region);
    }
    // Posted after the lock is released, because Complete() takes the same non-recursive mutex.
    if (autoComplete_)
        host::Host::Current().Exec().Post(strand_, [this] { Complete(); });
    return 1;
}

void FakeDmaChannel::StopDma()
{
    std::lock_guard<std::mutex> lock(mutex_);
    Record("stop_dma");
    if (pending_) {
        t_dma_stop(&dma_);
        pending_ = false;
    }
}

int FakeDmaChannel::DmaInProgress()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_ ? 1 : 0;
}

// Runs the pending transfer to its end and returns the bytes moved, or 0 without a callback if
// nothing is pending.
uint32_t FakeDmaChannel::Complete()
{
    dma_channel_user* user;
    uint32_t id;
    uint32_t bytes;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!pending_)
            return 0;
        const orvan_os_sg_list* list = list_;
        bytes = 0;
        // A region may need several lists: t_dma_completed hands over the next one, and null ends
        // the loop.
        while (list) {
            ++lists_;
            for (uint32_t i = 0; i < list->count; ++i) {
                const orvan_os_sg_element& e = list->elements[i];
                // Going through the IOMMU, as a device would, exposes a buffer that is no longer
                // mapped.
                uint8_t* to = host::Iommu::Get().Translate(e.address, e.length);
                if (!to)
                    throw std::runtime_error("DMA to a bus address the IOMMU does not map");
                // The pattern repeats every 256 bytes; an element is at most a page.
                static const std::vector<uint8_t> table = [] {
                    // The 256 extra bytes let a full chunk start at any phase of the pattern: the
                    // furthest read is 255 + 65536, still inside the table.
                    std::vector<uint8_t> t(256 + 65536);
                    for (size_t k = 0; k < t.size(); ++k)
                        t[k] = Pattern(k);
                    return t;
                }();
                for (uint32_t done = 0; done < e.length;) {
                    const uint32_t chunk = std::min<uint32_t>(e.length - done, 65536);
                    // The phase comes from all bytes moved so far, so the pattern runs on across
                    // elements, lists and transfers. With moved_ at 300, the next element starts
                    // at table index 44.
                    std::memcpy(to + done, table.data() + (moved_ + done) % 256, chunk);
                    done += chunk;
                }
                moved_ += e.length;
                bytes += e.length;
            }
            const orvan_os_sg_list* next = nullptr;
            if (!ORVAN_SUCCESS(t_dma_completed(&dma_, &next)))
                throw std::runtime_error("t_dma_completed failed");
            list = next;
        }
        if (bytes != pendingBytes_)
            throw std::runtime_error("the lists did not cover the region");
        t_dma_stop(&dma_);
        pending_ = false;
        // Clamped at zero, since a transfer may be larger than the fill count: 300 - 256 leaves
        // 44, while 100 - 256 leaves 0.
        fifo_ -= bytes < fifo_ ? bytes : fifo_;
        // User and session id are copied under the lock and used after it. The callback may call
        // back into this channel, which would deadlock if mutex_ were still held.
        user = c_.base.user;
        id = sessionId_;
    }
    if (user)
        user->ops->dma_completed(user, id);
    return bytes;
}

// Sends a completion without moving data or touching the pending transfer. Zero means the current
// session; another id is passed on unchanged, so a test can deliver one that doesn't match the
// session.
void FakeDmaChannel::NotifyCompleted(uint32_t sessionId)
{
    dma_channel_user* user;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        user = c_.base.user;
        if (!sessionId)
            sessionId = sessionId_;
    }
    if (user)
        user->ops->dma_completed(user, sessionId);
}

void FakeDmaChannel::InjectOverflow()
{
    dma_channel_user* user;
    uint32_t id;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Record("inject_overflow");
        // Without a session the call is recorded but no callback follows.
        if (!inSession_)
            return;
        // The pending transfer ends without a completion. The session stays open, and closing it
        // is left to the user.
        if (pending_) {
            t_dma_stop(&dma_);
            pending_ = false;
        }
        user = c_.base.user;
        id = sessionId_;
    }
    if (user)
        user->ops->buffer_overflow(user, id);
}

} // namespace orvan::test
