#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "TEDS.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommandsCheck.h"
#include "ChannelPropSupport.h"
#include "logging.h"

#include <cctype>
#include <string_view>

int ScanItemIndex(const char* format, const char* item, int* index)
{
    if (!format || !item || !index)
        return 0;
    // The format is a lower-case prefix and "%d".
    std::string_view prefix(format);
    if (prefix.size() < 2 || prefix.substr(prefix.size() - 2) != "%d")
        return 0;
    prefix.remove_suffix(2);
    const std::string_view text(item);
    if (text.size() < prefix.size())
        return 0;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return 0;
    const auto number = ScanIntPrefix(item + prefix.size());
    if (!number)
        return 0;
    *index = *number;
    return 1;
}

namespace {

int32_t NotSupported(const char* function)
{
    LogResultCode(ERROR_TEDS_NOT_SUPPORTED, s_SourceTag, function);
    return ERROR_TEDS_NOT_SUPPORTED;
}

void LogCall(const char* function)
{
    ORVAN_LOG_ONCE(LOG_LEVEL_FUNC, function, "", "Call");
}

int32_t GetTEDSTedsType_Str(int, int, std::string&)
{
    LogCall("GetTEDSTedsType_Str");
    return NotSupported("GetTEDSTedsType_Str");
}

// The kind of memory is the sensor's: it is never written.
int32_t SetTEDSTedsType_Str(int, int, const char*)
{
    LogCall("SetTEDSTedsType_Str");
    LogResultCode(ERROR_TEDS_WRITE_SUPPORT, s_SourceTag, "SetTEDSTedsType_Str");
    return ERROR_TEDS_WRITE_SUPPORT;
}

int32_t GetTEDSTedsMem_Str(int, int, const char* item, std::string& result)
{
    LogCall("GetTEDSTedsMem_Str");
    int page = 0;
    if (ScanItemIndex("tedsmem%d", item, &page) != 1) {
        LogResultCode(ERROR_TEDS_DATA_INVALID, s_SourceTag, "GetTEDSTedsMem_Str");
        return ERROR_TEDS_DATA_INVALID;
    }
    result.clear();
    return NotSupported("GetTEDSTedsMem_Str");
}

int32_t SetTEDSTedsMem_Str(int, int, const char* item, const char* value)
{
    LogCall("SetTEDSTedsMem_Str");
    int page = 0;
    if (!value || ScanItemIndex("tedsmem%d", item, &page) != 1) {
        LogResultCode(ERROR_TEDS_DATA_INVALID, s_SourceTag, "SetTEDSTedsMem_Str");
        return ERROR_TEDS_DATA_INVALID;
    }
    if (!*value)
        return ERR_NONE;
    return NotSupported("SetTEDSTedsMem_Str");
}

// The switches of a DS2406 on the identification line. The line is
// selected per board family after checking that the channel's mode
// supports TEDS (which needs the property model: 200012), and the chip is
// then driven through the 1-Wire bridge on bus 10, whose driver is not part
// of this build; that answer replaces the 200012, and the state reads 0.
int32_t InOut(const char* function, std::string* state)
{
    ReportMissingProperty(s_SourceTag, function, "Mode not found");
    LogResultCode(ERROR_TEDS_NOT_SUPPORTED, s_SourceTag, function);
    if (state)
        state->assign(1, '0');
    LogResultCode(ERR_FUNCTION_NOT_IMPLEMENTED, s_SourceTag, function);
    return ERR_FUNCTION_NOT_IMPLEMENTED;
}

int32_t GetTEDSTedsInOut_Str(int, int, const char* item, std::string& result)
{
    LogCall("GetTEDSTedsInOut_Str");
    if (!item) {
        LogResultCode(ERROR_TEDS_DATA_INVALID, s_SourceTag, "GetTEDSTedsInOut_Str");
        return ERROR_TEDS_DATA_INVALID;
    }
    return InOut("GetTEDSTedsInOut_Str", &result);
}

int32_t SetTEDSTedsInOut_Str(int, int, const char* item, const char* value)
{
    LogCall("SetTEDSTedsInOut_Str");
    int state = 0;
    if (!value || ScanItemIndex("tedsinout%d", item, &state) != 1) {
        LogResultCode(ERROR_TEDS_DATA_INVALID, s_SourceTag, "SetTEDSTedsInOut_Str");
        return ERROR_TEDS_DATA_INVALID;
    }
    return InOut("SetTEDSTedsInOut_Str", nullptr);
}

constexpr ItemModes kTedsModes{EXPAND_LIST, ExpandIndexList, EXPAND_REFUSE, nullptr};

} // namespace

const ItemTableEntry TedsItemTable[] = {
    ItemRow(OperationByIndex<const char*>(SetTEDSTedsType_Str, kTedsModes),
            OperationByIndex<std::string&>(GetTEDSTedsType_Str, kTedsModes), "TedsType"),
    {OperationByItem<const char*>(SetTEDSTedsMem_Str, kTedsModes),
     OperationByItem<std::string&>(GetTEDSTedsMem_Str, kTedsModes), "TedsMem", 1, 0},
    {OperationByItem<const char*>(SetTEDSTedsInOut_Str, kTedsModes),
     OperationByItem<std::string&>(GetTEDSTedsInOut_Str, kTedsModes), "TedsInOut", 1, 0},
    kItemTableEnd,
};
