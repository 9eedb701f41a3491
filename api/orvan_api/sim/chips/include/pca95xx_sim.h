#pragma once
// Simulated I/O expanders of the boards' TEDS line multiplexers: the 8-bit
// PCA9554 (registers 0 input, 1 output, 2 polarity inversion, 3
// configuration) and the 16-bit PCA9535 (register pairs 0/1 input, 2/3
// output, 4/5 polarity, 6/7 configuration; a transfer moves on to the other
// register of its pair). A write transaction sets the register pointer with
// its first byte and writes the registers with the following ones; a read
// transaction reads from the pointer. After power-up the outputs are high,
// every pin is an input and the pins read high unless a test sets them; an
// input register reads the output of a pin configured as output.

#include "orvan_i2c_device_sim.h"

#include <array>
#include <cstdint>
#include <mutex>

namespace orvan_api_sim {

namespace pca95xx {

template <unsigned Ports>
class Device : public IfI2CDevice {
public:
    explicit Device(uint8_t address) : m_address(address) {}

    pugi::xml_node describe(pugi::xml_node parent) override;
    // Address and the power-up registers.
    bool setAddress(uint8_t address) override;
    uint8_t address() const override { return m_address; }
    int32_t write(uint8_t byte, bool start, bool stop) override;
    int32_t read(uint8_t& byte, bool start, bool stop) override;

    // The output register(s), low port first.
    uint32_t output() const;
    // The level of the input pins.
    void setPins(uint32_t levels);

private:
    uint8_t registerValue(unsigned index) const;
    unsigned next(unsigned index) const;

    mutable std::mutex m_lock;
    uint8_t m_address;
    // input (unused: computed), output, polarity, configuration; per port
    std::array<uint8_t, 4 * Ports> m_registers{};
    uint32_t m_pins = 0xFFFFFFFF;
    unsigned m_pointer = 0;
    int m_state = 0;  // 0 address byte, 1 pointer byte, 2 data written, 3 reading
};

} // namespace pca95xx

namespace pca9554 {
using Device = pca95xx::Device<1>;
}
namespace pca9535 {
using Device = pca95xx::Device<2>;
}

} // namespace orvan_api_sim
