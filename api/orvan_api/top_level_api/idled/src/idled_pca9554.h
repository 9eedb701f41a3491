#pragma once
// The LED of the boards that drive it from the PCA9554 at hardware address 2
// on bus 0x4000000 (output register 1).

#include "ApiErrorCodes.h"
#include "ChannelPropSupport.h"
#include "I2C_SPI.h"
#include "idled.h"

namespace idled_board {

inline int32_t UpdatePCA9554IDLed(int boardno, uint32_t ledcol, const char* sourceTag, const char* function)
{
    uint8_t value = 0;
    if (!IDLedPCA9554Value(ledcol, &value)) {
        LogResultCode(ERR_IDLEDBOARD_COLOR_SUPPORTED, sourceTag, function);
        return ERR_IDLEDBOARD_COLOR_SUPPORTED;
    }
    constexpr uint32_t kBus = 0x4000000;
    int32_t rc = I2C_SetChnClkSource(boardno, kBus);
    LogResultCode(rc, sourceTag, function);
    if (rc <= 0) {
        const int32_t written = i2c_generic::PCA9554::SetPCA9554(boardno, 2, kBus, 1, value);
        LogResultCode(written, sourceTag, function);
        rc = CombineResults(rc, written);
    }
    return rc;
}

} // namespace idled_board
