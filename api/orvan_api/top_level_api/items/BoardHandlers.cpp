/*
 * Forwards board operations to a table of handlers that Install supplies, so callers need not know
 * who implements them. Each wrapper names its table entry by a member pointer and passes its
 * arguments to Call, which answers ERR_INTERNAL_ERROR when there is no handler to run.
 */
#include "BoardHandlers.h"

#include "ApiErrorCodes.h"
#include "InstalledOnce.h"

namespace board_handlers {

namespace {

// Shared by all the wrappers; constinit guarantees static initialisation, so code running during
// another file's dynamic initialisation finds it already constructed.
constinit InstalledOnce<Handlers> g_handlers;

// The installed handler, called, or ERR_INTERNAL_ERROR.
template <class Member, class... Args>
int32_t Call(Member member, Args... args)
{
    return g_handlers.call<int32_t>(member, ERR_INTERNAL_ERROR, args...);
}

} // namespace

void Install(const Handlers& handlers) { g_handlers.install(handlers); }

int32_t UpdateCMR(int board, int channel) { return Call(&Handlers::updateCMR, board, channel); }
int32_t UpdateCTrim(int board, int channel) { return Call(&Handlers::updateCTrim, board, channel); }
int32_t IdLedOn(int board, int commandId, int value) { return Call(&Handlers::idLedOn, board, commandId, value); }
int32_t DiscretStateClear(int board, int channel, bool all)
{
    return Call(&Handlers::discretStateClear, board, channel, all);
}
int32_t OpenBoard(int board, int commandId, int value) { return Call(&Handlers::openBoard, board, commandId, value); }
int32_t CloseBoard(int board, int commandId, int value) { return Call(&Handlers::closeBoard, board, commandId, value); }

} // namespace board_handlers
