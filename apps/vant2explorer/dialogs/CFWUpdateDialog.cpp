#include "CFWUpdateDialog.h"

#include "InProgress.h"
#include "ModelNode.h"
#include "RemoteServiceLimits.h"
#include "SystemModel.h"
#include "ui_DialogFWUpdate.h"

#include <QIcon>
#include <QTableWidgetItem>

#include <cstdio>

namespace {

// One hexadecimal number as "%X" reads it; false when there is none.
bool readRevision(const std::string& text, unsigned int& value)
{
    return !text.empty() && std::sscanf(text.c_str(), "%X", &value) == 1;
}

bool isBoardNode(const ModelNode* node)
{
    return node && (node->nodeKind == NODE_BOARD_SLOT || node->nodeKind == NODE_ORPHAN_BOARD);
}

} // namespace

CFWUpdateDialog::CFWUpdateDialog(QWidget* parent) : QDialog(parent), ui(new Ui_DialogFWUpdate)
{
    ui->setupUi(this);
    setWindowIcon(QIcon(":/icons/res/vantelis-logo.ico"));
    setWindowTitle("Firmware Update");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(ui->m_Btn_Update, &QPushButton::clicked, this, &CFWUpdateDialog::hdl_Btn_Update);
    connect(ui->m_Btn_Retry, &QPushButton::clicked, this, &CFWUpdateDialog::hdl_Btn_Retry);
    connect(ui->m_Btn_Close, &QPushButton::clicked, this, &CFWUpdateDialog::hdl_Btn_Close);
}

CFWUpdateDialog::~CFWUpdateDialog() { delete ui; }

QString CFWUpdateDialog::statusText(const std::string& installed, const std::string& latest)
{
    if (installed.empty() || latest.empty())
        return "Unknown";
    std::string verdict;
    if (!compareVersions(latest, installed, verdict))
        return {};
    return QString::fromStdString(verdict);
}

QString CFWUpdateDialog::infoText(int apiResult) { return getFirmwareErrorText(mapFirmwareResult(apiResult)); }

void CFWUpdateDialog::setData(v2e::SystemModel* model, ModelNode* node)
{
    m_model = model;
    m_node = node;
    fillBoardList();
    m_retry = false;
    ui->m_Btn_Update->setEnabled(true);
    ui->m_Btn_Close->setEnabled(true);
    ui->m_Btn_Retry->setEnabled(false);
}

void CFWUpdateDialog::fillBoardList()
{
    ui->m_Tbl_Boards->setRowCount(0);
    m_updates.clear();
    if (m_node && m_node->nodeKind == NODE_ENCLOSURE) {
        for (ModelNode* child : m_node->children)
            if (isBoardNode(child))
                if (auto* slot = dynamic_cast<SlotNode*>(child))
                    addBoardRow(slot);
    } else if (isBoardNode(m_node)) {
        if (auto* slot = dynamic_cast<SlotNode*>(m_node))
            addBoardRow(slot);
    }
    ui->m_Tbl_Boards->resizeColumnsToContents();
    ui->m_Tbl_Boards->resizeRowsToContents();
}

void CFWUpdateDialog::addBoardRow(SlotNode* board)
{
    std::string installed, latest, fileName;
    m_model->getFirmwareList(board->firmwareCheckText, installed, latest, fileName);
    QTableWidget* table = ui->m_Tbl_Boards;
    const int row = table->rowCount();
    table->insertRow(row);
    const QString cells[FW_COLUMN_COUNT] = {
        board->lines.empty() ? QString() : QString::fromStdString(stripFirmwareWarnings(board->lines.front())),
        installed.empty() ? QString("Unknown") : QString::fromStdString(installed),
        latest.empty() ? QString("NA") : QString::fromStdString(latest),
        statusText(installed, latest),
        QString(),
        QString(),
    };
    for (int column = 0; column < FW_COLUMN_COUNT; ++column) {
        auto* item = new QTableWidgetItem(cells[column]);
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        table->setItem(row, column, item);
    }
    m_updates.push_back({board, 0});
}

void CFWUpdateDialog::hdl_Btn_Update() { runUpdate(false, true); }

void CFWUpdateDialog::hdl_Btn_Retry() { runUpdate(true, true); }

void CFWUpdateDialog::hdl_Btn_Close() { close(); }

void CFWUpdateDialog::runUpdate(bool retry, bool downgradeAllowed)
{
    // Said in place of a run that could only skip every board.
    const QString limit = remoteServiceLimit(m_node, "Firmware Update", true);
    if (!limit.isEmpty()) {
        showMessage("Firmware Update", limit, this);
        return;
    }
    CInProgress* progress = createProgress("Firmware Update", "Performing Updates.", this, true);
    int runResult = FW_RUN_SKIPPED;
    auto* worker = new boost::thread(
        [this, progress, retry, downgradeAllowed, &runResult] { updateWorker(progress, retry, downgradeAllowed, &runResult); });
    waitForWorker(worker, progress);
    ui->m_Btn_Update->setEnabled(true);
    ui->m_Btn_Close->setEnabled(true);
    ui->m_Btn_Retry->setEnabled(m_retry);
    showResultMessage("Firmware Update", runResult, this);
}

void CFWUpdateDialog::updateWorker(CInProgress* progress, bool retry, bool downgradeAllowed, int* runResult)
{
    const int n = static_cast<int>(m_updates.size());
    bool updated = false;
    bool failed = false;
    const auto runOne = [&](SlotNode* board, int row, const std::string& text) {
        const int duration = getFirmwareUpdateDuration(board->firmwareCheckText);
        progress->initProg(0, 0, duration, text);
        progress->startT();
        const int result = updateBoard(board, row, downgradeAllowed);
        updated = updated || result == FW_RUN_UPDATED;
        failed = failed || result == FW_RUN_FAILED;
        progress->stopT();
        return result;
    };
    if (m_node && m_node->nodeKind == NODE_ENCLOSURE) {
        progress->showProgBar();
        for (int i = 0; i < n; ++i) {
            UpdateEntry& entry = m_updates[static_cast<size_t>(i)];
            if (retry && entry.lastResult != FW_RUN_FAILED)
                continue;
            entry.lastResult =
                runOne(entry.board, i, " Updating Board " + std::to_string(i + 1) + "/" + std::to_string(n));
        }
        progress->hideProgBar();
    } else if (isBoardNode(m_node) && !m_updates.empty()) {
        progress->showProgBar();
        m_updates.front().lastResult = runOne(m_updates.front().board, 0, " Updating Board 1/1");
        progress->hideProgBar();
    }
    m_retry = failed;
    *runResult = failed ? FW_RUN_FAILED : updated ? FW_RUN_UPDATED : FW_RUN_SKIPPED;
    closeFromWorker(progress);
}

int CFWUpdateDialog::updateBoard(SlotNode* board, int row, bool downgradeAllowed)
{
    std::string installed, latest, fileName;
    m_model->getFirmwareList(board->firmwareCheckText, installed, latest, fileName);
    unsigned int installedNumber = 0;
    unsigned int latestNumber = 0;
    bool update = false;
    std::string value;
    if (readRevision(installed, installedNumber) && readRevision(latest, latestNumber)) {
        if (installedNumber < latestNumber) {
            update = true;  // the device API takes the latest file of its listing
        } else if (installedNumber > latestNumber && downgradeAllowed) {
            update = true;  // back to the listed revision of that number
            value = latest;
        }
    }
    int boardResult = FW_RUN_SKIPPED;
    if (!update) {
        postCell(row, FW_COL_RESULT, "Skipped");
    } else {
        postCell(row, FW_COL_RESULT, "Updating...");
        const int result = m_model->updateFirmware(board, value);
        boardResult = result == 0 ? FW_RUN_UPDATED : FW_RUN_FAILED;
        postCell(row, FW_COL_RESULT, result == 0 ? "OK" : "Error!");
        postCell(row, FW_COL_INFO, infoText(result));
    }
    postResize();
    return boardResult;
}

void CFWUpdateDialog::postCell(int row, int column, const QString& text)
{
    QMetaObject::invokeMethod(
        this,
        [this, row, column, text] {
            if (QTableWidgetItem* item = ui->m_Tbl_Boards->item(row, column))
                item->setText(text);
        },
        Qt::QueuedConnection);
}

void CFWUpdateDialog::postResize()
{
    QMetaObject::invokeMethod(ui->m_Tbl_Boards, "resizeColumnsToContents", Qt::QueuedConnection);
}
