/*
 * Builds the main window, starts what feeds it and takes it down again. The constructor makes
 * widgets, models and settings; initialize() then creates the system model, starts the local
 * system on a worker thread, fills the trees and starts the network client and the window's own
 * event thread. The client posts node events into m_eventQueue, so the queue has to outlive it.
 * m_systemModel is null until initialize(), which is why several methods test it. Closing settles
 * unsaved edits first, then stores the window state and settings and quits.
 */
#include "MainWindow.h"

#include "CNetActionsDialog.h"
#include "InProgress.h"
#include "ListViewModel.h"
#include "MessageDialogs.h"
#include "NodeListDelegate.h"
#include "SystemModel.h"
#include "ui_MainWindow.h"

#include "crash_monitor.h"
#include "uni_log.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QListWidgetItem>
#include <QScreen>

#include <boost/thread/thread.hpp>

#include <arpa/inet.h>

#include <filesystem>

UNI_LOG_CHANNEL_LOGGER(VANT2EXPLORER)

namespace {

// The position in this table becomes the position in m_treeIcons, which the tree models get as a
// bare pointer. Moving an entry therefore changes the icon that a given number shows.
constexpr const char* kTreeIconResources[24] = {
    ":/tree_icons/res/icon_blank.png",       ":/tree_icons/res/icon_system.png",
    ":/tree_icons/res/icon_system.png",      ":/tree_icons/res/icon_enclosure.png",
    ":/tree_icons/res/icon_slot_empty.png",  ":/tree_icons/res/icon_slot_full.png",
    ":/tree_icons/res/icon_property.png",    ":/tree_icons/res/network.png",
    ":/tree_icons/res/temperature.png",      ":/enc_icons/res/enclosure_R4.png",
    ":/enc_icons/res/enclosure_T4s.png",     ":/enc_icons/res/enclosure_K4.png",
    ":/enc_icons/res/enclosure_K4s.png",     ":/enc_icons/res/enclosure_R7.png",
    ":/enc_icons/res/enclosure_T7s.png",     ":/enc_icons/res/enclosure_K7s.png",
    ":/enc_icons/res/enclosure_R13.png",     ":/enc_icons/res/enclosure_T13s.png",
    ":/enc_icons/res/enclosure_K13.png",     ":/enc_icons/res/enclosure_T18.png",
    ":/enc_icons/res/enclosure_varograph.png", ":/enc_icons/res/enclosure_net.png",
    ":/tree_icons/res/dot.png",              ":/enc_icons/res/enclosure_PR7.png",
};

constexpr const char* kEnclosurePictureResources[kEnclosurePictureCount] = {
    ":/enc_icons/res/enclosure_blank.png",     ":/enc_icons/res/enclosure_R4.png",
    ":/enc_icons/res/enclosure_T4s.png",       ":/enc_icons/res/enclosure_K4.png",
    ":/enc_icons/res/enclosure_K4s.png",       ":/enc_icons/res/enclosure_R7.png",
    ":/enc_icons/res/enclosure_T7s.png",       ":/enc_icons/res/enclosure_K7s.png",
    ":/enc_icons/res/enclosure_R13.png",       ":/enc_icons/res/enclosure_T13s.png",
    ":/enc_icons/res/enclosure_K13.png",       ":/enc_icons/res/enclosure_T18.png",
    ":/enc_icons/res/enclosure_varograph.png", ":/enc_icons/res/enclosure_standard.png",
    ":/enc_icons/res/enclosure_net.png",       ":/icons/res/laptop.png",
    ":/enc_icons/res/enclosure_PR7.png",
};

// The wake-up event of the node-event loop.
constexpr uint32_t kWakeUpEvent = 0xFFFFFFFF;

constexpr const char* kUnsavedQuestion = "There are unsaved changes.\n\rDo you want to save the configuration?";

// The start worker: the local system's start-up, then the box closes.
void startWorker(v2e::SystemModel* model, CInProgress* progress, int* result)
{
    *result = model->initLocalSystem();
    // The box belongs to the GUI thread, so its close is queued. The result is written before
    // that, and initialize() reads it only after waiting for the worker.
    QMetaObject::invokeMethod(progress, "close", Qt::QueuedConnection);
}

QPoint centreOf(const QRect& rect)
{
    return {(rect.left() + rect.right()) / 2, (rect.top() + rect.bottom()) / 2};
}

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent),
      uni::Thread("VANT2Explorer"),
      ui(new Ui_MainWindow),
      m_settings("VANTELIS", "VANT2Explorer"),
      m_interfaceSource(std::make_unique<DefaultNetworkInterfacesDataSource>()),
      m_netIfMonitor(std::make_unique<uni::NetIfMonitor>()),
      m_selectedNode(std::make_unique<SelectedNode>()),
      m_eventQueue(std::make_unique<uni::EventQueue>()),
      m_clientFactory(defaultNetClientFactory()),
      m_hwTools(std::make_unique<CHwTools>()),
      m_eeprom(std::make_unique<CEEprom>())
{
    m_nodeOptions = [](QWidget* parent) {
        CNetActionsDialog dialog(parent);
        CHwTools::runCentred(dialog);
        return dialog.action();
    };
    ui->setupUi(this);
    setWindowIcon(QIcon(":/icons/res/vantelis-logo.ico"));
    setWindowTitle("VANT2Explorer");

    // Part of the other menus; they are shown for the nodes that offer them.
    ui->action_AdditionalNetProperties->setVisible(false);
    ui->action_AdditionalSelf_Test->setVisible(false);
    ui->action_AdditionalFirmware_Update->setVisible(false);
    ui->action_AdditionalBoardConfig->setVisible(false);

    for (size_t i = 0; i < std::size(kTreeIconResources); ++i)
        m_treeIcons[i].addPixmap(QPixmap(kTreeIconResources[i]), QIcon::Normal, QIcon::Off);
    QApplication::setApplicationName("VANT2Explorer");
    for (int i = 0; i < kEnclosurePictureCount; ++i)
        m_enclosurePictures[i] = QPixmap(kEnclosurePictureResources[i]);

    // The tree models read their icons from the window's own array, so they must not outlive it.
    // The destructor deletes all four models in its body, while the array still exists.
    m_demoTreeModel = new CTreeViewModel(m_treeIcons.data());
    m_hardwareTreeModel = new CTreeViewModel(m_treeIcons.data());
    m_systemItemsModel = new CListViewModel();
    m_remoteTreeModel = new CTreeViewModel(m_treeIcons.data());

    m_netIfHandler = std::make_shared<DefaultNetIfNotificationHandler>(this);
    m_netIfMonitor->setHandler(m_netIfHandler);

    restoreWindowState();
    loadSettings();
    adjustNodeListWidth();

    // The restored size stays; the window always opens centred on the
    // primary screen.
    move(0, 0);
    // Moves the frame by the distance between the two centres. An 800 x 600 frame at the origin
    // has its centre at (399, 299) and a 1920 x 1080 screen at (959, 539), so the window goes to
    // (560, 240). Without a primary screen it stays at the origin.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QPoint screenCentre = centreOf(screen->geometry());
        const QPoint ownCentre = centreOf(frameGeometry());
        move(frameGeometry().topLeft() + screenCentre - ownCentre);
    }

    ui->m_nodelist->setItemDelegate(new NodeListDelegate(ui->m_nodelist));

    ui->m_Tree_DemoView->setModel(m_demoTreeModel);
    ui->m_Tree_HardwareView->setModel(m_hardwareTreeModel);
    ui->m_List_SystemItems->setModel(m_systemItemsModel);
    // With the custom policy the views only emit a signal on a right click; the menus themselves
    // come from connected handlers.
    for (QTreeView* tree : {ui->m_Tree_DemoView, ui->m_Tree_HardwareView}) {
        tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        tree->header()->setStretchLastSection(false);
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
    }
    ui->m_nodelist->setContextMenuPolicy(Qt::CustomContextMenu);

    // The node list's, the trees' and the actions' handlers are connected
    // here as they are added to the window.
    connectDemoEditor();
    connectNodeEvents();
    connectMenus();

    // Comes last because the monitor's handler holds this window: by now the widgets, models and
    // connections exist.
    m_netIfMonitor->start();
}

MainWindow::~MainWindow()
{
    // The flag is set before the wake-up event is posted, so that a loop woken by it already finds
    // the request to stop. The monitor and the thread are stopped before the widgets are deleted.
    m_stopRequest = true;
    m_eventQueue->post(kWakeUpEvent, nullptr, 0);
    m_netIfMonitor->stop();
    uni::Thread::stop();
    deleteEntryRecords();
    delete ui;
    ui = nullptr;
    if (m_crashReporting)
        crash_monitor::uninstall();
    // The client's threads post into the event queue: the client goes
    // first, then the queue.
    stopNetClient();
    m_eventQueue.reset();
    delete m_demoTreeModel;
    delete m_hardwareTreeModel;
    delete m_systemItemsModel;
    delete m_remoteTreeModel;
}

// Returns false only when the device API library is missing. After the other start failures the
// window goes on without a local system, but still with its network client and event thread.
bool MainWindow::initialize()
{
    if (m_crashReporting)
        crash_monitor::install();
    m_systemModel = std::make_shared<v2e::SystemModel>(isExtendedFeaturesEnabled());

    CInProgress* progress = createProgress("System", "Initializing VANT2Explorer.", this, false);
    // The worker writes into this local variable, so the method must not leave before
    // waitForWorker has returned.
    int result = 0;
    auto* worker = new boost::thread(startWorker, m_systemModel.get(), progress, &result);
    waitForWorker(worker, progress);

    m_localSystemReady = true;
    if (result == v2e::MODEL_HARDWARE_IN_USE) {
        showResultMessage("Warning", result, this);
        m_localSystemReady = false;
    } else if (result == v2e::MODEL_API_NOT_LOADED) {
        // The message says that the program ends; it does.
        showResultMessage("Error", result, this);
        m_localSystemReady = false;
        UNI_LOG(VANT2EXPLORER, UNI_LOG_ERROR) << "The device API library was not found; the program ends";
        // Leaves before the network client and the event thread are started.
        return false;
    } else if (result > 0 && !m_systemModel->boardsOpened()) {
        // The driver start refused: the model holds no system to show.
        showResultMessage("Error", result, this);
        m_localSystemReady = false;
    }

    if (m_localSystemReady) {
        // Both trees look at the same system model, one at its demo system and one at its local
        // system.
        m_demoTreeModel->setRootNode(m_systemModel.get(), SYSTEM_DEMO);
        m_hardwareTreeModel->setRootNode(m_systemModel.get(), SYSTEM_LOCAL);
        ui->m_Tree_DemoView->expandToDepth(1);
        ui->m_Tree_HardwareView->expandToDepth(1);
        m_systemModel->loadListing(m_listingKind);
        loadPendingLoggerSettings();
        ui->m_MainTabWindow->setCurrentIndex(0);
        ui->m_MainStatus->showMessage(m_systemModel->getBoardCount() != 0 ? "Local ORVAN hardware found."
                                                                           : "Local system is in demo mode.");
        addLocalSystemEntry();
    }

    resetOrvaNetNodes();

    // Cleared before the thread starts, so that it does not begin with a stop request.
    m_stopRequest = false;
    uni::Thread::start();
    UNI_LOG(VANT2EXPLORER, UNI_LOG_INFO) << kStartedLogLine;
    return true;
}

QString MainWindow::localEnclosureName()
{
    std::string properties;
    if (m_systemModel->getEnclosureProperties(properties) == 0) {
        // Takes the text between the first pair of name tags; 6 is the length of the opening tag.
        // In "<Name>R7</Name>" the name begins at 6, the closing tag is found at 8, and the two
        // characters between them give "R7".
        const size_t open = properties.find("<Name>");
        if (open != std::string::npos) {
            const size_t begin = open + 6;
            const size_t close = properties.find("</Name>", begin);
            if (close != std::string::npos)
                return QString::fromStdString(properties.substr(begin, close - begin));
        }
    }
    // No document, or one without a name: the host itself.
    return "Host PC";
}

void MainWindow::addLocalSystemEntry()
{
    const QString name = localEnclosureName();
    auto* entry = new NodeListEntry();
    entry->setData(Qt::DecorationRole, entryIcon(name));
    entry->setData(Qt::DisplayRole, "Local System");
    entry->setData(NODE_LIST_LINE2, name);
    entry->setData(NODE_LIST_SELECTION, "selected");
    ui->m_nodelist->addItem(entry);
    // The new entry is the last row, so count - 1 makes it the current one.
    ui->m_nodelist->setCurrentRow(ui->m_nodelist->count() - 1);
    ui->m_nodelist->setFocus();
}

void MainWindow::stopNetClient()
{
    // The borrowed pointer is cleared before the client is destroyed, so that nothing finds a
    // dangling one through m_selectedNode. Calling this without a client does no harm, since each
    // step accepts that state.
    m_selectedNode->client = nullptr;
    m_selectedNode->valid = false;
    // The system model lets go of its chosen node before the client the
    // node calls into goes.
    if (m_systemModel && m_systemModel->selectedRemoteNode())
        m_systemModel->selectNode(nullptr, nullptr, 0);
    const std::lock_guard<std::mutex> lock(m_clientLock);
    m_client.reset();
}

void MainWindow::resetOrvaNetNodes()
{
    // The listed remote nodes belong to the old client, so their entries go before it does.
    removeRemoteNodeEntries();

    NetClientConfig config;
    // Mode 1 passes no address. In any other mode the client gets one pair: the address as text
    // and the netmask as a number in network byte order, as inet_addr returns it.
    const bool automatic = m_netIfSettings.mode == 1;
    config.mode = automatic ? 1 : 0;
    if (!automatic)
        config.addresses.emplace_back(m_netIfSettings.address.toStdString(),
                                      inet_addr(m_netIfSettings.netmask.toStdString().c_str()));
    config.basePort = 0;
    config.localNodes = 0;
    // Remote nodes are switched off only when the name is "Off" and the index is -1 together; an
    // interface that merely bears that name does not count.
    config.remoteNodes = m_netIfSettings.name == "Off" && m_netIfSettings.index == -1 ? 0 : 3;
    config.keepNodes = false;
    m_clientConfig = config;

    // The old client holds the data and log ports: it stops before the new
    // one listens on them.
    stopNetClient();
    {
        // Taken only after stopNetClient() has returned, because that method locks the same mutex
        // and a std::mutex cannot be locked twice by one thread.
        const std::lock_guard<std::mutex> lock(m_clientLock);
        m_client = m_clientFactory ? m_clientFactory(config) : nullptr;
    }
    // Null when there is no factory or it made no client. The window then runs without a network,
    // and the method ends below.
    m_selectedNode->client = m_client.get();
    if (!m_client)
        return;
    // The queue and the flag are set before the start, so that they apply from the first node on.
    m_client->attachEventQueue(m_eventQueue.get());
    m_client->setEnabled(true);
    m_client->start();
}

bool MainWindow::isExtendedFeaturesEnabled()
{
    const QVariant value = m_settings.value("ApplicationSettings/ExtendedFeatures");
    // Only a stored bool counts; the INI file holds it as "true" or "false".
    const QString text = value.toString();
    // Stricter than toBool() alone, which would also take a text such as "1" for true. Here "1",
    // "TRUE" and a missing value all give false.
    return value.isValid() && (text == "true" || text == "false") ? value.toBool() : false;
}

void MainWindow::restoreWindowState()
{
    m_settings.beginGroup("MainWindow");
    restoreGeometry(m_settings.value("geometry").toByteArray());
    restoreState(m_settings.value("windowState").toByteArray(), 0);
    m_settings.endGroup();
}

void MainWindow::saveWindowState()
{
    m_settings.beginGroup("MainWindow");
    m_settings.setValue("geometry", saveGeometry());
    m_settings.setValue("windowState", saveState(0));
    m_settings.endGroup();
}

void MainWindow::loadSettings()
{
    NetIfSettings stored;
    // The mode is not read from the settings: it stays 1 unless an interface choice found below
    // brings its own.
    stored.mode = 1;
    stored.index = -1;
    m_settings.beginGroup("Options");
    stored.name = m_settings.value("NetIfName", "None").toString();
    stored.index = m_settings.value("NetIfIndex", 0).toInt();
    stored.address = m_settings.value("NetAddress", "127.0.1.1").toString();
    stored.netmask = m_settings.value("NetMask", "255.255.255.0").toString();
    m_settings.endGroup();

    DialogSettings dialog(m_interfaceSource.get(), false, this);
    for (const InterfaceChoice& choice : dialog.interfaceChoices()) {
        // The first choice of the stored name replaces the whole record, so an address that has
        // changed since the last run is taken from the present interface. Without a match the
        // stored values stand.
        if (choice.selection.name == stored.name) {
            stored = choice.selection;
            break;
        }
    }
    m_netIfSettings = stored;
}

void MainWindow::saveSettings()
{
    m_settings.beginGroup("Options");
    m_settings.setValue("NetIfName", m_netIfSettings.name);
    // As an int, so that -1 reads back as -1.
    m_settings.setValue("NetIfIndex", static_cast<int>(m_netIfSettings.index));
    m_settings.setValue("NetAddress", m_netIfSettings.address);
    m_settings.setValue("NetMask", m_netIfSettings.netmask);
    m_settings.endGroup();
}

void MainWindow::adjustNodeListWidth()
{
    // Widens the node list for fonts higher than 15 pixels. With a line height of 17 and a frame
    // whose right is 199 and bottom 59, the extra is 2 * 29 = 58, so the width may range from 257
    // to 316.
    const int lineHeight = QFontMetrics(font()).height();
    if (lineHeight <= 15)
        return;
    const QRect frame = ui->m_nodelist->frameGeometry();
    const int right = frame.right();
    const int bottom = frame.bottom();
    const int extra = (lineHeight - 15) * (bottom / 2);
    ui->m_nodelist->setMinimumWidth(right + extra);
    ui->m_nodelist->setMaximumWidth(right + bottom + extra);
}

void MainWindow::loadPendingLoggerSettings()
{
    if (!m_systemModel)
        return;
    const ApiLoggerSettings* record = m_systemModel->getApiLoggerSettings();
    // A working copy for edits. The model's record stays as it was until closeEvent writes the
    // copy back, and the difference between the two is what counts as unsaved.
    m_pendingLoggerSettings = {record->cmdLogFile, record->logLevel, record->logType, record->logAppend};
}

bool MainWindow::hasUnsavedLoggerSettings() const
{
    if (!m_systemModel)
        return false;
    const ApiLoggerSettings* record = m_systemModel->getApiLoggerSettings();
    return m_pendingLoggerSettings.cmdLogFile != record->cmdLogFile ||
           m_pendingLoggerSettings.logLevel != record->logLevel ||
           m_pendingLoggerSettings.logType != record->logType ||
           m_pendingLoggerSettings.logAppend != record->logAppend;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    ui->m_Tree_DemoView->repaint();
    // With nothing unsaved no question is asked, and the close goes straight to the final steps.
    int decision = DLG_RESULT_DISCARD;
    const bool unsaved =
        hasUnsavedLoggerSettings() || m_configurationChanged || (m_systemModel && m_systemModel->isModified());
    if (unsaved) {
        CDecisionDialog dialog("", kUnsavedQuestion, true, this);
        dialog.exec();
        decision = dialog.getResult();
        // Cancelling leaves before anything is stored, so the window and the edits stay as they
        // are.
        if (decision == DLG_RESULT_CANCEL) {
            event->ignore();
            return;
        }
    }
    if (unsaved && decision == DLG_RESULT_OK && m_systemModel) {
        ApiLoggerSettings* record = m_systemModel->getApiLoggerSettings();
        // Saving works on the model's record, so the edits have to go in first. This copy allows
        // them to be taken out again if saving fails; otherwise record and edits would agree, and
        // the next close would no longer see the logger edits as unsaved.
        const LoggingSettings previous{record->cmdLogFile, record->logLevel, record->logType,
                                             record->logAppend};
        record->cmdLogFile = m_pendingLoggerSettings.cmdLogFile;
        record->logLevel = m_pendingLoggerSettings.logLevel;
        record->logType = m_pendingLoggerSettings.logType;
        record->logAppend = m_pendingLoggerSettings.logAppend;
        const int saved = m_systemModel->saveApiConfiguration("");
        if (saved != 0) {
            // Nothing is lost: the window stays open with the edits.
            record->cmdLogFile = previous.cmdLogFile;
            record->logLevel = previous.logLevel;
            record->logType = previous.logType;
            record->logAppend = previous.logAppend;
            showResultMessage("Error", saved, this);
            event->ignore();
            return;
        }
        // Reached only after a successful save, so a failed one leaves the flag set and the
        // question comes again.
        m_configurationChanged = false;
        reportReplacedConfiguration();
    }
    event->accept();
    // Window state and network settings are stored after a discard too, since the question
    // concerns only the configuration. sync() writes them out before the program is asked to quit.
    saveWindowState();
    saveSettings();
    m_settings.sync();
    disconnectChosenNode();
    QApplication::quit();
}

QTreeView* MainWindow::currentTreeView() const
{
    // Tab 0 is the hardware tree; every other tab gives the demo tree.
    return ui->m_MainTabWindow->currentIndex() != 0 ? ui->m_Tree_DemoView : ui->m_Tree_HardwareView;
}
