#include "CEnclosureDialog.h"

#include "ModelNode.h"
#include "SystemModel.h"
#include "ui_DialogEnclosure.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QIcon>
#include <QTableWidgetItem>

using v2e::EnclosureListingEntry;
using v2e::EnclosureOption;
using v2e::OptionKey;

namespace {

constexpr int kStored = 1000;
constexpr int kStoredRemote = 1010;
constexpr int kInvalidSerial = 1101;
const QString kHexCharacters = "0123456789aAbBcCdDeEfF";

} // namespace

CEnclosureDialog::CEnclosureDialog(QWidget* parent) : QDialog(parent), ui(new Ui_DialogEnclosure)
{
    ui->setupUi(this);
    setWindowIcon(QIcon(":/icons/res/vantelis-logo.ico"));
    setWindowTitle("Enclosure Data");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(ui->m_Btn_Update, &QPushButton::clicked, this, &CEnclosureDialog::hdl_Btn_Update);
    connect(ui->m_Btn_Close, &QPushButton::clicked, this, &CEnclosureDialog::hdl_Btn_Close);
    connect(ui->m_Chk_DoClear, &QCheckBox::stateChanged, this, &CEnclosureDialog::hdl_Chk_Changed);
}

CEnclosureDialog::~CEnclosureDialog() { delete ui; }

void CEnclosureDialog::setData(v2e::SystemModel* model, EnclosureNode* node)
{
    m_model = model;
    m_node = node;
    m_names = &m_model->getEnclosureNames();
    m_options = &m_model->getEnclosureOptions();
    selectOptionTable();
    fillTable();
    ui->m_Txt_Serial->setText(QString::fromStdString(m_node->serialNumber));
    showCurrentValues();
    ui->m_Btn_Update->setEnabled(true);
    ui->m_Btn_Update->setText(m_node->systemKind == SYSTEM_LOCAL ? "Write" : "Update");
}

void CEnclosureDialog::selectOptionTable()
{
    m_optionTable = nullptr;
    m_chosenType = -1;
    m_chosenVersion = -1;
    if (m_options->empty())
        return;
    const auto type = m_node->encType == -1 ? std::prev(m_options->end()) : m_options->find(m_node->encType);
    if (type == m_options->end() || type->second.empty())
        return;
    const auto& versions = type->second;
    const auto version = m_node->encVersion == -1 ? std::prev(versions.end()) : versions.find(m_node->encVersion);
    if (version == versions.end())
        return;
    m_chosenType = type->first;
    m_chosenVersion = version->first;
    m_optionTable = &version->second;
}

void CEnclosureDialog::fillTable()
{
    QTableWidget* table = ui->m_Tbl_Enclosure;
    if (!m_optionTable) {
        showMessage("Enclosure Update", "Enclosure has invalid options", this);
        table->setColumnCount(0);
        return;
    }
    table->clear();
    table->setRowCount(1);
    table->setColumnCount(0);
    QStringList names;
    for (const EnclosureListingEntry& entry : *m_names)
        names << QString::fromStdString(entry.name);
    addOptionColumn("Name", names);
    for (const EnclosureOption& option : m_optionTable->options) {
        if (option.keys.empty())
            continue;
        QStringList keys;
        for (const OptionKey& key : option.keys)
            keys << QString::fromStdString(key.text);
        addOptionColumn(QString::fromStdString(option.tag), keys);
    }
}

void CEnclosureDialog::addOptionColumn(const QString& header, const QStringList& texts)
{
    QTableWidget* table = ui->m_Tbl_Enclosure;
    const int column = table->columnCount();
    table->setColumnCount(column + 1);
    table->setHorizontalHeaderItem(column, new QTableWidgetItem(header));
    const QFontMetrics metrics(table->font());
    int width = metrics.horizontalAdvance(header);
    for (const QString& text : texts)
        width = std::max(width, metrics.horizontalAdvance(text));
    table->setColumnWidth(column, width + kColumnAllowance);
    auto* combo = new QComboBox(table);
    combo->addItems(texts);
    combo->setCurrentIndex(0);
    combo->setAccessibleName(header);
    // The cell under the combo box holds its text, so that the table reads
    // the chosen value out.
    auto* item = new QTableWidgetItem(combo->currentText());
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    table->setItem(0, column, item);
    connect(combo, &QComboBox::currentTextChanged, combo, [table, column](const QString& text) {
        if (QTableWidgetItem* cell = table->item(0, column))
            cell->setText(text);
    });
    table->setCellWidget(0, column, combo);
}

void CEnclosureDialog::showCurrentValues()
{
    QTableWidget* table = ui->m_Tbl_Enclosure;
    if (table->columnCount() == 0)
        return;
    const auto comboOf = [table](const QString& header) -> QComboBox* {
        for (int c = 0; c < table->columnCount(); ++c)
            if (table->horizontalHeaderItem(c) && table->horizontalHeaderItem(c)->text() == header)
                return qobject_cast<QComboBox*>(table->cellWidget(0, c));
        return nullptr;
    };
    if (QComboBox* name = comboOf("Name"); name && !m_node->lines.empty())
        name->setCurrentText(QString::fromStdString(m_node->lines.front()));
    for (const EnclosureOptionSetting& setting : m_node->options)
        if (QComboBox* combo = comboOf(QString::fromStdString(setting.tag)))
            combo->setCurrentText(QString::fromStdString(setting.text));
}

bool CEnclosureDialog::takeSerialNumber()
{
    const QString text = ui->m_Txt_Serial->text();
    bool valid = text.size() == 8;
    for (const QChar c : text)
        valid = valid && kHexCharacters.contains(c);
    // A refused entry leaves the node's serial number as it was.
    if (!valid)
        return false;
    m_node->serialNumber = text.toStdString();
    return true;
}

void CEnclosureDialog::takeEnclosureName()
{
    QTableWidget* table = ui->m_Tbl_Enclosure;
    if (table->columnCount() == 0 || !table->horizontalHeaderItem(0) || table->horizontalHeaderItem(0)->text() != "Name")
        return;
    auto* combo = qobject_cast<QComboBox*>(table->cellWidget(0, 0));
    if (!combo)
        return;
    for (const EnclosureListingEntry& entry : *m_names)
        if (QString::fromStdString(entry.name) == combo->currentText()) {
            m_node->typeCode = entry.typeCode;
            return;
        }
}

void CEnclosureDialog::takeOptions()
{
    m_node->options.clear();
    // Without a table of its own the enclosure keeps its type and version:
    // the model writes no type of -1.
    if (m_optionTable) {
        m_node->encType = m_chosenType;
        m_node->encVersion = m_chosenVersion;
    }
    QTableWidget* table = ui->m_Tbl_Enclosure;
    for (int c = 1; c < table->columnCount(); ++c) {
        QTableWidgetItem* header = table->horizontalHeaderItem(c);
        auto* combo = qobject_cast<QComboBox*>(table->cellWidget(0, c));
        if (!header || !combo)
            continue;
        // "None" has no key in the table: such an option is left out, so no
        // undefined value reaches the enclosure.
        if (combo->currentText() == "None")
            continue;
        EnclosureOptionSetting setting;
        setting.tag = header->text().toStdString();
        setting.text = combo->currentText().toStdString();
        m_node->options.push_back(setting);
    }
}

void CEnclosureDialog::resolveOptionValues()
{
    if (!m_optionTable)
        return;
    for (EnclosureOptionSetting& setting : m_node->options)
        for (const EnclosureOption& option : m_optionTable->options) {
            if (option.tag != setting.tag)
                continue;
            setting.optionValue = option.optionValue;
            for (const OptionKey& key : option.keys)
                if (key.text == setting.text)
                    setting.keyValue = static_cast<int32_t>(key.value);
        }
}

void CEnclosureDialog::hdl_Btn_Update()
{
    ui->m_Btn_Close->setText("Close");
    if (!takeSerialNumber()) {
        showResultMessage("Enclosure Update", kInvalidSerial, this);
        return;
    }
    if (ui->m_Chk_DoClear->isChecked())
        m_node->userData = " ";
    takeEnclosureName();
    takeOptions();
    resolveOptionValues();
    if (m_node->systemKind == SYSTEM_DEMO)
        return;

    EnclosureNode* node = m_node;
    v2e::SystemModel* model = m_model;
    int code = runWorker("Enclosure Update", "Writing data to enclosure.", this, false,
                         [model, node] { return model->storeEnclosureData(*node); });
    const bool remote = m_node->systemKind == SYSTEM_REMOTE;
    if (remote && code == kStored)
        code = kStoredRemote;
    showResultMessage("Enclosure Update", code, this);
    if (remote)
        m_resultFlag = true;
}

void CEnclosureDialog::hdl_Btn_Close() { close(); }

void CEnclosureDialog::hdl_Chk_Changed(int State)
{
    if (State != Qt::Checked)
        return;
    if (askYesNo("User Data", "This will delete ALL stored user data.\n\n\r Are you sure?", this) == DLG_RESULT_CANCEL)
        ui->m_Chk_DoClear->setChecked(false);
}
