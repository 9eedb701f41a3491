#include "CBoardConfigDialog.h"

#include "ModelNode.h"
#include "SystemModel.h"
#include "ui_DialogBoardConfig.h"

#include <QComboBox>
#include <QHeaderView>
#include <QIcon>
#include <QTableWidgetItem>

BoardConfigFeatureValue featureValueOf(const QVariant& data)
{
    if (data.metaType() != QMetaType::fromType<BoardConfigFeatureValue>())
        return BoardConfigFeatureValue{};
    return data.value<BoardConfigFeatureValue>();
}

CBoardConfigDialog::CBoardConfigDialog(QWidget* parent) : QDialog(parent), ui(new Ui_DialogBoardConfig)
{
    qRegisterMetaType<BoardConfigFeatureValue>("BoardConfigFeatureValue");
    ui->setupUi(this);
    setWindowIcon(QIcon(":/icons/res/vantelis-logo.ico"));
    setWindowTitle("Board Configuration");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setResult(0);
    connect(ui->m_Btn_Apply, &QPushButton::clicked, this, &CBoardConfigDialog::save);
}

CBoardConfigDialog::~CBoardConfigDialog() { delete ui; }

bool CBoardConfigDialog::init(v2e::SystemModel* model, ModelNode* item)
{
    m_model = model;
    m_slot = dynamic_cast<SlotNode*>(item);
    if (!m_slot) {
        close();
        return false;
    }
    m_features = m_slot->getBoardConfig(m_model->getMode());
    fillTable();
    return true;
}

void CBoardConfigDialog::fillTable()
{
    QTableWidget* table = ui->m_feature_table;
    const std::vector<BoardConfigFeature> features = m_features.getFeatures();
    table->clear();
    table->setColumnCount(2);
    table->setRowCount(static_cast<int>(features.size()));
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setHorizontalHeaderLabels({"Feature Name", "Value"});
    for (int row = 0; row < table->rowCount(); ++row) {
        const BoardConfigFeature& feature = features[static_cast<size_t>(row)];
        auto* name = new QTableWidgetItem(QString::fromStdString(feature.name));
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        table->setItem(row, 0, name);
        auto* combo = new QComboBox(this);
        combo->setAccessibleName(QString::fromStdString(feature.name));
        for (const BoardConfigFeatureValue& value : feature.values) {
            combo->addItem(QString::fromStdString(value.name), QVariant::fromValue(value));
            if (value.isSetIn(m_features.getFeatureSet()))
                combo->setCurrentIndex(combo->count() - 1);
        }
        // The cell under the combo box holds its text, so that the table
        // reads the chosen value out.
        auto* shown = new QTableWidgetItem(combo->currentText());
        shown->setFlags(shown->flags() & ~Qt::ItemIsEditable);
        table->setItem(row, 1, shown);
        connect(combo, &QComboBox::currentTextChanged, combo, [table, row](const QString& text) {
            if (QTableWidgetItem* cell = table->item(row, 1))
                cell->setText(text);
        });
        table->setCellWidget(row, 1, combo);
    }
    table->resizeColumnToContents(0);
}

void CBoardConfigDialog::save()
{
    QTableWidget* table = ui->m_feature_table;
    for (int row = 0; row < table->rowCount(); ++row)
        if (auto* combo = qobject_cast<QComboBox*>(table->cellWidget(row, 1)))
            m_features.applyValue(featureValueOf(combo->currentData(Qt::UserRole)));
    // The slot's own board: the properties document names no board number.
    const int result =
        m_model->setBoardFeatureSet(static_cast<uint32_t>(m_slot->number), m_features.getFeatureSet());
    m_model->reloadBoardInfo(m_slot);
    if (result != 0)
        showResultMessage("Board Configuration", result, this);
    close();
    setResult(1);
}
