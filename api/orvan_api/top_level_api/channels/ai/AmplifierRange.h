#pragma once
// Conversion between an analog input channel's logical range (in the unit
// of its mode) and its amplifier range (volts), per AI mode, in both
// directions. The converters work in place on one record: the logical
// fields RangeMin/RangeMax/RangeUnit/InputOffset and the amplifier fields
// HWRangeMin/HWRangeMax/HWInputOffset/AmplRange.
//
// Smart sensor adapters (ZNX) contribute their type and physical range.
// The board's adapter data come from the sensor identification; a channel
// without adapter data converts as the adapter modes describe for "no
// module".

#include "LinearisationTables.h"
#include "Scalar.h"
#include "orvan_board_prop.h"

#include <cstdint>
#include <optional>

namespace amplifierrange {

// The data of a smart sensor adapter that the conversions use.
struct ZnxAdapter {
    int type = 0;     // 2 .. 24
    Scalar physMin;   // physical minimum and maximum of the adapter's
    Scalar physMax;   // output ("minphysval"/"maxphysval"), volts

    bool isThermocouple() const { return (type >= 2 && type <= 4) || (type >= 16 && type <= 23); }
    bool isVoltage() const { return type >= 5 && type <= 9; }
    bool isCharge() const { return (type >= 12 && type <= 15) || type == 24; }
    bool isRTD() const { return type == 10; }
};

// The adapter data of a channel; none while the sensor identification
// provides no adapter data for it.
std::optional<ZnxAdapter> ChannelModule(int board, int channel);
// Where ChannelModule takes the adapter data from; null puts back the
// built-in source (the board's adapter data). For tests with a fake module.
using ChannelModuleSource = std::optional<ZnxAdapter> (*)(int board, int channel);
void SetChannelModuleSource(ChannelModuleSource source);

// The limit pair of an adapter type; false for types without limits.
bool ZNXTypeLimits(int type, Scalar* lower, Scalar* upper);
// True when the adapter type belongs to the AI mode (index).
bool ZNXTypeMatchesMode(uint32_t mode, int type);

// The per-model factors of the monitor modes: 0 and the factor, or 100010
// when the board name cannot be read.
int32_t CurrentMonitorFactor(int board, uint32_t mode, float* factor);
int32_t VoltMonitorFactor(int board, uint32_t mode, float* factor);

// Logical range -> amplifier fields (and AmplRange), by the record's mode.
int32_t LogicalRangeToAmplifierRange(int board, int channel, BOARD_AI_CHANNEL_PROP& AiChnProp);
// Amplifier range -> logical range, by the record's mode.
int32_t AmplifierRangeToLogicalRange(int board, int channel, BOARD_AI_CHANNEL_PROP& AiChnProp);

// AmplRange = the larger of |HWRangeMax + HWInputOffset| and
// |HWRangeMin + HWInputOffset|; 0.
int32_t UpdateAmplRange(BOARD_AI_CHANNEL_PROP& AiChnProp);

// The converters of the modes, logical to amplifier.
int32_t LogicalToAmplifierVolt(BOARD_AI_CHANNEL_PROP& AiChnProp);
int32_t LogicalToAmplifierResistance(BOARD_AI_CHANNEL_PROP& AiChnProp);
int32_t LogicalToAmplifierRTD(int board, BOARD_AI_CHANNEL_PROP& AiChnProp);
int32_t LogicalToAmplifierBridge(BOARD_AI_CHANNEL_PROP& AiChnProp);
int32_t LogicalToAmplifierCurrent(int board, BOARD_AI_CHANNEL_PROP& AiChnProp);
int32_t LogicalToAmplifierPotentiometer(BOARD_AI_CHANNEL_PROP& AiChnProp);
int32_t LogicalToAmplifierVoltMonitor(int board, BOARD_AI_CHANNEL_PROP& AiChnProp);
// The adapter converters take the channel's adapter (null: none) and hand
// the table they build to moduleTable when it is given.
int32_t LogicalTempZNXTermToAmplifierRange(int board, BOARD_AI_CHANNEL_PROP& AiChnProp, const ZnxAdapter* module,
                                           lintable_t* moduleTable);
int32_t LogicalZNXVoltageToAmplifierRange(BOARD_AI_CHANNEL_PROP& AiChnProp, const ZnxAdapter* module);
int32_t LogicalZNXChargeToAmplifierRange(BOARD_AI_CHANNEL_PROP& AiChnProp, const ZnxAdapter* module);
int32_t LogicalTempZNXRTDToAmplifierRange(int board, BOARD_AI_CHANNEL_PROP& AiChnProp, const ZnxAdapter* module,
                                          lintable_t* moduleTable);

// The converters of the modes, amplifier to logical.
int32_t AmplifierToLocicalVolt(BOARD_AI_CHANNEL_PROP& AiChnProp);
int32_t AmplifierToLogicalResistance(BOARD_AI_CHANNEL_PROP& AiChnProp);
int32_t AmplifierToLogicalRTD(int board, BOARD_AI_CHANNEL_PROP& AiChnProp);
int32_t AmplifierToLogicalBridge(BOARD_AI_CHANNEL_PROP& AiChnProp);
int32_t AmplifierToLogicalCurrent(int board, BOARD_AI_CHANNEL_PROP& AiChnProp);
int32_t AmplifierToLogicalPotentiometer(BOARD_AI_CHANNEL_PROP& AiChnProp);
int32_t AmplifierToLogicalVoltMonitor(int board, BOARD_AI_CHANNEL_PROP& AiChnProp);
int32_t AmplifierToLocicalTempZNXTerm(int board, BOARD_AI_CHANNEL_PROP& AiChnProp, const ZnxAdapter* module);
int32_t AmplifierToLocicalZNXVoltage(BOARD_AI_CHANNEL_PROP& AiChnProp, const ZnxAdapter* module);
int32_t AmpifierToLogicalZNXCharge(BOARD_AI_CHANNEL_PROP& AiChnProp, const ZnxAdapter* module);

} // namespace amplifierrange
