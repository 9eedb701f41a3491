#pragma once
// The string interface's view of services that other parts of the library
// own: the board and enclosure managers with their documents, the enclosure
// filter driver, the board driver and the hardware simulator (the document
// cache's listings: ApiSupport.h). Each query answers "not there" while its
// service does not exist (before start, after stop, or before that part of
// the library is built), so the items answer the codes they give for a
// missing service.

#include "ApiSupport.h"
#include "XMLSupport.h"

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

// The version document of the enclosure filter driver; false when it cannot
// be produced.
bool GetEnclosureDriverVersionXml(std::string& text);

// The kernel driver's version text: read through board 0 when it is
// detected and open, else through device 0; "" when simulated or when the
// device cannot be opened.
std::string GetSysDriverVersionText();
// The program file of the driver host when its transport serves the boards
// (simulation off); false otherwise, and when the host does not answer.
bool GetDriverHostProgram(std::string& path);

// The description of the simulated I2C chip of a board at a 7-bit address
// on the bus that the controller value bus selects (its bits 16 to 27, as
// the I2C control register takes them), printed with tab indentation;
// 100010 when there is no simulator or no such chip.
int32_t DescribeSimulatedI2CChip(int board, uint32_t bus, uint32_t address, std::string& description);

