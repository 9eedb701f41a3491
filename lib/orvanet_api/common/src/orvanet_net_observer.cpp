/*
 * Keeps a list of IPv4 address and mask pairs, each tied to an interface index, and turns
 * interface change notifications into an action for the caller. refresh() rebuilds the list from
 * the provider according to the mode; onInterfaceChange() then compares one interface with it,
 * edits it and leaves the difference in m_added and m_removed. Those two lists describe the latest
 * notification alone, so they have to be read before the next one is passed in. No lock is taken
 * here, so calls that change one observer must not overlap.
 */
#include "orvanet_net_observer.h"

#include "uni_log.h"

#include <algorithm>

UNI_LOG_CHANNEL_LOGGER(onnetobs)

namespace orvanet_api {

namespace {

bool isConsidered(const uni::NetIfInfo& adapter)
{
    // Either bit is enough: an adapter that is not operational still counts when it is flagged as
    // having no hardware address.
    return (adapter.flags & (uni::NetIfInfo::kOperational | uni::NetIfInfo::kNoHardwareAddress)) != 0;
}

bool isIpv4(const uni::NetIfAddress& entry)
{
    return entry.kind == uni::NetIfAddress::kIpv4;
}

uni::ipv4::IpAddressPair pairOf(const uni::NetIfAddress& entry)
{
    return {entry.address, uni::ipv4::toAddress(entry.netMask)};
}

} // namespace

const char* toText(NetInterfaceAction action)
{
    switch (action) {
    case ADDITION:
        return "ADDITION";
    case UPDATE:
        return "UPDATE";
    case REMOVAL:
        return "REMOVAL";
    case IGNORE_ITF:
        return "IGNORE_ITF";
    }
    return "unknown";
}

void UniNetIfProxy::getNetworkInterfaces(std::vector<uni::NetIfInfo>& adapters)
{
    adapters = uni::getNetworkInterfaces();
}

// The first list is built with the mode and configured pairs that the members start with. A null
// provider is accepted and gives an empty list.
NetInterfaceObserver::NetInterfaceObserver(std::shared_ptr<IfNetIfProvider> provider) : m_provider(std::move(provider))
{
    refresh();
}

void NetInterfaceObserver::configure(const std::vector<uni::ipv4::IpAddressPair>& configured, int32_t mode)
{
    m_configured = configured;
    m_mode = mode;
    // The list is rebuilt from scratch, and m_added and m_removed stay as they were: a change of
    // mode is not reported as an address change.
    refresh();
}

bool NetInterfaceObserver::matchesConfigured(const uni::NetIfAddress& entry) const
{
    return std::any_of(m_configured.begin(), m_configured.end(), [&](const uni::ipv4::IpAddressPair& pair) {
        return entry.address == pair.address() && entry.netMask == pair.netMaskText();
    });
}

void NetInterfaceObserver::refresh()
{
    std::vector<uni::NetIfInfo> adapters;
    if (m_provider)
        m_provider->getNetworkInterfaces(adapters);
    // Collected aside and moved in at the end. With a mode other than the two tested below it
    // stays empty, so nothing is tracked.
    std::vector<TrackedAddress> tracked;
    if (m_mode == kAllInterfaces || m_mode == kConfiguredInterfaces) {
        for (const uni::NetIfInfo& adapter : adapters) {
            if (!isConsidered(adapter))
                continue;
            for (const uni::NetIfAddress& entry : adapter.addresses) {
                if (!isIpv4(entry))
                    continue;
                if (m_mode == kAllInterfaces) {
                    tracked.push_back({pairOf(entry), adapter.index});
                    continue;
                }
                for (const uni::ipv4::IpAddressPair& pair : m_configured)
                    if (entry.address == pair.address() && entry.netMask == pair.netMaskText())
                        tracked.push_back({pair, adapter.index});
            }
        }
    }
    m_tracked = std::move(tracked);
}

std::vector<uni::NetIfInfo> NetInterfaceObserver::selectedInterfaces() const
{
    std::vector<uni::NetIfInfo> adapters;
    if (m_mode != kAllInterfaces && m_mode != kConfiguredInterfaces)
        return adapters;
    if (m_provider)
        m_provider->getNetworkInterfaces(adapters);
    if (m_mode == kAllInterfaces)
        return adapters;
    // An adapter is kept or dropped as a whole: one matching IPv4 entry is enough, and its other
    // entries stay in the returned copy.
    std::erase_if(adapters, [&](const uni::NetIfInfo& adapter) {
        return !isConsidered(adapter) ||
               std::none_of(adapter.addresses.begin(), adapter.addresses.end(), [&](const uni::NetIfAddress& entry) {
                   return isIpv4(entry) && matchesConfigured(entry);
               });
    });
    return adapters;
}

bool NetInterfaceObserver::isTracked(uint32_t interfaceIndex) const
{
    return std::any_of(m_tracked.begin(), m_tracked.end(),
                       [&](const TrackedAddress& t) { return t.interfaceIndex == interfaceIndex; });
}

bool NetInterfaceObserver::trackInterface(const uni::NetIfInfo& adapter)
{
    bool any = false;
    for (const uni::NetIfAddress& entry : adapter.addresses) {
        // Entries without a mask are passed over. When no entry is usable the result is false,
        // which the caller turns into IGNORE_ITF.
        if (!isIpv4(entry) || entry.netMask.empty())
            continue;
        trackAddress(adapter.index, entry);
        m_added.push_back(pairOf(entry));
        any = true;
    }
    return any;
}

void NetInterfaceObserver::trackAddress(uint32_t interfaceIndex, const uni::NetIfAddress& entry)
{
    const uni::ipv4::IpAddressPair pair = pairOf(entry);
    // A record is identified by index and pair together, so the same pair on two interfaces gives
    // two records.
    const bool known = std::any_of(m_tracked.begin(), m_tracked.end(), [&](const TrackedAddress& t) {
        return t.interfaceIndex == interfaceIndex && t.pair == pair;
    });
    if (!known)
        m_tracked.push_back({pair, interfaceIndex});
}

void NetInterfaceObserver::untrackInterface(uint32_t interfaceIndex)
{
    // The pairs are copied to m_removed before the erase, which destroys the only record of them.
    for (const TrackedAddress& t : m_tracked)
        if (t.interfaceIndex == interfaceIndex)
            m_removed.push_back(t.pair);
    std::erase_if(m_tracked, [&](const TrackedAddress& t) { return t.interfaceIndex == interfaceIndex; });
}

std::vector<uni::ipv4::IpAddressPair> NetInterfaceObserver::trackedAddresses() const
{
    std::vector<uni::ipv4::IpAddressPair> pairs;
    pairs.reserve(m_tracked.size());
    for (const TrackedAddress& t : m_tracked)
        pairs.push_back(t.pair);
    return pairs;
}

NetInterfaceAction NetInterfaceObserver::onInterfaceChange(uint32_t interfaceIndex, int32_t kind)
{
    m_added.clear();
    m_removed.clear();
    // Kind 2 is answered from the tracked list without asking the provider, so it works even when
    // the provider no longer lists the interface.
    if (kind == 2) {
        if (!isTracked(interfaceIndex)) {
            UNI_LOG(onnetobs, UNI_LOG_DEBUG) << "NetInterfaceAction::IGNORE_ITF";
            return IGNORE_ITF;
        }
        UNI_LOG(onnetobs, UNI_LOG_DEBUG) << "NetInterfaceAction::REMOVAL";
        untrackInterface(interfaceIndex);
        return REMOVAL;
    }

    const std::vector<uni::NetIfInfo> selected = selectedInterfaces();
    const auto adapter = std::find_if(selected.begin(), selected.end(),
                                      [&](const uni::NetIfInfo& a) { return a.index == interfaceIndex; });
    if (adapter == selected.end() || adapter->addresses.empty())
        return IGNORE_ITF;

    if (!isTracked(interfaceIndex)) {
        if (trackInterface(*adapter)) {
            UNI_LOG(onnetobs, UNI_LOG_DEBUG) << "NetInterfaceAction::ADDITION";
            return ADDITION;
        }
        UNI_LOG(onnetobs, UNI_LOG_DEBUG) << "NetInterfaceAction::IGNORE_ITF";
        return IGNORE_ITF;
    }
    // Logged before the lists are compared, so this text can also appear for a call that returns
    // IGNORE_ITF.
    UNI_LOG(onnetobs, UNI_LOG_DEBUG) << "NetInterfaceAction::UPDATE";
    untrackInterface(interfaceIndex);
    trackInterface(*adapter);
    return m_added == m_removed ? IGNORE_ITF : UPDATE;
}

} // namespace orvanet_api
