#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "tedsex.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommandsCheck.h"
#include "ChannelPropAi.h"
#include "ChannelPropSupport.h"
#include "logging.h"

namespace {

int32_t NotSupported(const char* function)
{
    ORVAN_LOG_ONCE(LOG_LEVEL_FUNC, function, "", "Call");
    LogResultCode(ERROR_TEDS_NOT_SUPPORTED, s_SourceTag, function);
    return ERROR_TEDS_NOT_SUPPORTED;
}

int32_t SetTEDSWriteEx_Str(int, int, const char*) { return NotSupported("teds::SetTEDSWriteEx_Str"); }
int32_t SetTEDSInitEx_Str(int, int, const char*) { return NotSupported("teds::SetTEDSInitEx_Str"); }

constexpr ItemModes kAiModes{EXPAND_LIST, ExpandIndexList, EXPAND_LIST, ExpandChannelListAI};

} // namespace

int32_t teds::GetTEDSReadEx_Str(int, int, std::string&) { return NotSupported("teds::GetTEDSReadEx_Str"); }

const ItemTableEntry TedsExItemTable[] = {
    ItemRow(SetOperation(), OperationByIndex<std::string&>(teds::GetTEDSReadEx_Str, kAiModes), "tedsreadex"),
    ItemRow(OperationByIndex<const char*>(SetTEDSWriteEx_Str, kAiModes), GetOperation(), "tedswriteex"),
    ItemRow(OperationByIndex<const char*>(SetTEDSInitEx_Str, kAiModes), GetOperation(), "tedsinitex"),
    kItemTableEnd,
};

namespace teds {

int32_t CmdBoardAiTEDSExRead(int, int) { return NotSupported("teds::CmdBoardAiTEDSExRead"); }
int32_t CmdBoardAiTEDSExWrite(int, int) { return NotSupported("teds::CmdBoardAiTEDSExWrite"); }
int32_t CmdBoardAiTEDSExSynchronize(int, int) { return NotSupported("teds::CmdBoardAiTEDSExSynchronize"); }

} // namespace teds
