#pragma once
// Further simulated 1-Wire slaves of sensor TEDS lines: the paged EEPROMs
// with a 2-byte address and a scratchpad (DS2433, DS28EC20, the read-only
// DS2432, and the DS2431's geometry with unit-test knobs), the DS2430A with
// its application register, the DS2406 with its two switches, a chip of an
// unknown family, a shorted line, and the switch that routes a bridge's
// 1-Wire line to the sensor of the channel the board's expanders select.
// Like every slave they are reached only while their master's lock is held.

#include "onewire_sim.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orvan_api_sim {

namespace onewire {

// A chip of a family no TEDS layout knows: it answers the ROM commands and
// refuses every function byte.
class UnknownDevice : public BaseDevice {
public:
    UnknownDevice(uint8_t familyCode, uint64_t serialNumber) : BaseDevice(familyCode, serialNumber) {}

protected:
    int32_t writeFunctionByte(uint8_t) override { return ApiFailed; }
    int32_t readFunctionByte(uint8_t&) override { return ApiFailed; }
};

// A line shorted to ground: no presence pulse, the master sees the short.
class ShortedLine : public IfOWDevice {
public:
    bool reset() override { return false; }
    int32_t writeByte(uint8_t) override { return ApiFailed; }
    int32_t readByte(uint8_t& byte) override
    {
        byte = 0;
        return ApiFailed;
    }
    bool shorted() const override { return true; }
};

// One 1-Wire line to several sensor lines: the selection function names the
// line connected now (none: nothing answers).
class LineSwitch : public IfOWDevice {
public:
    using Selection = std::function<std::optional<unsigned>()>;
    LineSwitch(unsigned lines, Selection selection) : m_sensors(lines), m_selection(std::move(selection)) {}

    bool reset() override;
    int32_t writeByte(uint8_t byte) override;
    int32_t readByte(uint8_t& byte) override;
    bool shorted() const override;

    // False for a line that does not exist.
    bool setSensor(unsigned line, std::shared_ptr<IfOWDevice> sensor);
    std::shared_ptr<IfOWDevice> sensor(unsigned line) const;

private:
    IfOWDevice* connected() const;

    std::vector<std::shared_ptr<IfOWDevice>> m_sensors;
    Selection m_selection;
};

} // namespace onewire

// Paged 1-Wire EEPROM with a 2-byte target address: Write Scratchpad (0x0F,
// with the inverted CRC-16 after a full scratchpad), Read Scratchpad (0xAA),
// Copy Scratchpad (0x55 with TA1, TA2, E/S; 0xAA when copied) and Read
// Memory (0xF0). A read-only chip answers only Read Memory.
namespace ds2433 {

class Device : public onewire::BaseDevice {
public:
    Device(uint8_t familyCode, uint64_t serialNumber, size_t memoryBytes, unsigned scratchpadBytes, bool writable);

    bool reset() override;
    void writeMemory(const uint8_t* data, size_t length, size_t offset);
    const std::vector<uint8_t>& memory() const { return m_memory; }

    // Unit-test knobs: the CRC-16 after a scratchpad write comes wrong; a
    // copy is refused and answered 0xFF.
    void setWrongScratchpadCrc(bool wrong) { m_wrongCrc = wrong; }
    void setCopyRefused(bool refused) { m_copyRefused = refused; }
    // The function bytes received since construction, in order.
    const std::vector<uint8_t>& functionBytes() const { return m_received; }

protected:
    int32_t writeFunctionByte(uint8_t byte) override;
    int32_t readFunctionByte(uint8_t& byte) override;

private:
    uint16_t target() const { return static_cast<uint16_t>(m_ta2 << 8 | m_ta1); }
    uint8_t mask() const { return static_cast<uint8_t>(m_scratchpad.size() - 1); }
    void add(uint8_t byte) { m_crc = OneWireCrc16(m_crc, byte); }

    bool m_writable;
    int32_t m_function = 0;
    size_t m_memoryIndex = 0;
    uint16_t m_crc = 0;
    uint8_t m_ta1 = 0;
    uint8_t m_ta2 = 0;
    uint8_t m_es = 0;
    unsigned m_position = 0;
    bool m_wrongCrc = false;
    bool m_copyRefused = false;
    std::vector<uint8_t> m_scratchpad;
    std::vector<uint8_t> m_memory;
    std::vector<uint8_t> m_received;
};

// The chips of the TEDS layouts with this protocol.
std::shared_ptr<Device> MakeDS2431(uint64_t serialNumber);    // 0x2D, 128 bytes, 8-byte scratchpad
std::shared_ptr<Device> MakeDS2433(uint64_t serialNumber);    // 0x23, 512 bytes, 32-byte scratchpad
std::shared_ptr<Device> MakeDS28EC20(uint64_t serialNumber);  // 0x43, 2560 bytes, 32-byte scratchpad
std::shared_ptr<Device> MakeDS2432(uint64_t serialNumber);    // 0x33, 128 bytes, read only

} // namespace ds2433

// 256-bit EEPROM with a 32-byte scratchpad and 1-byte addresses, and the
// 64-bit application register: 0x0F / 0xAA / 0x55 + 0xA5 (scratchpad),
// 0xF0 (read memory), 0x66 + 0x00 (status: 0xFF unlocked, 0xFC locked),
// 0x99 (write the register while unlocked), 0xC3 (read it), 0x5A + 0xA5
// (copy and lock).
namespace ds2430a {

class Device : public onewire::BaseDevice {
public:
    static constexpr uint8_t kFamilyCode = 0x14;
    explicit Device(uint64_t serialNumber) : BaseDevice(kFamilyCode, serialNumber) {}

    bool reset() override;
    const std::array<uint8_t, 32>& memory() const { return m_memory; }
    const std::array<uint8_t, 8>& applicationRegister() const { return m_register; }
    bool locked() const { return m_locked; }
    // Fills the register and locks it, without any protocol.
    void lockRegister(const std::array<uint8_t, 8>& bytes);

protected:
    int32_t writeFunctionByte(uint8_t byte) override;
    int32_t readFunctionByte(uint8_t& byte) override;

private:
    int32_t m_function = 0;
    uint8_t m_address = 0;
    bool m_locked = false;
    std::array<uint8_t, 32> m_scratchpad{};
    std::array<uint8_t, 32> m_memory{};
    std::array<uint8_t, 8> m_register{};
};

} // namespace ds2430a

// Addressable switch with 1024 bits of memory: a 1-byte scratchpad at a
// 2-byte address (0x0F with CRC-16, 0xAA, 0x55 + TA1, TA2, E/S), Read
// Memory (0xF0), Write Status (0x55 0x07 0x00 and the status byte, then the
// CRC-16) and Channel Access (0xF5 and two control bytes, then the channel
// info byte). Bits 5 and 6 of the status byte are the switches A and B; the
// info byte's low nibble is 0x5 for A and 0xA for B.
namespace ds2406 {

class Device : public onewire::BaseDevice {
public:
    static constexpr uint8_t kFamilyCode = 0x12;
    explicit Device(uint64_t serialNumber) : BaseDevice(kFamilyCode, serialNumber) {}

    bool reset() override;
    uint8_t status() const { return m_status; }
    const std::array<uint8_t, 128>& memory() const { return m_memory; }
    void writeMemory(const uint8_t* data, size_t length, size_t offset);
    // Unit-test knob: the info byte answered instead of the switches' one.
    void setInfoByte(std::optional<uint8_t> info) { m_info = info; }

protected:
    int32_t writeFunctionByte(uint8_t byte) override;
    int32_t readFunctionByte(uint8_t& byte) override;

private:
    int32_t m_function = 0;
    uint16_t m_crc = 0;
    uint8_t m_ta1 = 0;
    uint8_t m_ta2 = 0;
    uint8_t m_es = 0;
    uint8_t m_scratchpad = 0;
    std::array<uint8_t, 3> m_bytes{};  // the bytes after 0x55
    unsigned m_count = 0;
    size_t m_memoryIndex = 0;
    uint8_t m_status = 0x9B;           // both switches off
    std::array<uint8_t, 128> m_memory{};
    std::optional<uint8_t> m_info;
};

} // namespace ds2406

} // namespace orvan_api_sim
