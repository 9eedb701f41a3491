#pragma once
// The UART back end's bit-rate codes: the bit rates a UART channel can be
// configured to and the code the back end and the driver take for each.

#include <cstdint>

namespace orvan {

// 9600 -> 0, 19200 -> 1, ... 460800 -> 6. Both directions throw
// std::out_of_range for a value that is not in the map.
uint32_t UartBaudRateToCode(uint32_t baudRate);
uint32_t UartCodeToBaudRate(uint32_t code);

} // namespace orvan
