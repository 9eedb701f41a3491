#pragma once
// The extended sensor-identification functions of the AI channels: the
// whole sensor information of a channel as the TEDSData document
// ("tedsreadex", command 1030), a document written back to the sensor
// ("tedswriteex", command 1031), the stored memory image re-encoded from
// edited TEDS values (command 1032), and a sensor initialised from a
// definition of the TEDS listing or from hex bytes ("tedsinitex"). The
// board keeps the last document of every channel in its extended-TEDS
// document and the channel's adapter data.

#include "ApiStrCommands.h"
#include "TEDSData.h"
#include "TEDSDescription.h"
#include "XMLSupport.h"
#include "ZNXData.h"

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern const ItemTableEntry TedsExItemTable[];

namespace teds {

// Item handlers: board, channel and the value text.
int32_t GetTEDSReadEx_Str(int board, int channel, std::string& text);
int32_t SetTEDSWriteEx_Str(int board, int channel, const char* text);
int32_t SetTEDSInitEx_Str(int board, int channel, const char* text);

// Commands 1030 to 1032 with the channel as value.
int32_t CmdBoardAiTEDSExRead(int board, int channel);
int32_t CmdBoardAiTEDSExWrite(int board, int channel);
int32_t CmdBoardAiTEDSExSynchronize(int board, int channel);

// Reads the sensor and publishes it: the document is stored for the
// channel and, with adapter data, those go to the board. A positive read
// result is answered and nothing stored; a read warning is only logged.
int32_t GetTEDSReadEx_Xml(int board, int channel, xpugi::shared_document& document);
// The document of an image; adapter data when the TEDS is an adapter's.
int32_t publishTEDSData(int board, int channel, const IfTEDSDataPtr& data, xpugi::shared_document& document,
                        IfZNXDataPtr& adapter);
// Encodes the values of a definition element ("TEDSType", "TEDSInfo") into
// the identified image's "EEPROM" region, stores the document and writes
// the sensor.
int32_t TEDSExInitialize(int board, int channel, const IfTEDSDataPtr& data, const pugi::xml_node& definition);
// The Basic TEDS fields (not TedsVersion) and the values of source's
// records into target's instances of the same structure; 200010 when the
// structures differ.
int32_t mergeDescription(TEDSDescription& target, const TEDSDescription& source);

// The "EEPROM" region of an image: its bytes (empty without one), its
// capacity without the page checksum bytes (0 without one), and storing
// bytes into it (false without one).
std::vector<uint8_t> getTEDSBytes(const IfTEDSDataPtr& data);
size_t getTEDSCapacity(const IfTEDSDataPtr& data);
bool setTEDSBytes(const IfTEDSDataPtr& data, const std::vector<uint8_t>& bytes);
// Pairs of hex digits (either case) into bytes; empty for an odd length or
// a character that is no hex digit.
std::vector<uint8_t> hexToBytes(const std::string& text);

} // namespace teds
