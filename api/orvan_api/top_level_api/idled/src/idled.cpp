#include "idled.h"

#include "ApiErrorCodes.h"
#include "ChannelPropSupport.h"
#include "orvan_board_prop.h"
#include "source_tag.h"

#include <strings.h>

#include <cstring>

ORVAN_SOURCE_TAG();

namespace idled_board {

namespace {

constexpr int32_t kCustAModelId = 0x2105202;

bool NameBegins(const char* name, const char* prefix) { return strncasecmp(name, prefix, std::strlen(prefix)) == 0; }

} // namespace

bool IDLedTCA6424Value(uint32_t ledcol, uint32_t* value)
{
    static constexpr uint32_t kValues[kIDLedColourCount] = {0xC00000, 0x800000, 0x400000, 0x000000};
    if (ledcol >= kIDLedColourCount)
        return false;
    *value = kValues[ledcol];
    return true;
}

bool IDLedPCA9554Value(uint32_t ledcol, uint8_t* value)
{
    uint32_t wide = 0;
    if (!IDLedTCA6424Value(ledcol, &wide))
        return false;
    *value = static_cast<uint8_t>(wide >> 16);
    return true;
}

int32_t NullIDLEDUpdate::UpdateIDLed(int /*boardno*/, uint32_t /*ledcol*/)
{
    return WARNING_IDLEDBOARD_NOT_SUPPORTED;
}

int32_t CreateIDLEDUpdate(int boardno, std::shared_ptr<IfIDLEDUpdate>* updater)
{
    const BoardIdentity& identity = BoardProps[boardno].identity;
    char name[sizeof identity.boardName + 1] = {};
    std::memcpy(name, identity.boardName, sizeof identity.boardName);
    if (NameBegins(name, "ORVAN-DI64"))
        *updater = std::make_shared<IDLEDUpdate_DIO8800>();
    else if (NameBegins(name, "ORVAN-3100-dLV") || NameBegins(name, "ORVAN-5202-dLV"))
        *updater = std::make_shared<IDLEDUpdate_5202_Family>();
    else if (NameBegins(name, "ORVAN-7402-MULTI") && identity.baseModelId == kCustAModelId)
        *updater = std::make_shared<IDLEDUpdate_MULTI7402>();
    else
        *updater = std::make_shared<NullIDLEDUpdate>();
    return ERR_NONE;
}

int32_t UpdateIDLed(int board, uint32_t colour)
{
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    std::shared_ptr<IfIDLEDUpdate> updater;
    const int32_t created = CreateIDLEDUpdate(board, &updater);
    LogResultCode(created, s_SourceTag, "idled_board::UpdateIDLed");
    const int32_t updated = updater->UpdateIDLed(board, colour);
    LogResultCode(updated, s_SourceTag, "idled_board::UpdateIDLed");
    return CombineResults(created, updated);
}

} // namespace idled_board
