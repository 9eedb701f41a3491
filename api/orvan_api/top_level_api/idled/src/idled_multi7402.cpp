/*
 * Drives the LED through the shared PCA9554 routine, with log records naming this class.
 */
#include "idled_pca9554.h"

#include "source_tag.h"

ORVAN_SOURCE_TAG();

namespace idled_board {

int32_t IDLEDUpdate_MULTI7402::UpdateIDLed(int boardno, uint32_t ledcol)
{
    return UpdatePCA9554IDLed(boardno, ledcol, s_SourceTag, "IDLEDUpdate_MULTI7402::UpdateIDLed");
}

} // namespace idled_board
