/*
 * Switches the LED by turning the colour code into a 24-bit output word, sending it to the TCA6424
 * and logging the outcome.
 */
#include "idled.h"

#include "ApiErrorCodes.h"
#include "ChannelPropSupport.h"
#include "I2C_SPI.h"
#include "source_tag.h"

ORVAN_SOURCE_TAG();

namespace idled_board {

int32_t IDLEDUpdate_5202_Family::UpdateIDLed(int boardno, uint32_t ledcol)
{
    uint32_t value = 0;
    // A code above 3 ends here, before the bus is touched.
    if (!IDLedTCA6424Value(ledcol, &value)) {
        LogResultCode(ERR_IDLEDBOARD_COLOR_SUPPORTED, s_SourceTag, "IDLEDUpdate_5202_Family::UpdateIDLed");
        return ERR_IDLEDBOARD_COLOR_SUPPORTED;
    }
    const int32_t rc = i2c_generic::Set_TCA6424_Data(boardno, 0x44, 0x10000, value);
    LogResultCode(rc, s_SourceTag, "IDLEDUpdate_5202_Family::UpdateIDLed");
    return rc;
}

} // namespace idled_board
