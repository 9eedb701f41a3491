#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "EnclosureInfo.h"

#include "ApiConfig.h"
#include "ApiErrorCodes.h"
#include "FilePaths.h"
#include "XMLBase.h"
#include "EnclosureXML.h"
#include "logging.h"
#include "orvan_dev_enc.h"
#include "orvan_enc_bridge.h"
#include "uni_convert.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <filesystem>

const KeywordTableEntry EnclosureSyncKeywords[] = {
    {0xC0001, "NONE"},
    {0xC0002, "SYNC"},
    {0xC0003, "IRIG"},
    {0xC0004, "PTP"},
    {KEYWORD_PARAM_NOT_KNOWN, "PARAM_NOT_KNOWN"},
    {KEYWORD_PARAM_NOT_USED, "PARAM_NOT_USED"},
    {KEYWORD_PARAM_NOT_KNOWN, ""},
};

int32_t ExpandEnclosureList(std::vector<int>* list, int index, int)
{
    if (!list)
        return ERR_PARAM_INVALID;
    list->clear();
    if (!OrvanEnclosureMgr::Exists() || index < 0 || index >= OrvanEnclosureMgr::Instance().getEnclosureCount())
        return ERR_ENCLOSURE_NO_NOT_VALID;
    list->push_back(index);
    return ERR_NONE;
}

namespace {

constexpr int32_t kSyncGroup = 0xC0000;

// The enclosure's record; a missing manager raises "Singleton not
// instantiated", which the exported function answers.
EnclosureRecord* Record(int enclosure)
{
    OrvanEnclosureMgr& manager = OrvanEnclosureMgr::Instance();
    return manager.isValidEnclosure(enclosure) ? &manager.getEnclosure(enclosure) : nullptr;
}

int32_t SetEnclosureProperties_Str(int enclosure, int, const char* text)
{
    EnclosureRecord* record = Record(enclosure);
    if (!record)
        return ERR_BOARD_NOT_FOUND;
    if (!text)
        return ERR_PARAM_INVALID;
    auto document = xpugi::create_document();
    const pugi::xml_parse_result parsed = document->load_string(text, pugi::parse_default);
    if (!parsed) {
        LogParsingErrors(parsed);
        return ERROR_BASE_EEPROM_READ;
    }
    record->infoDocument = document;
    return ERR_NONE;
}

int32_t GetEnclosureProperties_Str(int enclosure, int, std::string& result)
{
    const EnclosureRecord* record = Record(enclosure);
    if (!record)
        return ERR_BOARD_NOT_FOUND;
    if (!record->infoDocument)
        return ERR_PARAM_INVALID;
    result = xpugi::document_to_string(*record->infoDocument, false);
    return ERR_NONE;
}

// The file to load is the caller's; a get writes only inside the data
// folder.
int32_t SetEnclosurePropertiesFile_Str(int enclosure, int, const char* path)
{
    EnclosureRecord* record = Record(enclosure);
    if (!record)
        return ERR_BOARD_NOT_FOUND;
    if (!path)
        return ERR_PARAM_INVALID;
    auto document = OpenXML(path);
    if (!document)
        return ERROR_BASE_EEPROM_READ;
    record->infoDocument = document;
    return ERR_NONE;
}

// True when the file that SaveXML makes of path lies inside the data
// folder (symbolic links of the folders resolved).
bool InsideDataFolder(const std::string& path)
{
    std::string data;
    if (path.empty() || GetDataFolder(data) != ERR_NONE)
        return false;
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::weakly_canonical(data, error);
    if (error)
        return false;
    const std::filesystem::path file = MakeXMLFilePath(path);
    const std::filesystem::path parent = std::filesystem::weakly_canonical(file.parent_path(), error);
    if (error)
        return false;
    const auto mismatch = std::mismatch(folder.begin(), folder.end(), parent.begin(), parent.end());
    return mismatch.first == folder.end();
}

int32_t GetEnclosurePropertiesXMLFile_Str(int enclosure, int, std::string& path)
{
    const EnclosureRecord* record = Record(enclosure);
    if (!record)
        return ERR_BOARD_NOT_FOUND;
    if (!record->infoDocument)
        return ERR_PARAM_INVALID;
    if (!InsideDataFolder(path))
        return ERR_PARAM_INVALID;
    try {
        if (!SaveXML(*record->infoDocument, path, pugi::format_raw))
            return ERR_INTERNAL_ERROR;
    } catch (const std::exception&) {
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "GetEnclosurePropertiesXMLFile_Str", "", "Unknwon Error at saving file");
        return ERR_INTERNAL_ERROR;
    }
    return ERR_NONE;
}

int32_t GetSync_Str(int enclosure, int, std::string& result)
{
    const EnclosureRecord* record = Record(enclosure);
    if (!record)
        return ERR_BOARD_NOT_FOUND;
    result = GetTableKeywordName(static_cast<int32_t>(record->sync), kSyncGroup, EnclosureSyncKeywords);
    return ERR_NONE;
}

// The enclosure's KEY node of the enclosure listing.
int32_t GetKey_Str(int enclosure, int, std::string& result)
{
    if (!Record(enclosure))
        return ERR_BOARD_NOT_FOUND;
    const pugi::xml_node key = Key2NodeEnclosure(enclosure);
    if (!key)
        return ERR_INTERNAL_ERROR;
    pugi::xml_document copy;
    copy.append_copy(key);
    result = xpugi::document_to_string(copy, false);
    return ERR_NONE;
}

template <uint32_t EnclosureRecord::*Field>
int32_t SetHexField_Str(int enclosure, int, const char* text)
{
    EnclosureRecord* record = Record(enclosure);
    if (!record)
        return ERR_BOARD_NOT_FOUND;
    uint32_t value = 0;
    if (!text || !uni::ParseUIntHexOrDec(text, value, 0))
        return ERR_PARAM_INVALID;
    record->*Field = value;
    return ERR_NONE;
}

template <uint32_t EnclosureRecord::*Field>
int32_t GetHexField_Str(int enclosure, int, std::string& result)
{
    const EnclosureRecord* record = Record(enclosure);
    if (!record)
        return ERR_BOARD_NOT_FOUND;
    char text[16];
    FormatString(text, sizeof text, "%08X", record->*Field);
    result = text;
    return ERR_NONE;
}

template <int32_t EnclosureRecord::*Field>
int32_t SetDecimalField_Str(int enclosure, int, const char* text)
{
    EnclosureRecord* record = Record(enclosure);
    if (!record)
        return ERR_BOARD_NOT_FOUND;
    uint32_t value = 0;
    if (!text || !uni::ParseUInt(text, value, 0))
        return ERR_PARAM_INVALID;
    record->*Field = static_cast<int32_t>(value);
    return ERR_NONE;
}

template <int32_t EnclosureRecord::*Field>
int32_t GetDecimalField_Str(int enclosure, int, std::string& result)
{
    const EnclosureRecord* record = Record(enclosure);
    if (!record)
        return ERR_BOARD_NOT_FOUND;
    result = std::to_string(record->*Field);
    return ERR_NONE;
}

// Serial number and user data are cleared and the enclosure's property
// document is applied again (built anew for the virtual enclosure).
int32_t SetRegenXML_Str(int enclosure, int, const char*)
{
    EnclosureRecord* record = Record(enclosure);
    if (!record)
        return ERR_BOARD_NOT_FOUND;
    record->serialNumber = 0;
    record->userData.clear();
    return OrvanEnclosureMgr::Instance().applyEnclosureInfoXML(enclosure, GenerateEnclosurePropertyXML(enclosure)) ==
                   -1
               ? ERR_INTERNAL_ERROR
               : ERR_NONE;
}

// Replaces the file's content with the image; a symbolic link is not
// followed, a new file gets the process's normal permissions.
bool WriteRecordFile(const std::string& path, const uint8_t* image, size_t length)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    size_t written = 0;
    while (written < length) {
        const ssize_t n = ::write(fd, image + written, length - written);
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    return ::close(fd) == 0 && written == length;
}

// The record image of an enclosure that has no bridge entry (a simulated
// one, whose record lives only in the redirect file): the record of a
// 0xE110 bridge unless the enclosure says otherwise.
int BuildUnbridgedImage(EnclosureBridgeEntry entry, uint8_t* image)
{
    if (entry.userData.size() > kEncMaxUserDataText)
        return 3;
    if (entry.recordLength == 0)
        entry.recordLength = kEncImageSize;
    return EncRecordBuild(&entry, image);
}

// The enclosure's identity taken from its property document, written to the
// enclosure's EEPROM record or to the redirect file.
int32_t SetStoreData_Str(int enclosure, int, const char*)
{
    EnclosureRecord* record = Record(enclosure);
    if (!record)
        return ERR_BOARD_NOT_FOUND;
    if (!record->infoDocument)
        return ERR_INTERNAL_ERROR;
    OrvanEnclosureMgr& manager = OrvanEnclosureMgr::Instance();
    EnclosureBridgeEntry entry;
    entry.encName = record->encName;
    entry.encOption = record->encOption;
    record->addMissingOptions(manager.findTypeOptions(enclosure));
    entry.options = record->options;
    entry.encType = record->encType;
    entry.encVersion = record->encVersion;
    entry.recordLength = record->recordLength;
    entry.recordOffset = record->recordOffset;
    entry.busNumber = record->bridgeBus;
    entry.deviceNumber = record->bridgeDevice;

    const pugi::xml_node root = record->infoDocument->document_element();
    const pugi::xml_node serial = root.first_element_by_path("EnclosureInfo/SerialNumber");
    const pugi::xml_node userData = root.first_element_by_path("EnclosureInfo/UserData");
    if (!serial || !userData)
        return ERR_INTERNAL_ERROR;
    unsigned serialNumber = 0;
    if (std::sscanf(xpugi::node_text(serial).c_str(), "%X", &serialNumber) == 1)
        entry.serialNumber = static_cast<int32_t>(serialNumber);
    entry.userData = xpugi::node_text(userData);
    if (entry.userData.size() % 2 != 0)
        return ERR_INVALID_VALUE;

    const OrvanConfig::Entry* redirect = OrvanConfig::Obtain().find(config_keys::EnclosureRedirectFile);
    if (!redirect)
        return ERR_NONE;
    if (redirect->value.empty())
        return DevEncWriteRecord(record->bridgeIndex, entry) == 0 ? ERR_NONE : ERROR_EEPROM_WRITE_FAILED;
    uint8_t image[kEncImageSize];
    const int built = record->bridgeIndex < EncBridgeCount()
                          ? DevEncBuildImage(record->bridgeIndex, entry, image, sizeof image)
                          : BuildUnbridgedImage(entry, image);
    if (built != 0 || !WriteRecordFile(redirect->value, image, sizeof image))
        return ERROR_EEPROM_WRITE_FAILED;
    return ERR_NONE;
}

// The longest user-data text the enclosure's record takes.
int32_t GetMaxUserData_Str(int enclosure, int, std::string& result)
{
    if (!Record(enclosure))
        return ERR_BOARD_NOT_FOUND;
    uint32_t value = 0;
    const int rc = EncBridgeGetMaxUserData(enclosure, value);
    if (rc != 0)
        return rc;
    result = std::to_string(value);
    return ERR_NONE;
}

// --- options ------------------------------------------------------------------

int32_t FindOptionId(int enclosure, const char* name)
{
    return OrvanEnclosureMgr::Instance().findOptionId(enclosure, name ? name : "");
}

int32_t SetOption_Str(const TARGETINFO& target, const TARGETINFO&, const char* item, const char* text)
{
    EnclosureRecord* record = Record(target.index);
    if (!record)
        return ERR_BOARD_NOT_FOUND;
    if (item && strcasecmp(item, "Clear") == 0) {
        record->options.clear();
        return ERR_NONE;
    }
    int32_t value = 0;
    if (!text || !uni::ParseInt(text, value, 0))
        return ERR_PARAM_INVALID;
    const int32_t id = FindOptionId(target.index, item);
    const uint16_t word = static_cast<uint16_t>(value & 0xFFFF);
    for (EncOptionValue& option : record->options) {
        if (option.id == id) {
            option.words.assign(1, word);
            return ERR_NONE;
        }
    }
    record->options.push_back(EncOptionValue{id, 0, {word}});
    return ERR_NONE;
}

int32_t GetOption_Str(const TARGETINFO& target, const TARGETINFO&, const char* item, std::string& result)
{
    const EnclosureRecord* record = Record(target.index);
    if (!record)
        return ERR_BOARD_NOT_FOUND;
    const int32_t id = FindOptionId(target.index, item);
    for (const EncOptionValue& option : record->options) {
        if (option.id == id && !option.words.empty()) {
            result = std::to_string(option.words.front());
            return ERR_NONE;
        }
    }
    result.clear();
    return WARNING_UNMAPPABLE_VALUE;
}

constexpr ItemModes kEnclosureModes{EXPAND_LIST, ExpandEnclosureList, EXPAND_REFUSE, nullptr};
constexpr ItemModes kNumberModes{};

constexpr ItemTableEntry Row(int32_t (*setter)(int, int, const char*), int32_t (*getter)(int, int, std::string&),
                             const char* name, const ItemModes& modes)
{
    return ItemRow(OperationByIndex<const char*>(setter, modes), OperationByIndex<std::string&>(getter, modes), name);
}

} // namespace

const ItemTableEntry EnclosureItemTable[] = {
    Row(SetEnclosureProperties_Str, GetEnclosureProperties_Str, "enclosureproperties", kEnclosureModes),
    Row(SetEnclosurePropertiesFile_Str, GetEnclosurePropertiesXMLFile_Str, "enclosurepropertiesfile", kNumberModes),
    Row(SetCommandInvalid_Str, GetSync_Str, "SYNC", kEnclosureModes),
    Row(SetCommandInvalid_Str, GetKey_Str, "key", kEnclosureModes),
    Row(SetHexField_Str<&EnclosureRecord::encName>, GetHexField_Str<&EnclosureRecord::encName>, "EncName",
        kEnclosureModes),
    Row(SetHexField_Str<&EnclosureRecord::encOption>, GetHexField_Str<&EnclosureRecord::encOption>, "EncOption",
        kEnclosureModes),
    Row(SetRegenXML_Str, GetCommandInvalid_Str, "RegenXML", kEnclosureModes),
    Row(SetStoreData_Str, GetCommandInvalid_Str, "StoreData", kNumberModes),
    Row(SetCommandInvalid_Str, GetMaxUserData_Str, "MaxUserData", kNumberModes),
    Row(SetDecimalField_Str<&EnclosureRecord::encType>, GetDecimalField_Str<&EnclosureRecord::encType>, "EncType",
        kNumberModes),
    Row(SetDecimalField_Str<&EnclosureRecord::encVersion>, GetDecimalField_Str<&EnclosureRecord::encVersion>,
        "EncVersion", kNumberModes),
    kItemTableEnd,
};

// One entry that every item text matches: the text is the option name.
const ItemTableEntry EnclosureOptionsItemTable[] = {
    {OperationByTarget<const char*>(SetOption_Str), OperationByTarget<std::string&>(GetOption_Str), "", 1, 0},
    kItemTableEnd,
};
