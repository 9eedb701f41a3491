#include "ParamUpdateAcq.h"

#include "ApiErrorCodes.h"
#include "logging.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"
#include "source_tag.h"

ORVAN_SOURCE_TAG();

namespace {

constexpr uint32_t kRegStartCounter = 0x80;

// The routing, timing and ADC-control registers are composed from the
// board's property model and its per-model front-end tables; boards carry
// neither on this build, so these updates are not available.
int32_t NotAvailable(int board)
{
    return IsBoardRecordIndex(board) ? static_cast<int32_t>(ERR_FUNCTION_NOT_IMPLEMENTED)
                                     : static_cast<int32_t>(ERR_BOARD_NOT_FOUND);
}

} // namespace

int32_t ParamUpdateAcqSigRoute(int board, int /*selector*/, uint32_t* /*reg*/) { return NotAvailable(board); }

int32_t ParamUpdateAcqTiming(int board) { return NotAvailable(board); }

int32_t ParamUpdateAcqADC_Con(int board, int32_t /*value*/) { return NotAvailable(board); }

int32_t AcqTimingResync(int board) { return NotAvailable(board); }

int32_t ParamUpdateAcqStartCount(int board)
{
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    const BOARD_PROP& record = BoardProps[board];
    uint64_t v = record.AcqProp.StartCounter;
    if (record.AcqProp.OversamplingFactor != 0)
        v *= static_cast<uint32_t>(record.AcqProp.OversamplingFactor);
    if (v != 0)
        v -= 1;
    if (DevRegWrite(record.handle, 1, kRegStartCounter, static_cast<uint32_t>(v)) != ApiSuccess) {
        LogArgBuffer args;
        if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
            args.AppendFormat(" int nBoardNo = %d,", board);
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "ParamUpdateAcqStartCount", args.c_str(),
                       ErrorConstantToString(ERR_INTERNAL_ERROR));
        return ERR_INTERNAL_ERROR;
    }
    return ERR_NONE;
}
