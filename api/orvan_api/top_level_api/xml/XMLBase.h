#pragma once
// XML file routines of the property documents: loading, saving and storing
// documents, and small node helpers built on the xpugi layer.

#include "XMLSupport.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

// (attribute name, value) pairs that qualify a searched child; a pair with
// an empty value is a bare XPath predicate (its name text is used as it is).
using AttribList = std::vector<std::pair<std::string, std::string>>;
using XmlAttributeList = AttribList;

// Loads the file into a new shared document; null when the name is empty
// (nothing logged), and null with the error record "Error Loading XML: "
// and the parser's record when the file is missing or does not parse.
xpugi::shared_document OpenXML(const std::string& path);

// Writes the parser's status and description to the developer log (debug
// level).
void LogParsingErrors(const pugi::xml_parse_result& result);

// The full path of an XML file named name: a name without a folder part goes
// into the log-file folder (it stays relative when that folder is unknown),
// and an extension other than ".xml" (any case of letters) becomes "xml".
std::filesystem::path MakeXMLFilePath(const std::string& name);

// Writes the document to the file that MakeXMLFilePath makes of path, with
// the given pugixml format flags. The file is created with the process's
// normal permissions (umask) and replaces an existing file only once it is
// complete. True when the whole document was written; false for an empty
// path or a file that cannot be written.
bool SaveXML(const pugi::xml_document& document, const std::string& path,
             unsigned flags = pugi::format_default);

// The same for a document the library builds anew on every start and never
// reads back (the merged listings and property documents of the boards):
// complete or not written at all, but without waiting until the disk holds
// it; a copy lost to a power cut is written again by the next start.
bool SaveGeneratedXML(const pugi::xml_document& document, const std::string& path,
                      unsigned flags = pugi::format_default);

// The bytes SaveGeneratedXML writes for the document with these flags, and
// the write of such bytes to a file as SaveGeneratedXML writes it: a
// document written to several files is printed once.
std::string GeneratedXMLText(const pugi::xml_document& document, unsigned flags = pugi::format_default);
bool SaveGeneratedText(const std::string& text, const std::string& path);

// Writes the node with its subtree (no XML declaration, no indentation) to
// the file that MakeXMLFilePath makes of path, as SaveXML writes files.
// False, writing nothing, for an empty node, an empty path or a node without
// parent; false when the file cannot be written.
bool SaveXMLOfNode(const pugi::xml_node& node, const std::string& path);

// Writes a whole document, unindented, to the file that MakeXMLFilePath
// makes of fileName. An empty name or an empty document stores nothing. 0,
// or 100010 when the file could not be written. The shared form releases
// its share of the document afterwards.
int StoreXML(const pugi::xml_document& document, const std::string& fileName);
int StoreXML(xpugi::shared_document document, const std::string& fileName);

// A new document holding a copy of every child of source.
xpugi::shared_document CopyXMLDocument(const pugi::xml_document& source);

// The first node below parent that the name selects: the name (or "*" when
// empty) as an XPath expression, with one [@a='v' and ...] test per pair of
// the attribute list when one is given. Empty when nothing matches, the
// parent is empty or the expression would exceed 1,024 characters. An
// invalid expression raises pugi::xpath_exception.
pugi::xml_node FindChildNode(const pugi::xml_node& parent, const std::string& name,
                             const XmlAttributeList* attributes = nullptr);

// The first node the expression selects below the node, or an empty node.
// An invalid expression raises pugi::xpath_exception.
pugi::xml_node SelectSingleNode(const pugi::xml_node& node, const std::string& xpath);

// The attributes that identify a node of its kind when two documents are
// merged, in the order of the key table below, each with its value as
// written; only those the node carries. Empty for an empty node or a name
// (compared ignoring case) not in the table:
//   Mode: Mode; range: Unit; Excitation: Unit; PropertyTemplateDiscret: Type;
//   HardwareCheck: Target, TestType; Checkpoint: Range, Unit, Excitation;
//   Setting: Type, Path, Item.
AttribList GetNodeKeyAttributes(const pugi::xml_node& node);

// The test definitions below "Variable" of a test-definition root, or an
// empty node. The first three set version to 0 when found, to the value of
// its "Version" attribute when present (a decimal integer, blanks around it
// allowed) and to -1 when that is no number. The three-wire form sets -1
// also for a missing "Version" and presets nothing. A null version pointer
// is left alone.
pugi::xml_node GetHardwareCheckVersion(const pugi::xml_node& definition, int32_t* version, const std::string& testType);
pugi::xml_node GetModeCheckVersion(const pugi::xml_node& definition, int32_t* version);
pugi::xml_node GetGainSelfJustageVersion(const pugi::xml_node& definition, int32_t* version);
pugi::xml_node GetThreeWireInternalLineResistanceVersion(const pugi::xml_node& definition, int32_t* version);

// Retires the first child of node with "Excitation" and "Unit" attributes
// whose trimmed "Unit" equals the unit mapped to channelKey, by renaming it
// "Invalid". Nothing happens when the map lacks the key. A child that is
// neither an element nor empty raises xpugi::xml_element_exception.
pugi::xml_node InvalidateCheckpointByUnit(pugi::xml_node node, const std::map<std::string, std::string>& unitByChannel,
                                          const std::string& channelKey);

// Renames every child that has an attribute and whose name contains
// "Invalid" to "Checkpoint". A child that is neither an element nor empty
// raises xpugi::xml_element_exception.
pugi::xml_node RenameInvalidNodesToCheckpoint(pugi::xml_node node);

// The value mapped to key is "<excitation> <unit>". The first child element
// whose name contains "Checkpoint" and that has "Excitation" and "Unit"
// attributes gets both from it, when its current unit contains "V" or "mA";
// that child ends the walk either way. Nothing changes for an empty node, a
// key the map lacks or a value without a blank.
pugi::xml_node SetCheckpointExcitation(pugi::xml_node node, const std::map<std::string, std::string>& values,
                                       const std::string& key);

pugi::xml_node SetNodeName(pugi::xml_node node, const std::string& name);

// Sets the attribute, appending it when missing; false for an empty node.
bool SetOrAddAttribute(pugi::xml_node node, const std::string& name, const std::string& value);
