#include "RTuart.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(UartBaudRateCodesTest, BothDirectionsAndUnknownValues)
{
    const struct {
        uint32_t rate;
        uint32_t code;
    } pairs[] = {{9600, 0}, {19200, 1}, {38400, 2}, {57600, 3}, {115200, 4}, {230400, 5}, {460800, 6}};
    for (const auto& p : pairs) {
        EXPECT_EQ(orvan::UartBaudRateToCode(p.rate), p.code);
        EXPECT_EQ(orvan::UartCodeToBaudRate(p.code), p.rate);
    }
    EXPECT_THROW(orvan::UartBaudRateToCode(4800), std::out_of_range);
    EXPECT_THROW(orvan::UartBaudRateToCode(0), std::out_of_range);
    EXPECT_THROW(orvan::UartCodeToBaudRate(7), std::out_of_range);
}
