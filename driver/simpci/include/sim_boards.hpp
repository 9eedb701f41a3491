// The register-level simulated PCI boards of the two board generations, for
// the driver's user-space OS layer: their DMA engines write through the
// host's bus memory (the simulated IOMMU) into the locked pages, and their
// interrupt line is up while a source is pending and enabled.
//
// Both boards share the board logic of BAR 1 (BoardLogic): identity at 0x00
// and revision at 0x04, the reset register at 0x08, a scratch register at
// 0x10, the run register at 0x18 (bit 0 starts the production of sample
// packets), the wishbone I2C master and the four CAN controllers (whose
// transmissions loop back as received frames). Each board has its
// configuration flash (sim_config_flash.hpp): a legacy board's behind BAR 1
// (0x0C, 0x10 and 0x14 are its registers there), an avalon board's as BAR 3;
// the revision register reports the configuration the flash holds. Sample
// packets carry their scan counter in word 0 and the word index with the
// counter's low 24 bits in every further word, so a reader can check order
// and loss.
//
// Time is the host's: virtual in tests (alarms fire when the test moves the
// clock), real in the threaded executor. Each board serialises its
// registers, its alarms and its engines with one mutex.
#pragma once

#include "cy22150_sim.h"
#include "sim_config_flash.hpp"
#include "sim_front_end.hpp"
#include "sim_gps_receiver.hpp"
#include "sim_i2c_wb.hpp"
#include "sim_mcp2515.hpp"
#include "simpci.hpp"

#include <array>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace simpci {

// Packets at a rate while on, counted in whole packets.
class PacketClock {
public:
    void SetRate(uint64_t packetsPerSecond, uint64_t now);
    uint64_t Rate() const { return rate_; }
    void On(uint64_t now);
    void Off(uint64_t now);
    bool IsOn() const { return on_; }
    // Packets produced up to now.
    uint64_t Count(uint64_t now) const;
    // When the count-th packet will exist (UINT64_MAX when off or never).
    uint64_t TimeOf(uint64_t count) const;
    // Stops at count packets (the board could keep no more).
    void Hold(uint64_t count);

private:
    uint64_t rate_ = 0;
    bool on_ = false;
    uint64_t since_ = 0; // when the current run began
    uint64_t base_ = 0;  // packets before it
};

// The bytes [offset, offset + length) of sample packet index of the given size.
void PacketBytes(uint64_t index, uint32_t packetSize, uint32_t offset, uint8_t* out, uint32_t length);
// The word a reader expects at word w of packet index.
uint32_t PacketWord(uint64_t index, uint32_t w);
// The whole packets index, index + 1, ..., count of them back to back, as
// PacketBytes gives them. With streaming, the stores bypass the caches where
// out allows it (bytes a DMA writes to host memory that nobody reads soon);
// the caller then ends with StoreFence before anybody is told of them.
void PacketRun(uint64_t index, uint32_t packetSize, uint32_t count, uint8_t* out, bool streaming);
// Makes the streaming stores before it visible before any store after it.
void StoreFence();

// The start line of the boards of one back panel: a board that starts by
// the software start drives it; an armed board whose start source is a
// trigger line (codes 0-7) starts on the edge, when it next looks (its next
// register access or alarm: an armed board looks every
// BoardLogic::kBackplaneLookUs). Counted, so that each board sees every edge
// once and no board's lock is taken by another.
//
// Each board's clock runs ahead of the host's by the waits passed on it
// (BoardClock), so board times do not compare: given the clock the boards'
// clocks share, the edge's time is taken on it, and each board places the
// edge that long before its own now. Without one, every board runs on the
// same clock and the edge keeps the driving board's time.
class Backplane {
public:
    Backplane() = default;
    explicit Backplane(const Clock& common) : common_(&common) {}
    // now: the driving board's time.
    void Edge(uint64_t now)
    {
        at_.store(common_ ? common_->nowMicroseconds() : now, std::memory_order_release);
        edges_.fetch_add(1, std::memory_order_acq_rel);
    }
    uint64_t Edges() const { return edges_.load(std::memory_order_acquire); }
    // The last edge's time on the clock of a board whose time is now (not
    // after now).
    uint64_t LastEdgeAt(uint64_t now) const
    {
        const uint64_t at = at_.load(std::memory_order_acquire);
        if (!common_)
            return std::min(now, at);
        const uint64_t common = common_->nowMicroseconds();
        const uint64_t ago = common > at ? common - at : 0;
        return now > ago ? now - ago : 0;
    }

private:
    const Clock* common_ = nullptr;
    std::atomic<uint64_t> edges_{0};
    std::atomic<uint64_t> at_{0};
};

// The board logic behind BAR 1, shared by both generations.
class BoardLogic {
public:
    static constexpr uint32_t kIdentity = 0x00;
    static constexpr uint32_t kRevision = 0x04;
    static constexpr uint32_t kRun = 0x30; // the simulation's own run switch (tests): no register the device API uses
    static constexpr uint32_t kScratch = 0x10;
    static constexpr uint32_t kRunBit = 0x1;
    static constexpr uint32_t kLength = 0x8000;
    // The acquisition logic the device API drives: the routing register
    // (start source in bits 8-11) and the acquisition control register
    // (sync enable 0x100, forced start 0x200, state in bits 24-26: 0 idle,
    // 1 armed, 3 running). Sync enable arms an idle board; a routing write
    // with the start source 0x0C (the software start), or the forced bit,
    // starts an armed one;
    // clearing sync enable, or a reset write with bit 8, makes it idle.
    static constexpr uint32_t kAcqRouting = 0x78;
    static constexpr uint32_t kAcqControl = 0x7C;
    static constexpr uint32_t kSyncEnable = 0x100;
    static constexpr uint32_t kForcedStart = 0x200;
    static constexpr uint32_t kAcqResetBit = 0x100;
    static constexpr uint32_t kSoftwareStart = 0xC;
    // The channel registers that say what a legacy board's scan holds, as
    // the device API writes them: ADC enable (bits 0-7, one 32-bit word
    // each: a channel, or a pair of 16-bit channels), the counters' input
    // selects (bit 26 the counter's word, bit 27 its sub-counter's), the
    // board counter's select (same bits) and the digital bus enable (bits 0
    // and 1, one word per bus of 32 lines).
    static constexpr uint32_t kAdcEnable = 0x8C;
    static constexpr uint32_t kAdcEnableWords = 0xFF;
    static constexpr uint32_t kCounterSelect = 0x4000; // + 4n
    static constexpr unsigned kCounters = 8;
    static constexpr uint32_t kBoardCounterSelect = 0x60;
    static constexpr uint32_t kCounterUsed = 1u << 26;
    static constexpr uint32_t kSubCounterUsed = 1u << 27;
    static constexpr uint32_t kDigitalBusEnable = 0x40A0;

    // The sample clock as the device API programs it: the clock
    // synthesiser (a CY22150 on clock line 9, address 0x69, from a
    // 12.8 MHz reference; its LCLK1 output), the source divider (low 16
    // bits of 0x84) and the converter word (0x144, or 0xFC on the first
    // generation: the over-clock field in bits 24-30, twice its value plus
    // one, and the skipper in bits 0-23, one scan in skipper + 1).
    static constexpr uint32_t kClockBus = 9;
    static constexpr uint8_t kClockAddress = 0x69;
    static constexpr uint32_t kClockReferenceHz = 12800000;
    static constexpr uint32_t kSourceDivider = 0x84;
    static constexpr uint32_t kConverter = 0x144;
    static constexpr uint32_t kConverterFirstGeneration = 0xFC;
    static constexpr uint32_t kConverterReset = 0x100000;

    BoardLogic(const Clock& clock, uint32_t identity, uint32_t revision);
    // Scans per second of the programmed sample clock; 0 while the
    // synthesiser's output is off or the converter takes no clock of it
    // (an external or back-panel clock).
    uint64_t ProgrammedScanRate() const;
    // The back panel's start line this board drives and follows (none:
    // it starts by its own start source only).
    void AttachBackplane(std::shared_ptr<Backplane> backplane);
    // An armed board waiting for a trigger line starts when the back panel
    // has seen a start since it armed; the boards call it as time passes.
    // When the run started so: the edge's time (not after now), else now.
    uint64_t FollowBackplane(uint64_t now);
    // Armed and waiting for a trigger line of the back panel: the board
    // looks for the edge every kBackplaneLookUs (its alarm), so that it
    // starts its run and its transfers without a register access.
    bool WaitsForBackplane() const;
    static constexpr uint64_t kBackplaneLookUs = 2000;
    // The scans of the current run (the board counts them from its start).
    static constexpr uint32_t kSampleCounter = 0x18;

    // BAR 1 accesses not claimed by the model; false for an unknown offset.
    bool Read(uint32_t offset, uint32_t& value);
    bool Write(uint32_t offset, uint32_t value);
    // Samples flow while the run bit is on or the acquisition runs.
    bool Running() const { return (run_ & kRunBit) || acqState_ == AcqState::Running; }
    // The identity register's value (a board model's code).
    // The model's analog front end follows it (FrontEnd::ModelOf).
    void SetIdentity(uint32_t identity);
    uint32_t Identity() const { return identity_; }
    // The revision of the configuration the board was built with: what the
    // revision register reads while its flash holds none of the board's.
    void SetRevision(uint32_t revision) { revision_ = revision; }
    uint32_t Revision() const { return revision_; }
    // The bytes of one scan of a legacy board as its channel registers say:
    // four for each enabled ADC word, used counter, sub-counter, board
    // counter word and digital bus.
    uint32_t LegacyScanBytes() const;
    // The scan's samples follow the avalon layout (0x8C and 0x90, packed)
    // rather than the legacy one (ADC enable words).
    void UseAvalonLayout();

    ResetRegister reset;
    I2cWishboneMaster i2c;
    FrameFifo canFrames; // the CAN controllers' loop-back
    Mcp2515Set can;
    std::shared_ptr<orvan_api_sim::IfI2CDevice> eeprom;    // bus 10 ("SCL_EEP"), address 0x50, 32 KiB
    std::shared_ptr<orvan_api_sim::IfI2CDevice> conEeprom; // bus 12 ("SCL_CON"), address 0x50, 4 KiB
    std::shared_ptr<orvan_api_sim::cy22150::Device> sampleClock;
    // The temperature sensors at room temperature: an LM73 of the base board
    // (bus 11, address 0x49) and one of the connector panel (bus 12, 0x49),
    // and the TMP112 of the models that carry one instead of the base
    // board's LM73 (bus 2, address 0x48); a model reads the one it has.
    static constexpr double kRoomCelsius = 25.0;
    // What the analog inputs read on the calibration bus (sim_front_end.hpp).
    FrontEnd frontEnd;

private:
    enum class AcqState : uint32_t { Idle = 0, Armed = 1, Running = 3 };
    void UpdateAcquisition(bool routingWritten);
    uint32_t* ChannelRegister(uint32_t offset); // null for another offset
    void UpdateFrontEndLayout();
    bool avalonLayout_ = false;

    uint32_t identity_;
    uint32_t revision_;
    uint32_t run_ = 0;
    uint32_t scratch_ = 0;
    uint32_t routing_ = 0;
    uint32_t acqControl_ = 0;
    AcqState acqState_ = AcqState::Idle;
    uint32_t adcEnable_ = 0;
    std::array<uint32_t, kCounters> counterSelect_{};
    uint32_t boardCounterSelect_ = 0;
    uint32_t digitalBusEnable_ = 0;
    uint32_t sourceDivider_ = 0;
    uint32_t converter_[2] = {0, 0}; // 0x144, 0xFC
    std::shared_ptr<Backplane> backplane_;
    uint64_t backplaneSeen_ = 0; // the back panel's edges when this board armed
    const Clock& clock_;
};

// The raw 8-byte frame of one received UART byte: the byte and a 24-bit time
// count in word 0, the stamp of the chosen time base in word 1.
std::vector<uint8_t> UartRawFrame(uint8_t byte, uint64_t microseconds, uint32_t counterSelect);

// What a board's UART has sent, as its far end has it: bounded as a real
// receive buffer is, the newest kCapacity bytes; older ones are dropped
// and counted. (Not guarded: the board's mutex covers it.)
class UartSentBytes {
public:
    static constexpr size_t kCapacity = 4096;
    void Add(uint8_t byte);
    std::vector<uint8_t> Bytes() const { return {bytes_.begin(), bytes_.end()}; }
    uint64_t Dropped() const { return dropped_; }

private:
    std::deque<uint8_t> bytes_;
    uint64_t dropped_ = 0;
};

// ---- Legacy ---------------------------------------------------------------------------------

class LegacyBoard {
public:
    static constexpr uint16_t kDeviceId = 0x0006;
    // BAR 0.
    static constexpr uint32_t kCsr = 0x000;
    static constexpr uint32_t kBytesReady0 = 0x024;
    static constexpr uint32_t kBytesReady1 = 0x028;
    static constexpr uint32_t kIntCsr = 0x100;
    static constexpr uint32_t kIntPr = 0x104;
    static constexpr uint32_t kHandshake = 0x208;
    static constexpr uint32_t kTable0 = 0x400;
    static constexpr uint32_t kTable1 = 0x800;
    static constexpr uint32_t kDescriptors = 128;
    // BAR 1.
    static constexpr uint32_t kUartControl = 0xC0;
    static constexpr uint32_t kUartTx = 0xC4;
    static constexpr uint64_t kNever = UINT64_MAX;

    LegacyBoard(Scheduler& scheduler, const BusMemory& bus);
    ~LegacyBoard();
    LegacyBoard(const LegacyBoard&) = delete;
    LegacyBoard& operator=(const LegacyBoard&) = delete;

    Device Pci();
    std::shared_ptr<InterruptLine> Line() const { return line_; }
    BoardLogic& Logic() { return logic_; }

    // Sample production of engine 0's stream: packets at a rate while the
    // board runs. Their size is fixed (SetPacketSize, at least 4 bytes;
    // 64 until set) or follows the channel registers: at each start of a
    // run the board takes BoardLogic::LegacyScanBytes (at least 4 bytes, the
    // scan counter's word). A new size starts the stream afresh at the
    // board's count; bytes of the old size not yet taken are dropped and
    // logged in Faults() (the driver resets the engine before each run, so
    // none are left then).
    void SetPacketSize(uint32_t bytes);
    void FollowChannelRegisters();
    uint32_t PacketSize() const;
    void SetRate(uint64_t packetsPerSecond);
    // Each run takes the rate of the sample clock the device API programmed
    // (BoardLogic::ProgrammedScanRate); the rate of SetRate stays where the
    // converter takes no clock of the synthesiser. Off until asked.
    void FollowSampleClock();
    // Sample memory of each engine (engine 0 default 8 MiB, engine 1 64 KiB);
    // more than that raises sdr_bf.
    void SetCapacity(unsigned engine, uint32_t bytes);
    // Frames for engine 1's stream (CAN loop-back and UART bytes go there).
    void PushFrame(const std::vector<uint8_t>& frame);
    // UART bytes received (as raw frames while the UART is enabled).
    void UartReceive(const std::vector<uint8_t>& bytes);
    // A GPS receiver behind the UART: it hears what the board sends and
    // its answers and sentences are received while the UART is enabled.
    void AttachGpsReceiver(std::shared_ptr<GpsReceiver> receiver);

    // Faults and timings.
    void SetRequestMicroseconds(uint64_t microseconds); // CSR start/stop take this long (kNever: never)
    void SetTransmitMicroseconds(uint64_t microseconds); // UART transmit FIFO empties after this (kNever)
    void InjectSdrBf(unsigned engine);
    void OverrideBytesReady(unsigned engine, uint32_t value); // the register reads value (until cleared)
    void ClearBytesReadyOverride(unsigned engine);

    // What happened.
    struct CsrWrite {
        uint64_t at;
        uint32_t value;
    };
    std::vector<CsrWrite> CsrWrites() const;
    std::vector<std::pair<uint32_t, uint32_t>> Bar0Writes() const; // (offset, value) of 0x100..0x208
    uint64_t PacketsProduced();
    uint64_t BytesDelivered(unsigned engine) const;
    // The newest bytes the UART sent (UartSentBytes::kCapacity at most),
    // and how many older ones were dropped.
    std::vector<uint8_t> UartSent() const;
    uint64_t UartSentDropped() const;
    std::vector<std::string> Faults() const;
    // The bytes programmed into the configuration flash since its last erase.
    std::vector<uint8_t> Flash() const;

private:
    struct Engine {
        bool on = false;
        uint64_t requestAt[2] = {0, 0}; // start, stop request taken then
        bool request[2] = {false, false};
        std::vector<std::pair<uint32_t, uint32_t>> descs; // (bus address, length) of the chain running
        uint32_t total = 0;
        uint32_t done = 0;
        bool chain = false;
        uint64_t delivered = 0;
        uint32_t capacity = 0;
        bool overflow = false;
        bool bytesOverride = false;
        uint32_t bytesOverrideValue = 0;
    };

    uint32_t Bar0Read(uint32_t offset);
    void Bar0Write(uint32_t offset, uint32_t value);
    uint32_t Bar1Read(uint32_t offset);
    void Bar1Write(uint32_t offset, uint32_t value);
    void Advance();          // with the mutex: time, requests, production, engines
    void Take(Engine& e, unsigned n, uint64_t now);
    void RunEngine(unsigned n);
    uint64_t Ready(unsigned n, uint64_t now) const;
    void CopyStream(unsigned n, uint64_t from, uint32_t length, uint64_t bus);
    void Raise(uint32_t intprBits);
    void UpdateLine();
    void Schedule(uint64_t now);
    void ChangePacketSize(uint32_t bytes, uint64_t now);

    Scheduler& scheduler_;
    const BusMemory& bus_;
    mutable std::recursive_mutex mutex_;
    BoardLogic logic_;
    std::shared_ptr<InterruptLine> line_ = std::make_shared<InterruptLine>();
    BoardStepAlarm alarm_{scheduler_, mutex_, [this] { Advance(); }};
    std::array<uint32_t, 0x1000 / 4> bar0_{};
    std::array<Engine, 2> engines_{};
    uint32_t csr_ = 0;
    uint32_t intpr_ = 0;
    uint64_t handshakeAt_ = 0;
    uint64_t requestUs_ = 20;
    // engine 0's stream
    uint32_t packetSize_ = 64;
    bool followRegisters_ = false;
    PacketClock production_;
    bool followClock_ = false;
    uint64_t fixedRate_ = 0; // the rate of SetRate
    uint64_t runBase_ = 0;   // packets before the current run
    void FollowProgrammedRate(uint64_t now); // with the mutex
    bool wasRunning_ = false;
    uint64_t consumed0_ = 0; // stream bytes taken by engine 0
    // engine 1's stream
    std::deque<uint8_t> frames_;
    // UART
    uint32_t uartControl_ = 0;
    uint64_t txEmptyAt_ = 0;
    uint64_t transmitUs_ = 100;
    UartSentBytes uartSent_;
    std::shared_ptr<GpsReceiver> gps_;
    LegacyConfigFlash flash_;
    void DeliverUart(const std::vector<uint8_t>& bytes, uint64_t now);
    std::vector<CsrWrite> csrWrites_;
    std::vector<std::pair<uint32_t, uint32_t>> bar0Writes_;
    std::vector<std::string> faults_;
};

// ---- Avalon --------------------------------------------------------------------------------

class AvalonBoard {
public:
    static constexpr uint16_t kDeviceId = 0x0DE4;
    static constexpr unsigned kStreams = 3;
    // BAR 0.
    static constexpr uint32_t kPending = 0x40;
    static constexpr uint32_t kMask = 0x50;
    static constexpr uint32_t kSgdmaBase = 0x4040;
    // BAR 2.
    static constexpr uint32_t kPio = 0x100;
    static constexpr uint32_t kUart = 0x140;
    static constexpr uint32_t kTimestampSelect = 0xC0;
    static constexpr uint64_t kNever = UINT64_MAX;

    AvalonBoard(Scheduler& scheduler, const BusMemory& bus);
    ~AvalonBoard();
    AvalonBoard(const AvalonBoard&) = delete;
    AvalonBoard& operator=(const AvalonBoard&) = delete;

    Device Pci();
    std::shared_ptr<InterruptLine> Line() const { return line_; }
    BoardLogic& Logic() { return logic_; }

    // Sample packets into the sync FIFO at a rate while the run bit is on
    // (the packet size is the FIFO's register 0x18).
    void SetRate(uint64_t packetsPerSecond);
    // As LegacyBoard::FollowSampleClock.
    void FollowSampleClock();
    // The SGDMA cores copy this many bytes per second (0: at once).
    void SetDmaBandwidth(uint64_t bytesPerSecond);
    // Frames for an asynchronous FIFO (1 = async#0, 2 = async#1); the CAN
    // loop-back goes to async#0, UART bytes to async#1 unless routed.
    void PushFrame(unsigned fifo, const std::vector<uint8_t>& frame);
    void RouteCan(unsigned fifo);
    void RouteUart(unsigned fifo);
    void UartReceive(const std::vector<uint8_t>& bytes);

    // Faults.
    void SetFifoStartIgnored(unsigned fifo, bool ignored); // start never acknowledged
    void SetFifoStopIgnored(unsigned fifo, bool ignored);
    void InjectOverflow(unsigned fifo);
    void SetTransmitMicroseconds(uint64_t microseconds); // TRDY comes back after this (kNever)

    // What happened.
    // length bytes of the configuration flash from offset on.
    std::vector<uint8_t> Flash(uint32_t offset, uint32_t length) const;
    unsigned FlashErases() const;
    std::vector<uint8_t> UartSent() const; // as LegacyBoard::UartSent
    uint64_t UartSentDropped() const;
    uint32_t UartDivisor() const;
    uint64_t PacketsProduced();
    struct FifoState {
        bool running;
        bool overflow;
        uint32_t start, end, packet, threshold, read, write;
        uint64_t written;
    };
    FifoState Fifo(unsigned fifo);
    std::vector<std::pair<uint32_t, uint32_t>> Bar2Writes() const; // (offset, value)
    std::vector<std::string> Faults() const;

private:
    struct FifoCtl {
        uint32_t control = 0;
        uint32_t read = 0;
        uint32_t start = 0;
        uint32_t end = 0;
        uint32_t packet = 0;
        bool running = false;
        bool overflow = false;
        bool startIgnored = false;
        bool stopIgnored = false;
        uint64_t startAt = 0; // the start request is taken then
        bool starting = false;
        uint64_t written = 0; // packets since start
        uint64_t base = 0;    // production count at start (sync)
        std::vector<uint8_t> memory; // async windows
        std::deque<std::vector<uint8_t>> queue;
        bool aboveThreshold = false;
    };
    struct Sgdma {
        uint32_t status = 0;
        uint32_t control = 0;
        uint32_t next = 0;
        bool irq = false;
        bool busy = false;
        uint64_t doneAt = 0;
    };

    uint32_t Bar0Read(uint32_t offset);
    void Bar0Write(uint32_t offset, uint32_t value);
    uint32_t Bar1Read(uint32_t offset);
    void Bar1Write(uint32_t offset, uint32_t value);
    uint32_t Bar2Read(uint32_t offset);
    void Bar2Write(uint32_t offset, uint32_t value);
    void Advance();
    uint32_t RingEnd(const FifoCtl& f) const;
    uint32_t Slots(const FifoCtl& f) const;
    uint32_t WritePointer(const FifoCtl& f) const;
    uint32_t Fill(const FifoCtl& f) const;
    void Produce(unsigned i, uint64_t now);
    void Store(unsigned i, const std::vector<uint8_t>& frame);
    void Threshold(unsigned i);
    void Overflow(unsigned i);
    void ReadBoard(unsigned fifoIndex, uint32_t address, uint8_t* out, uint32_t length);
    void StartChain(unsigned core);
    void Edge(uint32_t bits);
    uint32_t Pending() const; // the collector's sources
    void UpdateLine();
    void Schedule(uint64_t now);
    int FifoOf(uint32_t address) const;

    Scheduler& scheduler_;
    const BusMemory& bus_;
    mutable std::recursive_mutex mutex_;
    BoardLogic logic_;
    std::shared_ptr<InterruptLine> line_ = std::make_shared<InterruptLine>();
    BoardStepAlarm alarm_{scheduler_, mutex_, [this] { Advance(); }};
    std::array<FifoCtl, kStreams> fifos_{};
    std::array<Sgdma, kStreams> sgdma_{};
    uint32_t mask_ = 0;
    uint32_t pioMask_ = 0;
    uint32_t pioEdges_ = 0;
    std::vector<uint8_t> scratch_; // a DMA write that crosses unmapped or separate pages
    PacketClock production_;
    bool followClock_ = false;
    uint64_t fixedRate_ = 0; // the rate of SetRate
    uint64_t runBase_ = 0;   // packets before the current run
    void FollowProgrammedRate(uint64_t now); // with the mutex
    bool wasRunning_ = false;
    uint64_t bandwidth_ = 400000000;
    unsigned canRoute_ = 1;
    unsigned uartRoute_ = 2;
    // UART core and the time-stamp selector
    uint32_t uartDivisor_ = 0;
    uint32_t timestampSelect_ = 0;
    uint64_t trdyAt_ = 0;
    uint64_t transmitUs_ = 100;
    UartSentBytes uartSent_;
    AvalonConfigFlash flash_;
    std::vector<std::pair<uint32_t, uint32_t>> bar2Writes_;
    std::vector<std::string> faults_;
};

} // namespace simpci
