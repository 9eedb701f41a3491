// Remote systems: binding the model to a remote node, collecting its
// enclosures and boards into the main window's node record, the information
// nodes with their version warnings, the summary enclosures and the remote
// tree.

#include "SystemModel.h"

#include "SystemModelSupport.h"

#include "orvan_client_node_wrapper.h"
#include "orvanet_client_node.h"

#include <sstream>

namespace v2e {

using model::addChild;

namespace {

constexpr int kCmdOpenBoardAll = 1104;
constexpr int kCmdResetBoardAll = 1106;
constexpr int kMissingInput = 6;
constexpr int kInternalError = 100010;
constexpr const char* kOlder = "\t[older software version]";
constexpr const char* kUnknown = "\t[unknown software version]";

// The first enclosure stands for the whole record: both its properties and its key must be there.
// buildRemoteSystemTree asks twice, first to decide whether to query the node, then to see whether
// a full tree can be built.
bool firstEnclosureKnown(const ORVANNode& record)
{
    return !record.enclosures.empty() && !record.enclosures[0].enclosureProperties.empty() &&
           !record.enclosures[0].enclosureKey.empty();
}

} // namespace

// Compares major and minor as numbers and returns how version stands to reference. Reference
// "2.10" with version "2.9.5" gives -1, since 9 is less than 10; "2.9.1" with "2.9.7" gives 0,
// since the third part is not compared. If either string is unreadable the result is -1 too, so
// callers treat an unknown version as an older one.
int SystemModel::compareVersionStrings(const std::string& reference, const std::string& version)
{
    const auto parts = [](const std::string& text, int32_t& major, int32_t& minor) {
        std::vector<int32_t> numbers;
        std::stringstream in(text);
        for (std::string part; std::getline(in, part, '.');) {
            int32_t value = 0;
            // One bad part spoils the whole string, even a third part that would not be compared.
            // Empty text ends with no numbers and fails the size check below.
            if (!parseWholeInt32(part, value))
                return false;
            numbers.push_back(value);
        }
        if (numbers.size() < 2)
            return false;
        major = numbers[0];
        minor = numbers[1];
        return true;
    };
    int32_t referenceMajor = 0, referenceMinor = 0, major = 0, minor = 0;
    if (!parts(reference, referenceMajor, referenceMinor) || !parts(version, major, minor))
        return -1;
    if (major != referenceMajor)
        return major < referenceMajor ? -1 : 1;
    if (minor != referenceMinor)
        return minor < referenceMinor ? -1 : 1;
    return 0;
}

// Moves the wrapper to the local node (kind 0) or to a remote one (kind 1). A former remote node
// is released first in all cases, so another kind, or kind 1 without a node, returns 0 with
// nothing remote selected. For a remote node the wrapper is opened only once the connection
// stands.
int SystemModel::selectNode(orvanet_api::ORVANetClientNode* node, ORVANNode* record, int kind)
{
    releaseRemoteNode();
    if (kind == 0) {
        m_wrapper->bindNode(m_localNode);
        m_wrapper->setOpen(true);
        return 0;
    }
    if (kind != 1 || !node)
        return 0;

    // The caller's claim keeps the node listed while the model takes its
    // share of the object.
    m_heldRemoteNode = node->weak_from_this().lock();
    m_selectedRemoteNode = node;
    // The lock is empty when no shared_ptr owns the node. The wrapper then gets a pointer whose
    // deleter does nothing, so letting go of it cannot delete an object that is owned elsewhere.
    if (m_heldRemoteNode)
        m_wrapper->bindNode(m_heldRemoteNode);
    else
        m_wrapper->bindNode(
            std::shared_ptr<orvanet_api::ORVANetIfClientNode>(node, [](orvanet_api::ORVANetIfClientNode*) {}));
    m_wrapper->setOpen(false);
    // Kept in the model for later use; addNodeInfoNodes shows m_ipMode in the tree.
    m_ipAddress = node->getAddress();
    m_netMask = node->getNetMask();
    m_dhcp = node->getDhcpFlag();
    m_ipMode = m_dhcp != 0 ? "DHCP" : "Static";
    m_ipVersion = "IPv4";

    // Another client works with an occupied node: it stays closed.
    if (record && record->occupied)
        return 0;
    // On failure the code goes to the caller, the node stays selected with the wrapper closed, and
    // the caller's claim is not given up.
    const int connected = node->connect();
    if (connected != 0)
        return connected;
    // Connected, the node stays listed until its disconnect: the caller's
    // claim ends here, so that the sweep marks the node once it stops
    // answering and the window lets it go.
    node->unclaim();
    m_wrapper->setOpen(true);
    return 0;
}

int SystemModel::clearRemoteSystem()
{
    m_remoteRoot.reset();
    // The remote node is not used past this point; the wrapper falls back to
    // the local node, closed, until a node is selected again.
    releaseRemoteNode();
    return 0;
}

// Without a selected remote node this does nothing, so repeated calls leave the wrapper's binding
// and open state alone. Otherwise the wrapper is moved to the local node before the held share is
// dropped, so it does not stay bound to a node that may go away.
void SystemModel::releaseRemoteNode()
{
    if (!m_selectedRemoteNode)
        return;
    m_selectedRemoteNode = nullptr;
    m_wrapper->bindNode(m_localNode);
    m_wrapper->setOpen(false);
    // Last: a node that already left the client's list goes with it.
    m_heldRemoteNode.reset();
}

int SystemModel::updateRemoteSystem(ORVANNode* record) { return buildRemoteSystemTree(record); }

// Stops at the first failure and returns its code. Enclosures added before it stay in the tree;
// whether to clear them is left to the caller.
int SystemModel::addSummaryEnclosures(ORVANNode* record, size_t count)
{
    for (size_t index = 0; index < count; ++index) {
        const int result = addNodeSummaryEnclosure(&m_remoteRoot, static_cast<int>(index), record);
        if (result != 0)
            return result;
    }
    return 0;
}

// Builds the remote tree from the record, asking the node for details only when the first
// enclosure is not yet known. It ends in one of three forms: communication problems with
// summaries, node information with summaries, or node information with full enclosures and boards.
int SystemModel::buildRemoteSystemTree(ORVANNode* record)
{
    if (!record)
        return kMissingInput;
    m_currentNodeRecord = record;
    // Taken before collectRemoteNodeInfo, which can enlarge the list. If the record came with one
    // enclosure and grows to two, the summaries still cover one.
    const size_t announced = record->enclosures.size();
    RootNode* root = &m_remoteRoot;

    if (addCommunicationProblemNodes(record, root))
        return addSummaryEnclosures(record, announced);

    if (!firstEnclosureKnown(*record))
        collectRemoteNodeInfo(record);
    // The number of root children ahead of the enclosures. On an empty root the name and
    // information nodes make it 2, so enclosure 1 is looked up at child 3 further down.
    const int offset = addNodeInfoNodes(root, record);

    // Still unknown after the query, for example because the node is occupied or cannot be
    // connected: summaries take the place of full enclosures.
    if (!firstEnclosureKnown(*record)) {
        const int result = addSummaryEnclosures(record, announced);
        if (result != 0)
            root->reset();
        return result;
    }

    for (size_t j = 0; j < record->enclosures.size(); ++j) {
        const NodeEnclosureInfo& entry = record->enclosures[j];
        // Enclosures are added in record order, all of them before any board. The lookup by offset
        // plus enclosureIndex in the next loop depends on this.
        const int result = m_parser->addEnclosureFromNode(root, static_cast<int>(j), entry.enclosureProperties,
                                                          entry.enclosureKey, record->simulation);
        if (result != 0) {
            root->reset();
            return result;
        }
    }

    for (const NodeEnclosureInfo& entry : record->enclosures) {
        for (size_t k = 0; k < entry.boards.size(); ++k) {
            const NodeBoardInfo& board = entry.boards[k];
            // An index of -1 marks a place in the list that holds no board.
            if (board.boardIndex == -1)
                continue;

            SlotNode* slot = nullptr;
            // With -1 as enclosure index or slot count the board has no place in an enclosure and
            // becomes an orphan below. An index that is set but leads to no enclosure node is an
            // error instead.
            if (entry.enclosureIndex != -1 && entry.slotCount != -1) {
                auto* enclosure =
                    entry.enclosureIndex >= 0 && offset + entry.enclosureIndex < root->getChildCount()
                        ? dynamic_cast<EnclosureNode*>(root->getChild(offset + entry.enclosureIndex))
                        : nullptr;
                if (!enclosure)
                    return kInternalError;
                // The place in the board list is the slot's place in the enclosure: with
                // firstSlotChild 3, the board at k = 2 belongs to child 5.
                const size_t child = static_cast<size_t>(enclosure->firstSlotChild) + k;
                if (child < enclosure->children.size())
                    slot = dynamic_cast<SlotNode*>(enclosure->children[child]);
            }
            const bool orphan = slot == nullptr;
            // Also reached when the enclosure has no slot node at that place, so the board is
            // still shown, directly under the root.
            if (orphan)
                slot = root->addOrphanSlot();

            std::string installed;
            m_parser->readFirmwareInfo(board.firmware, &installed, nullptr, nullptr);
            // A check that answered nothing says nothing of the firmware.
            slot->nameSuffix = board.firmwareCheckResult == 0 && board.firmware.empty()
                                   ? "  [WARNING: Firmware Unknown.]"
                                   : firmwareWarning(board.firmwareCheckResult, installed);
            slot->baseTemperature = board.baseTemperature;
            slot->conTemperature = board.conTemperature;
            slot->systemKind = SYSTEM_REMOTE;
            slot->simulated = record->simulation ? 1 : 0;
            slot->loadPropertiesDocument(board.boardProperties);
            m_parser->addBoardInfoRow(board.boardProperties, board.baseSvnRevision, board.conSvnRevision,
                                      root->boardTable);
            slot->number = board.boardIndex;
            slot->firmwareRevision = installed;
            slot->baseSvnRevision = board.baseSvnRevision;
            slot->conSvnRevision = board.conSvnRevision;
            m_parser->fillBoardSlot(slot, board.boardProperties, board.boardKey);
            slot->firmwareCheckText = board.firmware;
            // Set after fillBoardSlot, so that the orphan kind stands whatever that call did to
            // the node.
            if (orphan)
                slot->nodeKind = NODE_ORPHAN_BOARD;
        }
    }
    return 0;
}

// Queries the selected node board by board and writes what it learns into the record, which
// buildRemoteSystemTree then turns into nodes. It reports no failure: without a node, a connection
// or readable boards the record stays as it was, and the caller sees that from
// firstEnclosureKnown.
void SystemModel::collectRemoteNodeInfo(ORVANNode* record)
{
    orvanet_api::ORVANetClientNode* node = m_selectedRemoteNode;
    if (!node || !record)
        return;
    // Another client measures on an occupied node: nothing is connected,
    // opened or reset under it; its tree comes from the record.
    if (record->occupied)
        return;
    if (!node->isConnected() && node->connect() != 0)
        return;
    // Both commands go out before any board is read. Their results are not looked at, so a refusal
    // does not stop the collection.
    node->SetParam_i32(0, kCmdOpenBoardAll, 0);
    node->SetParam_i32(0, kCmdResetBoardAll, 0);

    for (int i = 0; i < node->getBoardCount(); ++i) {
        // A fresh parser for each board, so nothing read for one board carries over to the next. A
        // board without a readable summary is left out.
        SystemXmlParser summary;
        if (!summary.readSummary(node->getBoardPropertiesXml(i)))
            continue;
        record->address = node->getAddress();
        record->netMask = node->getNetMask();
        record->syncState = static_cast<int32_t>(node->getSyncState());
        record->simulation = node->isSimulation();
        record->occupied = false;
        record->name = node->getName();
        record->firmwareVersion = node->getFirmwareVersion();
        record->serverVersion = node->getServerVersion();

        const int enclosureCount = node->getEnclosureCount();
        // Lists are only enlarged, so entries already in the record survive. Growing may move the
        // elements, which is why references into the lists are taken anew in each pass and after
        // the resize.
        if (enclosureCount > 0 && record->enclosures.size() < static_cast<size_t>(enclosureCount))
            record->enclosures.resize(static_cast<size_t>(enclosureCount));
        const int32_t enclosureId = summary.getEnclosureId();
        // With two enclosures, ids 0 and 1 are accepted; any other id leaves the enclosure entries
        // untouched and the board is skipped below.
        const bool enclosureKnown = enclosureId >= 0 && enclosureId < enclosureCount;
        if (enclosureKnown) {
            NodeEnclosureInfo& entry = record->enclosures[static_cast<size_t>(enclosureId)];
            entry.enclosureIndex = enclosureId;
            entry.enclosureProperties = summary.getEnclosureDocument();
            entry.enclosureKey = summary.getEnclosureKey();
            entry.enclosureName = summary.getEnclosureName();
            entry.slotCount = summary.getUserSlotCount();
            if (entry.slotCount > 0 && entry.boards.size() < static_cast<size_t>(entry.slotCount))
                entry.boards.resize(static_cast<size_t>(entry.slotCount));
        }
        const int32_t slotIndex = summary.getSlotIndex();
        // With eight entries in the board list, slot indexes 0 to 7 pass. This check guards the
        // unchecked indexing that follows.
        if (slotIndex < 0 || !enclosureKnown ||
            static_cast<size_t>(slotIndex) >= record->enclosures[static_cast<size_t>(enclosureId)].boards.size())
            continue;
        NodeBoardInfo& board = record->enclosures[static_cast<size_t>(enclosureId)].boards[static_cast<size_t>(slotIndex)];
        board.boardIndex = summary.getBoardId();
        board.boardName = summary.getBoardName();
        board.boardProperties = summary.getBoardDocument();
        board.boardKey = summary.getBoardKey();

        const std::string target = "BoardId" + std::to_string(board.boardIndex);
        record->apiVersion = node->getApiVersion();
        record->driverVersion = node->getDriverVersion();
        record->enclosureDriverVersion = node->getEnclosureDriverVersion();
        record->serverVersion = node->getServerVersion();
        record->firmwareVersion = node->getFirmwareVersion();
        // A node that gives no API version gets "N.A." in three fields first, so that they hold a
        // text even if the SystemVersions query or its parsing fails. The parser can be used again
        // here because the board's own values have already been copied out of it.
        if (record->apiVersion.empty()) {
            record->apiVersion = record->driverVersion = record->enclosureDriverVersion = "N.A.";
            std::string versions;
            if (node->GetParamStruct_str("driver/api", "SystemVersions", versions) == 0 &&
                summary.readSystemVersions(versions) == 0) {
                record->apiVersion = summary.getApiVersion();
                record->driverVersion = summary.getDriverVersion();
                record->enclosureDriverVersion = summary.getEnclosureVersion();
            }
        }

        std::string check;
        const int checkResult = node->GetParamStruct_str(target + "/Base", "FWCheck", check);
        // A simulated node's answer to the check is dropped: the text is cleared and the result
        // code in the record keeps its earlier value.
        if (node->isSimulation()) {
            board.firmware.clear();
        } else {
            board.firmwareCheckResult = checkResult;
            board.firmware = check;
        }
        node->GetParamStruct_str(target, "baseeeprom", board.baseEepromDocument);
        node->GetParamXML_str(target + "/BaseEEPROM", "SVNRevision", board.baseSvnRevision);
        node->GetParamXML_str(target + "/ConEEPROM", "SVNRevision", board.conSvnRevision);
        node->GetParamStruct_str(target, "BaseTemp", board.baseTemperature);
        node->GetParamStruct_str(target, "ConTemp", board.conTemperature);
    }
}

// Returns the root's child count after adding, which the caller uses as the offset of the first
// enclosure. Without a record nothing is added and the count is still right.
int SystemModel::addNodeInfoNodes(RootNode* root, ORVANNode* record)
{
    if (!root || !record)
        return root ? root->getChildCount() : 0;
    addChild(root, NODE_NAME, "Node Name", record->name);

    // An empty or unreadable version also gives -1, so these flags mean older or unknown.
    const bool serverOlder = compareVersionStrings(kOwnVersion, record->serverVersion) == -1;
    const bool apiOlder = compareVersionStrings(kOwnVersion, record->apiVersion) == -1;
    const bool driverOlder = compareVersionStrings(kOwnVersion, record->driverVersion) == -1;
    std::string warnings;
    // Joins the warnings into one text, with the line break only between entries and not before
    // the first.
    const auto warn = [&warnings](const std::string& text) {
        if (!warnings.empty())
            warnings += "\n\t";
        warnings += text;
    };
    // Any difference counts, newer or older. Two empty versions also land here, since unreadable
    // input compares as -1 and not as equal.
    if (compareVersionStrings(record->serverVersion, record->apiVersion) != 0)
        warn("\tWARNING: ORVANet Server and ORVAN Api version mismatch");
    if (serverOlder)
        warn("WARNING: ORVANet Server version old: " + record->serverVersion);
    if (apiOlder)
        warn("WARNING: ORVAN API version old: " + record->apiVersion);
    if (driverOlder)
        warn(record->driverVersion.empty() ? std::string("WARNING: ORVAN Driver version unknown")
                                           : "WARNING: ORVAN Driver version old: " + record->driverVersion);

    ModelNode* info = addChild(root, NODE_INFO, "Node Info");
    if (!warnings.empty())
        info->lines = {warnings};
    addChild(info, NODE_INFO, "Server", record->serverVersion + (serverOlder ? kOlder : ""));
    addChild(info, NODE_INFO, "Firmware", record->firmwareVersion.empty() ? kUnknown : record->firmwareVersion);
    addChild(info, NODE_INFO, "ORVAN API", record->apiVersion + (apiOlder ? kOlder : ""));
    // The empty case has to be told apart inside driverOlder, because an empty version sets that
    // flag too. The firmware above is tested for emptiness alone, as it is not compared with
    // kOwnVersion.
    addChild(info, NODE_INFO, "ORVAN DRV",
             !driverOlder                    ? record->driverVersion
             : record->driverVersion.empty() ? std::string(kUnknown)
                                             : record->driverVersion + kOlder);
    addChild(info, NODE_INFO, "IP Version", "IPv4");
    addChild(info, NODE_INFO, "IP Mode", m_ipMode);
    addChild(info, NODE_INFO, "IP Address", record->address);
    addChild(info, NODE_INFO, "Net Mask", record->netMask);
    addChild(info, NODE_INFO, "Access State", record->occupied ? "Occupied" : "Free");
    return root->getChildCount();
}

// The node is filled before it joins the tree, so on failure the unique_ptr deletes it and the
// root stays unchanged. On success release hands the raw pointer to root->children.
int SystemModel::addNodeSummaryEnclosure(RootNode* root, int index, ORVANNode* record)
{
    if (!root || !record)
        return kMissingInput;
    auto enclosure = std::make_unique<EnclosureNode>(root->systemKind);
    const int result = fillNodeSummaryEnclosure(enclosure.get(), index, record);
    if (result != 0)
        return result;
    enclosure->parent = root;
    root->children.push_back(enclosure.release());
    return 0;
}

// Shows an enclosure from the record's names and serial numbers alone, without property documents.
int SystemModel::fillNodeSummaryEnclosure(EnclosureNode* node, int index, ORVANNode* record)
{
    if (!node || !record)
        return kMissingInput;
    node->simulated = record->simulation ? 1 : 0;
    node->position = index;
    node->number = index;
    node->lines.clear();
    // An index beyond the record is not an error: the enclosure keeps its number and gets no name
    // or slots.
    if (index < 0 || static_cast<size_t>(index) >= record->enclosures.size())
        return 0;
    const NodeEnclosureInfo& entry = record->enclosures[static_cast<size_t>(index)];
    node->lines = {entry.enclosureName};
    node->userSlotCount = entry.slotCount;
    node->serialNumber = entry.serialNumber;
    addChild(node, NODE_DETAIL, "SerialNumber", entry.serialNumber);
    // Slots are shown from 1 while the board list starts at 0, so "Slot 3" reads boards[2]. A
    // slotCount of 0 or -1 gives no slots.
    for (int32_t n = 1; n <= entry.slotCount; ++n) {
        ModelNode* slot = addChild(node, NODE_SUMMARY_SLOT, "Slot " + std::to_string(n));
        slot->number = n;
        const size_t position = static_cast<size_t>(n - 1);
        // The board list may be shorter than the slot count; slots past its end, like those
        // without a board name, are shown as empty.
        if (position < entry.boards.size() && !entry.boards[position].boardName.empty()) {
            slot->lines = {entry.boards[position].boardName};
            addChild(slot, NODE_DETAIL, "SerialNumber", entry.boards[position].boardSerial);
        } else {
            slot->lines = {"Empty"};
        }
    }
    return 0;
}

} // namespace v2e
