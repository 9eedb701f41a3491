#include "ParamUpdateChannelDi.h"

#include "ApiErrorCodes.h"
#include "logging.h"
#include "source_tag.h"
#include "updatedi.h"

ORVAN_SOURCE_TAG();

// The digital update always writes the whole board: the buses, filters and
// directions of all its channels go to the hardware together.
int32_t ParamUpdateChannelDI(int nBoardNo, int nChannelNo)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int nBoardNo = %d,", nBoardNo);
        args.AppendFormat(" int nChannelNo = %d,", nChannelNo);
    }
    ORVAN_LOG_SCOPE("ParamUpdateChannelDI", args.c_str());
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Call");
    const int32_t rc = CombineResults(ERR_NONE, paramupdatedi::ParamUpdateDI(nBoardNo));
    ORVAN_LOG_RESULT(rc);
    return rc;
}
