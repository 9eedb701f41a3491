#include "CNetActionsDialog.h"

#include "DialogKeys.h"
#include "ui_DialogNetActions.h"

#include <QIcon>

CNetActionsDialog::CNetActionsDialog(QWidget* parent) : QDialog(parent), ui(new Ui_DialogNetActions)
{
    ui->setupUi(this);
    setWindowIcon(QIcon(":/icons/res/vantelis-logo.ico"));
    ui->btn_Cancel->setIcon(QIcon(":/icons/res/shutdown.png"));
    setWindowTitle("Node Options");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(ui->btnChangeIP, &QPushButton::clicked, this, &CNetActionsDialog::hdl_ButtonClicked_ChangeIP);
    connect(ui->btnRenameNode, &QPushButton::clicked, this, &CNetActionsDialog::hdl_ButtonClicked_Rename);
    connect(ui->btnRebootSystem, &QPushButton::clicked, this, &CNetActionsDialog::hdl_ButtonClicked_RebootSystem);
    connect(ui->btnRestartServer, &QPushButton::clicked, this, &CNetActionsDialog::hdl_ButtonClicked_RestartServer);
    connect(ui->btn_Cancel, &QPushButton::clicked, this, &CNetActionsDialog::hdl_ButtonClicked_Cancel);
    // btnUpdateNode is shown but serves nothing. Escape, Return and Enter
    // do nothing: only a button or the close box ends the dialog.
    SwallowedKeys::install(this, {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter});
}

CNetActionsDialog::~CNetActionsDialog() { delete ui; }

void CNetActionsDialog::choose(int action)
{
    m_action = action;
    close();
}

void CNetActionsDialog::hdl_ButtonClicked_ChangeIP() { choose(ACTION_CHANGE_IP); }
void CNetActionsDialog::hdl_ButtonClicked_RebootSystem() { choose(ACTION_REBOOT_SYSTEM); }
void CNetActionsDialog::hdl_ButtonClicked_RestartServer() { choose(ACTION_RESTART_SERVER); }
void CNetActionsDialog::hdl_ButtonClicked_Rename() { choose(ACTION_RENAME); }
void CNetActionsDialog::hdl_ButtonClicked_Cancel() { choose(ACTION_NONE); }
void CNetActionsDialog::hdl_Evt_Close() { choose(ACTION_NONE); }
