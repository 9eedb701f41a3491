#pragma once
// Items of the targets that name no board: the library's versions and log
// settings (driver/api), the kernel driver's version (driver/sys), the board
// and enclosure counts (system), the configuration store key by key
// (driver/api/config[/<group>]) and the simulator's chip descriptions
// (driver/api/OrvanSystemSim).

#include "ApiStrCommands.h"
#include "KeywordTable.h"

#include <cstdint>
#include <map>
#include <string>

extern const ItemTableEntry DriverApiItemTable[];
extern const ItemTableEntry DriverSysItemTable[];
extern const ItemTableEntry SystemItemTable[];
extern const ItemTableEntry ApiConfigItemTable[];
extern const ItemTableEntry SystemSimItemTable[];

// Keywords of the log items: group 1 log level, 2 log type, 3 append mode.
extern const KeywordTableEntry LogLevelTable[];

// The log append setting the "logappend" item reports (true at load).
bool GetLogAppendSetting();

// The configuration key an item names below a driver/api/config target:
// the group the target adds behind its keyword, "/", the item.
std::string ApiConfigKey(const TARGETINFO& subTarget, const char* item);

// The store as the "driver" element with "api" and "config", printed on one
// line; with values for the listing.
std::string ApiConfigDocumentText(bool withValues);

// Appends the "ID<number>" element with one attribute per map entry, in map
// order, to parent.
void AppendVersionEntry(pugi::xml_node parent, int number, const std::map<std::string, std::string>& attributes);

// Appends the version entries of the library, the kernel driver, the
// enclosure filter driver and the four listings to the first element child
// of node.
void AppendSystemVersions(pugi::xml_node node);

// Reads a simulated chip query ("<any board='..' address='..' clock='..'/>"):
// the board, the bus selector (bits 16 to 27 of the clock) and the chip
// address (low 8 bits of address). 0, or 100010 when the text is no such
// query.
int32_t ParseSimulatedChipQuery(const char* item, int& board, uint32_t& bus, uint32_t& address);
