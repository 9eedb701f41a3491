/*
 * Routes four board services through one table of function pointers, so that the checks reach code
 * of a folder above them; each forwarder names its table member and the code to answer while
 * nothing is installed.
 */
#include "CheckBoardCalls.h"

#include "ApiErrorCodes.h"
#include "InstalledOnce.h"

#include <utility>

namespace check_board_calls {

namespace {

constinit InstalledOnce<Calls> g_calls;

} // namespace

void Install(const Calls& calls) { g_calls.install(calls); }

int32_t PushConfig(ConfigStore& store, int board)
{
    return g_calls.call<int32_t>(&Calls::pushConfig, ERR_INTERNAL_ERROR, store, board);
}

int32_t PopConfig(ConfigStore store, int board, bool update)
{
    // The store is this call's own copy, so it can be moved on.
    return g_calls.call<int32_t>(&Calls::popConfig, ERR_INTERNAL_ERROR, std::move(store), board, update);
}

int32_t SetClkSource(int board, int index, const char* text)
{
    return g_calls.call<int32_t>(&Calls::setClkSource, ERR_INTERNAL_ERROR, board, index, text);
}

int32_t SetCtrlByteStop(int board, int index, const char* text)
{
    return g_calls.call<int32_t>(&Calls::setCtrlByteStop, ERR_INTERNAL_ERROR, board, index, text);
}

} // namespace check_board_calls
