#pragma once
// The listing archive "VtOrvan.lst" beside the library: a ZIP archive with
// the folders "XML" (the four listings), "TDL" (TEDS templates) and
// "firmware" (firmware files). Entries are found by their full name, folder
// included, whatever the case of their letters.

#include <pugixml.hpp>

#include <cstdint>
#include <string>

// Name of the archive file.
extern const char* const kListingArchiveName;   // "VtOrvan.lst"

// The folder of the library's own file; false when it is not known.
bool GetApiModuleFolder(std::string& folder);

// folder + "/" + "VtOrvan.lst".
std::string ListingArchivePath(const std::string& folder);

// Loads the entry subFolder + "/" + entryName (entryName alone for an empty
// subFolder) of the archive in folder into the document, which parses the
// extracted bytes in place. True when the entry was found, read and parsed.
// False for a missing archive or entry, or an entry above 64 MiB; an entry
// that does not parse is logged with the parser's record, answers false and
// leaves the document empty.
bool LoadXMLFromListingArchive(pugi::xml_document& document, const std::string& subFolder,
                               const std::string& entryName, const std::string& folder);

// Reads an entry of the archive beside the library into text (any bytes,
// exact length); a backslash in entryName counts as "/". 0, also with an
// empty text for an entry the archive lacks; -260001 when the library's
// folder is not known; 260010 when the archive cannot be opened or the
// entry cannot be read or is above 64 MiB.
int32_t ExtractTedsTemplateFromArchive(const std::string& subFolder, const std::string& entryName, std::string& text);

// Writes an entry of the archive beside the library into a file named
// after the entry's last path component, in a folder of this process's own
// below the temporary folder (made with mode 0700 on first use), and sets
// path to it. An older file of that name there is replaced. The caller
// deletes the file when done. 0; -260001 when the library's folder is not
// known; 260007 when an older file cannot be deleted; 260010 when the
// archive cannot be opened, the entry is missing or cannot be written, or
// no temporary folder can be had.
int32_t ExtractFirmwareFromArchive(const std::string& subFolder, const std::string& entryName, std::string& path);

// Removes this process's extraction folder and whatever is still in it; the
// next extraction makes a new one. Called when the library stops.
void RemoveExtractionFolder();

// The two extractions from the archive in a given folder.
int32_t ExtractTedsTemplateFromArchiveIn(const std::string& folder, const std::string& subFolder,
                                         const std::string& entryName, std::string& text);
int32_t ExtractFirmwareFromArchiveIn(const std::string& folder, const std::string& subFolder,
                                     const std::string& entryName, std::string& path);
