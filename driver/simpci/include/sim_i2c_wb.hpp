// The simulated wishbone I2C master of a board's BAR 1: the clock-source
// register at 0x50 (0x8000 << n selects bus n), the command window at 0x54
// and the read-back register at 0x58.
//
// The command window carries bits 0-7 data, 8-10 register, 16-18 cycle: a
// write cycle (0x7....) writes a controller register and must be followed by
// the same word without cycle bits; a read cycle (0x6....) selects the
// register that 0x58 then shows. Controller registers: 0/1 prescale, 2
// control (0x80 core enable), 3 transmit / receive, 4 command / status.
//
// A command reaches the chips at once (start, byte, read and stop events,
// to the chip at (bus, 7-bit address)); its status shows the transfer in
// progress until a set number of microseconds has passed on the clock.
#pragma once

#include "orvan_i2c_device_sim.h"
#include "simpci.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace simpci {

class I2cWishboneMaster {
public:
    static constexpr uint32_t kClockRegister = 0x50;
    static constexpr uint32_t kCommandWindow = 0x54;
    static constexpr uint32_t kReadback = 0x58;
    static constexpr uint64_t kNever = UINT64_MAX;

    // Status bits.
    static constexpr uint8_t kNoAck = 0x80;
    static constexpr uint8_t kBusy = 0x40;
    static constexpr uint8_t kArbitrationLost = 0x20;
    static constexpr uint8_t kInProgress = 0x02;
    static constexpr uint8_t kDone = 0x01;

    explicit I2cWishboneMaster(const Clock& clock) : clock_(clock) {}

    // BAR 1 accesses; false for an offset that is not the master's.
    bool Read(uint32_t offset, uint32_t& value);
    bool Write(uint32_t offset, uint32_t value);

    // A chip on bus (clock source number) at its 7-bit address.
    void AddChip(uint32_t bus, uint8_t address, std::shared_ptr<orvan_api_sim::IfI2CDevice> chip);

    // Whether a chip that is not there answers like one that is: writes
    // acknowledged, reads of 0 (default off: no acknowledge, reads of ones).
    // The device API's own board simulator answers so, and the open of a
    // board model touches chips of its hardware that no simulated chip
    // stands for.
    void SetAbsentChipsAnswer(bool answer) { absentChipsAnswer_ = answer; }

    // The time each transfer takes (default 20 us; kNever: it never ends).
    void SetTransferMicroseconds(uint64_t microseconds) { transferUs_ = microseconds; }

    // Faults of the next count byte transfers.
    enum class Fault { None, NoAck, ArbitrationLost, NeverCompletes };
    void InjectFault(Fault fault, unsigned count = 1)
    {
        fault_ = fault;
        faultCount_ = count;
    }

    // What the driver did.
    const std::vector<uint32_t>& CommandWords() const { return commandWords_; }
    const std::vector<uint32_t>& ClockWrites() const { return clockWrites_; }
    unsigned ClockReads() const { return clockReads_; }
    unsigned ReadbackReads() const { return readbackReads_; }
    unsigned Accesses() const { return accesses_; }
    void ClearLog();
    // Window misuse (a write cycle not followed by its word, unknown cycles).
    const std::vector<std::string>& ProtocolErrors() const { return protocolErrors_; }

    struct Event {
        enum Kind { Start, WriteByte, ReadByte, Stop } kind;
        uint32_t bus;
        uint8_t address; // 7-bit
        uint8_t byte;
        bool operator==(const Event&) const = default;
    };
    const std::vector<Event>& Events() const { return events_; }

    // The selected bus (clock source number), the controller registers.
    uint32_t Bus() const { return bus_; }
    uint8_t Prescale() const { return static_cast<uint8_t>(prescaleLow_); }
    uint8_t PrescaleHigh() const { return static_cast<uint8_t>(prescaleHigh_); }
    uint8_t Control() const { return control_; }
    bool BusBusy() const { return busy_; }

private:
    bool absentChipsAnswer_ = false;
    void WindowWord(uint32_t word);
    void WriteRegister(uint32_t reg, uint8_t value);
    void Command(uint8_t command);
    uint8_t Status();
    bool TakeFault(Fault fault);

    const Clock& clock_;
    uint64_t transferUs_ = 20;
    Fault fault_ = Fault::None;
    unsigned faultCount_ = 0;

    uint32_t clockRegister_ = 0;
    uint32_t bus_ = 0;
    uint32_t pendingWrite_ = 0;
    bool pending_ = false;
    uint32_t selected_ = 0;

    uint32_t prescaleLow_ = 0xFF;
    uint32_t prescaleHigh_ = 0xFF;
    uint8_t control_ = 0;
    uint8_t transmit_ = 0;
    uint8_t receive_ = 0;
    bool busy_ = false;
    bool noAck_ = false;
    bool arbitrationLost_ = false;
    bool inProgress_ = false;
    bool done_ = false;
    uint64_t doneAt_ = 0;
    std::shared_ptr<orvan_api_sim::IfI2CDevice> current_; // the chip of the open transaction
    uint8_t currentAddress_ = 0;

    std::map<std::pair<uint32_t, uint8_t>, std::shared_ptr<orvan_api_sim::IfI2CDevice>> chips_;
    std::vector<uint32_t> commandWords_;
    std::vector<uint32_t> clockWrites_;
    unsigned clockReads_ = 0;
    unsigned readbackReads_ = 0;
    unsigned accesses_ = 0;
    std::vector<std::string> protocolErrors_;
    std::vector<Event> events_;
};

} // namespace simpci
