/*
 * Simulates an I2C port expander with one or two 8-bit ports, byte by byte as the bus delivers
 * them. The registers lie in four groups of Ports entries: input, output, polarity and
 * configuration. A start byte handed to write picks the direction through m_state: 1 awaits the
 * register number, 2 takes data, 3 lets read deliver bytes. The register pointer outlives a stop
 * or new start, so a read is prepared by first writing the register number.
 */
#include "pca95xx_sim.h"

#include "orvan_ioctl.h"

namespace orvan_api_sim::pca95xx {

template <unsigned Ports>
bool Device<Ports>::setAddress(uint8_t address)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_address = address;
    for (unsigned port = 0; port < Ports; ++port) {
        m_registers[1 * Ports + port] = 0xFF;  // output
        m_registers[2 * Ports + port] = 0x00;  // polarity
        m_registers[3 * Ports + port] = 0xFF;  // configuration: input
    }
    m_pointer = 0;
    m_state = 0;
    return true;
}

// Takes no lock, so the caller must hold m_lock. An input register is computed, not stored: pins
// configured as outputs (bit 0) show the output latch, the others the outside level, then polarity
// inverts. Output 0xF0, configuration 0x0F, pins 0x05 and polarity 0x01 give 0xF5, then 0xF4.
template <unsigned Ports>
uint8_t Device<Ports>::registerValue(unsigned index) const
{
    if (index >= Ports)
        return m_registers[index];
    const uint8_t output = m_registers[Ports + index];
    const uint8_t inputs = m_registers[3 * Ports + index];
    const auto pins = static_cast<uint8_t>(m_pins >> (8 * index));
    return static_cast<uint8_t>(((output & ~inputs) | (pins & inputs)) ^ m_registers[2 * Ports + index]);
}

// With two ports the pointer toggles within its register pair, 2 to 3 and back to 2, so successive
// bytes serve both ports in turn.
template <unsigned Ports>
unsigned Device<Ports>::next(unsigned index) const
{
    return Ports == 1 ? index : (index ^ 1u);
}

template <unsigned Ports>
int32_t Device<Ports>::write(uint8_t byte, bool start, bool stop)
{
    std::lock_guard<std::mutex> lock(m_lock);
    int32_t status = ApiSuccess;
    if (start) {
        if (((byte >> 1) & 0x7F) != m_address) {
            status = ApiFailed;
            m_state = 0;
        } else {
            m_state = (byte & 1) ? 3 : 1;
        }
    } else if (m_state == 1) {
        if (byte >= 4 * Ports) {
            status = ApiFailed;
            m_state = 0;
        } else {
            m_pointer = byte;
            m_state = 2;
        }
    } else if (m_state == 2) {
        // A byte for an input register is dropped but still succeeds and moves the pointer.
        if (m_pointer >= Ports)  // the input registers are read only
            m_registers[m_pointer] = byte;
        m_pointer = next(m_pointer);
    } else {
        status = ApiFailed;
        m_state = 0;
    }
    if (stop)
        m_state = 0;
    return status;
}

template <unsigned Ports>
int32_t Device<Ports>::read(uint8_t& byte, bool start, bool stop)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // The address byte goes through write, so a start here fails, leaves byte untouched and ends
    // the transfer.
    if (start || m_state != 3) {
        m_state = 0;
        return ApiFailed;
    }
    byte = registerValue(m_pointer);
    m_pointer = next(m_pointer);
    if (stop)
        m_state = 0;
    return ApiSuccess;
}

// The output latches whatever the configuration says, with port 0 in the lowest byte.
template <unsigned Ports>
uint32_t Device<Ports>::output() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    uint32_t value = 0;
    for (unsigned port = 0; port < Ports; ++port)
        value |= uint32_t{m_registers[Ports + port]} << (8 * port);
    return value;
}

template <unsigned Ports>
void Device<Ports>::setPins(uint32_t levels)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_pins = levels;
}

template <unsigned Ports>
pugi::xml_node Device<Ports>::describe(pugi::xml_node parent)
{
    if (!parent)
        return {};
    std::lock_guard<std::mutex> lock(m_lock);
    pugi::xml_node device = parent.append_child("Device");
    i2c_sim::AddAttribute(device, "PartNumber", Ports == 1 ? "PCA9554" : "PCA9535");
    i2c_sim::AddAttribute(device, "Address", i2c_sim::HexAddress(m_address));
    static const char* const kNames[] = {"Input", "Output", "PolarityInversion", "Configuration"};
    for (unsigned group = 0; group < 4; ++group) {
        uint32_t value = 0;
        for (unsigned port = 0; port < Ports; ++port)
            value |= uint32_t{registerValue(group * Ports + port)} << (8 * port);
        pugi::xml_node reg = i2c_sim::AppendText(device, "Register", i2c_sim::BitsText(value, 8 * Ports));
        i2c_sim::AddAttribute(reg, "Name", kNames[group]);
    }
    return device;
}

// The member templates are defined only in this file, so another port count needs its own
// instantiation here.
template class Device<1>;
template class Device<2>;

} // namespace orvan_api_sim::pca95xx
