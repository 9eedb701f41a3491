/*
 * Checks the UART baud rate table in both directions, and that a rate or code outside it throws.
 */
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
        EXPECT_EQ(orvan::UartBaudRateToIndex(p.rate), p.code);
        EXPECT_EQ(orvan::UartIndexToBaudRate(p.code), p.rate);
    }
    EXPECT_THROW(orvan::UartBaudRateToIndex(4800), std::out_of_range);
    EXPECT_THROW(orvan::UartBaudRateToIndex(0), std::out_of_range);
    EXPECT_THROW(orvan::UartIndexToBaudRate(7), std::out_of_range);
    // EXPECT_THROW checks only the type, so a second call is needed to compare the text of the
    // exception.
    try {
        orvan::UartBaudRateToIndex(4800);
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "bimap<>: invalid key");
    }
}
