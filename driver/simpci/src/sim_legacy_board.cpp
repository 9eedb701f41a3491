// The simulated legacy board: two descriptor DMA engines behind one CSR,
// the interrupt registers and the per-engine fill counters in BAR 0; the
// board logic with the UART in BAR 1.
//
// Engine 0 moves the sample stream, engine 1 the frame stream (CAN
// loop-back and UART bytes). An engine that is on walks its descriptor table
// from index 0 up to the descriptor marked last, copying the stream's bytes
// as they become ready, and raises "transfer complete" at the end of the
// chain; descriptors it has done lose their valid bit. A reset of an engine
// clears its table and its stream. A stream that holds more than the board's
// sample memory raises "hardware buffer full" and stops.
#include "sim_boards.hpp"
#include "sim_access_record.hpp"

#include <algorithm>
#include <cstdio>

namespace simpci {

namespace {
// These give an engine's bit in the control or interrupt register; 0 means engine 0 and any other
// value engine 1.
constexpr uint32_t kStart(unsigned n) { return n ? 0x10u : 0x01u; }
constexpr uint32_t kStop(unsigned n) { return n ? 0x20u : 0x02u; }
constexpr uint32_t kOn(unsigned n) { return n ? 0x80u : 0x08u; }
constexpr uint32_t kReset(unsigned n) { return n ? 0x20000u : 0x10000u; }
constexpr uint32_t kTc(unsigned n) { return n ? 0x4u : 0x1u; }
constexpr uint32_t kSdrBf(unsigned n) { return n ? 0x20u : 0x10u; }
constexpr uint32_t kStored = 0x30300u; // reset bits, bits 8 and 9
constexpr uint32_t kValid = 0x80000000u;
constexpr uint32_t kLast = 0x40000000u;
constexpr uint32_t kUartTxEmpty = 0x40000u;
constexpr uint32_t kUartEnable = 0x8000000u;
constexpr uint64_t kHandshakeUs = 20;
} // namespace

LegacyBoard::LegacyBoard(Scheduler& scheduler, const BusMemory& bus)
    : scheduler_(scheduler), bus_(bus), logic_(scheduler, kDeviceId, 1)
{
    // Sizes in bytes, 8 MiB and 64 KiB; a stream that holds more than this overflows.
    engines_[0].capacity = 0x800000;
    engines_[1].capacity = 0x10000;
}

// The alarm is closed while the engines and streams still exist, since members are destroyed only
// after this body.
LegacyBoard::~LegacyBoard() { alarm_.Close(); }

// The register callbacks hold a plain pointer to this board, so the board must outlive every use
// of the returned device.
Device LegacyBoard::Pci()
{
    Device pci;
    pci.vendorId = 0x1172;
    pci.deviceId = kDeviceId;
    pci.interrupt = line_;
    pci.bars = {Bar::Of(
                    0x1000, [this](uint32_t offset) { return Bar0Read(offset); },
                    [this](uint32_t offset, uint32_t value) { Bar0Write(offset, value); }),
                Bar::Of(
                    BoardLogic::kLength, [this](uint32_t offset) { return Bar1Read(offset); },
                    [this](uint32_t offset, uint32_t value) { Bar1Write(offset, value); })};
    return pci;
}

// ---- Settings ------------------------------------------------------------------------------

void LegacyBoard::SetPacketSize(uint32_t bytes)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Everything due up to now is settled with the old size first. The second Advance then applies
    // the new size and rearms the alarm.
    Advance();
    // A size set by hand ends the following of the channel registers, or the next run start would
    // replace it.
    followRegisters_ = false;
    ChangePacketSize(bytes, scheduler_.nowMicroseconds());
    Advance();
}

void LegacyBoard::FollowChannelRegisters()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    followRegisters_ = true;
}

uint32_t LegacyBoard::PacketSize() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return packetSize_;
}

// The stream goes on at the board's packet count with the new size.
void LegacyBoard::ChangePacketSize(uint32_t bytes, uint64_t now)
{
    // The lower bound keeps the divisions by packetSize_ away from zero.
    bytes = std::max<uint32_t>(bytes, 4);
    if (bytes == packetSize_)
        return;
    if (const uint64_t untaken = Ready(0, now)) {
        char text[128];
        std::snprintf(text, sizeof text, "engine 0: packet size %u -> %u dropped %llu bytes not taken", packetSize_,
                      bytes, static_cast<unsigned long long>(untaken));
        faults_.emplace_back(text);
    }
    packetSize_ = bytes;
    // consumed0_ is a byte position in packets times size, so it must be restated when the size
    // changes. Example: after 10 packets of 100 bytes with 700 taken, 300 are dropped; with a new
    // size of 64 the position becomes 640 and nothing is ready.
    consumed0_ = production_.Count(now) * packetSize_;
}

void LegacyBoard::FollowSampleClock()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    followClock_ = true;
}

// At a run's start: the programmed sample clock's rate, else the set one.
void LegacyBoard::FollowProgrammedRate(uint64_t now)
{
    // A programmed rate of 0 means that none is set, and the rate from SetRate applies.
    const uint64_t programmed = logic_.ProgrammedScanRate();
    production_.SetRate(programmed ? programmed : fixedRate_, now);
}

void LegacyBoard::SetRate(uint64_t packetsPerSecond)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Advance();
    fixedRate_ = packetsPerSecond;
    production_.SetRate(packetsPerSecond, scheduler_.nowMicroseconds());
    Advance();
}

// An engine index out of range throws from at(). The new limit is first checked at the next
// Advance.
void LegacyBoard::SetCapacity(unsigned engine, uint32_t bytes)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    engines_.at(engine).capacity = bytes;
}

void LegacyBoard::SetRequestMicroseconds(uint64_t microseconds)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    requestUs_ = microseconds;
}

void LegacyBoard::SetTransmitMicroseconds(uint64_t microseconds)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    transmitUs_ = microseconds;
}

// Sets only the interrupt bit; the stream goes on and its overflow flag stays as it was.
void LegacyBoard::InjectSdrBf(unsigned engine)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Raise(kSdrBf(engine));
}

// Changes only what the fill counter reads as; the engine still moves the bytes that are really
// there.
void LegacyBoard::OverrideBytesReady(unsigned engine, uint32_t value)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    engines_.at(engine).bytesOverride = true;
    engines_.at(engine).bytesOverrideValue = value;
}

void LegacyBoard::ClearBytesReadyOverride(unsigned engine)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    engines_.at(engine).bytesOverride = false;
}

// A frame goes in whole or not at all. The overflow flag makes the interrupt rise once, not for
// each lost frame, until a reset of engine 1 clears it.
void LegacyBoard::PushFrame(const std::vector<uint8_t>& frame)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Engine& e = engines_[1];
    if (frames_.size() + frame.size() > e.capacity) {
        if (!e.overflow)
            Raise(kSdrBf(1));
        e.overflow = true;
        return;
    }
    frames_.insert(frames_.end(), frame.begin(), frame.end());
    Advance();
}

void LegacyBoard::UartReceive(const std::vector<uint8_t>& bytes)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!(uartControl_ & kUartEnable))
        return;
    // PushFrame locks again, which works because the mutex is recursive.
    for (uint8_t byte : bytes)
        PushFrame(UartRawFrame(byte, scheduler_.nowMicroseconds(), (uartControl_ >> 24) & 3u));
}

void LegacyBoard::AttachGpsReceiver(std::shared_ptr<GpsReceiver> receiver)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    gps_ = std::move(receiver);
}

// Received bytes into the frame stream, without running the engines (the
// caller does).
void LegacyBoard::DeliverUart(const std::vector<uint8_t>& bytes, uint64_t now)
{
    // Bytes are dropped while the UART is disabled. This repeats PushFrame's work without its
    // Advance, because Advance itself calls this method and would otherwise call itself again.
    if (!(uartControl_ & kUartEnable))
        return;
    Engine& e = engines_[1];
    for (uint8_t byte : bytes) {
        const std::vector<uint8_t> frame = UartRawFrame(byte, now, (uartControl_ >> 24) & 3u);
        if (frames_.size() + frame.size() > e.capacity) {
            if (!e.overflow)
                Raise(kSdrBf(1));
            e.overflow = true;
            // The first frame that does not fit also ends delivery of the bytes after it.
            return;
        }
        frames_.insert(frames_.end(), frame.begin(), frame.end());
    }
}

// ---- Observation -------------------------------------------------------------------------

std::vector<LegacyBoard::CsrWrite> LegacyBoard::CsrWrites() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return csrWrites_;
}

std::vector<std::pair<uint32_t, uint32_t>> LegacyBoard::Bar0Writes() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return bar0Writes_;
}

// Runs the board up to the present first, which is why this getter is not const.
uint64_t LegacyBoard::PacketsProduced()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Advance();
    return production_.Count(scheduler_.nowMicroseconds());
}

uint64_t LegacyBoard::BytesDelivered(unsigned engine) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return engines_.at(engine).delivered;
}

std::vector<uint8_t> LegacyBoard::UartSent() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return uartSent_.Bytes();
}

uint64_t LegacyBoard::UartSentDropped() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return uartSent_.Dropped();
}

std::vector<uint8_t> LegacyBoard::Flash() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return flash_.Bytes();
}

std::vector<std::string> LegacyBoard::Faults() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return faults_;
}

// ---- BAR 0 ----------------------------------------------------------------------------------

uint32_t LegacyBoard::Bar0Read(uint32_t offset)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Time moves only when something calls Advance, so it must run before any register is looked
    // at.
    Advance();
    const uint64_t now = scheduler_.nowMicroseconds();
    switch (offset) {
    case kCsr: {
        // Only the stored bits come from the last write. The on bits show the engines' real state,
        // and start and stop read as set until the request has been carried out.
        uint32_t value = csr_ & kStored;
        for (unsigned n = 0; n < 2; ++n) {
            if (engines_[n].on)
                value |= kOn(n);
            if (engines_[n].request[0])
                value |= kStart(n);
            if (engines_[n].request[1])
                value |= kStop(n);
        }
        return value;
    }
    case kBytesReady0:
    case kBytesReady1: {
        const unsigned n = offset == kBytesReady1;
        const Engine& e = engines_[n];
        // A count that does not fit the 32-bit register reads as the largest value instead of
        // wrapping.
        return e.bytesOverride ? e.bytesOverrideValue : static_cast<uint32_t>(std::min<uint64_t>(Ready(n, now), UINT32_MAX));
    }
    case kIntPr:
        return intpr_;
    case kHandshake:
        return now < handshakeAt_ ? 1u : 0u;
    default:
        return offset / 4 < bar0_.size() ? bar0_[offset / 4] : 0;
    }
}

void LegacyBoard::Bar0Write(uint32_t offset, uint32_t value)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Events already due are handled under the old register values. The Advance at the end then
    // acts on the new ones, so a request with no delay is carried out within the same write.
    Advance();
    const uint64_t now = scheduler_.nowMicroseconds();
    if (offset >= kIntCsr && offset <= kHandshake)
        KeepAccess(bar0Writes_, offset, value);
    switch (offset) {
    case kCsr:
        KeepAccess(csrWrites_, CsrWrite{now, value});
        for (unsigned n = 0; n < 2; ++n) {
            Engine& e = engines_[n];
            // A reset acts on the change from 0 to 1 only; a bit that is held does not reset
            // again. The comparison needs the former csr_, so csr_ must not be updated before the
            // loop ends.
            if ((value & kReset(n)) && !(csr_ & kReset(n))) {
                // The engine and its stream start afresh.
                e.on = false;
                e.request[0] = e.request[1] = false;
                e.chain = false;
                e.descs.clear();
                e.overflow = false;
                const uint32_t table = n ? kTable1 : kTable0;
                // A descriptor is 8 bytes, the address and then the control word: descriptor 2 has
                // its control word at table + 20. Clearing the valid bits keeps a new start from
                // walking the old chain.
                for (uint32_t i = 0; i < kDescriptors; ++i)
                    bar0_[(table + 8 * i + 4) / 4] &= ~kValid;
                if (n == 0) {
                    // Moving the read position up to what has been produced discards the untaken
                    // samples.
                    consumed0_ = production_.Count(now) * packetSize_;
                    // If the run bit is still set, production that had stopped starts again here.
                    if (!production_.IsOn() && logic_.Running())
                        production_.On(now);
                } else {
                    frames_.clear();
                }
            }
            for (unsigned k = 0; k < 2; ++k) {
                const uint32_t bit = k ? kStop(n) : kStart(n);
                // While a request waits, writing its bit again does not move its time.
                if ((value & bit) && !e.request[k]) {
                    e.request[k] = true;
                    e.requestAt[k] = requestUs_ == kNever ? kNever : now + requestUs_;
                }
            }
        }
        csr_ = value & kStored;
        break;
    case kIntCsr:
        bar0_[offset / 4] = value;
        UpdateLine();
        break;
    case kIntPr:
        // Writing a 1 clears that cause: with 0x5 pending, a write of 0x1 leaves 0x4.
        intpr_ &= ~value;
        UpdateLine();
        break;
    case kHandshake:
        if (value & 1u)
            handshakeAt_ = now + kHandshakeUs;
        break;
    default:
        // Descriptor tables arrive here as plain stored words, which RunEngine reads later. Writes
        // beyond the array are dropped.
        if (offset / 4 < bar0_.size())
            bar0_[offset / 4] = value;
        break;
    }
    Advance();
}

// ---- BAR 1 -----------------------------------------------------------------------------------

uint32_t LegacyBoard::Bar1Read(uint32_t offset)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Advance();
    if (offset == kUartControl)
        return uartControl_ | (scheduler_.nowMicroseconds() >= txEmptyAt_ ? kUartTxEmpty : 0u);
    if (offset == kUartTx)
        return 0;
    // Counts from the packet number noted at the run's start, so each run begins at 0.
    if (offset == BoardLogic::kSampleCounter)
        return static_cast<uint32_t>(production_.Count(scheduler_.nowMicroseconds()) - runBase_);
    uint32_t value = 0;
    // A revision held by the flash takes precedence over the one of the board logic.
    if (offset == BoardLogic::kRevision)
        return flash_.Revision(logic_.Identity()).value_or(logic_.Revision());
    if (flash_.Read(offset, value))
        return value;
    logic_.Read(offset, value);
    return value;
}

void LegacyBoard::Bar1Write(uint32_t offset, uint32_t value)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Advance();
    if (offset == kUartControl) {
        // The transmitter-empty bit is worked out from the time on each read, so a written one is
        // not kept.
        uartControl_ = value & ~kUartTxEmpty;
    } else if (offset == kUartTx) {
        uartSent_.Add(static_cast<uint8_t>(value));
        txEmptyAt_ = transmitUs_ == kNever ? kNever : scheduler_.nowMicroseconds() + transmitUs_;
        if (gps_) {
            std::vector<uint8_t> reply;
            // The receiver needs the UART's rate to tell data from noise. It comes from the
            // divisor in the low 16 bits: 57 gives 115200, and an unknown divisor gives 0.
            gps_->Hear(static_cast<uint8_t>(value), LegacyUartBaud(uartControl_ & 0xFFFFu), reply);
            DeliverUart(reply, scheduler_.nowMicroseconds());
        }
    } else if (!flash_.Write(offset, value)) {
        logic_.Write(offset, value);
        // A write to the board logic may leave looped-back CAN frames; they are moved to engine
        // 1's stream at once and in order.
        while (logic_.canFrames.Size()) {
            const FrameFifo::Frame frame = logic_.canFrames.Pop();
            PushFrame(std::vector<uint8_t>(frame.begin(), frame.end()));
        }
    }
    Advance();
}

// ---- Engines -----------------------------------------------------------------------------------

uint64_t LegacyBoard::Ready(unsigned n, uint64_t now) const
{
    if (n == 1)
        return frames_.size();
    return production_.Count(now) * packetSize_ - consumed0_;
}

// Brings the whole board up to the present; the caller holds the mutex. The order matters:
// received bytes and new samples come first, then due start and stop requests, then the copying,
// so that an engine sees all that is ready. Schedule comes last because it looks at what is left.
void LegacyBoard::Advance()
{
    const uint64_t now = scheduler_.nowMicroseconds();
    if (gps_) {
        std::vector<uint8_t> sentences;
        gps_->Tick(now, LegacyUartBaud(uartControl_ & 0xFFFFu), sentences);
        DeliverUart(sentences, now);
    }
    // Sample production follows the run bit; the board keeps at most its
    // sample memory.
    const uint64_t since = logic_.FollowBackplane(now);
    const bool running = logic_.Running();
    // Only a change of the run bit acts. At a start the size and rate are set before production is
    // switched on, so the run's first packet already has them.
    if (running != wasRunning_) {
        if (running) {
            // A run's scan is what the channel registers say when it starts.
            if (followRegisters_)
                ChangePacketSize(logic_.LegacyScanBytes(), now);
            if (followClock_)
                FollowProgrammedRate(since);
            runBase_ = production_.Count(since);
            production_.On(since);
        } else {
            production_.Off(now);
        }
        wasRunning_ = running;
    }
    Engine& e0 = engines_[0];
    // A stream that is exactly full is no overflow yet. Production is held at the last packet that
    // fits whole: with nothing taken, a capacity of 10000 and packets of 4096 bytes that is packet
    // count 2.
    if (production_.IsOn() && Ready(0, now) > e0.capacity) {
        production_.Hold((consumed0_ + e0.capacity) / packetSize_);
        if (!e0.overflow)
            Raise(kSdrBf(0));
        e0.overflow = true;
    }
    for (unsigned n = 0; n < 2; ++n) {
        Engine& e = engines_[n];
        // Index 0 is the start request and 1 the stop. If both are due in one pass the stop wins,
        // and nothing is copied.
        for (unsigned k = 0; k < 2; ++k) {
            if (!e.request[k] || now < e.requestAt[k])
                continue;
            e.request[k] = false;
            if (k == 0) {
                e.on = true;
                RunEngine(n);
            } else {
                e.on = false;
                e.chain = false;
            }
        }
        // A chain longer than the ready data stays open, and later passes carry on from where it
        // stopped.
        if (e.on && e.chain)
            Take(e, n, now);
    }
    Schedule(now);
}

// Takes a copy of the descriptor table from index 0, up to the last mark or the first invalid
// entry. Table writes made after the start do not affect the running chain. The length is the low
// 16 bits of the control word, so one descriptor covers at most 65535 bytes.
void LegacyBoard::RunEngine(unsigned n)
{
    Engine& e = engines_[n];
    const uint32_t table = n ? kTable1 : kTable0;
    e.descs.clear();
    e.total = 0;
    e.done = 0;
    for (uint32_t i = 0; i < kDescriptors; ++i) {
        const uint32_t control = bar0_[(table + 8 * i + 4) / 4];
        if (!(control & kValid))
            break;
        e.descs.emplace_back(bar0_[(table + 8 * i) / 4], control & 0xFFFFu);
        e.total += control & 0xFFFFu;
        if (control & kLast)
            break;
    }
    // A chain without bytes is not started: the engine stays on, but no transfer complete is
    // raised.
    e.chain = e.total > 0;
}

// Copies what is ready into the chain, starting at its byte e.done. Example: with descriptors of
// 100 and 200 bytes, done = 150 and 100 bytes ready, the first is skipped and 100 bytes go to the
// second's address + 50. Then done is 250 of 300, and the chain waits for 50 more.
void LegacyBoard::Take(Engine& e, unsigned n, uint64_t now)
{
    uint64_t take = std::min<uint64_t>(Ready(n, now), e.total - e.done);
    // Map the chain's byte range [done, done + take) onto its descriptors.
    uint32_t at = 0;
    for (const auto& [address, length] : e.descs) {
        if (take == 0)
            break;
        if (e.done < at + length) {
            const uint32_t within = e.done - at;
            const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(length - within, take));
            CopyStream(n, 0, piece, uint64_t{address} + within);
            e.done += piece;
            e.delivered += piece;
            take -= piece;
        }
        at += length;
    }
    // The valid bits are cleared together once the whole chain is full, before the interrupt is
    // raised, so a driver that answers it finds the descriptors already released.
    if (e.done == e.total && e.chain) {
        const uint32_t table = n ? kTable1 : kTable0;
        for (uint32_t i = 0; i < e.descs.size(); ++i)
            bar0_[(table + 8 * i + 4) / 4] &= ~kValid;
        e.chain = false;
        Raise(kTc(n));
    }
}

// The length must not exceed what Ready gives, because the frame queue is read without a check of
// its own. Take keeps to this limit.
void LegacyBoard::CopyStream(unsigned n, uint64_t, uint32_t length, uint64_t bus)
{
    std::vector<uint8_t> bytes(length);
    if (n == 1) {
        std::copy(frames_.begin(), frames_.begin() + length, bytes.begin());
        frames_.erase(frames_.begin(), frames_.begin() + length);
    } else {
        uint32_t done = 0;
        while (done < length) {
            // Samples are made on demand from their stream position. Example: packets of 100
            // bytes, position 250 and length 120 give packet 2 from byte 50 for 50 bytes, then
            // packet 3 from byte 0 for 70.
            const uint64_t position = consumed0_ + done;
            const uint64_t index = position / packetSize_;
            const uint32_t within = static_cast<uint32_t>(position % packetSize_);
            const uint32_t piece = std::min(length - done, packetSize_ - within);
            PacketBytes(index, packetSize_, within, bytes.data() + done, piece);
            // Must follow PacketBytes, since it replaces only the bytes of channels that have a
            // calibration level.
            logic_.frontEnd.Overlay(packetSize_, within, bytes.data() + done, piece);
            done += piece;
        }
        consumed0_ += length;
    }
    // The bytes have already left the stream, so a failed write loses them. It is noted as a fault
    // and the chain goes on.
    if (!BusWrite(bus_, bus, bytes.data(), length)) {
        char text[96];
        std::snprintf(text, sizeof text, "engine %u: bus write of %u bytes at 0x%llx failed", n, length,
                      static_cast<unsigned long long>(bus));
        faults_.emplace_back(text);
    }
}

// Causes add up and stay set until the driver writes them back to the pending register.
void LegacyBoard::Raise(uint32_t bits)
{
    intpr_ |= bits;
    UpdateLine();
}

void LegacyBoard::UpdateLine()
{
    const uint32_t intcsr = bar0_[kIntCsr / 4];
    // Bit 31 enables the line as a whole and the low six bits enable single causes. With
    // 0x80000001 enabled, a pending 0x1 sets the line and a pending 0x10 does not.
    line_->Set((intcsr & 0x80000000u) && (intpr_ & intcsr & 0x3Fu));
}

// Arms the alarm for the earliest moment at which the board would change by itself. Frames need no
// entry here, because PushFrame runs the engines itself. GPS sentences set no alarm and appear at
// the next Advance.
void LegacyBoard::Schedule(uint64_t now)
{
    uint64_t next = kNever;
    for (const Engine& e : engines_)
        for (unsigned k = 0; k < 2; ++k)
            if (e.request[k] && e.requestAt[k] > now)
                next = std::min(next, e.requestAt[k]);
    const Engine& e0 = engines_[0];
    if (production_.IsOn()) {
        // The overflow of the sample memory, and the end of a waiting chain.
        next = std::min(next, production_.TimeOf((consumed0_ + e0.capacity) / packetSize_ + 1));
        if (e0.on && e0.chain) {
            const uint64_t need = consumed0_ + (e0.total - e0.done);
            // Rounds up to whole packets, because data becomes ready by the packet: 250 bytes at
            // 100 per packet need packet count 3.
            next = std::min(next, production_.TimeOf((need + packetSize_ - 1) / packetSize_));
        }
    }
    // The backplane gives no time of its own, so it is looked at again at a fixed interval.
    if (logic_.WaitsForBackplane())
        next = std::min(next, now + BoardLogic::kBackplaneLookUs);
    // The alarm is armed only for a time that still lies ahead.
    if (next == kNever || next <= now)
        alarm_.Cancel();
    else
        alarm_.ArmAt(next);
}

} // namespace simpci
