/*
 * Fills the board records in BoardProps from the identity registers and from the EEPROM documents
 * held by the board objects. The Load functions deal with the documents and the device, while the
 * two BoardInfo functions copy fields out of documents that must already be present. Values from
 * the registers come first, and document fields then replace them where they can be read. Look-ups
 * in the board listing find nothing here. Each function taking a board number checks it before
 * touching a record or board object.
 */
#include "XMLRead.h"

#include "ApiErrorCodes.h"
#include "BoardBaseE2Prom.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"
#include "source_tag.h"
#include "uni_convert.h"

#include <strings.h>

#include <cctype>
#include <cstdio>

ORVAN_SOURCE_TAG();

// The board listing comes from the listing archive installed
// beside the library. This build has no archive reader and installs no
// listing, so every look-up below answers what it answers for a missing
// listing.

xpugi::shared_document BuildBaseEEPromDefaultIndex() { return nullptr; }
xpugi::shared_document BuildConEEPromDefaultIndex() { return nullptr; }
xpugi::shared_document BuildKey2NameIndex() { return nullptr; }

// Leaves the name as the caller passed it; false tells the caller to keep it.
bool Key2Name(std::string& /*name*/, int32_t /*baseModel*/, int32_t /*baseVersion*/, int32_t /*conModel*/,
              int32_t /*featureSet*/)
{
    return false;
}

namespace {

// Accepts bare digits only: 1A2B passes, while 0x1A and an empty text do not. Quotes and brackets
// therefore cannot get into the query of Key2Node.
bool IsHexText(const std::string& text)
{
    if (text.empty())
        return false;
    for (const char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

} // namespace

// Finds the KEY entry under Key2Name for a pair of models, a feature set and a base version.
// Models and feature set are compared by the query as text, so 1a does not match 1A; the version
// is compared as a number afterwards.
pugi::xml_node Key2Node(const pugi::xml_node& element, const std::string& conModel, const std::string& baseModel,
                        const std::string& baseVersion, const std::string& featureSet)
{
    // Only hexadecimal texts go into the expression.
    uint32_t version = 0;
    if (!IsHexText(conModel) || !IsHexText(baseModel) || !IsHexText(featureSet) ||
        !uni::ParseUIntHexOrDec(baseVersion, version, 0))
        return pugi::xml_node();
    const pugi::xml_node table = element.child("Key2Name");
    if (!table)
        return pugi::xml_node();
    std::string query = "KEY[@BaseModel = '" + baseModel + "' and @ConModel='" + conModel + "'";
    // FFFFFFFF stands for any feature set, so the test is left out.
    if (strcasecmp(featureSet.c_str(), "FFFFFFFF") != 0)
        query += " and @FeatureSet='" + featureSet + "'";
    query += "]";
    pugi::xml_node found;
    try {
        for (const pugi::xpath_node& key : table.select_nodes(query.c_str())) {
            // Only bits 12 to 19 of the versions have to agree: 0x12345 and 0x12FFF both give
            // 0x12000 and match, 0x13000 does not. The loop runs on after a match, so the last
            // matching entry is returned.
            uint32_t keyVersion = 0;
            if (uni::ParseUIntHexOrDec(key.node().attribute("BaseVersion").value(), keyVersion, 0) &&
                (keyVersion & 0xFF000u) == (version & 0xFF000u))
                found = key.node();
        }
    } catch (const pugi::xpath_exception&) {
        return pugi::xml_node();
    }
    return found;
}

namespace {

// Guards every index into BoardProps in this file; negative numbers are refused as well.
bool IsRecordNumber(int board) { return board >= 0 && board < kBoardRecordCount; }

// A hexadecimal text of up to eight digits, as the EEPROM documents write
// their codes.
bool ReadHex(const pugi::xml_node& node, uint32_t& value)
{
    // False tells the caller to leave its field alone, so an absent element does not wipe a value
    // set earlier.
    if (!node)
        return false;
    return uni::ParseUIntHexOrDec(xpugi::node_text(node), value, value);
}

// 1 and the decimal value, or 1 when the element is missing or no decimal.
void ReadChannelNumberStarts(BOARD_PROP& record, const pugi::xml_node& root)
{
    // The position in this list is the index into channelNumberStarts, so the order must not
    // change.
    static const char* const kNames[] = {"AI", "CNT", "BdCNT", "Discrete", "CAN"};
    // pugixml returns an empty node for a child of an empty node, so without ChannelProperties
    // every start becomes 1.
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
    for (const auto& count : kCounts) {
        uint32_t value = 0;
        // A missing or unreadable count becomes 0 and replaces the old one, unlike the identity
        // fields, which keep theirs.
        if (!uni::ParseUInt(xpugi::node_text(features.child(count.name)), value, 0))
            value = 0;
        record.hwChannelCount[count.kind] = value;
    }
    // No element supplies this kind, so it is cleared here to leave no earlier count behind.
    record.hwChannelCount[KIND_FOURTH] = 0;
}

} // namespace

int32_t ReadBoardIdRegisters(int board)
{
    if (!IsRecordNumber(board))
        return ERR_BOARD_NOT_FOUND;
    // A simulated board has its identity from SetupSimulatedBoard, which must not be overwritten.
    if (SimulationActive)
        return ERR_NONE;
    BOARD_PROP& record = BoardProps[board];
    if (!OpenBoardDevice(board))
        return ERR_BOARD_NOT_OPEN;
    // Both registers are read before the device is closed, and the record is changed only
    // afterwards.
    const uint32_t id = BoardRegRead(board, 1, 0);
    const uint32_t revision = BoardRegRead(board, 1, 4);
    CloseBoardDevice(board);
    record.identity.boardIdRegister = id;
    // Only the low 16 bits are kept: 0x00030012 is stored as 0x12.
    record.identity.boardIdLow = static_cast<int32_t>(revision & 0xFFFFu);
    // Provisional: ReadBaseEEPromBoardInfo replaces it when the document has a readable BaseModel.
    record.identity.baseModelId = static_cast<int32_t>(id);
    // Marks the model as unknown until ReadConEEPromBoardInfo finds one.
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
    // Simulated boards start from their default contents: their EEPROMs
    // are not read when a board is rebuilt (the image written to one is
    // read back by ReadBoardBaseE2Prom).
    const int32_t rc = SimulationActive ? static_cast<int32_t>(ERROR_BASE_EEPROM_READ) : ReadBoardBaseE2Prom(*object);
    // Closed before the result is examined, so that the failure path does not leave the device
    // open.
    CloseBoardDevice(board);
    if (rc != ERR_NONE) {
        // In simulation this result is the expected one and is not logged. Callers get the same
        // code for every read failure, whatever the reader returned.
        if (!SimulationActive) {
            LogArgBuffer args;
            if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
                args.AppendFormat(" int nBoardNo = %d,", board);
            ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "LoadBaseEEPromXML", args.c_str(),
                           ErrorConstantToString(ERROR_BASE_EEPROM_READ));
        }
        return ERROR_BASE_EEPROM_READ;
    }
    return ERR_NONE;
}

int32_t ReloadConEEPromXML(int board)
{
    if (!IsRecordNumber(board))
        return ERR_BOARD_NOT_FOUND;
    OrvanBoardMgr::Instance().getBoardAt(board);
    // Opening still matters for the result: a board that cannot be opened is reported, while
    // success does not mean that the document was renewed.
    if (!OpenBoardDevice(board))
        return ERR_BOARD_NOT_OPEN;
    // Nothing can be read without the EEPROM image reader: the board keeps
    // the document it has.
    CloseBoardDevice(board);
    return ERR_NONE;
}

int32_t LoadConEEPromDefaultXML(int board)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" int nBoardNo = %d,", board);
    // Logged before the number is checked, so calls with a bad board number show up too.
    ORVAN_LOG_ONCE(LOG_LEVEL_FUNC, "LoadConEEPromDefaultXML", args.c_str(), "Call");
    if (!IsRecordNumber(board))
        return ERR_BOARD_NOT_FOUND;
    OrvanBoard* object = OrvanBoardMgr::Instance().getBoardAt(board);
    // A document already present is not replaced by defaults; the caller gets an error instead.
    if (object->getConE2PromXML().document)
        return ERR_INTERNAL_ERROR;
    // The defaults come from the board listing, which is not available.
    return ERR_BOARDLISTINGXML_OPEN;
}

int32_t ReadBaseEEPromBoardInfo(int board)
{
    if (!IsRecordNumber(board))
        return ERR_BOARD_NOT_FOUND;
    OrvanBoard* object = OrvanBoardMgr::Instance().getBoardAt(board);
    const XmlDocumentPtr base = object->getBaseE2PromXML().document;
    const XmlDocumentPtr selfCal = object->getSelfCalE2PromXML().document;
    // All checks come before the first assignment, so a failing call leaves the record unchanged.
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
    // The feature set is taken from the self-calibration document, not from the base document,
    // which is why both must be present.
    const pugi::xml_node featureSet = selfCal->document_element().child("BoardInfo").child("SelfCal").child("FeatureSet");
    if (ReadHex(featureSet, value))
        identity.featureSet = static_cast<int32_t>(value);
    ReadBoardFeatures(BoardProps[board], features);
    return ERR_NONE;
}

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
    // Runs even when none of the fields above could be read, and resets starts the document does
    // not give to 1.
    ReadChannelNumberStarts(record, root);
    return ERR_NONE;
}
