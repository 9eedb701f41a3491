#include "CCrossgradeDialog.h"

#include "InProgress.h"
#include "SystemModel.h"
#include "ui_DialogCrossGrade.h"
#include "ui_DialogCrossGradeSimple.h"

#include <QIcon>
#include <QTableWidgetItem>

namespace {
constexpr int kRebaseComplete = 4001;
} // namespace

CCrossgradeSimpleDialog::CCrossgradeSimpleDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui_DialogCrossGradeSimple)
{
    ui->setupUi(this);
    setWindowIcon(QIcon(":/icons/res/vantelis-logo.ico"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(ui->m_Btn_OK, &QPushButton::clicked, this, &CCrossgradeSimpleDialog::hdl_ButtonClicked_OK);
    connect(ui->m_Btn_Cancel, &QPushButton::clicked, this, &CCrossgradeSimpleDialog::hdl_ButtonClicked_Cancel);
}

CCrossgradeSimpleDialog::~CCrossgradeSimpleDialog() { delete ui; }

void CCrossgradeSimpleDialog::setData(v2e::SystemModel* model, int32_t board)
{
    m_model = model;
    m_board = board;
}

void CCrossgradeSimpleDialog::hdl_ButtonClicked_OK()
{
    CInProgress* progress = createProgress("Board Cross Grade", "Applying changes to the board.", this, false);
    int result = 0;
    auto* worker = new boost::thread([this, progress, &result] { rebaseWorker(progress, &result); });
    waitForWorker(worker, progress);
    showResultMessage("Board Cross Grade", result, this);
    if (result == kRebaseComplete)
        close();
}

void CCrossgradeSimpleDialog::rebaseWorker(CInProgress* progress, int* result)
{
    *result = m_model->setBaseEepromRebase(static_cast<uint32_t>(m_board), kCrossgradeBaseModel);
    closeFromWorker(progress);
}

void CCrossgradeSimpleDialog::hdl_ButtonClicked_Cancel() { close(); }

void CCrossgradeSimpleDialog::hdl_Evt_Close() { close(); }

CCrossgradeDialog::CCrossgradeDialog(QWidget* parent) : QDialog(parent), ui(new Ui_DialogCrossGrade)
{
    ui->setupUi(this);
    setWindowIcon(QIcon(":/icons/res/vantelis-logo.ico"));
    connect(ui->m_Btn_Go, &QPushButton::clicked, this, &CCrossgradeDialog::hdl_ButtonClicked_Go);
    connect(ui->m_Btn_Close, &QPushButton::clicked, this, &CCrossgradeDialog::hdl_ButtonClicked_Cancel);
}

CCrossgradeDialog::~CCrossgradeDialog() { delete ui; }

void CCrossgradeDialog::setData(v2e::SystemModel* model, int32_t board)
{
    m_model = model;
    m_board = board;
    m_entries = &m_model->getBaseEepromListing();
    fillTargets();
    update();
}

void CCrossgradeDialog::fillTargets()
{
    QTableWidget* table = ui->m_Tbl_Targets;
    table->setRowCount(0);
    for (const v2e::BaseEepromEntry& entry : *m_entries) {
        const int row = table->rowCount();
        table->insertRow(row);
        auto* item = new QTableWidgetItem(QString::fromStdString(entry.name));
        item->setData(Qt::UserRole, QString::fromStdString(entry.baseModel));
        table->setItem(row, 0, item);
    }
    if (table->rowCount() > 0)
        table->setCurrentCell(0, 0);
}

void CCrossgradeDialog::hdl_ButtonClicked_Go()
{
    QTableWidgetItem* current = ui->m_Tbl_Targets->currentItem();
    if (!current)
        return;
    m_target = current->data(Qt::UserRole).toString().toStdString();
    CInProgress* progress = createProgress("Board Cross Grade", "Applying changes to the board.", this, false);
    int result = 0;
    auto* worker = new boost::thread([this, progress, &result] { rebaseWorker(progress, &result); });
    waitForWorker(worker, progress);
    showResultMessage("Board Cross Grade", result, this);
}

void CCrossgradeDialog::rebaseWorker(CInProgress* progress, int* result)
{
    *result = m_model->setBaseEepromRebase(static_cast<uint32_t>(m_board), m_target);
    closeFromWorker(progress);
}

void CCrossgradeDialog::hdl_ButtonClicked_Cancel() { close(); }

void CCrossgradeDialog::hdl_Evt_Close() { close(); }
