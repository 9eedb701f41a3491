#pragma once
// Board and enclosure documents as the start and the board rebuild use
// them: the listing indexes, the display-name look-up, the enclosure
// property document, and the reading of a board's identity registers and
// EEPROM documents into its record.

#include "BoardNameParts.h"
#include "EnclosureXML.h"
#include "XMLSupport.h"
#include "orvan_board.h"

#include <cstdint>
#include <string>
#include <vector>

// Index documents of the board listing ("Entries" roots); null when the
// board listing is not available.
xpugi::shared_document BuildBaseEEPromDefaultIndex();
xpugi::shared_document BuildConEEPromDefaultIndex();
xpugi::shared_document BuildKey2NameIndex();

// The name parts and the display name of a board identity from the board
// listing's Key2Name table (parts may be null); false, with an error record,
// when the listing, the KEY, its FamilyName or its Type is missing. The
// display name is the KEY's DisplayName, else family-type[.variant].
bool Key2Name(PBOARDNAMEPARTS parts, std::string& displayName, uint32_t baseModel, uint32_t baseVersion,
              uint32_t conModel, uint32_t featureSet);

// The KEY element of the board listing for a board identity, or an empty
// element: "Key2Name" below element, then the KEY entries of that base and
// connector model and feature set (any feature set for "FFFFFFFF"), of which
// the first whose BaseVersion agrees with baseVersion in the bits 0xFF000.
// Every text must be hexadecimal digits; any other gives an empty element.
pugi::xml_node Key2Node(const pugi::xml_node& element, const std::string& conModel, const std::string& baseModel,
                        const std::string& baseVersion, const std::string& featureSet);

// 256 for a board outside 0..128. On hardware the identity registers 0 and
// 4 of BAR 1 are read into the record (261 when the device cannot be
// opened); in simulation nothing is read. 0 otherwise.
int32_t ReadBoardIdRegisters(int board);

// Reads the base EEPROM into the board's base and self-calibration
// documents: 256 bad board number, 261 not open, 100013 read failure;
// -100013 when the board document was read and the self-calibration
// document took its defaults (its stream was damaged).
int32_t LoadBaseEEPromXML(int board);

// Reads the connector EEPROM again; the board keeps its document when
// nothing is read. 256, 261 or 0.
int32_t ReloadConEEPromXML(int board);

// Builds the default connector document from the board listing's
// ConEEPromDefault entry of the record's connector model: 256, 100010 when
// the board already has one or the section is missing, 100014 without the
// board listing; 0 (also when no entry matches, building nothing).
int32_t LoadConEEPromDefaultXML(int board);

// Outside simulation sets value to the unset marker (all bits set); 0.
int32_t SetUnsetMarker(int board, int unused, int32_t& value);

// Copy the identity of the base (and self-calibration) or the connector
// document into the board record: 256, or 100010 when the documents are
// missing or lack BoardInfo (and BoardFeatures); 0.
int32_t ReadBaseEEPromBoardInfo(int board);
int32_t ReadConEEPromBoardInfo(int board);

// Reads the extended TEDS of every AI channel of the board and writes the
// channel modules found into its "ModularChannelConfig" document; true when
// a channel carries one. Opens (and closes again) a closed board. Calls only
// the internal command and string functions, which take no API lock: the
// start runs it on pool workers while it holds the API mutex.
class OrvanBoard;
bool DetectChannelModules(OrvanBoard& board);
// Writes one module template's properties below target; false when the
// template is unknown. Unreadable "Number"/"Manufacturer" attributes raise
// boost::bad_lexical_cast.
bool PublishChannelModuleTemplate(const pugi::xml_node& templateNode, pugi::xml_node target);

// The steps through which board objects build their property documents:
// the listing merge, the document generation, its reader and file writer,
// the simulated chips of the model and the channel-module detection
// (installed by InstallLibraryServices).
OrvanBoard::PropertyPipeline BoardPropertyPipeline();
