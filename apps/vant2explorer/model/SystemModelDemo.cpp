// The demo system: adding, changing and removing enclosures, placing and
// clearing boards, the local hardware as demo, demo files in and out, and
// the details of demo enclosures and boards from the device API's virtual
// targets.

#include "SystemModel.h"

#include "uni_log.h"
#include "xpugi/xpugi.h"

#include <pugixml.hpp>

#include <algorithm>
#include <sstream>

UNI_LOG_CHANNEL_LOGGER(v2edemo)

namespace v2e {

namespace {
// Returned by loadDemoSystem for a failed import, for a file without enclosures and for boards
// that cannot be built, so the code alone does not tell which step stopped.
constexpr int kDemoFileUnusable = 1002;
constexpr int kDemoFileNotWritten = 7;
} // namespace

// Turns the node's key into a simulated enclosure document, lets the wrapper create a virtual
// enclosure from it, and fills the node from the properties that come back. The node keeps its
// number and key. The pointer is used unchecked, so callers pass a real node.
int SystemModel::enclosureDetailsFromKey(EnclosureNode* enclosure)
{
    std::string document, properties;
    m_parser->makeSimulatedEnclosureDocumentFromKey(enclosure->key, "", "", &document);
    m_wrapper->createVirtualEnclosure(document, properties);
    return m_parser->fillEnclosure(enclosure, enclosure->number, properties, enclosure->key, enclosure->simulated != 0);
}

// With no root the out parameter is null and the code is 6. Otherwise the new node stays in the
// tree and is counted whatever result its details give, so a nonzero result does not mean that
// nothing was added.
int SystemModel::addSimulatedEnclosure(RootNode* root, const EnclosureListItem& item, EnclosureNode*& enclosure)
{
    enclosure = nullptr;
    if (!root)
        return 6;
    root->addEnclosure(item, enclosure);
    const int result = enclosureDetailsFromKey(enclosure);
    ++m_enclosureCount;
    return result;
}

int SystemModel::changeSimulatedEnclosure(EnclosureNode* enclosure, const EnclosureListItem& item)
{
    if (!enclosure)
        return 6;
    // Must come before the details call, which works from the key held in the node.
    enclosure->setFromListItem(item);
    return enclosureDetailsFromKey(enclosure);
}

int SystemModel::removeEnclosure(RootNode* root, int index)
{
    if (root)
        root->removeChild(index);
    return 0;
}

int SystemModel::addSimulatedBoard(SlotNode* slot, const BoardListItem& item)
{
    if (!slot)
        return 6;
    // The slot takes the board first because makeSimulatedBoardDocument reads its input from the
    // slot.
    slot->setDemoBoard(item);
    std::string document, properties, configuration, firmware;
    m_parser->makeSimulatedBoardDocument(slot, document);
    m_wrapper->createVirtualBoard(document, properties, configuration, firmware);
    fillVirtualBoard(slot, properties);
    slot->firmwareCheckText = firmware;
    return 0;
}

// Takes the properties by value since it rewrites them. Text that is empty, cannot be parsed, has
// no SystemInfo or belongs to a slot outside an enclosure passes on unchanged.
void SystemModel::fillVirtualBoard(SlotNode* slot, std::string properties)
{
    // The virtual target describes its own board 128 in no slot: the
    // document gets the board number and the shown slot number this board
    // has in the demo system, as the running simulation will give them.
    pugi::xml_document document;
    if (!properties.empty() && document.load_string(properties.c_str())) {
        const pugi::xml_node system = document.document_element().child("SystemInfo");
        const auto* enclosure = dynamic_cast<const EnclosureNode*>(slot->parent);
        if (system && enclosure) {
            // A negative slot number is no board number; the BoardID given by the virtual target
            // then stays.
            if (slot->number >= 0)
                xpugi::set_text(system.child("BoardID"), std::to_string(slot->number));
            // With position 2 and an offset of 1, SlotNo becomes 3.
            xpugi::set_text(system.child("SlotNo"), std::to_string(slot->position + enclosure->slotNumberOffset));
            std::ostringstream text;
            document.save(text, "", pugi::format_raw);
            properties = text.str();
        }
    }
    // Both calls get the same edited text, so the slot's fields and its stored document agree on
    // board and slot number.
    m_parser->fillBoardSlot(slot, properties, slot->key);
    slot->loadPropertiesDocument(properties);
}

int SystemModel::clearSlot(SlotNode* slot)
{
    if (slot)
        slot->setEmpty();
    return 0;
}

// Unlike enclosureDetailsFromKey, this builds the document from the whole node and numbers the
// enclosure by its place in the root, so numbers follow the tree order after a rebuild.
int SystemModel::refreshDemoEnclosures(RootNode* root)
{
    int result = 0;
    if (!root)
        return result;
    for (int i = 0; i < root->getChildCount(); ++i) {
        auto* enclosure = dynamic_cast<EnclosureNode*>(root->getChild(i));
        if (!enclosure)
            continue;
        std::string document, properties;
        m_parser->makeSimulatedEnclosureDocument(enclosure, document);
        m_wrapper->createVirtualEnclosure(document, properties);
        result = m_parser->fillEnclosure(enclosure, i, properties, enclosure->key, enclosure->simulated != 0);
    }
    return result;
}

int SystemModel::refreshDemoBoards(RootNode* root)
{
    if (!root)
        return 0;
    for (ModelNode* child : root->children) {
        auto* enclosure = dynamic_cast<EnclosureNode*>(child);
        if (!enclosure)
            continue;
        // A firstSlotChild of -1 cast straight to size_t would become a huge index and skip all
        // slots. Starting at 0 instead is harmless, as children that are not slots fail the cast
        // below.
        for (size_t index = static_cast<size_t>(std::max(enclosure->firstSlotChild, 0));
             index < enclosure->children.size(); ++index) {
            auto* slot = dynamic_cast<SlotNode*>(enclosure->children[index]);
            if (!slot || slot->nodeKind == NODE_EMPTY_SLOT)
                continue;
            std::string document, properties, configuration, firmware;
            m_parser->makeSimulatedBoardDocument(slot, document);
            m_wrapper->createVirtualBoard(document, properties, configuration, firmware);
            fillVirtualBoard(slot, properties);
            m_parser->addConfigNode(slot, configuration);
            slot->firmwareCheckText = firmware;
        }
    }
    return 0;
}

// An empty local tree returns before the reset, so the present demo system survives.
int SystemModel::useLocalSystemAsDemo()
{
    if (m_localRoot.getChildCount() == 0)
        return 0;
    m_cfgHandler->storeSimulatedSystem(&m_localRoot);
    std::string text;
    m_cfgHandler->exportSimulation("", &text);
    m_demoRoot.reset();
    m_cfgHandler->buildSimulatedEnclosures(&m_demoRoot, m_parser.get());
    refreshDemoEnclosures(&m_demoRoot);
    m_cfgHandler->buildSimulatedBoards(&m_demoRoot);
    // Has to follow buildSimulatedBoards: refreshDemoBoards passes over slots that are still
    // empty.
    return refreshDemoBoards(&m_demoRoot);
}

int SystemModel::loadDemoSystem(const std::string& path)
{
    // The old demo tree goes before the file is read, so a failed load does not bring it back.
    m_demoRoot.reset();
    // A file that gives no enclosure is no demo system either.
    if (!m_cfgHandler->importSimulationFile(path) ||
        !m_cfgHandler->buildSimulatedEnclosures(&m_demoRoot, m_parser.get()) || m_demoRoot.getChildCount() == 0)
        return kDemoFileUnusable;
    refreshDemoEnclosures(&m_demoRoot);
    if (!m_cfgHandler->buildSimulatedBoards(&m_demoRoot))
        return kDemoFileUnusable;
    return refreshDemoBoards(&m_demoRoot);
}

int SystemModel::saveTreeAsDemo(const RootNode* root, const std::string& path)
{
    if (path.empty())
        return 0;
    // The export takes its content from m_cfgHandler, not from the tree, so the tree must be
    // stored there first. An empty path has already returned 0 with nothing stored.
    m_cfgHandler->storeSimulatedSystem(root);
    if (!m_cfgHandler->exportSimulation(path, nullptr)) {
        UNI_LOG(v2edemo, UNI_LOG_ERROR) << "Demo system file not written: " << path;
        return kDemoFileNotWritten;
    }
    return 0;
}

int SystemModel::saveDemoSystem(const std::string& path) { return saveTreeAsDemo(&m_demoRoot, path); }
int SystemModel::saveLocalSystemAsDemo(const std::string& path) { return saveTreeAsDemo(&m_localRoot, path); }

} // namespace v2e
