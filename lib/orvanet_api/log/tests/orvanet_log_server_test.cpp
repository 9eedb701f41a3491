#include "orvanet_log_server.h"

#include "log_viewer.h"

#include "orvanet_announcement.h"
#include "uni_log.h"
#include "uni_test_scratch.h"
#include "uni_time.h"
#include "xpugi/xpugi.h"

#include <gmock/gmock.h>

#include <regex>

namespace {

using logtest::LogViewer;
using logtest::ScanRequest;
using Pair = uni::ipv4::IpAddressPair;

Pair P(const char* address, const char* mask)
{
    return {address, uni::ipv4::toAddress(mask)};
}

// The message part of a line "<time>: message".
std::string Message(const std::string& line)
{
    const size_t colon = line.find(": ");
    return colon == std::string::npos ? line : line.substr(colon + 2);
}

std::vector<std::string> Messages(const std::vector<std::string>& lines)
{
    std::vector<std::string> messages;
    for (const std::string& line : lines)
        messages.push_back(Message(line));
    return messages;
}

// The server's thread applies address changes between two waits: these
// retry for a generous while.
bool ConnectSoon(LogViewer& viewer, const std::string& address, uint16_t port)
{
    for (int i = 0; i < 500; ++i) {
        if (viewer.Connect(address, port))
            return true;
        uni::sleepMs(10);
    }
    return false;
}

bool RefusedSoon(const std::string& address, uint16_t port)
{
    for (int i = 0; i < 500; ++i) {
        if (!LogViewer().Connect(address, port))
            return true;
        uni::sleepMs(10);
    }
    return false;
}

class LogServerTest : public UniScratchTest {
protected:
    void SetUp() override
    {
        UniScratchTest::SetUp();
        // No sink: the records are dropped.
        ASSERT_TRUE(uni::log::init());
        // The log port is a free one; the other ports count from it.
        const uint16_t logPort = logtest::FreeTcpPort();
        ASSERT_GT(logPort, 100);
        ports = {static_cast<uint16_t>(logPort - 5), static_cast<uint16_t>(logPort + 5), logPort};
    }
    uint16_t ScanPort() const { return static_cast<uint16_t>(ports.ctrl_port + 3); }
    // Waits until the history holds count lines.
    bool HistoryReaches(size_t count)
    {
        for (int i = 0; i < 2000 && server.historyLines().size() < count; ++i)
            uni::sleepMs(5);
        return server.historyLines().size() >= count;
    }
    void StallWithLinesOf(size_t length);

    orvanet_api::PortRecord ports;
    ORVANetLogServer server;
};

TEST(LogLineHistory, KeepsTheLastLinesAndNoEmptyOne)
{
    LogLineHistory history(3);
    for (const char* line : {"a", "", "b", "c", "", "d"})
        history.add(line);
    EXPECT_EQ(std::vector<std::string>(history.lines().begin(), history.lines().end()),
              (std::vector<std::string>{"b", "c", "d"}));
    LogLineHistory full;
    EXPECT_EQ(full.maximum(), 1000u);
    for (int i = 0; i < 1001; ++i)
        full.add("line " + std::to_string(i));
    EXPECT_EQ(full.lines().size(), 1000u);
    EXPECT_EQ(full.lines().front(), "line 1");
}

TEST(LogServerTime, TextOfTheSimpleForm)
{
    const std::regex form(R"(^\d{4}-(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)-\d{2} \d{2}:\d{2}:\d{2}\.\d{6}$)");
    const std::string text = ORVANetLogServer::timeText();
    EXPECT_TRUE(std::regex_match(text, form)) << text;
}

TEST_F(LogServerTest, LinesWhileStoppedAreDropped)
{
    server.log("before any start");
    server.configure({P("127.0.0.1", "255.0.0.0")}, ports);
    ASSERT_EQ(server.getState(), uni::Thread::Running);
    server.log("while running");
    ASSERT_TRUE(HistoryReaches(1));
    server.stop();
    server.log("after the stop");
    EXPECT_EQ(Messages(server.historyLines()), std::vector<std::string>{"while running"});
    const std::regex form(R"(^\d{4}-[A-Z][a-z]{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{6}: while running$)");
    EXPECT_TRUE(std::regex_match(server.historyLines()[0], form)) << server.historyLines()[0];
}

TEST_F(LogServerTest, AViewerGetsTheHistoryThenEachNewLine)
{
    server.configure({P("127.0.0.1", "255.0.0.0")}, ports);
    ASSERT_EQ(server.getState(), uni::Thread::Running);
    for (int i = 0; i < 1005; ++i)
        server.log("line " + std::to_string(i));
    ASSERT_TRUE(HistoryReaches(1000));

    LogViewer viewer;
    ASSERT_TRUE(viewer.Connect("127.0.0.1", ports.log_port));
    const LogViewer::Packet history = viewer.Read();
    ASSERT_EQ(history.command, 6);
    ASSERT_EQ(history.lines.size(), 1000u);
    EXPECT_EQ(Message(history.lines.front()), "line 5");
    EXPECT_EQ(Message(history.lines.back()), "line 1004");

    server.log("live one");
    server.log("live two");
    EXPECT_EQ(Messages(viewer.ReadLines(2)), (std::vector<std::string>{"live one", "live two"}));

    // A second viewer is accepted and closed at once; the first goes on.
    LogViewer second;
    ASSERT_TRUE(second.Connect("127.0.0.1", ports.log_port));
    EXPECT_EQ(second.Read().command, 0);
    server.log("still there");
    EXPECT_EQ(Messages(viewer.ReadLines(1)), std::vector<std::string>{"still there"});

    // The viewer's close ends its connection; the next viewer gets the
    // history again.
    viewer.SendClose();
    EXPECT_EQ(viewer.Read().command, 0);
    LogViewer third;
    ASSERT_TRUE(third.Connect("127.0.0.1", ports.log_port));
    const LogViewer::Packet again = third.Read();
    ASSERT_EQ(again.command, 6);
    EXPECT_EQ(again.lines.size(), 1000u);
    EXPECT_EQ(Message(again.lines.back()), "still there");
}

// A viewer stalls the server's thread while lines of the length given come
// in: the queue stays within its bound, the stalled viewer is closed, and
// the next one gets the newest lines and the count of those dropped, which
// never enters the history.
void LogServerTest::StallWithLinesOf(size_t length)
{
    server.configure({P("127.0.0.1", "255.0.0.0")}, ports);
    ASSERT_EQ(server.getState(), uni::Thread::Running);
    LogViewer stalled;
    ASSERT_TRUE(stalled.Connect("127.0.0.1", ports.log_port));
    // The viewer is served: a line logged now reaches it. Its time prefix
    // gives the length every line of the stall has in the queue.
    server.log("ready");
    size_t prefix = 0;
    for (bool ready = false; !ready;) {
        const LogViewer::Packet packet = stalled.Read();
        ASSERT_EQ(packet.command, 6) << "the viewer was not served";
        for (const std::string& line : packet.lines)
            if (Message(line) == "ready") {
                ready = true;
                prefix = line.size() - Message(line).size();
            }
    }
    // Then it announces a 16 MiB request and sends nothing more: the
    // server's thread waits on it and takes no lines until its deadline.
    const uint8_t header[8] = {0, 1, 0, 2, 0, 0, 0, 1}; // id, command 2, length 0x01000000
    ASSERT_EQ(stalled.Send(header, sizeof header), 8);

    // Lines of one length come meanwhile: the queue fills to its bound and
    // then keeps the newest.
    const std::string body(length, 'x');
    const auto numbered = [&body](int n) {
        char number[16];
        std::snprintf(number, sizeof number, "%07d", n);
        return body + number;
    };
    const uint64_t lineBytes = prefix + numbered(0).size();
    const uint64_t bound = ORVANetLogServer::kMaxQueuedBytes + lineBytes;
    uint64_t most = 0;
    int fed = 0;
    // Lines enough to fill the queue many times over.
    const int limit = std::max(4000, static_cast<int>(16 * uint64_t{ORVANetLogServer::kMaxQueuedBytes} / lineBytes));
    for (; fed < limit && server.queuedBytes() + lineBytes < ORVANetLogServer::kMaxQueuedBytes; ++fed) {
        server.log(numbered(fed));
        most = std::max<uint64_t>(most, server.queuedBytes());
    }
    ASSERT_LT(fed, limit) << "the server never held the lines: it did not wait on the stalled viewer";
    for (int i = 0; i < 200; ++i, ++fed) {
        server.log(numbered(fed));
        most = std::max<uint64_t>(most, server.queuedBytes());
    }
    EXPECT_LE(most, bound);
    // What the queue holds now are the newest lines, whole; every other
    // line fed either reached the stalled viewer before its request held
    // the thread, or was dropped.
    const uint64_t queued = server.queuedBytes();
    ASSERT_EQ(queued % lineBytes, 0u) << queued << " bytes of lines of " << lineBytes;
    const uint64_t held = queued / lineBytes;

    // The stalled viewer is closed at its request's deadline; what it got
    // before is read as it comes.
    unsigned long toldStalled = 0;
    uint64_t reachedStalled = 0;
    const auto count = [&](const std::vector<std::string>& lines, unsigned long& told, uint64_t* reached) {
        for (const std::string& line : lines) {
            const std::string m = Message(line);
            if (m.rfind("##ONLS## ", 0) == 0 && m.find(" log lines dropped") != std::string::npos)
                told += std::stoul(m.substr(9));
            else if (reached && m.size() == numbered(0).size() && m.compare(0, body.size(), body) == 0)
                ++*reached;
        }
    };
    LogViewer::Packet got;
    while ((got = stalled.Read()).command == 6)
        count(got.lines, toldStalled, &reachedStalled);
    EXPECT_EQ(got.result, 0) << "the stalled viewer was not closed";

    LogViewer next;
    ASSERT_TRUE(next.Connect("127.0.0.1", ports.log_port));
    std::vector<std::string> lines;
    while (lines.empty() || Message(lines.back()) != numbered(fed - 1)) {
        const LogViewer::Packet more = next.Read();
        ASSERT_EQ(more.command, 6);
        lines.insert(lines.end(), more.lines.begin(), more.lines.end());
    }
    // Each batch that follows drops begins with their count; the thread may
    // have sent a batch between the drops, so the counts are summed.
    unsigned long told = 0;
    count(lines, told, nullptr);
    EXPECT_GT(told, 0u);
    EXPECT_EQ(told + toldStalled, static_cast<uint64_t>(fed) - held - reachedStalled)
        << fed << " fed, " << held << " held, " << reachedStalled << " sent before the stall";
    for (const std::string& line : server.historyLines())
        EXPECT_EQ(line.find(" log lines dropped"), std::string::npos) << line;
}

TEST_F(LogServerTest, AStalledViewerBoundsTheQueueAndMakesWayForTheNext)
{
    StallWithLinesOf(64 * 1024);
}

// Lines so short that the history (1000 lines) holds a small part of the
// queue: the count still reaches the next viewer.
TEST_F(LogServerTest, AStalledViewerOfShortLinesStillTellsTheNextOneWhatWasDropped)
{
    StallWithLinesOf(64);
}

TEST_F(LogServerTest, ScanReplies)
{
    server.configure({P("127.0.0.1", "255.0.0.0")}, ports);
    ASSERT_EQ(server.getState(), uni::Thread::Running);
    const uint16_t chosen = logtest::FreeTcpPort(); // a port the viewer names for its answer
    const uint16_t defaultReply = static_cast<uint16_t>(ports.ctrl_port + 2);
    struct Case {
        const char* what;
        ScanRequest request;
        uint16_t listenAt;
        bool answered;
    } cases[] = {
        {"the port the request names", {"127.0.0.1", "255.0.0.0", std::to_string(chosen)}, chosen, true},
        {"without a port: ctrl_port + 2", {"127.0.0.1", "255.0.0.0", std::nullopt}, defaultReply, true},
        {"an address other than the sender's", {"127.0.0.9", "255.0.0.0", std::to_string(chosen)}, chosen, false},
        {"a port that is no number", {"127.0.0.1", "255.0.0.0", std::string("port")}, defaultReply, false},
        {"a port beyond 16 bits", {"127.0.0.1", "255.0.0.0", std::string("70000")}, defaultReply, false},
        {"an empty net mask", {"127.0.0.1", "", std::to_string(chosen)}, chosen, false},
    };
    for (const Case& c : cases) {
        const auto reply = LogViewer::Scan(ScanPort(), c.request, c.listenAt, c.answered ? 5000 : 300);
        ASSERT_EQ(reply.has_value(), c.answered) << c.what;
        if (!reply)
            continue;
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(reply->c_str())) << *reply;
        orvanet_api::NetBaseFields fields;
        ASSERT_TRUE(orvanet_api::readNetBase(document, fields)) << *reply;
        EXPECT_EQ(fields.cmdVersion, 257u);
        EXPECT_EQ(fields.address, "127.0.0.1");
        EXPECT_EQ(fields.netMask, "255.0.0.0");
        EXPECT_EQ(fields.ctrlPort, ports.ctrl_port);
        EXPECT_EQ(fields.dataPort, ports.data_port);
        EXPECT_EQ(fields.mode, 0u);
        EXPECT_EQ(fields.clientAddress, "127.0.0.1");
        EXPECT_EQ(xpugi::get_xpath_text(xpugi::select_node(document, "Cmd/Log/log_port")),
                  std::to_string(ports.log_port));
    }

    // A text length beyond the payload gets no answer, and the server
    // still answers the next request.
    std::vector<uint8_t> packet(8);
    std::vector<uint8_t> payload = LogViewer::ScanPayload("<Cmd><NetBase/></Cmd>");
    payload[0] = 0xFF;
    packet.insert(packet.end(), payload.begin(), payload.end());
    uni::UDPSocket sender(0x0020);
    ASSERT_EQ(sender.open(), 0);
    sender.setRemoteAddress("127.0.0.1", ScanPort());
    ASSERT_GT(ORVANetBase::writeControlDatagram(&sender, packet, 4, static_cast<uint32_t>(payload.size())), 0);
    EXPECT_TRUE(LogViewer::Scan(ScanPort(), {"127.0.0.1", "255.0.0.0", std::to_string(chosen)}, chosen, 5000)
                    .has_value());
}

TEST_F(LogServerTest, ScanFromOutsideEveryLocalSubnet)
{
    server.configure({P("127.0.0.2", "255.255.255.255")}, ports);
    ASSERT_EQ(server.getState(), uni::Thread::Running);
    const uint16_t chosen = logtest::FreeTcpPort();
    EXPECT_FALSE(LogViewer::Scan(ScanPort(), {"127.0.0.1", "255.255.255.255", std::to_string(chosen)}, chosen, 300)
                     .has_value());
}

TEST_F(LogServerTest, ConfigureAndAddressEvents)
{
    server.configure({P("127.0.0.1", "255.0.0.0")}, ports);
    ASSERT_EQ(server.getState(), uni::Thread::Running);
    LogViewer viewer;
    ASSERT_TRUE(viewer.Connect("127.0.0.1", ports.log_port));
    server.log("first");
    ASSERT_EQ(Messages(viewer.ReadLines(1)), std::vector<std::string>{"first"});

    // The same configuration changes nothing.
    server.configure({P("127.0.0.1", "255.0.0.0")}, ports);
    server.log("second");
    EXPECT_EQ(Messages(viewer.ReadLines(1)), std::vector<std::string>{"second"});

    // Another list: command 1 first, then new listeners on both addresses.
    server.configure({P("127.0.0.1", "255.0.0.0"), P("127.0.0.2", "255.0.0.0")}, ports);
    EXPECT_EQ(viewer.Read().command, 1);
    viewer.Close();
    LogViewer onSecond;
    ASSERT_TRUE(ConnectSoon(onSecond, "127.0.0.2", ports.log_port));
    const LogViewer::Packet history = onSecond.Read();
    ASSERT_EQ(history.command, 6);
    EXPECT_EQ(Messages(history.lines), (std::vector<std::string>{"first", "second"}));

    // The viewer's listener address is kept: the connection stays.
    server.onRemoveAddresses({P("127.0.0.2", "255.0.0.0")});
    EXPECT_TRUE(RefusedSoon("127.0.0.1", ports.log_port));
    server.log("third");
    EXPECT_EQ(Messages(onSecond.ReadLines(1)), std::vector<std::string>{"third"});

    // An address comes back with a listener of its own.
    server.onNewAddresses({P("127.0.0.1", "255.0.0.0")});
    LogViewer probe;
    EXPECT_TRUE(ConnectSoon(probe, "127.0.0.1", ports.log_port));
    EXPECT_EQ(probe.Read().command, 0) << "a second viewer is closed at once";
    server.log("fourth");
    EXPECT_EQ(Messages(onSecond.ReadLines(1)), std::vector<std::string>{"fourth"});

    // The viewer's listener address goes: the connection is closed.
    server.onRemoveAddresses({P("127.0.0.1", "255.0.0.0")});
    EXPECT_EQ(onSecond.Read().command, 1);
    onSecond.Close();
    LogViewer onFirst;
    ASSERT_TRUE(ConnectSoon(onFirst, "127.0.0.1", ports.log_port));
    EXPECT_EQ(onFirst.Read().command, 6);
}

TEST_F(LogServerTest, TheSameConfigurationAfterAStopListensAgain)
{
    server.configure({P("127.0.0.1", "255.0.0.0")}, ports);
    ASSERT_EQ(server.getState(), uni::Thread::Running);
    server.stop();
    EXPECT_TRUE(RefusedSoon("127.0.0.1", ports.log_port));
    server.configure({P("127.0.0.1", "255.0.0.0")}, ports);
    EXPECT_EQ(server.getState(), uni::Thread::Running);
    LogViewer viewer;
    EXPECT_TRUE(ConnectSoon(viewer, "127.0.0.1", ports.log_port));
}

TEST_F(LogServerTest, AFailedConfigurationIsTriedAgain)
{
    // The log port is taken by another listener: the configuration fails.
    uni::TCPSocket squatter(0x0040);
    squatter.setLocalAddress("127.0.0.1", ports.log_port);
    ASSERT_EQ(squatter.open(), 0);
    const orvanet_api::IfIpConfigStorage config{{P("127.0.0.1", "255.0.0.0")}, ports};
    EXPECT_NE(server.doConfigureServer(config), 0);
    EXPECT_EQ(server.getState(), uni::Thread::Stopped);
    // The same configuration once the port is free is no "nothing changed".
    squatter.close();
    EXPECT_EQ(server.doConfigureServer(config), 0);
    EXPECT_EQ(server.getState(), uni::Thread::Running);
    LogViewer viewer;
    EXPECT_TRUE(viewer.Connect("127.0.0.1", ports.log_port));
}

} // namespace
