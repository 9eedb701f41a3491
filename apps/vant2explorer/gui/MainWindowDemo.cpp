// The main window's demo editor: the "Demo System" tree, the picker with
// its filter, Add/Replace and Remove, the demo files, the import of the
// local hardware and the save of the device API's configuration. Every
// change of the model runs on a worker thread behind the progress box.

#include "MainWindow.h"

#include "InProgress.h"
#include "ListViewModel.h"
#include "SystemModel.h"
#include "ui_MainWindow.h"

#include <QFileDialog>
#include <QItemSelectionModel>

#include <boost/thread/thread.hpp>

namespace {

constexpr const char* kDemoFileFilter = "Config Files (*.xml)";

// Both Qt calls return a null string when the user cancels, and the callers catch that with
// isEmpty(). The save variant also asks before an existing file is overwritten, so the callers do
// not ask again.
QString defaultFileDialog(QWidget* parent, const QString& title, const QString& folder, bool save)
{
    return save ? QFileDialog::getSaveFileName(parent, title, folder, kDemoFileFilter)
                : QFileDialog::getOpenFileName(parent, title, folder, kDemoFileFilter);
}

// Called at the end of each worker body, on the worker's thread. Widgets may only be touched on
// the GUI thread, so the close is posted to the box's own event loop; a direct call to close()
// here would break that rule.
void closeProgress(CInProgress* progress)
{
    QMetaObject::invokeMethod(progress, "close", Qt::QueuedConnection);
}

} // namespace

void MainWindow::connectDemoEditor()
{
    // Installs the real dialogs and replaces whatever was set before, so setFileDialog takes
    // effect only when it is called after this method.
    m_fileDialog = [this](const QString& title, const QString& folder, bool save) {
        return defaultFileDialog(this, title, folder, save);
    };
    // QTreeView::clicked comes from the mouse only. Code that moves the current item with
    // setCurrentIndex does not reach the slot and must call hdl_DemoTreeClicked itself, as
    // followLoadedDemo does.
    connect(ui->m_Tree_DemoView, &QTreeView::clicked, this, &MainWindow::hdl_DemoTreeClicked);
    connect(ui->m_Combo_SystemFilter, &QComboBox::currentIndexChanged, this, &MainWindow::hdl_FilterSelectionChanged);
    connect(ui->m_Butt_SystemAdd, &QPushButton::clicked, this, &MainWindow::hdl_ButtonClicked_Add);
    connect(ui->m_Butt_SystemRemove, &QPushButton::clicked, this, &MainWindow::hdl_ButtonClicked_Remove);
    // The selection model belongs to the model the list view has at this moment. The view must
    // therefore have its model before this runs, and a later setModel would leave this connection
    // on the old selection model.
    connect(ui->m_List_SystemItems->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &MainWindow::hdl_ListSelectionChanged);
    connect(ui->m_List_SystemItems, &QListView::doubleClicked, this, &MainWindow::hdl_ListDoubleClicked);
    connect(ui->action_Save_Configuration, &QAction::triggered, this, &MainWindow::hdl_SaveConfiguration);
    connect(ui->action_Load_Demo_System_from_File, &QAction::triggered, this, &MainWindow::hdl_LoadDemo);
    connect(ui->action_Save_Demo_System_to_File, &QAction::triggered, this, &MainWindow::hdl_SaveDemo);
    connect(ui->action_Save_Your_System_to_Demo_File, &QAction::triggered, this, &MainWindow::hdl_SaveSystem);
    connect(ui->action_Use_Your_System_as_Demo, &QAction::triggered, this, &MainWindow::hdl_ImportSystem);
}

// ---- worker bodies ---------------------------------------------------------

void MainWindow::workerAddEnclosure(CInProgress* progress, int* result, RootNode* root, const EnclosureListItem* item,
                                    EnclosureNode** enclosure)
{
    *result = m_systemModel->addSimulatedEnclosure(root, *item, *enclosure);
    closeProgress(progress);
}

void MainWindow::workerChangeEnclosure(CInProgress* progress, int* result, EnclosureNode* enclosure,
                                       const EnclosureListItem* item)
{
    *result = m_systemModel->changeSimulatedEnclosure(enclosure, *item);
    closeProgress(progress);
}

// The result pointer is not used here, so runDemoWorker returns its initial 0 for this body.
void MainWindow::workerAddBoard(CInProgress* progress, int*, SlotNode* slot, const BoardListItem* item)
{
    m_systemModel->addSimulatedBoard(slot, *item);
    closeProgress(progress);
}

void MainWindow::workerRemoveBoard(CInProgress* progress, int* result, SlotNode* slot)
{
    *result = m_systemModel->clearSlot(slot);
    closeProgress(progress);
}

// index is the enclosure's position below root. The caller passes the tree row, so the rows below
// the demo root must keep the same order as the model's enclosures.
void MainWindow::workerRemoveEnclosure(CInProgress* progress, int* result, RootNode* root, int index)
{
    *result = m_systemModel->removeEnclosure(root, index);
    closeProgress(progress);
}

void MainWindow::workerImportSystem(CInProgress* progress, int* result)
{
    *result = m_systemModel->useLocalSystemAsDemo();
    closeProgress(progress);
}

void MainWindow::workerLoadDemo(std::string path, CInProgress* progress, int* result)
{
    *result = m_systemModel->loadDemoSystem(path);
    closeProgress(progress);
}

// Runs on the GUI thread and returns what the body stored, or 0 when it stored nothing. The box is
// not closed here: a body that returns without closeProgress would leave it open.
int MainWindow::runDemoWorker(const QString& message, const std::function<void(CInProgress*, int*)>& body)
{
    CInProgress* progress = createProgress("System", message, this, false);
    int result = 0;
    // body and result are captured by reference and live in this call's stack frame and its
    // caller's, so waitForWorker must not return before the thread has finished with them.
    auto* worker = new boost::thread([&body, progress, &result] { body(progress, &result); });
    waitForWorker(worker, progress);
    return result;
}

// ---- support ---------------------------------------------------------------

ModelNode* MainWindow::demoNodeAt(const QModelIndex& index) const
{
    // Returning null for an invalid index lets callers pass the result of siblingAtRow unchecked,
    // even for the row before the first or after the last. Valid indexes must come from a
    // CTreeViewModel, because the internal pointer is cast to TreeItem without a check.
    if (!index.isValid())
        return nullptr;
    return static_cast<TreeItem*>(index.internalPointer())->node;
}

void MainWindow::updateSystemItemButtons()
{
    // The state follows m_listingKind, not the tree's current item, so callers set that field
    // first. The range test depends on the order of the node kinds: a new kind placed between
    // NODE_ROOT and NODE_EMPTY_SLOT would enable the editor for it too.
    const int kind = m_listingKind;
    const bool valid = kind >= NODE_ROOT && kind <= NODE_EMPTY_SLOT;
    // An enclosure or an occupied slot already holds something, hence "Replace"; the other kinds
    // in range get "Add". Outside the range the old text stays on the disabled button.
    if (kind == NODE_ENCLOSURE || kind == NODE_BOARD_SLOT)
        ui->m_Butt_SystemAdd->setText("Replace");
    else if (valid)
        ui->m_Butt_SystemAdd->setText("Add");
    ui->m_Butt_SystemAdd->setEnabled(valid);
    ui->m_Butt_SystemRemove->setEnabled(valid);
    ui->m_Combo_SystemFilter->setEnabled(valid);
    ui->m_List_SystemItems->setEnabled(valid);
}

bool MainWindow::matchesSystemFilter(const ModelPickerItem* item) const
{
    // Without filter entries there is nothing to compare with, so every item passes, whatever its
    // kind.
    if (ui->m_Combo_SystemFilter->count() == 0)
        return true;
    const QString filter = ui->m_Combo_SystemFilter->currentData().toString();
    std::string compared;
    if (item->kind == ModelPickerItem::KIND_BOARD)
        compared = static_cast<const BoardListItem*>(item)->type;
    else if (item->kind == ModelPickerItem::KIND_ENCLOSURE)
        compared = static_cast<const EnclosureListItem*>(item)->slotCountText;
    else
        return false;
    // The comparison is exact and case sensitive. Boards are compared by type and enclosures by
    // the text of their slot count, so an enclosure with the text "8" shows under "8" and "All"
    // but not under "18".
    return filter == "All" || filter == QString::fromStdString(compared);
}

// Removes only the rows below the demo root. The root row itself stays, so an enclosure can still
// be added to it after a failed load.
void MainWindow::clearDemoRoots()
{
    for (int row = 0; row < m_demoTreeModel->rowCount(); ++row) {
        const QModelIndex index = m_demoTreeModel->index(row, 0);
        const ModelNode* node = demoNodeAt(index);
        if (node && node->nodeKind == NODE_ROOT && node->systemKind == SYSTEM_DEMO)
            m_demoTreeModel->removeRows(0, m_demoTreeModel->rowCount(index), index);
    }
}

void MainWindow::updateCurrentChannelModuleItem()
{
    QModelIndex index = ui->m_Tree_DemoView->currentIndex();
    // With no current item, the first row below the view's root is made current; if the tree is
    // empty even that gives an invalid index and nothing is updated.
    if (!index.isValid()) {
        ui->m_Tree_DemoView->setCurrentIndex(m_demoTreeModel->index(0, 0, ui->m_Tree_DemoView->rootIndex()));
        index = ui->m_Tree_DemoView->currentIndex();
        if (!index.isValid())
            return;
    }
    ModelNode* node = demoNodeAt(index);
    if (!node || node->systemKind != SYSTEM_DEMO)
        return;
    if (node->nodeKind == NODE_DETAIL && node->text == "ChannelModule")
        m_demoTreeModel->updateNode(index, node);
    ui->m_Tree_DemoView->repaint();
    updateSystemItemButtons();
}

// The pixmap starts out null, so if the lookup leaves it that way the label is emptied instead of
// keeping the previous enclosure's picture.
void MainWindow::showEnclosurePicture(const std::string& typeName)
{
    QPixmap picture;
    getEnclosurePixmap(typeName, m_enclosurePictures, picture);
    ui->m_LBL_SystemEncPic->setPixmap(picture);
}

// Copies the pending settings into the model's own record through the returned pointer. It must
// run before saveApiConfiguration, and the caller must have checked that the model exists.
void MainWindow::storeLoggingSettings()
{
    ApiLoggerSettings* record = m_systemModel->getApiLoggerSettings();
    record->cmdLogFile = m_pendingLoggerSettings.cmdLogFile;
    record->logLevel = m_pendingLoggerSettings.logLevel;
    record->logType = m_pendingLoggerSettings.logType;
    record->logAppend = m_pendingLoggerSettings.logAppend;
}

// ---- picker ----------------------------------------------------------------

void MainWindow::refillFilterCombo()
{
    // Refilling moves the current entry more than once: the list follows
    // the filter once, at the end.
    {
        const QSignalBlocker blocker(ui->m_Combo_SystemFilter);
        ui->m_Combo_SystemFilter->clear();
        for (const std::string& name : m_systemModel->getListingIndex()) {
            const QString text = QString::fromStdString(name);
            ui->m_Combo_SystemFilter->addItem(text, text);
        }
    }
    // Qt made entry 0 current when the first item was added, while the signals were still blocked.
    // Setting it again is no change and emits nothing, which is why the filter handler is called
    // explicitly below.
    if (ui->m_Combo_SystemFilter->count() > 0)
        ui->m_Combo_SystemFilter->setCurrentIndex(0);
    hdl_FilterSelectionChanged();
}

// The list receives the very item pointers getListingItems returns, not copies. Each loadListing
// in the demo editor is therefore followed by a refill, so that the picker shows the items of the
// new listing.
void MainWindow::refillPickerList()
{
    std::vector<ModelPickerItem*> shown;
    for (ModelPickerItem* item : m_systemModel->getListingItems())
        if (item && matchesSystemFilter(item))
            shown.push_back(item);
    m_systemItemsModel->setItems(shown);
    ui->m_List_SystemItems->setCurrentIndex(m_systemItemsModel->index(0));
}

void MainWindow::hdl_FilterSelectionChanged()
{
    // The combo box can change before the system model has been created; there is no listing to
    // filter then.
    if (m_systemModel)
        refillPickerList();
}

// Only while enclosures are being listed is the entry's display text a type name to look up. For
// any other listing the picture is cleared.
void MainWindow::hdl_ListSelectionChanged()
{
    if (m_listingKind == NODE_ENCLOSURE)
        showEnclosurePicture(ui->m_List_SystemItems->currentIndex().data().toString().toStdString());
    else
        showEnclosurePicture("");
}

void MainWindow::hdl_ListDoubleClicked()
{
    hdl_ButtonClicked_Add();
}

void MainWindow::hdl_DemoTreeClicked()
{
    if (!m_systemModel)
        return;
    const ModelNode* node = demoNodeAt(ui->m_Tree_DemoView->currentIndex());
    if (!node)
        return;
    // The listing is reloaded only when the kind of item changes. Going from one empty slot to
    // another keeps the filter and the chosen board, so the same board can be put into several
    // slots; going from a slot to its enclosure loads the enclosure listing.
    if (node->systemKind != m_editorTreeKind || node->nodeKind != m_listingKind) {
        m_editorTreeKind = node->systemKind;
        m_listingKind = node->nodeKind;
        m_systemModel->loadListing(m_listingKind);
        refillFilterCombo();
        refillPickerList();
        if (m_editorTreeKind == SYSTEM_DEMO)
            updateSystemItemButtons();
    }
    // Climbs from a slot or a detail to the enclosure around it, whose first line serves as the
    // type name for the picture. From a root the climb ends at null and the name is empty.
    const ModelNode* enclosure = node;
    while (enclosure && enclosure->nodeKind != NODE_ENCLOSURE)
        enclosure = enclosure->parent;
    showEnclosurePicture(enclosure && !enclosure->lines.empty() ? enclosure->lines.front() : std::string());
}

// ---- add and remove --------------------------------------------------------

void MainWindow::hdl_ButtonClicked_Add()
{
    if (!m_systemModel)
        return;
    ModelPickerItem* entry = m_systemItemsModel->itemAt(ui->m_List_SystemItems->currentIndex().row());
    if (!entry || !ui->m_List_SystemItems->currentIndex().isValid())
        return;
    QTreeView* tree = ui->m_Tree_DemoView;
    QModelIndex target = tree->currentIndex();
    // With nothing selected in the tree, the first top-level row becomes the target.
    if (!target.isValid()) {
        tree->setCurrentIndex(m_demoTreeModel->index(0, 0));
        target = tree->currentIndex();
        if (!target.isValid())
            return;
    }
    ModelNode* node = demoNodeAt(target);
    if (!node || node->systemKind != SYSTEM_DEMO)
        return;
    switch (node->nodeKind) {
    case NODE_ROOT: {
        // The picker may still show another kind of item than the tree position needs, since
        // setCurrentIndex does not reload the listing. This check, like those in the other cases,
        // is what makes the static_cast below it valid.
        if (entry->kind != ModelPickerItem::KIND_ENCLOSURE)
            return;
        auto* root = static_cast<RootNode*>(node);
        const auto* item = static_cast<const EnclosureListItem*>(entry);
        EnclosureNode* enclosure = nullptr;
        runDemoWorker("Adding enclosure to simulation.", [&](CInProgress* progress, int* out) {
            workerAddEnclosure(progress, out, root, item, &enclosure);
        });
        // The worker fills in this pointer through the reference captured above. It, and not the
        // result code, decides whether the tree gets a new row.
        if (enclosure)
            m_demoTreeModel->appendNode(target, enclosure);
        m_configurationChanged = true;
        tree->repaint();
        updateSystemItemButtons();
        // Returns here so that the collapse at the end of the method does not close the root over
        // the enclosure just added.
        return;
    }
    case NODE_ENCLOSURE: {
        if (entry->kind != ModelPickerItem::KIND_ENCLOSURE)
            return;
        auto* enclosure = static_cast<EnclosureNode*>(node);
        const auto* item = static_cast<const EnclosureListItem*>(entry);
        runDemoWorker("Changing enclosure type.", [&](CInProgress* progress, int* out) {
            workerChangeEnclosure(progress, out, enclosure, item);
        });
        m_demoTreeModel->updateNode(target, node);
        break;
    }
    // Occupied and empty slots take the same path: addSimulatedBoard serves both for "Add" and for
    // "Replace".
    case NODE_BOARD_SLOT:
    case NODE_EMPTY_SLOT: {
        if (entry->kind != ModelPickerItem::KIND_BOARD)
            return;
        auto* slot = static_cast<SlotNode*>(node);
        const auto* item = static_cast<const BoardListItem*>(entry);
        runDemoWorker("Adding board to simulation.",
                      [&](CInProgress* progress, int* out) { workerAddBoard(progress, out, slot, item); });
        m_demoTreeModel->updateNode(target, node);
        // Moves on to the next slot so that repeated clicks fill an enclosure from top to bottom.
        // The picker is not reloaded, so the chosen board stays chosen. With rows 0 to 3 and a
        // board added in row 3, row 4 does not exist and the selection stays where it is.
        const QModelIndex next = target.siblingAtRow(target.row() + 1);
        if (const ModelNode* nextNode = demoNodeAt(next)) {
            tree->setCurrentIndex(next);
            m_listingKind = nextNode->nodeKind;
        } else {
            // Read after the worker has run, so it is the slot's kind with the new board in it,
            // and the button text follows.
            m_listingKind = node->nodeKind;
        }
        break;
    }
    default:
        tree->repaint();
        updateSystemItemButtons();
        return;
    }
    m_configurationChanged = true;
    // target was taken before the selection moved on, so this closes the changed item and not the
    // slot selected next.
    tree->collapse(target);
    tree->repaint();
    updateSystemItemButtons();
}

void MainWindow::hdl_ButtonClicked_Remove()
{
    if (!m_systemModel)
        return;
    QTreeView* tree = ui->m_Tree_DemoView;
    const QModelIndex target = tree->currentIndex();
    // Unlike Add there is no fallback to the first row: without a current item the node is null
    // and nothing is removed.
    ModelNode* node = demoNodeAt(target);
    if (!node || node->systemKind != SYSTEM_DEMO)
        return;
    // Taken before any rows go, because target no longer refers to the removed enclosure after
    // removeRows, while the parent index stays usable.
    const QModelIndex parent = target.parent();
    if (node->nodeKind == NODE_ENCLOSURE) {
        auto* root = static_cast<RootNode*>(node->parent);
        const int index = target.row();
        runDemoWorker("Removing enclosure from simulation.", [&](CInProgress* progress, int* out) {
            workerRemoveEnclosure(progress, out, root, index);
        });
        // The selection moves to the root before the row disappears; otherwise Qt would pick a
        // neighbouring item as the current one by itself.
        tree->setCurrentIndex(parent);
        m_demoTreeModel->removeRows(index, 1, parent);
        // The remaining enclosures carry their new numbers.
        for (int row = 0; row < m_demoTreeModel->rowCount(parent); ++row) {
            const QModelIndex sibling = m_demoTreeModel->index(row, 0, parent);
            m_demoTreeModel->updateNode(sibling, demoNodeAt(sibling));
        }
        m_listingKind = NODE_ROOT;
        m_editorTreeKind = SYSTEM_DEMO;
        m_configurationChanged = true;
    } else if (node->nodeKind == NODE_BOARD_SLOT) {
        auto* slot = static_cast<SlotNode*>(node);
        const auto* enclosure = static_cast<const EnclosureNode*>(slot->parent);
        // Worked out before the worker clears the slot. With a userSlotCount of 4, slot number 3
        // gives false and 4 gives true; a negative count means no limit, so the result is false
        // for every slot.
        const bool hidden = enclosure && enclosure->userSlotCount >= 0 &&
                            slot->slotNumber >= enclosure->userSlotCount;
        runDemoWorker("Removing board from simulation.",
                      [&](CInProgress* progress, int* out) { workerRemoveBoard(progress, out, slot); });
        if (hidden) {
            if (parent.isValid()) {
                tree->setCurrentIndex(parent);
                // Set before the refill, because refilling can change the picker's current entry,
                // and hdl_ListSelectionChanged reads this field to decide whether to show an
                // enclosure picture.
                m_listingKind = demoNodeAt(parent)->nodeKind;
                m_systemModel->loadListing(m_listingKind);
                refillFilterCombo();
                refillPickerList();
                m_listingKind = NODE_ENCLOSURE;
            }
        } else {
            m_demoTreeModel->updateNode(target, node);
            const QModelIndex next = target.siblingAtRow(target.row() + 1);
            const QModelIndex previous = target.siblingAtRow(target.row() - 1);
            const ModelNode* nextNode = demoNodeAt(next);
            const ModelNode* previousNode = demoNodeAt(previous);
            // A following slot that still holds a board is selected next, so repeated clicks clear
            // a run of boards downwards. Only when there is none does the selection look upwards.
            if (nextNode && nextNode->nodeKind != NODE_EMPTY_SLOT) {
                tree->setCurrentIndex(next);
            } else if (previousNode) {
                const int kind = previousNode->nodeKind;
                // If the next row is an empty slot, the previous row must not be an enclosure, an
                // empty slot or a detail. Board, removed slot, empty slot: the selection goes up
                // to the board. Empty, removed, empty: it stays. After the last row, only an empty
                // slot above is refused.
                const bool take = nextNode ? kind != NODE_ENCLOSURE && kind != NODE_EMPTY_SLOT && kind != NODE_DETAIL
                                           : kind != NODE_EMPTY_SLOT;
                if (take)
                    tree->setCurrentIndex(previous);
            }
            m_listingKind = NODE_EMPTY_SLOT;
        }
        m_configurationChanged = true;
        tree->collapse(target);
    } else {
        // For a root, an empty slot or a detail there is nothing to remove: the row is only
        // collapsed and the configuration does not count as changed.
        tree->collapse(target);
    }
    tree->repaint();
    updateSystemItemButtons();
}

// ---- configuration and demo files ------------------------------------------

void MainWindow::hdl_SaveConfiguration()
{
    if (!m_systemModel)
        return;
    // Has to come before the save, so that the logging settings edited in the window are in the
    // model's record when the configuration is written.
    storeLoggingSettings();
    const int saved = m_systemModel->saveApiConfiguration("");
    if (saved != 0) {
        // The edits stay unsaved: the close still asks.
        showResultMessage("System", saved, this);
        return;
    }
    m_configurationChanged = false;
    // The report puts its own text in the status bar; the plain success message is shown only when
    // there was none, so it does not overwrite it.
    if (!reportReplacedConfiguration())
        ui->m_MainStatus->showMessage("API configuration saved.");
}

// Safe to call without a model, which counts as no backup. Both names go into the text with one
// two-argument arg() call, so a "%2" that happens to be in the path is not taken for a
// placeholder.
bool MainWindow::reportReplacedConfiguration()
{
    const std::string backup = m_systemModel ? m_systemModel->keptApiConfigurationBackup() : std::string();
    if (backup.empty())
        return false;
    // The user's file did not pass the check at start, so the save wrote the
    // default configuration with the changes made here in its place.
    const QString text = QString("The API configuration %1 did not pass its check: it is kept as %2, and %1 now "
                                 "holds the default configuration with the changes made here.")
                             .arg(QString::fromStdString(m_systemModel->apiConfigPath()), QString::fromStdString(backup));
    ui->m_MainStatus->showMessage(text);
    showMessage("System", text, this);
    return true;
}

void MainWindow::followLoadedDemo(int result)
{
    // A failure leaves the demo root in place without children, and the steps after the branch
    // then select it like any first item.
    if (result != 0) {
        clearDemoRoots();
    } else {
        m_demoTreeModel->setRootNode(m_systemModel.get(), SYSTEM_DEMO);
        // Loaded here explicitly because hdl_DemoTreeClicked below reloads only on a change of
        // kind. If a root was selected before and the new first item is a root again, it would
        // skip the listing.
        m_systemModel->loadListing(m_listingKind);
        refillFilterCombo();
        refillPickerList();
    }
    QTreeView* tree = ui->m_Tree_DemoView;
    tree->repaint();
    const QModelIndex first = m_demoTreeModel->index(0, 0);
    tree->setCurrentIndex(first);
    // setCurrentIndex does not emit clicked, so the handler is called directly to bring the
    // picker, buttons and picture in line with the first item.
    hdl_DemoTreeClicked();
    m_configurationChanged = true;
}

void MainWindow::hdl_LoadDemo()
{
    if (!m_systemModel)
        return;
    const QString chosen =
        m_fileDialog("Select File to Load", QString::fromStdString(m_systemModel->getApiConfigDirectory()), false);
    if (chosen.isEmpty())
        return;
    // The model receives the path as UTF-8 bytes, the same encoding saveDemoFile uses.
    const std::string path = chosen.toUtf8().toStdString();
    const int result = runDemoWorker("Loading simulation config.", [&](CInProgress* progress, int* out) {
        workerLoadDemo(path, progress, out);
    });
    // The tree is brought up to date before the error is shown. The message uses one fixed code
    // for every non-zero result; the worker's own value is not displayed.
    followLoadedDemo(result);
    if (result != 0) {
        showResultMessage("System", 501, this);
        ui->m_MainStatus->showMessage("Error loading demo configuration.");
    }
}

// The member pointer selects which system is written; the file dialog and error handling are
// shared. The save runs directly on the GUI thread without a progress box. It leaves
// m_configurationChanged alone, because a demo file does not replace saving the API configuration.
void MainWindow::saveDemoFile(int (v2e::SystemModel::*save)(const std::string&))
{
    if (!m_systemModel)
        return;
    const QString chosen =
        m_fileDialog("Select File to Save", QString::fromStdString(m_systemModel->getApiConfigDirectory()), true);
    if (chosen.isEmpty())
        return;
    // std::shared_ptr has no ->* operator, so the member pointer is applied to the raw pointer.
    if (const int saved = (m_systemModel.get()->*save)(chosen.toUtf8().toStdString()); saved != 0)
        showResultMessage("System", saved, this);
}

void MainWindow::hdl_SaveDemo()
{
    saveDemoFile(&v2e::SystemModel::saveDemoSystem);
}

void MainWindow::hdl_SaveSystem()
{
    saveDemoFile(&v2e::SystemModel::saveLocalSystemAsDemo);
}

void MainWindow::hdl_ImportSystem()
{
    if (!m_systemModel)
        return;
    // Checked before the worker starts, so that without any boards the current demo system and its
    // tree stay as they are.
    if (m_systemModel->getBoardCount() == 0) {
        showMessage("System", "No hardware to import!", this);
        return;
    }
    const int result = runDemoWorker("Importing hardware setup into simulation.",
                                     [&](CInProgress* progress, int* out) { workerImportSystem(progress, out); });
    followLoadedDemo(result);
    if (result != 0) {
        showResultMessage("System", 500, this);
        ui->m_MainStatus->showMessage("Hardware import failed.");
    }
}
