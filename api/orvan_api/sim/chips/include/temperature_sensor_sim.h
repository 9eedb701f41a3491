#pragma once
// The temperature sensor of a base board or connector panel: after the
// address byte a write sets the pointer register (0 the temperature, 1 the
// configuration, 2 and 3 the limits) and further bytes fill that register,
// high byte first; a read gives the pointed register high byte first. The
// temperature word has the layout of the sensor's kind: the LM73's 1/128
// degree per step in the upper bits, the TMP112's 12-bit word of 1/16 degree
// left-justified.

#include "orvan_i2c_device_sim.h"

#include <array>
#include <cstdint>
#include <mutex>

namespace orvan_api_sim::temperature {

enum class Kind { LM73, TMP112 };

// The temperature word a sensor of the kind shows for a temperature.
uint16_t Word(Kind kind, double celsius);

class Device : public IfI2CDevice {
public:
    // celsius: the temperature the sensor reads, looked up at each read.
    Device(uint8_t address, Kind kind, const double* celsius);

    pugi::xml_node describe(pugi::xml_node parent) override;
    // Address; pointer at the temperature; the configuration at its power-up
    // value.
    bool setAddress(uint8_t address) override;
    uint8_t address() const override { return m_address; }
    int32_t write(uint8_t byte, bool start, bool stop) override;
    int32_t read(uint8_t& byte, bool start, bool stop) override;

    // The register the pointer selects (0 the temperature word).
    uint16_t registerValue(unsigned pointer) const;

private:
    uint16_t valueLocked(unsigned pointer) const;

    mutable std::mutex m_lock;
    uint8_t m_address;
    Kind m_kind;
    const double* m_celsius;
    std::array<uint16_t, 4> m_registers{};
    unsigned m_pointer = 0;
    bool m_pointerNext = false; // the next written byte is the pointer
    unsigned m_byte = 0;        // the byte of the register read or written next
};

} // namespace orvan_api_sim::temperature
