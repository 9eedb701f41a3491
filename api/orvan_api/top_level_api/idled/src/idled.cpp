/*
 * Turns a colour code into expander output values and switches a board's LED. UpdateIDLed checks
 * the board index, has CreateIDLEDUpdate pick the updater for the board's model and hands the
 * colour to it. Both value functions draw on one table, so a code means the same on either
 * expander.
 */
#include "idled.h"

#include "ApiErrorCodes.h"
#include "ChannelPropSupport.h"
#include "orvan_board_mgr.h"
#include "orvan_board_model.h"
#include "orvan_board_prop.h"
#include "source_tag.h"

ORVAN_SOURCE_TAG();

namespace idled_board {

bool IDLedTCA6424Value(uint32_t ledcol, uint32_t* value)
{
    static constexpr uint32_t kValues[kIDLedColourCount] = {0xC00000, 0x800000, 0x400000, 0x000000};
    // A code above 3 leaves *value as it was, so a caller must test the result before using it.
    if (ledcol >= kIDLedColourCount)
        return false;
    *value = kValues[ledcol];
    return true;
}

bool IDLedPCA9554Value(uint32_t ledcol, uint8_t* value)
{
    uint32_t wide = 0;
    // The codes differ only in the top two bits of the 24-bit word, which become bits 7 and 6 of
    // the byte: code 1 gives 0x800000 and so 0x80.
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
    // The row of the board's name and base model id: of the 7402-MULTI
    // models only the CustA base model has the LED.
    switch (BoardModelOf(boardno)->idLed) {
    case board_model::IdLedKind::Dio8800:
        *updater = std::make_shared<IDLEDUpdate_DIO8800>();
        break;
    case board_model::IdLedKind::Family5202:
        *updater = std::make_shared<IDLEDUpdate_5202_Family>();
        break;
    case board_model::IdLedKind::Multi7402:
        *updater = std::make_shared<IDLEDUpdate_MULTI7402>();
        break;
    case board_model::IdLedKind::Null:
        *updater = std::make_shared<NullIDLEDUpdate>();
        break;
    }
    return ERR_NONE;
}

int32_t UpdateIDLed(int board, uint32_t colour)
{
    // CreateIDLEDUpdate does not check the index itself, so it has to be tested before that call.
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
