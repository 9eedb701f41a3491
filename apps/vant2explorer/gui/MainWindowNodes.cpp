// The main window's remote systems: the node-event loop on the window's own
// thread, which turns the network client's events into queued signals; the
// node-list entries the GUI thread keeps for them, one record per entry;
// the choice of an entry, which binds the system model to that node and
// shows its tree; and the node actions of the hardware tree.

#include "MainWindow.h"

#include "NodeListDelegate.h"
#include "SystemModel.h"
#include "ui_MainWindow.h"

#include "uni_time.h"

#include <QListWidgetItem>
#include <QSignalBlocker>
#include <QTreeView>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The wake-up event of the node-event loop.
constexpr uint32_t kWakeUpEvent = 0xFFFFFFFF;
// The most events the loop takes at once.
constexpr size_t kEventBatch = 256;

constexpr int kEntryRecordRole = Qt::UserRole;
constexpr int kStatusBlack = Qt::black;
constexpr int kStatusRed = Qt::red;

// A node claimed from the client for the time of a scope: every claim is
// handed back, whichever way the scope is left.
class ClaimedNode {
public:
    ClaimedNode(ExplorerNetClient* client, uint32_t id) : m_node(client ? client->claimNode(id) : nullptr) {}
    ~ClaimedNode()
    {
        if (m_node)
            m_node->unclaim();
    }
    ClaimedNode(const ClaimedNode&) = delete;
    ClaimedNode& operator=(const ClaimedNode&) = delete;

    // The node's disconnect hands the claim back itself; the node is not
    // touched after it (the client may free a node that is idle and gone).
    void disconnect()
    {
        if (m_node)
            m_node->disconnect();
        m_node = nullptr;
    }

    // Someone else ended the claim (the system model, once it connected
    // the node): the guard forgets the node without an unclaim.
    void handedOver() { m_node = nullptr; }

    orvanet_api::ORVANetClientNode* get() const { return m_node; }
    orvanet_api::ORVANetClientNode* operator->() const { return m_node; }
    explicit operator bool() const { return m_node != nullptr; }

private:
    orvanet_api::ORVANetClientNode* m_node;
};

ORVANNode* recordOf(const QListWidgetItem* entry)
{
    return entry ? entry->data(kEntryRecordRole).value<ORVANNode*>() : nullptr;
}

// The record's copy of a claimed node.
void fillRecord(orvanet_api::ORVANetClientNode* node, ORVANNode* record)
{
    record->address = node->getAddress();
    record->netMask = node->getNetMask();
    record->syncState = static_cast<int32_t>(node->getSyncState());
    record->simulation = node->isSimulation();
    record->occupied = node->getState() == orvanet_api::ORVANetClientNode::kStateOccupied;
    record->name = node->getName();
    record->apiVersion = node->getApiVersion();
    record->driverVersion = node->getDriverVersion();
    record->serverVersion = node->getServerVersion();
    record->firmwareVersion = node->getFirmwareVersion();
    record->nodeState = node->getState();

    const int enclosures = std::max(node->getEnclosureCount(), 0);
    record->enclosures.resize(static_cast<size_t>(enclosures));
    for (int i = 0; i < enclosures; ++i) {
        NodeEnclosureInfo& enclosure = record->enclosures[static_cast<size_t>(i)];
        enclosure.clear();
        const auto index = static_cast<uint32_t>(i);
        enclosure.serialNumber = node->getEnclosureSerial(index);
        enclosure.enclosureName = node->getEnclosureName(index);
        enclosure.slotCount = static_cast<int32_t>(node->getEnclosureSlotCount(index));
        enclosure.boards.resize(static_cast<size_t>(std::max(enclosure.slotCount, 0)));
        for (NodeBoardInfo& board : enclosure.boards)
            board.clear();
    }
    const int boards = std::max(node->getBoardCount(), 0);
    for (int i = 0; i < boards; ++i) {
        const orvanet_api::ORVANetBoardInfo* board = node->getBoard(static_cast<uint32_t>(i));
        if (!board || board->enclosureIndex >= record->enclosures.size())
            continue;
        NodeEnclosureInfo& enclosure = record->enclosures[board->enclosureIndex];
        if (board->slotIndex >= enclosure.boards.size())
            continue;
        NodeBoardInfo& slot = enclosure.boards[board->slotIndex];
        slot.boardName = board->boardName;
        slot.boardSerial = board->boardSerial;
        slot.firmware = board->boardFirmware;
    }
}

} // namespace

void MainWindow::connectNodeEvents()
{
    qRegisterMetaType<ORVANNode*>("ORVANNode*");
    qRegisterMetaType<uint32_t>("uint32");
    qRegisterMetaType<orvanet_api::ORVANetSyncState>("orvanet_api::ORVANetSyncState");
    qRegisterMetaType<ModelNodePtr>("ModelNodePtr");
    connect(this, &MainWindow::ctrlNodeAdded, this, &MainWindow::onEventNodeAdded, Qt::QueuedConnection);
    connect(this, &MainWindow::ctrlNodeRemoved, this, &MainWindow::onEventNodeRemoved, Qt::QueuedConnection);
    connect(this, &MainWindow::ctrlNodeSyncChanged, this, &MainWindow::onEventNodeSyncChanged,
            Qt::QueuedConnection);
    connect(this, &MainWindow::ctrlNodeUpdated, this, &MainWindow::onEventNodeUpdated, Qt::QueuedConnection);
    connect(ui->m_nodelist, &QListWidget::clicked, this, &MainWindow::hdl_SysViewClicked);
    connect(ui->m_Tree_HardwareView, &QTreeView::doubleClicked, this, &MainWindow::dblClickedNodeInfo);
}

void MainWindow::run()
{
    struct Event {
        uint32_t id;
        uint32_t nodeId;
    };
    std::vector<Event> batch;
    // Nodes whose record this batch has filled already.
    std::vector<uint32_t> filled;
    // The stop flag is cleared before the thread starts (initialize): a
    // stop asked before this loop first runs must not be forgotten.
    for (;;) {
        // The first event is waited for; what is queued behind it by then is
        // taken with it.
        batch.clear();
        uint32_t timeout = uni::EventQueue::INFINITE;
        while (batch.size() < kEventBatch) {
            uint32_t id = 0;
            uint32_t length = 0;
            if (m_eventQueue->wait(id, length, timeout) < 0)
                break;
            uint8_t payload[32] = {};
            if (length > 0)
                m_eventQueue->read(payload, std::min<uint32_t>(length, sizeof payload));
            // The client posts under its list lock: the event is finished
            // before a node is looked up.
            m_eventQueue->done();
            uint32_t nodeId = 0;
            std::memcpy(&nodeId, payload, sizeof nodeId);
            batch.push_back({id, nodeId});
            timeout = 0;
        }
        // Only a failed wait for the first event leaves the batch empty.
        if (batch.empty())
            break;

        filled.clear();
        for (const Event& event : batch) {
            const uint32_t nodeId = event.nodeId;
            if (event.id == orvanet_api::EVENT_GOV_NODE_ADDED || event.id == orvanet_api::EVENT_GOV_NODE_DISCOVERED) {
                // A record is filled from the node as it is now, after every
                // event of the batch was posted: a later announcement of a
                // node already filled in this batch has nothing to add.
                if (std::find(filled.begin(), filled.end(), nodeId) != filled.end())
                    continue;
                std::lock_guard<std::mutex> lock(m_clientLock);
                const ClaimedNode node(m_client.get(), nodeId);
                if (node) {
                    auto* record = new ORVANNode();
                    record->clear();
                    record->nodeId = nodeId;
                    // The node stays claimed once for the whole fill.
                    fillRecord(node.get(), record);
                    filled.push_back(nodeId);
                    {
                        std::lock_guard<std::mutex> flight(m_inFlightLock);
                        m_inFlight.push_back(record);
                        ++m_inFlightOfNode[nodeId];
                    }
                    emit ctrlNodeAdded(record);
                }
            } else if (event.id == orvanet_api::EVENT_GOV_NODE_REMOVED ||
                       event.id == orvanet_api::EVENT_GOV_NODE_TAINTED) {
                // The id may come back with another node.
                filled.erase(std::remove(filled.begin(), filled.end(), nodeId), filled.end());
                emit ctrlNodeRemoved(nodeId);
            } else if (event.id == orvanet_api::EVENT_GOV_NODE_SYNC_CHANGED) {
                std::lock_guard<std::mutex> lock(m_clientLock);
                const ClaimedNode node(m_client.get(), nodeId);
                if (node)
                    emit ctrlNodeSyncChanged(nodeId,
                                             static_cast<orvanet_api::ORVANetSyncState>(node->getSyncState()));
            }
            if (m_stopRequest)
                return;
        }
    }
}

void MainWindow::requestStop()
{
    m_stopRequest = true;
    m_eventQueue->post(kWakeUpEvent, nullptr, 0);
}

void MainWindow::updateNodeInfo(ORVANNode* record)
{
    const ClaimedNode node(m_client.get(), record->nodeId);
    if (node)
        fillRecord(node.get(), record);
}

QListWidgetItem* MainWindow::nodeEntry(uint32_t nodeId, int* row) const
{
    const auto found = m_entryOfNode.find(nodeId);
    if (found == m_entryOfNode.end())
        return nullptr;
    if (row)
        *row = ui->m_nodelist->row(found->second);
    return found->second;
}

void MainWindow::deleteEntry(QListWidgetItem* entry)
{
    ORVANNode* record = recordOf(entry);
    if (record) {
        m_entryOfNode.erase(record->nodeId);
        entry->setData(kEntryRecordRole, QVariant());
        delete record;
    }
    delete ui->m_nodelist->takeItem(ui->m_nodelist->row(entry));
}

bool MainWindow::takeInFlight(ORVANNode* record)
{
    std::lock_guard<std::mutex> flight(m_inFlightLock);
    // Queued signals arrive in the order emitted: the record is the front
    // one, so the search ends at once.
    const auto found = std::find(m_inFlight.begin(), m_inFlight.end(), record);
    if (!record || found == m_inFlight.end())
        return false;
    m_inFlight.erase(found);
    const auto count = m_inFlightOfNode.find(record->nodeId);
    if (count == m_inFlightOfNode.end())
        return false;
    if (--count->second > 0)
        return true;
    m_inFlightOfNode.erase(count);
    return false;
}

void MainWindow::onEventNodeAdded(ORVANNode* record)
{
    const bool superseded = takeInFlight(record);
    if (!record)
        return;
    // Queued signals arrive in order: when a newer record of a listed node
    // comes right behind, it does the refresh, so a burst of announcements
    // of one node ends with one refresh instead of one each. A new node's
    // first record always makes its entry, so that the entries keep the
    // order of the first announcements.
    if (superseded && nodeEntry(record->nodeId)) {
        delete record;
        return;
    }
    // The record was filled from the claimed node for this very event: the
    // entry is made from it, and the client is only asked whether the node
    // is still listed.
    if (!m_client || !m_client->knowsNode(record->nodeId)) {
        delete record;
        return;
    }

    const QString name = entryName(*record);
    const QString label = entryLabel(*record);
    QString status = label;
    int colour = kStatusBlack;
    if (record->nodeState == orvanet_api::ORVANetClientNode::kStateNew) {
        status = tr("Communication problem");
        colour = kStatusRed;
    }
    QString address = tr("IP:\t%1").arg(QString::fromStdString(record->address));
    if (record->simulation)
        address += tr("[SIM]");

    // A refresh: the new record takes the old one's place. The record role
    // is not drawn, so the views are not told of it; a drawn role is
    // written only when its value changes (an equal value changes
    // nothing), so a node announced again unchanged is neither laid out
    // nor painted again.
    QListWidgetItem* entry = nodeEntry(record->nodeId);
    const bool fresh = entry == nullptr;
    bool labelChanged = true;
    if (fresh) {
        entry = new NodeListEntry();
        entry->setData(kEntryRecordRole, QVariant::fromValue(record));
    } else {
        ORVANNode* old = recordOf(entry);
        labelChanged = !old || entryLabel(*old) != label;
        {
            const QSignalBlocker quiet(ui->m_nodelist->model());
            entry->setData(kEntryRecordRole, QVariant::fromValue(record));
        }
        delete old;
    }
    if (labelChanged)
        entry->setData(Qt::DecorationRole, entryIcon(label));
    // Names come from the network: the delegate draws them as plain text.
    entry->setData(Qt::DisplayRole, name);
    entry->setData(NODE_LIST_LINE2, status);
    entry->setData(NODE_LIST_LINE3, address);
    entry->setData(NODE_LIST_SELECTION, "unselected");
    entry->setData(NODE_LIST_SYNC_STATE, record->syncState);
    entry->setData(NODE_LIST_LINE2_COLOUR, colour);
    if (fresh) {
        ui->m_nodelist->addItem(entry);
        m_entryOfNode[record->nodeId] = entry;
    }
}

QString MainWindow::entryName(const ORVANNode& record)
{
    const QString name = QString::fromStdString(record.name);
    return name.isEmpty() ? QString("Remote System %1").arg(record.nodeId) : name;
}

QString MainWindow::entryLabel(const ORVANNode& record)
{
    const QString label =
        record.enclosures.empty() ? entryName(record) : QString::fromStdString(record.enclosures[0].enclosureName);
    return label.isEmpty() ? QString("Unknown enclosure") : label;
}

QIcon MainWindow::entryIcon(const QString& label)
{
    const auto known = m_entryIcons.find(label);
    if (known != m_entryIcons.end())
        return known->second;
    QPixmap picture;
    getEnclosurePixmap(label.toStdString(), m_enclosurePictures, picture);
    return m_entryIcons.emplace(label, NodeListDelegate::entryIcon(picture)).first->second;
}

void MainWindow::onEventNodeRemoved(uint32 id)
{
    int row = -1;
    QListWidgetItem* entry = nodeEntry(id, &row);
    if (!entry)
        return;
    if (row == ui->m_nodelist->currentRow())
        selectLocalSystem();
    deleteEntry(entry);
    if (m_currentNodeRow > ui->m_nodelist->currentRow())
        m_currentNodeRow = ui->m_nodelist->currentRow();
}

void MainWindow::onEventNodeSyncChanged(uint32 id, orvanet_api::ORVANetSyncState state)
{
    if (QListWidgetItem* entry = nodeEntry(id)) {
        recordOf(entry)->syncState = static_cast<int32_t>(state);
        entry->setData(NODE_LIST_SYNC_STATE, static_cast<int>(state));
    }
}

void MainWindow::onEventNodeUpdated(uint32 id, ModelNodePtr item)
{
    if (!item)
        return;
    QListWidgetItem* entry = nodeEntry(id);
    if (!entry)
        return;
    const std::string name = item->lines.empty() ? std::string() : item->lines[0];
    recordOf(entry)->name = name;
    entry->setData(Qt::DisplayRole, QString::fromStdString(name));
    selectNodeEntry(true);
}

void MainWindow::hdl_SysViewClicked() { selectNodeEntry(false); }

void MainWindow::selectLocalSystem()
{
    if (ui->m_nodelist->currentRow() == 0)
        return;
    if (ui->m_nodelist->count() > 0)
        ui->m_nodelist->item(0)->setData(NODE_LIST_SELECTION, "selected");
    ui->m_nodelist->setCurrentRow(0);
    ui->m_nodelist->setFocus();
    m_currentNodeRow = 0;
    disconnectChosenNode();
    resetNodeSelectionMarks();
    updateNodeActions(false);
    if (m_systemModel)
        m_systemModel->selectNode(nullptr, nullptr, 0);
    showLocalTree();
    m_selectedNode->valid = false;
}

void MainWindow::deleteEntryRecords()
{
    for (int i = 0; i < ui->m_nodelist->count(); ++i) {
        QListWidgetItem* entry = ui->m_nodelist->item(i);
        delete recordOf(entry);
        entry->setData(kEntryRecordRole, QVariant());
    }
    m_entryOfNode.clear();
    std::lock_guard<std::mutex> flight(m_inFlightLock);
    for (ORVANNode* record : m_inFlight)
        delete record;
    m_inFlight.clear();
    m_inFlightOfNode.clear();
}

void MainWindow::showLocalTree()
{
    ui->m_Tree_HardwareView->setModel(m_hardwareTreeModel);
    ui->m_Tree_HardwareView->expandToDepth(1);
}

int MainWindow::chosenNodeState()
{
    if (!m_selectedNode->valid)
        return -1;
    const ClaimedNode node(m_client.get(), m_selectedNode->nodeId);
    return node ? node->getState() : -1;
}

void MainWindow::disconnectChosenNode()
{
    if (!m_selectedNode->valid)
        return;
    ClaimedNode node(m_client.get(), m_selectedNode->nodeId);
    if (node && node->isConnected())
        node.disconnect();
}

void MainWindow::selectNodeEntry(bool force)
{
    const int row = ui->m_nodelist->currentRow();
    if (row < 0)
        return;
    if (!force && row == m_currentNodeRow)
        return;
    m_currentNodeRow = row;

    disconnectChosenNode();
    resetNodeSelectionMarks();

    if (m_localSystemReady && row == 0) {
        if (m_systemModel)
            m_systemModel->selectNode(nullptr, nullptr, 0);
        showLocalTree();
        m_selectedNode->valid = false;
        updateNodeActions(false);
        return;
    }

    QListWidgetItem* entry = ui->m_nodelist->item(row);
    ORVANNode* record = recordOf(entry);
    if (!record || !m_systemModel)
        return;
    entry->setCheckState(Qt::Checked);
    m_selectedNode->nodeId = record->nodeId;
    m_selectedNode->valid = true;
    {
        ClaimedNode node(m_client.get(), record->nodeId);
        if (!node)
            return;
        m_remoteTreeModel->clearRemoteTree(m_systemModel.get(), SYSTEM_REMOTE);
        m_systemModel->selectNode(node.get(), record, 1);
        // A connected node's claim was given back by the model; the model's
        // share of the node keeps it for the tree built below.
        if (m_systemModel->wrapper().isOpen())
            node.handedOver();
        m_systemModel->updateRemoteSystem(record);
        m_remoteTreeModel->setRootNode(m_systemModel.get(), SYSTEM_REMOTE);
        ui->m_Tree_HardwareView->setModel(m_remoteTreeModel);
        expandRemoteTree(ui->m_Tree_HardwareView, m_remoteTreeModel);
    }
    updateNodeActions(true);
}

void MainWindow::resetNodeSelectionMarks()
{
    const int current = ui->m_nodelist->currentRow();
    for (int i = 0; i < ui->m_nodelist->count(); ++i) {
        QListWidgetItem* entry = ui->m_nodelist->item(i);
        entry->setCheckState(Qt::Unchecked);
        entry->setData(NODE_LIST_SELECTION, i == current ? "selected" : "unselected");
    }
}

void MainWindow::updateNodeActions(bool remote)
{
    ui->action_AdditionalSelf_Test->setVisible(false);
    ui->action_AdditionalFirmware_Update->setVisible(false);
    ui->action_AdditionalBoardConfig->setVisible(false);
    if (remote) {
        if (m_selectedNode->valid) {
            const ClaimedNode node(m_client.get(), m_selectedNode->nodeId);
            if (node)
                ui->action_AdditionalNetProperties->setVisible(node->getState() ==
                                                               orvanet_api::ORVANetClientNode::kStateFree);
        }
        ui->menuOption->menuAction()->setEnabled(false);
        ui->menuDemo->menuAction()->setEnabled(false);
    } else {
        ui->action_AdditionalNetProperties->setVisible(false);
        ui->menuOption->menuAction()->setEnabled(true);
        ui->menuDemo->menuAction()->setEnabled(true);
    }
}

void MainWindow::removeRemoteNodeEntries()
{
    for (int i = ui->m_nodelist->count() - 1; i >= 0; --i) {
        QListWidgetItem* entry = ui->m_nodelist->item(i);
        ORVANNode* record = recordOf(entry);
        if (!record)
            continue;
        if (i == ui->m_nodelist->currentRow()) {
            ui->m_nodelist->setCurrentRow(0);
            ui->m_nodelist->setFocus();
            showLocalTree();
            // The node goes with its client: the model lets go of it too.
            if (m_systemModel)
                m_systemModel->selectNode(nullptr, nullptr, 0);
            m_selectedNode->valid = false;
            m_currentNodeRow = 0;
            updateNodeActions(false);
        }
        deleteEntry(entry);
    }
}

void MainWindow::expandRemoteTree(QTreeView* view, CTreeViewModel* model)
{
    const QModelIndex first = model->index(0, 0);
    if (!first.isValid())
        return;
    const QModelIndexList items =
        model->match(first, Qt::DisplayRole, "*", -1, Qt::MatchWildcard | Qt::MatchRecursive);
    for (const QModelIndex& index : items) {
        const QString name = index.data().toString();
        if (name.contains("Remote System") || (name.contains("Enclosure") && !name.contains("EnclosureInfo")))
            view->expand(index);
    }
}

void MainWindow::updateHwTreeModel()
{
    if (!m_systemModel)
        return;
    m_hardwareTreeModel->setRootNode(m_systemModel.get(), SYSTEM_LOCAL);
    m_remoteTreeModel->setRootNode(m_systemModel.get(), SYSTEM_REMOTE);
    ui->m_Tree_HardwareView->expandToDepth(1);
}

void MainWindow::dblClickedNodeInfo()
{
    ModelNode* item = demoNodeAt(ui->m_Tree_HardwareView->currentIndex());
    if (!item || item->systemKind == SYSTEM_DEMO)
        return;
    if (item->text == "Node Name")
        renameNode(item);
    else if (item->text == "IP Address" || item->text == "IP Version" || item->text == "IP Mode" ||
             item->text == "Net Mask")
        changeNodeIp(item);
}

void MainWindow::renameNode(ModelNode* item)
{
    if (!m_selectedNode->valid)
        return;
    ClaimedNode node(m_client.get(), m_selectedNode->nodeId);
    if (!node)
        return;
    const bool wasConnected = node->isConnected();
    std::string current;
    if (node->connect() == 0)
        current = node->getName();
    const std::string name = m_hwTools->askNodeName(this, item, m_systemModel.get(), current);
    if (name != current) {
        const int result = node->setName(name);
        if (result != 0) {
            showErrorInfo("Error Information", "Rename Net Node Failed.  [" + osalErrorToString(result) + "]    ",
                          this);
        } else if (item) {
            item->lines = {name};
            emit ctrlNodeUpdated(node->getNodeId(), item);
        }
    }
    if (!wasConnected)
        node.disconnect();
}

int MainWindow::changeNodeIp(ModelNode* item)
{
    const int result = m_hwTools->showRemoteSettingsDialog(this, item, m_systemModel.get()) ? 1 : 0;
    if (result != 1 || !m_selectedNode->valid)
        return result;
    ClaimedNode node(m_client.get(), m_selectedNode->nodeId);
    if (!node)
        return result;
    const uint32_t id = node->getNodeId();
    node.disconnect();
    emit ctrlNodeRemoved(id);
    return 0;
}

void MainWindow::reconnectAfterRestart()
{
    if (!m_selectedNode->valid)
        return;
    uint32_t id = 0;
    {
        ClaimedNode node(m_client.get(), m_selectedNode->nodeId);
        if (!node)
            return;
        id = node->getNodeId();
        node.disconnect();
    }
    uni::sleepMs(1000);
    selectLocalSystem();
    resetOrvaNetNodes();
    emit ctrlNodeRemoved(id);
}

std::string MainWindow::temperatureText(const std::string& reading)
{
    return reading.find("N.A.") != std::string::npos ? reading : reading + "degC";
}

void MainWindow::updateTemperatures(ModelNode* item)
{
    const SlotNode* slot = nullptr;
    for (const ModelNode* node = item; node && !slot; node = node->parent)
        slot = dynamic_cast<const SlotNode*>(node);
    if (!slot || !m_systemModel)
        return;
    std::string base, connector;
    m_systemModel->getBoardTemperatures(slot, base, connector);

    QTreeView* view = ui->m_Tree_HardwareView;
    auto* treeModel = static_cast<CTreeViewModel*>(view->model());
    QModelIndex index = view->currentIndex();
    ModelNode* current = demoNodeAt(index);
    if (!current)
        return;
    const auto setValue = [&](const QModelIndex& at, ModelNode* node, const std::string& text) {
        node->lines = {temperatureText(text)};
        treeModel->updateNode(at, node);
    };
    const bool baseFirst = current->text.find("BaseBoard") != std::string::npos;
    const bool conFirst = !baseFirst && current->text.find("ConPanel ") != std::string::npos;
    if (baseFirst || conFirst) {
        setValue(index, current, baseFirst ? base : connector);
        const QModelIndex other = index.sibling(index.row() + (baseFirst ? 1 : -1), 0);
        view->selectionModel()->setCurrentIndex(other, QItemSelectionModel::NoUpdate);
        ModelNode* next = demoNodeAt(other);
        if (next && next->text.find(baseFirst ? "ConPanel " : "BaseBoard") != std::string::npos)
            setValue(other, next, baseFirst ? connector : base);
    }
    if (current->systemKind == SYSTEM_LOCAL || current->systemKind == SYSTEM_REMOTE)
        view->repaint();
}
