/*
 * Turns the board listing and the EEPROM contents into documents and record fields. The listing
 * side builds small index documents and finds a board's name by its model codes. The EEPROM side
 * loads a base or connector document into the board object, and separate readers then copy its
 * codes into the global BoardProps record, so a document must be loaded before its reader runs.
 * The record's connector model in turn selects the default connector document. The last part
 * detects channel modules by their TEDS data and bundles the property document steps as function
 * pointers for the board object.
 */
#include "XMLRead.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommands.h"
#include "BasicTEDS.h"
#include "BoardBaseE2Prom.h"
#include "BoardHandlers.h"
#include "BoardPropertyXML.h"
#include "PropertyXMLReaders.h"
#include "orvan_system_sim.h"
#include "DocumentCache.h"
#include "E2PromCommands.h"
#include "XMLBase.h"
#include "XMLImportResolver.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"
#include "orvan_tedsparser_mgr.h"
#include "source_tag.h"
#include "uni_convert.h"

#include <boost/lexical_cast.hpp>
#include <strings.h>

#include <cctype>
#include <cstdio>

ORVAN_SOURCE_TAG();

namespace {

// An index document of the board listing: one child per entry the path
// selects; null without listing or entries.
template <typename Fill>
xpugi::shared_document BuildBoardListingIndex(const char* path, const char* childName, Fill fill)
{
    // The listing is borrowed from getBoardListingXML and only read here; the index is a new
    // document owned by the returned pointer.
    pugi::xml_document* listing = getBoardListingXML();
    if (!listing || !listing->document_element())
        return nullptr;
    const pugi::xpath_node_set selected = listing->document_element().select_nodes(path);
    if (selected.empty())
        return nullptr;
    auto index = xpugi::create_document();
    pugi::xml_node entries = index->append_child("Entries");
    for (const pugi::xpath_node& entry : selected)
        fill(entry.node(), entries.append_child(childName));
    return index;
}

void CopyAttribute(const pugi::xml_node& from, pugi::xml_node to, const char* name)
{
    // A missing attribute is left out of the copy rather than written empty, so a reader of the
    // index can tell the two apart.
    if (const pugi::xml_attribute value = from.attribute(name))
        to.append_attribute(name).set_value(value.value());
}

// The trimmed text of an element below the entry, when the element exists.
void CopyText(const pugi::xml_node& from, pugi::xml_node to, const char* path, const char* name)
{
    if (const pugi::xml_node node = from.first_element_by_path(path))
        to.append_attribute(name).set_value(xpugi::node_text(node).c_str());
}

// Family name, "-" type, "." connector variant; a missing part drops its
// separator.
std::string ComposedBoardName(const pugi::xml_node& key)
{
    // Family "AB", type "12" and variant "3" give "AB-12.3"; without a family the result is
    // "12.3", as a separator is written only between two texts that are not empty.
    std::string name = xpugi::node_text(key.child("FamilyName"));
    if (const pugi::xml_node type = key.child("Type")) {
        const std::string text = xpugi::node_text(type);
        if (!name.empty() && !text.empty())
            name += '-';
        name += text;
    }
    if (const pugi::xml_node variant = key.child("ConBv")) {
        const std::string text = xpugi::node_text(variant);
        if (!name.empty() && !text.empty())
            name += '.';
        name += text;
    }
    return name;
}

} // namespace

xpugi::shared_document BuildBaseEEPromDefaultIndex()
{
    return BuildBoardListingIndex("BaseEEPromDefault/BaseEEPROM", "BaseEEPROM",
                                  [](const pugi::xml_node& entry, pugi::xml_node out) {
                                      CopyAttribute(entry, out, "Name");
                                      CopyText(entry, out, "BoardInfo/BaseModel", "BaseModel");
                                      CopyText(entry, out, "BoardInfo/BaseVersion", "BaseVersion");
                                  });
}

xpugi::shared_document BuildConEEPromDefaultIndex()
{
    return BuildBoardListingIndex("ConEEPromDefault/ConEEPROM", "ConEEPROM",
                                  [](const pugi::xml_node& entry, pugi::xml_node out) {
                                      CopyAttribute(entry, out, "Name");
                                      CopyText(entry, out, "BoardInfo/ConModel", "ConModel");
                                      CopyText(entry, out, "BoardInfo/ConVersion", "ConVersion");
                                  });
}

xpugi::shared_document BuildKey2NameIndex()
{
    // The name is composed from the key's child elements, while the four codes are attributes of
    // the key itself and are copied unchanged.
    return BuildBoardListingIndex("Key2Name/KEY", "Key2Name", [](const pugi::xml_node& key, pugi::xml_node out) {
        out.append_attribute("Name").set_value(ComposedBoardName(key).c_str());
        for (const char* name : {"BaseModel", "BaseVersion", "ConModel", "ConVersion"})
            CopyAttribute(key, out, name);
    });
}

namespace {

bool IsHexText(const std::string& text)
{
    // An empty text is refused explicitly, since the loop below would accept it.
    if (text.empty())
        return false;
    for (const char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

void LogKey2NameError(const LogArgBuffer& args, const char* text)
{
    ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "Key2Name", args.c_str(), text);
}

} // namespace

// Finds the first key, in document order, that fits the codes. The models and the feature set are
// compared as text within the XPath expression, so padding and letter case must equal the
// listing's; the version is compared as a number afterwards. The result is a handle into the
// caller's document, valid only as long as that document lives, and is null when nothing fits.
pugi::xml_node Key2Node(const pugi::xml_node& element, const std::string& conModel, const std::string& baseModel,
                        const std::string& baseVersion, const std::string& featureSet)
{
    // Only hexadecimal texts go into the expression.
    uint32_t version = 0;
    // The texts are placed between quotes in the query, and a quote inside one would change its
    // meaning. The hexadecimal check rules that out and must stay ahead of the query.
    if (!IsHexText(conModel) || !IsHexText(baseModel) || !IsHexText(featureSet) || !IsHexText(baseVersion) ||
        !uni::ParseUIntHexOrDec("0x" + baseVersion, version, 0))
        return pugi::xml_node();
    const pugi::xml_node table = element.child("Key2Name");
    if (!table)
        return pugi::xml_node();
    std::string query = "KEY[@BaseModel = '" + baseModel + "' and @ConModel='" + conModel + "'";
    // A feature set of FFFFFFFF acts as a wildcard: the condition is dropped, and keys of
    // whichever feature set qualify.
    if (strcasecmp(featureSet.c_str(), "FFFFFFFF") != 0)
        query += " and @FeatureSet='" + featureSet + "'";
    query += "]";
    try {
        for (const pugi::xpath_node& key : table.select_nodes(query.c_str())) {
            const std::string text = key.node().attribute("BaseVersion").value();
            uint32_t keyVersion = 0;
            // Only bits 12 to 19 of the version count, the upper two of five hexadecimal digits.
            // 12345 and 12FFF both reduce to 0x12000 and match, while 13000 does not.
            if (key.node().first_attribute() && IsHexText(text) &&
                uni::ParseUIntHexOrDec("0x" + text, keyVersion, 0) &&
                (keyVersion & 0xFF000u) == (version & 0xFF000u))
                return key.node();
        }
    } catch (const pugi::xpath_exception&) {
    }
    return pugi::xml_node();
}

// Null pointers become empty texts, because constructing a std::string from a null pointer is
// undefined.
_sBoardNameParts::_sBoardNameParts(const char* family, const char* type, const char* connector,
                                   const char* displayName)
    : sFamilyName(family ? family : ""),
      sType(type ? type : ""),
      sConnector(connector ? connector : ""),
      sDisplayName(displayName ? displayName : "")
{
}

_sBoardNameParts& _sBoardNameParts::operator=(const _sBoardNameParts& other)
{
    if (this != &other) {
        sFamilyName = other.sFamilyName;
        sType = other.sType;
        sConnector = other.sConnector;
        sDisplayName = other.sDisplayName;
    }
    return *this;
}

// Looks the codes up in the listing's Key2Name table and fills the name parts and the display
// name. displayName is written on success alone, but parts may already hold a new family name when
// the key turns out to have no Type.
bool Key2Name(PBOARDNAMEPARTS parts, std::string& displayName, uint32_t baseModel, uint32_t baseVersion,
              uint32_t conModel, uint32_t featureSet)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" PBOARDNAMEPARTS pBoardNameParts = 0x" ORVAN_PTR ",,", ORVAN_PTR_ARG(parts));
        args.AppendFormat(" std::string sBoardDisplayName = '%s',", displayName.c_str());
        args.AppendFormat(" uint32 dwBaseModelNumber = 0x%.8X,", baseModel);
        args.AppendFormat(" uint32 dwBaseVersion = 0x%.8X,", baseVersion);
        args.AppendFormat(" uint32 dwConnectorPanel = 0x%.8X,", conModel);
    }
    _sBoardNameParts local;
    // parts may be null when the caller wants just the display name; the local object then takes
    // the parts, and the code below needs no further null checks.
    _sBoardNameParts& name = parts ? *parts : local;

    pugi::xml_document* listing = getBoardListingXML();
    if (!listing) {
        LogKey2NameError(args, "Unable to open BoardListing.XML");
        return false;
    }
    // Key2Node compares models and feature set as text, so they are padded to eight uppercase
    // digits here: 0x1A2 is looked up as "000001A2". The version is parsed back to a number there,
    // so its width does not affect the match.
    char base[16], version[16], con[16], features[16];
    std::snprintf(base, sizeof base, "%08X", baseModel);
    std::snprintf(version, sizeof version, "%05X", baseVersion);
    std::snprintf(con, sizeof con, "%08X", conModel);
    std::snprintf(features, sizeof features, "%08X", featureSet);
    const pugi::xml_node key = Key2Node(listing->document_element(), con, base, version, features);
    if (!key) {
        LogKey2NameError(args, "Key2Name not matchable");
        return false;
    }
    const pugi::xml_node family = key.child("FamilyName");
    if (!family) {
        LogKey2NameError(args, "No Family Name given within Node");
        return false;
    }
    name.sFamilyName = xpugi::node_text(family);
    const pugi::xml_node type = key.child("Type");
    if (!type) {
        LogKey2NameError(args, "No Type given within Node");
        return false;
    }
    name.sType = xpugi::node_text(type);
    if (const pugi::xml_node connector = key.child("ConBv"))
        name.sConnector = xpugi::node_text(connector);
    if (const pugi::xml_node display = key.child("DisplayName")) {
        name.sDisplayName = xpugi::node_text(display);
    } else {
        // A key without DisplayName gets one from its parts: "AB", "12" and "3" become "AB-12.3",
        // and an empty connector leaves "AB-12".
        name.sDisplayName = name.sFamilyName + "-" + name.sType;
        if (!name.sConnector.empty())
            name.sDisplayName += "." + name.sConnector;
    }
    displayName = name.sDisplayName;
    return true;
}

namespace {

bool IsRecordNumber(int board) { return board >= 0 && board < kBoardRecordCount; }

// A hexadecimal text of up to eight digits, as the EEPROM documents write
// their codes.
bool ReadHex(const pugi::xml_node& node, uint32_t& value)
{
    if (!node)
        return false;
    return uni::ParseUIntHexOrDec(xpugi::node_text(node), value, value);
}

// 1 and the decimal value, or 1 when the element is missing or no decimal.
void ReadChannelNumberStarts(BOARD_PROP& record, const pugi::xml_node& root)
{
    // The position in this list is the index into channelNumberStarts, so reordering the names
    // would assign the start numbers to other channel kinds.
    static const char* const kNames[] = {"AI", "CNT", "BdCNT", "Discrete", "CAN"};
    const pugi::xml_node starts = root.child("ChannelProperties").child("ChnNoStart");
    for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; ++i) {
        int32_t first = 1;
        const pugi::xml_node node = starts.child(kNames[i]);
        if (node && !uni::ParseInt(xpugi::node_text(node), first, 1))
            first = 1;
        record.identity.channelNumberStarts[i].set = 1;
        record.identity.channelNumberStarts[i].first = first;
    }
}

// The channel counts the base document's BoardFeatures describe.
void ReadBoardFeatures(BOARD_PROP& record, const pugi::xml_node& features)
{
    static const struct {
        const char* name;
        int kind;
    } kCounts[] = {{"AI", KIND_AI},   {"CNT", KIND_CNT},   {"BoardCNT", KIND_BOARDCNT}, {"CAN", KIND_CAN},
                   {"Discret", KIND_DI}, {"ARef", KIND_AREF}, {"UART", KIND_UART}};
    // A missing or unreadable count is stored as 0, so counts from an earlier document do not
    // survive a new read.
    for (const auto& count : kCounts) {
        uint32_t value = 0;
        if (!uni::ParseUInt(xpugi::node_text(features.child(count.name)), value, 0))
            value = 0;
        record.hwChannelCount[count.kind] = value;
    }
    record.hwChannelCount[KIND_FOURTH] = 0;
}

} // namespace

// Takes the first identity from the board's registers; in simulation the record keeps what it
// holds. Run it before ReadBaseEEPromBoardInfo and ReadConEEPromBoardInfo, because it overwrites
// both model codes that those take from the EEPROM documents.
int32_t ReadBoardIdRegisters(int board)
{
    if (!IsRecordNumber(board))
        return ERR_BOARD_NOT_FOUND;
    if (SimulationActive)
        return ERR_NONE;
    BOARD_PROP& record = BoardProps[board];
    if (!OpenBoardDevice(board))
        return ERR_BOARD_NOT_OPEN;
    const uint32_t id = BoardRegRead(board, 1, 0);
    const uint32_t revision = BoardRegRead(board, 1, 4);
    CloseBoardDevice(board);
    record.identity.boardIdRegister = id;
    // Only the low 16 bits are kept: 0xABCD0012 is stored as 0x0012.
    record.identity.boardIdLow = static_cast<int32_t>(revision & 0xFFFFu);
    record.identity.baseModelId = static_cast<int32_t>(id);
    // The registers read here say nothing about the connector, so its model is unknown until
    // ReadConEEPromBoardInfo finds one.
    record.identity.conModelId = -1;
    return ERR_NONE;
}

int32_t LoadBaseEEPromXML(int board)
{
    if (!IsRecordNumber(board))
        return ERR_BOARD_NOT_FOUND;
    OrvanBoard* object = OrvanBoardMgr::Instance().getBoardAt(board);
    if (!OpenBoardDevice(board))
        return ERR_BOARD_NOT_OPEN;
    // A simulated EEPROM is read only when an image was written to it; the
    // zeros of a new chip give the default contents without a read.
    const bool readable = !SimulationActive || SimulatedBaseE2PromHoldsImage(board);
    // A simulated EEPROM without an image takes the same path as a failed read, which lets the
    // caller fall back without a special case.
    const int32_t rc = readable ? ReadBoardBaseE2Prom(*object) : static_cast<int32_t>(ERROR_BASE_EEPROM_READ);
    CloseBoardDevice(board);
    // A warning (the self-calibration stream was damaged) keeps the board
    // document that was read.
    if (rc > 0) {
        // In simulation the failure is an expected state of a new chip and is not logged.
        if (!SimulationActive) {
            LogArgBuffer args;
            if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
                args.AppendFormat(" int nBoardNo = %d,", board);
            ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "LoadBaseEEPromXML", args.c_str(),
                           ErrorConstantToString(ERROR_BASE_EEPROM_READ));
        }
        // Every positive code is reported as this one error; zero and negative codes, the
        // warnings, reach the caller unchanged.
        return ERROR_BASE_EEPROM_READ;
    }
    return rc;
}

int32_t ReloadConEEPromXML(int board)
{
    if (!IsRecordNumber(board))
        return ERR_BOARD_NOT_FOUND;
    OrvanBoard* object = OrvanBoardMgr::Instance().getBoardAt(board);
    if (!OpenBoardDevice(board))
        return ERR_BOARD_NOT_OPEN;
    // A simulated board has no connector EEPROM: it keeps the document it
    // has (the listing's default). On hardware a damaged content comes back
    // from its backup, and a board without readable content keeps its
    // document too.
    const xpugi::shared_document document = SimulationActive ? nullptr : GetConEEPromXML(board);
    CloseBoardDevice(board);
    // The held document is replaced only by one with a root element. ERR_NONE is returned either
    // way, so success does not tell the caller that something was read.
    if (document && document->document_element())
        object->setConE2PromXML(document, E2PROM_SOURCE_E2PROM);
    return ERR_NONE;
}

// Gives a board without connector document a resolved copy of the listing's default for its
// connector model. It needs conModelId in the record, and in simulation conVersion too. ERR_NONE
// without a document set means that the listing has no entry for the model.
int32_t LoadConEEPromDefaultXML(int board)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" int nBoardNo = %d,", board);
    ORVAN_LOG_ONCE(LOG_LEVEL_FUNC, "LoadConEEPromDefaultXML", args.c_str(), "Call");
    if (!IsRecordNumber(board))
        return ERR_BOARD_NOT_FOUND;
    OrvanBoard* object = OrvanBoardMgr::Instance().getBoardAt(board);
    // A default must not replace a document the board already holds, so such a call is refused.
    if (object->getConE2PromXML().document)
        return ERR_INTERNAL_ERROR;
    pugi::xml_document* listing = getBoardListingXML();
    if (!listing)
        return ERR_BOARDLISTINGXML_OPEN;
    const pugi::xml_node section = listing->document_element().child("ConEEPromDefault");
    if (!section)
        return ERR_INTERNAL_ERROR;

    const BoardIdentity& identity = BoardProps[board].identity;
    char query[64];
    // The model is matched as eight uppercase digits; an unknown model of -1 is searched for as
    // 'FFFFFFFF'.
    std::snprintf(query, sizeof query, "./ConEEPROM[BoardInfo/ConModel='%08X']",
                  static_cast<uint32_t>(identity.conModelId));
    const pugi::xpath_node_set matches = section.select_nodes(query);
    if (matches.empty())
        return ERR_NONE;

    // In simulation a set record version picks its own entry, else the
    // newest below it; otherwise the newest entry (the later among equals).
    const uint32_t wanted = static_cast<uint32_t>(identity.conVersion);
    const bool simulatedVersion = SimulationActive && identity.conVersion != -1;
    // The first match stays chosen when no entry has a usable version, or when in simulation all
    // versions lie above the wanted one.
    pugi::xml_node chosen = matches.first().node();
    uint32_t best = 0;
    for (const pugi::xpath_node& match : matches) {
        uint32_t version = 0;
        const pugi::xml_node text = match.node().child("BoardInfo").child("ConVersion");
        if (!text || !uni::ParseUIntHexOrDec(xpugi::node_text(text), version, 0))
            continue;
        if (simulatedVersion) {
            // An exact version ends the search, whatever was chosen before it.
            if (version == wanted) {
                chosen = match.node();
                break;
            }
            // The highest version below the wanted one wins. For a wanted 0x12000 and entries
            // 0x10000, 0x11000 and 0x13000, best rises to 0x11000 and the last entry is skipped.
            if (version > best && version < wanted) {
                best = version;
                chosen = match.node();
            }
        } else if (version >= best) {
            best = version;
            chosen = match.node();
        }
    }

    // The entry is copied first because the steps below change it, and the listing is shared by
    // all boards.
    auto document = std::make_shared<pugi::xml_document>();
    const pugi::xml_node copy = document->append_copy(chosen);
    // The chosen entry may carry a lower version than the record asks for; the copy is given the
    // record's version so that a later ReadConEEPromBoardInfo does not take over the entry's own.
    if (simulatedVersion) {
        char version[16];
        std::snprintf(version, sizeof version, "%5X", wanted);
        xpugi::set_text(copy.child("BoardInfo").child("ConVersion"), version);
    }
    try {
        // References in the copy are resolved against the copy's own "Variable" node and the
        // listing's "GlobalUsedListing". On an exception the half resolved copy is dropped and the
        // board stays without connector document.
        XMLImportResolver resolver(0);
        resolver.addContext(copy.child("Variable"), "Variable");
        resolver.addContext(listing->document_element().child("GlobalUsedListing"), "GlobalUsedListing");
        resolver.resolve(copy);
    } catch (const std::exception& e) {
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "LoadConEEPromDefaultXML", args.c_str(), e.what());
        return ERR_INTERNAL_ERROR;
    }
    // The source is kept with the document because the status variables judge it: HeaderStatus
    // answers "NA" for E2PROM_SOURCE_DEFAULT but checks the serial for E2PROM_SOURCE_SIMULATION.
    object->setConE2PromXML(document, SimulationActive ? E2PROM_SOURCE_SIMULATION : E2PROM_SOURCE_DEFAULT);
    return ERR_NONE;
}

// Sets value to -1 on hardware and leaves it as it was in simulation, where a preset value has to
// survive.
int32_t SetUnsetMarker(int /*board*/, int /*unused*/, int32_t& value)
{
    if (!SimulationActive)
        value = -1;
    return ERR_NONE;
}

// Copies model, version, serial number, feature set and channel counts from the loaded documents
// into the record. Both the base and the self-calibration document must be present, and all checks
// come before the first write, so an error leaves the record untouched.
int32_t ReadBaseEEPromBoardInfo(int board)
{
    if (!IsRecordNumber(board))
        return ERR_BOARD_NOT_FOUND;
    OrvanBoard* object = OrvanBoardMgr::Instance().getBoardAt(board);
    const XmlDocumentPtr base = object->getBaseE2PromXML().document;
    const XmlDocumentPtr selfCal = object->getSelfCalE2PromXML().document;
    if (!base || !selfCal)
        return ERR_INTERNAL_ERROR;
    const pugi::xml_node root = base->document_element();
    const pugi::xml_node info = root.child("BoardInfo");
    const pugi::xml_node features = root.child("BoardFeatures");
    if (!info || !features)
        return ERR_INTERNAL_ERROR;
    BoardIdentity& identity = BoardProps[board].identity;
    uint32_t value = 0;
    if (ReadHex(info.child("BaseModel"), value))
        identity.baseModelId = static_cast<int32_t>(value);
    if (ReadHex(info.child("BaseVersion"), value))
        identity.baseVersion = static_cast<int32_t>(value);
    if (ReadHex(info.child("SerialNumber"), value))
        identity.baseSerialNumber = value;
    // The feature set comes from the self-calibration document, unlike the other codes. When it is
    // missing there, the record keeps its former value and no error is returned.
    const pugi::xml_node featureSet = selfCal->document_element().child("BoardInfo").child("SelfCal").child("FeatureSet");
    if (ReadHex(featureSet, value))
        identity.featureSet = static_cast<int32_t>(value);
    ReadBoardFeatures(BoardProps[board], features);
    // The base document describes the board's channel hardware: its
    // channels may be used (a simulated board's set-up marks it likewise).
    BoardProps[board].channelAvailability = 1;
    return ERR_NONE;
}

// The connector counterpart of ReadBaseEEPromBoardInfo. A code missing from the document leaves
// its record field as it was, whereas the channel number starts are always rewritten, with 1 where
// the document gives none.
int32_t ReadConEEPromBoardInfo(int board)
{
    if (!IsRecordNumber(board))
        return ERR_BOARD_NOT_FOUND;
    OrvanBoard* object = OrvanBoardMgr::Instance().getBoardAt(board);
    const XmlDocumentPtr con = object->getConE2PromXML().document;
    if (!con)
        return ERR_INTERNAL_ERROR;
    const pugi::xml_node root = con->document_element();
    const pugi::xml_node info = root.child("BoardInfo");
    if (!info)
        return ERR_INTERNAL_ERROR;
    BOARD_PROP& record = BoardProps[board];
    uint32_t value = 0;
    if (ReadHex(info.child("ConModel"), value))
        record.identity.conModelId = static_cast<int32_t>(value);
    if (ReadHex(info.child("ConVersion"), value))
        record.identity.conVersion = static_cast<int32_t>(value);
    if (ReadHex(info.child("SerialNumber"), value))
        record.identity.conSerialNumber = value;
    ReadChannelNumberStarts(record, root);
    return ERR_NONE;
}

namespace {

// Fits SaveGeneratedXML to the pipeline's save step; format_raw writes the document without
// indentation or line breaks.
void SaveBoardPropertyDocument(const pugi::xml_document& document, const std::string& fileName)
{
    SaveGeneratedXML(document, fileName, pugi::format_raw);
}

// Once a board's model is known, the simulator gives it the chips of that
// model.
void RebuildSimulatedChips(int board)
{
    orvan_api_sim::OrvanSystemSim::Instance().rebuildI2CDevices(board);
}

// Template number of the channel modules' TEDS templates.
constexpr unsigned kChannelModuleTemplate = 55;

} // namespace

// Copies the template's properties as child elements into target, with enumerated values turned
// into their texts. On false, target may already hold some of them; DetectChannelModules therefore
// removes the whole element.
bool PublishChannelModuleTemplate(const pugi::xml_node& templateNode, pugi::xml_node target)
{
    // lexical_cast throws on a text that is no number. DetectChannelModules passes only nodes
    // whose two attributes it has parsed before.
    const auto number = boost::lexical_cast<uint32_t>(templateNode.attribute("Number").value());
    const auto manufacturer = boost::lexical_cast<uint32_t>(templateNode.attribute("Manufacturer").value());
    const teds::tdl::Template* tmpl = OrvanTEDSParserMgr::Instance().findTemplate(manufacturer, number);
    if (!tmpl)
        return false;
    for (const pugi::xml_node property : templateNode.children("Property")) {
        const std::string name = property.attribute("Name").value();
        std::string value = property.child_value();
        // The module's type is written as the board's "ChannelModule"; the
        // ADC mode keeps its number, every other value its item text.
        const bool translate = name != "AdcMode";
        // Only the written element is renamed; the enumeration is still looked up under the
        // template's own name, "AmplifierType".
        const std::string written = name == "AmplifierType" ? "ChannelModule" : name;
        // For an enumerated property the value is an index into its items. A property without
        // enumeration keeps its text, and an index that cannot be parsed fails the whole template.
        if (const auto* enumeration = translate ? teds::FindEnumProperty(*tmpl, name) : nullptr) {
            uint32_t index = 0;
            if (!uni::ParseUInt(value, index, 0))
                return false;
            value = enumeration->itemText(static_cast<int>(index));
        }
        target.append_child(written.c_str()).text().set(value.c_str());
        uint32_t rate = 0;
        // This runs after the translation, so the rate is parsed from the item text when the
        // property is enumerated. The limit is 0.3 times the rate with the fraction cut off:
        // 100000 gives a MaxAAFIIR of 30000.
        if (name == "AdcMaxSampleRate" && uni::ParseUInt(value, rate, 0)) {
            const auto limit = static_cast<uint32_t>(static_cast<float>(rate) * 0.3f);
            target.append_child("MaxAAFIIR").text().set(std::to_string(limit).c_str());
        }
    }
    return true;
}

bool DetectChannelModules(OrvanBoard& board)
{
    // Runs inside the start (on pool workers while the start holds the API
    // mutex): only the internal command and string functions, which take
    // no API lock, are called here.
    const int index = board.getBoardIndex();
    // A board that is already open is neither opened nor closed here; the flag keeps the two calls
    // paired and leaves the caller's open state alone.
    const bool openHere = !board.isOpen();
    if (openHere)
        board_handlers::OpenBoard(index, 1, 0);
    auto document = std::make_shared<pugi::xml_document>();
    pugi::xml_node root = document->append_child("ModularChannelConfig");
    // The board gets the document while it is still empty and shares it, so the elements added
    // below appear in it. Without any module the board holds an empty "ModularChannelConfig",
    // which replaces the result of an earlier detection.
    board.setModularChannelXml(document);
    OrvanTEDSParserMgr::Instance();
    bool found = false;
    const int channels = board.getNumberOfAIChannels();
    for (int channel = 0; channel < channels; ++channel) {
        const std::string target = "BoardId" + std::to_string(index) + "/AI" + std::to_string(channel);
        std::string text;
        // A channel whose TEDS data cannot be read or parsed is skipped, so one channel without a
        // module does not end the search on the others.
        if (nested::GetParamStruct_str(target, "TedsReadEx", text) != ERR_NONE)
            continue;
        pugi::xml_document teds;
        if (!teds.load_string(text.c_str()))
            continue;
        pugi::xml_node templateNode;
        // The first template with the module number and the maker's id is used. The two must match
        // together, as the number alone does not identify a template; findTemplate takes both as
        // well.
        for (const pugi::xml_node candidate : teds.document_element().child("TEDSInfo").children("Template")) {
            uint32_t number = 0, manufacturer = 0;
            if (uni::ParseUInt(candidate.attribute("Number").value(), number, 0) &&
                uni::ParseUInt(candidate.attribute("Manufacturer").value(), manufacturer, 0) &&
                number == kChannelModuleTemplate && manufacturer == teds::kMakerManufacturerId) {
                templateNode = candidate;
                break;
            }
        }
        if (!templateNode)
            continue;
        // The element is named after the channel, "AI0" for the first, so skipped channels leave
        // gaps in the numbering but do not shift the others.
        pugi::xml_node element = root.append_child(("AI" + std::to_string(channel)).c_str());
        if (PublishChannelModuleTemplate(templateNode, element))
            found = true;
        else
            root.remove_child(element);
    }
    if (openHere)
        board_handlers::CloseBoard(index, 2, 0);
    return found;
}

// Hands the board object its property document steps as plain function pointers, so that the
// object can run them without naming these functions. A changed signature here must be matched in
// OrvanBoard::PropertyPipeline.
OrvanBoard::PropertyPipeline BoardPropertyPipeline()
{
    OrvanBoard::PropertyPipeline pipeline;
    pipeline.merge = &ProcessBoardListing_Merge;
    pipeline.generate = &GenerateBoardPropertyXML;
    pipeline.read = &ProcessBoardPropertyXML;
    pipeline.save = &SaveBoardPropertyDocument;
    pipeline.built = &RebuildSimulatedChips;
    pipeline.detectModules = &DetectChannelModules;
    return pipeline;
}
