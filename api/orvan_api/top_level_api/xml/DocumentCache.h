#pragma once
// The library's cache of long-lived XML documents: the configuration
// document and the four listing documents. Created at start, destroyed at
// stop; each document is loaded on first use.

#include "uni_singleton.h"

#include <pugixml.hpp>

#include <atomic>
#include <memory>
#include <string>
#include <utility>

// Name of the configuration file.
extern const char* const kApiConfigFileName;   // "vtpxi_api_config.xml"

// The configuration used when no configuration file is found.
extern const char* const kDefaultApiConfigText;

class DocumentCache : public uni::Singleton<DocumentCache> {
public:
    using DocumentPtr = std::shared_ptr<pugi::xml_document>;

    // A cached document and where it came from. The document may be looked
    // at without the cache mutex; both are changed only under it, the
    // source before the document, so that a reader who finds the document
    // also finds its source.
    struct Slot {
        std::atomic<DocumentPtr> document;
        std::string source;

        void setDocument(DocumentPtr replacement) { document.store(std::move(replacement)); }
        void setSource(std::string text) { source = std::move(text); }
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

// The four listings beside the library. Each load answers the listing's
// document, loading it on first use, and sets source to the full path of
// the loose file in the library's folder, or of the listing archive
// "VtOrvan.lst" there when the listing came from the archive, or to "" when
// nothing was loaded. A loose file wins over the archive entry. The
// documents stay valid while the cache lives.
//
// Board listing: null without a cache; read from disk at most once per
// process (later caches take the document read before); null after a
// failed load, and the next request tries again.
// Enclosure listing: after a failed load an empty document (no root) for the
// rest of the cache's life.
// Firmware and TEDS listings: null after a failed load, and the next
// request tries again.
// The three last throw "Singleton not instantiated" without a cache; all
// four answer null when the library's folder is not known.
pugi::xml_document* loadBoardListingXML(std::string& source);
pugi::xml_document* loadEnclosureListingXML(std::string& source);
pugi::xml_document* loadFirmwareListingXML(std::string& source);
pugi::xml_document* loadTedsListingXML(std::string& source);

// The same without the source.
pugi::xml_document* getBoardListingXML();
pugi::xml_document* getEnclosureListingXML();
pugi::xml_document* getFirmwareListingXML();
pugi::xml_document* getTedsListingXML();

enum class Listing { Board, Enclosure, Firmware, Teds };

// The listing as a shared pointer (the cache's own), loaded as above.
DocumentCache::DocumentPtr LoadListingDocument(Listing listing, std::string& source);
