#include "ApiMain.h"

#include "ApiErrorCodes.h"
#include "orvan_board_prop.h"
#include "source_tag.h"

#include <clocale>

ORVAN_SOURCE_TAG();

namespace {
bool g_started = false;
}

int32_t InternalDriverInit(int* pBoardCount)
{
    if (!g_started) {
        // Build the result-name table during start-up rather than on the
        // first lookup of a caller.
        ErrorConstantToString(ERR_NONE);
        std::setlocale(LC_NUMERIC, "C");
        g_started = true;
    }
    // No board driver and no simulated boards on this build.
    *pBoardCount = SimulationActive ? -BoardCount : BoardCount;
    return ERR_NONE;
}

int32_t InternalDriverDeInit()
{
    for (auto& record : BoardProps)
        InitBoardProp(record);
    BoardCount = 0;
    g_started = false;
    return ERR_NONE;
}
