#include "Registers.h"

#include "ApiErrorCodes.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"
#include "source_tag.h"
#include "uni_threadpool.h"

ORVAN_SOURCE_TAG();

int32_t Registers_WriteBitSequence(int board, uint32_t bar, uint32_t offset, uint32_t mask, const char* bits,
                                   uint32_t delayMs)
{
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    if (!bits)
        return ERR_PARAM_INVALID;
    const uint32_t handle = BoardProps[board].handle;
    uint32_t value = 0;
    if (DevRegRead(handle, bar, offset, &value) != ApiSuccess)
        return ERR_INTERNAL_ERROR;
    for (const char* p = bits; *p; ++p) {
        if (*p == '0')
            value &= ~mask;
        else if (*p == '1')
            value |= mask;
        if (DevRegWrite(handle, bar, offset, value) != ApiSuccess)
            return ERR_INTERNAL_ERROR;
        if (delayMs)
            BoardSettle(board, delayMs);
    }
    return ERR_NONE;
}
