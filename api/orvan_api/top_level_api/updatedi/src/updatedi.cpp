/*
 * Runs one board's digital update: ParamUpdateDI picks the update object for the board's model
 * through CreateUpdateDI, lets it write the registers, then stores the resulting digital slot in
 * the buffer settings. The hardware step must come first, because GetChannelConfig counts the bus
 * flags that this step leaves in the board record.
 */
#include "updatedi.h"

#include "ApiErrorCodes.h"
#include "ChannelPropSupport.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_model.h"
#include "orvan_board_prop.h"
#include "source_tag.h"

ORVAN_SOURCE_TAG();

namespace paramupdatedi {

int32_t CreateUpdateDI(int boardno, std::shared_ptr<IfUpdateDI>& updater)
{
    // Cleared first, so that a failing call never leaves the caller with an object from an earlier
    // one.
    updater.reset();
    if (!IsBoardRecordIndex(boardno))
        return ERR_INTERNAL_ERROR;
    switch (BoardModelOf(boardno)->diUpdater) {
    case board_model::DiUpdaterKind::Dv5202:
        updater = std::make_shared<UpdateDI_5202_dV>();
        return ERR_NONE;
    case board_model::DiUpdaterKind::Cyclone3:
        updater = std::make_shared<UpdateDI_Cyclone3>();
        return ERR_NONE;
    case board_model::DiUpdaterKind::None:
        break;
    }
    return ERR_INTERNAL_ERROR;
}

int32_t ParamUpdateDI(int boardno)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_FUNC_CALLS))
        args.AppendFormat(" int boardno = %d,", boardno);
    ORVAN_LOG_SCOPE("paramupdatedi::ParamUpdateDI", args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    if (!IsBoardRecordIndex(boardno))
        return ERR_BOARD_NOT_FOUND;
    // Tested before the factory runs, so a board without digital channels returns 0 even when its
    // model has no update object.
    if (BoardProps[boardno].propChannelCount[KIND_DI] == 0)
        return ERR_NONE;
    std::shared_ptr<IfUpdateDI> updater;
    if (const int32_t created = CreateUpdateDI(boardno, updater); created != ERR_NONE) {
        ORVAN_LOG_RESULT(created);
        return created;
    }
    const int32_t hardware = updater->UpdateHardware(boardno);
    ORVAN_LOG_RESULT(hardware);
    // The digital slot of the buffer settings; digital channels have no
    // second slot.
    BOARD_CHANNEL_CONFIG main{};
    const BOARD_CHANNEL_CONFIG sub{};
    // Runs even when the hardware update failed: the bus flags are stored before the register
    // write, so the slot still matches the used channels. With both Cyclone3 buses enabled it
    // holds count 2, size 4.
    const int32_t config = UpdateChannelConfig(boardno, CHANNEL_TYPE_DI, updater->GetChannelConfig(main, boardno), sub);
    ORVAN_LOG_RESULT(config);
    const int32_t rc = CombineResults(CombineResults(ERR_NONE, hardware), config);
    if (LogRecordWanted(LOG_LEVEL_DEBUG)) {
        LogArgBuffer text;
        text.Append("Done ");
        text.AppendFormat(" int returnerror = %d,", rc);
        ORVAN_LOG(LOG_LEVEL_DEBUG, text.c_str());
    }
    return rc;
}

} // namespace paramupdatedi
