#pragma once
// Analog input channels as the string interface reaches them: the AI value
// names, the channel expansion, the item table of BoardId<n>/AI<c> (43
// items) and of the AI family target BoardId<n>/AI, and the getters and
// setter forms behind them.
//
// Each setter takes the board, the channel and a whole channel record, of
// which it reads only its own field: the indices are checked (256, 120012),
// a stored field holding PARAM_NOT_USED answers the item's NOT_USED warning,
// the item's property is looked up under the channel's mode in the board's
// property model (missing: "Mode not found" logged, 100010), and the value
// is checked against it (membership, programmable range or the nearest
// allowed value) before it is stored and the channel's change flag raised.
// The string forms of the item table convert the text into a record first.

#include "ApiStrCommands.h"
#include "ChannelCount.h"
#include "ChannelPropSupport.h"
#include "orvan_board_prop.h"

#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <vector>

extern const ItemTableEntry AiItemTable[];
extern const ItemTableEntry AiFeaturesItemTable[];

// Value-name categories of the AI fields (shifted into the high half).
namespace ai_category {
constexpr int32_t Mode = 0x10000;
constexpr int32_t LPFilterType = 0x20000;
constexpr int32_t HPFilterType = 0x40000;
constexpr int32_t InputType = 0x60000;
constexpr int32_t ShuntType = 0x70000;
constexpr int32_t Used = 0x90000;
constexpr int32_t IIRFilterType = 0xA0000;
constexpr int32_t SensorType = 0xB0000;
constexpr int32_t LinearisationTable = 0xC0000;
} // namespace ai_category

// The AI value names, built on first use.
const KeywordMap& AiValueMap();

// Name of index | category (of the value alone for category 0 or
// 0xFFFF0000); "" when there is none.
const char* ChannelPropAiValueName(uint32_t value, int32_t category);

// Code of a name in the category (0xFFFF0000: the first entry of that name);
// markers and the not-found code 0x7FFFF800 whole, else the index.
int32_t ChannelPropAiValueId(const char* name, int32_t category);

// The reading of a channel's extended TEDS that a sensor-adapter mode
// starts with (teds/, above this folder, installs it when the library's
// services are installed; the first call holds). Before that nothing is
// read.
using ExtendedTedsReader = int32_t (*)(int board, int channel, std::string& text);
void InstallExtendedTedsReader(ExtendedTedsReader reader);

// The AI names as the value parsers look them up.
int32_t AiKeywordLookup(const char* word, int32_t filter);

// The text of an AI number: the marker's name, else "%0.7G".
std::string FormatAiValue(double value);

// As ExpandChannelListAI, keeping only channels 4 to 7 (the power boards'
// channels with trims).
int32_t GetPowerChannelList(std::vector<int>* list, int board, int channel);
// The potentiometer index 0 to 3 of power channel 4 to 7; -1 for another.
int PowerChannelIndex(int channel);

// The node "AI<channel>" of the board's calibration data (the BaseCal node
// of its base EEPROM document); empty when there is none.
pugi::xml_node GetAIChannelCalNode(int board, int channel);

// 256 for a board outside 0..128, 120012 for a channel outside 0..31.
int32_t CheckAiChannel(int board, int channel);

// The limit monitor of channels 0 to 7: the raw 12-bit conversion of the
// positive (1) or negative (2) input, and the two limit registers.
int32_t ReadLimitMonitorADC(int board, int channel, int polarity, int* raw);
int32_t ReadLimitMonitorLimit(int board, int channel, int polarity, int* low, int* high);

// How the limit-monitor items reach the hardware: the two reads above and
// the waits of the ADC read (25 ms after starting a conversion, 10 ms after
// reading it; both under the API lock of the item call). Writable so that a
// test or benchmark can put fakes in; LimitMonitorAccessDefaults() puts the
// real ones back.
struct LimitMonitorAccess {
    int32_t (*readAdc)(int board, int channel, int polarity, int* raw);
    int32_t (*readLimit)(int board, int channel, int polarity, int* low, int* high);
    void (*sleepMs)(uint32_t ms);
};
LimitMonitorAccess& LimitMonitorHooks();
void LimitMonitorAccessDefaults();

// The straight line from monitor codes to volts: code = o + g x volts, with
// g = (PosLow - PosHigh) / (LowVoltage - HighVoltage) and
// o = PosHigh - HighVoltage x g, in double precision (the calibration values
// are integers, the slope rarely is).
struct LimitMonitorScale {
    double g = 0.0;
    double o = 0.0;
};
// The scale from the board's monitor table and the channel's monitor
// calibration (both polarities use the positive pair). Nonzero answers of
// the reads are logged; an error of either is the answer; a table whose two
// voltages or two codes are equal answers 771; else the calibration read's
// answer.
int32_t ReadLimitMonitorScale(int board, int channel, LimitMonitorScale* scale);
// (code - o) / g truncated to an integer; 771 when it is outside int32.
int32_t ScaleLimitMonitorCode(const LimitMonitorScale& scale, int code, int32_t* value);

// The setters of the AI items.
int32_t SetChannelPropAiUsed(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp);
// The mode must be one of the channel's modes in the property model
// (else 121112); its defaults are then loaded, answer 0.
int32_t SetChannelPropAiMode(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp);
int32_t SetChannelPropAiLPFilterVal(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp);
int32_t SetChannelPropAiLPFilterType(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp);
int32_t SetChannelPropAiLPFilterOrder(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp);
int32_t SetChannelPropAiHPFilterVal(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp);
int32_t SetChannelPropAiHPFilterType(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp);
int32_t SetChannelPropAiHPFilterOrder(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp);
int32_t SetChannelPropAiIIRFilterVal(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp);
int32_t SetChannelPropAiIIRFilterType(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp);
int32_t SetChannelPropAiIIRFilterOrder(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp);
// A new input type sets the bridge resistance its element names, or
// PARAM_NOT_USED.
int32_t SetChannelPropAiInputType(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp);
// One of the "bridgeres" values of the stored input type's element.
int32_t SetChannelPropAiBridgeResistance(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp);
// The shunt resistance follows the type's "shuntresistance", or is
// PARAM_NOT_USED.
int32_t SetChannelPropAiShuntType(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp);
// The "shuntresistance" of the stored shunt type's element, in any unit of
// resistance.
int32_t SetChannelPropAiShuntResistance(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp);
int32_t SetChannelPropAiPowerPeak(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp);
int32_t SetChannelPropAiPowerContinous(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp);
int32_t SetChannelPropAiSensorType(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp);
int32_t SetChannelPropAiLinearisationTable(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp);
int32_t SetChannelPropAiSensorRes0(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp);
int32_t SetChannelPropAiAdcMode(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp);
int32_t SetChannelPropAiAdcMaxSampleRate(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp);

// Puts the channel into the default state of AiChnProp.Mode: the mode and,
// for every setting the mode's properties describe, its default; the other
// settings PARAM_NOT_USED; the change flag raised. 0; -1 when the model has
// no such mode for the channel; 256, 120012 for bad indices.
int32_t SetChannelPropAiDefault(int nBoardNo, int nChannelNo, BOARD_AI_CHANNEL_PROP AiChnProp);
