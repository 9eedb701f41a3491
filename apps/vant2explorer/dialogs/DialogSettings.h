#pragma once
// The network interface choice of the explorer: automatic, one adapter of
// the machine with an IPv4 address, no network, or (in service mode) a
// manual address. Here the list of choices the dialog offers, which the
// main window also reads at start-up to restore the stored choice; the
// dialog's form comes with the dialog itself.

#include "NetworkInterfaceModelDataSource.h"

#include <QDialog>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <map>
#include <vector>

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

    // Refills the list from the adapters and chooses the entry of current.
    void setCurrent(const NetIfSettings& current);

    // The entries in list order: "AUTO", one per adapter, "Off", and
    // "Manual Configuration" when allowed.
    const std::vector<InterfaceChoice>& interfaceChoices() const { return m_choices; }
    int currentChoice() const { return m_current; }
    // Interface index to its adapter's entry, as last filled.
    const std::map<uint32_t, NetIfSettings>& interfaces() const { return m_interfaces; }
    bool isManualConfiguration() const;

private:
    void fillInterfaces();

    bool m_manualAllowed;
    net::NetworkInterfaceModelDataSource* m_source;  // not owned
    std::map<uint32_t, NetIfSettings> m_interfaces;
    std::vector<InterfaceChoice> m_choices;
    int m_current = -1;
};
