#pragma once
// Simulated I2C chips of a board besides the clock synthesiser: the
// four-channel multiplexer (PCA9546), the 24-bit I/O expander (TCA6424), the
// 128-step digital potentiometer (TPL0401A) and the serial EEPROM with
// 16-bit addressing (24LCxx). Each serialises its
// operations with its own lock; a multiplexer holds its lock while the chip
// behind it runs.

#include "orvan_i2c_device_sim.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace orvan_api_sim {

namespace pca9546 {

class Device : public orvan_api_sim::IfI2CDevice {
public:
    explicit Device(uint8_t address) : m_address(address) {}

    pugi::xml_node describe(pugi::xml_node parent) override;
    // Address, control register 0, idle.
    bool setAddress(uint8_t address) override;
    uint8_t address() const override { return m_address; }
    int32_t write(uint8_t byte, bool start, bool stop) override;
    int32_t read(uint8_t& byte, bool start, bool stop) override;

    // The chip behind channel n (0..3); false for another channel.
    bool setChannelDevice(unsigned channel, std::shared_ptr<IfI2CDevice> device);
    uint8_t controlRegister() const;

private:
    enum class State { Idle, Writing, Reading, Forwarding };
    // The chip of the lowest enabled channel; null with no channel enabled
    // or none behind it. Throws std::out_of_range for channels 4 to 7.
    IfI2CDevice* forwardTarget() const;

    mutable std::mutex m_lock;
    uint8_t m_address;
    uint8_t m_control = 0;
    State m_state = State::Idle;
    std::array<std::shared_ptr<IfI2CDevice>, 4> m_channels;
};

} // namespace pca9546

namespace tca6424 {

enum Group { Input, Output, PolarityInversion, Configuration, kGroupCount };

class Device : public orvan_api_sim::IfI2CDevice {
public:
    explicit Device(uint8_t address) : m_address(address) {}

    pugi::xml_node describe(pugi::xml_node parent) override;
    // Address; Output and Configuration ports 0xFF, polarity 0; the Input
    // ports and the access modes keep their values; idle.
    bool setAddress(uint8_t address) override;
    uint8_t address() const override { return m_address; }
    int32_t write(uint8_t byte, bool start, bool stop) override;
    int32_t read(uint8_t& byte, bool start, bool stop) override;

    uint8_t port(Group group, unsigned port) const;

private:
    enum class State { Idle, Writing, Reading };
    struct RegisterGroup {
        std::array<uint8_t, 3> ports{};
        bool autoIncrement = true;
        unsigned position = 0;
        uint8_t& next();
    };

    void handleWrite(uint8_t byte, bool start, bool stop);
    void handleRead(uint8_t& byte, bool start, bool stop);

    mutable std::mutex m_lock;
    uint8_t m_address;
    std::array<RegisterGroup, kGroupCount> m_groups{};
    State m_state = State::Idle;
    std::optional<unsigned> m_group;  // the group selected by the command byte
};

// A TCA6424 that tells its whole output word (port 0 in bits 0-7) once a
// write to its output ports has set all three, or at the stop of a shorter
// one; writes to the other registers tell nothing.
// The simulated front ends follow the words the device API writes this way.
class ObservedDevice : public orvan_api_sim::IfI2CDevice {
public:
    using Observer = std::function<void(uint32_t word)>;
    ObservedDevice(uint8_t address, Observer written) : m_chip(address), m_written(std::move(written)) {}

    pugi::xml_node describe(pugi::xml_node parent) override { return m_chip.describe(parent); }
    bool setAddress(uint8_t address) override { return m_chip.setAddress(address); }
    uint8_t address() const override { return m_chip.address(); }
    int32_t write(uint8_t byte, bool start, bool stop) override;
    int32_t read(uint8_t& byte, bool start, bool stop) override;

    uint8_t port(Group group, unsigned port) const { return m_chip.port(group, port); }

private:
    Device m_chip;
    Observer m_written;
    unsigned m_bytes = 0;
    uint8_t m_command = 0;
};

} // namespace tca6424

namespace tpl0401a {

// One register, the wiper (7 bits, 0..127), behind command byte 0x00. A
// write transaction is the address byte, the command byte and one data
// byte, whose bit 7 is not stored; a read transaction (after the command
// byte and a repeated start, or on its own) reads the wiper. Any other
// command byte and a second data byte are refused. The wiper powers up at
// mid-scale (0x40).
class Device : public orvan_api_sim::IfI2CDevice {
public:
    static constexpr uint8_t kPowerUpWiper = 0x40;

    explicit Device(uint8_t address) : m_address(address) {}

    pugi::xml_node describe(pugi::xml_node parent) override;
    // Address, the wiper at mid-scale, idle.
    bool setAddress(uint8_t address) override;
    uint8_t address() const override { return m_address; }
    int32_t write(uint8_t byte, bool start, bool stop) override;
    int32_t read(uint8_t& byte, bool start, bool stop) override;

    uint8_t wiper() const;

private:
    enum class State { Idle, Command, Data, Written, Reading };

    mutable std::mutex m_lock;
    uint8_t m_address;
    uint8_t m_wiper = kPowerUpWiper;
    State m_state = State::Idle;
};

} // namespace tpl0401a

} // namespace orvan_api_sim

// The serial EEPROM: 32-byte pages, a write wraps inside its page; addresses
// beyond the memory fold back onto it.
class I2CDevice_24LCXX : public orvan_api_sim::IfI2CDevice {
public:
    static constexpr uint32_t kPageSize = 32;

    explicit I2CDevice_24LCXX(uint8_t address) : m_address(address) {}

    pugi::xml_node describe(pugi::xml_node parent) override;
    // Address; expecting an address byte; memory address 0.
    bool setAddress(uint8_t address) override;
    uint8_t address() const override { return m_address; }
    int32_t write(uint8_t byte, bool start, bool stop) override;
    int32_t read(uint8_t& byte, bool start, bool stop) override;

    // A zero-filled memory of size bytes in place of the old one; false
    // without change for 0.
    bool setMemorySize(uint32_t size);
    uint32_t memorySize() const;
    // A copy of the byte at an offset of the memory (0 outside it).
    uint8_t peek(uint32_t offset) const;
    // A copy of the whole memory (empty without memory).
    std::vector<uint8_t> contents() const;
    // The memory takes the given bytes; false without change unless they
    // are exactly as many as the memory holds.
    bool loadContents(const std::vector<uint8_t>& bytes);
    // The same without copying: the memory as it is now, and the memory
    // taking an image of that kind. Both sides then share the bytes until
    // the chip's next write, which copies them first.
    class Contents;
    using Image = std::shared_ptr<const Contents>;
    Image sharedContents() const;
    bool shareContents(Image image);

private:
    std::vector<uint8_t> contentsLocked() const;
    uint32_t reduce(uint32_t address) const;
    void loadPage(uint32_t pageStart);
    void storePage();
    int32_t refuse();

    mutable std::mutex m_lock;
    uint8_t m_address;
    uint32_t m_state = 0;  // 0 address byte, 1 high byte, 2 low byte, 3 address set, 4 data
    uint32_t m_current = 0;
    // The memory's bytes, shared read-only with images handed out or taken
    // in until the first write, which makes them the chip's own.
    class Bytes {
    public:
        size_t size() const;
        uint8_t at(uint32_t offset) const;
        void read(uint32_t offset, uint8_t* out, uint32_t count) const;
        void write(uint32_t offset, const uint8_t* in, uint32_t count);
        void assign(size_t count, uint8_t value);
        Image share() const { return m_bytes; }
        void take(Image image);

    private:
        Image m_bytes;
        bool m_own = false;  // made by this chip, so not const
    };
    Bytes m_memory;
    std::array<uint8_t, kPageSize> m_page{};
    std::optional<uint32_t> m_pageStart;  // the page the buffer holds
};

// A memory's bytes in blocks of kBlockSize: a block that was never written
// other than with the fill the memory was made with is not held and reads
// as that fill. The memory of a board is mostly blank; its written streams
// take a few blocks.
class I2CDevice_24LCXX::Contents {
public:
    static constexpr uint32_t kBlockSize = 1024;

    Contents(uint32_t size, uint8_t fill);
    // A copy holds the same blocks, each its own.
    Contents(const Contents& other);
    Contents& operator=(const Contents&) = delete;

    uint32_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    // The byte at offset < size().
    uint8_t at(uint32_t offset) const;
    // count bytes from offset; offset + count <= size().
    void read(uint32_t offset, uint8_t* out, uint32_t count) const;
    void write(uint32_t offset, const uint8_t* in, uint32_t count);
    // The blocks held, for the tests of the sparse memory.
    size_t heldBlocks() const;

private:
    uint32_t m_size;
    uint8_t m_fill;
    std::vector<std::unique_ptr<uint8_t[]>> m_blocks;
};
