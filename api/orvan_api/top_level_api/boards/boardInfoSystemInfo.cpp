#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "boardInfoSystemInfo.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommandsCheck.h"
#include "ApiSupport.h"
#include "BaseEEProm.h"
#include "BoardOpenXML.h"
#include "BoardSaveLoad.h"
#include "DocumentCache.h"
#include "FilePaths.h"
#include "HardwareChecks.h"
#include "I2C_SPI.h"
#include "InstalledOnce.h"
#include "MainDocuments.h"
#include "XMLBase.h"
#include "XMLRead.h"
#include "default_e2promloader.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "orvan_dev_enc.h"
#include "RTuart.h"
#include "uni_convert.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <set>
#include <vector>

namespace {

constexpr ItemModes kEachBoard{EXPAND_LIST, ExpandIndexList, EXPAND_REFUSE, nullptr};
constexpr ItemModes kOneBoard = kSingleTargetModes;
constexpr ItemModes kAsParsed{EXPAND_PASS, nullptr, EXPAND_REFUSE, nullptr};

bool OutsideRecords(int board) { return board < 0 || board >= kBoardRecordCount; }

// Collects a board handler's arguments for its records.
void HandlerArgs(LogArgBuffer& args, int board, int channel, const std::string* value)
{
    if (!LogArgsWanted(LOG_DEVELOPER_DEBUG))
        return;
    args.AppendFormat(" int nBoardNo = %d,", board);
    args.AppendFormat(" int nChannelNo = %d,", channel);
    if (value)
        args.AppendFormat(" std::string sval = '%s',", value->c_str());
}

OrvanBoard* Board(int board) { return OrvanBoardMgr::Instance().getBoardAt(board); }

bool HasDocument(const XmlDocumentPtr& document) { return document && document->document_element(); }

std::string Hex(const char* format, uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void BlankLineBreaks(std::string& text)
{
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
}

// --- identity -------------------------------------------------------------

int32_t GetBoardName_Str(int board, int, std::string& result)
{
    if (OutsideRecords(board))
        return ERR_BOARD_NOT_FOUND;
    const char* name = BoardProps[board].identity.boardName;
    result.assign(name, strnlen(name, sizeof BoardProps[board].identity.boardName));
    return ERR_NONE;
}

pugi::xml_node BaseSerialNode(int board)
{
    const XmlDocumentPtr base = Board(board)->getBaseE2PromXML().document;
    if (!HasDocument(base))
        return pugi::xml_node();
    return SelectSingleNode(base->document_element(), "BoardInfo/SerialNumber");
}

int32_t GetSerialNumber_Str(int board, int, std::string& result)
{
    const pugi::xml_node node = BaseSerialNode(board);
    if (!node)
        return ERR_INTERNAL_ERROR;
    result = xpugi::node_text(node);
    return ERR_NONE;
}

int32_t SetSerialNumber_Str(int board, int, const char* value)
{
    if (OutsideRecords(board))
        return ERR_BOARD_NOT_FOUND;
    if (!value)
        return ERR_PARAM_INVALID;
    const pugi::xml_node node = BaseSerialNode(board);
    if (!node)
        return ERR_INTERNAL_ERROR;
    xpugi::set_text(node, value);
    return ERR_NONE;
}

template <int32_t BoardIdentity::*Field>
int32_t GetIdentityHex_Str(int board, std::string& result, const char* format)
{
    if (OutsideRecords(board))
        return ERR_BOARD_NOT_FOUND;
    result = Hex(format, static_cast<uint32_t>(BoardProps[board].identity.*Field));
    return ERR_NONE;
}

template <int32_t BoardIdentity::*Field>
int32_t SetIdentityNumber_Str(int board, const char* value)
{
    if (OutsideRecords(board))
        return ERR_BOARD_NOT_FOUND;
    if (!value)
        return ERR_PARAM_INVALID;
    BoardProps[board].identity.*Field = static_cast<int32_t>(ReadAutoBaseNumber(value));
    return ERR_NONE;
}

int32_t GetBaseModel_Str(int b, int, std::string& r) { return GetIdentityHex_Str<&BoardIdentity::baseModelId>(b, r, "%X"); }
int32_t SetBaseModel_Str(int b, int, const char* v) { return SetIdentityNumber_Str<&BoardIdentity::baseModelId>(b, v); }
int32_t GetBaseVersion_Str(int b, int, std::string& r) { return GetIdentityHex_Str<&BoardIdentity::baseVersion>(b, r, "%X"); }
int32_t SetBaseVersion_Str(int b, int, const char* v) { return SetIdentityNumber_Str<&BoardIdentity::baseVersion>(b, v); }
int32_t GetBaseFWRevision_Str(int b, int, std::string& r) { return GetIdentityHex_Str<&BoardIdentity::boardIdLow>(b, r, "%X"); }
int32_t GetConModel_Str(int b, int, std::string& r) { return GetIdentityHex_Str<&BoardIdentity::conModelId>(b, r, "%08X"); }
int32_t SetConModel_Str(int b, int, const char* v) { return SetIdentityNumber_Str<&BoardIdentity::conModelId>(b, v); }
int32_t GetConVersion_Str(int b, int, std::string& r) { return GetIdentityHex_Str<&BoardIdentity::conVersion>(b, r, "%04X"); }
int32_t SetConVersion_Str(int b, int, const char* v) { return SetIdentityNumber_Str<&BoardIdentity::conVersion>(b, v); }

} // namespace

namespace {

int32_t GetKey_Str(int board, int, std::string& result)
{
    if (OutsideRecords(board))
        return ERR_BOARD_NOT_FOUND;
    const BoardIdentity& identity = BoardProps[board].identity;
    std::string path;
    const xpugi::shared_document listing = LoadListingXML("BoardListing.xml", path);
    if (!HasDocument(listing))
        return ERR_INTERNAL_ERROR;
    const pugi::xml_node key =
        Key2Node(listing->document_element(), Hex("%8.8X", static_cast<uint32_t>(identity.conModelId)),
                 Hex("%8.8X", static_cast<uint32_t>(identity.baseModelId)),
                 Hex("%5.5X", static_cast<uint32_t>(identity.baseVersion)),
                 Hex("%8.8X", static_cast<uint32_t>(identity.featureSet)));
    if (!key)
        return ERR_INTERNAL_ERROR;
    pugi::xml_document copy;
    copy.append_copy(key);
    result = xpugi::document_to_string(copy, false);
    return ERR_NONE;
}

// --- location ---------------------------------------------------------------

template <int32_t BOARD_PROP::*Field>
int32_t GetLocation_Str(int board, int, std::string& result)
{
    if (OutsideRecords(board))
        return ERR_BOARD_NOT_FOUND;
    result = std::to_string(static_cast<uint32_t>(BoardProps[board].*Field));
    return ERR_NONE;
}

int32_t GetSlotNo_Str(int board, int channel, std::string& result)
{
    if (OutsideRecords(board))
        return ERR_BOARD_NOT_FOUND;
    if (BoardProps[board].slot == 0)
        return WARNING_PXISLOTNO_INVALID;
    return GetLocation_Str<&BOARD_PROP::slot>(board, channel, result);
}

int32_t GetChassisName_Str(int board, int, std::string& result)
{
    if (OutsideRecords(board))
        return ERR_BOARD_NOT_FOUND;
    const EnclosureRecord& record = OrvanEnclosureMgr::Instance().getEnclosure(BoardProps[board].enclosure);
    const std::shared_ptr<pugi::xml_document> info = record.getInfoXML();
    if (!HasDocument(info))
        return ERR_PARAM_INVALID;
    const pugi::xml_node name = SelectSingleNode(info->document_element(), "EnclosureInfo/Name");
    if (!name)
        return ERR_PARAM_INVALID;
    result = xpugi::node_text(name);
    return ERR_NONE;
}

// --- temperatures -------------------------------------------------------------

int32_t AnswerTemperature(int32_t rc, double celsius, std::string& result)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02.2f", celsius);
    result = text;
    return rc;
}

int32_t GetBaseBoardTemperature_Str(int board, int channel, std::string& result)
{
    LogArgBuffer args;
    HandlerArgs(args, board, channel, &result);
    ORVAN_LOG_SCOPE("GetBaseBoardTemperature_Str", args.c_str());
    // The sensor of the model whose whole name the board carries.
    const bool tmp112 = BoardModelOf(board).whole().temperatureSensor == board_model::TemperatureSensor::TMP112;
    double celsius = 0.0;
    const int32_t rc = tmp112 ? i2c_generic::TMP112::GetTemperature(board, 0x90, 0x20000, &celsius)
                              : i2c_generic::LM73::GetTemperature(board, 0x92, 0x4000000, &celsius);
    ORVAN_LOG_RESULT(rc);
    return AnswerTemperature(rc, celsius, result);
}

int32_t GetConBoardTemperature_Str(int board, int channel, std::string& result)
{
    LogArgBuffer args;
    HandlerArgs(args, board, channel, &result);
    ORVAN_LOG_SCOPE("GetConBoardTemperature_Str", args.c_str());
    if (!HasConEEProm(board)) {
        ORVAN_LOG_RESULT(ERR_FUNCTION_NOT_VALID_FOR_BOARD);
        return ERR_FUNCTION_NOT_VALID_FOR_BOARD;
    }
    double celsius = 0.0;
    const int32_t rc = i2c_generic::LM73::GetTemperature(board, 0x92, 0x8000000, &celsius);
    ORVAN_LOG_RESULT(rc);
    return AnswerTemperature(rc, celsius, result);
}

// --- documents (getters) -------------------------------------------------------

int32_t GetBoardProperties_Str(int board, int, std::string& result)
{
    const XmlDocumentPtr properties = Board(board)->getPropertiesXML();
    if (!HasDocument(properties))
        return ERR_PARAM_INVALID;
    result = xpugi::node_to_string(*properties, false);
    return ERR_NONE;
}

int32_t GetBoardPropertiesFile_Str(int board, int, std::string& result)
{
    const XmlDocumentPtr properties = Board(board)->getPropertiesXML();
    if (!HasDocument(properties))
        return ERR_PARAM_INVALID;
    const bool saved = result.empty() || SaveXML(*properties, result);
    result.clear();
    return saved ? ERR_NONE : ERR_INTERNAL_ERROR;
}

// A copy of the base document with the self-calibration merged into it.
int32_t MergedBaseEEProm(int board, pugi::xml_document& merged)
{
    OrvanBoard* object = Board(board);
    const XmlDocumentPtr base = object->getBaseE2PromXML().document;
    if (!HasDocument(base))
        return ERR_PARAM_INVALID;
    merged.reset(*base);
    const XmlDocumentPtr selfCal = object->getSelfCalE2PromXML().document;
    if (!selfCal || !MergeSelfCalNode(merged, *selfCal))
        return ERR_INTERNAL_ERROR;
    return ERR_NONE;
}

int32_t GetBaseEEProm_Str(int board, int, std::string& result)
{
    if (OutsideRecords(board))
        return ERR_BOARD_NOT_FOUND;
    pugi::xml_document merged;
    const int32_t rc = MergedBaseEEProm(board, merged);
    if (rc != ERR_NONE)
        return rc;
    result = xpugi::document_to_string(merged, false);
    return ERR_NONE;
}

int32_t GetBaseEEPromFile_Str(int board, int, std::string& result)
{
    pugi::xml_document merged;
    const int32_t rc = MergedBaseEEProm(board, merged);
    if (rc != ERR_NONE)
        return rc;
    const int32_t stored = StoreXML(merged, result);
    result.clear();
    return stored;
}

int32_t GetBaseEEPromSelfCal_Str(int board, int, std::string& result)
{
    if (OutsideRecords(board))
        return ERR_BOARD_NOT_FOUND;
    const XmlDocumentPtr selfCal = Board(board)->getSelfCalE2PromXML().document;
    if (!HasDocument(selfCal))
        return ERR_PARAM_INVALID;
    pugi::xml_document copy;
    copy.reset(*selfCal);
    result = xpugi::document_to_string(copy, false);
    return ERR_NONE;
}

template <bool BaseCal>
int32_t GetCalNode_Str(int board, int, std::string& result)
{
    if (OutsideRecords(board))
        return ERR_BOARD_NOT_FOUND;
    OrvanBoard* object = Board(board);
    if (!HasDocument(object->getSelfCalE2PromXML().document))
        return ERR_PARAM_INVALID;
    const pugi::xml_node node = BaseCal ? object->getBaseCalNode() : object->getSelfCalNode();
    if (node)
        result = xpugi::node_to_string(node, false);
    return ERR_NONE;
}

int32_t GetConEEProm_Str(int board, int, std::string& result)
{
    if (OutsideRecords(board))
        return ERR_BOARD_NOT_FOUND;
    const XmlDocumentPtr con = Board(board)->getConE2PromXML().document;
    if (!HasDocument(con))
        return ERR_PARAM_INVALID;
    result = xpugi::node_to_string(con->document_element(), false);
    return ERR_NONE;
}

int32_t GetConEEPromFile_Str(int board, int, std::string& result)
{
    const XmlDocumentPtr con = Board(board)->getConE2PromXML().document;
    if (!HasDocument(con))
        return ERR_PARAM_INVALID;
    const bool saved = result.empty() || SaveXMLOfNode(con->document_element(), result);
    result.clear();
    return saved ? ERR_NONE : ERR_INTERNAL_ERROR;
}

int32_t WriteConEEPromImage(int board, std::string& result, size_t skip)
{
    std::vector<uint8_t> image;
    const int32_t rc = ConEEProm2Stream(board, image);
    if (rc != ERR_NONE)
        return rc;
    if (image.size() < skip)
        return ERR_INTERNAL_ERROR;
    const std::string path = result;
    result.clear();
    return WriteFile(path.c_str(), image.data() + skip, image.size() - skip);
}

int32_t GetConEEPromBinFile_Str(int board, int, std::string& result) { return WriteConEEPromImage(board, result, 0); }
int32_t GetConEEPromZipFile_Str(int board, int, std::string& result) { return WriteConEEPromImage(board, result, 32); }

// --- documents (setters) --------------------------------------------------------

int32_t StoreParsedEEProm(int board, bool base, const char* value)
{
    if (OutsideRecords(board))
        return ERR_BOARD_NOT_FOUND;
    if (!value)
        return ERR_PARAM_INVALID;
    OrvanBoard* object = Board(board);
    const E2PromXML& current = base ? object->getBaseE2PromXML() : object->getConE2PromXML();
    if (!current.document)
        return ERR_PARAM_INVALID;
    auto document = std::make_shared<pugi::xml_document>();
    const pugi::xml_parse_result parsed = document->load_string(value, pugi::parse_default);
    if (!parsed) {
        LogParsingErrors(parsed);
        return ERROR_BASE_EEPROM_READ;
    }
    if (base)
        object->setBaseE2PromXML(document, E2PROM_SOURCE_E2PROM);
    else
        object->setConE2PromXML(document, E2PROM_SOURCE_E2PROM);
    return ERR_NONE;
}

int32_t StoreLoadedEEProm(int board, bool base, const char* value)
{
    if (!value)
        return ERR_PARAM_INVALID;
    try {
        const XmlDocumentPtr document = OpenXML(value);
        if (!document)
            return ERROR_BASE_EEPROM_READ;
        OrvanBoard* object = Board(board);
        if (base)
            object->setBaseE2PromXML(document, E2PROM_SOURCE_E2PROM);
        else
            object->setConE2PromXML(document, E2PROM_SOURCE_E2PROM);
    } catch (const std::exception&) {
        return ERROR_BASE_EEPROM_READ;
    }
    return ERR_NONE;
}

int32_t SetBaseEEProm_Str(int b, int, const char* v) { return StoreParsedEEProm(b, true, v); }
int32_t SetBaseEEPromFile_Str(int b, int, const char* v) { return StoreLoadedEEProm(b, true, v); }
int32_t SetConEEProm_Str(int b, int, const char* v) { return StoreParsedEEProm(b, false, v); }
int32_t SetConEEPromFile_Str(int b, int, const char* v) { return StoreLoadedEEProm(b, false, v); }

// --- channel groups -------------------------------------------------------------

template <int Group>
int32_t GetGroup_Str(int board, int, std::string& result)
{
    if (OutsideRecords(board))
        return ERR_BOARD_NOT_FOUND;
    return IntListToString(BoardProps[board].channelGroups[Group], result);
}

template <int Group, int Kind>
int32_t SetGroup_Str(int board, int, const char* value)
{
    if (OutsideRecords(board))
        return ERR_BOARD_NOT_FOUND;
    if (!value)
        return ERR_PARAM_INVALID;
    BOARD_PROP& record = BoardProps[board];
    return StringToIntList(record.channelGroups[Group], static_cast<int32_t>(record.propChannelCount[Kind]), value);
}

// --- actions ----------------------------------------------------------------------

int32_t SetWriteUart_Str(int board, int channel, const char* value)
{
    if (!value)
        return ERR_PARAM_INVALID;
    return VantWriteUart(board, channel, value);
}

int32_t SetRebase_Str(int board, int, const char* value)
{
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        LogArgBuffer args;
        args.AppendFormat(" int nBoardNo = %d,", board);
        args.AppendFormat(" char* String = '%s' (0x" ORVAN_PTR "),", value ? value : "", ORVAN_PTR_ARG(value));
        ORVAN_LOG_ONCE(LOG_LEVEL_FUNC, "SetRebase_Str", args.c_str(), "Call");
    }
    return ERR_FUNCTION_NOT_IMPLEMENTED;
}

int32_t GetScanDescriptor_Str(const TARGETINFO& target, const TARGETINFO& subTarget, const char* item,
                              std::string& result)
{
    return GetBoardScanDescriptorGeneric_Str(target, subTarget, item, result, 1);
}

int32_t GetScanDescriptorV2_Str(const TARGETINFO& target, const TARGETINFO& subTarget, const char* item,
                                std::string& result)
{
    return GetBoardScanDescriptorGeneric_Str(target, subTarget, item, result, 2);
}

// --- system folders -----------------------------------------------------------------

int32_t GetSystemPath_Str(const TARGETINFO& target, const TARGETINFO& subTarget, const char* item, std::string& result)
{
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        LogArgBuffer args;
        args.AppendFormat(" int tgt.nNo = %d,", target.index);
        args.AppendFormat(" int stgt.nNo = %d,", subTarget.index);
        if (item)
            args.AppendFormat(" const char* pcTarget = '%s' (0x" ORVAN_PTR "),", item, ORVAN_PTR_ARG(item));
        else
            args.AppendFormat(" const char* pcTarget = %s (0x" ORVAN_PTR "),", "*NA*", ORVAN_PTR_ARG(item));
        args.AppendFormat(" std::string sval = '%s',", result.c_str());
        ORVAN_LOG_ONCE(LOG_LEVEL_FUNC, "GetSystemPath_Str", args.c_str(), "Call");
    }
    const std::string_view keyword = subTarget.keyword;
    if (keyword == "config") {
        if (DocumentCache::Exists() && !DocumentCache::Instance().apiConfig.document.load())
            LoadApiConfigXML();
        const std::string path = GetApiConfigFilePath();
        // Without a document cache no configuration path is known.
        if (path.empty())
            return ERR_INTERNAL_ERROR;
        result = path;
        return ERR_NONE;
    }
    int32_t (*folder)(std::string&) = nullptr;
    if (keyword == "log")
        folder = GetLogFilesFolder;
    else if (keyword == "systemxml")
        folder = GetSystemXMLFolder;
    else if (keyword == "testresults")
        folder = GetHWTestResultsFolder;
    else if (keyword == "backup")
        folder = GetBackupFolder;
    if (!folder)
        return ERR_PARAM_INVALID;
    std::string path;
    const int32_t rc = folder(path);
    if (rc == ERR_NONE)
        result = path;
    return rc;
}

// --- listings ---------------------------------------------------------------------------

xpugi::shared_document MainDocuments::*const kBaseIndex = &MainDocuments::baseEEPromDefaultIndex;

// The main object's document, or null before start and after stop.
xpugi::shared_document MainDocument(xpugi::shared_document MainDocuments::*member)
{
    const MainDocuments* main = CurrentMainDocuments();
    if (!main)
        return nullptr;
    const xpugi::shared_document document = main->*member;
    return HasDocument(document) ? document : nullptr;
}

void ListingArgs(int board, int channel, const std::string& result, const char* function)
{
    if (!LogArgsWanted(LOG_DEVELOPER_DEBUG))
        return;
    LogArgBuffer args;
    HandlerArgs(args, board, channel, &result);
    ORVAN_LOG_ONCE(LOG_LEVEL_FUNC, function, args.c_str(), "Call");
}

int32_t AnswerIndex(xpugi::shared_document MainDocuments::*member, bool blankLines, std::string& result)
{
    const xpugi::shared_document index = MainDocument(member);
    if (!index)
        return ERROR_BASEEEPROM_FILE_NULL;
    result = xpugi::document_to_string(*index, false);
    if (blankLines)
        BlankLineBreaks(result);
    return ERR_NONE;
}

int32_t GetBaseEEPromEntries_Str(int b, int c, std::string& result)
{
    ListingArgs(b, c, result, "GetBaseEEPromEntries_Str");
    return AnswerIndex(kBaseIndex, false, result);
}

int32_t GetBaseEEPromEntriesShort_Str(int b, int c, std::string& result)
{
    ListingArgs(b, c, result, "GetBaseEEPromEntriesShort_Str");
    const xpugi::shared_document index = MainDocument(kBaseIndex);
    if (!index)
        return ERROR_BASEEEPROM_FILE_NULL;
    pugi::xml_document reduced;
    ReduceBaseEEPromEntries(*index, reduced);
    result = xpugi::document_to_string(reduced, false);
    return ERR_NONE;
}

int32_t GetConEEPromEntries_Str(int b, int c, std::string& result)
{
    ListingArgs(b, c, result, "GetConEEPromEntries_Str");
    return AnswerIndex(&MainDocuments::conEEPromDefaultIndex, false, result);
}

int32_t GetKey2NameEntries_Str(int b, int c, std::string& result)
{
    ListingArgs(b, c, result, "GetKey2NameEntries_Str");
    return AnswerIndex(&MainDocuments::key2NameIndex, true, result);
}

int32_t GetEnclosureKey2NameEntries_Str(int b, int c, std::string& result)
{
    ListingArgs(b, c, result, "GetEnclosureKey2NameEntries_Str");
    return AnswerIndex(&MainDocuments::enclosureKey2NameIndex, true, result);
}

// The section copied into a new document, as node text.
int32_t AnswerSection(const pugi::xml_node& section, std::string& result)
{
    if (!section)
        return ERR_INTERNAL_ERROR;
    pugi::xml_document copy;
    const pugi::xml_node node = copy.append_copy(section);
    result = xpugi::node_to_string(node, false);
    return ERR_NONE;
}

int32_t GetKey2NameRaw_Str(int b, int c, std::string& result)
{
    ListingArgs(b, c, result, "GetKey2NameRaw_Str");
    std::string path;
    const xpugi::shared_document listing = LoadListingXML("BoardListing.xml", path);
    if (!HasDocument(listing))
        return ERR_INTERNAL_ERROR;
    return AnswerSection(listing->document_element().child("Key2Name"), result);
}

int32_t GetEnclosureListingRaw_Str(int b, int c, std::string& result)
{
    ListingArgs(b, c, result, "GetEnclosureListingRaw_Str");
    const xpugi::shared_document listing = MainDocument(&MainDocuments::enclosureListing);
    if (!listing)
        return ERR_INTERNAL_ERROR;
    result = xpugi::document_to_string(*listing, false);
    return ERR_NONE;
}

int32_t GetEnclosureKey2NameRaw_Str(int b, int c, std::string& result)
{
    ListingArgs(b, c, result, "GetEnclosureKey2NameRaw_Str");
    const xpugi::shared_document listing = MainDocument(&MainDocuments::enclosureListing);
    if (!listing)
        return ERR_INTERNAL_ERROR;
    return AnswerSection(SelectSingleNode(*listing, "EnclosureListing/Key2Name"), result);
}

int32_t GetBaseEEPromDefault_Str(const TARGETINFO&, const TARGETINFO&, const char* item, std::string& result)
{
    if (!CurrentMainDocuments())
        return ERROR_BASEEEPROM_FILE_NULL;
    static constexpr char kPrefix[] = "default/";
    const char* text = item ? item : "";
    if (strncasecmp(text, kPrefix, sizeof kPrefix - 1) == 0)
        text += sizeof kPrefix - 1;
    pugi::xml_document query;
    if (!query.load_string(text, pugi::parse_default))
        return ERR_PARAM_INVALID;
    const pugi::xml_node entry = query.document_element();
    const pugi::xml_attribute model = entry.attribute("BaseModel");
    const pugi::xml_attribute version = entry.attribute("BaseVersion");
    if (!entry || strcasecmp(entry.name(), "BaseEEPROM") != 0 || !model || !version)
        return ERR_PARAM_INVALID;
    pugi::xml_document selected;
    if (!DefaultE2PromLoader::SelectBaseEEPromDefault(model.value(), version.value(), true, selected))
        return ERR_PARAM_INVALID;
    if (!selected.document_element() || !DefaultE2PromLoader::ResolveImports(selected))
        return ERR_INTERNAL_ERROR;
    result = xpugi::document_to_string(selected, false);
    return ERR_NONE;
}

} // namespace

namespace {
constinit InstalledOnce<MainDocumentsReader> g_mainDocumentsReader;
} // namespace

void InstallMainDocumentsReader(MainDocumentsReader reader) { g_mainDocumentsReader.install(reader); }

const MainDocuments* CurrentMainDocuments()
{
    const MainDocumentsReader* reader = g_mainDocumentsReader.get();
    return reader && *reader ? (*reader)() : nullptr;
}

// --- shared refusals ---------------------------------------------------------------------

int32_t SetRefusedInvalid_Str(int, int, const char*) { return ERR_COMMAND_INVALID; }
int32_t GetRefusedInvalid_Str(int, int, std::string&) { return ERR_COMMAND_INVALID; }
int32_t SetRefusedNotImplemented_Str(int, int, const char*) { return ERR_FUNCTION_NOT_IMPLEMENTED; }
int32_t GetRefusedNotImplemented_Str(int, int, std::string&) { return ERR_FUNCTION_NOT_IMPLEMENTED; }
int32_t SetRefusedNotAllowed_Str(int, int, const char*) { return ERR_COMMAND_NOT_ALLOWED; }
int32_t GetRefusedNotAllowed_Str(int, int, std::string&) { return ERR_COMMAND_NOT_ALLOWED; }

uint32_t ReadAutoBaseNumber(const char* text)
{
    if (!text)
        return 0;
    return static_cast<uint32_t>(std::strtoul(text, nullptr, 0));
}

void ReduceBaseEEPromEntries(const pugi::xml_node& index, pugi::xml_document& reduced)
{
    reduced.reset();
    pugi::xml_node entries = reduced.append_child("Entries");
    std::set<uint32_t> seen;
    for (const pugi::xpath_node& found : xpugi::select_nodes(index, "Entries/BaseEEPROM")) {
        const pugi::xml_attribute model = found.node().attribute("BaseModel");
        if (!model)
            continue;
        uint32_t value = 0;
        uni::ParseUIntHexOrDec(model.value(), value, 0);
        if (seen.insert(value).second)
            entries.append_copy(found.node());
    }
}

int32_t WriteFile(const char* name, const void* data, size_t size)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" const char* String = '%s' (0x" ORVAN_PTR "),", name ? name : "", ORVAN_PTR_ARG(name));
    ORVAN_LOG_SCOPE("WriteFile", args.c_str());
    std::FILE* file = name && *name ? std::fopen(name, "wb") : nullptr;
    if (!file) {
        ORVAN_LOG(LOG_LEVEL_ERROR, "Could not create the file: ");
        return ERR_INTERNAL_ERROR;
    }
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        ORVAN_LOG(LOG_LEVEL_ERROR, "Write operation failed: ");
        return ERR_INTERNAL_ERROR;
    }
    return ERR_NONE;
}

int32_t GetBoardScanDescriptorGeneric_Str(const TARGETINFO& target, const TARGETINFO& subTarget, const char* /*item*/,
                                          std::string& result, int version)
{
    if (target.index == INDEX_ALL_BOARDS || subTarget.index == INDEX_ALL_CHANNELS ||
        subTarget.index == INDEX_CHANNEL_GROUP)
        return ERR_TARGET_UNKNOWN;
    return BuildBoardScanDescriptor(target.index, version,
                                    {nested::GetParamStruct_strLEN,
                                     static_cast<int32_t (*)(const std::string&, const std::string&, std::string&)>(
                                         nested::GetParamStruct_str)},
                                    result);
}

int32_t BuildBoardScanDescriptor(int board, int version, const ScanDescriptorFamilies& families, std::string& result)
{
    static const char* const kFunction = "GetBoardScanDescriptorGeneric_Str";
    if (OutsideRecords(board))
        return ERR_BOARD_NOT_FOUND;
    const std::shared_ptr<IfScanDescriptor> layout = Board(board)->getScanDescriptor();
    if (!layout)
        return ERR_INTERNAL_ERROR;

    const std::string boardElement = "BoardId" + std::to_string(board);
    pugi::xml_document document;
    try {
        pugi::xml_node description =
            document.append_child("ScanDescriptor").append_child(boardElement.c_str()).append_child("ScanDescription");
        description.append_attribute("version") = std::to_string(version).c_str();
        description.append_attribute("scan_size") = std::to_string(uint64_t{layout->getScanSize()} * 8).c_str();
        description.append_attribute("byte_order") = "little_endian";
        description.append_attribute("unit") = "bit";

        const char* familyItem = version == 2 ? "ScanDescriptor_v2" : "ScanDescriptor";
        for (const char* family : {"AIALL", "CNTALL", "DISCRETALL", "BoardCNTAll"}) {
            const std::string familyTarget = boardElement + "/" + family;
            int length = 0;
            const int32_t rc = families.length(familyTarget, familyItem, &length);
            if (rc != ERR_NONE) {
                ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, kFunction, "", "Failed to retrieve Length information");
                return rc;
            }
            if (length == 0)
                continue;
            std::string answer;
            if (families.get(familyTarget, familyItem, answer) != ERR_NONE) {
                if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
                    LogArgBuffer args;
                    args.AppendFormat(" const char* (const char*)sTarget.c_str() = '%s' (0x" ORVAN_PTR "),",
                                      familyTarget.c_str(), ORVAN_PTR_ARG(familyTarget.c_str()));
                    ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, kFunction, args.c_str(), "Failed retrieving Scandescriptor for ");
                }
                continue;
            }
            pugi::xml_document parsed;
            const pugi::xml_parse_result status = parsed.load_string(answer.c_str(), pugi::parse_default);
            if (!status) {
                LogParsingErrors(status);
                continue;
            }
            const pugi::xml_node channels =
                SelectSingleNode(parsed.document_element(), boardElement + "/ScanDescription");
            for (const pugi::xml_node channel : channels.children("Channel"))
                description.append_copy(channel);
        }
    } catch (...) {
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, kFunction, "", "Unknown Error on Logging");
    }
    result = xpugi::document_to_string(document, false);
    return ERR_NONE;
}

// --- tables ------------------------------------------------------------------------------------

#define BY_INDEX(handler, modes) OperationByIndex(handler, modes)
#define NOT_OFFERED_SET SetOperation()
#define NOT_OFFERED_GET GetOperation()

const ItemTableEntry BoardInfoItemTable[] = {
    {BY_INDEX(SetRefusedInvalid_Str, kEachBoard), BY_INDEX(GetBoardName_Str, kEachBoard), "boardname", 0, 0},
    {BY_INDEX(SetSerialNumber_Str, kEachBoard), BY_INDEX(GetSerialNumber_Str, kEachBoard), "serialnumber", 0, 0},
    {BY_INDEX(SetRefusedInvalid_Str, kEachBoard), BY_INDEX(GetRefusedNotImplemented_Str, kEachBoard),
     "boardassembly", 0, 0},
    {BY_INDEX(SetBaseModel_Str, kEachBoard), BY_INDEX(GetBaseModel_Str, kEachBoard), "basemodel", 0, 0},
    {BY_INDEX(SetBaseVersion_Str, kEachBoard), BY_INDEX(GetBaseVersion_Str, kEachBoard), "baseversion", 0, 0},
    {BY_INDEX(SetRefusedInvalid_Str, kEachBoard), BY_INDEX(GetBaseFWRevision_Str, kEachBoard), "basefwrevision", 0,
     0},
    {BY_INDEX(SetConModel_Str, kEachBoard), BY_INDEX(GetConModel_Str, kEachBoard), "conmodel", 0, 0},
    {BY_INDEX(SetConVersion_Str, kEachBoard), BY_INDEX(GetConVersion_Str, kEachBoard), "conversion", 0, 0},
    {BY_INDEX(SetRefusedInvalid_Str, kEachBoard), BY_INDEX(GetChassisName_Str, kEachBoard), "chassisname", 0, 0},
    {BY_INDEX(SetRefusedInvalid_Str, kEachBoard), BY_INDEX(GetLocation_Str<&BOARD_PROP::enclosure>, kEachBoard),
     "chassisno", 0, 0},
    {BY_INDEX(SetRefusedInvalid_Str, kEachBoard), BY_INDEX(GetLocation_Str<&BOARD_PROP::pciBus>, kEachBoard),
     "pcibusno", 0, 0},
    {BY_INDEX(SetRefusedInvalid_Str, kEachBoard), BY_INDEX(GetLocation_Str<&BOARD_PROP::pciDevice>, kEachBoard),
     "devno", 0, 0},
    {BY_INDEX(SetRefusedInvalid_Str, kEachBoard), BY_INDEX(GetSlotNo_Str, kEachBoard), "slotno", 0, 0},
    {BY_INDEX(SetRefusedInvalid_Str, kEachBoard), BY_INDEX(GetBoardProperties_Str, kEachBoard), "boardproperties",
     0, 0},
    {BY_INDEX(SetRefusedInvalid_Str, kOneBoard), BY_INDEX(GetBoardPropertiesFile_Str, kEachBoard),
     "boardpropertiesfile", 0, 0},
    {BY_INDEX(SetBaseEEProm_Str, kOneBoard), BY_INDEX(GetBaseEEProm_Str, kEachBoard), "baseeeprom", 0, 0},
    {BY_INDEX(SetBaseEEPromFile_Str, kOneBoard), BY_INDEX(GetBaseEEPromFile_Str, kOneBoard), "baseeepromfile", 0,
     0},
    {BY_INDEX(SetRefusedNotImplemented_Str, kOneBoard), BY_INDEX(GetRefusedNotImplemented_Str, kOneBoard),
     "baseeeprombinfile", 0, 0},
    {BY_INDEX(SetRefusedNotImplemented_Str, kOneBoard), BY_INDEX(GetRefusedNotImplemented_Str, kOneBoard),
     "baseeepromzipfile", 0, 0},
    {BY_INDEX(SetRefusedNotImplemented_Str, kOneBoard), BY_INDEX(GetCalNode_Str<true>, kEachBoard),
     "baseeeprom/basecal", 0, 0},
    {BY_INDEX(SetRefusedNotImplemented_Str, kOneBoard), BY_INDEX(GetCalNode_Str<false>, kEachBoard),
     "baseeeprom/selfcal", 0, 0},
    {BY_INDEX(SetRefusedNotImplemented_Str, kOneBoard), BY_INDEX(GetBaseEEPromSelfCal_Str, kEachBoard),
     "baseeepromselfcal", 0, 0},
    {BY_INDEX(SetConEEProm_Str, kOneBoard), BY_INDEX(GetConEEProm_Str, kEachBoard), "coneeprom", 0, 0},
    {BY_INDEX(SetConEEPromFile_Str, kOneBoard), BY_INDEX(GetConEEPromFile_Str, kOneBoard), "coneepromfile", 0, 0},
    {BY_INDEX(SetRefusedNotImplemented_Str, kOneBoard), BY_INDEX(GetConEEPromBinFile_Str, kOneBoard),
     "coneeprombinfile", 0, 0},
    {BY_INDEX(SetRefusedNotImplemented_Str, kOneBoard), BY_INDEX(GetConEEPromZipFile_Str, kOneBoard),
     "coneepromzipfile", 0, 0},
    {BY_INDEX(SetRefusedInvalid_Str, kEachBoard), BY_INDEX(GetBaseBoardTemperature_Str, kEachBoard), "BaseTemp", 0,
     0},
    {BY_INDEX(SetRefusedInvalid_Str, kEachBoard), BY_INDEX(GetConBoardTemperature_Str, kEachBoard), "ConTemp", 0,
     0},
    {BY_INDEX(SetConfig_Str, kOneBoard), BY_INDEX(GetConfig_Str, kEachBoard), "config", 0, 0},
    {BY_INDEX(SetConfigFile_Str, kOneBoard), BY_INDEX(GetConfigFile_Str, kOneBoard), "configfile", 0, 0},
    {BY_INDEX(SetLastConfig_Str, kOneBoard), BY_INDEX(GetLastConfig_Str, kEachBoard), "lastconfig", 0, 0},
    {BY_INDEX(SetRefusedInvalid_Str, kOneBoard), BY_INDEX(GetLastConfigFile_Str, kOneBoard), "lastconfigfile", 0,
     0},
    {BY_INDEX(SetDefaultConfig_Str, kOneBoard), BY_INDEX(GetDefaultConfig_Str, kEachBoard), "defaultconfig", 0, 0},
    {BY_INDEX(SetRefusedInvalid_Str, kOneBoard), BY_INDEX(GetDefaultConfigFile_Str, kOneBoard), "defaultconfigfile",
     0, 0},
    {BY_INDEX(SetRefusedInvalid_Str, kOneBoard), BY_INDEX(GetConfigResult_Str, kOneBoard), "configresult", 0, 0},
    {BY_INDEX(SetRefusedInvalid_Str, kOneBoard), BY_INDEX(GetConfigResultFile_Str, kOneBoard), "configresultfile",
     0, 0},
    {BY_INDEX((SetGroup_Str<GROUP_AI, KIND_AI>), kEachBoard), BY_INDEX(GetGroup_Str<GROUP_AI>, kEachBoard),
     "groupai", 0, 0},
    {BY_INDEX((SetGroup_Str<GROUP_AREF, KIND_AREF>), kEachBoard), BY_INDEX(GetGroup_Str<GROUP_AREF>, kEachBoard),
     "grouparef", 0, 0},
    {BY_INDEX((SetGroup_Str<GROUP_CNT, KIND_CNT>), kEachBoard), BY_INDEX(GetGroup_Str<GROUP_CNT>, kEachBoard),
     "groupcnt", 0, 0},
    {BY_INDEX((SetGroup_Str<GROUP_BOARDCNT, KIND_BOARDCNT>), kEachBoard),
     BY_INDEX(GetGroup_Str<GROUP_BOARDCNT>, kEachBoard), "groupbdcnt", 0, 0},
    {BY_INDEX((SetGroup_Str<GROUP_DI, KIND_DI>), kEachBoard), BY_INDEX(GetGroup_Str<GROUP_DI>, kEachBoard),
     "groupdiscret", 0, 0},
    {BY_INDEX(SetWriteUart_Str, kEachBoard), BY_INDEX(GetRefusedInvalid_Str, kEachBoard), "WRITEUART", 0, 0},
    {BY_INDEX(SetRefusedInvalid_Str, kEachBoard), BY_INDEX(GetKey_Str, kEachBoard), "key", 0, 0},
    {OperationByTarget(SetBoardCheck_Str<DataTranferCheck_S>, kAsParsed),
     OperationByTarget(GetBoardCheck_Str<GetDataTransferCheckResults>, kAsParsed), "datatransfercheck", 0, 0},
    {OperationByTarget(SetBoardCheck_Str<HardwareCheck_S>, kAsParsed),
     OperationByTarget(GetBoardCheck_Str<CollectHardwareCheckResults>, kAsParsed), "hardwarecheck", 0, 0},
    {OperationByTarget(SetBoardCheck_Str<I2CCheck_S>, kAsParsed),
     OperationByTarget(GetBoardCheck_Str<GetI2CCheckResults>, kAsParsed), "i2ccheck", 0, 0},
    {NOT_OFFERED_SET, OperationByTarget(GetScanDescriptor_Str, kEachBoard), "scandescriptor", 0, 0},
    {NOT_OFFERED_SET, OperationByTarget(GetScanDescriptorV2_Str, kEachBoard), "scandescriptor_v2", 0, 0},
    {BY_INDEX(SetRebase_Str, kOneBoard), NOT_OFFERED_GET, "rebase", 0, 0},
    {NOT_OFFERED_SET, NOT_OFFERED_GET, nullptr, 0, 0},
};

const ItemTableEntry SystemPathItemTable[] = {
    {NOT_OFFERED_SET, OperationByTarget(GetSystemPath_Str), "path", 0, 1},
    {NOT_OFFERED_SET, NOT_OFFERED_GET, nullptr, 0, 0},
};

const ItemTableEntry BoardListingBaseEEPromItemTable[] = {
    {NOT_OFFERED_SET, BY_INDEX(GetBaseEEPromEntriesShort_Str, kOneBoard), "entriesshort", 0, 0},
    {NOT_OFFERED_SET, BY_INDEX(GetBaseEEPromEntries_Str, kOneBoard), "entries", 0, 0},
    {NOT_OFFERED_SET, OperationByTarget(GetBaseEEPromDefault_Str), "default/", 1, 0},
    {NOT_OFFERED_SET, NOT_OFFERED_GET, nullptr, 0, 0},
};

const ItemTableEntry BoardListingConEEPromItemTable[] = {
    {NOT_OFFERED_SET, BY_INDEX(GetConEEPromEntries_Str, kOneBoard), "entries", 0, 0},
    {NOT_OFFERED_SET, NOT_OFFERED_GET, nullptr, 0, 0},
};

const ItemTableEntry BoardListingKey2NameItemTable[] = {
    {BY_INDEX(SetRefusedNotAllowed_Str, kOneBoard), BY_INDEX(GetKey2NameEntries_Str, kOneBoard), "entries", 0, 0},
    {BY_INDEX(SetRefusedNotAllowed_Str, kOneBoard), BY_INDEX(GetKey2NameRaw_Str, kOneBoard), "raw", 0, 0},
    {NOT_OFFERED_SET, NOT_OFFERED_GET, nullptr, 0, 0},
};

const ItemTableEntry EnclosureListingItemTable[] = {
    {BY_INDEX(SetRefusedNotAllowed_Str, kOneBoard), BY_INDEX(GetEnclosureListingRaw_Str, kOneBoard), "raw", 0, 0},
    {NOT_OFFERED_SET, NOT_OFFERED_GET, nullptr, 0, 0},
};

const ItemTableEntry EnclosureListingKey2NameItemTable[] = {
    {BY_INDEX(SetRefusedNotAllowed_Str, kOneBoard), BY_INDEX(GetEnclosureKey2NameEntries_Str, kOneBoard), "entries",
     0, 0},
    {BY_INDEX(SetRefusedNotAllowed_Str, kOneBoard), BY_INDEX(GetEnclosureKey2NameRaw_Str, kOneBoard), "raw", 0, 0},
    {NOT_OFFERED_SET, NOT_OFFERED_GET, nullptr, 0, 0},
};
