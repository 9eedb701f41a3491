#include "updatedi.h"

#include "I2C_SPI.h"
#include "logging.h"
#include "source_tag.h"
#include "updatedi_support.h"

#include <cmath>

ORVAN_SOURCE_TAG();

namespace paramupdatedi {

namespace {

// Channels 0..31 form bus 0, 32..63 bus 1.
constexpr int kBusChannels = 32;
// Ten channels share a filter register, three bits each; codes 0..7.
constexpr int kFilterChannelsPerReg = 10;
constexpr int32_t kMaxFilterCode = 7;

constexpr const char* kUpdateHardware = "paramupdatedi::UpdateDI_Cyclone3::UpdateHardware";

} // namespace

int32_t UpdateDI_Cyclone3::UpdateHardware(int boardno)
{
    int32_t rc = ERR_NONE;
    for (const int32_t step : {updateDio_bus_en(boardno), updateDio_filter_set(boardno), updateDio_bus_con1_2(boardno)}) {
        LogResultCode(step, s_SourceTag, kUpdateHardware);
        rc = CombineResults(rc, step);
    }
    return rc;
}

int32_t UpdateDI_Cyclone3::updateDio_bus_en(int boardno)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_FUNC_CALLS))
        args.AppendFormat(" int boardno = %d,", boardno);
    ORVAN_LOG_SCOPE("paramupdatedi::UpdateDI_Cyclone3::updateDio_bus_en", args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    const int count = DigitalChannelCount(boardno);
    const uint8_t bus0 = UsedBits(boardno, 0, std::min(count, kBusChannels));
    const uint8_t bus1 = UsedBits(boardno, kBusChannels, count);
    return WriteBusEnable(boardno, (bus0 & 1) != 0, (bus1 & 1) != 0, s_SourceTag,
                          "paramupdatedi::UpdateDI_Cyclone3::updateDio_bus_en");
}

// Each channel's filter is the index of its value in the board's list
// "Variable/DIOLPFlt". The register of a group of ten is written after each
// channel of the group with the codes gathered so far, so that a channel
// whose value is not on the list leaves the others of its group written.
int32_t UpdateDI_Cyclone3::updateDio_filter_set(int boardno)
{
    constexpr const char* kFunction = "paramupdatedi::UpdateDI_Cyclone3::updateDio_filter_set";
    const int count = DigitalChannelCount(boardno);
    int32_t rc = ERR_NONE;
    uint32_t value = 0;
    for (int n = 0; n < count; ++n) {
        if (n > 0 && n % kFilterChannelsPerReg == 0)
            value = 0;
        const float filter = BoardProps[boardno].channels.di[n].Filter;
        if (IsParamNotUsed(filter))
            continue;
        _sValNode node{-1, NAN};
        FindValNode(boardno, filter, "Variable/DIOLPFlt", &node);
        if (node.ID < 0 || node.ID > kMaxFilterCode) {
            LogResultCode(ERR_INTERNAL_ERROR, s_SourceTag, kFunction);
            rc = CombineResults(rc, ERR_INTERNAL_ERROR);
        } else {
            value |= static_cast<uint32_t>(node.ID) << (3 * (n % kFilterChannelsPerReg));
        }
        const uint32_t reg = kDioFilterReg + 4u * static_cast<uint32_t>(n / kFilterChannelsPerReg);
        rc = CombineResults(rc, WriteDioRegister(boardno, reg, value, s_SourceTag, kFunction));
    }
    return rc;
}

// A channel whose direction is "output" or "inputoutput" drives its line:
// its bit in the direction masks is set, and on boards with bidirectional
// lines its bit in the expander's output register is cleared.
int32_t UpdateDI_Cyclone3::updateDio_bus_con1_2(int boardno)
{
    constexpr const char* kFunction = "paramupdatedi::UpdateDI_Cyclone3::updateDio_bus_con1_2";
    LogArgBuffer args;
    if (LogArgsWanted(LOG_FUNC_CALLS))
        args.AppendFormat(" int boardno = %d,", boardno);
    ORVAN_LOG_SCOPE(kFunction, args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    const int count = DigitalChannelCount(boardno);
    if (count == 0)
        return ERR_NONE;
    const BOARD_PROP& record = BoardProps[boardno];
    uint32_t mask[2] = {};
    for (int n = 0; n < count; ++n) {
        const uint32_t direction = record.channels.di[n].Direction;
        if (direction == kDigitalDirectionDO || direction == kDigitalDirectionDIO)
            mask[n / kBusChannels] |= 1u << (n % kBusChannels);
    }
    int32_t rc = WriteDioRegister(boardno, kDioDirectionLowReg, mask[0], s_SourceTag, kFunction);
    rc = CombineResults(rc, WriteDioRegister(boardno, kDioDirectionHighReg, mask[1], s_SourceTag, kFunction));
    if (record.propChannelCount[KIND_FOURTH] != 0) {
        const int32_t selected = I2C_SetChnClkSource(boardno, kDioExpanderBus);
        LogResultCode(selected, s_SourceTag, kFunction);
        rc = CombineResults(rc, selected);
        const int32_t written = i2c_generic::PCA9554::SetPCA9554(boardno, kDioExpanderPins, kDioExpanderBus,
                                                                 kDioExpanderOutputReg,
                                                                 static_cast<uint8_t>(~mask[0] & 0xFF));
        LogResultCode(written, s_SourceTag, kFunction);
        rc = CombineResults(rc, written);
    }
    return rc;
}

// One 32-bit word per enabled bus.
BOARD_CHANNEL_CONFIG& UpdateDI_Cyclone3::GetChannelConfig(BOARD_CHANNEL_CONFIG& out, int boardno)
{
    out.count = EnabledBusCount(boardno);
    out.size = 4;
    return out;
}

} // namespace paramupdatedi
