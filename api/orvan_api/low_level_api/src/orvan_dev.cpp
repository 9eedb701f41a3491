#include "orvan_dev.h"

#include "logging.h"
#include "orvan_board_prop.h"
#include "source_tag.h"

ORVAN_SOURCE_TAG();

// Neither the simulator nor a board driver answers I2C traffic yet: every
// transfer fails with the driver's general failure status.
int32_t DevReadByteI2C(uint32_t /*handle*/, uint8_t* /*data*/, bool /*start*/, bool /*stop*/)
{
    return ApiFailed;
}

int32_t DevWriteByteI2C(uint32_t /*handle*/, uint8_t /*data*/, bool /*start*/, bool /*stop*/)
{
    return ApiFailed;
}
