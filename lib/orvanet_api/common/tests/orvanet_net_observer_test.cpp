#include "orvanet_net_observer.h"

#include "uni_log.h"
#include "uni_test_scratch.h"

#include <gtest/gtest.h>

namespace {

using orvanet_api::NetInterfaceAction;
using orvanet_api::NetInterfaceObserver;
using Pair = uni::ipv4::IpAddressPair;
using Pairs = std::vector<Pair>;

constexpr int32_t kOperational = uni::NetIfInfo::kOperational;

Pair P(const char* address, const char* mask)
{
    return {address, uni::ipv4::toAddress(mask)};
}

uni::NetIfInfo Adapter(uint32_t index, int32_t flags, std::vector<std::pair<const char*, const char*>> entries)
{
    uni::NetIfInfo adapter;
    adapter.name = "if" + std::to_string(index);
    adapter.index = index;
    adapter.flags = flags | uni::NetIfInfo::kListed;
    for (const auto& [address, mask] : entries) {
        uni::NetIfAddress entry;
        entry.address = address;
        entry.netMask = mask;
        adapter.addresses.push_back(entry);
    }
    return adapter;
}

class FakeProvider : public orvanet_api::IfNetIfProvider {
public:
    void getNetworkInterfaces(std::vector<uni::NetIfInfo>& list) override { list = adapters; }
    std::vector<uni::NetIfInfo> adapters;
};

class NetInterfaceObserverTest : public UniScratchTest {
protected:
    void SetUp() override
    {
        UniScratchTest::SetUp();
        ASSERT_TRUE(uni::log::init());
        log = temp / "onnetobs.log";
        ASSERT_TRUE(uni::log::addTextFileSink(log, true, UNI_LOG_DEBUG, 50u << 20, false, "", 0, 0, "onnetobs"));
    }
    // The messages of the records written since the last call.
    std::vector<std::string> NewMessages()
    {
        std::vector<std::string> messages;
        const auto lines = ReadLines(log);
        for (size_t i = m_seen; i < lines.size(); ++i)
            messages.push_back(lines[i].substr(lines[i].find("] ") + 2));
        m_seen = lines.size();
        return messages;
    }
    std::filesystem::path log;

private:
    size_t m_seen = 0;
};

TEST_F(NetInterfaceObserverTest, VerdictsOfChanges)
{
    using Adapters = std::vector<uni::NetIfInfo>;
    const uni::NetIfInfo eth2 = Adapter(2, kOperational, {{"10.0.0.1", "255.255.255.0"}});
    struct Case {
        const char* what;
        int32_t mode;
        Pairs configured;
        Adapters before;  // when configured
        Pairs trackedBefore;
        Adapters after;   // when the change is handled
        uint32_t index;
        int32_t kind;
        NetInterfaceAction verdict;
        Pairs added;
        Pairs removed;
        Pairs trackedAfter;
        std::vector<std::string> logged;
    } cases[] = {
        {"deletion on an untracked interface", 1, {}, {eth2}, {P("10.0.0.1", "255.255.255.0")}, {eth2}, 5, 2,
         orvanet_api::IGNORE_ITF, {}, {}, {P("10.0.0.1", "255.255.255.0")}, {"NetInterfaceAction::IGNORE_ITF"}},
        {"deletion on a tracked interface", 1, {},
         {Adapter(2, kOperational, {{"10.0.0.1", "255.255.255.0"}, {"10.0.0.9", "255.0.0.0"}}), Adapter(3, kOperational, {{"10.3.0.1", "255.255.0.0"}})},
         {P("10.0.0.1", "255.255.255.0"), P("10.0.0.9", "255.0.0.0"), P("10.3.0.1", "255.255.0.0")}, {}, 2, 2,
         orvanet_api::REMOVAL, {}, {P("10.0.0.1", "255.255.255.0"), P("10.0.0.9", "255.0.0.0")},
         {P("10.3.0.1", "255.255.0.0")}, {"NetInterfaceAction::REMOVAL"}},
        {"an unchanged interface announced again", 1, {}, {eth2}, {P("10.0.0.1", "255.255.255.0")}, {eth2}, 2, 1,
         orvanet_api::IGNORE_ITF, {P("10.0.0.1", "255.255.255.0")}, {P("10.0.0.1", "255.255.255.0")},
         {P("10.0.0.1", "255.255.255.0")}, {"NetInterfaceAction::UPDATE"}},
        {"a new address on a tracked interface", 1, {}, {eth2}, {P("10.0.0.1", "255.255.255.0")},
         {Adapter(2, kOperational, {{"10.0.0.1", "255.255.255.0"}, {"10.0.0.2", "255.255.0.0"}})}, 2, 1,
         orvanet_api::UPDATE, {P("10.0.0.1", "255.255.255.0"), P("10.0.0.2", "255.255.0.0")},
         {P("10.0.0.1", "255.255.255.0")}, {P("10.0.0.1", "255.255.255.0"), P("10.0.0.2", "255.255.0.0")},
         {"NetInterfaceAction::UPDATE"}},
        {"mode 0: an interface without a configured address", 0, {P("192.168.1.10", "255.255.255.0")}, {}, {},
         {Adapter(3, kOperational, {{"10.0.0.5", "255.255.255.0"}})}, 3, 1, orvanet_api::IGNORE_ITF, {}, {}, {}, {}},
        {"mode 0: the configured address with another mask", 0, {P("192.168.1.10", "255.255.255.0")}, {}, {},
         {Adapter(3, kOperational, {{"192.168.1.10", "255.255.0.0"}})}, 3, 1, orvanet_api::IGNORE_ITF, {}, {}, {},
         {}},
        {"mode 0: a new interface holding a configured address", 0, {P("192.168.1.10", "255.255.255.0")}, {}, {},
         {Adapter(4, kOperational, {{"192.168.1.10", "255.255.255.0"}, {"172.16.0.1", "255.255.0.0"}})}, 4, 1,
         orvanet_api::ADDITION, {P("192.168.1.10", "255.255.255.0"), P("172.16.0.1", "255.255.0.0")}, {},
         {P("192.168.1.10", "255.255.255.0"), P("172.16.0.1", "255.255.0.0")}, {"NetInterfaceAction::ADDITION"}},
        {"mode 0: an adapter that is not considered", 0, {P("192.168.1.10", "255.255.255.0")}, {}, {},
         {Adapter(4, uni::NetIfInfo::kUp, {{"192.168.1.10", "255.255.255.0"}})}, 4, 1, orvanet_api::IGNORE_ITF, {},
         {}, {}, {}},
        {"an address without a mask", 1, {}, {}, {}, {Adapter(5, kOperational, {{"10.1.1.1", ""}})}, 5, 1,
         orvanet_api::IGNORE_ITF, {}, {}, {}, {"NetInterfaceAction::IGNORE_ITF"}},
        {"an address without a mask beside one with", 1, {}, {}, {},
         {Adapter(5, kOperational, {{"10.1.1.1", ""}, {"10.1.1.2", "255.0.0.0"}})}, 5, 0, orvanet_api::ADDITION,
         {P("10.1.1.2", "255.0.0.0")}, {}, {P("10.1.1.2", "255.0.0.0")}, {"NetInterfaceAction::ADDITION"}},
        {"an adapter without addresses", 1, {}, {}, {}, {Adapter(6, kOperational, {})}, 6, 1,
         orvanet_api::IGNORE_ITF, {}, {}, {}, {}},
        {"mode 2 tracks nothing", 2, {P("10.0.0.1", "255.255.255.0")}, {eth2}, {}, {eth2}, 2, 1,
         orvanet_api::IGNORE_ITF, {}, {}, {}, {}},
        {"mode 2: a deletion", 2, {}, {eth2}, {}, {}, 2, 2, orvanet_api::IGNORE_ITF, {}, {}, {},
         {"NetInterfaceAction::IGNORE_ITF"}},
        {"refresh of mode 1 passes over adapters that are not considered", 1, {},
         {Adapter(7, uni::NetIfInfo::kUp, {{"10.7.0.1", "255.0.0.0"}}),
          Adapter(8, uni::NetIfInfo::kNoHardwareAddress, {{"10.8.0.1", "255.0.0.0"}})},
         {P("10.8.0.1", "255.0.0.0")}, {}, 9, 2, orvanet_api::IGNORE_ITF, {}, {}, {P("10.8.0.1", "255.0.0.0")},
         {"NetInterfaceAction::IGNORE_ITF"}},
    };
    for (const Case& c : cases) {
        auto provider = std::make_shared<FakeProvider>();
        provider->adapters = c.before;
        NetInterfaceObserver observer(provider);
        observer.configure(c.configured, c.mode);
        EXPECT_EQ(observer.trackedAddresses(), c.trackedBefore) << c.what;
        NewMessages();
        provider->adapters = c.after;
        EXPECT_EQ(observer.onInterfaceChange(c.index, c.kind), c.verdict) << c.what;
        EXPECT_EQ(observer.addedAddresses(), c.added) << c.what;
        EXPECT_EQ(observer.removedAddresses(), c.removed) << c.what;
        EXPECT_EQ(observer.trackedAddresses(), c.trackedAfter) << c.what;
        EXPECT_EQ(NewMessages(), c.logged) << c.what;
    }
}

TEST_F(NetInterfaceObserverTest, ListsDescribeOnlyTheLastChange)
{
    auto provider = std::make_shared<FakeProvider>();
    NetInterfaceObserver observer(provider);
    EXPECT_EQ(observer.mode(), NetInterfaceObserver::kAllInterfaces);
    provider->adapters = {Adapter(2, kOperational, {{"10.0.0.1", "255.255.255.0"}})};
    EXPECT_EQ(observer.onInterfaceChange(2, 1), orvanet_api::ADDITION);
    EXPECT_EQ(observer.addedAddresses(), (Pairs{P("10.0.0.1", "255.255.255.0")}));
    // The same address again from the tracking side: no second record.
    observer.trackAddress(2, provider->adapters[0].addresses[0]);
    EXPECT_EQ(observer.trackedAddresses().size(), 1u);
    provider->adapters.clear();
    EXPECT_EQ(observer.onInterfaceChange(2, 2), orvanet_api::REMOVAL);
    EXPECT_TRUE(observer.addedAddresses().empty());
    EXPECT_EQ(observer.removedAddresses(), (Pairs{P("10.0.0.1", "255.255.255.0")}));
    EXPECT_EQ(observer.onInterfaceChange(2, 2), orvanet_api::IGNORE_ITF);
    EXPECT_TRUE(observer.removedAddresses().empty());
}

} // namespace
