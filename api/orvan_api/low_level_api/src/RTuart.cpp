/*
 * Converts UART baud rates to index codes 0 to 6 and back by searching one table, so a new row
 * serves both directions. A rate or code that is not in the table throws std::out_of_range, so
 * callers must be ready to catch it.
 */
#include "RTuart.h"

#include "source_tag.h"

#include <stdexcept>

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

[[noreturn]] void InvalidKey() { throw std::out_of_range("bimap<>: invalid key"); }

} // namespace

uint32_t UartBaudRateToIndex(uint32_t baudRate)
{
    for (const BaudRateCode& entry : kBaudRateCodes)
        if (entry.baudRate == baudRate)
            return entry.code;
    InvalidKey();
}

uint32_t UartIndexToBaudRate(uint32_t code)
{
    for (const BaudRateCode& entry : kBaudRateCodes)
        if (entry.code == code)
            return entry.baudRate;
    InvalidKey();
}

} // namespace orvan
