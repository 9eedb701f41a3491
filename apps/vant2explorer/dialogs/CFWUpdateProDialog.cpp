#include "CFWUpdateProDialog.h"

#include "CFWUpdateDialog.h"
#include "InProgress.h"
#include "ModelNode.h"
#include "SystemModel.h"
#include "ui_DialogFWUpdatePro.h"
#include "ui_DialogFirmwareSelect.h"

#include <QCloseEvent>
#include <QIcon>
#include <QTableWidgetItem>

CFWSelectDialog::CFWSelectDialog(QWidget* parent) : QDialog(parent), ui(new Ui_DialogFirmwareSelect)
{
    ui->setupUi(this);
    setWindowIcon(QIcon(":/icons/res/vantelis-logo.ico"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(ui->m_Btn_OK, &QPushButton::clicked, this, &CFWSelectDialog::hdl_ButtonClicked_OK);
    connect(ui->m_Btn_Cancel, &QPushButton::clicked, this, &CFWSelectDialog::hdl_ButtonClicked_Cancel);
}

CFWSelectDialog::~CFWSelectDialog() { delete ui; }

void CFWSelectDialog::setFiles(const std::vector<std::string>& files)
{
    m_files = files;
    m_selected.clear();
    m_taken = false;
    ui->m_Lst_Files->clear();
    for (const std::string& file : m_files)
        ui->m_Lst_Files->addItem(QString::fromStdString(file));
    if (ui->m_Lst_Files->count() > 0) {
        ui->m_Lst_Files->setCurrentRow(0);
        ui->m_Lst_Files->item(0)->setSelected(true);
    }
}

void CFWSelectDialog::hdl_ButtonClicked_OK()
{
    QListWidgetItem* current = ui->m_Lst_Files->currentItem();
    if (!current || ui->m_Lst_Files->selectedItems().isEmpty())
        return;
    m_selected = current->text().toStdString();
    m_taken = true;
    close();
}

void CFWSelectDialog::hdl_ButtonClicked_Cancel() { hdl_Evt_Close(); }

void CFWSelectDialog::hdl_Evt_Close()
{
    m_selected.clear();
    m_taken = false;
    close();
}

void CFWSelectDialog::closeEvent(QCloseEvent* event)
{
    // The close box gives no file; OK has taken its row already.
    if (!m_taken)
        m_selected.clear();
    QDialog::closeEvent(event);
}

CFWUpdateProDialog::CFWUpdateProDialog(QWidget* parent) : QDialog(parent), ui(new Ui_DialogFWUpdatePro)
{
    ui->setupUi(this);
    setWindowIcon(QIcon(":/icons/res/vantelis-logo.ico"));
    setWindowTitle("Firmware Update PRO");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    for (int column = 0; column < FW_COLUMN_COUNT; ++column) {
        auto* item = new QTableWidgetItem;
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        ui->m_Tbl_Status->setItem(0, column, item);
    }
    connect(ui->m_Line_Filename, &QLineEdit::textChanged, this, &CFWUpdateProDialog::hdl_Filename_Chnaged);
    connect(ui->m_Btn_Auto, &QPushButton::clicked, this, &CFWUpdateProDialog::hdl_Btn_Auto);
    connect(ui->m_Btn_List, &QPushButton::clicked, this, &CFWUpdateProDialog::hdl_Btn_List);
    connect(ui->m_Btn_Browse, &QPushButton::clicked, this, &CFWUpdateProDialog::hdl_Btn_Browse);
    connect(ui->m_Btn_Update, &QPushButton::clicked, this, &CFWUpdateProDialog::hdl_Btn_Update);
    connect(ui->m_Btn_Close, &QPushButton::clicked, this, &CFWUpdateProDialog::hdl_Btn_Close);
}

CFWUpdateProDialog::~CFWUpdateProDialog() { delete ui; }

SlotNode* CFWUpdateProDialog::board() const
{
    if (!m_node || (m_node->nodeKind != NODE_BOARD_SLOT && m_node->nodeKind != NODE_ORPHAN_BOARD))
        return nullptr;
    return dynamic_cast<SlotNode*>(m_node);
}

void CFWUpdateProDialog::setData(v2e::SystemModel* model, ModelNode* node)
{
    m_model = model;
    m_node = node;
    if (!board())
        return;
    fillStatus();
    ui->m_Line_Filename->setReadOnly(true);
    ui->m_Tbl_Status->resizeColumnsToContents();
    setControlsEnabled(true);
}

void CFWUpdateProDialog::setCell(int column, const QString& text)
{
    if (QTableWidgetItem* item = ui->m_Tbl_Status->item(0, column))
        item->setText(text);
}

void CFWUpdateProDialog::fillStatus()
{
    SlotNode* slot = board();
    std::string installed, latest, fileName;
    m_model->getFirmwareList(slot->firmwareCheckText, installed, latest, fileName);
    ui->m_Tbl_Status->setRowCount(1);
    setCell(FW_COL_BOARD, slot->lines.empty() ? QString() : QString::fromStdString(slot->lines.front()));
    setCell(FW_COL_INSTALLED, installed.empty() ? QString("NA") : QString::fromStdString(installed));
    setCell(FW_COL_LATEST, latest.empty() ? QString("NA") : QString::fromStdString(latest));
    setCell(FW_COL_STATUS, CFWUpdateDialog::statusText(installed, latest));
    setCell(FW_COL_RESULT, {});
    setCell(FW_COL_INFO, {});
}

void CFWUpdateProDialog::setControlsEnabled(bool on)
{
    for (QPushButton* button : {ui->m_Btn_Auto, ui->m_Btn_List, ui->m_Btn_Browse, ui->m_Btn_Close})
        button->setEnabled(on);
    ui->m_Btn_Update->setEnabled(on && !ui->m_Line_Filename->text().isEmpty() && m_node &&
                                 m_node->systemKind == SYSTEM_LOCAL);
}

void CFWUpdateProDialog::hdl_Filename_Chnaged() { setControlsEnabled(true); }

void CFWUpdateProDialog::hdl_Btn_Auto()
{
    std::string installed, latest, fileName;
    if (SlotNode* slot = board())
        m_model->getFirmwareList(slot->firmwareCheckText, installed, latest, fileName);
    ui->m_Line_Filename->setText(QString::fromStdString(fileName));
}

void CFWUpdateProDialog::hdl_Btn_List()
{
    auto* select = new CFWSelectDialog(this);
    std::vector<std::string> files;
    m_model->getFirmwareListing(files);
    select->setFiles(files);
    select->exec();
    ui->m_Line_Filename->setText(QString::fromStdString(select->selectedFile()));
    delete select;
}

void CFWUpdateProDialog::hdl_Btn_Browse()
{
    const QString file = getOpenFileName(this, tr("Select Firmware File"),
                                         QString::fromStdString(m_model->getApiConfigDirectory()),
                                         tr("Firmware Files (*.*)"));
    if (!file.isEmpty())
        ui->m_Line_Filename->setText(file);
}

void CFWUpdateProDialog::hdl_Btn_Update()
{
    if (ui->m_Line_Filename->text().isEmpty() || !board())
        return;
    for (QPushButton* button : {ui->m_Btn_Auto, ui->m_Btn_List, ui->m_Btn_Browse, ui->m_Btn_Update, ui->m_Btn_Close})
        button->setEnabled(false);
    setCell(FW_COL_RESULT, "Updating...");
    repaint();
    m_fileName = ui->m_Line_Filename->text().toUtf8().toStdString();

    CInProgress* progress = createProgress("Firmware Update PRO", "Performing Updates.", this, true);
    int apiResult = 0;
    auto* worker = new boost::thread([this, progress, &apiResult] { updateWorker(progress, &apiResult); });
    waitForWorker(worker, progress);

    const int runResult = apiResult == 0 ? FW_RUN_UPDATED : FW_RUN_FAILED;
    setCell(FW_COL_RESULT, apiResult == 0 ? "OK" : "Error!");
    setCell(FW_COL_INFO, CFWUpdateDialog::infoText(apiResult));
    ui->m_Tbl_Status->resizeColumnsToContents();
    repaint();
    setControlsEnabled(true);
    showResultMessage("Firmware Update PRO", runResult, this);
}

void CFWUpdateProDialog::updateWorker(CInProgress* progress, int* apiResult)
{
    progress->showProgBar();
    progress->initProg(0, 0, getFirmwareUpdateDuration(m_fileName), " Updating Board 1/1");
    progress->startT();
    *apiResult = m_model->updateFirmware(board(), m_fileName);
    progress->stopT();
    progress->hideProgBar();
    closeFromWorker(progress);
}

void CFWUpdateProDialog::hdl_Btn_Close() { close(); }
