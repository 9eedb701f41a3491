#pragma once
// The string interface's view of services that other parts of the library
// own: the board and enclosure managers with their documents, the document
// cache with its listings, the enclosure filter driver, the board driver and
// the hardware simulator. Each query answers "not there" while its service
// does not exist (before start, after stop, or before that part of the
// library is built), so the items answer the codes they give for a missing
// service.

#include "ApiStrCommands.h"
#include "XMLSupport.h"
#include "logging.h"

#include <cstdint>
#include <string>

// The documents a board holds.
enum class BoardDocument {
    BaseEEProm,
    ConEEProm,
    SelfCal,
    Properties,
    TedsEx,
};

// The board's document, or null when the board manager, the board or the
// document does not exist.
xpugi::shared_document GetBoardXmlDocument(int board, BoardDocument which);

// The enclosure's property document, or null when the enclosure manager or
// the document does not exist.
xpugi::shared_document GetEnclosureXmlDocument(int enclosure);

// The enclosure manager's count; false when no enclosure manager exists.
bool GetEnclosureCount(int& count);

// The version document of the enclosure filter driver; false when it cannot
// be produced.
bool GetEnclosureDriverVersionXml(std::string& text);

// A listing document of the document cache ("BoardListing.xml", ...), with
// the path it was loaded from in path; null when the cache does not exist or
// the listing cannot be loaded.
xpugi::shared_document LoadListingXML(const std::string& fileName, std::string& path);

// The kernel driver's version text: read through board 0 when it is
// detected and open, else through device 0; "" when simulated or when the
// device cannot be opened.
std::string GetSysDriverVersionText();

// The description of the simulated I2C chip at (board, bus selector,
// address), printed with tab indentation; 100010 when there is no simulator
// or no such chip.
int32_t DescribeSimulatedI2CChip(int board, uint32_t bus, uint32_t address, std::string& description);

// Sends the text byte by byte through the board's UART back end
// (VantWriteUart): 256 no boards, 768 beyond the detected boards, 261 not
// open, 1034 when the UART is not running, 769 for a UART number other
// than 0, 100101 at the first byte the device refuses.
int32_t WriteBoardUart(int board, int uart, const char* text);

// The board checks behind "datatransfercheck", "hardwarecheck" and
// "i2ccheck" (item names as given): run one, or answer its result document.
// 100011 while the check routines are not there.
int32_t RunBoardCheck(const char* item, const TARGETINFO& target, const TARGETINFO& subTarget, const char* value);
int32_t GetBoardCheckResult(const char* item, const TARGETINFO& target, const TARGETINFO& subTarget,
                            std::string& result);

// The firmware information of a board part ("Base" or "Con") as XML text;
// false while it cannot be produced.
bool GetFirmwareVersionInfoXml(int board, const char* part, std::string& text);

// The standard hardware check of a board and its result document as XML
// text; 100011 and false while the check routines are not there.
int32_t RunBoardHardwareCheck(int board);
bool CollectHardwareCheckResultsXml(int board, std::string& text);
