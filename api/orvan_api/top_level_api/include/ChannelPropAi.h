#pragma once
// Analog input channels as the string interface reaches them: the AI value
// names, the channel expansion, the item table of BoardId<n>/AI<c> (43
// items) and of the AI family target BoardId<n>/AI, and the getters and
// setter forms behind them.
//
// The setters check and convert what they are given, then consult the
// board's property model under the channel's mode. The property documents
// are not read into a property model in this build, so every setter that
// needs the model ends as a setter whose property is missing: "Mode not
// found" (or the item's own text) and 100010, or the item's not-valid code
// where the mode itself is looked up. Nothing is stored then.

#include "ApiStrCommands.h"
#include "ChannelPropSupport.h"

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

// The AI names as the value parsers look them up.
int32_t AiKeywordLookup(const char* word, int32_t filter);

// The text of an AI number: the marker's name, else "%0.7G".
std::string FormatAiValue(double value);

// 256 for a board outside 0..128; 100000 every AI channel of the board,
// 100001 the stored AI group, an index beyond the board's count 120012.
int32_t ExpandChannelListAI(std::vector<int>* list, int board, int channel);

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
