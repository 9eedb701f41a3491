#pragma once
// The contract of every simulated I2C chip: the simulated I2C controller
// hands it the bytes of a bus transaction, and the simulated system asks it
// for an XML description of its state. A chip answers a device status: 512
// when it accepted the byte, 513 when its protocol refuses it.
//
// start is set for the first byte after a START condition (the address
// byte: the 7-bit address shifted left, the read bit in bit 0), stop for the
// last byte before a STOP condition.

#include <pugixml.hpp>

#include <cstdint>
#include <string>

namespace orvan_api_sim {

class IfI2CDevice {
public:
    virtual ~IfI2CDevice() = default;
    // Appends one element "Device" describing the chip below parent and
    // returns it; nothing (an empty node) for an empty parent.
    virtual pugi::xml_node describe(pugi::xml_node parent) = 0;
    // Stores the 7-bit address and resets the chip's transaction state.
    virtual bool setAddress(uint8_t address) = 0;
    virtual uint8_t address() const = 0;
    virtual int32_t write(uint8_t byte, bool start, bool stop) = 0;
    virtual int32_t read(uint8_t& byte, bool start, bool stop) = 0;
};

// Helpers of the chips' descriptions and transaction states.
namespace i2c_sim {

// The count low bits of value as "0"/"1", highest bit first.
std::string BitsText(uint32_t value, unsigned count);
// "0x" and the address in lower-case hexadecimal, at least two digits.
std::string HexAddress(uint8_t address);
// Throws std::runtime_error "Invalid address data <byte> for this device"
// unless the address byte carries the address.
void CheckAddress(uint8_t byte, uint8_t address);
// A std::runtime_error with the text formatted from one number ("%#x").
[[noreturn]] void Refuse(const char* format, unsigned value);
// Appends an attribute to an element (false for an empty node).
bool AddAttribute(pugi::xml_node node, const char* name, const std::string& value);
// Replaces an element's children by one text (false for an empty text).
bool SetText(pugi::xml_node node, const std::string& text);
// Appends an element with a text below parent.
pugi::xml_node AppendText(pugi::xml_node parent, const char* name, const std::string& text);

} // namespace i2c_sim

} // namespace orvan_api_sim
