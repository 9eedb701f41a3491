#pragma once
// The explorer's only top-level window: the form with its two tabs, the
// menus and the tool bar; the system model behind it with the start of the
// local system, the network client with its node-event thread, the
// settings in the platform's store, and the close with its save question.

#include "DialogSettings.h"
#include "ExplorerNetClient.h"
#include "MiscUtils.h"
#include "ModelNode.h"
#include "ModelPickerItem.h"
#include "OrvanNode.h"
#include "TreeViewModel.h"

#include "ORVANetIfClientNode.h"
#include "uni_event_queue.h"
#include "uni_netif.h"
#include "uni_noncopyable.h"
#include "uni_thread.h"

#include <QIcon>
#include <QMainWindow>
#include <QPixmap>
#include <QSettings>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CListViewModel;
class QCloseEvent;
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

// The device API's logger settings as the logging dialog edits them.
struct PendingLoggerSettings {
    std::string cmdLogFile;
    std::string logLevel;
    std::string logType;
    std::string logAppend;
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
    PendingLoggerSettings& pendingLoggerSettings() { return m_pendingLoggerSettings; }
    // Whether initialize installs and the destructor removes the crash monitor.
    void setCrashReporting(bool enabled) { m_crashReporting = enabled; }

    // Where the window's network clients come from (the package's client
    // unless a test gives its own); used from the next resetOrvaNetNodes on.
    void setNetClientFactory(NetClientFactory factory) { m_clientFactory = std::move(factory); }
    ExplorerNetClient* netClient() const { return m_client.get(); }
    // The record the window's client was made with last.
    const NetClientConfig& netClientConfig() const { return m_clientConfig; }

    // Logged at the end of initialize.
    static constexpr const char* kStartedLogLine = "Main window initialized";

signals:
    void ctrlNodeAdded(ORVANNode* node);
    void ctrlNodeRemoved(uint32 id);
    void ctrlNodeSyncChanged(uint32 id, orvanet_api::ORVANetSyncState state);
    void ctrlNodeUpdated(uint32 id, ModelNodePtr item);

public slots:
    void resetOrvaNetNodes();

    // The demo editor: the configuration, the demo files, the picker and
    // the "Demo System" tree.
    void hdl_SaveConfiguration();
    void hdl_LoadDemo();
    void hdl_SaveDemo();
    void hdl_SaveSystem();
    void hdl_ImportSystem();
    void hdl_DemoTreeClicked();
    void hdl_FilterSelectionChanged();
    void hdl_ListSelectionChanged();
    void hdl_ListDoubleClicked();
    void hdl_ButtonClicked_Add();
    void hdl_ButtonClicked_Remove();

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
    bool m_configurationChanged = false;
    bool m_manualInterfaceChosen = false;
    PendingLoggerSettings m_pendingLoggerSettings;
    int m_currentNodeRow = -1;
    bool m_localSystemReady = false;
    bool m_crashReporting = true;

    FileDialog m_fileDialog;
    NetClientFactory m_clientFactory;
    NetClientConfig m_clientConfig;
};
