#pragma once
// The service queries that items below the string interface use: the
// document cache's listings and the enclosure manager's count (defined with
// the string interface's other service queries, strings/ServiceQueries.h).
// Each answers "not there" while its service does not exist (before start,
// after stop), so the items answer the codes they give for a missing
// service.

#include "ApiStrCommands.h"
#include "XMLSupport.h"
#include "logging.h"

#include <cstdint>
#include <string>

// A listing document of the document cache ("BoardListing.xml", ...), with
// the path it was loaded from in path; null when the cache does not exist or
// the listing cannot be loaded.
xpugi::shared_document LoadListingXML(const std::string& fileName, std::string& path);

// The enclosure manager's count; false when no enclosure manager exists.
bool GetEnclosureCount(int& count);
