#include "RTuart.h"

#include "source_tag.h"

#include <stdexcept>
#include <string>

ORVAN_SOURCE_TAG();

namespace orvan {

namespace {

struct BaudRateCode {
    uint32_t baudRate;
    uint32_t code;
};

constexpr BaudRateCode kBaudRateCodes[] = {
    {9600, 0}, {19200, 1}, {38400, 2}, {57600, 3}, {115200, 4}, {230400, 5}, {460800, 6},
};

} // namespace

uint32_t UartBaudRateToCode(uint32_t baudRate)
{
    for (const BaudRateCode& entry : kBaudRateCodes)
        if (entry.baudRate == baudRate)
            return entry.code;
    throw std::out_of_range("UART bit rate not configurable: " + std::to_string(baudRate));
}

uint32_t UartCodeToBaudRate(uint32_t code)
{
    for (const BaudRateCode& entry : kBaudRateCodes)
        if (entry.code == code)
            return entry.baudRate;
    throw std::out_of_range("UART bit-rate code unknown: " + std::to_string(code));
}

} // namespace orvan
