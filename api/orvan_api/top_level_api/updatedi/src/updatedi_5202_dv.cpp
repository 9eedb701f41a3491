#include "updatedi.h"

#include "logging.h"
#include "source_tag.h"
#include "updatedi_support.h"

ORVAN_SOURCE_TAG();

namespace paramupdatedi {

namespace {

// Channels 0..7 form bus 0; the channels from 8 up form bus 1.
constexpr int kBus0Channels = 8;

} // namespace

int32_t UpdateDI_5202_dV::UpdateHardware(int boardno)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" int boardno = %d,", boardno);
    ORVAN_LOG_SCOPE("paramupdatedi::UpdateDI_5202_dV::UpdateHardware", args.c_str());
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Call");
    const int32_t rc = updateDio_bus_en(boardno);
    ORVAN_LOG_RESULT(rc);
    return rc;
}

// A failed write is written to the log and does not fail the update: the
// board keeps acquiring what its buses were last set to.
int32_t UpdateDI_5202_dV::updateDio_bus_en(int boardno)
{
    const int count = DigitalChannelCount(boardno);
    const bool bus0 = AnyUsed(boardno, 0, std::min(count, kBus0Channels));
    const bool bus1 = AnyUsed(boardno, kBus0Channels, count);
    WriteBusEnable(boardno, bus0, bus1, s_SourceTag, "paramupdatedi::UpdateDI_5202_dV::updateDio_bus_en");
    return ERR_NONE;
}

// One byte per enabled bus.
BOARD_CHANNEL_CONFIG& UpdateDI_5202_dV::GetChannelConfig(BOARD_CHANNEL_CONFIG& out, int boardno)
{
    out.count = EnabledBusCount(boardno);
    out.size = out.count > 0 ? 1 : 0;
    return out;
}

} // namespace paramupdatedi
