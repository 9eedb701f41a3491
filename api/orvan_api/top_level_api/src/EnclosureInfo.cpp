/*
 * Serves the enclosure items: each function finds the enclosure's record through the manager, then
 * reads or changes it, and the item tables at the end bind the functions to names. The record
 * holds the property document, identity fields, sync state and option values, and these are shared
 * between items. A property document has to be loaded, from text or from a file, before it can be
 * read back, saved or stored. Options are looked up by name in the list for the enclosure's type
 * and version, so those two fields decide which number a name stands for.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "EnclosureInfo.h"

#include "ApiConfig.h"
#include "ApiErrorCodes.h"
#include "XMLBase.h"
#include "logging.h"
#include "orvan_dev_enc.h"
#include "uni_convert.h"

#include <strings.h>

// The codes carry the group 0xC0000 that GetSync_Str passes as its qualifier, so a sync state of 3
// belongs to "IRIG".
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
    // The manager is tested first, so the count is requested only when one exists. A negative
    // index is refused here and not expanded to a list of enclosures.
    if (!OrvanEnclosureMgr::Exists() || index < 0 || index >= OrvanEnclosureMgr::Instance().getEnclosureCount())
        return ERR_ENCLOSURE_NO_NOT_VALID;
    list->push_back(index);
    return ERR_NONE;
}

namespace {

constexpr int32_t kSyncGroup = 0xC0000;
// The option number of a name the enclosure's type does not list.
constexpr int32_t kUnknownOption = 6;

// The enclosure's record; a missing manager raises "Singleton not
// instantiated", which the exported function answers.
EnclosureRecord* Record(int enclosure)
{
    OrvanEnclosureMgr& manager = OrvanEnclosureMgr::Instance();
    // The pointer leads to the manager's own record, so what a setter writes through it is what
    // the next getter reads. Null means an invalid number and has to be tested before use.
    return manager.isValidEnclosure(enclosure) ? &manager.getEnclosure(enclosure) : nullptr;
}

int32_t SetEnclosureProperties_Str(int enclosure, int, const char* text)
{
    EnclosureRecord* record = Record(enclosure);
    if (!record)
        return ERR_BOARD_NOT_FOUND;
    if (!text)
        return ERR_PARAM_INVALID;
    // The text is parsed into a new document, and the record takes it over only after success; a
    // parsing error leaves the earlier document in place.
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
    // No document has been loaded for this enclosure yet; the result text is not touched.
    if (!record->infoDocument)
        return ERR_PARAM_INVALID;
    result = xpugi::document_to_string(*record->infoDocument, false);
    return ERR_NONE;
}

// Loading and saving a file are what these items are for: the path is the
// caller's.
int32_t SetEnclosurePropertiesFile_Str(int enclosure, int, const char* path)
{
    EnclosureRecord* record = Record(enclosure);
    if (!record)
        return ERR_BOARD_NOT_FOUND;
    if (!path)
        return ERR_PARAM_INVALID;
    auto document = OpenXML(path);
    // As with the text item, a file that cannot be opened leaves the record's document unchanged.
    if (!document)
        return ERROR_BASE_EEPROM_READ;
    record->infoDocument = document;
    return ERR_NONE;
}

int32_t GetEnclosurePropertiesXMLFile_Str(int enclosure, int, std::string& path)
{
    const EnclosureRecord* record = Record(enclosure);
    if (!record)
        return ERR_BOARD_NOT_FOUND;
    if (!record->infoDocument)
        return ERR_PARAM_INVALID;
    try {
        // The string is an input here although getters normally fill it: it holds the path to save
        // to. An empty path saves nothing and still succeeds.
        if (!path.empty() && !SaveXML(*record->infoDocument, path, pugi::format_raw))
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

// The enclosure's KEY node of the enclosure listing, which the document
// cache of this build does not hold.
int32_t GetKey_Str(int enclosure, int, std::string&)
{
    return Record(enclosure) ? ERR_INTERNAL_ERROR : ERR_BOARD_NOT_FOUND;
}

// The field is a template argument, so one body serves the name and the option word. The record is
// written only after the text has been read completely as a number.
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
    // Eight digits and the closing zero fit easily into 16 characters. Short values are padded, so
    // 0x1A reads as "0000001A".
    char text[16];
    FormatString(text, sizeof text, "%08X", record->*Field);
    result = text;
    return ERR_NONE;
}

// This serves the type and the version, which FindOptionId uses to choose the option list.
// Changing either can give an option name another number, while the stored option values keep the
// numbers they were saved under.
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

// Serial number and user data are cleared and the property document the
// record holds is applied again.
int32_t SetRegenXML_Str(int enclosure, int, const char*)
{
    EnclosureRecord* record = Record(enclosure);
    if (!record) {
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "SetRegenXML_Str", "", "Invalid EnclosureNumber ");
        return ERR_BOARD_NOT_FOUND;
    }
    // The fields are cleared before the document is applied, and this function does not restore
    // them if applying fails.
    record->serialNumber = 0;
    record->userData.clear();
    // The handle is copied out of the record, so the call does not depend on the record's own
    // member while it works on the same enclosure.
    const auto document = record->infoDocument;
    // Only -1 counts as failure; any other answer of the manager is reported as success.
    return OrvanEnclosureMgr::Instance().applyEnclosureInfoXML(enclosure, document) == -1 ? ERR_INTERNAL_ERROR
                                                                                           : ERR_NONE;
}

// The enclosure's identity taken from its property document, written to the
// enclosure memory or to the redirect file.
int32_t SetStoreData_Str(int enclosure, int, const char*)
{
    EnclosureRecord* record = Record(enclosure);
    if (!record)
        return ERR_BOARD_NOT_FOUND;
    if (!record->infoDocument)
        return ERR_INTERNAL_ERROR;
    const pugi::xml_node root = record->infoDocument->document_element();
    // The paths start below the document element, so EnclosureInfo must be its child. In pugixml a
    // missing step gives an empty node instead of an error, and the test below catches that for
    // both nodes.
    const pugi::xml_node serial = root.first_element_by_path("EnclosureInfo/SerialNumber");
    const pugi::xml_node userData = root.first_element_by_path("EnclosureInfo/UserData");
    if (!serial || !userData)
        return ERR_INTERNAL_ERROR;
    // The user data must have an even number of characters: "A1B2" passes and "A1B" is refused.
    if (xpugi::node_text(userData).size() % 2 != 0)
        return ERR_INVALID_VALUE;
    const OrvanConfig::Entry* redirect = OrvanConfig::Obtain().find(config_keys::EnclosureRedirectFile);
    if (!redirect)
        return ERR_NONE;
    // The memory record is written through the enclosure bridge, which this
    // platform does not reach; the image of a redirect file is built from
    // the bridge's record layout, which this build does not hold.
    return redirect->value.empty() ? ERROR_EEPROM_WRITE_FAILED : ERR_FUNCTION_NOT_IMPLEMENTED;
}

// The largest user data of a bridge's memory record. The bridge list of
// this platform holds no entry, for which the bridge access answers 2.
constexpr int32_t kNoBridgeEntry = 2;

int32_t GetMaxUserData_Str(int enclosure, int, std::string&)
{
    return Record(enclosure) ? kNoBridgeEntry : ERR_BOARD_NOT_FOUND;
}

// --- options ------------------------------------------------------------------

int32_t FindOptionId(const EnclosureRecord& record, const char* name)
{
    // The list may be missing for an unknown type and version, and the name may be null; both end
    // at the unknown option number.
    const EncTypeOptions* options =
        OrvanEnclosureMgr::Instance().findTypeOptionsByType(record.encType, record.encVersion);
    if (options && name)
        for (const EncOptionDef& option : options->optionDefs)
            if (strcasecmp(option.name.c_str(), name) == 0)
                return option.id;
    // Names outside the list all receive the same number, so they share one stored value.
    return kUnknownOption;
}

int32_t SetOption_Str(const TARGETINFO& target, const TARGETINFO&, const char* item, const char* text)
{
    EnclosureRecord* record = Record(target.index);
    if (!record)
        return ERR_BOARD_NOT_FOUND;
    // Clear is handled before the value is read, so it works without any text. It takes precedence
    // over an option of the same name.
    if (item && strcasecmp(item, "Clear") == 0) {
        record->options.clear();
        return ERR_NONE;
    }
    int32_t value = 0;
    if (!text || !uni::ParseInt(text, value, 0))
        return ERR_PARAM_INVALID;
    const int32_t id = FindOptionId(*record, item);
    // Only the lower 16 bits are kept: 65537 is stored as 1, and -1 as 65535, which is also how
    // GetOption_Str reports it.
    const uint16_t word = static_cast<uint16_t>(value & 0xFFFF);
    for (EncOptionValue& option : record->options) {
        if (option.id == id) {
            // An existing entry is reduced to this single word, so further words it held are
            // dropped and no second entry with the same number is added.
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
    const int32_t id = FindOptionId(*record, item);
    for (const EncOptionValue& option : record->options) {
        // Only the first word is reported, and an entry without words counts as not set.
        if (option.id == id && !option.words.empty()) {
            result = std::to_string(option.words.front());
            return ERR_NONE;
        }
    }
    // An option that was not set gives an empty text with a warning code, so it can be told from a
    // stored 0.
    result.clear();
    return WARNING_UNMAPPABLE_VALUE;
}

// The index goes through ExpandEnclosureList before a function runs, and a second index is
// refused.
constexpr ItemModes kEnclosureModes{EXPAND_LIST, ExpandEnclosureList, EXPAND_REFUSE, nullptr};
// The modes keep their defaults here. The functions of this file used with them still go through
// Record, so an invalid enclosure number is refused there.
constexpr ItemModes kNumberModes{};

constexpr ItemTableEntry Row(int32_t (*setter)(int, int, const char*), int32_t (*getter)(int, int, std::string&),
                             const char* name, const ItemModes& modes)
{
    return ItemRow(OperationByIndex<const char*>(setter, modes), OperationByIndex<std::string&>(getter, modes), name);
}

} // namespace

// A direction an item does not offer is filled with the command-invalid function, which makes
// SYNC, key and MaxUserData read-only. RegenXML and StoreData are actions: they can only be set,
// and the text given with them is ignored.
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
