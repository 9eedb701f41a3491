#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "TEDS.h"

#include "TEDSHWAccess.h"
#include "orvan_board_mgr.h"
#include "I2C_SPI.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommandsCheck.h"
#include "ChannelPropSupport.h"
#include "logging.h"

#include <algorithm>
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

void LogCall(const char* function, int board, int channel)
{
    if (!LogRecordWanted(LOG_LEVEL_FUNC))
        return;
    LogArgBuffer args;
    args.AppendFormat(" int nBoardNo = %d,", board);
    args.AppendFormat(" int nChannelNo = %d,", channel);
    bool first = false;
    LogWrite(LOG_LEVEL_FUNC, "Call", s_SourceTag, function, args.c_str(), __LINE__, first);
}

int32_t Fail(int32_t code, const char* function)
{
    LogResultCode(code, s_SourceTag, function);
    return code;
}

// The board's TEDS access: 200012 when its family has none, and also
// without a board manager (logged; nothing is raised through the item).
int32_t AccessOf(int board, const char* function, std::shared_ptr<teds::IfTEDSHWAccess>& access)
{
    if (!OrvanBoardMgr::Exists()) {
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, function, "", "Singleton not instantiated");
        return ERROR_TEDS_NOT_SUPPORTED;
    }
    access = BoardTedsAccess(board);
    return access ? static_cast<int32_t>(ERR_NONE) : Fail(ERROR_TEDS_NOT_SUPPORTED, function);
}

void AppendHex(std::string& text, uint8_t byte)
{
    static const char kDigits[] = "0123456789ABCDEF";
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int32_t GetTEDSTedsType_Str(int board, int channel, std::string& text)
{
    static const char* const kFunction = "GetTEDSTedsType_Str";
    LogCall(kFunction, board, channel);
    std::shared_ptr<teds::IfTEDSHWAccess> access;
    if (const int32_t rc = AccessOf(board, kFunction, access); rc != ERR_NONE)
        return rc;
    text.clear();
    const auto image = teds::TEDSData::Create();
    const int32_t rc = access->IdentifyTEDS(image, board, channel);
    if (rc != ERR_NONE)
        return Fail(rc, kFunction);
    const teds::rompagedata_t rom = image->getROMCode();
    if (rom.size() != 8)
        return Fail(ERR_INTERNAL_ERROR, kFunction);
    // Family code, serial number most significant byte first, CRC.
    AppendHex(text, rom[0]);
    for (int i = 6; i >= 1; --i)
        AppendHex(text, rom[static_cast<size_t>(i)]);
    AppendHex(text, rom[7]);
    return ERR_NONE;
}

// The kind of memory is the sensor's: it is never written.
int32_t SetTEDSTedsType_Str(int board, int channel, const char*)
{
    LogCall("SetTEDSTedsType_Str", board, channel);
    return Fail(ERROR_TEDS_WRITE_SUPPORT, "SetTEDSTedsType_Str");
}

int32_t GetTEDSTedsMem_Str(int board, int channel, const char* item, std::string& result)
{
    static const char* const kFunction = "GetTEDSTedsMem_Str";
    LogCall(kFunction, board, channel);
    int page = 0;
    if (ScanItemIndex("tedsmem%d", item, &page) != 1)
        return Fail(ERROR_TEDS_DATA_INVALID, kFunction);
    result.clear();
    std::shared_ptr<teds::IfTEDSHWAccess> access;
    if (const int32_t rc = AccessOf(board, kFunction, access); rc != ERR_NONE)
        return rc;
    const auto image = teds::TEDSData::Create();
    const int32_t rc = access->ReadTEDS(image, board, channel, 0);
    LogResultCode(rc, s_SourceTag, kFunction);
    const auto [region, pageInRegion] = MapTEDSPage(*image, page);
    if (region >= image->getMemRegionCount())
        return Fail(ERROR_TEDS_ADDRESS, kFunction);
    const std::vector<uint8_t> data = image->getMemRegionData(region);
    if (data.empty())
        return rc;
    const size_t pageSize = static_cast<size_t>(image->getMemRegionPageSize(region));
    if (data.size() < (static_cast<size_t>(pageInRegion) + 1) * pageSize)
        return Fail(ERROR_TEDS_ADDRESS, kFunction);
    for (size_t i = 0; i < pageSize; ++i)
        AppendHex(result, data[static_cast<size_t>(pageInRegion) * pageSize + i]);
    return rc;
}

int32_t SetTEDSTedsMem_Str(int board, int channel, const char* item, const char* value)
{
    static const char* const kFunction = "SetTEDSTedsMem_Str";
    LogCall(kFunction, board, channel);
    int page = 0;
    if (!value || ScanItemIndex("tedsmem%d", item, &page) != 1)
        return Fail(ERROR_TEDS_DATA_INVALID, kFunction);
    if (!*value)
        return ERR_NONE;
    std::shared_ptr<teds::IfTEDSHWAccess> access;
    if (const int32_t rc = AccessOf(board, kFunction, access); rc != ERR_NONE)
        return rc;
    const auto image = teds::TEDSData::Create();
    LogResultCode(access->ReadTEDS(image, board, channel, 0), s_SourceTag, kFunction);
    const auto [region, pageInRegion] = MapTEDSPage(*image, page);
    if (region >= image->getMemRegionCount())
        return Fail(ERROR_TEDS_ADDRESS, kFunction);
    const std::string_view text(value);
    const size_t pageSize = static_cast<size_t>(image->getMemRegionPageSize(region));
    if (text.size() != 2 * pageSize)
        return Fail(ERROR_TEDS_DATA_INVALID, kFunction);
    std::vector<uint8_t> data = image->getMemRegionData(region);
    const size_t offset = static_cast<size_t>(pageInRegion) * pageSize;
    if (data.size() < offset + pageSize)
        return Fail(ERROR_TEDS_ADDRESS, kFunction);
    std::vector<uint8_t> bytes(pageSize);
    for (size_t i = 0; i < pageSize; ++i) {
        const int high = HexDigit(text[2 * i]);
        const int low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return Fail(ERROR_TEDS_DATA_INVALID, kFunction);
        bytes[i] = static_cast<uint8_t>(high << 4 | low);
    }
    std::copy(bytes.begin(), bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(offset));
    image->setMemRegionData(region, data);
    const int32_t rc = access->WriteTEDS(image, board, channel, 0);
    return rc != ERR_NONE ? Fail(rc, kFunction) : ERR_NONE;
}


int32_t GetTEDSTedsInOut_Str(int board, int channel, const char* item, std::string& result)
{
    static const char* const kFunction = "GetTEDSTedsInOut_Str";
    LogCall(kFunction, board, channel);
    uint32_t clockSource = I2C_GetClkSourceBus10();
    if (!item)
        return Fail(ERROR_TEDS_DATA_INVALID, kFunction);
    int32_t rc = TEDS_PRE_ADJUSTS(board, channel, &clockSource);
    if (rc == ERROR_TEDS_NOT_SUPPORTED)
        LogResultCode(rc, s_SourceTag, kFunction);
    else
        rc = ERR_NONE;
    int state = 0;
    if (const int32_t io = GetIO(board, clockSource, &state); io != ERR_NONE)
        rc = Fail(io, kFunction);
    result.clear();
    AppendHex(result, static_cast<uint8_t>(state));
    result.erase(0, 1);
    if (const int32_t post = TEDS_POST_ADJUSTS(board, channel); post != ERR_NONE)
        rc = Fail(post, kFunction);
    return rc;
}

int32_t SetTEDSTedsInOut_Str(int board, int channel, const char* item, const char* value)
{
    static const char* const kFunction = "SetTEDSTedsInOut_Str";
    LogCall(kFunction, board, channel);
    int state = 0;
    if (!value || ScanItemIndex("tedsinout%d", item, &state) != 1)
        return Fail(ERROR_TEDS_DATA_INVALID, kFunction);
    uint32_t clockSource = I2C_GetClkSourceBus10();
    int32_t rc = TEDS_PRE_ADJUSTS(board, channel, &clockSource);
    if (rc == ERROR_TEDS_NOT_SUPPORTED) {
        // The line of this channel was not selected: switching would reach
        // whatever sensor the multiplexer still has on the bridge.
        LogResultCode(rc, s_SourceTag, kFunction);
    } else {
        rc = ERR_NONE;
        if (const int32_t io = SetIO(board, clockSource, state); io != ERR_NONE)
            rc = Fail(io, kFunction);
    }
    if (const int32_t post = TEDS_POST_ADJUSTS(board, channel); post != ERR_NONE)
        rc = Fail(post, kFunction);
    return rc;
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
