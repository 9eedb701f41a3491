#pragma once
// The library's cache of long-lived XML documents: the configuration
// document and the four listing documents. Created at start, destroyed at
// stop; each document is loaded on first use.

#include "uni_singleton.h"

#include <pugixml.hpp>

#include <atomic>
#include <memory>
#include <string>

// Name of the configuration file.
extern const char* const kApiConfigFileName;   // "vtpxi_api_config.xml"

// The configuration used when no configuration file is found.
extern const char* const kDefaultApiConfigText;

class DocumentCache : public uni::Singleton<DocumentCache> {
public:
    using DocumentPtr = std::shared_ptr<pugi::xml_document>;

    // A cached document and where it came from.
    struct Slot {
        std::atomic<DocumentPtr> document;
        std::string source;
    };

    DocumentCache() = default;

    // Drops the configuration document, so that the next LoadApiConfigXML
    // searches and reads the file again; throws "Singleton not
    // instantiated" without a cache.
    static void ResetApiConfig();

    Slot boardListing;      // source: path of the file or archive
    Slot apiConfig;         // source: folder of the configuration file in use
    Slot enclosureListing;
    Slot firmwareListing;
    Slot tedsListing;
};

// The configuration document, loaded on first use from "vtpxi_api_config.xml"
// in the library's folder, else the temporary folder (only when that folder
// or the file belongs to the current user and is not writable by others),
// else the data folder, else from the built-in text. Null without a cache.
// The document stays valid until the next ResetApiConfig or the end of the
// cache.
pugi::xml_document* LoadApiConfigXML();

// Folder of the configuration in use (the data folder for the built-in
// text); empty without a cache.
std::string GetApiConfigFolder();

// Path of the configuration file in use, or where it would be in the data
// folder when the built-in text is used; empty without a cache.
std::string GetApiConfigFilePath();
