#include "ParamUpdateAcqSampleRate.h"

#include "ApiErrorCodes.h"
#include "orvan_board_prop.h"
#include "source_tag.h"

ORVAN_SOURCE_TAG();

// The clock chain is computed from the board's clock-synthesiser model in
// its property model, which no board holds on this build.
int32_t ParamUpdateAcqSampleRate(int board, int32_t* /*value*/)
{
    return IsBoardRecordIndex(board) ? static_cast<int32_t>(ERR_FUNCTION_NOT_IMPLEMENTED)
                                     : static_cast<int32_t>(ERR_BOARD_NOT_FOUND);
}

int32_t GetBoardADCDelay(int board, int32_t* out)
{
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    if (!out)
        return ERR_PARAM_INVALID;
    return ERR_FUNCTION_NOT_IMPLEMENTED;
}
