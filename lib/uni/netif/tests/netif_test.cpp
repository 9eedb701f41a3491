/*
 * Tests mask lookup and text conversion on plain values, and the adapter list and the monitor
 * against real interfaces in a private network namespace. There the ip tool changes dummy0 and the
 * tests check what the library reports. The monitor calls its handler on another thread, so
 * Recorder collects the calls under a lock and lets a test wait for one. The namespace tests are
 * skipped where the process may not create one.
 */
#include "net_namespace.h"
#include "uni_netif.h"

#include <arpa/inet.h>
#include <net/if.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <thread>
#include <utility>
#include <vector>

namespace {

using uni::NetIfInfo;
using uni::NetIfPrefix;
using uni::test::NamespaceStatus;
using uni::test::RunInNetNamespace;

// Gives the address in network byte order, the form that prefixMaskFor expects.
uint32_t A(const char* text) { return inet_addr(text); }

TEST(PrefixMask, Cases) {
    struct Case {
        const char* name;
        std::vector<NetIfPrefix> prefixes;
        const char* address;
        bool allowFull;
        uint32_t mask;
    };
    const std::vector<NetIfPrefix> lan = {{A("192.168.1.0"), 24}, {A("192.168.1.7"), 32}, {A("192.168.1.255"), 32}};
    const std::vector<NetIfPrefix> hostOnly = {{A("192.168.1.7"), 32}};
    const std::vector<Case> cases = {
        {"network, host and broadcast prefixes", lan, "192.168.1.7", false, A("255.255.255.0")},
        {"host prefix only, first pass", hostOnly, "192.168.1.7", false, 0},
        {"host prefix only, second pass", hostOnly, "192.168.1.7", true, A("255.255.255.255")},
        {"no host prefix", {{A("192.168.1.0"), 24}}, "192.168.1.7", true, 0},
        {"another address of the network", lan, "192.168.1.8", true, 0},
        {"empty list", {}, "192.168.1.7", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(uni::prefixMaskFor(c.prefixes, A(c.address), c.allowFull), c.mask);
    }
}

TEST(NetIfInfo, MacTextAndAddressAt) {
    NetIfInfo info;
    EXPECT_EQ(info.getMacText(), "");
    // Upper-case digits, a zero byte and a byte below 0x10 show that the text is lower case and
    // each pair keeps two digits.
    info.hardwareAddress = {0x0A, 0xBC, 0x00, 0xFF, 0x12, 0x3d};
    EXPECT_EQ(info.getMacText(), "0a:bc:00:ff:12:3d");
    info.addresses.push_back({1, "10.0.0.2", "255.0.0.0", ""});
    EXPECT_EQ(info.addressAt(0).address, "10.0.0.2");
    // Index 1 is one past the end and must give an empty entry that still carries the IPv4 kind.
    const auto none = info.addressAt(1);
    EXPECT_EQ(none.kind, uni::NetIfAddress::kIpv4);
    EXPECT_TRUE(none.address.empty());
    EXPECT_TRUE(none.netMask.empty());
}

// The result points into the given list, so it is valid only until that list is changed or
// assigned again.
const NetIfInfo* Find(const std::vector<NetIfInfo>& list, const std::string& name) {
    const auto it = std::find_if(list.begin(), list.end(), [&](const NetIfInfo& i) { return i.name == name; });
    return it == list.end() ? nullptr : &*it;
}

TEST(NetworkInterfaces, AdaptersOfANamespace) {
    IN_NET_NAMESPACE([] {
        // nodad skips duplicate address detection, so the address is usable at once.
        ASSERT_TRUE(uni::test::Ip("-6 addr add 2001:db8::5/64 dev dummy0 nodad"));
        auto list = uni::getNetworkInterfaces();
        const NetIfInfo* lo = Find(list, "lo");
        const NetIfInfo* dummy = Find(list, "dummy0");
        ASSERT_TRUE(lo && dummy);
        // Compares all flags, so it also requires that the loopback adapter is not marked as
        // multicast.
        EXPECT_EQ(lo->flags, NetIfInfo::kListed | NetIfInfo::kUp | NetIfInfo::kOperational | NetIfInfo::kNoHardwareAddress);
        EXPECT_EQ(lo->getMacText(), "");
        ASSERT_EQ(lo->addresses.size(), 1u);
        EXPECT_EQ(lo->addresses[0].address, "127.0.0.1");
        EXPECT_EQ(lo->addresses[0].netMask, "255.0.0.0");
        // IPv6 only: listed, no IPv4 entry.
        EXPECT_TRUE(dummy->addresses.empty());
        EXPECT_EQ(dummy->index, if_nametoindex("dummy0"));
        EXPECT_TRUE(std::regex_match(dummy->getMacText(), std::regex("([0-9a-f]{2}:){5}[0-9a-f]{2}")))
            << dummy->getMacText();
        // Looks at three flags only, so the result does not depend on the operational or multicast
        // state, which may differ between a dummy interface and a veth end.
        EXPECT_EQ(dummy->flags & (NetIfInfo::kListed | NetIfInfo::kUp | NetIfInfo::kNoHardwareAddress),
                  NetIfInfo::kListed | NetIfInfo::kUp);

        // Two IPv4 addresses and a /32 one, in the order they were added.
        ASSERT_TRUE(uni::test::Ip("addr add 192.0.2.5/24 dev dummy0"));
        ASSERT_TRUE(uni::test::Ip("addr add 198.51.100.1/32 dev dummy0"));
        // Taking the interface down clears its up and operational flags but keeps its IPv4
        // addresses, so both must still be listed.
        ASSERT_TRUE(uni::test::Ip("link set dummy0 down"));
        // Replacing the list invalidates the earlier pointers, hence the new search for dummy0
        // before it is used.
        list = uni::getNetworkInterfaces();
        dummy = Find(list, "dummy0");
        ASSERT_TRUE(dummy);
        EXPECT_EQ(dummy->flags & (NetIfInfo::kUp | NetIfInfo::kOperational), 0);
        ASSERT_EQ(dummy->addresses.size(), 2u);
        EXPECT_EQ(dummy->addresses[0].address, "192.0.2.5");
        EXPECT_EQ(dummy->addresses[0].netMask, "255.255.255.0");
        EXPECT_EQ(dummy->addresses[1].address, "198.51.100.1");
        // The /32 address has no wider prefix, so its mask comes from the second lookup, which
        // allows full-length prefixes.
        EXPECT_EQ(dummy->addresses[1].netMask, "255.255.255.255");
    });
}

// Records the notifications it gets.
class Recorder : public uni::IfNetIfNotifications {
public:
    // Runs on the platform's thread while the test thread reads, so the list is changed under the
    // lock and waiting threads are woken.
    void notify(uint32_t index, int32_t kind) override {
        std::lock_guard lock(m_mutex);
        m_calls.emplace_back(index, kind);
        m_changed.notify_all();
    }
    // Waits (at most a generous deadline, so a fault ends the test) until the
    // call is there.
    bool waitFor(uint32_t index, int32_t kind) {
        std::unique_lock lock(m_mutex);
        // The predicate is checked before the first wait, so a call that arrived earlier is found
        // too. The wait releases the lock, which lets notify add an entry meanwhile.
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return countLocked(index, kind) > 0; });
    }
    size_t count(uint32_t index, int32_t kind) {
        std::lock_guard lock(m_mutex);
        return countLocked(index, kind);
    }

private:
    // Expects the caller to hold m_mutex. It does not take the lock itself, because waitFor
    // evaluates it with the lock already held and std::mutex cannot be locked twice by one thread.
    size_t countLocked(uint32_t index, int32_t kind) const {
        return std::count(m_calls.begin(), m_calls.end(), std::make_pair(index, kind));
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::pair<uint32_t, int32_t>> m_calls;
};

TEST(NetIfMonitor, ReportsAddedAndDeletedAddresses) {
    IN_NET_NAMESPACE([] {
        const uint32_t index = if_nametoindex("dummy0");
        auto recorder = std::make_shared<Recorder>();
        // Declared after the recorder, so it is destroyed first and its registration ends while
        // the handler still exists.
        uni::NetIfMonitor monitor;
        monitor.stop(); // without start: nothing
        EXPECT_FALSE(monitor.isStarted());
        monitor.setHandler(recorder);
        monitor.start();
        monitor.start(); // registers once
        ASSERT_TRUE(monitor.isStarted());

        ASSERT_TRUE(uni::test::Ip("addr add 192.0.2.9/24 dev dummy0"));
        EXPECT_TRUE(recorder->waitFor(index, 1));
        ASSERT_TRUE(uni::test::Ip("addr del 192.0.2.9/24 dev dummy0"));
        EXPECT_TRUE(recorder->waitFor(index, 2));
        // Exactly one call for each change shows that the second start did not register again.
        EXPECT_EQ(recorder->count(index, 1), 1u);
        EXPECT_EQ(recorder->count(index, 2), 1u);

        monitor.stop();
        EXPECT_FALSE(monitor.isStarted());
        // Added while the monitor is stopped. The final count of additions must therefore still be
        // 1.
        ASSERT_TRUE(uni::test::Ip("addr add 192.0.2.10/24 dev dummy0"));
        // A monitor started again hears the next change.
        monitor.start();
        ASSERT_TRUE(uni::test::Ip("addr del 192.0.2.10/24 dev dummy0"));
        EXPECT_TRUE(recorder->waitFor(index, 2));
        EXPECT_EQ(recorder->count(index, 1), 1u);
    });
}

TEST(NetIfMonitor, DestroyedHandlerHearsNothing) {
    IN_NET_NAMESPACE([] {
        const uint32_t index = if_nametoindex("dummy0");
        auto gone = std::make_shared<Recorder>();
        std::weak_ptr<Recorder> watch = gone;
        auto live = std::make_shared<Recorder>();
        // Two monitors see the same change: one has lost its handler, the other shows that the
        // change was really delivered.
        uni::NetIfMonitor orphaned, witness;
        orphaned.setHandler(gone);
        witness.setHandler(live);
        orphaned.start();
        witness.start();
        // Drops the only strong reference while the monitor is running, so the weak one must
        // expire at once.
        gone.reset();
        EXPECT_TRUE(watch.expired()); // the monitor keeps no reference of its own
        ASSERT_TRUE(uni::test::Ip("addr add 192.0.2.9/24 dev dummy0"));
        EXPECT_TRUE(live->waitFor(index, 1));
        // The orphaned monitor got the same notice and had nobody to give it to.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
}

// Calls the platform callback directly, so it needs neither a namespace nor a started monitor.
TEST(NetIfMonitor, PlatformCallbackMapsTheNotificationTypes) {
    auto recorder = std::make_shared<Recorder>();
    uni::NetIfMonitor monitor;
    monitor.setHandler(recorder);
    const uint32_t row = 7;
    // Pairs of platform type and reported kind: a parameter change arrives as 0 and is reported as
    // 3, while the initial notification arrives as 3 and is reported as 0.
    const std::vector<std::pair<int, int32_t>> types = {{0, 3}, {1, 1}, {2, 2}, {3, 0}};
    for (const auto& [type, kind] : types) uni::NetIfMonitor::onAddressChange(&monitor, &row, type);
    uni::NetIfMonitor::onAddressChange(&monitor, nullptr, 1); // no row: ignored
    // The call without a row had type 1; had it been passed on for this index, the count for kind
    // 1 would be 2.
    for (const auto& [type, kind] : types) EXPECT_EQ(recorder->count(7, kind), 1u) << "type " << type;
}

} // namespace
