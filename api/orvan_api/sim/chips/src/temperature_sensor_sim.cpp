/*
 * Simulates a TMP112 or LM73 temperature sensor on the I2C bus. After a start byte, write takes a
 * pointer byte and then register data, while read delivers the pointed register high byte first.
 * Both share m_pointer, which persists between transfers, and m_byte, the position within the
 * 16-bit word. Register 0 is computed from the caller's temperature whenever it is read; the other
 * three are stored.
 */
#include "temperature_sensor_sim.h"

#include "orvan_ioctl.h"

#include <cmath>
#include <string>

namespace orvan_api_sim::temperature {

namespace {

// The configuration register after power-up.
uint16_t PowerUpConfiguration(Kind kind) { return kind == Kind::TMP112 ? 0x60A0 : 0x0040; }

} // namespace

// TMP112 counts steps of 0.0625 degrees in the top 12 bits: 25 gives 400, so 0x1900, and -25 gives
// 0xE700 in two's complement. The other kind uses about 128 counts per degree, rounded half away
// from zero: 25 gives 0x0C80.
uint16_t Word(Kind kind, double celsius)
{
    if (kind == Kind::TMP112) {
        const long steps = std::lround(celsius / 0.0625);
        return static_cast<uint16_t>((static_cast<uint32_t>(steps) & 0xFFFu) << 4);
    }
    const auto word = static_cast<int32_t>(celsius * 128.0 * 65535.0 / 65536.0 + (celsius < 0 ? -0.5 : 0.5));
    return static_cast<uint16_t>(word);
}

// Keeps the pointer, not the value, so the temperature must outlive the device and later changes
// show in reads. Null reads as 0 degrees.
Device::Device(uint8_t address, Kind kind, const double* celsius) : m_address(address), m_kind(kind), m_celsius(celsius)
{
    setAddress(address);
}

pugi::xml_node Device::describe(pugi::xml_node parent)
{
    if (!parent)
        return pugi::xml_node();
    std::lock_guard<std::mutex> lock(m_lock);
    pugi::xml_node device = parent.append_child("Device");
    i2c_sim::AddAttribute(device, "Type", m_kind == Kind::TMP112 ? "TMP112" : "LM73");
    i2c_sim::AddAttribute(device, "Address", i2c_sim::HexAddress(m_address));
    i2c_sim::AppendText(device, "Celsius", std::to_string(m_celsius ? *m_celsius : 0.0));
    return device;
}

// Also puts the registers and transfer state back to power-up, discarding earlier writes.
bool Device::setAddress(uint8_t address)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_address = address;
    m_registers = {0, PowerUpConfiguration(m_kind), 0, 0};
    m_pointer = 0;
    m_pointerNext = false;
    m_byte = 0;
    return true;
}

int32_t Device::write(uint8_t byte, bool start, bool)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (start) {
        // The address byte: a write goes on with the pointer, a read reads
        // the pointed register from its high byte.
        m_pointerNext = (byte & 1) == 0;
        m_byte = 0;
        return ApiSuccess;
    }
    if (m_pointerNext) {
        m_pointer = byte & 3u;
        m_pointerNext = false;
        m_byte = 0;
        return ApiSuccess;
    }
    // The temperature register is read-only.
    if (m_pointer != 0 && m_byte < 2) {
        // The high byte comes first: 0x12 then 0x34 turn 0x60A0 into 0x12A0, then 0x1234. Further
        // bytes change nothing.
        uint16_t& value = m_registers[m_pointer];
        value = m_byte == 0 ? static_cast<uint16_t>((value & 0x00FF) | (byte << 8))
                            : static_cast<uint16_t>((value & 0xFF00) | byte);
    }
    ++m_byte;
    return ApiSuccess;
}

int32_t Device::read(uint8_t& byte, bool start, bool)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (start)
        m_byte = 0;
    const uint16_t value = valueLocked(m_pointer);
    // The pointer does not advance, so a third byte is the high byte again.
    byte = m_byte % 2 == 0 ? static_cast<uint8_t>(value >> 8) : static_cast<uint8_t>(value & 0xFF);
    ++m_byte;
    return ApiSuccess;
}

uint16_t Device::registerValue(unsigned pointer) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return valueLocked(pointer & 3u);
}

// The caller must hold m_lock; read already does, so it calls this instead of registerValue, which
// would lock again.
uint16_t Device::valueLocked(unsigned pointer) const
{
    return pointer == 0 ? Word(m_kind, m_celsius ? *m_celsius : 0.0) : m_registers[pointer];
}

} // namespace orvan_api_sim::temperature
