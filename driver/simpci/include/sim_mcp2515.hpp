// The simulated CAN controllers of a board's BAR 1: four MCP2515 register
// files behind the SPI operation register "MRF_OPADR" at 0x6000 (bit 0 go /
// busy, bits 1-7 operation 0x00 read / 0x02 write / 0x0A reset, bits 8-14
// register, bit 15 + n chip select of controller n, bit 31 the controllers'
// reset line), the data register at 0x6004, the CAN control register at
// 0x6008 (bit n channel n on, bits 8+2n..9+2n its mode) and the channel
// registers at 0x600C + 4n.
//
// An operation takes effect at once and reads busy for a set time. CANSTAT
// follows a mode requested in CANCTRL after a set latency. A transmission
// request (TXB0CTRL bit 3) on a channel that is on loops the frame back as
// one received 32-byte frame into the board's asynchronous FIFO.
#pragma once

#include "simpci.hpp"

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace simpci {

// The board's asynchronous FIFO of raw 32-byte frames (CAN receive ring
// entries: Hdr, Ctrl, TimeStamp, the data last byte first, 12 reserved).
class FrameFifo {
public:
    using Frame = std::array<uint8_t, 32>;
    void Push(const Frame& frame) { frames_.push_back(frame); }
    size_t Size() const { return frames_.size(); }
    // The oldest frame, taken out (a zero frame when empty).
    Frame Pop();

private:
    std::deque<Frame> frames_;
};

class Mcp2515Set {
public:
    static constexpr uint32_t kOperation = 0x6000;
    static constexpr uint32_t kData = 0x6004;
    static constexpr uint32_t kControl = 0x6008;
    static constexpr uint32_t kChannelBase = 0x600C;
    static constexpr unsigned kControllers = 4;
    static constexpr uint64_t kNever = UINT64_MAX;

    // MCP2515 registers the model gives a meaning.
    static constexpr uint8_t kCanStat = 0x0E;
    static constexpr uint8_t kCanCtrl = 0x0F;
    static constexpr uint8_t kTxb0Ctrl = 0x30;

    Mcp2515Set(const Clock& clock, FrameFifo& fifo);

    // BAR 1 accesses; false for an offset that is not the set's.
    bool Read(uint32_t offset, uint32_t& value);
    bool Write(uint32_t offset, uint32_t value);

    // How long an operation reads busy (default 10 us; kNever: for ever).
    void SetOperationMicroseconds(uint64_t microseconds) { operationUs_ = microseconds; }
    // How long CANSTAT takes to follow CANCTRL (default 50 us); a controller
    // may be made never to change its mode.
    void SetModeLatency(uint64_t microseconds) { modeLatencyUs_ = microseconds; }
    void SetModeStuck(unsigned controller, bool stuck) { controllers_.at(controller).modeStuck = stuck; }
    // The SPI reset operation does nothing (only the reset line resets).
    void SetSpiResetIgnored(unsigned controller, bool ignored) { controllers_.at(controller).spiResetIgnored = ignored; }

    uint8_t Register(unsigned controller, uint8_t address) const { return controllers_.at(controller).regs[address & 0x7F]; }
    // The operating mode the controller is in now (CANSTAT bits 7-5).
    uint8_t Mode(unsigned controller);

    // What the driver did: every SPI operation and the operation register's writes.
    struct Operation {
        unsigned controller;
        uint8_t operation;
        uint8_t reg;
        uint8_t data; // written, or read
        bool operator==(const Operation&) const = default;
    };
    const std::vector<Operation>& Operations() const { return operations_; }
    // The register writes of one controller in order, as (register, value).
    std::vector<std::pair<uint8_t, uint8_t>> RegisterWrites(unsigned controller) const;
    struct OperationWrite {
        uint64_t at; // microseconds on the clock
        uint32_t value;
    };
    const std::vector<OperationWrite>& OperationWrites() const { return operationWrites_; }
    unsigned Polls() const { return polls_; }
    unsigned Accesses() const { return accesses_; }
    unsigned PinResets() const { return pinResets_; }
    void ClearLog();
    const std::vector<std::string>& ProtocolErrors() const { return protocolErrors_; }

private:
    struct Controller {
        std::array<uint8_t, 128> regs{};
        uint8_t mode = 4;      // CANSTAT bits 7-5
        uint8_t requested = 4; // CANCTRL bits 7-5
        uint64_t modeAt = 0;   // when CANSTAT follows
        bool modeStuck = false;
        bool spiResetIgnored = false;
    };

    void Reset(Controller& controller);
    void Operate(uint32_t word);
    void RegisterWritten(unsigned n, uint8_t reg, uint8_t value);
    void Loopback(unsigned n);

    const Clock& clock_;
    FrameFifo& fifo_;
    uint64_t operationUs_ = 10;
    uint64_t modeLatencyUs_ = 50;
    std::array<Controller, kControllers> controllers_{};
    uint32_t operationRegister_ = 0;
    uint64_t busyUntil_ = 0;
    uint32_t data_ = 0;
    uint32_t control_ = 0;
    std::array<uint32_t, kControllers> channel_{};

    std::vector<Operation> operations_;
    std::vector<OperationWrite> operationWrites_;
    unsigned polls_ = 0;
    unsigned accesses_ = 0;
    unsigned pinResets_ = 0;
    std::vector<std::string> protocolErrors_;
};

} // namespace simpci
