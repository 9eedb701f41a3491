/*
 * Answers text requests to read or set items of the driver, the system, the configuration and the
 * simulated chips. Item tables pair each name with a set and a get operation; a get operation puts
 * its text into result, and both kinds return an error code. The log items translate between
 * keywords and numbers through one shared table, while the configuration items work on the single
 * OrvanConfig object. The rest builds XML from the same data: the configuration document and the
 * list of system versions, which fetches some of its entries by asking the string interface for
 * items defined here.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "ApiProp.h"

#include "ApiConfig.h"
#include "ApiErrorCodes.h"
#include "ApiStrCalls.h"
#include "ApiSupport.h"
#include "FilePaths.h"
#include "ServiceQueries.h"
#include "XMLBase.h"
#include "buildinfo.h"
#include "logging.h"
#include "orvan_board_prop.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <vector>

// Three sets of keywords share this table. The upper 16 bits of a code name the group and the
// lower 16 bits are the setting itself: "failsafe" is 0x20101, setting 0x101 in group 0x20000. The
// entry for the unknown keyword closes the table and has to stay last.
const KeywordTableEntry LogLevelTable[] = {
    {0x10001, "LogOff"},
    {0x10002, "LogFuncCalls"},
    {0x10003, "LogKernelCalls"},
    {0x10004, "LogDeveloperDebug"},
    {0x10005, "LogCommand"},
    {0x10006, "LogOnWarning"},
    {0x10007, "LogOnError"},
    {0x20100, "normal"},
    {0x20101, "failsafe"},
    {0x20001, "crashsafe"},
    {0x30001, "append"},
    {0x30000, "overwrite"},
    {KEYWORD_PARAM_NOT_KNOWN, ""},
};

namespace {

// Group parts of the codes in LogLevelTable. They are passed as the filter of a lookup, so they
// must match the upper 16 bits used there.
constexpr int32_t kGroupLogLevel = 0x10000;
constexpr int32_t kGroupLogType = 0x20000;
constexpr int32_t kGroupAppend = 0x30000;

// The append setting as this code last passed it to the log. The get operation answers from here
// without asking the log, and only SetLogAppend_Str changes it.
bool g_logAppend = true;

int32_t LogKeywordCode(const char* value, int32_t filter)
{
    // A null text gets the same code as an unknown word, so the set operations refuse both with
    // one test.
    if (!value)
        return KEYWORD_PARAM_NOT_KNOWN;
    return GetTableKeywordId(value, filter, LogLevelTable);
}

// --- driver/api -------------------------------------------------------------

int32_t GetVersion_Str(int, int, std::string& result)
{
    // Made on the first call and kept. The view points at the text of the build information
    // instead of copying it, so that text has to stay in place for as long as the program runs.
    static const std::string_view version = orvan_version::GetBuildInformation().fullVersion;
    result.assign(version.data(), version.size());
    return ERR_NONE;
}

int32_t GetVersionEx_Str(int, int, std::string& result)
{
    const orvan_version::BuildInformation& info = orvan_version::GetBuildInformation();
    // Gives texts of the form "2.5.48441.00 (48441 [C]) -" followed by the version date. The first
    // part is turned into a std::string because two plain character pointers cannot be added.
    result = std::string(info.fullVersion) + " (" + info.revision + " [" + info.stateMark + "]) -" + info.versionDate;
    return ERR_NONE;
}

int32_t GetVersionRevision_Str(int, int, std::string& result)
{
    const orvan_version::BuildInformation& info = orvan_version::GetBuildInformation();
    result = std::string(info.revision) + " [" + info.stateMark + "]";
    return ERR_NONE;
}

int32_t GetComment_Str(int, int, std::string& result)
{
    result = orvan_version::GetBuildInformation().comment;
    // Line ends become spaces one for one, so CR LF leaves two spaces and the length does not
    // change.
    for (char& c : result)
        if (c == '\r' || c == '\n')
            c = ' ';
    return ERR_NONE;
}

int32_t GetBuildType_Str(int, int, std::string& result)
{
    result = orvan_version::GetBuildInformation().configuration;
    return ERR_NONE;
}

int32_t GetSystemVersions_Str(int, int, std::string& result)
{
    pugi::xml_document document;
    // AppendSystemVersions fills the first element below the node it is given, so the root element
    // has to be there before the call.
    if (document.append_child("Versions"))
        AppendSystemVersions(document);
    result = xpugi::document_to_string(document, false);
    return ERR_NONE;
}

int32_t GetLogLevel_Str(int, int, std::string& result)
{
    // The threshold is kept without its group, so the group is supplied again for the lookup: 7
    // belongs to 0x10007, "LogOnError".
    result = GetTableKeywordName(LogThreshold.load(), kGroupLogLevel, LogLevelTable);
    return ERR_NONE;
}

int32_t SetLogLevel_Str(int, int, const char* value)
{
    const int32_t code = LogKeywordCode(value, KEYWORD_FILTER_ALL_GROUPS);
    if (code == KEYWORD_PARAM_NOT_KNOWN)
        return ERR_PARAM_INVALID;
    // Only the lower 16 bits are stored: "LogCommand" is 0x10005 and sets the threshold to 5.
    LogThreshold = code & 0xFFFF;
    return ERR_NONE;
}

int32_t GetLogFileLocation_Str(int, int, std::string& result)
{
    result = LogGetDevLogFile();
    return ERR_NONE;
}

int32_t SetLogFileLocation_Str(int, int, const char* value)
{
    // Only a null pointer is refused. Other texts go to the log unchecked, so ERR_NONE means that
    // the name was handed over, not that the file could be opened.
    if (!value)
        return ERR_PARAM_INVALID;
    LogSetDevLogFile(value);
    return ERR_NONE;
}

int32_t GetCmdLogFileLocation_Str(int, int, std::string& result)
{
    result = LogGetCmdLogFile();
    return ERR_NONE;
}

int32_t SetCmdLogFileLocation_Str(int, int, const char* value)
{
    if (!value)
        return ERR_PARAM_INVALID;
    LogSetCmdLogFile(value);
    return ERR_NONE;
}

int32_t GetLogType_Str(int, int, std::string& result)
{
    result = GetTableKeywordName(LogGetType(), kGroupLogType, LogLevelTable);
    return ERR_NONE;
}

int32_t SetLogType_Str(int, int, const char* value)
{
    // Only words of the log type group count here; "append" is in the table too but gives
    // ERR_PARAM_INVALID.
    const int32_t code = LogKeywordCode(value, kGroupLogType);
    if (code == KEYWORD_PARAM_NOT_KNOWN)
        return ERR_PARAM_INVALID;
    LogSetType(code & 0xFFFF);
    return ERR_NONE;
}

int32_t GetLogAppend_Str(int, int, std::string& result)
{
    result = g_logAppend ? "append" : "overwrite";
    return ERR_NONE;
}

int32_t SetLogAppend_Str(int, int, const char* value)
{
    const int32_t code = LogKeywordCode(value, kGroupAppend);
    if (code == KEYWORD_PARAM_NOT_KNOWN)
        return ERR_PARAM_INVALID;
    // The lower bits are the flag: "append" is 0x30001 and gives true, "overwrite" is 0x30000 and
    // gives false. The copy and the log are changed together, otherwise the get operation would
    // answer with an outdated setting.
    g_logAppend = (code & 0xFFFF) != 0;
    LogSetAppend(g_logAppend);
    return ERR_NONE;
}

// --- driver/sys and system ----------------------------------------------------

int32_t GetSysVersion_Str(int, int, std::string& result)
{
    result = GetSysDriverVersionText();
    return ERR_NONE;
}

int32_t GetBoardCount_Str(int, int, std::string& result)
{
    result = std::to_string(BoardCount);
    return ERR_NONE;
}

int32_t GetEnclosureCount_Str(int, int, std::string& result)
{
    int count = 0;
    if (!GetEnclosureCount(count)) {
        // Clears the text so that the caller does not take an earlier answer for a count.
        result.clear();
        return ERR_INTERNAL_ERROR;
    }
    result = std::to_string(count);
    return ERR_NONE;
}

// --- driver/api/config --------------------------------------------------------

int32_t GetDefinition_Str(const TARGETINFO&, const TARGETINFO&, const char*, std::string& result)
{
    // Definition and Listing are the same document; the flag decides whether the items carry their
    // current values.
    result = ApiConfigDocumentText(false);
    return ERR_NONE;
}

int32_t GetListing_Str(const TARGETINFO&, const TARGETINFO&, const char*, std::string& result)
{
    result = ApiConfigDocumentText(true);
    return ERR_NONE;
}

// Stands in the table for both documents, so that an attempt to set one is answered with an error
// of its own. Values are changed key by key instead.
int32_t SetConfigDocument_Str(const TARGETINFO&, const TARGETINFO&, const char*, const char*)
{
    return ERR_NOT_SUPPORTED_FUNCTION;
}

int32_t GetApiConfigKey_Str(const TARGETINFO&, const TARGETINFO& subTarget, const char* item, std::string& result)
{
    // The group comes from the sub-target and the name from the item. When the key is missing,
    // result is left as it was.
    const OrvanConfig::Entry* entry = OrvanConfig::Obtain().find(ApiConfigKey(subTarget, item));
    if (!entry)
        return ERROR_API_CONFIG_KEY_NOT_FOUND;
    result = entry->value;
    return ERR_NONE;
}

int32_t SetApiConfigKey_Str(const TARGETINFO&, const TARGETINFO& subTarget, const char* item, const char* value)
{
    OrvanConfig& config = OrvanConfig::Obtain();
    const std::string key = ApiConfigKey(subTarget, item);
    // Setting never creates a key, so a mistyped name is reported instead of stored. This test
    // comes first: an unknown key with a null value is reported as an unknown key.
    if (!config.find(key))
        return ERROR_API_CONFIG_KEY_NOT_FOUND;
    if (!value)
        return ERR_PARAM_INVALID;
    config.setValue(key, value);
    return ERR_NONE;
}

// --- driver/api/OrvanSystemSim ------------------------------------------------

int32_t GetSystemSim_Str(const TARGETINFO&, const TARGETINFO&, const char* item, std::string& result)
{
    int board = 0;
    uint32_t bus = 0, address = 0;
    // The item is not a name but a small XML text that describes the chip. Errors of the parser
    // and of the chip lookup both reach the caller as ERR_INTERNAL_ERROR.
    if (ParseSimulatedChipQuery(item, board, bus, address) != ERR_NONE)
        return ERR_INTERNAL_ERROR;
    // Collected in a local text, so result changes only on success.
    std::string description;
    if (DescribeSimulatedI2CChip(board, bus, address, description) != ERR_NONE)
        return ERR_INTERNAL_ERROR;
    result = description;
    return ERR_NONE;
}

// --- helpers ------------------------------------------------------------------

std::vector<std::string> SplitKey(const std::string& key)
{
    // Cuts at every slash and keeps empty parts: "a/b" gives "a" and "b", "/b" gives an empty part
    // and "b". A key without a slash gives one part, so the list is never empty and the caller may
    // use its last element.
    std::vector<std::string> segments;
    size_t start = 0;
    for (;;) {
        const size_t slash = key.find('/', start);
        segments.push_back(key.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos)
            return segments;
        start = slash + 1;
    }
}

// Unsigned number: "0x" hexadecimal or decimal; anything unreadable is 0.
uint32_t ReadUnsigned(const char* text)
{
    int base = 10;
    // The second character is read only after the first was '0', so an empty text is not read past
    // its end.
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
    }
    // strtoull would skip leading spaces and accept a sign, turning "-1" into a huge number.
    // Asking for a digit first rules both out. Characters after the number are ignored, so "12abc"
    // reads as 12.
    if (!std::isxdigit(static_cast<unsigned char>(*text)))
        return 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, base);
    // Values beyond 32 bits become 0 instead of being cut off: "0x100000000" gives 0.
    return value > UINT32_MAX ? 0 : static_cast<uint32_t>(value);
}

// Signed decimal with nothing else around it.
bool ReadDecimal(const char* text, int& value)
{
    // p steps over one sign so that the rest can be checked for digits; a sign alone or an empty
    // text is refused.
    const char* p = text;
    if (*p == '+' || *p == '-')
        ++p;
    if (!*p)
        return false;
    // Checking each character refuses the leading spaces and trailing text that strtoll would let
    // pass.
    for (const char* q = p; *q; ++q)
        if (!std::isdigit(static_cast<unsigned char>(*q)))
            return false;
    // strtoll sets errno when the number is too large but does not clear it on success, so an old
    // ERANGE would otherwise be taken for an overflow.
    errno = 0;
    const long long parsed = std::strtoll(text, nullptr, 10);
    // long long is wider than int here, hence the second range test: "2147483648" parses but is
    // refused. The caller's value stays untouched on failure.
    if (errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

} // namespace

// Items of driver/api, driver/sys and system take one value, on no board.
const ItemTableEntry DriverApiItemTable[] = {
    {SetOperation(), OperationByIndex(GetVersion_Str), "version", 0, 0},
    {SetOperation(), OperationByIndex(GetVersionEx_Str), "versionex", 0, 0},
    {SetOperation(), OperationByIndex(GetVersionRevision_Str), "versionrevision", 0, 0},
    {SetOperation(), OperationByIndex(GetComment_Str), "comment", 0, 0},
    {SetOperation(), OperationByIndex(GetBuildType_Str), "buildtype", 0, 0},
    {SetOperation(), OperationByIndex(GetSystemVersions_Str), "SystemVersions", 0, 0},
    {OperationByIndex(SetLogLevel_Str), OperationByIndex(GetLogLevel_Str), "loglevel", 0, 0},
    {OperationByIndex(SetLogFileLocation_Str), OperationByIndex(GetLogFileLocation_Str), "logfilelocation", 0, 0},
    {OperationByIndex(SetCmdLogFileLocation_Str), OperationByIndex(GetCmdLogFileLocation_Str), "cmdlogfilelocation",
     0, 0},
    {OperationByIndex(SetLogType_Str), OperationByIndex(GetLogType_Str), "logtype", 0, 0},
    {OperationByIndex(SetLogAppend_Str), OperationByIndex(GetLogAppend_Str), "logappend", 0, 0},
    {SetOperation(), GetOperation(), nullptr, 0, 0},
};

// The driver's version can only be read, so the set operation is left empty. The entry with the
// null name ends the table.
const ItemTableEntry DriverSysItemTable[] = {
    {SetOperation(), OperationByIndex(GetSysVersion_Str), "version", 0, 0},
    {SetOperation(), GetOperation(), nullptr, 0, 0},
};

const ItemTableEntry SystemItemTable[] = {
    {SetOperation(), OperationByIndex(GetBoardCount_Str), "BoardCount", 0, 0},
    {SetOperation(), OperationByIndex(GetEnclosureCount_Str), "EnclosureCount", 0, 0},
    {SetOperation(), GetOperation(), nullptr, 0, 0},
};

// The configuration items receive the parsed target, whose sub-target word
// carries the key's group.
const ItemTableEntry ApiConfigItemTable[] = {
    {OperationByTarget(SetConfigDocument_Str), OperationByTarget(GetDefinition_Str), "Definition", 0, 0},
    {OperationByTarget(SetConfigDocument_Str), OperationByTarget(GetListing_Str), "Listing", 0, 0},
    {OperationByTarget(SetApiConfigKey_Str), OperationByTarget(GetApiConfigKey_Str), "", 0, 1},
    {SetOperation(), GetOperation(), nullptr, 0, 0},
};

// The item text is itself the query and differs from call to call, so the entry has an empty name
// instead of a fixed one.
const ItemTableEntry SystemSimItemTable[] = {
    {SetOperation(), OperationByTarget(GetSystemSim_Str), "", 0, 1},
    {SetOperation(), GetOperation(), nullptr, 0, 0},
};

bool GetLogAppendSetting() { return g_logAppend; }

// The group is what the request's word has beyond the keyword. With the keyword "config", the word
// "ConfigLogging" and the item "Level" give "Logging/Level". Without an extra part the group is
// empty and the key is "/Level"; a null item leaves nothing after the slash.
std::string ApiConfigKey(const TARGETINFO& subTarget, const char* item)
{
    const std::string& word = subTarget.word;
    const std::string_view keyword = subTarget.keyword;
    std::string group;
    if (keyword.size() < word.size()) {
        size_t common = 0;
        // Compares without regard to case, but the group is cut from the word as written and keeps
        // its spelling. The casts are needed because tolower is undefined for negative char
        // values.
        while (common < word.size() && common < keyword.size() &&
               std::tolower(static_cast<unsigned char>(word[common])) ==
                   std::tolower(static_cast<unsigned char>(keyword[common])))
            ++common;
        group = word.substr(common);
    }
    return group + "/" + (item ? item : "");
}

std::string ApiConfigDocumentText(bool withValues)
{
    pugi::xml_document document;
    pugi::xml_node driver = document.append_child("driver");
    pugi::xml_node config = driver.append_child("api").append_child("config");
    for (const auto& [key, entry] : OrvanConfig::Obtain().entries()) {
        const std::vector<std::string> segments = SplitKey(key);
        // Only keys of one or two parts have a place in the document; "a/b/c" is left out.
        if (segments.size() > 2)
            continue;
        pugi::xml_node parent = config;
        // The key "Logging/Level" becomes an item named Level inside an element Logging. Each such
        // key appends a group element of its own, even when the key before it had the same group.
        // A key of one part goes directly below config.
        if (segments.size() == 2)
            parent = config.append_child(segments[0].c_str());
        pugi::xml_node item = parent.append_child("item");
        xpugi::set_attribute(item, "name", segments.back());
        xpugi::set_attribute(item, "type", entry.type);
        if (withValues)
            xpugi::set_text(item, entry.value);
    }
    return xpugi::node_to_string(driver, false);
}

// The number goes behind "ID" because an XML name cannot start with a digit. The map is sorted, so
// the attributes are added in alphabetical order, and one that was not filled in is simply absent.
void AppendVersionEntry(pugi::xml_node parent, int number, const std::map<std::string, std::string>& attributes)
{
    pugi::xml_node entry = parent.append_child(("ID" + std::to_string(number)).c_str());
    for (const auto& [name, value] : attributes)
        SetOrAddAttribute(entry, name, value);
}

// Writes below the first child element of the node and does nothing if there is none. Each number
// stands for one fixed component, so an entry that cannot be had leaves a gap and the later ones
// keep their numbers.
void AppendSystemVersions(pugi::xml_node node)
{
    pugi::xml_node versions = node.find_child([](const pugi::xml_node& n) { return n.type() == pugi::node_element; });
    if (!versions)
        return;
    std::map<std::string, std::string> attributes;
    std::string text;

    // 0: this library.
    attributes["Description"] = "VANTELIS ORVAN application library";
    attributes["FileName"] = "libvtpxi_api.so";
    char module[260];
    // Without a module path the attribute is left out and the entry is still written.
    if (GetApiModuleFileName(module, sizeof module))
        attributes["FilePath"] = module;
    text.clear();
    // Goes through the string interface, so the list shows the same text a client gets for that
    // item. Asking for "SystemVersions" here would lead back into this function without end.
    if (InternalGetParamStruct_str("driver/api", "version", text) == ERR_NONE)
        attributes["Version"] = text;
    text.clear();
    if (InternalGetParamStruct_str("driver/api", "comment", text) == ERR_NONE)
        attributes["Comment"] = text;
    AppendVersionEntry(versions, 0, attributes);

    // 1: the kernel driver; its file lies in no system folder here. When
    // the driver host serves the boards, the driver runs inside it: the
    // entry names the host's program, and the version is the one the host
    // answers for the driver it runs.
    attributes.clear();
    std::string hostProgram;
    if (GetDriverHostProgram(hostProgram)) {
        attributes["Description"] = "VANT-ORVAN system driver in the driver host orvand";
        attributes["FileName"] = "orvand";
        attributes["FilePath"] = hostProgram;
    } else {
        attributes["Description"] = "VANT-ORVAN system driver";
        attributes["FileName"] = "orvan.sys";
        attributes["FilePath"] = "";
    }
    text.clear();
    if (InternalGetParamStruct_str("driver/sys", "version", text) == ERR_NONE)
        attributes["Version"] = text;
    AppendVersionEntry(versions, 1, attributes);

    // 2 and 3: the enclosure filter driver's own entries.
    std::string driverXml;
    pugi::xml_document driverVersions;
    // The text is parsed only after it was obtained; if either step fails, entries 2 and 3 are
    // both missing.
    if (GetEnclosureDriverVersionXml(driverXml) && driverVersions.load_string(driverXml.c_str())) {
        const pugi::xml_node root = driverVersions.document_element();
        for (int number : {2, 3}) {
            // The source counts from 0, so its ID0 becomes entry 2 and its ID1 entry 3.
            const pugi::xml_node source = root.child(("ID" + std::to_string(number - 2)).c_str());
            if (!source)
                continue;
            attributes.clear();
            // Copies just these four attributes, and only where the source has them.
            for (const char* name : {"Description", "FileName", "FilePath", "Version"})
                if (const pugi::xml_attribute a = source.attribute(name))
                    attributes[name] = a.value();
            AppendVersionEntry(versions, number, attributes);
        }
    }

    // 4 to 7: the listings.
    int number = 4;
    for (const char* fileName : {"BoardListing.xml", "EnclosureListing.xml", "FirmwareListing.xml", "TedsListing.xml"}) {
        attributes.clear();
        // Set before the listing is loaded, so the entry names the file even when it could not be
        // read.
        attributes["FileName"] = fileName;
        std::string path;
        // The nodes read below belong to this document, so it has to be held until their texts are
        // copied.
        const xpugi::shared_document listing = LoadListingXML(fileName, path);
        // Path and document are tested separately: a path is recorded even if no document came
        // with it.
        if (!path.empty())
            attributes["FilePath"] = path;
        if (listing) {
            const pugi::xml_node root = listing->document_element();
            if (const pugi::xml_node description = root.child("XMLDescription"))
                attributes["Description"] = xpugi::node_value(description);
            if (const pugi::xml_node revision = root.child("BaseRevision"))
                attributes["Version"] = xpugi::node_value(revision);
        }
        // The number advances for each file whether it was loaded or not, so TedsListing.xml is 7
        // in any case.
        AppendVersionEntry(versions, number++, attributes);
    }
}

// Reads the attributes board, address and clock of the root element, whose name does not matter.
// The three outputs are written only at the end, so they keep their values on any error.
int32_t ParseSimulatedChipQuery(const char* item, int& board, uint32_t& bus, uint32_t& address)
{
    if (!item)
        return ERR_INTERNAL_ERROR;
    pugi::xml_document query;
    if (!query.load_string(item, pugi::parse_default))
        return ERR_INTERNAL_ERROR;
    const pugi::xml_node root = query.document_element();
    const pugi::xml_attribute boardText = root.attribute("board");
    const pugi::xml_attribute addressText = root.attribute("address");
    const pugi::xml_attribute clockText = root.attribute("clock");
    if (!boardText || !addressText || !clockText)
        return ERR_INTERNAL_ERROR;
    int boardNumber = 0;
    if (!ReadDecimal(boardText.value(), boardNumber))
        return ERR_INTERNAL_ERROR;
    // The mask is applied before the test for zero, so "0x150" means chip 0x50 while "0x100" is
    // refused like a missing number.
    const uint32_t chip = ReadUnsigned(addressText.value()) & 0xFF;
    const uint32_t clock = ReadUnsigned(clockText.value());
    // ReadUnsigned returns 0 for text it cannot read, so this one test covers unreadable numbers
    // as well as real zeros.
    if (chip == 0 || clock == 0)
        return ERR_INTERNAL_ERROR;
    board = boardNumber;
    // Bits 16 to 27 of the clock word select the bus: 0x12345678 gives 0x02340000. The test for
    // zero was made on the whole word, so a clock of 100 passes and gives bus 0.
    bus = clock & 0x0FFF0000u;
    address = chip;
    return ERR_NONE;
}
