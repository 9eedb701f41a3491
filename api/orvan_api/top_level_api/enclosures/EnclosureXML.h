#pragma once
// The enclosure listing at start and the enclosures' property documents.

#include "XMLSupport.h"

#include <cstdint>
#include <string>
#include <vector>

// Index documents of the enclosure listing; null when it is not available.
xpugi::shared_document BuildEnclosureKey2NameIndex();
xpugi::shared_document ResolveEnclosureListingImports();
// Fills the enclosure manager's option catalogue from the enclosure
// listing; false (catalogue unchanged) when the listing is not available.
bool BuildEnclosureOptionsIndex();

// The enclosure's property document (the XMLEnclosureProperty context of
// the boards in that enclosure): the one its record holds, or a new one
// built from the enclosure listing and the record, also written to the
// SystemXML folder as "Enc<n>_Properties.xml". The virtual enclosure 64 is
// built anew on every call. Null when it cannot be built.
xpugi::shared_document GenerateEnclosurePropertyXML(int enclosure);

// The enclosure's KEY element of the enclosure listing's Key2Name section,
// the default enclosure's ("01FFFFF0") when its model code has none, or an
// empty node.
pugi::xml_node Key2NodeEnclosure(int enclosure);

// Each value as four lower-case hexadecimal digits, without separator.
void FormatHexWordList(const std::vector<uint16_t>& words, std::string& text);
