#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "I2C_SPI.h"

#include "ApiErrorCodes.h"
#include "logging.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"
#include "uni_threadpool.h"

#include <chrono>

namespace {

constexpr int32_t kModel5202Family = 0x020D5202;

void LogFailure(const char* text)
{
    bool first = false;
    LogWrite(LOG_LEVEL_ERROR, text, s_SourceTag, "I2C_SetChnClkSource", "", __LINE__, first);
}

bool SelectsOneBus(uint32_t code)
{
    if ((code & 0xF000FFFFu) != 0 && (code & 0x80000000u) == 0)
        return false;
    const uint32_t buses = (code >> 16) & 0xFFFu;
    return buses != 0 && (buses & (buses - 1)) == 0;
}

} // namespace

int32_t I2C_SetChnClkSource(int board, uint32_t code)
{
    if (!SelectsOneBus(code)) {
        LogFailure("Invalid I2C channel selection");
        return kI2CInvalidBusCode;
    }
    bool written = false;
    for (int attempt = 0; attempt < 5 && !written; ++attempt) {
        written = BoardRegWrite(board, kI2CControlBar, kI2CControlOffset, code);
        if (!written && attempt < 4)
            uni::SleepMs(5);
    }
    if (!written) {
        LogFailure(ErrorConstantToString(ERR_SET_VALUE));
        return ERR_SET_VALUE;
    }
    if (board < 0 || board >= kBoardRecordCount || BoardProps[board].identity.baseModelId != kModel5202Family)
        return ERR_NONE;
    // The controller of these boards reports busy in bit 31 until the bus
    // is switched.
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const uint32_t control = BoardRegRead(board, kI2CControlBar, kI2CControlOffset);
        if ((control & 0x80000000u) == 0 || SimulationActive)
            return ERR_NONE;
        if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(100)) {
            LogFailure("I2C controller not ready");
            return kI2CBusNotReady;
        }
        uni::SleepMs(1);
    }
}

uint32_t I2C_ChannelToClkSource(int channel)
{
    return channel >= 0 && channel <= 7 ? 0x10000u << channel : 0u;
}

namespace {

// A sensor read starts with the control byte that addresses the chip. The
// byte transfers of the board's I2C bus are not part of this build (neither
// towards the driver nor towards simulated chips), so the control byte is
// never acknowledged and every read fails as a write failure does.
int32_t ReadTemperatureRegister(int board, uint8_t /*address*/, uint32_t /*clockSource*/, double* out)
{
    if (!out)
        return ERR_PARAM_INVALID;
    const int32_t rc = CheckBoardNumber(board);
    if (rc != ERR_NONE)
        return rc;
    return ERR_SET_VALUE;
}

} // namespace

namespace i2c_generic {

int32_t LM73::GetTemperature(int board, uint8_t address, uint32_t clockSource, double* out)
{
    return ReadTemperatureRegister(board, address, clockSource, out);
}

int32_t TMP112::GetTemperature(int board, uint8_t address, uint32_t clockSource, double* out)
{
    return ReadTemperatureRegister(board, address, clockSource, out);
}

} // namespace i2c_generic
