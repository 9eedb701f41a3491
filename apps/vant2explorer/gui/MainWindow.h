#pragma once
// The explorer's only top-level window: the form with its two tabs, the
// menus and the tool bar; the system model behind it with the start of the
// local system, the network client with its node-event thread, the
// settings in the platform's store, and the close with its save question.

#include "CEEprom.h"
#include "CHwTools.h"
#include "DialogLogging.h"
#include "DialogSettings.h"
#include "ExplorerNetClient.h"
#include "MiscUtils.h"
#include "ModelNode.h"
#include "ModelPickerItem.h"
#include "OrvanNode.h"
#include "SystemXmlParser.h"
#include "TreeViewModel.h"

#include "ORVANetIfClientNode.h"
#include "uni_event_queue.h"
#include "uni_netif.h"
#include "uni_noncopyable.h"
#include "uni_thread.h"

#include <QIcon>
#include <QMainWindow>
#include <QPixmap>
#include <QPoint>
#include <QSettings>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

class CListViewModel;
class QListWidgetItem;
class QAction;
class QCloseEvent;
class QMenu;
class QTreeView;
class Ui_MainWindow;
class MainWindow;

namespace v2e {
class SystemModel;
}

using ModelNodePtr = ModelNode*;
using uint32 = uint32_t;

// The remote node chosen in the node list.
struct SelectedNode {
    ExplorerNetClient* client = nullptr;  // the window's client, not owned
    bool valid = false;
    uint32_t nodeId = 0;
};

// Receives the machine's address changes; the window does nothing on them.
class DefaultNetIfNotificationHandler : public uni::IfNetIfNotifications {
public:
    explicit DefaultNetIfNotificationHandler(MainWindow* window) : m_window(window) {}
    void notify(uint32_t, int32_t) override {}

private:
    MainWindow* m_window;
};

class MainWindow : public QMainWindow, public CMiscUtils, public uni::Thread {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Starts the system behind the window; true when the event loop is to
    // run, false when the program is to end (no device API library).
    bool initialize();

    // The demo tree while the "Demo" tab is current, else the hardware tree.
    QTreeView* currentTreeView() const;

    bool isExtendedFeaturesEnabled();
    void restoreWindowState();
    void saveWindowState();
    void loadSettings();
    void saveSettings();
    void adjustNodeListWidth();
    void loadPendingLoggerSettings();
    bool hasUnsavedLoggerSettings() const;

    const Ui_MainWindow* form() const { return ui; }
    const NetIfSettings& netIfSettings() const { return m_netIfSettings; }
    void setNetIfSettings(const NetIfSettings& settings) { m_netIfSettings = settings; }
    std::shared_ptr<v2e::SystemModel> systemModel() const { return m_systemModel; }
    bool isLocalSystemReady() const { return m_localSystemReady; }
    bool isConfigurationChanged() const { return m_configurationChanged; }
    void setConfigurationChanged(bool changed) { m_configurationChanged = changed; }
    LoggingSettings& pendingLoggerSettings() { return m_pendingLoggerSettings; }
    // Whether initialize installs and the destructor removes the crash monitor.
    void setCrashReporting(bool enabled) { m_crashReporting = enabled; }

    // Where the window's network clients come from (the package's client
    // unless a test gives its own); used from the next resetOrvaNetNodes on.
    void setNetClientFactory(NetClientFactory factory) { m_clientFactory = std::move(factory); }
    ExplorerNetClient* netClient() const { return m_client.get(); }
    // The record the window's client was made with last.
    const NetClientConfig& netClientConfig() const { return m_clientConfig; }

    // Shows a context menu at a screen position and answers the entry
    // chosen (null: none). Tests give their own to read and pick entries.
    using MenuRunner = std::function<QAction*(QMenu& menu, const QPoint& screenPos)>;
    void setMenuRunner(MenuRunner runner) { m_menuRunner = std::move(runner); }
    // The tool objects the menus call; tests give recording ones.
    void setTools(std::unique_ptr<CHwTools> tools) { m_hwTools = std::move(tools); }
    CHwTools& hwTools() const { return *m_hwTools; }

    // Remote systems in the node list (entry 0 is the local system).
    // Fills a cleared record from the client's node of its id.
    void updateNodeInfo(ORVANNode* record);
    // Applies the current row of the node list; force also when the row is
    // the one applied last.
    void selectNodeEntry(bool force);
    void resetNodeSelectionMarks();
    void updateNodeActions(bool remote);
    // Leaves only the local entry; a chosen remote system gives way to the
    // local one first.
    void removeRemoteNodeEntries();
    void expandRemoteTree(QTreeView* view, CTreeViewModel* model);
    void renameNode(ModelNode* item);
    // 0 when a new address was sent (the entry goes until the node comes
    // back), else the dialog's answer.
    int changeNodeIp(ModelNode* item);
    void reconnectAfterRestart();
    void updateTemperatures(ModelNode* item);
    // A temperature reading as the tree shows it: with "degC", unless the
    // board has none ("N.A.").
    static std::string temperatureText(const std::string& reading);
    // Back to the local system, the remote one let go.
    void selectLocalSystem();
    // The remote node chosen in the list (valid false: the local system).
    const SelectedNode& selectedNode() const { return *m_selectedNode; }

    // "Show system report": the "System Overview" of the node's system
    // (local or demo root; any other system shows nothing), extended with
    // Shift held.
    void showSystemReport(ModelNode* node);
    // "Save system report to file" of the node's system, in the full
    // layout with Shift held.
    void saveSystemReportToFile(ModelNode* node);

    // The report package worker: the archive of every regular file below
    // the device API's configuration folder into a new file in a private
    // temporary folder (0700) of its own. result: 0, 8 (not created) or 9
    // (no file); tempName is set once the folder is made; walkError when
    // the folder could not be walked. Closes progress.
    static void buildReportPackage(const std::string& root, CInProgress* progress, int* result,
                                   std::string* tempName, bool* walkError);
    // Removes the package buildReportPackage made, and its private folder.
    static void removeReportPackage(const std::string& temp);
    // The relative names ("/" between folders) of the regular files below
    // root in walk order; false, with the list empty, when the walk failed.
    static bool collectPackageFiles(const std::string& root, std::vector<std::string>& files);

    // The rows of "Software Versions": the explorer's own, then the model's.
    std::vector<v2e::VersionInfo> softwareVersionRows() const;
    // The explorer's row of them.
    static v2e::VersionInfo ownVersionRow();
    // The about box's title line and body.
    QString aboutTitle() const;
    QString aboutText() const;

    // The "Node Options" chooser: 0 nothing, 1 rename, 2 reboot the system,
    // 3 restart the server, 4 change the IP configuration.
    using NodeOptionsChooser = std::function<int(QWidget* parent)>;
    void setNodeOptionsChooser(NodeOptionsChooser chooser) { m_nodeOptions = std::move(chooser); }
    bool isManualInterfaceChosen() const { return m_manualInterfaceChosen; }

    // Logged at the end of initialize.
    static constexpr const char* kStartedLogLine = "Main window initialized";

signals:
    void ctrlNodeAdded(ORVANNode* meas_node);
    void ctrlNodeRemoved(uint32 node_id);
    void ctrlNodeSyncChanged(uint32 node_id, orvanet_api::ORVANetSyncState state);
    void ctrlNodeUpdated(uint32 node_id, ModelNodePtr pItem);

    // In the order of the window's slot table, which connections by
    // signature text and the conformance test rely on.
public slots:
    void updateHwTreeModel();
    void onEventNodeAdded(ORVANNode* meas_node);
    void onEventNodeRemoved(uint32 node_id);
    void onEventNodeSyncChanged(uint32 node_id, orvanet_api::ORVANetSyncState state);
    void onEventNodeUpdated(uint32 node_id, ModelNodePtr pItem);
    // The window's close handling, as when the window is closed.
    void quit(QCloseEvent* ev);
    void hdl_TabSelected();
    void hdl_SysViewClicked();
    void hdl_DemoTreeClicked();
    void hdl_HWTreeClicked();
    void hdl_Add_FirmwareUpdate();
    void hdl_Add_NetProperties();
    void hdl_Add_SelfTest();
    void hdl_Add_BoardConfig();
    void dblClickedNodeInfo();
    void hdl_FilterSelectionChanged();
    void hdl_ListSelectionChanged();
    void hdl_ListDoubleClicked();
    void hdl_ButtonClicked_Add();
    void hdl_ButtonClicked_Remove();
    void hdl_SaveConfiguration();
    void hdl_SaveDemo();
    void hdl_LoadDemo();
    void hdl_SaveSystem();
    void hdl_ImportSystem();
    void hdl_FileQuit();
    void hdl_HelpAbout();
    void hdl_HelpAboutQt();
    void hdl_HelpVersions();
    void hdl_HardwareLogging();
    void hdl_HardwareSettings();
    void resetOrvaNetNodes();
    void hdl_SysViewContextMenu(QPoint pos);
    void hdl_TreeContextMenu(QPoint pos);
    void hdl_ButtonClicked_Collect();

public:
    // Asks for a demo file: the title, the start folder and whether the
    // file is to be written; "" when cancelled. Tests give their own.
    using FileDialog = std::function<QString(const QString& title, const QString& folder, bool save)>;
    void setFileDialog(FileDialog dialog) { m_fileDialog = std::move(dialog); }

    void refillFilterCombo();
    void refillPickerList();
    bool matchesSystemFilter(const ModelPickerItem* item) const;
    void updateSystemItemButtons();
    void storeLoggingSettings();
    // After a save: when it kept the user's file that had failed the check
    // at start as "<name>.bak", says so in the status bar and a message box
    // and answers true.
    bool reportReplacedConfiguration();
    void clearDemoRoots();
    void updateCurrentChannelModuleItem();
    void showEnclosurePicture(const std::string& typeName);
    int demoSystemKind() const { return m_editorTreeKind; }
    int demoNodeKind() const { return m_listingKind; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // The node-event loop: takes the events the client posts until the
    // stop request.
    void run() override;
    void requestStop() override;

private:
    // The demo editor's worker bodies: one model call on a worker thread,
    // the result stored, the box closed by a queued call.
    void workerAddEnclosure(CInProgress* progress, int* result, RootNode* root, const EnclosureListItem* item,
                            EnclosureNode** enclosure);
    void workerChangeEnclosure(CInProgress* progress, int* result, EnclosureNode* enclosure,
                               const EnclosureListItem* item);
    void workerAddBoard(CInProgress* progress, int* result, SlotNode* slot, const BoardListItem* item);
    void workerRemoveBoard(CInProgress* progress, int* result, SlotNode* slot);
    void workerRemoveEnclosure(CInProgress* progress, int* result, RootNode* root, int index);
    void workerImportSystem(CInProgress* progress, int* result);
    void workerLoadDemo(std::string path, CInProgress* progress, int* result);
    // Runs one worker body behind the progress box titled "System".
    int runDemoWorker(const QString& message, const std::function<void(CInProgress*, int*)>& body);
    // The demo tree after a load or an import: the tree anew, or emptied on
    // a failure; the editor on the first item.
    void followLoadedDemo(int result);
    // Asks for a file to write and saves a system there with the operation.
    void saveDemoFile(int (v2e::SystemModel::*save)(const std::string&));
    ModelNode* demoNodeAt(const QModelIndex& index) const;
    void connectDemoEditor();

    // The entries of the tree context menu for node and the Shift state;
    // the chosen one's operation runs on node.
    void runTreeMenuChoice(QAction* chosen, ModelNode* node, bool shift);
    QAction* runMenu(QMenu& menu, const QPoint& screenPos);

    void connectNodeEvents();
    void connectMenus();
    // The state of the chosen remote node (claimed and handed back), -1
    // when none is chosen or the client no longer knows it.
    int chosenNodeState();
    bool chosenNodeOccupied();
    void showContextToolActions(const ModelNode& node);
    ModelNode* remoteTreeTop() const;
    // The hardware tree's current item for a tool action: an enclosure
    // (unless boardOnly) or a board in a slot, of real hardware.
    ModelNode* toolActionNode(bool boardOnly) const;
    QListWidgetItem* nodeEntry(uint32_t nodeId, int* row = nullptr) const;
    // Takes the entry out of the list and frees it with its record.
    void deleteEntry(QListWidgetItem* entry);
    // The record has arrived: true when a newer record of the same node
    // was emitted after it.
    bool takeInFlight(ORVANNode* record);
    void deleteEntryRecords();
    void showLocalTree();
    // The icon of an entry's enclosure label (or of the local enclosure's
    // name), made once per label: the picture fitted beside the text.
    QIcon entryIcon(const QString& label);
    // A remote entry's name ("Remote System <id>" for an empty one) and its
    // enclosure label (the first enclosure's name, else the name, else
    // "Unknown enclosure").
    static QString entryName(const ORVANNode& record);
    static QString entryLabel(const ORVANNode& record);
    void disconnectChosenNode();

    void addLocalSystemEntry();
    QString localEnclosureName();
    void stopNetClient();

    Ui_MainWindow* ui;
    QSettings m_settings;
    std::shared_ptr<v2e::SystemModel> m_systemModel;
    NetIfSettings m_netIfSettings;
    std::unique_ptr<DefaultNetworkInterfacesDataSource> m_interfaceSource;
    std::shared_ptr<DefaultNetIfNotificationHandler> m_netIfHandler;
    std::unique_ptr<uni::NetIfMonitor> m_netIfMonitor;
    std::unique_ptr<SelectedNode> m_selectedNode;
    std::unique_ptr<ExplorerNetClient> m_client;
    std::unique_ptr<uni::EventQueue> m_eventQueue;
    CTreeViewModel* m_demoTreeModel = nullptr;
    CTreeViewModel* m_hardwareTreeModel = nullptr;
    CListViewModel* m_systemItemsModel = nullptr;
    CTreeViewModel* m_remoteTreeModel = nullptr;
    std::array<QIcon, kTreeIconCount> m_treeIcons;
    EnclosurePictures m_enclosurePictures;
    int m_editorTreeKind = 2;
    int m_listingKind = 2;
    std::atomic<bool> m_stopRequest{false};
    // Held by the node-event thread while it reads the client and by the
    // GUI thread while it replaces the client.
    std::mutex m_clientLock;
    // Records emitted but not yet taken by an entry: freed with the window
    // when their queued signal never arrives.
    std::mutex m_inFlightLock;
    // In the order emitted, which is the order they arrive in.
    std::deque<ORVANNode*> m_inFlight;
    // How many of them each node has.
    std::map<uint32_t, int> m_inFlightOfNode;
    std::map<QString, QIcon> m_entryIcons;
    // The entry of each remote node in the list, by node id.
    std::map<uint32_t, QListWidgetItem*> m_entryOfNode;
    bool m_configurationChanged = false;
    bool m_manualInterfaceChosen = false;
    LoggingSettings m_pendingLoggerSettings;
    int m_currentNodeRow = -1;
    bool m_localSystemReady = false;
    bool m_crashReporting = true;

    FileDialog m_fileDialog;
    MenuRunner m_menuRunner;
    NodeOptionsChooser m_nodeOptions;
    NetClientFactory m_clientFactory;
    NetClientConfig m_clientConfig;
    std::unique_ptr<CHwTools> m_hwTools;
    std::unique_ptr<CEEprom> m_eeprom;
};
