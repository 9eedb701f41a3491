/*
 * Fills the slots of the DocumentCache on demand with the API configuration and the four listings,
 * and hands the documents out. Both loaders first look at the slot without a lock, then take
 * g_cacheMutex, look again and load from the first source that works: several folders and at last
 * the built-in text for the configuration, a loose file beside the module and then the listing
 * archive for a listing. A slot's source is set before its document, because a reader without the
 * lock takes the source as soon as it sees a document.
 */
#include "DocumentCache.h"

#include "FilePaths.h"
#include "ListingArchive.h"
#include "XMLBase.h"
#include "logging.h"
#include "source_tag.h"
#include "uni_files.h"
#include "uni_kept.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <mutex>

ORVAN_SOURCE_TAG();

// The same name is looked for in every configuration folder and is appended again by
// GetApiConfigFilePath.
const char* const kApiConfigFileName = "vtpxi_api_config.xml";

// One line; each node is preceded by one tab per nesting level.
const char* const kDefaultApiConfigText =
    "<?xml version='1.0'?><vtpxi_api_config>"
    "\t<Definition>"
    "\t\t<Logger>"
    "\t\t\t<LogLevel>"
    "\t\t\t\t<ID0>LogDeveloperDebug</ID0>"
    "\t\t\t\t<ID1>LogFuncCalls</ID1>"
    "\t\t\t\t<ID2>LogCommand</ID2>"
    "\t\t\t\t<ID3>LogOnWarning</ID3>"
    "\t\t\t\t<ID4>LogOnError</ID4>"
    "\t\t\t\t<ID5>LogOff</ID5>"
    "\t\t\t</LogLevel>"
    "\t\t\t<LogType>"
    "\t\t\t\t<ID0>Normal</ID0>"
    "\t\t\t\t<!--Asynchronous, with OS-Write-Caching -->"
    "\t\t\t\t<ID1>FailSafe</ID1>"
    "\t\t\t\t<!--Synchronous, with OS-Write-Caching (slower, but helps on App-Crashes) -->"
    "\t\t\t\t<ID2>CrashSafe</ID2>"
    "\t\t\t\t<!--Synchronous, no OS-Caching (very slow, all data immediately flushed to HDD-Buffer) -->"
    "\t\t\t</LogType>"
    "\t\t\t<LogAppend>"
    "\t\t\t\t<ID0>Append</ID0>"
    "\t\t\t\t<ID1>Overwrite</ID1>"
    "\t\t\t</LogAppend>"
    "\t\t</Logger>"
    "\t\t<ParamUpdate>"
    "\t\t\t<ForceUpdateChannel>"
    "\t\t\t\t<ID0>False</ID0>"
    "\t\t\t\t<ID1>True</ID1>"
    "\t\t\t</ForceUpdateChannel>"
    "\t\t\t<ForceUpdateAcquisition>"
    "\t\t\t\t<ID0>False</ID0>"
    "\t\t\t\t<ID1>True</ID1>"
    "\t\t\t</ForceUpdateAcquisition>"
    "\t\t</ParamUpdate>"
    "\t\t<Misc>"
    "\t\t\t<CacheMergeResult>"
    "\t\t\t\t<ID0>True</ID0>"
    "\t\t\t\t<!--Default setting. Boarddata is precached for faster startup -->"
    "\t\t\t\t<ID1>False</ID1>"
    "\t\t\t\t<!--no precaching, failsafe -->"
    "\t\t\t</CacheMergeResult>"
    "\t\t\t<ResultType>"
    "\t\t\t\t<!--Verbosity level of configuration result xml-->"
    "\t\t\t\t<ID0>Verbose</ID0>"
    "\t\t\t\t<!--Default setting. All results, even OK, are logged-->"
    "\t\t\t\t<ID1>Terse</ID1>"
    "\t\t\t\t<!--Terse output. Only errors and warnings are logged-->"
    "\t\t\t</ResultType>"
    "\t\t</Misc>"
    "\t</Definition>"
    "\t<Configuration>"
    "\t\t<!--The actual configuration section -->"
    "\t\t<!--This section is actually used by the software -->"
    "\t\t<Logger>"
    "\t\t\t<LogLevel>LogOnError</LogLevel>"
    "\t\t\t<LogType>Normal</LogType>"
    "\t\t\t<LogAppend>Append</LogAppend>"
    "\t\t\t<!--LogFile can either be: -->"
    "\t\t\t<!--nothing -> file will be put in AllUsers/Documents with automated filename -->"
    "\t\t\t<!--a singe Filename-> will be put in AllUsers/Documents -->"
    "\t\t\t<!--just a Path -> will be put in the path with an automated filename -->"
    "\t\t\t<!--full qualified path/filename -> will be put exactly there -->"
    "\t\t\t<LogFile>VantOrvan_Dev.log</LogFile>"
    "\t\t\t<CmdLogFile>VantOrvan.log</CmdLogFile>"
    "\t\t</Logger>"
    "\t\t<ParamUpdate>"
    "\t\t\t<ForceUpdateChannel>False</ForceUpdateChannel>"
    "\t\t\t<ForceUpdateAcquisition>False</ForceUpdateAcquisition>"
    "\t\t</ParamUpdate>"
    "\t\t<Misc>"
    "\t\t\t<ResultType>Verbose</ResultType>"
    "\t\t</Misc>"
    "\t\t<Simulation>"
    "\t\t\t<!--SimulationMode Setting:-->"
    "\t\t\t<!-- SIMMODE_NORMAL: Simulate if no physical boards are detected-->"
    "\t\t\t<!-- SIMMODE_OFF   : Don't simulate anything-->"
    "\t\t\t<!-- SIMMODE_FORCE : Always use simulation-->"
    "\t\t\t<SimulationMode>SIMMODE_NORMAL</SimulationMode>"
    "\t\t\t<!-- deprecated: old simulation switch for compatibility. Values are: true, false, force -->"
    "\t\t\t<Enabled>true</Enabled>"
    "\t\t\t<SimulatedEnclosures>"
    "\t\t\t\t<!--Enclosure simulation info-->"
    "\t\t\t</SimulatedEnclosures>"
    "\t\t\t<SimulatedBoards>"
    "\t\t\t\t<!--set Peak Scale of AI simulated Signals to a %-Level of full scale -->"
    "\t\t\t\t<AIScale>80</AIScale>"
    "\t\t\t\t<!--Simulated Boards will be added to the system in the sequence of their definition (by ID) -->"
    "\t\t\t\t<!--When using simulated Boards, physical boards won't be used -->"
    "\t\t\t</SimulatedBoards>"
    "\t\t</Simulation>"
    "\t</Configuration></vtpxi_api_config>";

namespace {

// Serialises every load into the cache.
std::mutex g_cacheMutex;

// "/tmp" and "/tmp/" both give "/tmp/" plus the name; an empty folder gives the bare name, which
// is relative to the working directory.
std::string JoinPath(const std::string& folder, const char* name)
{
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// Compares with the effective user: a file of one's own with mode 0644 passes, one with 0664 fails
// on the group write bit, and a file owned by root fails unless the process runs as root.
bool OwnedAndNotWritableByOthers(const struct stat& info)
{
    return info.st_uid == geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The temporary folder is shared on this platform: a file there is taken
// only when it or its folder belongs to the current user and nobody else
// may write it, so that no other user can plant a configuration.
bool TrustedInTempFolder(const std::string& folder, const std::string& file)
{
    struct stat info {};
    // A private folder is enough on its own; the file's owner and mode are then not examined. A
    // shared folder with mode 1777 fails here and leaves the decision to the file.
    if (stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && OwnedAndNotWritableByOthers(info))
        return true;
    // lstat does not follow a symbolic link, so a link in the shared folder fails the regular-file
    // test whatever it points to.
    return lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && OwnedAndNotWritableByOthers(info);
}

void LogUntrustedFile(const std::string& file)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" const std::string& file = '%s',", file.c_str());
    ORVAN_LOG_ONCE(LOG_LEVEL_WARNING, "LoadApiConfigXML", args.c_str(),
                   "Configuration file in the temporary folder ignored: it belongs to another user or others may "
                   "write it");
}

// Tries one folder; true when it gave the document.
bool LoadFrom(DocumentCache& cache, const std::string& folder)
{
    // A file that exists but cannot be opened as XML counts like a missing one, so the caller goes
    // on to its next folder.
    const std::string file = JoinPath(folder, kApiConfigFileName);
    if (!uni::FileExists(file))
        return false;
    DocumentCache::DocumentPtr document = OpenXML(file);
    if (!document)
        return false;
    // The folder is stored, not the file path, since GetApiConfigFolder returns it as it is and
    // GetApiConfigFilePath adds the name.
    cache.apiConfig.setSource(folder);
    cache.apiConfig.setDocument(document);
    return true;
}

// Called with the cache mutex held and the slot empty. The order is the precedence: the module's
// folder, the temporary folder, the data folder, then the built-in text. The first document found
// is used whole; nothing is merged from later places.
void LoadApiConfig(DocumentCache& cache)
{
    std::string library;
    if (GetApiModuleFolder(library) && LoadFrom(cache, library))
        return;

    char temp[PATH_MAX + 1];
    if (GetTempFolder(temp, sizeof temp)) {
        const std::string folder = temp;
        const std::string file = JoinPath(folder, kApiConfigFileName);
        // Existence is tested before ownership, so that a file that is simply absent does not
        // cause the warning.
        if (uni::FileExists(file)) {
            if (TrustedInTempFolder(folder, file)) {
                if (LoadFrom(cache, folder))
                    return;
            } else {
                LogUntrustedFile(file);
            }
        }
    }

    std::string data;
    // GetDataFolder also creates the folder when it can; the result is kept because the built-in
    // text below needs the same folder as its source.
    const bool haveData = GetDataFolder(data) == 0;
    if (haveData && LoadFrom(cache, data))
        return;

    auto document = std::make_shared<pugi::xml_document>();
    // If the text did not parse, the slot would stay empty and LoadApiConfigXML would return null.
    if (!document->load_string(kDefaultApiConfigText))
        return;
    // The built-in text reports the data folder as its source although no file was read there, so
    // GetApiConfigFilePath can name a file that does not exist.
    cache.apiConfig.setSource(haveData ? data : std::string());
    cache.apiConfig.setDocument(document);
}

} // namespace

void DocumentCache::ResetApiConfig()
{
    // Only the document is dropped; the source stays until the next LoadApiConfigXML finds the
    // slot empty and searches all places again.
    Instance().apiConfig.setDocument(nullptr);
}

// Returns null without a cache. The raw pointer carries no ownership, so it is valid only as long
// as the slot or another holder keeps the document.
pugi::xml_document* LoadApiConfigXML()
{
    if (!DocumentCache::Exists())
        return nullptr;
    // The shared pointer keeps this cache alive while its slot is read without the mutex.
    std::shared_ptr<DocumentCache> cache = DocumentCache::SharedInstance();
    if (DocumentCache::DocumentPtr document = cache->apiConfig.document.load())
        return document.get();
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    DocumentCache& current = DocumentCache::Instance();
    // Another thread may have loaded the document while this one waited for the mutex; without the
    // second look it would be replaced and pointers already handed out could lose their document.
    if (!current.apiConfig.document.load())
        LoadApiConfig(current);
    return current.apiConfig.document.load().get();
}

std::string GetApiConfigFolder()
{
    // Has to run before the lock below: LoadApiConfigXML may take g_cacheMutex itself, and a
    // std::mutex must not be locked twice by one thread.
    if (!LoadApiConfigXML())
        return std::string();
    std::string folder;
    {
        std::lock_guard<std::mutex> lock(g_cacheMutex);
        // The cache may have gone since the load above, so its existence is tested again.
        if (DocumentCache::Exists())
            folder = DocumentCache::Instance().apiConfig.source;
    }
    // An empty source means the data folder was unavailable when the built-in text was loaded, or
    // the cache is gone; it is asked for once more, and the result stays empty if that fails too.
    if (folder.empty())
        GetDataFolder(folder);
    return folder;
}

std::string GetApiConfigFilePath()
{
    const std::string folder = GetApiConfigFolder();
    return folder.empty() ? std::string() : JoinPath(folder, kApiConfigFileName);
}

namespace {

const char* const kListingFolder = "XML";

// The name serves both for the loose file and for the entry in the archive. Teds leaves the switch
// and is answered by the last return, so any other value would get the Teds name as well;
// ListingSlot falls back in the same way and the two must agree.
const char* ListingFileName(Listing listing)
{
    switch (listing) {
    case Listing::Board:
        return "BoardListing.xml";
    case Listing::Enclosure:
        return "EnclosureListing.xml";
    case Listing::Firmware:
        return "FirmwareListing.xml";
    case Listing::Teds:
        break;
    }
    return "TedsListing.xml";
}

DocumentCache::Slot& ListingSlot(DocumentCache& cache, Listing listing)
{
    switch (listing) {
    case Listing::Board:
        return cache.boardListing;
    case Listing::Enclosure:
        return cache.enclosureListing;
    case Listing::Firmware:
        return cache.firmwareListing;
    case Listing::Teds:
        break;
    }
    return cache.tedsListing;
}

// The board listing as read once per process, and where it came from; both
// outlive every cache and change only under the cache mutex.
DocumentCache::DocumentPtr& KeptBoardListing()
{
    // Starts as an empty document, not a null pointer: LoadBoardListing tells "not read yet" from
    // the missing root element and parses into this same object.
    static auto* const kept =
        uni::KeptUntilUnload(new DocumentCache::DocumentPtr(std::make_shared<pugi::xml_document>()));
    return *kept;
}

// Written by LoadListingDocument after a successful load, and read when a later cache takes over
// the kept listing without reading a file.
std::string& RememberedBoardListingSource()
{
    static auto* const source = uni::KeptUntilUnload(new std::string);
    return *source;
}

// Under the cache mutex, with the slot empty.
void LoadBoardListing(DocumentCache::Slot& slot)
{
    const DocumentCache::DocumentPtr& kept = KeptBoardListing();
    // Once a root element is there, no file is read again, so a listing changed on disk is not
    // noticed by this process. While loading fails the document stays empty and each call tries
    // again.
    if (kept->document_element()) {
        slot.setSource(RememberedBoardListingSource());
        slot.setDocument(kept);
        return;
    }
    std::string folder;
    if (!GetApiModuleFolder(folder))
        return;
    const std::string file = JoinPath(folder, ListingFileName(Listing::Board));
    if (uni::FileExists(file)) {
        if (kept->load_file(file.c_str(), pugi::parse_default)) {
            slot.setSource(file);
            slot.setDocument(kept);
            return;
        }
        // What a failed parse left behind is no listing.
        kept->reset();
    }
    // Reached when the loose file is missing or did not parse. If the archive fails too, the slot
    // stays empty and the caller gets null.
    if (LoadXMLFromListingArchive(*kept, kListingFolder, ListingFileName(Listing::Board), folder)) {
        slot.setSource(ListingArchivePath(folder));
        slot.setDocument(kept);
    }
}

// Under the cache mutex, with the slot empty: the loose file, else the
// archive entry. The enclosure listing keeps an empty document when neither
// gives one.
void LoadOtherListing(DocumentCache::Slot& slot, Listing listing)
{
    std::string folder;
    // Without the module folder even the enclosure slot stays empty, as the empty document is made
    // only further down.
    if (!GetApiModuleFolder(folder))
        return;
    const std::string file = JoinPath(folder, ListingFileName(listing));
    // A loose file that does not open as XML falls through to the archive entry instead of ending
    // the search.
    if (uni::FileExists(file)) {
        if (DocumentCache::DocumentPtr document = OpenXML(file)) {
            slot.setSource(file);
            slot.setDocument(std::move(document));
            return;
        }
    }
    auto document = std::make_shared<pugi::xml_document>();
    const bool loaded = LoadXMLFromListingArchive(*document, kListingFolder, ListingFileName(listing), folder);
    if (!loaded && listing != Listing::Enclosure)
        return;
    if (loaded)
        slot.setSource(ListingArchivePath(folder));
    // For an enclosure listing found nowhere this stores the empty document with no source set.
    // The slot then counts as loaded, so later calls do not search again.
    slot.setDocument(std::move(document));
}

} // namespace

// Returns shared ownership, so the document outlives a cleared slot while the caller holds it. A
// null result comes with an empty source.
DocumentCache::DocumentPtr LoadListingDocument(Listing listing, std::string& source)
{
    source.clear();
    // Only the board listing returns null when no cache exists; the other three go straight to
    // Instance().
    if (listing == Listing::Board && !DocumentCache::Exists())
        return nullptr;
    {
        DocumentCache& cache = DocumentCache::Instance();
        DocumentCache::Slot& slot = ListingSlot(cache, listing);
        if (DocumentCache::DocumentPtr document = slot.document.load()) {
            source = slot.source;
            return document;
        }
    }
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    // The slot is looked up afresh under the mutex instead of reusing the reference from the block
    // above.
    DocumentCache::Slot& slot = ListingSlot(DocumentCache::Instance(), listing);
    if (!slot.document.load()) {
        if (listing == Listing::Board)
            LoadBoardListing(slot);
        else
            LoadOtherListing(slot, listing);
    }
    DocumentCache::DocumentPtr document = slot.document.load();
    if (document)
        source = slot.source;
    // Remembered beside the kept document, so that the next cache's slot can report the same
    // origin. An empty source is skipped and does not wipe an earlier one.
    if (listing == Listing::Board && !source.empty())
        RememberedBoardListingSource() = source;
    return document;
}

// The shared pointer returned here ends with the statement; the raw pointer relies on the slot, or
// on the kept board document, to stay valid.
pugi::xml_document* loadBoardListingXML(std::string& source) { return LoadListingDocument(Listing::Board, source).get(); }

pugi::xml_document* loadEnclosureListingXML(std::string& source)
{
    return LoadListingDocument(Listing::Enclosure, source).get();
}

pugi::xml_document* loadFirmwareListingXML(std::string& source)
{
    return LoadListingDocument(Listing::Firmware, source).get();
}

pugi::xml_document* loadTedsListingXML(std::string& source) { return LoadListingDocument(Listing::Teds, source).get(); }

// The four getters below load on first use exactly like the load functions and merely discard the
// source.
pugi::xml_document* getBoardListingXML()
{
    std::string source;
    return loadBoardListingXML(source);
}

pugi::xml_document* getEnclosureListingXML()
{
    std::string source;
    return loadEnclosureListingXML(source);
}

pugi::xml_document* getFirmwareListingXML()
{
    std::string source;
    return loadFirmwareListingXML(source);
}

pugi::xml_document* getTedsListingXML()
{
    std::string source;
    return loadTedsListingXML(source);
}
