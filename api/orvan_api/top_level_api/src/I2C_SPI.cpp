#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "I2C_SPI.h"

#include "ApiErrorCodes.h"
#include "orvan_board_prop.h"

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
