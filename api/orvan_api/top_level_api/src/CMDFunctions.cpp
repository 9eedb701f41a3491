#include "CMDFunctions.h"

#include "ApiErrorCodes.h"
#include "CommandIds.h"
#include "logging.h"
#include "orvan_board_prop.h"
#include "source_tag.h"

ORVAN_SOURCE_TAG();

namespace {

void AppendCommandArgs(LogArgBuffer& args, int board, uint32_t command)
{
    args.AppendFormat(" int nBoardNo = %d,", board);
    args.AppendFormat(" %s (0x%.8X), ", CommandIdToName(command), command);
}

int32_t ExitWithResult(int32_t rc, const char* function, bool& first, int line)
{
    if (rc != ERR_NONE && LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        LogArgBuffer code;
        code.AppendFormat(" int nErrorCode = %d,", rc);
        LogWrite(LOG_LEVEL_ERROR, ErrorConstantToString(rc), s_SourceTag, function, code.c_str(), line, first);
    }
    return rc;
}

} // namespace

int32_t InternalSetParam_i32(int nBoardNo, uint32_t nCommandId, int32_t nVal, bool /*lockHeld*/)
{
    bool first = false;
    LogArgBuffer args;
    if (LogArgsWanted(LOG_ON_ERROR)) {
        AppendCommandArgs(args, nBoardNo, nCommandId);
        args.AppendFormat(" int nVal = %d,", nVal);
    }
    LogWrite(LOG_LEVEL_FUNC, "Call", s_SourceTag, "InternalSetParam_i32", args.c_str(), __LINE__, first);

    int32_t rc = CheckBoardOpen(nBoardNo);
    if (rc == ERR_NONE) {
        // No command handler is available on this build of the dispatcher.
        rc = ERR_INVALID_PARAM_ID;
    }
    return ExitWithResult(rc, "InternalSetParam_i32", first, __LINE__);
}

int32_t InternalSetParam_i64(int nBoardNo, uint32_t nCommandId, int64_t nVal, bool lockHeld)
{
    bool first = false;
    LogArgBuffer args;
    if (LogArgsWanted(LOG_ON_ERROR))
        AppendCommandArgs(args, nBoardNo, nCommandId);
    LogWrite(LOG_LEVEL_FUNC, "Call", s_SourceTag, "InternalSetParam_i64", args.c_str(), __LINE__, first);
    return InternalSetParam_i32(nBoardNo, nCommandId & 0xFFFFu, static_cast<int32_t>(nVal), lockHeld);
}

int32_t InternalGetParam_i32(int nBoardNo, uint32_t nCommandId, int32_t* /*pVal*/)
{
    bool first = false;
    LogArgBuffer args;
    if (LogArgsWanted(LOG_ON_ERROR))
        AppendCommandArgs(args, nBoardNo, nCommandId);
    LogWrite(LOG_LEVEL_FUNC, "Call", s_SourceTag, "InternalGetParam_i32", args.c_str(), __LINE__, first);

    int32_t rc = CheckBoardOpen(nBoardNo);
    if (rc == ERR_NONE)
        rc = ERR_INVALID_PARAM_ID;
    return rc;
}

int32_t InternalGetParam_i64(int nBoardNo, uint32_t nCommandId, int64_t* pVal, bool /*lockHeld*/)
{
    const int32_t guard = CheckBoardOpen(nBoardNo);
    if (guard != ERR_NONE)
        return guard;
    int32_t local = 0;
    const int32_t rc = InternalGetParam_i32(nBoardNo, nCommandId & 0xFFFFu, &local);
    if (pVal)
        *pVal = local;
    return rc;
}

int32_t InternalGetParam_Ptr(int nBoardNo, uint32_t nCommandId, uint32_t* pVal)
{
    bool first = false;
    LogArgBuffer args;
    if (LogArgsWanted(LOG_ON_ERROR))
        AppendCommandArgs(args, nBoardNo, nCommandId);
    LogWrite(LOG_LEVEL_FUNC, "Call", s_SourceTag, "InternalGetParam_Ptr", args.c_str(), __LINE__, first);
    int32_t local = 0;
    const int32_t rc = InternalGetParam_i32(nBoardNo, nCommandId, &local);
    if (pVal)
        *pVal = static_cast<uint32_t>(local);
    return rc;
}

int32_t CheckCANBoard(int nBoardNo)
{
    const int32_t rc = CheckBoardOpen(nBoardNo);
    if (rc != ERR_NONE)
        return rc;
    if (BoardProps[nBoardNo].propChannelCount[KIND_CAN] == 0)
        return ERR_NOT_SUPPORTED_FUNCTION;
    return ERR_NONE;
}

bool BoardHasBackgroundHook(int /*nBoardNo*/)
{
    // Board objects carry the background-acquisition state; none is
    // attached while the library has no board objects.
    return false;
}
