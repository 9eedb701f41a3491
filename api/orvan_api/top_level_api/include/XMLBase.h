#pragma once
// XML file routines of the property documents: loading, saving and storing
// documents, and small node helpers built on the xpugi layer.

#include "XMLSupport.h"

#include <string>
#include <utility>
#include <vector>

using XmlAttributeList = std::vector<std::pair<std::string, std::string>>;

// Loads the file into a new shared document; null (and an error record
// "Error Loading XML: ...") when the name is empty, the file is missing or
// does not parse.
xpugi::shared_document OpenXML(const std::string& path);

// Writes the parser's status and description to the developer log.
void LogParsingErrors(const pugi::xml_parse_result& result);

// Writes the document to the file with the given pugixml format flags. The
// file is created with the process's normal permissions (umask) and replaces
// an existing file only once it is complete. True when the whole document
// was written.
bool SaveXML(const pugi::xml_document& document, const std::string& path,
             unsigned flags = pugi::format_default);

// Saves the document that holds the node, as SaveXML does.
bool SaveXMLOfNode(const pugi::xml_node& node, const std::string& path);

// Stores the document as a file: a bare name goes into the log-file folder,
// an extension other than ".xml" (any case) becomes "xml". An empty name or
// an empty document stores nothing. 0, or 100010 when the file could not be
// written.
int StoreXML(const pugi::xml_document& document, const std::string& fileName);
int StoreXML(const xpugi::shared_document& document, const std::string& fileName);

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

pugi::xml_node SetNodeName(pugi::xml_node node, const std::string& name);

// Sets the attribute, appending it when missing; false for an empty node.
bool SetOrAddAttribute(pugi::xml_node node, const std::string& name, const std::string& value);
