/*
 * Passes a colour change to the shared PCA9554 routine, which logs under this class's name.
 */
#include "idled_pca9554.h"

#include "source_tag.h"

ORVAN_SOURCE_TAG();

namespace idled_board {

int32_t IDLEDUpdate_DIO8800::UpdateIDLed(int boardno, uint32_t ledcol)
{
    return UpdatePCA9554IDLed(boardno, ledcol, s_SourceTag, "IDLEDUpdate_DIO8800::UpdateIDLed");
}

} // namespace idled_board
