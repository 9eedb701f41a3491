/*
 * Tests which network choices the settings dialog logic offers and which one it preselects for a
 * stored record. A fake data source supplies a fixed set of adapters, so the results do not depend
 * on the machine's own network. The first test covers the list and the records behind its entries,
 * the second the way from a current record to the chosen entry.
 */
#include "DialogSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

uni::NetIfInfo adapter(const std::string& name, uint32_t index, bool up, std::vector<uint8_t> mac,
                       std::vector<std::string> addresses)
{
    uni::NetIfInfo info;
    info.name = name;
    info.index = index;
    // An adapter that is up gets both the up and the operational flag; one that is down is merely
    // listed.
    info.flags = uni::NetIfInfo::kListed | (up ? uni::NetIfInfo::kUp | uni::NetIfInfo::kOperational : 0);
    info.hardwareAddress = std::move(mac);
    for (const std::string& address : addresses)
        info.addresses.push_back({uni::NetIfAddress::kIpv4, address, "255.255.255.0", ""});
    return info;
}

class Adapters : public net::NetworkInterfaceModelDataSource {
public:
    void getNetworkInterfaces(std::vector<uni::NetIfInfo>& list) override
    {
        // The indexes come as 1, 5, 3, 2, 4, so the expected order shows real sorting. Only eth0
        // and eth1 are expected in the list: lo has no hardware address, veth0 an all-zero one,
        // and eth2 is down.
        list = {
            adapter("lo", 1, true, {}, {"127.0.0.1"}),
            adapter("veth0", 5, true, {0, 0, 0, 0, 0, 0}, {"10.5.0.1"}),
            adapter("eth1", 3, true, {0x52, 0x54, 0, 0, 0, 2}, {"10.1.0.5"}),
            // Two IPv4 addresses: the last one counts; no dot: not IPv4.
            adapter("eth0", 2, true, {0x52, 0x54, 0, 0, 0, 1}, {"10.0.0.6", "10.0.0.7", "fe80::1"}),
            adapter("eth2", 4, false, {0x52, 0x54, 0, 0, 0, 3}, {"10.2.0.5"}),
        };
    }
};

std::vector<std::string> texts(const DialogSettings& dialog)
{
    std::vector<std::string> result;
    for (const InterfaceChoice& choice : dialog.interfaceChoices())
        result.push_back(choice.text.toStdString());
    return result;
}

} // namespace

TEST(DialogSettingsList, OffersAutomaticTheAdaptersInIndexOrderAndOff)
{
    Adapters source;
    DialogSettings plain(&source, false);
    EXPECT_EQ(texts(plain), (std::vector<std::string>{"AUTO", "10.0.0.7 (eth0)", "10.1.0.5 (eth1)", "Off"}));
    const auto& choices = plain.interfaceChoices();
    // Automatic differs from the others by the leading 1. "Off" has a leading 0 like an adapter
    // and is told apart by its name and empty address.
    EXPECT_EQ(choices[0].selection, (NetIfSettings{1, -1, "", "", ""}));
    EXPECT_EQ(choices[1].selection, (NetIfSettings{0, -1, "10.0.0.7", "255.255.255.0", "eth0"}));
    EXPECT_EQ(choices[3].selection, (NetIfSettings{0, -1, "", "", "Off"}));
    ASSERT_EQ(plain.interfaces().size(), 2u);
    // The map is keyed by interface index, so its first entry is eth0 with index 2.
    EXPECT_EQ(plain.interfaces().begin()->first, 2u);

    DialogSettings service(&source, true);
    EXPECT_EQ(texts(service).back(), "Manual Configuration");
    // The four entries from above plus the manual one, which is offered only when the second
    // constructor argument is true.
    EXPECT_EQ(service.interfaceChoices().size(), 5u);
}

TEST(DialogSettingsList, TheCurrentRecordChoosesItsEntry)
{
    // The first record names eth0, yet its leading 1 makes it automatic. The last two are the same
    // record of an unlisted adapter: it selects the manual entry where that is allowed and falls
    // back to "AUTO" where it is not.
    const struct {
        NetIfSettings current;
        bool manualAllowed;
        const char* chosen;
    } cases[] = {
        {{1, -1, "10.0.0.7", "255.255.255.0", "eth0"}, false, "AUTO"},
        {{0, -1, "", "", "Off"}, true, "Off"},
        {{0, -1, "10.1.0.5", "255.255.255.0", "eth1"}, false, "10.1.0.5 (eth1)"},
        {{0, 7, "192.0.2.1", "255.255.255.0", "gone"}, true, "Manual Configuration"},
        {{0, 7, "192.0.2.1", "255.255.255.0", "gone"}, false, "AUTO"},
    };
    Adapters source;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        DialogSettings dialog(&source, c.manualAllowed);
        dialog.setCurrent(c.current);
        // Stops the test before a negative choice could be used as an index below.
        ASSERT_GE(dialog.currentChoice(), 0);
        EXPECT_EQ(dialog.interfaceChoices()[dialog.currentChoice()].text.toStdString(), c.chosen);
        EXPECT_EQ(dialog.isManualConfiguration(), std::string(c.chosen) == "Manual Configuration");
    }
    // The manual entry carries the current record with mode 1.
    DialogSettings dialog(&source, true);
    // The record goes in with a leading 0 and comes back with 1; the 7, the addresses and the name
    // stay as they were.
    dialog.setCurrent({0, 7, "192.0.2.1", "255.255.255.0", "gone"});
    EXPECT_EQ(dialog.interfaceChoices().back().selection, (NetIfSettings{1, 7, "192.0.2.1", "255.255.255.0", "gone"}));
}
