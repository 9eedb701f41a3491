#include "CRemoteSettingsDialog.h"

#include "DialogKeys.h"
#include "ModelNode.h"
#include "SystemModel.h"
#include "ui_DialogRemoteSettings.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QIcon>

namespace {

const QString kDhcp = QStringLiteral("DHCP");
const QString kStatic = QStringLiteral("Static");
const QString kIPv4 = QStringLiteral("IPv4");
const QString kIPv6 = QStringLiteral("IPv6");

bool countsAsDhcp(const QString& mode) { return mode.contains(kDhcp); }
bool countsAsStatic(const QString& mode) { return mode.contains(kStatic); }
bool countsAsIPv4(const QString& version) { return version.contains(kIPv4); }

} // namespace

CRemoteSettingsDialog::CRemoteSettingsDialog(QWidget* parent) : QDialog(parent), ui(new Ui_DialogRemoteSettings)
{
    ui->setupUi(this);
    ui->cmb_Version->addItems({kIPv4, kIPv6});
    ui->cmb_Mode->addItems({kStatic, kDhcp});
    setWindowIcon(QIcon(":/icons/res/vantelis-logo.ico"));
    setWindowTitle("Net Node");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(ui->m_Btn_Cancel, &QPushButton::clicked, this, &CRemoteSettingsDialog::hdl_Btn_Cancel);
    connect(ui->m_Btn_OK, &QPushButton::clicked, this, &CRemoteSettingsDialog::hdl_Btn_OK);
    connect(ui->cmb_Mode, &QComboBox::currentIndexChanged, this, &CRemoteSettingsDialog::hdl_cmbMode_Changed);
    connect(ui->cmb_Version, &QComboBox::currentIndexChanged, this, &CRemoteSettingsDialog::hdl_cmbVersion_Changed);
    // Escape, Return and Enter do nothing: the dialog ends through its
    // buttons or the window's close box only.
    SwallowedKeys::install(this, {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter});
}

CRemoteSettingsDialog::~CRemoteSettingsDialog() { delete ui; }

void CRemoteSettingsDialog::init(v2e::SystemModel* model, ModelNode* item)
{
    m_model = model;
    m_item = item;
    if (item) {
        ModelNode* info = item->text.find("Node Info") != std::string::npos ? item : item->parent;
        for (ModelNode* child : info ? info->children : std::vector<ModelNode*>{}) {
            if (child->lines.empty())
                continue;
            const QString value = QString::fromStdString(child->lines.front());
            if (child->text.find("IP Address") != std::string::npos)
                m_address = m_oldAddress = value;
            else if (child->text.find("Net Mask") != std::string::npos)
                m_netMask = m_oldNetMask = value;
            else if (child->text.find("IP Version") != std::string::npos)
                m_version = m_oldVersion = value;
            else if (child->text.find("IP Mode") != std::string::npos)
                m_mode = m_oldMode = value;
        }
    } else if (model) {
        m_address = m_oldAddress = QString::fromStdString(model->getNodeAddress());
        m_netMask = m_oldNetMask = QString::fromStdString(model->getNodeNetMask());
        m_mode = m_oldMode = QString::fromStdString(model->getNodeIpMode());
        m_version = m_oldVersion = QString::fromStdString(model->getNodeIpVersion());
    }
    showValues();
}

void CRemoteSettingsDialog::showValues()
{
    ui->opNodeAddress->setText(m_address);
    ui->opNodeNetmask->setText(m_netMask);
    enableEdits();
    // Each matching entry becomes current in turn, so the last one stays;
    // the mode and version are copied first, as the slots overwrite them.
    const QString mode = m_mode;
    const QString version = m_version;
    for (int i = 0; i < ui->cmb_Mode->count(); ++i)
        if (ui->cmb_Mode->itemText(i).contains(mode))
            ui->cmb_Mode->setCurrentIndex(i);
    for (int i = 0; i < ui->cmb_Version->count(); ++i)
        if (ui->cmb_Version->itemText(i).contains(version))
            ui->cmb_Version->setCurrentIndex(i);
    // The version is shown, not changed.
    ui->cmb_Version->setEnabled(false);
}

void CRemoteSettingsDialog::enableEdits()
{
    const bool editable = !countsAsDhcp(m_mode);
    ui->opNodeAddress->setEnabled(editable);
    ui->opNodeNetmask->setEnabled(editable);
}

void CRemoteSettingsDialog::hdl_cmbMode_Changed()
{
    m_mode = ui->cmb_Mode->currentText();
    enableEdits();
}

void CRemoteSettingsDialog::hdl_cmbVersion_Changed() { m_version = ui->cmb_Version->currentText(); }

bool CRemoteSettingsDialog::readsAsIpAddress(const QString& text)
{
    QHostAddress address;
    if (!address.setAddress(text))
        return false;
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        return true;
    // QHostAddress also takes short forms such as "10.1" and plain numbers;
    // an IPv4 text here has all four dotted parts.
    return address.protocol() == QAbstractSocket::IPv4Protocol && text.count('.') == 3;
}

int32_t CRemoteSettingsDialog::ipConfigFlags(const QString& mode, const QString& version)
{
    int32_t flags = 0;
    if (!countsAsStatic(mode))
        flags |= kFlagNotStatic;
    if (!countsAsIPv4(version))
        flags |= kFlagNotIPv4;
    return flags;
}

void CRemoteSettingsDialog::hdl_Btn_OK()
{
    m_netMask = ui->opNodeNetmask->text();
    if (!readsAsIpAddress(m_netMask)) {
        ui->msg_label->setText("<font color='red', style='bold'>-> Please check the Subnet Mask!!</font>");
        return;
    }
    m_address = ui->opNodeAddress->text();
    if (!readsAsIpAddress(m_address)) {
        ui->msg_label->setText("<font color='red', style='bold'>-> Please check the IP Address!!</font>");
        return;
    }
    const auto same = [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; };
    if (same(m_netMask, m_oldNetMask) && same(m_address, m_oldAddress) && same(m_mode, m_oldMode) &&
        same(m_version, m_oldVersion)) {
        close();
        return;
    }
    if (askYesNo("Close Information", "Change Net Node IP?", this) != DLG_RESULT_OK) {
        close();
        return;
    }
    const int result = m_model ? m_model->setNodeIpConfig(ipConfigFlags(m_mode, m_version), m_address.toStdString(),
                                                          m_netMask.toStdString())
                               : 5000;
    if (result != 0)
        showErrorInfo("Error Information", "Net Node IP Settings Failed.  [" + osalErrorToString(result) + "]    ",
                      this);
    else
        m_changed = true;
    close();
}

void CRemoteSettingsDialog::hdl_Btn_Cancel() { close(); }
