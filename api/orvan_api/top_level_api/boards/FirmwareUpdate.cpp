#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "FirmwareUpdate.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommandsCheck.h"
#include "ApiSupport.h"
#include "ChannelPropSupport.h"
#include "FilePaths.h"
#include "FirmwareUpdater.h"
#include "HardwareChecks.h"
#include "ListingArchive.h"
#include "XMLBase.h"
#include "boardInfoSystemInfo.h"
#include "orvan_board_mgr.h"
#include "XMLSupport.h"
#include "orvan_board_prop.h"
#include "uni_convert.h"

#include <atomic>
#include <cctype>
#include <filesystem>
#include <optional>
#include <strings.h>
#include <system_error>

namespace {

std::atomic<FirmwareExtractor> g_extractor{nullptr};

xpugi::shared_document FirmwareListing()
{
    std::string path;
    return LoadListingXML("FirmwareListing.xml", path);
}

int32_t CheckBoard(int board) { return board < 0 || board >= kBoardRecordCount ? ERR_BOARD_NOT_FOUND : ERR_NONE; }

// The whole text (blanks around it ignored, an optional "0x") as a 32-bit
// hexadecimal number; empty counts as 0 where emptyIsZero.
std::optional<uint32_t> ParseHex(std::string text, bool emptyIsZero = false)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return emptyIsZero ? std::optional<uint32_t>(0) : std::nullopt;
    text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.erase(0, 2);
    if (text.empty() || text.size() > 8 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return std::nullopt;
    return static_cast<uint32_t>(std::stoul(text, nullptr, 16));
}

// A revision in hexadecimal at the start of the text ("%X"); none when no
// digit starts it or the number leaves 32 bits.
std::optional<uint32_t> LeadingHex(const std::string& text)
{
    size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos)
        return std::nullopt;
    if (text.compare(at, 2, "0x") == 0 || text.compare(at, 2, "0X") == 0)
        at += 2;
    const size_t first = at;
    while (at < text.size() && std::isxdigit(static_cast<unsigned char>(text[at])))
        ++at;
    if (at == first)
        return std::nullopt;
    return ParseHex(text.substr(first, at - first));
}

// The KEYs of the board's model: -260005 when the model cannot be read or
// no KEY has it.
int32_t FindFirmwareKeys(const pugi::xml_document& listing, int board, const std::string& part,
                         pugi::xpath_node_set& keys)
{
    uint32_t model = 0;
    if (ReadBoardPartId(board, part, BoardPartId::Model, model) != ERR_NONE)
        return WARNING_FIRMWARE_MODEL_NOT_FOUND;
    char query[96];
    FormatString(query, sizeof query, "//KEY[contains(%sModel,'%08X')]", part.c_str(), model);
    keys = xpugi::select_nodes(listing, query);
    return keys.empty() ? WARNING_FIRMWARE_MODEL_NOT_FOUND : ERR_NONE;
}

// The KEY of the board's model version among keys: the equal one, else the
// highest below it (the later of equal ones); empty when none.
pugi::xml_node SelectFirmwareKey(const pugi::xpath_node_set& keys, const std::string& part, uint32_t version)
{
    pugi::xml_node below;
    uint32_t belowVersion = 0;
    for (const pugi::xpath_node& entry : keys) {
        const pugi::xml_node key = entry.node();
        const pugi::xml_node child = key.child((part + "Version").c_str());
        if (!child)
            continue;
        const std::optional<uint32_t> keyVersion = ParseHex(xpugi::node_text(child), true);
        if (!keyVersion)
            continue;
        if (*keyVersion == version)
            return key;
        if (*keyVersion < version && (!below || *keyVersion >= belowVersion)) {
            below = key;
            belowVersion = *keyVersion;
        }
    }
    return below;
}

// The History to write of a KEY (empty when none), see FindFirmwareFile.
pugi::xml_node SelectFirmwareHistory(const pugi::xml_node& key, std::optional<uint32_t> wanted, bool exact,
                                     bool force, uint32_t installed, uint32_t& latest)
{
    pugi::xml_node highest;
    uint32_t highestRevision = 0;
    for (const pugi::xml_node history : key.children("History")) {
        const std::optional<uint32_t> revision = ParseHex(history.attribute("FWRevision").value());
        if (!revision)
            continue;
        if (wanted && *revision == *wanted) {
            latest = *revision;
            return history;
        }
        if (!exact && (!highest || *revision > highestRevision)) {
            highest = history;
            highestRevision = *revision;
            latest = *revision;
        }
    }
    if (highest && !exact && (highestRevision > installed || force))
        return highest;
    return {};
}

// The History whose "FileName" is the text exactly, over every KEY; empty
// when there is none or a History without "FileName" comes first.
pugi::xml_node FindFirmwareHistoryByFileName(const pugi::xml_document& listing, const std::string& fileName)
{
    for (const pugi::xml_node key : listing.document_element().children("KEY"))
        for (const pugi::xml_node history : key.children("History")) {
            const pugi::xml_node name = history.child("FileName");
            if (!name)
                return {};
            if (xpugi::node_text(name) == fileName)
                return history;
        }
    return {};
}

// "Size" (decimal) and "Checksum" (hexadecimal) of a History; false when
// one is given but does not read as a number.
bool ReadFirmwareIdentity(const pugi::xml_node& history, FirmwareIdentity& identity)
{
    identity = FirmwareIdentity();
    if (const pugi::xml_attribute size = history.attribute("Size")) {
        uint32_t bytes = 0;
        if (!uni::ParseUInt(size.value(), bytes, 0) || bytes == 0)
            return false;
        identity.size = bytes;
    }
    if (const pugi::xml_attribute checksum = history.attribute("Checksum")) {
        const std::optional<uint32_t> sum = ParseHex(checksum.value());
        if (!sum)
            return false;
        identity.checksum = *sum;
    }
    return true;
}

// The listing's file into a temporary copy, written into the board, the
// copy removed; after a successful write the History's replacements.
int32_t UpdateFromListing(int board, const std::string& part, const std::string& fileName,
                          const pugi::xml_node& history)
{
    FirmwareIdentity identity;
    if (!ReadFirmwareIdentity(history, identity))
        return ERROR_FIRMWARE_FILE_ERROR;
    const FirmwareExtractor extractor = g_extractor.load();
    std::string copy;
    const int32_t extracted = (extractor ? extractor : ExtractFirmwareFromArchive)("firmware", fileName, copy);
    if (extracted != ERR_NONE)
        return extracted;
    int32_t rc = RunFirmwareUpdate(board, copy, &identity);
    std::error_code ignored;
    std::filesystem::remove(copy, ignored);
    if (rc == ERR_NONE)
        rc = ApplyFirmwareReplacements(board, part, history);
    return rc;
}

// The listing's choice for the board: the lookup's code; an empty choice
// ends the update with nothing written, 0 unless an exact revision was
// asked for that the listing does not have.
int32_t UpdateFromLookup(int board, const std::string& part, uint32_t wanted, bool exact, bool force)
{
    std::string fileName;
    uint32_t latest = 0;
    pugi::xml_node history;
    const int32_t rc = FindFirmwareFile(board, part, wanted, exact, force, fileName, latest, history);
    if (rc != ERR_NONE)
        return rc;
    if (fileName.empty())
        return exact ? WARNING_FIRMWARE_FILE_NOT_FOUND : ERR_NONE;
    return UpdateFromListing(board, part, fileName, history);
}

int32_t SetFWUpdate_Str(const TARGETINFO& target, const TARGETINFO& part, const char*, const char* text)
{
    const int board = target.index;
    const int32_t rc = CheckBoard(board);
    if (rc != ERR_NONE)
        return rc;
    if (BoardProps[board].acqRunning)
        return ERR_BOARD_ALREADY_STARTED;
    const std::string value(text ? text : "");
    if (value.empty() || strcasecmp(value.c_str(), "force") == 0)
        return UpdateFromLookup(board, part.word, 0, false, !value.empty());
    if (value.find('/') != std::string::npos) {
        if (const xpugi::shared_document listing = FirmwareListing())
            if (const pugi::xml_node history = FindFirmwareHistoryByFileName(*listing, value))
                return UpdateFromListing(board, part.word, value, history);
    }
    const std::filesystem::path path(value);
    if (path.has_extension() && path.has_stem()) {
        if (path.has_root_path() && path.has_parent_path())
            return RunFirmwareUpdate(board, value);
        if (!path.has_root_path() && !path.has_parent_path()) {
            char module[4096];
            if (!GetApiModuleFileName(module, sizeof module))
                return WARNING_FIRMWARE_PATH_NOT_FOUND;
            return RunFirmwareUpdate(board, (std::filesystem::path(module).parent_path() / path).string());
        }
        return ERR_PARAM_INVALID;
    }
    const std::optional<uint32_t> wanted = LeadingHex(value);
    if (!wanted)
        return ERR_PARAM_INVALID;
    return UpdateFromLookup(board, part.word, *wanted, true, false);
}

int32_t GetFWCheck_Str(const TARGETINFO& target, const TARGETINFO& part, const char*, std::string& result)
{
    return AddFirmwareVersionInfo(target.index, part.index, part.word, result);
}

int32_t GetFWRevision_Str(const TARGETINFO& target, const TARGETINFO& part, const char*, std::string& result)
{
    const int board = target.index;
    int32_t rc = CheckBoard(board);
    if (rc != ERR_NONE)
        return rc;
    const xpugi::shared_document listing = FirmwareListing();
    if (!listing)
        return ERROR_LISTING_FILE_NOT_FOUND;
    pugi::xpath_node_set keys;
    rc = FindFirmwareKeys(*listing, board, part.word, keys);
    if (rc != ERR_NONE)
        return rc;
    uint32_t version = 0;
    rc = ReadBoardPartId(board, part.word, BoardPartId::Version, version);
    if (rc != ERR_NONE)
        return rc;
    pugi::xml_document document;
    pugi::xml_node histories = document.append_child("Histories");
    for (const pugi::xml_node history : SelectFirmwareKey(keys, part.word, version).children("History"))
        histories.append_copy(history);
    result = xpugi::document_to_string(document, false);
    return ERR_NONE;
}

int32_t GetFirmwareFileListing_Str(int, int, std::string& result)
{
    const xpugi::shared_document listing = FirmwareListing();
    if (!listing) {
        LogResultCode(ERR_INTERNAL_ERROR, s_SourceTag, "GetFirmwareFileListing_Str");
        return ERR_INTERNAL_ERROR;
    }
    pugi::xml_document document;
    pugi::xml_node files = document.append_child("FileList");
    for (const pugi::xml_node key : listing->document_element().children("KEY"))
        for (const pugi::xml_node history : key.children("History"))
            if (const pugi::xml_node name = history.child("FileName"))
                xpugi::set_text(files.append_child("File"), xpugi::node_text(name));
    result = xpugi::document_to_string(document, false);
    return ERR_NONE;
}

// One replacement: an attribute through the board's XML items, an element
// of the part's EEPROM document replaced in memory.
int32_t ApplyFirmwareReplacement(int board, const std::string& part, const pugi::xml_node& replace)
{
    const std::string target = replace.attribute("Target").value();
    if (target.empty())
        return ERR_INTERNAL_ERROR;
    constexpr size_t kPrefix = 9;  // "__API_XML"
    if (target.size() < kPrefix || strncasecmp(target.c_str(), "__API_XML", kPrefix) != 0)
        return ERR_TARGET_UNKNOWN;
    const std::string rest = target.substr(kPrefix);
    const size_t split = rest.rfind('/');
    if (split == std::string::npos)
        return ERR_PARAM_INVALID;
    const std::string path = rest.substr(0, split);
    const std::string last = rest.substr(split + 1);
    if (!last.empty() && last[0] == '@') {
        // The path names the XML target below the board; its leading "/"
        // is the separator after the board.
        const size_t from = path.find_first_not_of('/');
        std::string xmlTarget = "BoardId" + std::to_string(board);
        if (from != std::string::npos)
            xmlTarget += "/" + path.substr(from);
        return nested::SetParamXML_str(xmlTarget, last, xpugi::node_text(replace));
    }
    const bool base = strncasecmp(part.c_str(), "Base", 4) == 0;
    if (!base && strncasecmp(part.c_str(), "Con", 3) != 0)
        return ERR_TARGET_UNKNOWN;
    if (!OrvanBoardMgr::Exists())
        return ERR_INTERNAL_ERROR;
    OrvanBoard* object = OrvanBoardMgr::Instance().getBoard(board);
    const XmlDocumentPtr document = base ? object->getBaseE2PromXML().document : object->getConE2PromXML().document;
    if (!document || !document->document_element())
        return ERR_INTERNAL_ERROR;
    const pugi::xml_node root = document->document_element();
    const size_t slash = path.find('/');
    const std::string below = slash == std::string::npos ? path : path.substr(slash + 1);
    const pugi::xml_node parent = below.empty() ? root : SelectSingleNode(root, below);
    const pugi::xml_node old = parent ? parent.child(last.c_str()) : pugi::xml_node();
    if (!old)
        return ERR_INTERNAL_ERROR;
    const std::string name = old.name();
    pugi::xml_node copy = xpugi::replace_child(parent, replace, old);
    if (!copy || !SetNodeName(copy, name) || (copy.attribute("Target") && !copy.remove_attribute("Target")))
        return ERR_INTERNAL_ERROR;
    return ERR_NONE;
}

int32_t GetFWUpdate_Str(const TARGETINFO&, const TARGETINFO&, const char*, std::string&)
{
    return ERR_COMMAND_NOT_ALLOWED;
}
int32_t SetFWCheck_Str(const TARGETINFO&, const TARGETINFO&, const char*, const char*)
{
    return ERR_COMMAND_NOT_ALLOWED;
}

constexpr ItemModes kOneBoard{EXPAND_REFUSE, nullptr, EXPAND_REFUSE, nullptr};
constexpr ItemModes kEachBoard{EXPAND_LIST, ExpandIndexList, EXPAND_PASS, nullptr};

constexpr ItemTableEntry TargetRow(int32_t (*setter)(const TARGETINFO&, const TARGETINFO&, const char*, const char*),
                                   int32_t (*getter)(const TARGETINFO&, const TARGETINFO&, const char*, std::string&),
                                   const char* name, const ItemModes& modes)
{
    return ItemRow(OperationByTarget<const char*>(setter, modes), OperationByTarget<std::string&>(getter, modes),
                   name);
}

// The firmware handlers answer for the part of one board: an all-boards
// target reaches them as parsed and they run once per board.
template <int32_t (*Setter)(const TARGETINFO&, const TARGETINFO&, const char*, const char*),
          int32_t (*Getter)(const TARGETINFO&, const TARGETINFO&, const char*, std::string&)>
constexpr ItemTableEntry EachBoardRow(const char* name)
{
    return ForEachTargetRow<Setter, Getter, kEachBoard>(name);
}

} // namespace

int32_t FindFirmwareFile(int board, const std::string& part, uint32_t wanted, bool exact, bool force,
                         std::string& fileName, uint32_t& latest, pugi::xml_node& history)
{
    fileName.clear();
    history = pugi::xml_node();
    int32_t rc = CheckBoard(board);
    if (rc != ERR_NONE)
        return rc;
    const xpugi::shared_document listing = FirmwareListing();
    if (!listing)
        return ERROR_LISTING_FILE_NOT_FOUND;
    pugi::xpath_node_set keys;
    rc = FindFirmwareKeys(*listing, board, part, keys);
    if (rc != ERR_NONE)
        return rc;
    uint32_t version = 0;
    if (ReadBoardPartId(board, part, BoardPartId::Version, version) != ERR_NONE)
        return WARNING_FIRMWARE_REVISION_NOT_FOUND;
    const pugi::xml_node key = SelectFirmwareKey(keys, part, version);
    if (!key)
        return WARNING_FIRMWARE_REVISION_NOT_FOUND;
    std::optional<uint32_t> target;
    if (exact)
        target = wanted;
    else if (const pugi::xml_node recommended = key.child("FWRevision"))
        target = ParseHex(xpugi::node_text(recommended));
    const uint32_t installed = static_cast<uint32_t>(BoardProps[board].identity.boardIdLow);
    const pugi::xml_node chosen = SelectFirmwareHistory(key, target, exact, force, installed, latest);
    if (!chosen)
        return ERR_NONE;
    const pugi::xml_node name = chosen.child("FileName");
    if (!name)
        return WARNING_FIRMWARE_FILE_NOT_FOUND;
    fileName = xpugi::node_text(name);
    history = chosen;
    return ERR_NONE;
}

int32_t ApplyFirmwareReplacements(int board, const std::string& part, const pugi::xml_node& history)
{
    int32_t first = ERR_NONE;
    for (const pugi::xml_node replace : history.children("Replace")) {
        const int32_t rc = ApplyFirmwareReplacement(board, part, replace);
        if (rc != ERR_NONE) {
            LogResultCode(rc, s_SourceTag, "ApplyFirmwareReplacements");
            if (first == ERR_NONE)
                first = rc;
        }
    }
    return first;
}

void SetFirmwareExtractor(FirmwareExtractor extractor) { g_extractor.store(extractor); }

int32_t AddFirmwareVersionInfo(int board, int, const std::string& part, std::string& result)
{
    const int32_t rc = CheckBoard(board);
    if (rc != ERR_NONE)
        return rc;
    pugi::xml_document document;
    pugi::xml_node firmware = document.append_child("Firmware");
    const uint32_t installed = static_cast<uint32_t>(BoardProps[board].identity.boardIdLow);
    char text[16];
    FormatString(text, sizeof text, "%04X", installed);
    xpugi::set_attribute(firmware, "InstalledVersion", text);
    std::string fileName;
    uint32_t latest = 0;
    pugi::xml_node history;
    const int32_t found = FindFirmwareFile(board, part, 0, false, false, fileName, latest, history);
    if (found == ERR_NONE) {
        FormatString(text, sizeof text, "%04X", latest);
        xpugi::set_attribute(firmware, "LatestVersion", text);
        xpugi::set_attribute(firmware, "FileName", fileName);
    }
    result = xpugi::document_to_string(document, false);
    if (found != ERR_NONE)
        return found;
    if (installed < latest)
        return WARNING_INSTALLED_OLDER;
    return installed > latest ? WARNING_INSTALLED_NEWER : ERR_NONE;
}

const ItemTableEntry FirmwareItemTable[] = {
    TargetRow(SetFWUpdate_Str, GetFWUpdate_Str, "FWUpdate", kOneBoard),
    EachBoardRow<SetFWCheck_Str, GetFWCheck_Str>("FWCheck"),
    EachBoardRow<SetFWCheck_Str, GetFWRevision_Str>("FWRevision"),
    TargetRow(SetBoardCheck_Str<DataTranferCheck_S>, GetBoardCheck_Str<GetDataTransferCheckResults>,
              "datatransfercheck", kPassModes),
    TargetRow(SetBoardCheck_Str<I2CCheck_S>, GetBoardCheck_Str<GetI2CCheckResults>, "i2ccheck", kPassModes),
    TargetRow(SetBoardCheck_Str<HardwareCheck_S>, GetBoardCheck_Str<CollectHardwareCheckResults>, "hardwarecheck",
              kPassModes),
    kItemTableEnd,
};

const ItemTableEntry FirmwareListingItemTable[] = {
    ItemRow(OperationByIndex<const char*>(SetCommandNotAllowed_Str),
            OperationByIndex<std::string&>(GetFirmwareFileListing_Str), "FileList"),
    kItemTableEnd,
};
