#include "CSelfTestDialog.h"

#include "ModelNode.h"
#include "RemoteServiceLimits.h"
#include "SystemModel.h"
#include "TestViewModel.h"
#include "ui_DialogSelfTest.h"

#include <QIcon>

#include <algorithm>
#include <memory>

namespace {

const char* testNameOf(int index) { return SelfTestNames[static_cast<size_t>(index)]; }

bool isSelfTestName(const std::string& name)
{
    return std::any_of(SelfTestNames.begin(), SelfTestNames.end(), [&name](const char* n) { return name == n; });
}

} // namespace

CSelfTestDialog::CSelfTestDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui_DialogSelfTest), m_resultModel(new CTestViewModel(this))
{
    ui->setupUi(this);
    setWindowIcon(QIcon(":/icons/res/vantelis-logo.ico"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ui->m_Btn_PerformEx->hide();
    ui->m_Tree_Results->setModel(m_resultModel);
    connect(ui->m_Btn_Perform, &QPushButton::clicked, this, &CSelfTestDialog::hdl_BtnClicked_Perform);
    connect(ui->m_Btn_PerformEx, &QPushButton::clicked, this, &CSelfTestDialog::hdl_BtnClicked_PerformEx);
    connect(ui->m_Btn_AmpZero, &QPushButton::clicked, this, &CSelfTestDialog::hdl_BtnClicked_AutoZero);
    connect(ui->m_Btn_GainCal, &QPushButton::clicked, this, &CSelfTestDialog::hdl_BtnClicked_GainCal);
    connect(ui->m_Btn_ThreeWire, &QPushButton::clicked, this, &CSelfTestDialog::hdl_BtnClicked_ThreeWire);
    connect(ui->m_Btn_ResetDefaults, &QPushButton::clicked, this, &CSelfTestDialog::hdl_BtnClicked_ResetDefaults);
    connect(ui->m_Btn_Save, &QPushButton::clicked, this, &CSelfTestDialog::hdl_BtnClicked_Save);
    connect(ui->m_Btn_SaveAll, &QPushButton::clicked, this, &CSelfTestDialog::hdl_BtnClicked_SaveAll);
    connect(ui->m_Btn_Close, &QPushButton::clicked, this, &CSelfTestDialog::hdl_BtnClicked_Close);
}

CSelfTestDialog::~CSelfTestDialog() { delete ui; }

int CSelfTestDialog::setup(v2e::SystemModel* model, ModelNode* node, bool factoryTest)
{
    m_model = model;
    m_node = node;
    m_factoryTest = factoryTest;
    m_multiBoard = node && node->nodeKind == NODE_ENCLOSURE;
    m_demo = node && node->systemKind == SYSTEM_DEMO;
    buildReportItems();
    showReportItems();
    return 0;
}

void CSelfTestDialog::addBoard(ModelNode* node, int32_t slotNumber)
{
    const std::string name = node->lines.empty() ? node->text : stripFirmwareWarnings(node->lines.front());
    auto item = std::make_shared<ReportItem>(node->number, slotNumber, m_demo, name);
    item->node = node;
    m_root.children.push_back(std::move(item));
    if (name.find("-MULTI") != std::string::npos)
        ui->m_Btn_PerformEx->setVisible(true);
}

void CSelfTestDialog::buildReportItems()
{
    m_root.reset();
    if (!m_node)
        return;
    if (m_node->nodeKind == NODE_BOARD_SLOT) {
        m_multiBoard = false;
        const auto* slot = dynamic_cast<const SlotNode*>(m_node);
        const auto* enclosure = dynamic_cast<const EnclosureNode*>(m_node->parent);
        const int32_t offset = enclosure ? enclosure->slotNumberOffset : 0;
        addBoard(m_node, (slot ? slot->slotNumber : 0) + offset);
    } else if (m_node->nodeKind == NODE_ENCLOSURE) {
        m_multiBoard = true;
        const auto* enclosure = dynamic_cast<const EnclosureNode*>(m_node);
        const int32_t offset = enclosure ? enclosure->slotNumberOffset : 0;
        const int first = enclosure ? std::max(enclosure->firstSlotChild, 0) : 0;
        for (int i = first; i < m_node->getChildCount(); ++i) {
            ModelNode* child = m_node->getChild(i);
            const auto* slot = dynamic_cast<const SlotNode*>(child);
            if (slot && child->nodeKind == NODE_BOARD_SLOT)
                addBoard(child, slot->slotNumber + offset);
        }
    }
}

void CSelfTestDialog::showReportItems()
{
    m_resultModel->setReportItems(m_root.children);
    for (QPushButton* button : {ui->m_Btn_Perform, ui->m_Btn_Save, ui->m_Btn_Close, ui->m_Btn_SaveAll})
        button->setEnabled(true);
    // A demo system only runs the self test and saves.
    if (m_demo)
        for (QPushButton* button : {ui->m_Btn_AmpZero, ui->m_Btn_GainCal, ui->m_Btn_ThreeWire, ui->m_Btn_ResetDefaults})
            button->setEnabled(false);
}

std::string CSelfTestDialog::selfTestArgument() const
{
    if (m_excitation)
        return "excitationtest";
    return m_factoryTest ? "factorytest" : "";
}

void CSelfTestDialog::hdl_BtnClicked_Perform()
{
    m_excitation = false;
    runAction(Action::SelfTest, "Hardware Self Test", "Tests running ...");
}

void CSelfTestDialog::hdl_BtnClicked_PerformEx()
{
    m_excitation = true;
    runAction(Action::SelfTest, "Hardware Self Test", "Tests running ...");
}

void CSelfTestDialog::hdl_BtnClicked_AutoZero() { runAction(Action::AutoZero, "Hardware Auto Zero", "Tests running ..."); }

void CSelfTestDialog::hdl_BtnClicked_GainCal() { runAction(Action::GainCal, "Hardware Gain Cal", "Tests running ..."); }

void CSelfTestDialog::hdl_BtnClicked_ThreeWire()
{
    const QString text = tr("Please disconnect all sensors on all channels on this ORVAN-module.") + "\n" +
                         tr("Please connect the 3Wire-Type2 calibration-connector to this ORVAN-module.") + "\n\n" +
                         tr("Press OK to proceed with this operation, or cancel to abort.");
    if (!askOkCancel(tr("Three wire offest"), text, this))
        return;
    runAction(Action::ThreeWire, "Hardware Three Wire", "Running ...\nPlease Wait");
}

void CSelfTestDialog::hdl_BtnClicked_ResetDefaults()
{
    runAction(Action::ResetDefaults, "Hardware Reset Defaults", "Tests running ...");
}

void CSelfTestDialog::hdl_BtnClicked_Close() { close(); }

std::vector<CSelfTestDialog::RowJob> CSelfTestDialog::makeJobs() const
{
    std::vector<RowJob> jobs;
    const int rows = m_resultModel->rowCount();
    for (int row = 0; row < rows && row < static_cast<int>(m_root.children.size()); ++row) {
        const ReportItem& item = *m_root.children[static_cast<size_t>(row)];
        RowJob job;
        job.board = item.board;
        job.demo = item.demoSystem != 0;
        job.slot = dynamic_cast<const SlotNode*>(item.node);
        job.handled = m_multiBoard || row == 0;
        jobs.push_back(job);
    }
    return jobs;
}

void CSelfTestDialog::runAction(Action action, const QString& title, const QString& message)
{
    // An enclosure whose boards cannot be addressed: said, not run on no row.
    const QString limit = remoteServiceLimit(m_node, title, false);
    if (!limit.isEmpty()) {
        showMessage(title, limit, this);
        return;
    }
    m_testName = testNameOf(static_cast<int>(action));
    const std::string inProgress = " " + m_testName + "  IN PROGRESS...";
    buildReportItems();
    showReportItems();
    if (m_resultModel->rowCount() == 0 || !m_model)
        return;
    m_resultModel->setResultForAll(inProgress);
    ui->m_Tree_Results->viewport()->repaint();

    std::vector<RowJob> jobs = makeJobs();
    runWorker(title, message, this, false, [this, action, &jobs] {
        work(action, jobs);
        return 0;
    });
    applyResults(action, jobs);
}

void CSelfTestDialog::work(Action action, std::vector<RowJob>& jobs) const
{
    v2e::SystemModel& model = *m_model;
    const auto readVirtual = [&model](RowJob& job) {
        model.runHardwareCheck(job.document);
        job.read = true;
    };
    if (action == Action::SelfTest && m_demo) {
        for (RowJob& job : jobs) {
            std::string board;
            if (!job.slot || model.buildSimulatedBoardEntry(job.slot, board) != 0)
                continue;
            model.runSelfTest(board);
            readVirtual(job);
        }
        return;
    }
    if (action == Action::ResetDefaults) {
        for (const RowJob& job : jobs)
            if (job.handled)
                model.resetSelfCal(job.board);
        for (RowJob& job : jobs)
            job.resetResult = model.getSelfCalResult(job.board);
        return;
    }

    const std::string argument = selfTestArgument();
    for (const RowJob& job : jobs) {
        if (!job.handled)
            continue;
        const auto board = static_cast<uint32_t>(job.board);
        switch (action) {
        case Action::AutoZero:
            model.runAmplifierOffset(board);
            break;
        case Action::GainCal:
            model.runSelfJustageSet(board);
            break;
        case Action::ThreeWire:
            model.runThreeWireCheckSet(board);
            break;
        default:
            model.runHardwareCheckWith(board, argument);
            break;
        }
    }
    for (RowJob& job : jobs) {
        if (job.demo) {
            readVirtual(job);
            continue;
        }
        const auto board = static_cast<uint32_t>(job.board);
        switch (action) {
        case Action::AutoZero:
            model.runAmplifierOffsetCheck(board, job.document);
            break;
        case Action::GainCal:
            model.runSelfJustage(board, job.document);
            break;
        case Action::ThreeWire:
            model.runThreeWireCheck(board, job.document);
            break;
        default:
            if (m_excitation)
                model.runHardwareCheckAll(board, job.document);
            else
                model.runHardwareCheckBoard(board, job.document);
            break;
        }
        job.read = true;
    }
}

void CSelfTestDialog::applyResults(Action action, const std::vector<RowJob>& jobs)
{
    if (action == Action::ResetDefaults) {
        std::vector<std::string> texts;
        for (const RowJob& job : jobs)
            texts.push_back(job.resetResult == 0 ? "  PASSED" : "  FAILED" + std::to_string(job.resetResult));
        m_resultModel->setResults(texts.data(), static_cast<int>(texts.size()));
    } else {
        for (size_t row = 0; row < jobs.size() && row < m_root.children.size(); ++row) {
            if (!jobs[row].read)
                continue;
            const std::shared_ptr<ReportItem>& item = m_root.children[row];
            item->remark = jobs[row].document;
            if (m_model->evaluateTestResults(jobs[row].document, item) != 0)
                item->verdict = " UNKNOWN";
        }
    }
    m_resultModel->setTestName(m_testName);
    if (action == Action::ThreeWire) {
        const QModelIndex first = m_resultModel->index(0, 0);
        if (first.isValid()) {
            ui->m_Tree_Results->selectionModel()->select(first, QItemSelectionModel::ClearAndSelect);
            ui->m_Tree_Results->setCurrentIndex(first);
        }
    }
}

void CSelfTestDialog::hdl_BtnClicked_Save()
{
    QModelIndex index = m_resultModel->index(0, 0);
    const QModelIndex current = ui->m_Tree_Results->currentIndex();
    if (m_resultModel->rowCount() > 1 && current.isValid() &&
        ui->m_Tree_Results->selectionModel()->isSelected(current))
        index = current;
    if (!index.isValid())
        return;
    // A result line saves the document of its board.
    auto* viewItem = static_cast<TestViewItem*>(index.internalPointer());
    while (viewItem && viewItem->reportItem && viewItem->reportItem->slot == -1)
        viewItem = viewItem->parent;
    if (!viewItem || !viewItem->reportItem || viewItem->reportItem->remark.empty())
        return;
    const ReportItem& board = *viewItem->reportItem;

    std::string path = m_model->getApiConfigDirectory();
    const std::string serial = board.node ? board.node->serialNumber : std::string();
    if (!serial.empty()) {
        const std::string prefix = isSelfTestName(m_testName) ? "/" + m_testName + "_" : "/hw_tests_";
        path += prefix + board.name + "_" + serial + ".xml";
    }
    const QString file =
        getSaveFileName(this, tr("Select File to Save"), QString::fromStdString(path), tr("Config Files (*.xml)"));
    if (!file.isEmpty())
        m_model->saveTestText(board.remark, file.toStdString());
}

void CSelfTestDialog::hdl_BtnClicked_SaveAll()
{
    std::vector<std::string> documents;
    for (int row = 0; row < m_resultModel->rowCount(); ++row) {
        const auto* viewItem = static_cast<TestViewItem*>(m_resultModel->index(row, 0).internalPointer());
        if (viewItem && viewItem->reportItem && !viewItem->reportItem->remark.empty())
            documents.push_back(viewItem->reportItem->remark);
    }
    if (documents.empty() || !m_model)
        return;
    const QString file = getSaveFileName(this, tr("Select File to Save"),
                                         QString::fromStdString(m_model->getApiConfigDirectory()),
                                         tr("Config Files (*.xml)"));
    if (!file.isEmpty())
        m_model->saveTestResults(documents, file.toStdString());
}
