// The simulated enclosure bridge: a PCI-to-PCI bridge of vendor 0x12D8
// (device 0xE110 or 0xE112) with a 256-byte configuration space and, behind
// configuration dword 0x70, a table of 128 16-bit words reached through a
// word-access command: the go bit (bit 0) stays set for a chosen latency on
// the bridge's clock, then a read returns the word in bits 16-31 and a write
// (bit 1) stores bits 16-31.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace simpci {

// The time base of the bridge: 100-ns ticks (the interrupt time).
class TickClock {
public:
    virtual ~TickClock() = default;
    virtual uint64_t nowTicks() const = 0;
};

class EnclosureBridge {
public:
    static constexpr uint16_t kVendor = 0x12D8;
    static constexpr uint32_t kConfigSize = 256;
    static constexpr uint32_t kIds = 0x00;
    static constexpr uint32_t kBusNumbers = 0x18;
    static constexpr uint32_t kWordAccess = 0x70;
    static constexpr unsigned kWords = 128;

    struct Faults {
        // The go bit never clears.
        bool goBitStuck = false;
        // Reads at this configuration offset move only two bytes.
        std::optional<uint32_t> shortReadAt;
        // The bridge's driver hands out a bus interface without its
        // GetBusData and SetBusData routines.
        bool noBusDataRoutines = false;

        static Faults GoBitStuck();
        static Faults ShortReadAt(uint32_t offset);
        static Faults NoBusData();
    };

    EnclosureBridge(uint16_t deviceId, const TickClock& clock);

    uint16_t DeviceId() const { return deviceId_; }
    // The first table word the enclosure record starts at: 0 on 0xE110, 52 on 0xE112.
    unsigned RecordFirstWord() const { return deviceId_ == 0xE112 ? 52u : 0u; }
    void SetBusNumbers(uint8_t primary, uint8_t secondary, uint8_t subordinate);
    uint8_t SecondaryBus() const;
    // Ticks the go bit stays set after a command.
    void SetGoLatency(uint64_t ticks);
    void SetFaults(const Faults& faults);
    Faults GetFaults() const;

    // Configuration accesses as the bus driver's GetBusData/SetBusData make
    // them: the bytes moved. Dword 0x00 is read-only.
    uint32_t ReadConfig(uint32_t offset, void* buffer, uint32_t length);
    uint32_t WriteConfig(uint32_t offset, const void* buffer, uint32_t length);

    uint16_t Word(unsigned index) const;
    void SetWord(unsigned index, uint16_t value);
    // The record image (its bytes from the record's first word on, up to
    // the table's end) into the table.
    void LoadRecord(const std::vector<uint8_t>& image);
    // The table's bytes from the record's first word on.
    std::vector<uint8_t> RecordBytes() const;
    // Every command written to dword 0x70, in order.
    std::vector<uint32_t> Commands() const;
    unsigned ConfigAccesses() const;

    // Runs at the start of every configuration access, outside the bridge's
    // lock (tests hold a request inside the bus with it).
    void SetAccessHook(std::function<void(uint32_t offset)> hook);

private:
    void RunHook(uint32_t offset);
    void Settle(); // completes a pending command whose latency has passed
    const TickClock& clock_;
    const uint16_t deviceId_;
    mutable std::mutex mutex_;
    uint8_t config_[kConfigSize] = {};
    uint16_t table_[kWords] = {};
    uint64_t latency_ = 0;
    uint64_t since_ = 0;
    bool pending_ = false;
    Faults faults_;
    std::vector<uint32_t> commands_;
    unsigned accesses_ = 0;
    std::function<void(uint32_t)> hook_;
};

} // namespace simpci
