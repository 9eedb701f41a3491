#pragma once
// A simulated I2C chip of a simulated board.

#include <pugixml.hpp>

namespace sim {

class IfI2CDevice {
public:
    virtual ~IfI2CDevice() = default;
    // Appends one element "Device" describing the chip below parent and
    // returns it.
    virtual pugi::xml_node describe(pugi::xml_node parent) = 0;
};

} // namespace sim
