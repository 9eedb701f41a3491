/*
 * Simulates an I2C master that is driven through a clock register, a command window and a
 * read-back register. Words written to the window select or write inner controller registers, and
 * a write of inner register 4 runs a bus command against the chip found by bus and address.
 * Results are fetched by selecting an inner register and then reading the read-back register. A
 * chip sees its byte at once; only the status bits wait for the simulated clock. Misuse is noted
 * in protocolErrors_.
 */
#include "sim_i2c_wb.hpp"

#include "orvan_ioctl.h"
#include "sim_access_record.hpp"

#include <bit>
#include <cstdio>

namespace simpci {

namespace {
// The format must hold exactly one conversion that takes an unsigned int; text beyond 95
// characters is cut.
std::string Hex(const char* format, uint32_t value)
{
    char text[96];
    std::snprintf(text, sizeof text, format, value);
    return text;
}
} // namespace

// Returns false for a foreign offset, without counting an access or touching value.
bool I2cWishboneMaster::Read(uint32_t offset, uint32_t& value)
{
    switch (offset) {
    case kClockRegister:
        ++clockReads_;
        value = clockRegister_;
        break;
    case kReadback:
        ++readbackReads_;
        switch (selected_) {
        case 0:
            value = prescaleLow_;
            break;
        case 1:
            value = prescaleHigh_;
            break;
        case 2:
            value = control_;
            break;
        case 3:
            value = receive_;
            break;
        case 4:
            // Reading the status can itself move a transfer from in progress to done.
            value = Status();
            break;
        default:
            value = 0;
            break;
        }
        break;
    case kCommandWindow:
        value = 0;
        break;
    default:
        return false;
    }
    ++accesses_;
    return true;
}

bool I2cWishboneMaster::Write(uint32_t offset, uint32_t value)
{
    switch (offset) {
    case kClockRegister: {
        KeepAccess(clockWrites_, value);
        clockRegister_ = value;
        // Bits 15 to 27 select the bus by position, and the lowest set bit wins: 0x10000 gives
        // bits = 2 and so bus 1. With none set the bus stays as it was.
        const uint32_t bits = (value >> 15) & 0x1FFFu;
        if (bits) {
            if (busy_)
                protocolErrors_.push_back(Hex("clock source 0x%x selected during a transaction", value));
            bus_ = static_cast<uint32_t>(std::countr_zero(bits));
        }
        break;
    }
    case kCommandWindow:
        WindowWord(value);
        break;
    case kReadback:
        protocolErrors_.push_back("write to the read-back register");
        break;
    default:
        return false;
    }
    ++accesses_;
    return true;
}

void I2cWishboneMaster::AddChip(uint32_t bus, uint8_t address, std::shared_ptr<orvan_api_sim::IfI2CDevice> chip)
{
    chips_[{bus, address}] = std::move(chip);
}

void I2cWishboneMaster::ClearLog()
{
    commandWords_.clear();
    clockWrites_.clear();
    clockReads_ = 0;
    readbackReads_ = 0;
    accesses_ = 0;
    protocolErrors_.clear();
    events_.clear();
}

// A register write takes two words: one with cycle 7, then the same low 16 bits with cycle 0.
// Example: 0x70490 writes 0x90 (start and write) to register 4, and 0x00490 closes it. The write
// takes effect with the first word.
void I2cWishboneMaster::WindowWord(uint32_t word)
{
    KeepAccess(commandWords_, word);
    const uint32_t cycle = (word >> 16) & 0x7u;
    const uint32_t rest = word & 0xFFFFu;
    if (word & ~0x7FFFFu)
        protocolErrors_.push_back(Hex("command word 0x%x has bits above the cycle", word));
    if (pending_) {
        pending_ = false;
        if (cycle == 0 && rest == pendingWrite_)
            return; // the write cycle's closing word
        // The mismatch is recorded, and the word is then still handled as a cycle in its own
        // right.
        protocolErrors_.push_back(Hex("write cycle of 0x%x not followed by its word", pendingWrite_));
    }
    switch (cycle) {
    case 7:
        pending_ = true;
        pendingWrite_ = rest;
        WriteRegister((rest >> 8) & 0x7u, static_cast<uint8_t>(rest & 0xFFu));
        break;
    case 6:
        // Only the selection is kept here; the value is fetched when the read-back register is
        // read. 0x60300 selects the receive byte.
        selected_ = (rest >> 8) & 0x7u;
        break;
    case 0:
        break; // no cycle
    default:
        protocolErrors_.push_back(Hex("unknown cycle in command word 0x%x", word));
        break;
    }
}

// Indexes 3 and 4 differ by direction: written, they are the transmit byte and the command; read
// back, they are the receive byte and the status.
void I2cWishboneMaster::WriteRegister(uint32_t reg, uint8_t value)
{
    switch (reg) {
    case 0:
        prescaleLow_ = value;
        break;
    case 1:
        prescaleHigh_ = value;
        break;
    case 2:
        control_ = value;
        break;
    case 3:
        transmit_ = value;
        break;
    case 4:
        Command(value);
        break;
    default:
        protocolErrors_.push_back(Hex("write of controller register %u", reg));
        break;
    }
}

// Uses up one occurrence of the armed fault if it is the one asked for. A check for another kind
// consumes nothing, so the order of the checks in Command does not matter.
bool I2cWishboneMaster::TakeFault(Fault fault)
{
    if (fault_ != fault || faultCount_ == 0)
        return false;
    if (--faultCount_ == 0)
        fault_ = Fault::None;
    return true;
}

void I2cWishboneMaster::Command(uint8_t command)
{
    if (!(control_ & 0x80)) {
        protocolErrors_.push_back(Hex("command 0x%x with the core disabled", command));
        return;
    }
    const bool start = command & 0x80;
    const bool stop = command & 0x40;
    const bool read = command & 0x20;
    const bool write = command & 0x10;
    const bool nack = command & 0x08;

    arbitrationLost_ = false;
    done_ = false;
    inProgress_ = true;
    doneAt_ = transferUs_ == kNever ? kNever : clock_.nowMicroseconds() + transferUs_;
    // The byte is still exchanged with the chip; only the completion never shows in the status.
    if ((read || write) && TakeFault(Fault::NeverCompletes))
        doneAt_ = kNever;
    // Arbitration is lost before any byte moves: the chip sees nothing, no event is logged, and
    // the bus is released.
    if ((read || write) && TakeFault(Fault::ArbitrationLost)) {
        arbitrationLost_ = true;
        busy_ = false;
        current_.reset();
        return;
    }
    if (start) {
        busy_ = true;
        KeepAccess(events_, Event{Event::Start, bus_, static_cast<uint8_t>(transmit_ >> 1), transmit_});
    }
    if (write) {
        // The chip is looked up only on a start with a write, from the address byte without its
        // lowest bit: 0x44 gives 0x22. Later bytes go to the same chip until a stop or a lost
        // arbitration.
        if (start) {
            currentAddress_ = static_cast<uint8_t>(transmit_ >> 1);
            const auto it = chips_.find({bus_, currentAddress_});
            current_ = it == chips_.end() ? nullptr : it->second;
        }
        bool acked = false;
        // With this fault the byte does not reach the chip at all.
        if (!TakeFault(Fault::NoAck))
            acked = current_ ? current_->write(transmit_, start, stop) == ApiSuccess : absentChipsAnswer_;
        noAck_ = !acked;
        KeepAccess(events_, Event{Event::WriteByte, bus_, currentAddress_, transmit_});
    } else if (read) {
        uint8_t byte = current_ || !absentChipsAnswer_ ? 0xFF : 0; // an idle bus reads ones
        if (current_ && current_->read(byte, false, stop) != ApiSuccess)
            byte = 0xFF;
        receive_ = byte;
        // After a read the status shows the acknowledge bit that the master itself sent.
        noAck_ = nack;
        KeepAccess(events_, Event{Event::ReadByte, bus_, currentAddress_, byte});
    }
    if (stop) {
        busy_ = false;
        current_.reset();
        KeepAccess(events_, Event{Event::Stop, bus_, currentAddress_, 0});
    }
}

// No timer ends a transfer: the first status read at or after doneAt_ does, and done_ then stays
// set until the next command.
uint8_t I2cWishboneMaster::Status()
{
    if (inProgress_ && doneAt_ != kNever && clock_.nowMicroseconds() >= doneAt_) {
        inProgress_ = false;
        done_ = true;
    }
    return static_cast<uint8_t>((noAck_ ? kNoAck : 0) | (busy_ ? kBusy : 0) |
                                (arbitrationLost_ ? kArbitrationLost : 0) | (inProgress_ ? kInProgress : 0) |
                                (done_ ? kDone : 0));
}

} // namespace simpci
