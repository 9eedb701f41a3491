#include "fpga_linear_scaling.h"

#include "ApiErrorCodes.h"
#include "orvan_board_prop.h"
#include "source_tag.h"

ORVAN_SOURCE_TAG();

namespace fpga_linear_scaling {

// Gain and offset come from the channels' calibration data and the scaling
// registers of the board model, neither of which boards hold on this build.
int32_t SetCalData(int board, int /*channel*/)
{
    return IsBoardRecordIndex(board) ? static_cast<int32_t>(ERR_FUNCTION_NOT_IMPLEMENTED)
                                     : static_cast<int32_t>(ERR_BOARD_NOT_FOUND);
}

} // namespace fpga_linear_scaling
