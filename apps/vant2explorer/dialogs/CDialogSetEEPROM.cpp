#include "CDialogSetEEPROM.h"

#include "SystemModel.h"
#include "ui_DialogSetEEPROM.h"

#include <QCloseEvent>
#include <QIcon>
#include <QSignalBlocker>

#include <initializer_list>

namespace {

struct TypeFilter {
    std::initializer_list<uint32_t> ids;
    std::initializer_list<const char*> parts;
};

// Board type identifiers and the name parts their boards accept.
const TypeFilter kTypeFilters[] = {
    {{0x02000001, 0x02000002, 0x020F1003, 0x020F1014}, {"-LV"}},
    {{0x02000003, 0x02000004, 0x02105202}, {"-MULTI"}},
    {{0x02000006, 0x02011014}, {"-ACC"}},
    {{0x02005202}, {"-HV"}},
    {{0x03157405, 0x03157409}, {"-CNT", "-DIO", "-UNI"}},
    {{0x03167409}, {"-CAN"}},
    {{0x03187405, 0x03187409}, {"-DIO", "-BASE", "-SYNC", "-TIMING", "-VGPS"}},
    {{0x020D5202}, {"-dACC"}},
    {{0x020E5202}, {"-dSTG"}},
};

const QString kSerialCharacters = "1234567890ABCDEF";

} // namespace

CDialogSetEEPROM::CDialogSetEEPROM(QWidget* parent) : QDialog(parent), ui(new Ui_DialogSetEEPROM)
{
    ui->setupUi(this);
    ui->m_Btn_Erase->setEnabled(true);
    ui->m_Btn_Store->setEnabled(true);
    ui->m_Btn_Cancel->setFocus();
    setWindowIcon(QIcon(":/icons/res/vantelis-logo.ico"));
    setWindowTitle("Select Base EEPROM");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(ui->m_Btn_Store, &QPushButton::clicked, this, &CDialogSetEEPROM::hdl_Btn_Store);
    connect(ui->m_Btn_Cancel, &QPushButton::clicked, this, &CDialogSetEEPROM::hdl_Btn_Cancel);
    connect(ui->m_Btn_Erase, &QPushButton::clicked, this, &CDialogSetEEPROM::hdl_Btn_Erase);
    connect(ui->edSerial, &QPlainTextEdit::textChanged, this, &CDialogSetEEPROM::hdl_EDIT_Event);
}

CDialogSetEEPROM::~CDialogSetEEPROM() { delete ui; }

bool CDialogSetEEPROM::acceptsName(uint32_t boardTypeId, const std::string& name)
{
    for (const TypeFilter& filter : kTypeFilters)
        for (uint32_t id : filter.ids)
            if (id == boardTypeId) {
                for (const char* part : filter.parts)
                    if (name.find(part) != std::string::npos)
                        return true;
                return false;
            }
    return true;
}

QString CDialogSetEEPROM::modelText(const std::string& name, const std::string& baseModel,
                                    const std::string& baseVersion)
{
    QString text = QString::fromStdString(name);
    if (text.size() < kNameWidth)
        text = text.leftJustified(kNameWidth, ' ');
    return text + "Model:" + QString::fromStdString(baseModel) + "          Revision:" +
           QString::fromStdString(baseVersion);
}

void CDialogSetEEPROM::disableActions()
{
    ui->m_Btn_Erase->setEnabled(false);
    ui->m_Btn_Store->setEnabled(false);
}

void CDialogSetEEPROM::init(v2e::SystemModel* model, ModelNode* /*item*/, int32_t board)
{
    m_model = model;
    m_board = board;
    m_result = 0;
    const auto number = static_cast<uint32_t>(board);
    if (m_model->getBaseEepromInfo(number, m_currentName, m_currentModel, m_currentVersion, m_currentSerial,
                                   m_isE2Prom) != 0) {
        disableActions();
        return;
    }
    m_lastValidSerial = QString::fromStdString(m_currentSerial);
    ui->edSerial->setPlainText(m_lastValidSerial);

    uint32_t typeId = 0;
    if (m_model->getBoardTypeId(number, typeId) != 0) {
        disableActions();
        return;
    }
    int current = -1;
    for (const v2e::BaseEepromEntry& entry : m_model->getBaseEepromListing()) {
        if (!acceptsName(typeId, entry.name))
            continue;
        ui->cmb_Models->addItem(modelText(entry.name, entry.baseModel, entry.baseVersion));
        if (entry.name == m_currentName && entry.baseModel == m_currentModel && entry.baseVersion == m_currentVersion)
            current = ui->cmb_Models->count() - 1;
    }
    if (m_isE2Prom) {
        ui->label_Info->setText("Info: Data source is EEPROM");
        ui->label_Info->setStyleSheet("QLabel { color : green; }");
    } else {
        ui->label_Info->setText("Info: Data source is NOT EEPROM");
        ui->label_Info->setStyleSheet("QLabel { color : red; }");
    }
    if (current >= 0)
        ui->cmb_Models->setCurrentIndex(current);
}

void CDialogSetEEPROM::hdl_EDIT_Event()
{
    QString text = ui->edSerial->toPlainText();
    bool valid = true;
    for (const QChar c : text)
        valid = valid && kSerialCharacters.contains(c);
    const QSignalBlocker blocker(ui->edSerial);
    if (valid) {
        if (text.size() > kMaxSerialLength) {
            text.truncate(kMaxSerialLength);
            ui->edSerial->setPlainText(text);
            ui->edSerial->moveCursor(QTextCursor::End);
        }
        m_lastValidSerial = text;
    } else {
        ui->edSerial->setPlainText(m_lastValidSerial);
        ui->edSerial->moveCursor(QTextCursor::End);
    }
}

void CDialogSetEEPROM::hdl_Btn_Store()
{
    if (ui->cmb_Models->count() == 0)
        return;
    showProgress("Executing", "Executing ..", this, false);
    const QString text = ui->cmb_Models->currentText();
    const QString name = text.section(' ', 0, 0);
    const qsizetype modelAt = text.indexOf("Model:");
    const QString baseModel =
        modelAt < 0 ? QString() : text.mid(modelAt + 6).section(' ', 0, 0);
    const qsizetype revisionAt = text.indexOf("Revision:");
    const QString baseVersion = revisionAt < 0 ? QString() : text.mid(revisionAt + 9);
    m_result = m_model->configureBaseEeprom(static_cast<uint32_t>(m_board),
                                            ui->edSerial->toPlainText().toStdString(), name.toStdString(),
                                            baseModel.toStdString(), baseVersion.toStdString());
    m_done = true;
    close();
}

void CDialogSetEEPROM::hdl_Btn_Erase()
{
    showProgress("Executing", "Executing ..", this, false);
    m_result = m_model->eraseBaseEeprom(m_board);
    m_done = true;
    close();
}

void CDialogSetEEPROM::hdl_Btn_Cancel()
{
    m_result = 1;
    m_done = true;
    close();
}

void CDialogSetEEPROM::closeEvent(QCloseEvent* event)
{
    if (!m_done)
        m_result = 1;
    QDialog::closeEvent(event);
}
