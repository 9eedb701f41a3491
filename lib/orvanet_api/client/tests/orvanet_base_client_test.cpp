/*
 * Runs the base client's real thread over loopback sockets and checks which hooks it calls, in
 * what order and with which configuration. RecordingClient overrides the hooks and stores each
 * call under a lock; the tests post events or send datagrams, block in waitFor until the expected
 * hook was recorded, and mostly stop the client before they examine the whole record. The loopback
 * tests choose a free base port for themselves, while those that need the default ports or
 * changing interface addresses run in a network namespace.
 */
#include "orvanet_base_client.h"

#include "net_namespace.h"

#include "uni_log.h"
#include "uni_socket.h"
#include "uni_time.h"

#include <gtest/gtest.h>

#include <net/if.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using orvanet_api::IfIpConfigStorage;
using orvanet_api::NetDisabled;
using orvanet_api::NetEnabled;
using orvanet_api::ORVANetBaseClient;
using orvanet_api::ORVANetPorts;
using orvanet_api::PortRecord;
using uni::ipv4::IpAddressPair;
using Bytes = std::vector<uint8_t>;

// Being a namespace-scope constant, this sets up logging during static initialisation, before a
// test runs.
const bool kLogReady = uni::log::init();
constexpr auto kBound = std::chrono::seconds(20);

IpAddressPair Pair(const std::string& address, const std::string& mask)
{
    return IpAddressPair(address, uni::ipv4::toAddress(mask));
}

// A base port whose ident port (base + 2) is free on this machine.
uint32_t FreeBasePort()
{
    // Binding port 0 lets the system choose a free port, which becomes the ident port: 40002 gives
    // base 40000. Ports up to 2 are refused because the subtraction would leave 0 or wrap around,
    // and 0 is the answer for failure.
    for (int tries = 0; tries < 50; ++tries) {
        uni::UDPSocket probe(uni::Socket::kReceiveSide);
        probe.setLocalAddress("0.0.0.0", 0);
        if (probe.open() == 0 && probe.localPort() > 2)
            return probe.localPort() - 2u;
    }
    return 0;
}

// One recorded hook call. What value holds depends on the hook: the payload length of a datagram,
// the id of a node, or the number of address changes; it is 0 for the others.
struct Call {
    std::string hook;
    uint64_t atUs = 0;
    uint16_t command = 0;
    uint32_t value = 0;
    std::vector<IpAddressPair> addresses; // the configuration at the call
};

// Records every hook with the time and the configuration of the moment.
class RecordingClient : public ORVANetBaseClient {
public:
    // Stops the thread while the overrides, the lock and the record still exist. Left to the base
    // class destructor, a late hook could run after these members were destroyed.
    ~RecordingClient() override { stop(); }

    // Returns a copy, so callers can loop over it without holding the lock while the thread goes
    // on recording.
    std::vector<Call> calls() const
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        return m_calls;
    }
    // Counts in a snapshot, so a number that must be final is read after stop.
    size_t count(const std::string& hook) const
    {
        size_t n = 0;
        for (const Call& call : calls())
            n += call.hook == hook ? 1 : 0;
        return n;
    }
    // True once hook was called n times (the bound only ends a broken test).
    bool waitFor(const std::string& hook, size_t n = 1)
    {
        // Counts from the first call ever recorded, not from now: a hook that already ran
        // satisfies the wait at once, and a second occurrence has to be asked for with n = 2.
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, kBound, [&] {
            size_t seen = 0;
            for (const Call& call : m_calls)
                seen += call.hook == hook ? 1 : 0;
            return seen >= n;
        });
    }

    // The client's thread reads this and the two fields below without a lock, so a test sets them
    // before start.
    bool reconfigureAnswer = true;
    // Sent by sendScanRequests when set.
    std::string scanTarget;
    IpAddressPair broadcastFrom;

protected:
    int getBufferSize() override { return 8192; }
    void startScan() override { record("startScan"); }
    void finishScan() override { record("finishScan"); }
    void sendScanRequests() override
    {
        // Recorded before anything is sent, so a test that sees this hook cannot yet assume that a
        // packet has left.
        record("sendScanRequests");
        Bytes& buffer = packetBuffer();
        // 8 bytes of header and 4 of payload. The datagram that arrives has 44 bytes, the other 32
        // being the tail added on sending.
        buffer.assign(8 + 4, 0);
        if (!scanTarget.empty())
            sendToAddress(IpAddressPair(), scanTarget, buffer, 2, 4);
        if (!broadcastFrom.isEmpty())
            sendBroadcast(broadcastFrom, buffer, 2, 4);
    }
    void onDiscoveryMessage(uint16_t command, uint32_t length, const uint8_t*, const std::string&, uint32_t) override
    {
        // Keeps only the command and the payload length, which excludes header and tail: a 40 byte
        // datagram is recorded with value 0.
        record("onDiscoveryMessage", command, length);
    }
    bool onNodeDisconnected(uint32_t nodeId) override
    {
        record("onNodeDisconnected", 0, nodeId);
        return true;
    }
    bool onReconfigure(const std::vector<orvanet_api::AddressChange>& changes) override
    {
        record("onReconfigure", 0, static_cast<uint32_t>(changes.size()));
        // With false the client stays in its reconfiguring state, which
        // ReconfigureRefusedKeepsTheFlagUntilANodeLeaves depends on.
        return reconfigureAnswer;
    }
    void onReconfigureFinished() override { record("onReconfigureFinished"); }
    void onAddressesRemoved() override { record("onAddressesRemoved"); }
    void onAddressesAdded() override { record("onAddressesAdded"); }
    void startLocalDiscovery() override { record("startLocalDiscovery"); }
    void stopLocalDiscovery() override { record("stopLocalDiscovery"); }

private:
    void record(const std::string& hook, uint16_t command = 0, uint32_t value = 0)
    {
        // The call is built before the lock is taken, so the base client is never asked for its
        // configuration with m_lock held. The addresses are copied here because a later
        // reconfiguration replaces them.
        Call call{hook, uni::MicroTime::now().value(), command, value, currentConfig().addresses};
        const std::lock_guard<std::mutex> lock(m_lock);
        m_calls.push_back(std::move(call));
        m_changed.notify_all();
    }

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Call> m_calls;
};

// One datagram from a fresh socket: a control datagram, then mangled.
enum class Mangle { None, Digest, Short };

// The ASSERT macros need a function returning void, and a failure leaves only this helper, not the
// test that called it. For a mangled datagram the valid bytes are first sent to a local capture
// socket, changed there, and then sent on to the real port.
void SendDatagram(uint16_t port, uint16_t command, uint32_t length, Mangle mangle)
{
    uni::UDPSocket socket(uni::Socket::kSendSide);
    ASSERT_EQ(socket.open(), 0);
    socket.setRemoteAddress("127.0.0.1", port);
    // Room for header, payload and tail: a length of 16 takes 8 + 16 + 32 = 56 bytes.
    Bytes buffer(8 + length + 32, 0x5A);
    if (mangle == Mangle::None) {
        ASSERT_EQ(ORVANetBaseClient::writeControlDatagram(&socket, buffer, command, length),
                  static_cast<int>(length + 40));
        return;
    }
    // A fresh socket whose send is replaced by one of the raw bytes.
    uni::UDPSocket capture(uni::Socket::kReceiveSide);
    // The system picks the port, so it can be read from localPort only after open succeeded.
    capture.setLocalAddress("127.0.0.1", 0);
    ASSERT_EQ(capture.open(), 0);
    uni::UDPSocket loop(uni::Socket::kSendSide);
    ASSERT_EQ(loop.open(), 0);
    loop.setRemoteAddress("127.0.0.1", capture.localPort());
    ASSERT_GT(ORVANetBaseClient::writeControlDatagram(&loop, buffer, command, length), 0);
    Bytes raw(8 + length + 32);
    ASSERT_EQ(capture.receive(raw.data(), static_cast<uint32_t>(raw.size())), static_cast<int>(raw.size()));
    // Digest flips one bit in the 32 byte tail and keeps the size, while Short cuts the last byte,
    // 56 becoming 55, and leaves the length in the header as it was. Each therefore breaks a
    // different check of the receiver.
    if (mangle == Mangle::Digest)
        raw.back() ^= 0x01;
    else
        raw.pop_back();
    ASSERT_GT(socket.send(raw.data(), static_cast<uint32_t>(raw.size())), 0);
}

TEST(OrvanetPorts, ConstructorsAndComparison)
{
    struct Case {
        ORVANetPorts ports;
        uint32_t base, data, log;
    };
    // The data port defaults to base + 10 and the log port to base + 5. An explicit data port
    // leaves the log port alone, and an all-zero record yields the defaults.
    const Case cases[] = {
        {ORVANetPorts(), 9237, 9247, 9242},
        {ORVANetPorts(5000), 5000, 5010, 5005},
        {ORVANetPorts(5000, 6000), 5000, 6000, 5005},
        {ORVANetPorts(PortRecord{}), 9237, 9247, 9242},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.ports.basePort, c.base);
        EXPECT_EQ(c.ports.dataPort, c.data);
        EXPECT_EQ(c.ports.logPort, c.log);
        // A round trip through the record must lose none of the compared ports.
        EXPECT_EQ(ORVANetPorts(c.ports.record()), c.ports);
    }
    EXPECT_EQ(ORVANetPorts().identPort(), 9239);
    EXPECT_EQ(ORVANetPorts().scanPort(), 9238);
    EXPECT_EQ(ORVANetPorts(5000), ORVANetPorts(5000, 5010));
    EXPECT_FALSE(ORVANetPorts(5000) == ORVANetPorts(5000, 5011));

    const std::vector<IpAddressPair> one{Pair("10.0.0.1", "255.0.0.0")};
    const IfIpConfigStorage config(one, ORVANetPorts(5000));
    const orvanet_api::IfIpConfig& view = config;
    EXPECT_EQ(view.getAddresses(), one);
    EXPECT_EQ(view.getPorts(), ORVANetPorts(5000));
    EXPECT_TRUE(config == IfIpConfigStorage(one, ORVANetPorts(5000)));
    EXPECT_FALSE(config == IfIpConfigStorage(one, ORVANetPorts(5001)));
    // The same address under another mask counts as a different configuration.
    EXPECT_FALSE(config == IfIpConfigStorage({Pair("10.0.0.1", "255.255.0.0")}, ORVANetPorts(5000)));
    EXPECT_FALSE(config == IfIpConfigStorage({}, ORVANetPorts(5000)));
}

TEST(OrvanetBaseClient, SetModeChoosesTheMainLoopAndIgnoresOtherModes)
{
    RecordingClient client;
    // Without a mode there is no main loop, and start reports that instead of launching a thread.
    EXPECT_EQ(client.mainLoop(), nullptr);
    EXPECT_EQ(client.start(), ORVANetBaseClient::kNoMainLoop);
    client.setMode(2);
    const auto* enabled = client.mainLoop();
    EXPECT_NE(dynamic_cast<const NetEnabled*>(enabled), nullptr);
    client.setMode(4);
    // Comparing pointers shows that the unknown mode 4 did not even replace the loop object by an
    // equal one. As the client never runs here, valid modes take effect immediately.
    EXPECT_EQ(client.mainLoop(), enabled);
    EXPECT_EQ(client.activeMode(), 2);
    client.setMode(1);
    EXPECT_NE(dynamic_cast<const NetDisabled*>(client.mainLoop()), nullptr);
    client.setMode(3);
    EXPECT_NE(dynamic_cast<const NetEnabled*>(client.mainLoop()), nullptr);
}

class BaseClientLoopback : public ::testing::Test {
protected:
    void SetUp() override
    {
        base = FreeBasePort();
        ASSERT_NE(base, 0u);
        client.configure({Pair("127.0.0.1", "255.0.0.0")}, ORVANetPorts(base), 0);
    }
    uint16_t identPort() const { return static_cast<uint16_t>(base + 2); }

    uint32_t base = 0;
    RecordingClient client;
};

TEST_F(BaseClientLoopback, StartTwiceRunsOneThread)
{
    client.setMode(2);
    ASSERT_EQ(client.start(), 0);
    // A start while the thread runs is a success that changes nothing; a second thread would show
    // up as a second startLocalDiscovery below.
    EXPECT_EQ(client.start(), 0);
    ASSERT_TRUE(client.waitFor("startScan"));
    client.stop();
    EXPECT_EQ(client.count("startLocalDiscovery"), 1u);
    // The thread can be started again once it ended.
    ASSERT_EQ(client.start(), 0);
    // There is no wait before this stop, so the expected count of 2 also requires that local
    // discovery is started even when stop follows immediately.
    client.stop();
    EXPECT_EQ(client.count("startLocalDiscovery"), 2u);
}

TEST_F(BaseClientLoopback, OnlyValidDatagramsReachTheHook)
{
    client.setMode(2);
    ASSERT_EQ(client.start(), 0);
    // The two broken datagrams go first. Once both valid ones have been recorded, the broken ones
    // have had their turn, and a wrongly accepted one would appear in the list.
    SendDatagram(identPort(), 3, 16, Mangle::Digest);
    SendDatagram(identPort(), 3, 16, Mangle::Short);
    SendDatagram(identPort(), 8, 0, Mangle::None); // 40 bytes
    SendDatagram(identPort(), 3, 24, Mangle::None);
    ASSERT_TRUE(client.waitFor("onDiscoveryMessage", 2));
    client.stop();
    std::vector<std::pair<uint16_t, uint32_t>> messages;
    for (const Call& call : client.calls()) {
        if (call.hook == "onDiscoveryMessage")
            messages.emplace_back(call.command, call.value);
    }
    // The list must match exactly, order included. An empty payload is valid, so command 8 arrives
    // with length 0.
    const std::vector<std::pair<uint16_t, uint32_t>> expected{{8, 0}, {3, 24}};
    EXPECT_EQ(messages, expected);
}

TEST_F(BaseClientLoopback, ScanCyclesAndAnswerWindows)
{
    client.setMode(3);
    ASSERT_EQ(client.start(), 0);
    // Three finished scans prove three cycles. A fourth may already have begun before stop, which
    // is why only the first nine letters are compared and the loops below respect both sizes.
    ASSERT_TRUE(client.waitFor("finishScan", 3));
    client.stop();
    // Each cycle: startScan, sendScanRequests, then finishScan once its
    // window has passed; the next cycle a period after the last start.
    std::vector<uint64_t> starts, finishes;
    std::string order;
    for (const Call& call : client.calls()) {
        if (call.hook == "startScan") {
            starts.push_back(call.atUs);
            order += 'S';
        } else if (call.hook == "sendScanRequests") {
            order += 'R';
        } else if (call.hook == "finishScan") {
            finishes.push_back(call.atUs);
            order += 'F';
        }
    }
    ASSERT_EQ(order.substr(0, 9), "SRFSRFSRF");
    // Times are in microseconds and the constants in milliseconds, hence the factor 1000. Only
    // lower bounds are checked, so a slow machine cannot fail the test.
    for (size_t i = 0; i < finishes.size() && i < starts.size(); ++i)
        EXPECT_GE(finishes[i] - starts[i], ORVANetBaseClient::kScanWindowMs * 1000u) << i;
    for (size_t i = 1; i < starts.size(); ++i)
        EXPECT_GE(starts[i] - starts[i - 1], ORVANetBaseClient::kScanPeriodMs * 1000u) << i;
}

TEST_F(BaseClientLoopback, DisabledOpensNoSocketAndWaitsOnItsQueue)
{
    client.setMode(0);
    ASSERT_EQ(client.start(), 0);
    // Local discovery starts even with the network disabled, and seeing it shows that the thread
    // is past its start before the port is probed.
    ASSERT_TRUE(client.waitFor("startLocalDiscovery"));
    // The ident port stays free for a socket without address reuse.
    uni::UDPSocket probe(uni::Socket::kReceiveSide);
    probe.setLocalAddress("0.0.0.0", identPort());
    EXPECT_EQ(probe.open(), 0);
    // The queue still serves the thread.
    client.postNodeDisconnected(42);
    ASSERT_TRUE(client.waitFor("onNodeDisconnected"));
    client.stop();
    EXPECT_EQ(client.count("startLocalDiscovery"), 1u);
    EXPECT_EQ(client.count("startScan"), 0u);
    // The node event is the last entry only as long as stop adds no hook call of its own.
    EXPECT_EQ(client.calls().back().value, 42u);
}

TEST_F(BaseClientLoopback, IdentPortInUse)
{
    uni::UDPSocket holder(uni::Socket::kReceiveSide);
    holder.setLocalAddress("0.0.0.0", identPort());
    // The port must be taken before the client starts, as the failure is expected from start
    // itself.
    ASSERT_EQ(holder.open(), 0);
    client.setMode(2);
    testing::internal::CaptureStdout();
    const int started = client.start();
    // Stopping before the capture is read ensures that the thread can add no more output.
    client.stop();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_LT(started, 0);
    EXPECT_NE(out.find("##DBC## ERROR: couldn't open IDENT socket"), std::string::npos) << out;
    // Neither scanning nor local discovery may begin when the ident socket could not be opened.
    EXPECT_EQ(client.count("startScan"), 0u);
    EXPECT_EQ(client.count("startLocalDiscovery"), 0u);
}

TEST_F(BaseClientLoopback, ReconfigureTakesUpThePendingConfigurationAndMode)
{
    client.setMode(0);
    ASSERT_EQ(client.start(), 0);
    const uint32_t other = FreeBasePort();
    client.configure({Pair("127.0.0.2", "255.0.0.0")}, ORVANetPorts(other), 0);
    client.setMode(2);
    // The running client must still show the old mode and ports here; configure and setMode leave
    // only pending values until the reconfigure event is handled.
    EXPECT_EQ(client.activeMode(), 0); // recorded only while running
    EXPECT_EQ(client.currentConfig().getPorts(), ORVANetPorts(base));

    // Two default entries are enough, since the hook records just their number. The list is moved
    // into the client, which owns it from then on.
    auto changes = std::make_unique<std::vector<orvanet_api::AddressChange>>(2);
    client.postReconfigure(std::move(changes));
    // A datagram sent before the new ident socket is open would be lost, so the test waits for the
    // end of the reconfiguration.
    ASSERT_TRUE(client.waitFor("onReconfigureFinished"));
    // Now enabled on the new ports: a datagram there reaches the hook.
    SendDatagram(static_cast<uint16_t>(other + 2), 8, 0, Mangle::None);
    ASSERT_TRUE(client.waitFor("onDiscoveryMessage"));
    client.stop();
    EXPECT_FALSE(client.isReconfiguring());
    EXPECT_EQ(client.activeMode(), 2);
    EXPECT_EQ(client.currentConfig().getPorts(), ORVANetPorts(other));
    const std::vector<IpAddressPair> expected{Pair("127.0.0.2", "255.0.0.0")};
    EXPECT_EQ(client.currentConfig().addresses, expected);
    bool sawTwo = false;
    for (const Call& call : client.calls())
        sawTwo = sawTwo || (call.hook == "onReconfigure" && call.value == 2);
    EXPECT_TRUE(sawTwo);
}

TEST_F(BaseClientLoopback, ReconfigureRefusedKeepsTheFlagUntilANodeLeaves)
{
    client.setMode(0);
    // Set before start because the client's thread reads it, and never changed back: what
    // completes the reconfiguration later is the node leaving, not a new answer.
    client.reconfigureAnswer = false;
    ASSERT_EQ(client.start(), 0);
    client.postReconfigure(std::make_unique<std::vector<orvanet_api::AddressChange>>());
    ASSERT_TRUE(client.waitFor("onReconfigure"));
    EXPECT_TRUE(client.isReconfiguring());
    // The refusal alone must not finish the reconfiguration, and the flag stays visible to other
    // threads meanwhile.
    EXPECT_EQ(client.count("onReconfigureFinished"), 0u);
    client.postNodeDisconnected(7);
    ASSERT_TRUE(client.waitFor("onReconfigureFinished"));
    client.stop();
    EXPECT_FALSE(client.isReconfiguring());
}

TEST_F(BaseClientLoopback, StopDropsEventsLeftInTheQueue)
{
    client.setMode(0);
    // Queued while no thread runs: stop drops them and frees the change list.
    client.postReconfigure(std::make_unique<std::vector<orvanet_api::AddressChange>>(3));
    client.postNodeDisconnected(1);
    // With no thread to join, stop still has to empty the queue.
    client.stop();
    // A thread started later sees only what was posted to it.
    ASSERT_EQ(client.start(), 0);
    client.postNodeDisconnected(2);
    // One call is enough to wait for: had node 1 survived, it would stand before node 2 in the
    // queue and be recorded first.
    ASSERT_TRUE(client.waitFor("onNodeDisconnected"));
    client.stop();
    EXPECT_EQ(client.count("onReconfigure"), 0u);
    std::vector<uint32_t> nodes;
    for (const Call& call : client.calls()) {
        if (call.hook == "onNodeDisconnected")
            nodes.push_back(call.value);
    }
    EXPECT_EQ(nodes, std::vector<uint32_t>{2});
}

// Holds the thread in its node-left hook until released.
class HeldHookClient : public RecordingClient {
public:
    // The hook must be released before stop, which would otherwise wait for a thread still held in
    // it. Both happen here because the override and its lock are gone by the time the base
    // destructor runs.
    ~HeldHookClient() override
    {
        release();
        stop();
    }
    // The flag is never reset, so node events after the release pass straight through.
    void release()
    {
        {
            const std::lock_guard<std::mutex> lock(m_holdLock);
            m_released = true;
        }
        m_releasedChanged.notify_all();
    }

protected:
    bool onNodeDisconnected(uint32_t nodeId) override
    {
        // The call is recorded before the hold, so waitFor can report that the thread is inside
        // the hook while it is still held there.
        const bool done = RecordingClient::onNodeDisconnected(nodeId);
        std::unique_lock<std::mutex> lock(m_holdLock);
        m_releasedChanged.wait_for(lock, kBound, [&] { return m_released; });
        return done;
    }

private:
    std::mutex m_holdLock;
    std::condition_variable m_releasedChanged;
    bool m_released = false;
};

TEST(OrvanetBaseClient, APosterNeverWaitsForAHook)
{
    HeldHookClient client;
    client.setMode(0);
    ASSERT_EQ(client.start(), 0);
    client.postNodeDisconnected(1);
    ASSERT_TRUE(client.waitFor("onNodeDisconnected"));
    // The thread is held in the hook: a second post returns all the same
    // (the bound only ends a broken test).
    std::promise<void> posted;
    // The post runs on a thread of its own, so that one that blocks makes the test fail rather
    // than hang.
    std::thread poster([&] {
        client.postNodeDisconnected(2);
        posted.set_value();
    });
    // The result is only stored here and checked after the join. A fatal assertion before that
    // would destroy a joinable std::thread and end the whole process.
    const bool returned = posted.get_future().wait_for(kBound) == std::future_status::ready;
    // Releasing before the join frees a post that did wait for the hook.
    client.release();
    poster.join();
    EXPECT_TRUE(returned) << "the post waited for the hook";
    EXPECT_TRUE(client.waitFor("onNodeDisconnected", 2));
    client.stop();
}

TEST(OrvanetBaseClientNamespace, DefaultPorts)
{
    // The default ports are fixed numbers, so a private namespace keeps them from colliding with
    // other programs on the machine.
    IN_NET_NAMESPACE([] {
        ASSERT_TRUE(uni::test::Ip("addr add 192.0.2.1/24 dev dummy0"));
        uni::UDPSocket scans(uni::Socket::kReceiveSide);
        scans.setLocalAddress("0.0.0.0", 9238);
        scans.setReceiveTimeout(10000);
        // The scan port, base + 1, is opened before the client starts, or the first requests would
        // find no receiver.
        ASSERT_EQ(scans.open(), 0);

        RecordingClient client;
        client.scanTarget = "127.0.0.1";
        client.broadcastFrom = Pair("192.0.2.1", "255.255.255.0");
        client.configure({Pair("192.0.2.1", "255.255.255.0")}, ORVANetPorts(), 0);
        client.setMode(2);
        ASSERT_EQ(client.start(), 0);
        // The ident socket holds 9239.
        uni::UDPSocket taken(uni::Socket::kReceiveSide);
        taken.setLocalAddress("0.0.0.0", 9239);
        // The open has to fail, which shows that the client's ident socket does not share its
        // port.
        EXPECT_NE(taken.open(), 0);
        SendDatagram(9239, 3, 0, Mangle::None);
        EXPECT_TRUE(client.waitFor("onDiscoveryMessage"));
        // The first cycle's requests, directed and broadcast, on 9238.
        Bytes buffer(8192);
        for (int i = 0; i < 2; ++i) {
            std::string sender;
            uint16_t port = 0;
            // 8 bytes of header, 4 of payload and 32 of tail make 44.
            ASSERT_EQ(scans.receiveFrom(buffer.data(), 8192, sender, port), 44);
            // The command sits in bytes 2 and 3, low byte first: 2 and 0 give 2.
            EXPECT_EQ(buffer[2] | buffer[3] << 8, 2) << "scan request command from " << sender;
        }
        client.stop();
        EXPECT_EQ(client.currentConfig().ports.data_port, 9247);
    });
}

TEST(OrvanetBaseClientNamespace, AddressEvents)
{
    IN_NET_NAMESPACE([] {
        const uint32_t index = if_nametoindex("dummy0");
        ASSERT_NE(index, 0u);
        RecordingClient client;
        // The client starts without an address, so what the hooks see later comes from the address
        // events alone. Mode 0 shows that these are handled with the network disabled too.
        client.configure({}, ORVANetPorts(), 1);
        client.setMode(0);
        ASSERT_EQ(client.start(), 0);

        // The interface is changed before the event is posted, since the client is told only the
        // interface index and the kind of change, not the address.
        ASSERT_TRUE(uni::test::Ip("addr add 192.0.2.7/24 dev dummy0"));
        client.postAddressChange(index, 0);
        ASSERT_TRUE(client.waitFor("onAddressesAdded"));
        const std::vector<IpAddressPair> added{Pair("192.0.2.7", "255.255.255.0")};
        // The record holds the configuration at the time of the hook, so the new address must be
        // in place before onAddressesAdded is called.
        EXPECT_EQ(client.calls().back().addresses, added);

        ASSERT_TRUE(uni::test::Ip("addr del 192.0.2.7/24 dev dummy0"));
        client.postAddressChange(index, 2);
        ASSERT_TRUE(client.waitFor("onAddressesRemoved"));
        // The observer's remaining list: loopback, which it tracked from
        // the start, without the removed address.
        const std::vector<IpAddressPair> remaining{Pair("127.0.0.1", "255.0.0.0")};
        EXPECT_EQ(client.calls().back().addresses, remaining);
        client.stop();
        // The removal must not be announced as another addition, even though a remaining address
        // is taken up with it.
        EXPECT_EQ(client.count("onAddressesAdded"), 1u);
    });
}

} // namespace
