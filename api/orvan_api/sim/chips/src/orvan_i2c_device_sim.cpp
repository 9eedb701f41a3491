/*
 * Helpers for simulated I2C chips: they turn values into text, check address bytes, throwing on a
 * mismatch, and fill the XML nodes in which a chip describes itself.
 */
#include "orvan_i2c_device_sim.h"

#include <cstdio>
#include <stdexcept>

namespace orvan_api_sim::i2c_sim {

// Most significant bit first: 5 with count 8 gives "00000101". The count must not exceed 32, the
// width of value.
std::string BitsText(uint32_t value, unsigned count)
{
    std::string text(count, '0');
    for (unsigned i = 0; i < count; ++i)
        if ((value >> (count - 1 - i)) & 1u)
            text[i] = '1';
    return text;
}

std::string HexAddress(uint8_t address)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", address);
    return text;
}

void Refuse(const char* format, unsigned value)
{
    char text[96];
    std::snprintf(text, sizeof text, format, value);
    throw std::runtime_error(text);
}

// Bit 0 is the read/write flag and is ignored, so 0x90 and 0x91 both match address 0x48.
void CheckAddress(uint8_t byte, uint8_t address)
{
    if (((byte >> 1) & 0x7F) != address)
        Refuse("Invalid address data %#x for this device", byte);
}

bool AddAttribute(pugi::xml_node node, const char* name, const std::string& value)
{
    if (!node)
        return false;
    return node.append_attribute(name).set_value(value.c_str());
}

// Empty text is refused before the old children are removed, so the node then keeps its content.
bool SetText(pugi::xml_node node, const std::string& text)
{
    if (text.empty() || node.type() != pugi::node_element)
        return false;
    while (node.first_child())
        node.remove_child(node.first_child());
    return node.append_child(pugi::node_pcdata).set_value(text.c_str());
}

pugi::xml_node AppendText(pugi::xml_node parent, const char* name, const std::string& text)
{
    pugi::xml_node node = parent.append_child(name);
    SetText(node, text);
    return node;
}

} // namespace orvan_api_sim::i2c_sim
