// The main window's context menus and context tool actions: the entries
// each tree item offers by its system, its kind and the Shift state when
// the menu opened, the operation of the entry chosen, the system list's
// node menu, and the four tool bar actions that follow the chosen item.

#include "MainWindow.h"

#include "SystemModel.h"
#include "TreeViewModel.h"
#include "ui_MainWindow.h"

#include "orvanet_client_node.h"

#include <QListWidget>
#include <QMenu>
#include <QTreeView>

namespace {

constexpr int kEepromAutoBackup = 2;
constexpr int kDemoTab = 1;

bool isBoard(const ModelNode& node)
{
    return node.nodeKind == NODE_BOARD_SLOT || node.nodeKind == NODE_ORPHAN_BOARD;
}

} // namespace

QAction* MainWindow::runMenu(QMenu& menu, const QPoint& screenPos)
{
    if (menu.isEmpty())
        return nullptr;
    return m_menuRunner ? m_menuRunner(menu, screenPos) : menu.exec(screenPos);
}

bool MainWindow::chosenNodeOccupied()
{
    return chosenNodeState() == orvanet_api::ORVANetClientNode::kStateOccupied;
}

void MainWindow::showContextToolActions(const ModelNode& node)
{
    const bool tools = node.nodeKind == NODE_ENCLOSURE || node.nodeKind == NODE_BOARD_SLOT;
    ui->action_AdditionalSelf_Test->setVisible(tools);
    ui->action_AdditionalFirmware_Update->setVisible(tools);
    const auto* slot = node.nodeKind == NODE_BOARD_SLOT ? dynamic_cast<const SlotNode*>(&node) : nullptr;
    ui->action_AdditionalBoardConfig->setVisible(slot && slot->hasBoardConfig(isExtendedFeaturesEnabled()));
}

void MainWindow::hdl_TreeContextMenu(QPoint pos)
{
    QTreeView* tree = currentTreeView();
    QMenu menu(this);
    QMenu eepromMenu("EEPROM Management", this);
    eepromMenu.setIcon(QIcon(":/icons/res/eeprom.png"));
    QMenu backupMenu("Backup", this);
    QMenu restoreMenu("Restore", this);
    ui->action_Update_System->setEnabled(false);

    // Another client works with an occupied node: it offers nothing here.
    if (chosenNodeOccupied())
        return;
    const bool shift = shiftHeld();
    const QPoint screenPos = tree->viewport()->mapToGlobal(pos);
    ModelNode* node = demoNodeAt(tree->indexAt(pos));
    if (!node)
        return;

    ui->action_Auto_Restore_Base->setEnabled(false);
    ui->action_Auto_Restore_Con->setEnabled(false);

    if (node->systemKind == SYSTEM_DEMO) {
        if (node->nodeKind == NODE_ROOT) {
            menu.addAction(ui->action_Load_Demo_System_from_File);
            menu.addAction(ui->action_Save_Demo_System_to_File);
            menu.addAction(ui->action_Show_Sys_Report);
            menu.addAction(ui->action_Save_Sys_Report);
        } else if (node->nodeKind == NODE_DETAIL && node->text == "ChannelModule") {
            menu.addAction(ui->action_Show_Power_Modules);
        }
    } else if (node->systemKind == SYSTEM_LOCAL || node->systemKind == SYSTEM_REMOTE) {
        showContextToolActions(*node);
        const bool remote = node->systemKind == SYSTEM_REMOTE;
        const auto* slot = dynamic_cast<const SlotNode*>(node);
        if (node->nodeKind == NODE_ENCLOSURE) {
            menu.addAction(ui->action_Self_Test);
            menu.addAction(ui->action_Firmware_Update);
            if (shift)
                menu.addAction(ui->action_Enclosure_Data);
        } else if (isBoard(*node) && shift) {
            menu.addAction(ui->action_Set_EEPROM);
            menu.addAction(ui->action_Firmware_Update_PRO);
            menu.addAction(ui->action_Cross_Grade);
            if (!(remote && node->simulated))
                menu.addAction(ui->actionFactory_Self_Test);
            backupMenu.addAction(ui->action_Base_Backup);
            backupMenu.addAction(ui->action_Panel_Backup);
            restoreMenu.addAction(ui->action_Auto_Restore_Base);
            restoreMenu.addAction(ui->action_Auto_Restore_Con);
            restoreMenu.addAction(ui->action_Base_Restore);
            restoreMenu.addAction(ui->action_Panel_Restore);
            eepromMenu.addMenu(&backupMenu);
            eepromMenu.addMenu(&restoreMenu);
            menu.addMenu(&eepromMenu);
            if (slot) {
                ui->action_Auto_Restore_Base->setEnabled(slot->baseEepromState == kEepromAutoBackup);
                ui->action_Auto_Restore_Con->setEnabled(slot->conEepromState == kEepromAutoBackup);
            }
        } else if (isBoard(*node)) {
            menu.addAction(ui->action_Self_Test);
            menu.addAction(ui->action_Firmware_Update);
            if (slot && slot->hasBoardConfig(isExtendedFeaturesEnabled()))
                menu.addAction(ui->action_Board_Configuration);
        } else if (node->nodeKind == NODE_ROOT) {
            if (!remote && node->getChildCount() > 0) {
                menu.addAction(ui->action_Use_Your_System_as_Demo);
                menu.addAction(ui->action_Save_Your_System_to_Demo_File);
                menu.addAction(ui->action_Show_Sys_Report);
                menu.addAction(ui->action_Save_Sys_Report);
            }
        } else if (node->nodeKind == NODE_TEMPERATURE) {
            if (!remote || !node->simulated)
                menu.addAction(ui->action_UpdateTemperatures);
        } else if (node->nodeKind == NODE_INFO) {
            menu.addAction(ui->action_Change_IP_Settings);
            menu.addAction(ui->action_Restart_Server);
            menu.addAction(ui->action_Restart_System);
            menu.addAction(ui->action_Update_System);
        } else if (node->nodeKind == NODE_NAME) {
            menu.addAction(ui->action_Rename_Node);
        }
    }

    runTreeMenuChoice(runMenu(menu, screenPos), node, shift);
}

void MainWindow::runTreeMenuChoice(QAction* chosen, ModelNode* node, bool shift)
{
    if (!chosen)
        return;
    // The demo-file entries run through their own connections.
    v2e::SystemModel* model = m_systemModel.get();
    if (chosen == ui->action_Board_Configuration) {
        if (m_hwTools->showBoardConfigDialog(this, node, model))
            updateHwTreeModel();
    } else if (chosen == ui->action_Self_Test || chosen == ui->actionFactory_Self_Test) {
        m_hwTools->showSelfTestDialog(this, node, model, shift);
    } else if (chosen == ui->action_Firmware_Update) {
        m_hwTools->showFirmwareUpdateDialog(this, node, model);
    } else if (chosen == ui->action_Firmware_Update_PRO) {
        m_hwTools->showFirmwareUpdateProDialog(this, node, model);
    } else if (chosen == ui->action_Set_EEPROM) {
        const int result = m_hwTools->showEEPROMConfigDialog(this, node, model);
        if (result == 0)
            showMessage("Information", "Base EEPROM Configuration finished successfully!", this);
        else if (result != 1)
            showErrorInfo("Error Information",
                          "Base EEPROM Configuration Failed. [" + osalErrorToString(result) + "] ", this);
    } else if (chosen == ui->action_Cross_Grade) {
        m_hwTools->showCrossgradeDialog(this, node, model);
    } else if (chosen == ui->action_Enclosure_Data) {
        if (m_hwTools->showEnclosureDialog(this, node, model)) {
            // New enclosure data take effect with a restart of the server.
            m_systemModel->restartRemoteServer();
            reconnectAfterRestart();
        }
    } else if (chosen == ui->action_Show_Sys_Report) {
        showSystemReport(node);
    } else if (chosen == ui->action_Save_Sys_Report) {
        saveSystemReportToFile(node);
    } else if (chosen == ui->action_Show_Power_Modules) {
        m_hwTools->showChannelModulesDialog(this, node, model);
        updateHwTreeModel();
    } else if (chosen == ui->action_Base_Backup) {
        m_eeprom->backupToFile(this, node, CEEprom::BASE_FILE, model);
    } else if (chosen == ui->action_Panel_Backup) {
        m_eeprom->backupToFile(this, node, CEEprom::CON_FILE, model);
    } else if (chosen == ui->action_Base_Restore) {
        m_eeprom->restoreFromFile(this, node, CEEprom::BASE_FILE, model);
    } else if (chosen == ui->action_Panel_Restore) {
        m_eeprom->restoreFromFile(this, node, CEEprom::CON_FILE, model);
    } else if (chosen == ui->action_Auto_Restore_Base) {
        m_eeprom->restoreFromFile(this, node, CEEprom::BASE_BACKUP, model);
    } else if (chosen == ui->action_Auto_Restore_Con) {
        m_eeprom->restoreFromFile(this, node, CEEprom::CON_BACKUP, model);
    } else if (chosen == ui->action_UpdateTemperatures) {
        updateTemperatures(node);
    } else if (chosen == ui->action_Change_IP_Settings) {
        changeNodeIp(node);
    } else if (chosen == ui->action_Update_System) {
        m_hwTools->updateNode(this, node, model);
    } else if (chosen == ui->action_Restart_System) {
        if (m_hwTools->restartRemoteSystem(this, node, model))
            reconnectAfterRestart();
    } else if (chosen == ui->action_Restart_Server) {
        if (m_hwTools->restartRemoteServer(this, node, model))
            reconnectAfterRestart();
    } else if (chosen == ui->action_Rename_Node) {
        renameNode(node);
    }
}

ModelNode* MainWindow::remoteTreeTop() const { return demoNodeAt(m_remoteTreeModel->index(0, 0)); }

void MainWindow::hdl_SysViewContextMenu(QPoint pos)
{
    ui->action_Update_System->setEnabled(false);
    hdl_SysViewClicked();
    if (chosenNodeOccupied())
        return;
    const int row = ui->m_nodelist->currentRow();
    const QListWidgetItem* current = ui->m_nodelist->item(row);
    if (row == 0 || !current || !ui->m_nodelist->itemAt(pos) || current->checkState() == Qt::Unchecked)
        return;

    QMenu menu(this);
    menu.addAction(ui->action_Change_IP_Settings);
    menu.addAction(ui->action_Restart_Server);
    menu.addAction(ui->action_Restart_System);
    menu.addAction(ui->action_Rename_Node);
    menu.addAction(ui->action_Update_System);
    QAction* chosen = runMenu(menu, ui->m_nodelist->viewport()->mapToGlobal(pos));
    if (!chosen)
        return;
    v2e::SystemModel* model = m_systemModel.get();
    if (chosen == ui->action_Change_IP_Settings) {
        changeNodeIp(nullptr);
    } else if (chosen == ui->action_Restart_Server) {
        if (m_hwTools->restartRemoteServer(this, nullptr, model))
            reconnectAfterRestart();
    } else if (chosen == ui->action_Restart_System) {
        if (m_hwTools->restartRemoteSystem(this, nullptr, model))
            reconnectAfterRestart();
    } else if (chosen == ui->action_Rename_Node) {
        renameNode(remoteTreeTop());
    } else if (chosen == ui->action_Update_System) {
        m_hwTools->updateNode(this, nullptr, model);
    }
}

void MainWindow::hdl_HWTreeClicked()
{
    const ModelNode* node = demoNodeAt(ui->m_Tree_HardwareView->currentIndex());
    if (!node || node->simulated)
        return;
    if (node->nodeKind == NODE_ENCLOSURE || node->nodeKind == NODE_BOARD_SLOT) {
        ui->action_AdditionalSelf_Test->setVisible(true);
        ui->action_AdditionalFirmware_Update->setVisible(true);
        if (const auto* slot = node->nodeKind == NODE_BOARD_SLOT ? dynamic_cast<const SlotNode*>(node) : nullptr)
            ui->action_AdditionalBoardConfig->setVisible(slot->hasBoardConfig(isExtendedFeaturesEnabled()));
    } else {
        ui->action_AdditionalSelf_Test->setVisible(false);
        ui->action_AdditionalFirmware_Update->setVisible(false);
        ui->action_AdditionalBoardConfig->setVisible(false);
    }
}

void MainWindow::hdl_TabSelected()
{
    if (ui->m_MainTabWindow->currentIndex() == kDemoTab) {
        ui->action_AdditionalSelf_Test->setVisible(false);
        ui->action_AdditionalFirmware_Update->setVisible(false);
        ui->action_AdditionalBoardConfig->setVisible(false);
        ui->action_AdditionalNetProperties->setVisible(false);
        return;
    }
    const int state = chosenNodeState();
    if (state >= 0)
        ui->action_AdditionalNetProperties->setVisible(state == orvanet_api::ORVANetClientNode::kStateFree);
}

ModelNode* MainWindow::toolActionNode(bool boardOnly) const
{
    ModelNode* node = demoNodeAt(ui->m_Tree_HardwareView->currentIndex());
    if (!node || node->simulated || node->systemKind == SYSTEM_DEMO)
        return nullptr;
    if (node->nodeKind == NODE_BOARD_SLOT || (!boardOnly && node->nodeKind == NODE_ENCLOSURE))
        return node;
    return nullptr;
}

void MainWindow::hdl_Add_FirmwareUpdate()
{
    if (ModelNode* node = toolActionNode(false))
        m_hwTools->showFirmwareUpdateDialog(this, node, m_systemModel.get());
}

void MainWindow::hdl_Add_SelfTest()
{
    if (ModelNode* node = toolActionNode(false))
        m_hwTools->showSelfTestDialog(this, node, m_systemModel.get(), false);
}

void MainWindow::hdl_Add_BoardConfig()
{
    if (ModelNode* node = toolActionNode(true))
        if (m_hwTools->showBoardConfigDialog(this, node, m_systemModel.get()))
            updateHwTreeModel();
}

void MainWindow::hdl_Add_NetProperties()
{
    ModelNode* node = remoteTreeTop();
    if (!node)
        return;
    v2e::SystemModel* model = m_systemModel.get();
    switch (m_nodeOptions(this)) {
    case 1:
        renameNode(node);
        break;
    case 2:
        if (m_hwTools->restartRemoteSystem(this, nullptr, model))
            reconnectAfterRestart();
        break;
    case 3:
        if (m_hwTools->restartRemoteServer(this, nullptr, model))
            reconnectAfterRestart();
        break;
    case 4:
        changeNodeIp(nullptr);
        break;
    default:
        break;
    }
}

void MainWindow::connectMenus()
{
    for (QTreeView* tree : {ui->m_Tree_DemoView, ui->m_Tree_HardwareView})
        connect(tree, &QTreeView::customContextMenuRequested, this, &MainWindow::hdl_TreeContextMenu);
    connect(ui->m_nodelist, &QListWidget::customContextMenuRequested, this, &MainWindow::hdl_SysViewContextMenu);
    connect(ui->m_Tree_HardwareView, &QTreeView::clicked, this, &MainWindow::hdl_HWTreeClicked);
    connect(ui->m_MainTabWindow, &QTabWidget::currentChanged, this, &MainWindow::hdl_TabSelected);
    connect(ui->action_AdditionalFirmware_Update, &QAction::triggered, this, &MainWindow::hdl_Add_FirmwareUpdate);
    connect(ui->action_AdditionalNetProperties, &QAction::triggered, this, &MainWindow::hdl_Add_NetProperties);
    connect(ui->action_AdditionalSelf_Test, &QAction::triggered, this, &MainWindow::hdl_Add_SelfTest);
    connect(ui->action_AdditionalBoardConfig, &QAction::triggered, this, &MainWindow::hdl_Add_BoardConfig);
    connect(ui->action_Exit, &QAction::triggered, this, &MainWindow::hdl_FileQuit);
    connect(ui->action_About, &QAction::triggered, this, &MainWindow::hdl_HelpAbout);
    connect(ui->action_About_Qt, &QAction::triggered, this, &MainWindow::hdl_HelpAboutQt);
    connect(ui->action_Logging, &QAction::triggered, this, &MainWindow::hdl_HardwareLogging);
    connect(ui->action_Settings, &QAction::triggered, this, &MainWindow::hdl_HardwareSettings);
    connect(ui->action_Versions, &QAction::triggered, this, &MainWindow::hdl_HelpVersions);
}
