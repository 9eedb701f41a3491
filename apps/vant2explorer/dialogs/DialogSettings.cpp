/*
 * Turns the machine's adapters into a list of choices and the chosen one back into a NetIfSettings
 * record. setCurrent rebuilds the list through fillInterfaces and picks an entry, the index slot
 * copies that entry into the two edits, and getSelection combines the entry's item data with the
 * edits' texts. The kind of item data, a record or a plain text, tells adapter and manual entries
 * from "AUTO" and "Off", so the filling and reading code must agree on it.
 */
#include "DialogSettings.h"

#include "DialogKeys.h"

#include "ui_DialogSettings.h"

#include <QPushButton>

namespace {
// The item data of the two entries that stand for no adapter.
const QString kAutomatic = QStringLiteral("Automatic");
const QString kNoNetwork = QStringLiteral("No Network");
// Also the text of the manual entry, by which the slot decides whether the edits are open.
const QString kManual = QStringLiteral("Manual Configuration");
} // namespace

DialogSettings::DialogSettings(net::NetworkInterfaceModelDataSource* source, bool manualAllowed, QWidget* parent)
    : QDialog(parent), ui(new Ui_DialogSettings), m_manualAllowed(manualAllowed), m_source(source)
{
    // The static initialiser registers the type once, when the first dialog is made.
    static const int registered = qRegisterMetaType<NetIfSettings>("NetInterfaces");
    (void)registered;
    ui->setupUi(this);
    setWindowTitle("Net Settings");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ui->buttonBox->setMinimumHeight(40);
    for (QAbstractButton* button : ui->buttonBox->buttons()) {
        button->setMinimumHeight(40);
        // Takes the default role from the push buttons, so that Return in a field has no button to
        // press.
        if (auto* push = qobject_cast<QPushButton*>(button)) {
            push->setAutoDefault(false);
            push->setDefault(false);
        }
    }
    // A starting choice until the caller sets one. Unless an adapter has this very address and
    // mask, it selects the manual entry when that is allowed, else "AUTO".
    setCurrent(NetIfSettings{0, 0, "127.0.1.1", "255.255.255.0", kManual});
    // Return and Enter neither accept nor close; Escape still cancels.
    SwallowedKeys::install(this, {Qt::Key_Return, Qt::Key_Enter});
}

DialogSettings::~DialogSettings() { delete ui; }

// Rebuilds m_interfaces from the data source; without a source the map ends up empty. Adapters
// that are not operational are left out.
void DialogSettings::fillInterfaces()
{
    std::vector<uni::NetIfInfo> adapters;
    if (m_source)
        m_source->getNetworkInterfaces(adapters);
    m_interfaces.clear();
    for (const uni::NetIfInfo& adapter : adapters) {
        if ((adapter.flags & uni::NetIfInfo::kOperational) == 0)
            continue;
        // No hardware address (the loopback adapter) counts as the zero one.
        const std::string mac = adapter.getMacText();
        if (mac.empty() || mac == "00:00:00:00:00:00")
            continue;
        for (const uni::NetIfAddress& entry : adapter.addresses) {
            // A dot marks an IPv4 text; addresses in plain colon notation are passed over. An
            // adapter with no IPv4 address gets no entry at all.
            if (entry.address.find('.') == std::string::npos)
                continue;
            // An adapter with several IPv4 addresses keeps the last one.
            m_interfaces[adapter.index] = NetIfSettings{0, -1, QString::fromStdString(entry.address),
                                                        QString::fromStdString(entry.netMask),
                                                        QString::fromStdString(adapter.name)};
        }
    }
}

// Rebuilds the whole list, so indexes taken from an earlier filling no longer hold. Signals are
// blocked meanwhile, and the slot is called by hand once at the end.
void DialogSettings::setCurrent(const NetIfSettings& current)
{
    {
        // The entry is chosen once the list is whole.
        const QSignalBlocker blocker(ui->m_NodeInterface);
        ui->m_NodeInterface->clear();
        m_choices.clear();
        fillInterfaces();
        // Adds to the combo and to m_choices together, so that one index fits both.
        const auto add = [this](const QString& text, const QVariant& data, const NetIfSettings& selection) {
            ui->m_NodeInterface->addItem(text, data);
            m_choices.push_back({text, selection});
        };
        add("AUTO", kAutomatic, NetIfSettings{1, -1, {}, {}, {}});
        int matching = -1;
        // The map runs in ascending interface index, which sets the order of the adapter entries.
        // A match needs both address and netmask; name and index are not compared, and the last
        // match counts.
        for (const auto& [index, entry] : m_interfaces) {
            if (entry.address == current.address && entry.netmask == current.netmask)
                matching = ui->m_NodeInterface->count();
            add(QString("%1 (%2)").arg(entry.address, entry.name), QVariant::fromValue(entry), entry);
        }
        const int off = ui->m_NodeInterface->count();
        add("Off", kNoNetwork, NetIfSettings{0, -1, {}, {}, "Off"});
        // Mode 1 is tested first, then "Off", then a matching adapter. With two adapters the list
        // is AUTO 0, adapters 1 and 2, Off 3, manual 4: an unknown address in mode 0 selects 4, or
        // 0 when manual entry is not allowed.
        int chosen = 0;
        if (current.mode == 1)
            chosen = 0;
        else if (current.name == "Off")
            chosen = off;
        else if (matching >= 0)
            chosen = matching;
        else
            chosen = m_manualAllowed ? off + 1 : 0;
        if (m_manualAllowed) {
            // Carries the current address and netmask along, so the user starts typing from those
            // values.
            const NetIfSettings manual{1, current.index, current.address, current.netmask, current.name};
            add(kManual, QVariant::fromValue(manual), manual);
        }
        ui->m_NodeInterface->setCurrentIndex(-1);
        ui->m_NodeInterface->setCurrentIndex(chosen);
    }
    // The blocker is gone by now but its change signal was never sent, so the edits still have to
    // be brought in line with the choice.
    on_m_NodeInterface_currentIndexChanged(ui->m_NodeInterface->currentIndex());
    ui->m_NodeInterface->setFocus();
}

void DialogSettings::on_m_NodeInterface_currentIndexChanged(int index)
{
    // An index of -1 means no current entry; the edits are then left as they are.
    if (index < 0)
        return;
    const QVariant data = ui->m_NodeInterface->itemData(index);
    // A text entry ("AUTO", "Off") gives the default record.
    const NetIfSettings entry =
        data.metaType() == QMetaType::fromType<NetIfSettings>() ? data.value<NetIfSettings>() : NetIfSettings{};
    ui->opNodeAddress->setText(entry.address);
    ui->opNodeNetmask->setText(entry.netmask);
    const bool manual = ui->m_NodeInterface->itemText(index).contains(kManual);
    ui->opNodeAddress->setEnabled(manual);
    ui->opNodeNetmask->setEnabled(manual);
}

void DialogSettings::getSelection(NetIfSettings& selection) const
{
    const QVariant data = ui->m_NodeInterface->currentData();
    // Mode, index and name come from the entry, the address and netmask from the edits, which is
    // how typed manual values get into the record.
    if (data.metaType() == QMetaType::fromType<NetIfSettings>()) {
        const NetIfSettings entry = data.value<NetIfSettings>();
        selection = NetIfSettings{entry.mode, entry.index, ui->opNodeAddress->text(), ui->opNodeNetmask->text(),
                                  entry.name};
    } else if (data.toString() == kNoNetwork) {
        selection = NetIfSettings{0, -1, {}, {}, "Off"};
    } else {
        // "AUTO": the slot has emptied both edits for this entry.
        selection = NetIfSettings{1, -1, ui->opNodeAddress->text(), ui->opNodeNetmask->text(), {}};
    }
}

int DialogSettings::currentChoice() const { return ui->m_NodeInterface->currentIndex(); }

bool DialogSettings::isManualConfiguration() const
{
    // The manual entry is the last one only when it is allowed; otherwise "Off" is last, hence the
    // test of the flag first.
    return m_manualAllowed && ui->m_NodeInterface->count() > 0 &&
           ui->m_NodeInterface->currentIndex() == ui->m_NodeInterface->count() - 1;
}
