#pragma once
// "Net Settings": the network interface the explorer's network client
// uses: automatic, one adapter of the machine with an IPv4 address, no
// network, or (in service mode) a manually typed address and netmask. The
// dialog only edits a selection record; the main window owns it, and also
// reads the adapter list of a dialog it never shows at start-up to restore
// the stored choice. The adapters come only from the data source.

#include "NetworkInterfaceModelDataSource.h"

#include <QDialog>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <map>
#include <vector>

class Ui_DialogSettings;

// The network interface the client uses. mode 1: the client picks its
// interfaces itself (and a manual configuration); 0: one adapter, or no
// network when the name is "Off".
struct NetIfSettings {
    int32_t mode = 1;
    int32_t index = -1;
    QString address;
    QString netmask;
    QString name;

    bool operator==(const NetIfSettings&) const = default;
};
using NetInterfaces = NetIfSettings;
Q_DECLARE_METATYPE(NetIfSettings)

// One entry of the interface list: its text and the selection it stands for.
struct InterfaceChoice {
    QString text;
    NetIfSettings selection;
};

class DialogSettings : public QDialog {
    Q_OBJECT

public:
    DialogSettings(net::NetworkInterfaceModelDataSource* source, bool manualAllowed, QWidget* parent = nullptr);
    ~DialogSettings() override;

    // Refills the list from the adapters and chooses the entry of current.
    void setCurrent(const NetIfSettings& current);
    // The chosen entry as a record; the address and netmask are the two
    // edits' texts, except for "Off".
    void getSelection(NetIfSettings& selection) const;

    // The entries in list order: "AUTO", one per adapter, "Off", and
    // "Manual Configuration" when allowed; the current one.
    const std::vector<InterfaceChoice>& interfaceChoices() const { return m_choices; }
    int currentChoice() const;
    // Interface index to its adapter's entry, as last filled.
    const std::map<uint32_t, NetIfSettings>& interfaces() const { return m_interfaces; }
    bool isManualConfiguration() const;

private slots:
    // Shows the entry's address and netmask; they are editable only for
    // the manual entry.
    void on_m_NodeInterface_currentIndexChanged(int index);

private:
    void fillInterfaces();

    Ui_DialogSettings* ui;
    bool m_manualAllowed;
    net::NetworkInterfaceModelDataSource* m_source;  // not owned
    std::map<uint32_t, NetIfSettings> m_interfaces;
    std::vector<InterfaceChoice> m_choices;
};
