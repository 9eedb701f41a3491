#include "orvan_board.h"

#include "ApiErrorCodes.h"
#include "XMLSupport.h"
#include "logging.h"
#include "uni_convert.h"
#include "source_tag.h"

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

OrvanBoard::OrvanBoard()
    : m_configXml(std::make_shared<pugi::xml_document>()),
      m_configResultXml(std::make_shared<pugi::xml_document>()),
      m_tedsExXml(std::make_shared<pugi::xml_document>())
{
    // The back ends reach the device through the board's record.
    m_canBackend.setDeviceHandleProvider([this] { return getDeviceHandle(); });
    m_uartBackend.setDeviceHandleProvider([this] { return getDeviceHandle(); });
}

void OrvanBoard::attach(int boardIndex, BOARD_PROP* record)
{
    m_boardIndex = boardIndex;
    m_record = record;
}

void OrvanBoard::reset()
{
    // The ring buffer itself is freed by the device close; the board only
    // forgets the DMA state here.
    m_dmaOpen = false;
    m_ownsRing = false;
    m_blockCount = 0;
    m_initStatus = 0;
    m_record = nullptr;
    if (m_propertiesXml)
        m_propertiesXml->reset();
    if (m_mergedListingXml)
        m_mergedListingXml->reset();
    m_configXml->reset();
    m_configResultXml->reset();
    ResetTedsExDocument(*m_tedsExXml);
    m_apiXml.reset();
    m_baseE2Prom = E2PromXML{};
    m_selfCalE2Prom = E2PromXML{};
    m_conE2Prom = E2PromXML{};
}

int32_t OrvanBoard::initialize()
{
    if (m_propertiesXml)
        return m_initStatus;
    return buildProperties();
}

void OrvanBoard::releaseXMLDocuments()
{
    m_propertiesXml.reset();
    m_mergedListingXml.reset();
}

int32_t OrvanBoard::buildProperties()
{
    // The property document is generated from the board listing merged with
    // the board's EEPROM documents. That generator is not part of this
    // build yet, so the board ends without a document.
    m_propertiesXml.reset();
    m_mergedListingXml.reset();

    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" int m_board_id = %d,", m_boardIndex);
    ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "OrvanBoard::ProcessXMLProperties", args.c_str(),
                   "Board does not have a valid Property.XML");
    m_initStatus = -1;
    return m_initStatus;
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

void OrvanBoard::setE2PromMgrFactory(E2PromMgrFactory factory) { g_e2promMgrFactory = factory; }

void OrvanBoard::reloadE2PromManager()
{
    const E2PromMgrFactory factory = g_e2promMgrFactory.load();
    m_baseE2PromMgr = factory ? factory(m_boardIndex) : nullptr;
    m_baseE2PromInfo = BaseE2PromImageInfo{};
}

bool OrvanBoard::isOpen() const { return m_record && m_record->open != 0; }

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
        if ((set & mask) == (mask & features))
            return node;
    }
    return pugi::xml_node();
}

pugi::xml_node OrvanBoard::getBaseCalNode() const { return chooseCalNode(m_baseE2Prom.document, "BaseCal"); }

pugi::xml_node OrvanBoard::getSelfCalNode() const { return chooseCalNode(m_selfCalE2Prom.document, "SelfCal"); }

bool AcqBufferSettings::isDmaNeeded() const
{
    uint64_t sum = 0;
    for (const auto& pair : pairs)
        sum += pair[0];
    return sum != 0;
}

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
    return m_scanDescriptor->build(m_boardIndex);
}

uint64_t OrvanBoard::ensureRingBuffer(uint32_t size)
{
    if (m_ring.data())
        return getRingAddress();
    m_ringSize = size;
    if (!m_ring.allocateLow(size))
        m_ringSize = 0;
    m_ringAddress = reinterpret_cast<uintptr_t>(m_ring.data());
    return getRingAddress();
}

void OrvanBoard::releaseRingBufferIfResized(uint32_t size)
{
    if (m_ownsRing && m_ring.data() && m_ringSize != size)
        releaseRingBuffer();
}

void OrvanBoard::releaseRingBuffer()
{
    if (m_ownsRing && m_ring.data()) {
        m_ringAddress = 0;
        m_ring.deallocate();
        m_ringSize = 0;
    }
}

BackgroundFreeSamplesHook OrvanBoard::getBackgroundAcqState() const
{
    std::lock_guard<std::mutex> lock(m_backgroundLock);
    return m_backgroundAcq;
}

void OrvanBoard::setBackgroundAcqState(BackgroundFreeSamplesHook state)
{
    std::lock_guard<std::mutex> lock(m_backgroundLock);
    m_backgroundAcq = std::move(state);
}

void OrvanBoard::updateBackgroundAcqState(const std::function<void(BackgroundFreeSamplesHook&)>& change)
{
    std::lock_guard<std::mutex> lock(m_backgroundLock);
    change(m_backgroundAcq);
}

bool OrvanBoard::hasBackgroundConsumer() const
{
    std::lock_guard<std::mutex> lock(m_backgroundLock);
    return static_cast<bool>(m_backgroundAcq.consumer);
}

bool OrvanBoard::hasBackgroundFreeSamplesHook() const
{
    std::lock_guard<std::mutex> lock(m_backgroundLock);
    return static_cast<bool>(m_backgroundAcq.consumer) || !m_backgroundAcq.otherBoards.empty();
}
