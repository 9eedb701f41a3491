#pragma once
// Simulated 1-Wire parts: the I2C-to-1-Wire master (DS2482-800 style, up
// to eight 1-Wire channels) behind the I2C chip contract, the ROM layer of
// a 1-Wire slave, and the 1024-bit 1-Wire EEPROM (DS2431) in which TEDS
// live. Slaves are reached only while their master's lock is held.

#include "orvan_i2c_device_sim.h"
#include "orvan_ioctl.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace orvan_api_sim {

// Device status of a master byte sent without the stop its command needs.
constexpr int32_t kApiUnsupportedFunction = ApiUnsupportedFunction;

class IfOWDevice {
public:
    virtual ~IfOWDevice() = default;
    // True when the slave answers the reset with a presence pulse.
    virtual bool reset() = 0;
    virtual int32_t writeByte(uint8_t byte) = 0;
    virtual int32_t readByte(uint8_t& byte) = 0;
    // True when the slave's line is shorted (the master's reset reports it).
    virtual bool shorted() const { return false; }
};

// CRC-8 of the 1-Wire ROM (x^8 + x^5 + x^4 + 1, reflected 0x8C, initial 0).
uint8_t OneWireCrc8(const uint8_t* data, size_t size);
// One byte into the 1-Wire CRC-16 (x^16 + x^15 + x^2 + 1, reflected).
uint16_t OneWireCrc16(uint16_t crc, uint8_t byte);

namespace onewire {

// The ROM layer: Read ROM (0x33) sends family code, 48-bit serial number
// and CRC-8; Skip ROM (0xCC) selects the slave; then the chip model gets
// the function bytes.
class BaseDevice : public IfOWDevice {
public:
    BaseDevice(uint8_t familyCode, uint64_t serialNumber);

    bool reset() override;
    int32_t writeByte(uint8_t byte) override;
    int32_t readByte(uint8_t& byte) override;

    const std::array<uint8_t, 8>& rom() const { return m_rom; }
    // Unit-test knob: one ROM byte replaced (a wrong CRC stays wrong).
    void setRomByte(size_t index, uint8_t value) { m_rom.at(index) = value; }

protected:
    virtual int32_t writeFunctionByte(uint8_t byte) = 0;
    virtual int32_t readFunctionByte(uint8_t& byte) = 0;

private:
    int32_t m_romState = 0;  // 0 expecting a ROM command, 1 sending the ROM, 2 selected
    int32_t m_romIndex = -1;
    std::array<uint8_t, 8> m_rom{};
};

} // namespace onewire

namespace ds2431 {

class Device : public onewire::BaseDevice {
public:
    static constexpr uint8_t kFamilyCode = 0x2D;
    static constexpr size_t kMemorySize = 144;  // 0x00-0x7F data, 0x80-0x8F registers
    static constexpr size_t kDataSize = 128;

    explicit Device(uint64_t serialNumber) : BaseDevice(kFamilyCode, serialNumber) {}

    bool reset() override;
    // Copies min(length, 128 - offset) bytes into the data area, without
    // any protocol.
    void writeMemory(const uint8_t* data, size_t length, size_t offset);
    const std::array<uint8_t, kMemorySize>& memory() const { return m_memory; }

protected:
    int32_t writeFunctionByte(uint8_t byte) override;
    int32_t readFunctionByte(uint8_t& byte) override;

private:
    uint16_t target() const { return static_cast<uint16_t>(m_ta2 << 8 | m_ta1); }
    bool isProtected(uint16_t address) const;
    void add(uint8_t byte) { m_crc = OneWireCrc16(m_crc, byte); }

    int32_t m_function = 0;
    bool m_authorised = false;
    int32_t m_memoryIndex = -1;
    uint16_t m_crc = 0;
    uint8_t m_ta1 = 0;
    uint8_t m_ta2 = 0;
    uint8_t m_es = 0;
    unsigned m_position = 0;
    std::array<uint8_t, 8> m_scratchpad{};
    std::array<uint8_t, kMemorySize> m_memory{};
};

} // namespace ds2431

namespace ds2482 {

class Device : public orvan_api_sim::IfI2CDevice {
public:
    enum Register { Status, ReadData, ChannelSelection, Configuration };
    static constexpr uint8_t kBusy = 0x01;
    static constexpr uint8_t kPresence = 0x02;
    static constexpr uint8_t kShort = 0x04;
    static constexpr uint8_t kDeviceReset = 0x10;

    Device(uint8_t address, unsigned channelCount);

    pugi::xml_node describe(pugi::xml_node parent) override;
    // Address; Status 0x10, the other registers and the read pointer 0.
    bool setAddress(uint8_t address) override;
    uint8_t address() const override { return m_address; }
    int32_t write(uint8_t byte, bool start, bool stop) override;
    int32_t read(uint8_t& byte, bool start, bool stop) override;

    // Puts a slave on a 1-Wire channel; false for a channel that does not exist.
    bool setOWDevice(unsigned channel, std::shared_ptr<IfOWDevice> slave);
    std::shared_ptr<IfOWDevice> owDevice(unsigned channel) const;
    unsigned channelCount() const { return static_cast<unsigned>(m_channels.size()); }
    // Unit-test knobs: the busy bit never clears; after a 1-Wire reset only
    // this many status reads succeed (negative: all).
    void setStaysBusy(bool busy);
    void setStatusReadsAfterReset(int reads);

private:
    int32_t handleWrite(uint8_t byte, bool start, bool stop);
    int32_t command(uint8_t byte, bool stop);
    IfOWDevice* selected() const;
    void resetRegisters();

    mutable std::mutex m_lock;
    uint8_t m_address;
    std::vector<std::shared_ptr<IfOWDevice>> m_channels;
    // 0 address byte, 1 register read, 2 command, 3 channel, 4 read
    // pointer, 5 configuration, 6 1-Wire byte.
    uint32_t m_state = 0;
    std::array<uint8_t, 4> m_registers{};
    uint8_t m_readPointer = 0;
    bool m_staysBusy = false;
    int m_statusReadsAfterReset = -1;
    int m_statusReadsLeft = -1;
};

} // namespace ds2482

} // namespace orvan_api_sim
