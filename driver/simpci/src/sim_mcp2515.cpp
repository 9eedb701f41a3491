#include "sim_mcp2515.hpp"
#include "sim_access_record.hpp"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

namespace simpci {

namespace {
constexpr uint32_t kGo = 0x1;
constexpr uint32_t kResetLine = 0x80000000u;
constexpr uint8_t kOpRead = 0x00;
constexpr uint8_t kOpWrite = 0x02;
constexpr uint8_t kOpReset = 0x0A;

void PutWord(FrameFifo::Frame& frame, size_t at, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        frame[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
} // namespace

FrameFifo::Frame FrameFifo::Pop()
{
    Frame frame{};
    if (!frames_.empty()) {
        frame = frames_.front();
        frames_.pop_front();
    }
    return frame;
}

Mcp2515Set::Mcp2515Set(const Clock& clock, FrameFifo& fifo) : clock_(clock), fifo_(fifo)
{
    for (Controller& controller : controllers_)
        Reset(controller);
}

void Mcp2515Set::Reset(Controller& controller)
{
    controller.regs.fill(0);
    controller.regs[kCanCtrl] = 0x87; // configuration mode requested, clock out
    controller.regs[kCanStat] = 0x80;
    controller.mode = 4;
    controller.requested = 4;
    controller.modeAt = 0;
}

uint8_t Mcp2515Set::Mode(unsigned n)
{
    Controller& controller = controllers_.at(n);
    if (!controller.modeStuck && clock_.nowMicroseconds() >= controller.modeAt)
        controller.mode = controller.requested;
    return controller.mode;
}

std::vector<std::pair<uint8_t, uint8_t>> Mcp2515Set::RegisterWrites(unsigned controller) const
{
    std::vector<std::pair<uint8_t, uint8_t>> writes;
    for (const Operation& op : operations_)
        if (op.controller == controller && op.operation == kOpWrite)
            writes.emplace_back(op.reg, op.data);
    return writes;
}

void Mcp2515Set::ClearLog()
{
    operations_.clear();
    operationWrites_.clear();
    polls_ = 0;
    accesses_ = 0;
    pinResets_ = 0;
    protocolErrors_.clear();
}

bool Mcp2515Set::Read(uint32_t offset, uint32_t& value)
{
    if (offset == kOperation) {
        ++polls_;
        const bool busy = busyUntil_ == kNever || clock_.nowMicroseconds() < busyUntil_;
        value = (operationRegister_ & ~kGo) | (busy ? kGo : 0);
    } else if (offset == kData) {
        value = data_;
    } else if (offset == kControl) {
        value = control_;
    } else if (offset >= kChannelBase && offset < kChannelBase + 4 * kControllers && offset % 4 == 0) {
        value = channel_[(offset - kChannelBase) / 4];
    } else {
        return false;
    }
    ++accesses_;
    return true;
}

bool Mcp2515Set::Write(uint32_t offset, uint32_t value)
{
    if (offset == kOperation) {
        KeepAccess(operationWrites_, OperationWrite{clock_.nowMicroseconds(), value});
        if (value & kResetLine) {
            ++pinResets_;
            for (Controller& controller : controllers_)
                Reset(controller);
        }
        if (value & kGo) {
            if (busyUntil_ == kNever || clock_.nowMicroseconds() < busyUntil_)
                protocolErrors_.push_back("operation started while the last one is busy");
            Operate(value);
        }
        operationRegister_ = value;
    } else if (offset == kData) {
        data_ = value;
    } else if (offset == kControl) {
        control_ = value;
    } else if (offset >= kChannelBase && offset < kChannelBase + 4 * kControllers && offset % 4 == 0) {
        channel_[(offset - kChannelBase) / 4] = value;
    } else {
        return false;
    }
    ++accesses_;
    return true;
}

void Mcp2515Set::Operate(uint32_t word)
{
    const uint8_t operation = static_cast<uint8_t>(word & 0xFE);
    const uint8_t reg = static_cast<uint8_t>((word >> 8) & 0x7F);
    const uint32_t selects = (word >> 15) & 0xFu;
    char text[96];
    if (std::popcount(selects) != 1) {
        std::snprintf(text, sizeof text, "operation 0x%x selects %d controllers", word, std::popcount(selects));
        protocolErrors_.push_back(text);
        return;
    }
    const unsigned n = static_cast<unsigned>(std::countr_zero(selects));
    Controller& controller = controllers_[n];
    busyUntil_ = operationUs_ == kNever ? kNever : clock_.nowMicroseconds() + operationUs_;
    switch (operation) {
    case kOpRead: {
        uint8_t byte = controller.regs[reg];
        if (reg == kCanStat)
            byte = static_cast<uint8_t>((Mode(n) << 5) | (byte & 0x1F));
        data_ = byte;
        KeepAccess(operations_, Operation{n, operation, reg, byte});
        break;
    }
    case kOpWrite: {
        const uint8_t byte = static_cast<uint8_t>(data_ & 0xFF);
        controller.regs[reg] = byte;
        KeepAccess(operations_, Operation{n, operation, reg, byte});
        RegisterWritten(n, reg, byte);
        break;
    }
    case kOpReset:
        KeepAccess(operations_, Operation{n, operation, reg, 0});
        if (!controller.spiResetIgnored)
            Reset(controller);
        break;
    default:
        std::snprintf(text, sizeof text, "unknown operation 0x%x", operation);
        protocolErrors_.push_back(text);
        break;
    }
}

void Mcp2515Set::RegisterWritten(unsigned n, uint8_t reg, uint8_t value)
{
    Controller& controller = controllers_[n];
    if (reg == kCanCtrl) {
        (void)Mode(n);
        controller.requested = static_cast<uint8_t>(value >> 5);
        controller.modeAt = clock_.nowMicroseconds() + modeLatencyUs_;
    } else if (reg == kTxb0Ctrl && (value & 0x08) && (control_ & (1u << n))) {
        Loopback(n);
    }
}

// The frame of transmit buffer 0 as the board logic would receive it back.
void Mcp2515Set::Loopback(unsigned n)
{
    const auto& regs = controllers_[n].regs;
    const uint32_t sid = (uint32_t{regs[0x31]} << 3) | (regs[0x32] >> 5);
    const bool extended = regs[0x32] & 0x08;
    const uint32_t eid = ((uint32_t{regs[0x32]} & 3u) << 16) | (uint32_t{regs[0x33]} << 8) | regs[0x34];
    const uint8_t dlc = regs[0x35];
    const uint32_t length = std::min<uint32_t>(dlc & 0x0F, 8);
    uint32_t hdr = (sid << 18) | (extended ? (0x40000000u | eid) : 0);
    if (dlc & 0x40)
        hdr |= 0x20000000u;
    FrameFifo::Frame frame{};
    PutWord(frame, 0, hdr);
    PutWord(frame, 4, (1u << (28 + n)) | (length << 24));
    PutWord(frame, 8, static_cast<uint32_t>(clock_.nowMicroseconds()));
    for (uint32_t i = 0; i < length; ++i)
        frame[12 + length - 1 - i] = regs[0x36 + i]; // last byte first
    fifo_.Push(frame);
}

} // namespace simpci
