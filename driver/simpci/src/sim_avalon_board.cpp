// The simulated avalon board: the interrupt collector and three
// scatter-gather DMA cores in BAR 0, the board logic in BAR 1, three FIFO
// controllers over their board-memory windows, the parallel port and the
// UART core in BAR 2, and the firmware flash as BAR 3.
//
// The sync FIFO fills with sample packets while the run bit is on (their
// content is computed from their scan counter, so the 256 MiB window needs
// no memory); the two asynchronous FIFOs keep the frames written into them.
// A FIFO raises its threshold bit of the parallel port when its fill level
// reaches the threshold, and its overflow bit when a packet no longer fits
// (one packet stays free, so a full window never looks empty); it then
// drops packets until it is started again. A core walks its descriptor chain
// from host memory when its run bit is set, copies every descriptor's bytes
// from board memory to host memory, and completes the chain after the
// copy's time at the core's bandwidth.
#include "sim_boards.hpp"
#include "sim_access_record.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace simpci {

namespace {
constexpr uint32_t kFifoStride = 0x20;
constexpr uint32_t kSgdmaStride = 0x40;
constexpr uint32_t kChainDone = 0x08;
constexpr uint32_t kIrqEnables = 0x19;
constexpr uint32_t kRunBit = 0x20;
constexpr uint32_t kClearIrq = 0x80000000u;
constexpr uint32_t kPioSource = 5;
constexpr uint32_t kThresholdBit = 1u << 1;
constexpr uint32_t kOverflowBits[3] = {1u << 0, 1u << 3, 1u << 4};
constexpr uint64_t kFifoStartUs = 200;
constexpr uint32_t kMaxDescriptors = 0x20000;
constexpr uint32_t kTrdy = 0x40;
constexpr uint32_t kStreamingBytes = 2048;

uint32_t Word(const uint8_t* bytes, size_t at)
{
    return uint32_t{bytes[at]} | (uint32_t{bytes[at + 1]} << 8) | (uint32_t{bytes[at + 2]} << 16) |
           (uint32_t{bytes[at + 3]} << 24);
}
} // namespace

AvalonBoard::AvalonBoard(Scheduler& scheduler, const BusMemory& bus)
    : scheduler_(scheduler), bus_(bus), logic_(scheduler, kDeviceId, 1)
{
    logic_.UseAvalonLayout();
}

AvalonBoard::~AvalonBoard() { alarm_.Close(); }

Device AvalonBoard::Pci()
{
    Device pci;
    pci.vendorId = 0x1172;
    pci.deviceId = kDeviceId;
    pci.interrupt = line_;
    Bar bar0 = Bar::Of(
        0x8000, [this](uint32_t offset) { return Bar0Read(offset); },
        [this](uint32_t offset, uint32_t value) { Bar0Write(offset, value); });
    Bar bar1 = Bar::Of(
        BoardLogic::kLength, [this](uint32_t offset) { return Bar1Read(offset); },
        [this](uint32_t offset, uint32_t value) { Bar1Write(offset, value); });
    Bar bar2 = Bar::Of(
        0x1000, [this](uint32_t offset) { return Bar2Read(offset); },
        [this](uint32_t offset, uint32_t value) { Bar2Write(offset, value); });
    Bar bar3 = Bar::Of(
        AvalonConfigFlash::kWindow,
        [this](uint32_t offset) {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            return flash_.Read32(offset);
        },
        [this](uint32_t offset, uint32_t value) {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            flash_.Write32(offset, value);
        });
    bar3.readBytes = [this](uint32_t offset, uint8_t* buffer, uint32_t length) {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        flash_.ReadBytes(offset, buffer, length);
    };
    bar3.writeBytes = [this](uint32_t offset, const uint8_t* buffer, uint32_t length) {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        flash_.WriteBytes(offset, buffer, length);
    };
    pci.bars = {bar0, bar1, bar2, bar3};
    return pci;
}

// ---- Settings and observation ---------------------------------------------------------

void AvalonBoard::FollowSampleClock()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    followClock_ = true;
}

// At a run's start: the programmed sample clock's rate, else the set one.
void AvalonBoard::FollowProgrammedRate(uint64_t now)
{
    const uint64_t programmed = logic_.ProgrammedScanRate();
    production_.SetRate(programmed ? programmed : fixedRate_, now);
}

void AvalonBoard::SetRate(uint64_t packetsPerSecond)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Advance();
    fixedRate_ = packetsPerSecond;
    production_.SetRate(packetsPerSecond, scheduler_.nowMicroseconds());
    Advance();
}

void AvalonBoard::SetDmaBandwidth(uint64_t bytesPerSecond)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    bandwidth_ = bytesPerSecond;
}

void AvalonBoard::PushFrame(unsigned fifo, const std::vector<uint8_t>& frame)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Advance();
    Store(fifo, frame);
    Advance();
}

void AvalonBoard::RouteCan(unsigned fifo)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    canRoute_ = fifo;
}

void AvalonBoard::RouteUart(unsigned fifo)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    uartRoute_ = fifo;
}

void AvalonBoard::UartReceive(const std::vector<uint8_t>& bytes)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (uint8_t byte : bytes)
        PushFrame(uartRoute_, UartRawFrame(byte, scheduler_.nowMicroseconds(), timestampSelect_ & 3u));
}

void AvalonBoard::SetFifoStartIgnored(unsigned fifo, bool ignored)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    fifos_.at(fifo).startIgnored = ignored;
}

void AvalonBoard::SetFifoStopIgnored(unsigned fifo, bool ignored)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    fifos_.at(fifo).stopIgnored = ignored;
}

void AvalonBoard::InjectOverflow(unsigned fifo)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Overflow(fifo);
}

void AvalonBoard::SetTransmitMicroseconds(uint64_t microseconds)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    transmitUs_ = microseconds;
}

std::vector<uint8_t> AvalonBoard::Flash(uint32_t offset, uint32_t length) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return flash_.Bytes(offset, length);
}

unsigned AvalonBoard::FlashErases() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return flash_.Erases();
}

std::vector<uint8_t> AvalonBoard::UartSent() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return uartSent_.Bytes();
}

uint64_t AvalonBoard::UartSentDropped() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return uartSent_.Dropped();
}

uint32_t AvalonBoard::UartDivisor() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return uartDivisor_;
}

uint64_t AvalonBoard::PacketsProduced()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Advance();
    return fifos_[0].written;
}

AvalonBoard::FifoState AvalonBoard::Fifo(unsigned fifo)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Advance();
    const auto& f = fifos_.at(fifo);
    return {f.running, f.overflow, f.start, f.end, f.packet, (f.control >> 4) & 0xFFFFFFu, f.read,
            WritePointer(f), f.written};
}

std::vector<std::pair<uint32_t, uint32_t>> AvalonBoard::Bar2Writes() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return bar2Writes_;
}

std::vector<std::string> AvalonBoard::Faults() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return faults_;
}

// ---- FIFO windows -----------------------------------------------------------------------------

uint32_t AvalonBoard::RingEnd(const FifoCtl& f) const { return f.packet ? f.end - f.end % f.packet : f.end; }

uint32_t AvalonBoard::Slots(const FifoCtl& f) const
{
    const uint32_t end = RingEnd(f);
    return f.packet && end > f.start ? (end - f.start) / f.packet : 0;
}

uint32_t AvalonBoard::WritePointer(const FifoCtl& f) const
{
    const uint32_t slots = Slots(f);
    if (!slots)
        return f.start;
    return f.start + static_cast<uint32_t>(f.written % slots) * f.packet;
}

uint32_t AvalonBoard::Fill(const FifoCtl& f) const
{
    const uint32_t slots = Slots(f);
    if (!slots)
        return 0;
    const uint32_t size = slots * f.packet;
    const uint32_t w = WritePointer(f);
    if (f.read < f.start || f.read >= f.start + size)
        return static_cast<uint32_t>(std::min<uint64_t>(f.written * f.packet, size));
    return w >= f.read ? w - f.read : size - (f.read - w);
}

int AvalonBoard::FifoOf(uint32_t address) const
{
    for (unsigned i = 0; i < kStreams; ++i)
        if (address >= fifos_[i].start && address < fifos_[i].end)
            return static_cast<int>(i);
    return -1;
}

void AvalonBoard::Threshold(unsigned i)
{
    FifoCtl& f = fifos_[i];
    const uint32_t threshold = (f.control >> 4) & 0xFFFFFFu;
    if (!threshold || !f.running)
        return;
    const bool above = Fill(f) >= threshold;
    if (above && !f.aboveThreshold && i == 0)
        Edge(kThresholdBit);
    f.aboveThreshold = above;
}

void AvalonBoard::Overflow(unsigned i)
{
    if (!fifos_[i].overflow)
        Edge(kOverflowBits[i]);
    fifos_[i].overflow = true;
}

// Sample packets of the sync FIFO up to now, as far as they fit.
void AvalonBoard::Produce(unsigned i, uint64_t now)
{
    FifoCtl& f = fifos_[i];
    const uint32_t slots = Slots(f);
    if (i != 0 || !f.running || f.overflow || !slots)
        return;
    const uint64_t target = production_.Count(now) - std::min(production_.Count(now), f.base);
    if (target <= f.written)
        return;
    const uint32_t room = (slots - 1) * f.packet - Fill(f);
    const uint64_t fits = f.written + room / f.packet;
    if (target > fits) {
        f.written = fits;
        Threshold(i);
        Overflow(i);
        return;
    }
    f.written = target;
    Threshold(i);
}

void AvalonBoard::Store(unsigned i, const std::vector<uint8_t>& frame)
{
    if (i == 0 || i >= kStreams)
        return;
    FifoCtl& f = fifos_[i];
    const uint32_t slots = Slots(f);
    if (!f.running || f.overflow || !slots)
        return; // a stopped FIFO takes nothing
    if (Fill(f) + f.packet > (slots - 1) * f.packet) {
        Overflow(i);
        return;
    }
    const uint32_t at = WritePointer(f) - f.start;
    std::fill(f.memory.begin() + at, f.memory.begin() + at + f.packet, 0);
    std::copy_n(frame.begin(), std::min<size_t>(frame.size(), f.packet), f.memory.begin() + at);
    ++f.written;
    Threshold(i);
}

void AvalonBoard::ReadBoard(unsigned, uint32_t address, uint8_t* out, uint32_t length)
{
    uint32_t done = 0;
    while (done < length) {
        const uint32_t at = address + done;
        const int i = FifoOf(at);
        if (i < 0) {
            std::memset(out + done, 0, length - done);
            faults_.emplace_back("SGDMA read outside the FIFO windows");
            return;
        }
        FifoCtl& f = fifos_[i];
        const uint32_t piece = std::min(length - done, f.end - at);
        if (i == 0) {
            const uint32_t slots = Slots(f);
            // A DMA's bytes go to a ring that nobody reads soon: past the
            // caches where the run is long enough to pay for it.
            // Samples of the front end go over the packets afterwards: no
            // streaming stores then.
            const bool streaming = piece >= kStreamingBytes && !logic_.frontEnd.Active();
            uint32_t copied = 0;
            while (copied < piece) {
                const uint32_t offset = at + copied - f.start;
                const uint32_t slot = f.packet ? offset / f.packet : 0;
                const uint32_t within = f.packet ? offset % f.packet : 0;
                if (within == 0 && slot < slots && f.written > slot && piece - copied >= f.packet) {
                    // Whole packets of consecutive indices: the slots up to
                    // the newest packet or the ring's end, whichever is first.
                    const uint64_t back = (f.written - 1 - slot) % slots; // packets newer than this slot's
                    const uint64_t run = std::min<uint64_t>({(piece - copied) / f.packet, slots - slot, back + 1});
                    PacketRun(f.written - 1 - back, f.packet, static_cast<uint32_t>(run), out + done + copied,
                              streaming);
                    logic_.frontEnd.Overlay(f.packet, 0, out + done + copied, static_cast<uint32_t>(run) * f.packet);
                    copied += static_cast<uint32_t>(run) * f.packet;
                    continue;
                }
                const uint32_t chunk = std::min(piece - copied, f.packet ? f.packet - within : piece - copied);
                uint64_t index = 0;
                if (slots && f.written > slot)
                    index = f.written - 1 - ((f.written - 1 - slot) % slots);
                PacketBytes(index, f.packet, within, out + done + copied, chunk);
                logic_.frontEnd.Overlay(f.packet, within, out + done + copied, chunk);
                copied += chunk;
            }
            if (streaming)
                StoreFence();
        } else {
            const uint32_t offset = at - f.start;
            if (f.memory.size() < offset + piece)
                f.memory.resize(f.end - f.start);
            std::memcpy(out + done, f.memory.data() + offset, piece);
        }
        done += piece;
    }
}

// ---- SGDMA ---------------------------------------------------------------------------------------

void AvalonBoard::StartChain(unsigned core)
{
    Sgdma& s = sgdma_[core];
    uint64_t descriptor = s.next;
    uint64_t total = 0;
    uint8_t bytes[32];
    for (uint32_t count = 0; count < kMaxDescriptors; ++count) {
        if (!BusRead(bus_, descriptor, bytes, sizeof bytes)) {
            char text[96];
            std::snprintf(text, sizeof text, "SGDMA %u: descriptor at 0x%llx not mapped", core,
                          static_cast<unsigned long long>(descriptor));
            faults_.emplace_back(text);
            return; // the chain never completes
        }
        if (!(bytes[31] & 0x80))
            break; // the terminator
        const uint32_t read = Word(bytes, 0);
        const uint32_t write = Word(bytes, 8);
        const uint32_t length = Word(bytes, 24) & 0xFFFFu;
        // Straight into host memory where the target lies in one mapped
        // page or buffer; else through a copy, page by page.
        if (uint8_t* host = bus_.Translate(write, length)) {
            ReadBoard(core, read, host, length);
            total += length;
            descriptor = Word(bytes, 16);
            continue;
        }
        scratch_.resize(length);
        ReadBoard(core, read, scratch_.data(), length);
        if (!BusWrite(bus_, write, scratch_.data(), length)) {
            char text[96];
            std::snprintf(text, sizeof text, "SGDMA %u: write of %u bytes at 0x%x not mapped", core, length, write);
            faults_.emplace_back(text);
        }
        total += length;
        descriptor = Word(bytes, 16);
    }
    s.busy = true;
    s.doneAt = scheduler_.nowMicroseconds() + (bandwidth_ ? total * 1000000u / bandwidth_ : 0);
}

// ---- Interrupts -----------------------------------------------------------------------------

void AvalonBoard::Edge(uint32_t bits)
{
    pioEdges_ |= bits;
    UpdateLine();
}

uint32_t AvalonBoard::Pending() const
{
    uint32_t pending = 0;
    for (unsigned i = 0; i < kStreams; ++i)
        if (sgdma_[i].irq)
            pending |= 1u << (2 + i);
    if (pioEdges_ & pioMask_ & 0xFFFFu)
        pending |= 1u << kPioSource;
    return pending;
}

void AvalonBoard::UpdateLine() { line_->Set((Pending() & mask_) != 0); }

// ---- Time ---------------------------------------------------------------------------------------

void AvalonBoard::Advance()
{
    const uint64_t now = scheduler_.nowMicroseconds();
    const uint64_t since = logic_.FollowBackplane(now);
    const bool running = logic_.Running();
    if (running != wasRunning_) {
        if (running) {
            if (followClock_)
                FollowProgrammedRate(since);
            runBase_ = production_.Count(since);
            production_.On(since);
        } else {
            production_.Off(now);
        }
        wasRunning_ = running;
    }
    for (unsigned i = 0; i < kStreams; ++i) {
        FifoCtl& f = fifos_[i];
        if (f.starting && now >= f.startAt) {
            f.starting = false;
            f.running = true;
            f.overflow = false;
            f.aboveThreshold = false;
            f.written = 0;
            f.base = production_.Count(now);
            if (i != 0)
                f.memory.assign(f.end > f.start ? f.end - f.start : 0, 0);
        }
        Produce(i, now);
    }
    for (unsigned i = 0; i < kStreams; ++i) {
        Sgdma& s = sgdma_[i];
        if (s.busy && now >= s.doneAt) {
            s.busy = false;
            s.status |= kChainDone;
            if (s.control & kIrqEnables)
                s.irq = true;
            UpdateLine();
        }
    }
    Schedule(now);
}

void AvalonBoard::Schedule(uint64_t now)
{
    uint64_t next = kNever;
    for (const FifoCtl& f : fifos_)
        if (f.starting)
            next = std::min(next, f.startAt);
    for (const Sgdma& s : sgdma_)
        if (s.busy)
            next = std::min(next, s.doneAt);
    const FifoCtl& f = fifos_[0];
    const uint32_t slots = Slots(f);
    if (f.running && !f.overflow && slots && production_.IsOn()) {
        const uint64_t have = f.base + f.written;
        const uint32_t fill = Fill(f);
        const uint32_t threshold = (f.control >> 4) & 0xFFFFFFu;
        if (threshold && !f.aboveThreshold && fill < threshold)
            next = std::min(next, production_.TimeOf(have + (threshold - fill + f.packet - 1) / f.packet));
        const uint32_t room = (slots - 1) * f.packet - fill;
        next = std::min(next, production_.TimeOf(have + room / f.packet + 1));
    }
    if (logic_.WaitsForBackplane())
        next = std::min(next, now + BoardLogic::kBackplaneLookUs);
    if (next == kNever || next <= now)
        alarm_.Cancel();
    else
        alarm_.ArmAt(next);
}

// ---- BAR 0 -----------------------------------------------------------------------------------------

uint32_t AvalonBoard::Bar0Read(uint32_t offset)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Advance();
    if (offset == kPending)
        return Pending();
    if (offset == kMask)
        return mask_;
    if (offset >= kSgdmaBase && offset < kSgdmaBase + kStreams * kSgdmaStride) {
        const Sgdma& s = sgdma_[(offset - kSgdmaBase) / kSgdmaStride];
        switch ((offset - kSgdmaBase) % kSgdmaStride) {
        case 0x00:
            return s.status;
        case 0x10:
            return s.control;
        case 0x20:
            return s.next;
        }
    }
    return 0;
}

void AvalonBoard::Bar0Write(uint32_t offset, uint32_t value)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Advance();
    if (offset == kMask) {
        mask_ = value;
        UpdateLine();
    } else if (offset >= kSgdmaBase && offset < kSgdmaBase + kStreams * kSgdmaStride) {
        const unsigned core = (offset - kSgdmaBase) / kSgdmaStride;
        Sgdma& s = sgdma_[core];
        switch ((offset - kSgdmaBase) % kSgdmaStride) {
        case 0x00:
            s.status &= ~(value & kChainDone);
            break;
        case 0x10: {
            const bool wasRunning = s.control & kRunBit;
            if (value & kClearIrq)
                s.irq = false;
            s.control = value & ~kClearIrq;
            if ((s.control & kRunBit) && !wasRunning)
                StartChain(core);
            else if (!(s.control & kRunBit))
                s.busy = false;
            UpdateLine();
            break;
        }
        case 0x20:
            s.next = value;
            break;
        }
    }
    Advance();
}

// ---- BAR 1 -----------------------------------------------------------------------------------------

uint32_t AvalonBoard::Bar1Read(uint32_t offset)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Advance();
    if (offset == BoardLogic::kSampleCounter)
        return static_cast<uint32_t>(production_.Count(scheduler_.nowMicroseconds()) - runBase_);
    if (offset == BoardLogic::kRevision)
        return flash_.Revision(logic_.Identity()).value_or(logic_.Revision());
    uint32_t value = 0;
    logic_.Read(offset, value);
    return value;
}

void AvalonBoard::Bar1Write(uint32_t offset, uint32_t value)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Advance();
    logic_.Write(offset, value);
    while (logic_.canFrames.Size()) {
        const FrameFifo::Frame frame = logic_.canFrames.Pop();
        Store(canRoute_, std::vector<uint8_t>(frame.begin(), frame.end()));
    }
    Advance();
}

// ---- BAR 2 -----------------------------------------------------------------------------------------

uint32_t AvalonBoard::Bar2Read(uint32_t offset)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Advance();
    const uint64_t now = scheduler_.nowMicroseconds();
    if (offset < kStreams * kFifoStride) {
        const FifoCtl& f = fifos_[offset / kFifoStride];
        switch (offset % kFifoStride) {
        case 0x00:
            return f.running ? 0x2u : 0x1u;
        case 0x04:
            return WritePointer(f);
        case 0x08:
            return f.control;
        case 0x0C:
            return f.read;
        case 0x10:
            return f.start;
        case 0x14:
            return f.end;
        case 0x18:
            return f.packet;
        }
        return 0;
    }
    switch (offset) {
    case kPio + 0x08:
        return pioMask_;
    case kPio + 0x0C:
        return pioEdges_;
    case kTimestampSelect:
        return timestampSelect_;
    case kUart + 0x08:
        return now >= trdyAt_ ? kTrdy : 0u;
    case kUart + 0x10:
        return uartDivisor_;
    }
    return 0;
}

void AvalonBoard::Bar2Write(uint32_t offset, uint32_t value)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Advance();
    const uint64_t now = scheduler_.nowMicroseconds();
    KeepAccess(bar2Writes_, offset, value);
    if (offset < kStreams * kFifoStride) {
        const unsigned i = offset / kFifoStride;
        FifoCtl& f = fifos_[i];
        switch (offset % kFifoStride) {
        case 0x08:
            f.control = value;
            if ((value & 1u) && !f.running && !f.starting && !f.startIgnored) {
                f.starting = true;
                f.startAt = now + kFifoStartUs;
            } else if (!(value & 1u) && !f.stopIgnored) {
                f.starting = false;
                f.running = false;
            }
            break;
        case 0x0C:
            f.read = value;
            Threshold(i);
            break;
        case 0x10:
            f.start = value;
            break;
        case 0x14:
            f.end = value;
            break;
        case 0x18:
            f.packet = value;
            break;
        }
    } else {
        switch (offset) {
        case kPio + 0x08:
            pioMask_ = value;
            UpdateLine();
            break;
        case kPio + 0x0C:
            pioEdges_ &= ~value;
            UpdateLine();
            break;
        case kTimestampSelect:
            timestampSelect_ = value;
            break;
        case kUart + 0x04:
            uartSent_.Add(static_cast<uint8_t>(value));
            trdyAt_ = transmitUs_ == kNever ? kNever : now + transmitUs_;
            break;
        case kUart + 0x10:
            uartDivisor_ = value;
            break;
        }
    }
    Advance();
}

} // namespace simpci
