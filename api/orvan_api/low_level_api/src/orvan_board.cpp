/*
 * Keeps the state of one board: its device record, configuration and EEPROM documents, property
 * document, sensor data, ring buffer and background acquisition record. initialize binds the back
 * ends and lets buildProperties merge, generate, cap, save and read the property document through
 * callbacks in a process-wide pipeline, which must be installed beforehand. A property document
 * that is present makes initialize return the earlier status at once; releaseXMLDocuments drops
 * it. Many getters read straight from these documents and answer with an empty node, 0 or a fixed
 * text when an element is missing.
 */
#include "orvan_board.h"

#include "ApiErrorCodes.h"
#include "XMLSupport.h"
#include "logging.h"
#include "uni_convert.h"
#include "source_tag.h"
#include "step_timing.h"

#include "FilePaths.h"
#include "SharedModels.h"

#include <boost/lexical_cast.hpp>
#include <strings.h>

#include <atomic>
#include <cstring>

ORVAN_SOURCE_TAG();

namespace {

void ResetTedsExDocument(pugi::xml_document& document)
{
    document.reset();
    document.append_child("AITEDSEx");
}

} // namespace

BoardFeatures::BoardFeatures()
{
    // All zero, model and version codes included, until the configuration
    // or the board's EEPROM fills them.
    std::memset(&identity, 0, sizeof identity);
}

// The providers capture this, so they are valid only while the board lives at the same address.
OrvanBoard::OrvanBoard()
    : m_configXml(std::make_shared<pugi::xml_document>()),
      m_configResultXml(std::make_shared<pugi::xml_document>()),
      m_tedsExXml(std::make_shared<pugi::xml_document>())
{
    // The back ends reach the device through the board's record.
    m_canBackend.setDeviceHandleProvider([this] { return getDeviceHandle(); });
    m_uartBackend.setDeviceHandleProvider([this] { return getDeviceHandle(); });
}

// Stores the pointer without copying the record, so the record has to stay valid until reset or
// another attach replaces it.
void OrvanBoard::attach(int boardIndex, BOARD_PROP* record)
{
    m_boardIndex = boardIndex;
    m_record = record;
}

void OrvanBoard::reset()
{
    // The device close frees the ring buffer; one still held here (a board
    // scanned again without a close) is freed before the board forgets that
    // it owns it.
    m_dmaOpen = false;
    releaseRingBuffer();
    m_ownsRing = false;
    m_blockCount = 0;
    m_initStatus = 0;
    m_record = nullptr;
    if (m_propertiesXml)
        m_propertiesXml->reset();
    // Boards whose merges had the same inputs share one merged listing,
    // read-only: a shared one is replaced by an empty document of the
    // board's own rather than emptied for all its holders.
    if (m_mergedListingXml.use_count() > 1)
        m_mergedListingXml = std::make_shared<pugi::xml_document>();
    else if (m_mergedListingXml)
        m_mergedListingXml->reset();
    // The configuration and TEDS documents are emptied in place and their pointers stay set,
    // whereas the API and modular channel pointers are dropped. getApiXMLNode then builds its
    // document anew on the next call.
    m_configXml->reset();
    m_configResultXml->reset();
    ResetTedsExDocument(*m_tedsExXml);
    m_tedsData.clear();
    m_apiXml.reset();
    m_modularChannelXml.reset();
    m_baseE2Prom = E2PromXML{};
    m_selfCalE2Prom = E2PromXML{};
    m_conE2Prom = E2PromXML{};
    m_backends.reset();
    m_propBoard.reset();
}

namespace {

std::mutex g_pipelineLock;
OrvanBoard::PropertyPipeline g_pipeline;

} // namespace

// Returns a copy, so the callbacks run without the lock held, and a pipeline set meanwhile does
// not change the one a caller is working with.
OrvanBoard::PropertyPipeline OrvanBoard::getPropertyPipeline()
{
    std::lock_guard<std::mutex> lock(g_pipelineLock);
    return g_pipeline;
}

namespace {

// The rest of a channel element's name after its section name as a
// number; 0xFFFFFFFF when it is none.
uint32_t ChannelNumberOf(const char* rest)
{
    uint32_t number = 0;
    if (!*rest || !uni::ParseUInt(rest, number, 0))
        return 0xFFFFFFFFu;
    return number;
}

// Removes every child of channels named section followed by a number of at
// least count (or by no number).
void RemoveChannelsFrom(pugi::xml_node channels, const std::string& section, uint32_t count)
{
    // Removing a child ends the walk over its siblings, so the search starts again at the first
    // child until a whole pass removes nothing.
    for (bool removed = true; removed;) {
        removed = false;
        for (pugi::xml_node child = channels.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element || std::strncmp(child.name(), section.c_str(), section.size()) != 0)
                continue;
            // With section "AI", the child "AI12" yields 12 and goes when count is 12 or less. A
            // name without a number yields 0xFFFFFFFF, which is at least as large as whatever
            // count is given.
            if (ChannelNumberOf(child.name() + section.size()) >= count) {
                channels.remove_child(child);
                removed = true;
                break;
            }
        }
    }
}

} // namespace

void OrvanBoard::setPropertyPipeline(const PropertyPipeline& pipeline)
{
    std::lock_guard<std::mutex> lock(g_pipelineLock);
    g_pipeline = pipeline;
}

int32_t OrvanBoard::initialize()
{
    if (m_propertiesXml)
        return m_initStatus;
    // A listing that recurses or explodes, an unreadable number, a bad path
    // in a document or a service that cannot be made must not leave the
    // start or a pool job: the board ends without property document and
    // with an internal error.
    try {
        bindServices();
        const PropertyPipeline pipeline = getPropertyPipeline();
        buildProperties();
        if (pipeline.built)
            pipeline.built(m_boardIndex);
        // A negative status is only a warning, so detection still runs for it; a positive one is
        // an error and skips it. Support is read from the document just built, which is why
        // detection needs a first build and, when it finds modules, a second one. The built
        // callback is not called again after the second.
        if (m_initStatus < 1 && hasChannelModuleSupport() && pipeline.detectModules &&
            pipeline.detectModules(*this)) {
            // The merge takes the modules into account.
            m_propertiesXml.reset();
            m_mergedListingXml.reset();
            buildProperties();
        }
    } catch (const std::exception& error) {
        LogArgBuffer args;
        args.AppendFormat(" int nBoardNo = %d,", m_boardIndex);
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "OrvanBoard::initialize", args.c_str(), error.what());
        // Dropping the documents also lets a later initialize try again, since it returns early
        // only while a property document exists.
        releaseXMLDocuments();
        m_initStatus = ERR_INTERNAL_ERROR;
    }
    // The receiver type comes from the property model built above.
    bindGPSAccess();
    return m_initStatus;
}

void OrvanBoard::releaseXMLDocuments()
{
    m_propertiesXml.reset();
    m_mergedListingXml.reset();
}

// The order matters: the counts are capped before the document is saved and read, so the file and
// the property model both carry the reduced numbers. Each step whose callback is not set is
// skipped, except reading, which then ends in an error status.
int32_t OrvanBoard::buildProperties()
{
    const PropertyPipeline pipeline = getPropertyPipeline();
    m_propertiesXml.reset();
    if (pipeline.merge)
        m_mergedListingXml = pipeline.merge(m_boardIndex);
    if (pipeline.generate)
        m_propertiesXml = pipeline.generate(m_boardIndex, 0xFFFFFFFFu);
    capChannelCounts();
    if (m_propertiesXml && pipeline.save) {
        std::string folder;
        const orvan::timing::StepTimer step(orvan::timing::kFileWrites);
        // Without a system folder the file is not written, and the build goes on with the document
        // in memory.
        if (GetSystemXMLFolder(folder) == ERR_NONE)
            pipeline.save(*m_propertiesXml, folder + "/Board" + std::to_string(m_boardIndex) + "_Properties.XML");
    }
    m_initStatus = ProcessXMLProperties();
    return m_initStatus;
}

// Limits the channels in the property document to those the hardware record has. With 8 analog
// inputs in the record and 16 in the document, Channels becomes 8 and AI8 to AI15 are removed.
// Without a document or record, nothing is changed.
void OrvanBoard::capChannelCounts()
{
    if (!m_propertiesXml || !m_record)
        return;
    const pugi::xml_node root = m_propertiesXml->document_element();
    const pugi::xml_node features = root.child("BoardFeatures");
    const pugi::xml_node channels = root.child("ChannelProperties");
    if (!features || !channels)
        return;
    static const struct {
        const char* section;
        int kind;
    } kSections[] = {{"AI", KIND_AI},   {"ARef", KIND_AREF}, {"CNT", KIND_CNT},
                     {"BoardCNT", KIND_BOARDCNT}, {"CAN", KIND_CAN}, {"UART", KIND_UART}};
    for (const auto& section : kSections) {
        const uint32_t cap = m_record->hwChannelCount[section.kind];
        const pugi::xml_node count = features.child(section.section).child("Channels");
        uint32_t offered = 0;
        if (count && uni::ParseUInt(xpugi::node_text(count), offered, 0) && offered > cap) {
            // Here the record changes as well: unless the base EEPROM data is the safe default,
            // its UART count becomes 1. The lines below read the record again instead of using
            // cap, so the document follows the new value.
            if (section.kind == KIND_UART && m_baseE2Prom.source != E2PROM_SOURCE_SAFE_DEFAULT)
                m_record->hwChannelCount[KIND_UART] = 1;
            xpugi::set_text(count, std::to_string(m_record->hwChannelCount[section.kind]));
        }
        // Runs even when the count was within the limit or missing, so channel elements beyond the
        // record's count go in either case.
        RemoveChannelsFrom(channels, section.section, m_record->hwChannelCount[section.kind]);
    }
    const pugi::xml_node discret = features.child("Discret");
    // Digital inputs are not cut to a number; they are only removed altogether when the record has
    // none. The count of 0 matches each Discret child, whatever its number.
    if (m_record->hwChannelCount[KIND_DI] == 0 && discret) {
        for (const char* name : {"DI", "DIO"})
            if (const pugi::xml_node node = discret.child(name))
                xpugi::set_text(node, "0");
        RemoveChannelsFrom(channels, "Discret", 0);
    }
}

int32_t OrvanBoard::ProcessXMLProperties()
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" int m_board_id = %d,", m_boardIndex);
    if (!m_propertiesXml || !m_propertiesXml->document_element()) {
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "OrvanBoard::ProcessXMLProperties", args.c_str(),
                       "Board does not have a valid Property.XML");
        return -1;
    }
    if (LogArgsWanted(LOG_LEVEL_DEBUG)) {
        LogArgBuffer text;
        text.AppendFormat("Adding new Board to Config-Structure:  int m_board_id = %d,", m_boardIndex);
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "OrvanBoard::ProcessXMLProperties", args.c_str(), text.c_str());
    }
    // The old model goes before reading starts, so a reader that throws does not leave the model
    // of an earlier document behind.
    m_propBoard.reset();
    auto model = std::make_shared<Prop::Board>(m_boardIndex);
    const PropertyPipeline pipeline = getPropertyPipeline();
    const orvan::timing::StepTimer step(orvan::timing::kReading);
    int32_t rc = pipeline.read ? pipeline.read(m_propertiesXml->document_element(), model.get()) : -1;
    // The readers answer -1 for a walk that stopped at an element they could
    // not read (a channel count that is no number, a repeated key). That is
    // no code of the table, and as a negative one a caller would take it for
    // a warning of a start that worked: the document could not be read, as
    // when reading it threw.
    if (rc == -1)
        rc = ERR_INTERNAL_ERROR;
    // The model is handed over whatever the status is, so after a warning or a reading error it
    // can hold just the part that was read.
    m_propBoard = Prop::ShareModel(std::move(model));
    if (rc != 0)
        ORVAN_LOG_ONCE(rc < 0 ? LOG_LEVEL_WARNING : LOG_LEVEL_ERROR, "OrvanBoard::ProcessXMLProperties", args.c_str(),
                       ErrorConstantToString(rc));
    return rc;
}

pugi::xml_node OrvanBoard::getTedsExChannelNode(int channel) const
{
    if (!m_tedsExXml)
        return pugi::xml_node();
    return m_tedsExXml->child("AITEDSEx").child(("AI" + std::to_string(channel)).c_str());
}

// Copies only the children of element, not its name or attributes. The old children are removed
// first, so element must not be the stored node itself; an empty element clears the channel.
void OrvanBoard::setTedsExChannelNode(int channel, const pugi::xml_node& element)
{
    pugi::xml_node root = m_tedsExXml->child("AITEDSEx");
    if (!root)
        root = m_tedsExXml->append_child("AITEDSEx");
    const std::string name = "AI" + std::to_string(channel);
    pugi::xml_node node = root.child(name.c_str());
    if (!node)
        node = root.append_child(name.c_str());
    while (node.first_child())
        node.remove_child(node.first_child());
    for (const pugi::xml_node child : element.children())
        node.append_copy(child);
}

// A null pointer removes the entry, so the map holds no null data and getTedsData answers null
// only for a channel without an entry.
void OrvanBoard::setTedsData(int channel, std::shared_ptr<IfZNXData> data)
{
    if (data)
        m_tedsData[channel] = std::move(data);
    else
        m_tedsData.erase(channel);
}

std::shared_ptr<IfZNXData> OrvanBoard::getTedsData(int channel) const
{
    const auto found = m_tedsData.find(channel);
    return found == m_tedsData.end() ? nullptr : found->second;
}

pugi::xml_node OrvanBoard::getModularChannelConfig() const
{
    return m_modularChannelXml ? m_modularChannelXml->child("ModularChannelConfig") : pugi::xml_node();
}

// A missing document or element counts as 0 channels, but a text that is no number throws
// boost::bad_lexical_cast.
int OrvanBoard::getNumberOfAIChannels() const
{
    if (!m_propertiesXml)
        return 0;
    const pugi::xml_node node = m_propertiesXml->document_element().child("BoardFeatures").child("AI").child("Channels");
    if (!node)
        return 0;
    return static_cast<int>(boost::lexical_cast<unsigned>(xpugi::node_text(node)));
}

bool OrvanBoard::hasChannelModuleSupport() const
{
    if (!m_propertiesXml)
        return false;
    const std::string text =
        xpugi::node_text(m_propertiesXml->document_element().child("BoardFeatures").child("ChannelModuleSupport"));
    // The comparison ignores case, so "True" counts too; other texts, such as "1", mean no
    // support.
    return strcasecmp(text.c_str(), "true") == 0;
}

// When the element is missing the result is a fixed text, not an empty string, and the same holds
// for getBaseSerialNumber and getBoardName. Callers that need a real value have to compare with
// that text; an element that is present but empty gives an empty string.
std::string OrvanBoard::getSlotNo() const
{
    if (m_propertiesXml) {
        const pugi::xml_node slot = m_propertiesXml->document_element().child("SystemInfo").child("SlotNo");
        if (slot)
            return slot.text().get();
    }
    return "SlotNo Failed";
}

std::string OrvanBoard::getBaseSerialNumber() const
{
    if (const XmlDocumentPtr& base = m_baseE2Prom.document) {
        const pugi::xml_node serial = base->document_element().child("BoardInfo").child("SerialNumber");
        if (serial)
            return serial.text().get();
    }
    return "SerialNumber Failed";
}

std::string OrvanBoard::getBoardName() const
{
    if (m_propertiesXml) {
        const pugi::xml_node name = m_propertiesXml->document_element().child("BoardInfo").child("BoardName");
        if (name)
            return name.text().get();
    }
    return "BoardName Failed";
}

namespace {
std::atomic<OrvanBoard::E2PromMgrFactory> g_e2promMgrFactory{nullptr};
} // namespace

void OrvanBoard::bindGPSAccess()
{
    // Only a board with a UART can have a receiver on it.
    const bool uart = m_record && m_record->propChannelCount[KIND_UART] > 0;
    m_backends.bindGps(m_boardIndex, uart);
}

void OrvanBoard::setE2PromMgrFactory(E2PromMgrFactory factory) { g_e2promMgrFactory = factory; }

// Without a factory the board ends up with no EEPROM manager. The image information is cleared
// along with the old manager, so getBaseE2PromHeaderSerial does not go on answering from it.
void OrvanBoard::reloadE2PromManager()
{
    const E2PromMgrFactory factory = g_e2promMgrFactory.load();
    m_baseE2PromMgr = factory ? factory(m_boardIndex) : nullptr;
    m_baseE2PromInfo = BaseE2PromImageInfo{};
}

bool OrvanBoard::isOpen() const { return m_record && m_record->open != 0; }

// A null document is replaced by an empty one, as in setConfigResultXML. reset relies on this,
// since it uses both pointers without checking them.
void OrvanBoard::setConfigXML(XmlDocumentPtr document)
{
    m_configXml = document ? std::move(document) : std::make_shared<pugi::xml_document>();
}

void OrvanBoard::setConfigResultXML(XmlDocumentPtr document)
{
    m_configResultXml = document ? std::move(document) : std::make_shared<pugi::xml_document>();
}

namespace {
std::atomic<OrvanBoard::ApiVariablesBuilder> g_apiVariablesBuilder{nullptr};
} // namespace

void OrvanBoard::setApiVariablesBuilder(ApiVariablesBuilder builder) { g_apiVariablesBuilder = builder; }

// The document is built on the first call and kept until reset, so a builder set later has no
// effect on one that already exists. Without a builder it holds only the __API root.
XmlDocumentPtr OrvanBoard::getApiXMLNode()
{
    if (!m_apiXml) {
        auto document = std::make_shared<pugi::xml_document>();
        const pugi::xml_node api = document->append_child("__API");
        if (const ApiVariablesBuilder builder = g_apiVariablesBuilder.load())
            builder(api, m_boardIndex);
        m_apiXml = std::move(document);
    }
    return m_apiXml;
}

namespace {
void RemoveSourceElements(pugi::xml_node root)
{
    while (const pugi::xml_node source = root.child("Source"))
        root.remove_child(source);
}
} // namespace

const char* E2PromXML::sourceText(int32_t tag)
{
    switch (tag) {
    case E2PROM_SOURCE_SAFE_DEFAULT: return "SafeDefault";
    case E2PROM_SOURCE_DEFAULT: return "Default";
    case E2PROM_SOURCE_SIMULATION: return "Simulation";
    case E2PROM_SOURCE_E2PROM: return "E2PROM";
    default: return "UNKNOWN";
    }
}

// Marks the document with its origin. Old Source elements are removed first, so repeated calls
// leave exactly one. The document is shared, not copied, so the caller's pointer sees the changed
// element too; a document without a root gets none.
void E2PromXML::set(XmlDocumentPtr xml, int32_t tag)
{
    if (xml)
        RemoveSourceElements(xml->document_element());
    document = std::move(xml);
    source = tag;
    if (document && document->document_element())
        document->document_element().append_child("Source").text().set(sourceText(tag));
}

// Makes a deep copy that the caller can change freely. The Source element is left out because it
// belongs to the holder; the held document keeps its own.
XmlDocumentPtr E2PromXML::clone() const
{
    if (!document)
        return nullptr;
    auto copy = std::make_shared<pugi::xml_document>();
    copy->reset(*document);
    RemoveSourceElements(copy->document_element());
    return copy;
}

// Returns a copy made under the lock, so it stays usable while another thread sets the entry. A
// channel without an entry gives a default one.
ChannelPropEntry OrvanBoard::getChannelPropEntry(int channel) const
{
    std::lock_guard<std::mutex> lock(m_channelEntryLock);
    const auto it = m_channelEntries.find(channel);
    return it == m_channelEntries.end() ? ChannelPropEntry{} : it->second;
}

void OrvanBoard::setChannelPropEntry(int channel, ChannelPropEntry entry)
{
    // A channel outside 0 to kAiChannels - 1 is dropped without an error, which keeps the map from
    // growing beyond the analog channels.
    if (channel < 0 || channel >= kAiChannels)
        return;
    std::lock_guard<std::mutex> lock(m_channelEntryLock);
    m_channelEntries[channel] = std::move(entry);
}

// A null document clears the holder together with its source tag, so no tag outlives its document.
void OrvanBoard::Store(E2PromXML& holder, XmlDocumentPtr document, int32_t source)
{
    if (document)
        holder.set(std::move(document), source);
    else
        holder = E2PromXML{};
}

// The search result is kept with the name and the two model numbers it was found for, and the
// search runs again once one of them differs. This matters because the record's identity can be
// filled in after the first call. The lock covers the comparison and the update, so threads do not
// see a half-written key.
board_model::Match OrvanBoard::model() const
{
    if (!m_record)
        return board_model::Match{};
    const BoardIdentity& identity = m_record->identity;
    std::lock_guard<std::mutex> lock(m_modelLock);
    // The name is compared as a whole buffer, so differing bytes after the terminating zero just
    // cause another search.
    if (!m_model.found || m_model.baseModelId != identity.baseModelId || m_model.conModelId != identity.conModelId ||
        std::memcmp(m_model.boardName, identity.boardName, sizeof m_model.boardName) != 0) {
        std::memcpy(m_model.boardName, identity.boardName, sizeof m_model.boardName);
        m_model.baseModelId = identity.baseModelId;
        m_model.conModelId = identity.conModelId;
        m_model.match = board_model::Find(identity);
        m_model.found = true;
    }
    return m_model.match;
}

void OrvanBoard::bindServices()
{
    m_backends.bind(m_boardIndex);
    m_canBackend.setAsyncChannel(0);
    m_uartBackend.setAsyncChannel(model()->uartDmaChannel);
}

void OrvanBoard::setCanFrameCount(uint32_t frameCount)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" uint32 framecount = %d,", frameCount);
    ORVAN_LOG_ONCE(LOG_LEVEL_FUNC, "OrvanBoard::setCanFrameCount", args.c_str(), "Call");
    m_canBackend.frameMemory().allocate(8, frameCount);
}

void OrvanBoard::setUartFrameCount(uint32_t frameCount)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" uint32 framecount = %d,", frameCount);
    ORVAN_LOG_ONCE(LOG_LEVEL_FUNC, "OrvanBoard::setUartFrameCount", args.c_str(), "Call");
    m_uartBackend.frameMemory().allocate(2, frameCount);
}

// Tells whether the FeatureItem masks together cover each bit of the board's feature set. Masks
// 0x1 and 0x4 combine to 0x5, so feature set 0x4 is supported and 0x6 is not, because bit 0x2 is
// missing. Without base EEPROM data, items or a mask other than 0 there is nothing to compare, and
// the answer is true.
bool OrvanBoard::isFeatureSetSupported() const
{
    if (!m_baseE2Prom.document)
        return true;
    uint32_t masks = 0;
    bool items = false;
    if (m_propertiesXml) {
        for (const pugi::xpath_node& item :
             m_propertiesXml->document_element().select_nodes("BoardInfo/FeatureList/FeatureItem")) {
            uint32_t mask = 0;
            if (!uni::ParseUIntHexOrDec(item.node().attribute("Mask").value(), mask, 0))
                mask = 0;
            masks |= mask;
            items = true;
        }
    }
    if (!items || masks == 0)
        return true;
    uint32_t featureSet = 0;
    const pugi::xml_node node =
        m_baseE2Prom.document->document_element().child("BoardInfo").child("SelfCal").child("FeatureSet");
    // An unreadable feature set counts as 0, which passes the test below with whatever masks.
    if (!uni::ParseUIntHexOrDec(xpugi::node_text(node), featureSet, 0))
        featureSet = 0;
    return (featureSet & masks) == featureSet;
}

std::string OrvanBoard::getBaseE2PromHeaderSerial() const
{
    return SimulationActive ? "12345678" : m_baseE2PromInfo.headerSerial;
}

std::string OrvanBoard::getConE2PromHeaderSerial() const
{
    return SimulationActive ? "12345678" : m_conE2PromHeaderSerial;
}

pugi::xml_node OrvanBoard::chooseCalNode(const XmlDocumentPtr& document, const char* name) const
{
    if (!document)
        return pugi::xml_node();
    std::vector<pugi::xml_node> candidates;
    for (pugi::xml_node node : document->document_element().children(name))
        candidates.push_back(node);
    // A single candidate is taken without looking at its mask and set; these only decide between
    // several.
    if (candidates.size() <= 1)
        return candidates.empty() ? pugi::xml_node() : candidates.front();
    // Several: the first whose feature mask and set agree with the board's
    // feature set.
    if (!m_propertiesXml || !m_propertiesXml->document_element())
        return pugi::xml_node();
    auto readHex = [](const std::string& text) {
        uint32_t value = 0;
        return uni::ParseUIntHexOrDec(text, value, 0) ? value : 0u;
    };
    const uint32_t features = readHex(xpugi::node_text(
        m_propertiesXml->document_element().child("BoardInfo").child("BaseBoard").child("SelfCal").child("FeatureSet")));
    for (const pugi::xml_node& node : candidates) {
        const uint32_t mask = readHex(node.attribute("FeatureMask").value());
        const uint32_t set = readHex(node.attribute("FeatureSet").value());
        // Only the bits in the mask count. With mask 0x3 and set 0x1, features 0x5 match, since
        // both sides give 0x1, but 0x6 does not, since it gives 0x2. A node with mask 0 matches
        // any board, so it hides the nodes after it.
        if ((set & mask) == (mask & features))
            return node;
    }
    return pugi::xml_node();
}

pugi::xml_node OrvanBoard::getBaseCalNode() const { return chooseCalNode(m_baseE2Prom.document, "BaseCal"); }

pugi::xml_node OrvanBoard::getSelfCalNode() const { return chooseCalNode(m_selfCalE2Prom.document, "SelfCal"); }

// The sum is 64-bit so that several large 32-bit counts cannot wrap round to 0 and make DMA look
// unneeded.
bool AcqBufferSettings::isDmaNeeded() const
{
    uint64_t sum = 0;
    for (const auto& pair : pairs)
        sum += pair[0];
    return sum != 0;
}

// Adds up the product of each pair: {2, 100} and {1, 50} give 250.
uint32_t AcqBufferSettings::getTotal() const
{
    uint32_t total = 0;
    for (const auto& pair : pairs)
        total += pair[0] * pair[1];
    return total;
}

int32_t OrvanBoard::getScanDescriptorCheck() const
{
    // Without a scan layout no acquisition can be set up; with one, it is
    // rebuilt from the board's current channel settings.
    if (!m_scanDescriptor)
        return ERR_DMA_CANNOT_START;
    // An index outside the global board records has no settings to read, so the layout is then
    // built from empty inputs.
    return m_scanDescriptor->buildFrom(
        IsBoardRecordIndex(m_boardIndex)
            ? ScanLayoutInputs::OfRecord(BoardProps[m_boardIndex], m_acqBufferSettings.getTotal())
            : ScanLayoutInputs{});
}

// A buffer that already exists is returned whatever its size, so a caller that needs another size
// has to call releaseRingBufferIfResized first. m_ownsRing is left as it is, and the release
// methods do nothing until it is true.
uint64_t OrvanBoard::ensureRingBuffer(uint32_t size)
{
    if (m_ring.data())
        return getRingAddress();
    m_ringSize = size;
    // A failed allocation sets the size back to 0, so m_ringSize does not claim memory that was
    // not obtained.
    if (!m_ring.allocateLow(size))
        m_ringSize = 0;
    m_ringAddress = reinterpret_cast<uintptr_t>(m_ring.data());
    return getRingAddress();
}

// Frees only on a real change: with 4096 bytes held, a request for 8192 releases the buffer and
// one for 4096 keeps it.
void OrvanBoard::releaseRingBufferIfResized(uint32_t size)
{
    if (m_ownsRing && m_ring.data() && m_ringSize != size)
        releaseRingBuffer();
}

// The address is cleared before the memory is freed, so m_ringAddress does not name freed memory.
// A buffer the board does not own is left alone, which is why reset calls this before it clears
// m_ownsRing.
void OrvanBoard::releaseRingBuffer()
{
    if (m_ownsRing && m_ring.data()) {
        m_ringAddress = 0;
        m_ring.deallocate();
        m_ringSize = 0;
    }
}

BackgroundRecord OrvanBoard::getBackgroundRecord() const
{
    std::lock_guard<std::mutex> lock(m_backgroundLock);
    return m_backgroundAcq;
}

void OrvanBoard::setBackgroundRecord(BackgroundRecord record)
{
    std::lock_guard<std::mutex> lock(m_backgroundLock);
    m_backgroundAcq = std::move(record);
}

// Changes the record in one step under the lock; a get followed by a set could overwrite what
// another thread stored in between. The callback runs with the lock held, so it must not call the
// other background methods of this board, which take the same lock.
void OrvanBoard::updateBackgroundRecord(const std::function<void(BackgroundRecord&)>& change)
{
    std::lock_guard<std::mutex> lock(m_backgroundLock);
    change(m_backgroundAcq);
}

bool OrvanBoard::isBackgroundAcqActive() const
{
    std::lock_guard<std::mutex> lock(m_backgroundLock);
    return static_cast<bool>(m_backgroundAcq.fAcquisition);
}

// Unlike isBackgroundAcqActive, this is also true for a board that has no acquisition function of
// its own but lists other boards.
bool OrvanBoard::hasBackgroundFreeSamplesHook() const
{
    std::lock_guard<std::mutex> lock(m_backgroundLock);
    return static_cast<bool>(m_backgroundAcq.fAcquisition) || !m_backgroundAcq.vOtherBoards.empty();
}
