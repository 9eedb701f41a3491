#include "DialogSettings.h"

DialogSettings::DialogSettings(net::NetworkInterfaceModelDataSource* source, bool manualAllowed, QWidget* parent)
    : QDialog(parent), m_manualAllowed(manualAllowed), m_source(source)
{
    static const int registered = qRegisterMetaType<NetIfSettings>("NetInterfaces");
    (void)registered;
    setWindowTitle("Net Settings");
    setCurrent(NetIfSettings{0, 0, "127.0.1.1", "255.255.255.0", "Manual Configuration"});
}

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
            if (entry.address.find('.') == std::string::npos)
                continue;
            // An adapter with several IPv4 addresses keeps the last one.
            m_interfaces[adapter.index] = NetIfSettings{0, -1, QString::fromStdString(entry.address),
                                                        QString::fromStdString(entry.netMask),
                                                        QString::fromStdString(adapter.name)};
        }
    }
}

void DialogSettings::setCurrent(const NetIfSettings& current)
{
    m_choices.clear();
    fillInterfaces();
    m_choices.push_back({"AUTO", NetIfSettings{1, -1, {}, {}, {}}});
    int matching = -1;
    for (const auto& [index, entry] : m_interfaces) {
        if (entry.address == current.address && entry.netmask == current.netmask)
            matching = static_cast<int>(m_choices.size());
        m_choices.push_back({QString("%1 (%2)").arg(entry.address, entry.name), entry});
    }
    const int off = static_cast<int>(m_choices.size());
    m_choices.push_back({"Off", NetIfSettings{0, -1, {}, {}, "Off"}});
    if (current.mode == 1)
        m_current = 0;
    else if (current.name == "Off")
        m_current = off;
    else if (matching >= 0)
        m_current = matching;
    else
        m_current = m_manualAllowed ? off + 1 : 0;
    if (m_manualAllowed)
        m_choices.push_back(
            {"Manual Configuration", NetIfSettings{1, current.index, current.address, current.netmask, current.name}});
}

bool DialogSettings::isManualConfiguration() const
{
    return m_manualAllowed && m_current == static_cast<int>(m_choices.size()) - 1;
}
