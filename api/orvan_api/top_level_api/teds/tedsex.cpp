/*
 * Moves TEDS content between the sensor, the channel's stored document and XML text. A read goes
 * from the chip image through publishTEDSData to the document and the board's adapter data; the
 * write functions turn a document, a definition or hex bytes back into an image for WriteTEDS.
 * CmdBoardAiTEDSExSynchronize works on the stored document alone and belongs between editing TEDS
 * values there and CmdBoardAiTEDSExWrite. Results above 0 are errors that end a call; results
 * below 0 are warnings.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "tedsex.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommandsCheck.h"
#include "Board.h"
#include "ChannelPropAi.h"
#include "ChannelPropSupport.h"
#include "DocumentCache.h"
#include "TEDSHWAccess.h"
#include "TEDSHexText.h"
#include "TEDSPublisher.h"
#include "logging.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"
#include "orvan_tedsparser_mgr.h"

#include <stdexcept>

namespace {

// A read also checks the pages, which a write has no use for; the access receives 3 for a read and
// 2 for a write.
constexpr int kReadFlags = teds::kTedsCheckPages | teds::kTedsEEPromChecksum;
constexpr int kWriteFlags = teds::kTedsEEPromChecksum;
constexpr const char* kTedsRegion = "EEPROM";

void LogCall(const char* function, int board, int channel, const char* text, bool withText)
{
    if (!LogRecordWanted(LOG_LEVEL_FUNC))
        return;
    LogArgBuffer args;
    args.AppendFormat(" int nBoardNo = %d,", board);
    args.AppendFormat(" int nChannelNo = %d,", channel);
    if (withText) {
        // A null text gets its own branch because passing a null pointer to %s is undefined.
        if (text)
            args.AppendFormat(" char* pcString = '%s' (0x%p),", text, static_cast<const void*>(text));
        else
            args.AppendFormat(" char* pcString = %s (0x%p),", "*NA*", static_cast<const void*>(text));
    }
    bool first = false;
    LogWrite(LOG_LEVEL_FUNC, "Call", s_SourceTag, function, args.c_str(), __LINE__, first);
}

// Logs a result other than 0 (warning or error) and answers it.
int32_t Logged(int32_t code, const char* function)
{
    // Warnings are logged here as well as errors, and the code is handed back unchanged, so a call
    // can be wrapped directly in a return statement.
    if (code != ERR_NONE)
        LogResultCode(code, s_SourceTag, function);
    return code;
}

// The board object and its TEDS access: 200012 when its family has none,
// and also without a board manager (nothing is raised through the item or
// command).
int32_t Begin(int board, const char* function, OrvanBoard*& object, std::shared_ptr<teds::IfTEDSHWAccess>& access)
{
    access = BoardTedsAccess(board);
    // The board manager is asked only once an access was found, which keeps Instance() from being
    // called when there is no manager.
    object = access ? OrvanBoardMgr::Instance().getBoardAt(board) : nullptr;
    if (!access || !object)
        return Logged(ERROR_TEDS_NOT_SUPPORTED, function);
    return ERR_NONE;
}

int RegionIndex(const teds::IfTEDSDataPtr& data, const char* name)
{
    // The first region of that name wins; -1 tells the callers that the chip has none, and they
    // turn it into an empty, zero or false answer.
    for (int i = 0; i < data->getMemRegionCount(); ++i)
        if (data->getMemRegionName(i) == name)
            return i;
    return -1;
}

void StoreDocument(OrvanBoard& board, int channel, const xpugi::shared_document& document)
{
    // An empty document is ignored, so the channel keeps the one stored before.
    if (document && document->document_element())
        board.setTedsExChannelNode(channel, document->document_element());
}

// The parser's image of a description; 200010 (logged) when it cannot be
// encoded, so that nothing is stored or written.
int32_t Encode(const teds::TEDSDescription& description, size_t capacity, std::vector<uint8_t>& image,
               const char* function)
{
    // The parser reports values it cannot encode by throwing. The error text is logged, and the
    // caller sees just the result code and must stop before using the image.
    try {
        image = OrvanTEDSParserMgr::Instance().parser().encodeTEDS(description, capacity);
        return ERR_NONE;
    } catch (const std::runtime_error& error) {
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, function, "", error.what());
        return Logged(ERROR_TEDS_DATA_INVALID, function);
    }
}

} // namespace

namespace teds {

std::vector<uint8_t> getTEDSBytes(const IfTEDSDataPtr& data)
{
    const int region = RegionIndex(data, kTedsRegion);
    return region < 0 ? std::vector<uint8_t>{} : data->getMemRegionData(region);
}

size_t getTEDSCapacity(const IfTEDSDataPtr& data)
{
    const int region = RegionIndex(data, kTedsRegion);
    if (region < 0)
        return 0;
    const int32_t size = data->getMemRegionSize(region);
    // One byte of every 32-byte page is its checksum: a region of 128 bytes leaves 128 - 4 = 124
    // for the TEDS.
    return static_cast<size_t>(size - size / 32);
}

bool setTEDSBytes(const IfTEDSDataPtr& data, const std::vector<uint8_t>& bytes)
{
    const int region = RegionIndex(data, kTedsRegion);
    if (region < 0)
        return false;
    data->setMemRegionData(region, bytes);
    return true;
}

std::vector<uint8_t> hexToBytes(const std::string& text)
{
    // Malformed text and empty text both give an empty vector, so a caller has to treat empty as
    // invalid input.
    std::vector<uint8_t> bytes;
    DecodeHexText(text, bytes);
    return bytes;
}

int32_t publishTEDSData(int board, int channel, const IfTEDSDataPtr& data, xpugi::shared_document& document,
                        IfZNXDataPtr& adapter)
{
    TEDSPublisher publisher(data);
    const std::vector<uint8_t> bytes = getTEDSBytes(data);
    if (!bytes.empty()) {
        auto decoded = ZNXData::Create();
        adapter = decoded;
        // The adapter pointer is dropped when the bytes are no adapter's TEDS. Callers rely on
        // null meaning that there is no adapter, and hand it to the board as it is.
        if (!ZNXDecoder().decode(decoded, bytes))
            adapter.reset();
        if (adapter) {
            bool supported = false;
            const int32_t mode = adapter->getPreferredMode();
            OrvanBoard* object = OrvanBoardMgr::Instance().getBoardAt(board);
            const Prop::Board* model = object ? object->getPropBoard() : nullptr;
            // Mode -1, as for type 1, and a board without a property model both leave the mode
            // marked as unsupported.
            if (mode != -1 && model) {
                const char* name = ChannelPropAiValueName(static_cast<uint32_t>(mode), ai_category::Mode);
                // The mode id is turned into its name first, because the channel's modes are
                // looked up by name; an id without a name is never searched for.
                supported = name && *name && model->findChannelMode(channel, CHANNEL_TYPE_AI, name) != nullptr;
            }
            publisher.setZNXData(adapter, supported);
        }
        auto description = std::make_shared<TEDSDescription>();
        // This second decoding is independent of the adapter check, so the TEDS of an ordinary
        // sensor is described too. An image without bytes skips the whole block and the document
        // then shows the chip alone.
        OrvanTEDSParserMgr::Instance().parser().decodeTEDS(bytes, nullptr, *description);
        publisher.setDescription(description);
    }
    document = publisher.toXml();
    return ERR_NONE;
}

int32_t GetTEDSReadEx_Xml(int board, int channel, xpugi::shared_document& document)
{
    static const char* const kFunction = "teds::GetTEDSReadEx_Xml";
    OrvanBoard* object = nullptr;
    std::shared_ptr<IfTEDSHWAccess> access;
    if (const int32_t rc = Begin(board, kFunction, object, access); rc != ERR_NONE)
        return rc;
    auto data = TEDSData::Create();
    const int32_t read = Logged(access->ReadTEDS(data, board, channel, kReadFlags), kFunction);
    // Only errors end the call. A warning, such as a failed page checksum, has been logged by now
    // and the image is still published, so the caller gets the result of publishing and not the
    // warning.
    if (read > 0)
        return read;
    // No 1-Wire device answered (the read gives an image of no chip): there
    // is no sensor to describe; the adapter and the description read before
    // are gone with it.
    if (data->getTEDSType() == kTedsTypeNone) {
        object->setTedsData(channel, nullptr);
        // The node is removed from its parent, so a later CmdBoardAiTEDSExWrite finds no element
        // and refuses instead of writing the data of a sensor that is gone.
        if (pugi::xml_node stored = object->getTedsExChannelNode(channel))
            stored.parent().remove_child(stored);
        return Logged(WARNING_TEDS_NOT_FOUND, kFunction);
    }
    xpugi::shared_document published;
    IfZNXDataPtr adapter;
    const int32_t rc = publishTEDSData(board, channel, data, published, adapter);
    // A sensor that is no adapter replaces the adapter read before: the
    // adapter modes must not convert with one that is gone.
    if (rc <= 0)
        object->setTedsData(channel, adapter);
    StoreDocument(*object, channel, published);
    document = published;
    return rc;
}

int32_t GetTEDSReadEx_Str(int board, int channel, std::string& text)
{
    static const char* const kFunction = "teds::GetTEDSReadEx_Str";
    if (LogRecordWanted(LOG_LEVEL_FUNC)) {
        LogArgBuffer args;
        args.AppendFormat(" int nBoardNo = %d,", board);
        args.AppendFormat(" int nChannelNo = %d,", channel);
        args.AppendFormat(" std::string sval = '%s',", text.c_str());
        bool first = false;
        LogWrite(LOG_LEVEL_FUNC, "Call", s_SourceTag, kFunction, args.c_str(), __LINE__, first);
    }
    xpugi::shared_document document;
    const int32_t rc = GetTEDSReadEx_Xml(board, channel, document);
    // On an error the caller's text stays as it was. With the warning for a missing sensor no
    // document was set, so the text becomes empty.
    if (rc <= 0)
        text = document ? xpugi::shared_document_to_string(document, false) : std::string();
    return rc;
}

int32_t CmdBoardAiTEDSExRead(int board, int channel)
{
    LogCall("teds::CmdBoardAiTEDSExRead", board, channel, nullptr, false);
    xpugi::shared_document document;
    // The local document is dropped; the command works through what GetTEDSReadEx_Xml stores on
    // the board.
    return GetTEDSReadEx_Xml(board, channel, document);
}

int32_t CmdBoardAiTEDSExWrite(int board, int channel)
{
    static const char* const kFunction = "teds::CmdBoardAiTEDSExWrite";
    LogCall(kFunction, board, channel, nullptr, false);
    OrvanBoard* object = nullptr;
    std::shared_ptr<IfTEDSHWAccess> access;
    if (const int32_t rc = Begin(board, kFunction, object, access); rc != ERR_NONE)
        return rc;
    // The source is the document kept by the last read, synchronisation or initialisation of this
    // channel; without one there is nothing to write.
    const pugi::xml_node element = object->getTedsExChannelNode(channel);
    if (!element)
        return Logged(ERROR_TEDS_DATA_INVALID, kFunction);
    auto data = TEDSData::Create();
    TEDSPublisher publisher(data);
    // No description is attached to this publisher. Edited TEDS values must first be turned into
    // region bytes by CmdBoardAiTEDSExSynchronize.
    if (!publisher.fromXml(element))
        return Logged(ERR_PARAM_INVALID, kFunction);
    return Logged(access->WriteTEDS(data, board, channel, kWriteFlags), kFunction);
}

int32_t mergeDescription(TEDSDescription& target, const TEDSDescription& source)
{
    // The identity is copied before the structures are compared, so after an error target is
    // partly changed and has to be thrown away, as CmdBoardAiTEDSExSynchronize does with its local
    // copy.
    target.Manufacturer = source.Manufacturer;
    target.Model = source.Model;
    target.VersionLetter = source.VersionLetter;
    target.VersionNumber = source.VersionNumber;
    target.Serial = source.Serial;
    if (target.templates.size() != source.templates.size())
        return ERROR_TEDS_DATA_INVALID;
    for (size_t k = 0; k < target.templates.size(); ++k) {
        TEDSTemplateInstance& to = target.templates[k];
        const TEDSTemplateInstance& from = source.templates[k];
        // Instances are paired by position, so the same templates in another order are refused as
        // well.
        if (to.manufacturerId() != from.manufacturerId() || to.templateId() != from.templateId())
            return ERROR_TEDS_DATA_INVALID;
        for (size_t i = 0; i < to.propertyCount(); ++i) {
            TEDSTemplateInstance::Property record;
            from.property(i, record);
            if (!to.assignValue(record))
                return ERROR_TEDS_DATA_INVALID;
        }
    }
    return ERR_NONE;
}

int32_t CmdBoardAiTEDSExSynchronize(int board, int channel)
{
    static const char* const kFunction = "teds::CmdBoardAiTEDSExSynchronize";
    LogCall(kFunction, board, channel, nullptr, false);
    OrvanBoard* object = nullptr;
    std::shared_ptr<IfTEDSHWAccess> access;
    if (const int32_t rc = Begin(board, kFunction, object, access); rc != ERR_NONE)
        return rc;
    const pugi::xml_node element = object->getTedsExChannelNode(channel);
    if (!element)
        return Logged(ERROR_TEDS_DATA_INVALID, kFunction);
    auto data = TEDSData::Create();
    auto stored = std::make_shared<TEDSDescription>();
    TEDSPublisher publisher(data);
    // The description must be attached before fromXml, which fills it from the element along with
    // the image.
    publisher.setDescription(stored);
    if (!publisher.fromXml(element))
        return Logged(ERR_PARAM_INVALID, kFunction);
    // Without stored TEDS values there is nothing to take over: the zeros of
    // an empty description would replace the sensor's identity.
    if (!element.child("TEDSInfo"))
        return Logged(ERROR_TEDS_DATA_INVALID, kFunction);

    const std::vector<uint8_t> bytes = getTEDSBytes(data);
    auto decoded = std::make_shared<TEDSDescription>();
    // The structure comes from the stored image bytes and the values from the edited document.
    // Decoding the image first is what lets mergeDescription notice an added or missing template.
    OrvanTEDSParserMgr::Instance().parser().decodeTEDS(bytes, nullptr, *decoded);
    if (const int32_t rc = mergeDescription(*decoded, *stored); rc > 0)
        return Logged(rc, kFunction);
    std::vector<uint8_t> image;
    // The old byte count serves as the capacity, so an image of 124 bytes is encoded again into
    // 124 bytes.
    if (const int32_t rc = Encode(*decoded, bytes.size(), image, kFunction); rc != ERR_NONE)
        return rc;
    if (!setTEDSBytes(data, image))
        return Logged(ERROR_TEDS_DATA_INVALID, kFunction);
    xpugi::shared_document document;
    IfZNXDataPtr adapter;
    // Publishing decodes the new image, so the stored document shows the values as the chip's
    // encoding holds them, not as they were typed. The sensor itself is not written.
    if (publishTEDSData(board, channel, data, document, adapter) <= 0)
        StoreDocument(*object, channel, document);
    return ERR_NONE;
}

int32_t SetTEDSWriteEx_Str(int board, int channel, const char* text)
{
    static const char* const kFunction = "teds::SetTEDSWriteEx_Str";
    LogCall(kFunction, board, channel, text, true);
    OrvanBoard* object = nullptr;
    std::shared_ptr<IfTEDSHWAccess> access;
    if (const int32_t rc = Begin(board, kFunction, object, access); rc != ERR_NONE)
        return rc;
    auto data = TEDSData::Create();
    TEDSPublisher publisher(data);
    // The null test has to come first, since fromXmlText would otherwise be given the null
    // pointer. The whole image comes from the text; neither the sensor nor the stored document is
    // read.
    if (!text || !publisher.fromXmlText(text))
        return Logged(ERR_PARAM_INVALID, kFunction);
    return Logged(access->WriteTEDS(data, board, channel, kWriteFlags), kFunction);
}

// The image must have been identified already: its chip type brings the EEPROM region from which
// the capacity is taken.
int32_t TEDSExInitialize(int board, int channel, const IfTEDSDataPtr& data, const pugi::xml_node& definition)
{
    static const char* const kFunction = "teds::TEDSExInitialize";
    OrvanBoard* object = nullptr;
    std::shared_ptr<IfTEDSHWAccess> access;
    if (const int32_t rc = Begin(board, kFunction, object, access); rc != ERR_NONE)
        return rc;
    auto description = std::make_shared<TEDSDescription>();
    TEDSPublisher publisher(data);
    publisher.setDescription(description);
    if (!publisher.fromXml(definition))
        return Logged(ERR_PARAM_INVALID, kFunction);
    std::vector<uint8_t> image;
    if (const int32_t rc = Encode(*description, getTEDSCapacity(data), image, kFunction); rc != ERR_NONE)
        return rc;
    if (!setTEDSBytes(data, image))
        return Logged(ERROR_TEDS_DATA_INVALID, kFunction);
    xpugi::shared_document document;
    IfZNXDataPtr adapter;
    const int32_t rc = publishTEDSData(board, channel, data, document, adapter);
    if (rc > 0)
        return rc;
    // The document is stored ahead of the write, so it shows the definition whatever the write
    // answers.
    StoreDocument(*object, channel, document);
    // This result is not logged here; SetTEDSInitEx_Str passes it through Logged.
    return access->WriteTEDS(data, board, channel, kWriteFlags);
}

int32_t SetTEDSInitEx_Str(int board, int channel, const char* text)
{
    static const char* const kFunction = "teds::SetTEDSInitEx_Str";
    LogCall(kFunction, board, channel, text, true);
    OrvanBoard* object = nullptr;
    std::shared_ptr<IfTEDSHWAccess> access;
    if (const int32_t rc = Begin(board, kFunction, object, access); rc != ERR_NONE)
        return rc;
    auto data = TEDSData::Create();
    // The chip is identified before the text is looked at, so a missing sensor is reported even
    // when the text is null or malformed. Here a warning ends the call too, as no chip means no
    // region to fill.
    if (const int32_t rc = access->IdentifyTEDS(data, board, channel); rc != ERR_NONE)
        return Logged(rc, kFunction);
    if (!text)
        return Logged(ERR_PARAM_INVALID, kFunction);
    const std::string value = text;
    // Names of the listing are tried before hex, with an exact, case-sensitive comparison. Without
    // a listing, any text is taken as hex.
    if (const pugi::xml_document* listing = getTedsListingXML()) {
        for (const pugi::xml_node key : listing->document_element().children("KEY"))
            if (value == key.attribute("Name").value())
                return Logged(TEDSExInitialize(board, channel, data, key), kFunction);
    }
    // Hex bytes are written as given: the text a0B1 becomes the two bytes A0 and B1, and no
    // document is stored for the channel.
    const std::vector<uint8_t> bytes = hexToBytes(value);
    if (bytes.empty())
        return Logged(ERR_PARAM_INVALID, kFunction);
    // Without an "EEPROM" region the bytes have nowhere to go: nothing is
    // written.
    if (!setTEDSBytes(data, bytes))
        return Logged(ERROR_TEDS_DATA_INVALID, kFunction);
    return Logged(access->WriteTEDS(data, board, channel, kWriteFlags), kFunction);
}

} // namespace teds

namespace {
constexpr ItemModes kAiModes{EXPAND_LIST, ExpandIndexList, EXPAND_LIST, ExpandChannelListAI};
} // namespace

// An item with one direction gets an empty operation for the other: the first row can only be
// read, the next two only written. The end marker has to stay last.
const ItemTableEntry TedsExItemTable[] = {
    ItemRow(SetOperation(), OperationByIndex<std::string&>(teds::GetTEDSReadEx_Str, kAiModes), "tedsreadex"),
    ItemRow(OperationByIndex<const char*>(teds::SetTEDSWriteEx_Str, kAiModes), GetOperation(), "tedswriteex"),
    ItemRow(OperationByIndex<const char*>(teds::SetTEDSInitEx_Str, kAiModes), GetOperation(), "tedsinitex"),
    kItemTableEnd,
};
