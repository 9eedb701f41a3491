#include "orvanet_announcement.h"
#include "orvanet_base.h"
#include "orvanet_bytes.h"
#include "orvanet_data_client.h"
#include "peer_namespace.h"

#include "uni_log.h"
#include "uni_socket.h"
#include "uni_test_scratch.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using ::ORVANetBase;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

const bool kLogReady = uni::log::init();

// A peer that ended must not take the test with it on the next write.
const bool kNoSigpipe = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;

uint16_t FreePort(bool datagram)
{
    if (datagram) {
        uni::UDPSocket probe(uni::Socket::kReceiveSide);
        probe.setLocalAddress("127.0.0.1", 0);
        return probe.open() == 0 ? probe.localPort() : 0;
    }
    uni::TCPSocket probe(uni::Socket::kListening);
    probe.setLocalAddress("127.0.0.1", 0);
    return probe.open() == 0 ? probe.localPort() : 0;
}

// A program with pipes on its standard input and output: the peer, or
// orvanet_cli.
class Peer {
public:
    Peer(const fs::path& scenario, uint32_t basePort)
        : Peer(ORVANET_TEST_PEER, {"--scenario", scenario.string(), "--address", "127.0.0.1", "--base-port",
                                   std::to_string(basePort)})
    {
    }
    Peer(const char* program, const std::vector<std::string>& args)
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            std::vector<char*> argv{const_cast<char*>(program)};
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(program, argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        m_input = in[1];
        m_output = out[0];
    }
    ~Peer()
    {
        if (m_pid > 0) {
            const char quit[] = "quit\n";
            [[maybe_unused]] const ssize_t n = write(m_input, quit, sizeof quit - 1);
            close(m_input);
            int status = 0;
            waitpid(m_pid, &status, 0);
            close(m_output);
        }
    }
    void act(const std::string& line) const
    {
        const std::string text = line + "\n";
        if (write(m_input, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            ADD_FAILURE() << "write to the peer failed";
    }
    // The first printed line holding text, "" when the program ended, went
    // quiet or did not print it within a generous while.
    std::string waitFor(const std::string& text)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            size_t at = m_printed.find(text, m_searched);
            if (at != std::string::npos) {
                const size_t begin = m_printed.rfind('\n', at);
                const size_t end = m_printed.find('\n', at);
                if (end != std::string::npos) {
                    m_searched = end + 1;
                    const size_t from = begin == std::string::npos ? 0 : begin + 1;
                    return m_printed.substr(from, end - from);
                }
            }
            pollfd p{m_output, POLLIN, 0};
            if (std::chrono::steady_clock::now() > deadline || poll(&p, 1, 20000) <= 0)
                return "";
            char block[4096];
            const ssize_t n = read(m_output, block, sizeof block);
            if (n <= 0)
                return "";
            m_printed.append(block, static_cast<size_t>(n));
        }
    }
    const std::string& printed() const { return m_printed; }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    std::string m_printed;
    size_t m_searched = 0;
};

// A type-2 request whose document names the answer's address and port.
void SendScan(uint16_t scanPort, uint16_t answerPort)
{
    pugi::xml_document doc;
    orvanet_api::writeNetBase(doc, orvanet_api::kDiscoveryCmdVersion, "", "127.0.0.1",
                              uni::ipv4::toAddress("255.0.0.0"), answerPort);
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    const std::string text = out.str();
    Bytes buffer(8 + 4 + text.size());
    orvanet_api::bytes::put32(buffer.data() + 8, static_cast<uint32_t>(text.size()));
    std::memcpy(buffer.data() + 12, text.data(), text.size());
    uni::UDPSocket socket(uni::Socket::kSendSide);
    ASSERT_EQ(socket.open(), 0);
    socket.setRemoteAddress("127.0.0.1", scanPort);
    ASSERT_GT(ORVANetBase::writeControlDatagram(&socket, buffer, 2, static_cast<uint32_t>(text.size() + 4)), 0);
}

// One discovery datagram at the receiver: its command and document text.
bool ReceiveText(uni::UDPSocket& receiver, uint16_t& command, std::string& text)
{
    Bytes buffer(65536);
    uint32_t length = 0;
    if (ORVANetBase::readControlDatagram(&receiver, buffer, command, length) <= 0 || length < 4)
        return false;
    const uint32_t size = orvanet_api::bytes::get32(buffer.data() + 8);
    if (size > length - 4)
        return false;
    text.assign(reinterpret_cast<const char*>(buffer.data()) + 12, size);
    return true;
}

class TestPeer : public UniScratchTest {
protected:
    fs::path Scenario(const std::string& body)
    {
        const fs::path path = temp / "scenario.xml";
        std::ofstream(path) << "<scenario>" << body << "</scenario>";
        return path;
    }
    void SetUp() override
    {
        UniScratchTest::SetUp();
        // The scan port (base + 1) is the free one.
        base = FreePort(true) - 1u;
        ASSERT_GT(base, 0u);
        answers.setLocalAddress("127.0.0.1", 0);
        answers.setReceiveTimeout(20000);
        ASSERT_EQ(answers.open(), 0);
    }
    uint16_t scanPort() const { return static_cast<uint16_t>(base + 1); }

    uint32_t base = 0;
    uni::UDPSocket answers{uni::Socket::kReceiveSide};
};

const char* const kAnswer = "<Cmd><NetBase><cmd-version>65793</cmd-version><net-addr>127.0.0.1</net-addr>"
                            "<ctrl_port>9237</ctrl_port></NetBase><Node><boards>2</boards></Node></Cmd>";

TEST_F(TestPeer, AnswersAScanAtTheRequestedPortWithTheRequester)
{
    Peer peer(Scenario(std::string("<answer><![CDATA[") + kAnswer + "]]></answer>"), base);
    ASSERT_EQ(peer.waitFor("ready"), "ready");
    SendScan(scanPort(), answers.localPort());
    EXPECT_NE(peer.waitFor("rx discovery cmd=0x0002 len="), "");
    uint16_t command = 0;
    std::string text;
    ASSERT_TRUE(ReceiveText(answers, command, text));
    EXPECT_EQ(command, 3);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(text.c_str())) << text;
    orvanet_api::NetBaseFields fields;
    ASSERT_TRUE(orvanet_api::readNetBase(doc, fields));
    EXPECT_EQ(fields.clientAddress, "127.0.0.1");
    EXPECT_EQ(fields.ctrlPort, 9237u);
    EXPECT_EQ(doc.child("Cmd").child("Node").child("boards").text().as_uint(), 2u);
}

TEST_F(TestPeer, SendsDocumentsLiterallyAndStaysSilentWhenTold)
{
    const std::string broken = "<Cmd><NetBase><net-addr>127.0.0.1";
    // A malformed answer goes out as it stands.
    {
        Peer peer(Scenario("<answer><![CDATA[" + broken + "]]></answer>"), base);
        ASSERT_EQ(peer.waitFor("ready"), "ready");
        SendScan(scanPort(), answers.localPort());
        uint16_t command = 0;
        std::string text;
        ASSERT_TRUE(ReceiveText(answers, command, text));
        EXPECT_EQ(command, 3);
        EXPECT_EQ(text, broken);
    }
    // Silent: the request is seen and not answered; the next datagram is
    // the announcement.
    Peer peer(Scenario(std::string("<discovery mode=\"silent\"/><answer>") + "x" +
                       "</answer><announcement><![CDATA[" + kAnswer + "]]></announcement>"),
              base);
    ASSERT_EQ(peer.waitFor("ready"), "ready");
    SendScan(scanPort(), answers.localPort());
    EXPECT_NE(peer.waitFor("discovery: silent"), "");
    peer.act("announce 127.0.0.1 " + std::to_string(answers.localPort()));
    EXPECT_EQ(peer.waitFor("done announce"), "done announce");
    uint16_t command = 0;
    std::string text;
    ASSERT_TRUE(ReceiveText(answers, command, text));
    EXPECT_EQ(command, 8);
    EXPECT_EQ(text, kAnswer);
}

TEST_F(TestPeer, BadScenariosAndActions)
{
    const std::string bad[] = {"<scenario>", "<other/>"};
    for (const std::string& text : bad) {
        const fs::path path = temp / "bad.xml";
        std::ofstream(path) << text;
        Peer peer(path, base);
        EXPECT_EQ(peer.waitFor("ready"), "") << text;
    }
    Peer peer(Scenario(""), base);
    ASSERT_EQ(peer.waitFor("ready"), "ready");
    const char* actions[] = {"jump", "announce 127.0.0.1", "send 0 0 1 --bytes 4", "status 0",
                             "stream 0 0 0 1", "connect-data 127.0.0.1 0"};
    for (const char* action : actions) {
        peer.act(action);
        EXPECT_NE(peer.waitFor("error "), "") << action;
    }
}

TEST_F(TestPeer, ServiceCommandsAnswerTheScenarioCodes)
{
    Peer peer(Scenario("<service command=\"0x13BB\" result=\"5\"/><service command=\"0x12AA\" result=\"-3\"/>"),
              base);
    ASSERT_EQ(peer.waitFor("ready"), "ready");
    uni::TCPSocket connection(0x0030);
    connection.setRemoteAddress("127.0.0.1", static_cast<uint16_t>(base + 6));
    connection.setReceiveTimeout(20000);
    ASSERT_EQ(connection.connect(), 0);
    const std::string text = "<Cmd><IPConfig><mode>1</mode></IPConfig></Cmd>";
    Bytes request(8 + text.size(), 0);
    orvanet_api::bytes::put32(request.data() + 4, static_cast<uint32_t>(text.size()));
    std::memcpy(request.data() + 8, text.data(), text.size());
    const struct {
        uint16_t command;
        Bytes payload;
        int32_t result;
    } cases[] = {{0x13BB, request, 5}, {0x11AA, {}, 0}, {0x12AA, {}, -3}};
    for (const auto& c : cases) {
        ASSERT_GT(ORVANetBase::writeControlPacket(&connection, c.payload, c.command,
                                                  static_cast<uint32_t>(c.payload.size())),
                  0);
        Bytes answer;
        uint16_t command = 0;
        uint32_t length = 0;
        ASSERT_EQ(ORVANetBase::readControlPacket(&connection, answer, command, length), 44);
        EXPECT_EQ(command, c.command | 0x4000);
        EXPECT_EQ(static_cast<int32_t>(orvanet_api::bytes::get32(answer.data())), c.result);
    }
    const std::string line = peer.waitFor("rx service cmd=0x13bb");
    EXPECT_NE(line.find(" len=" + std::to_string(request.size()) + " id=0x"), std::string::npos) << line;
    EXPECT_NE(line.find(text), std::string::npos) << line;
    EXPECT_NE(peer.waitFor("rx service cmd=0x12aa len=0"), "");
}

// The test's end of the peer's data connection.
struct DataListener {
    DataListener()
    {
        listener.setLocalAddress("127.0.0.1", 0);
        ok = listener.open() == 0;
    }
    bool Accept()
    {
        connection.setReceiveTimeout(20000);
        return connection.accept(listener) == 0;
    }
    int Read(uint8_t& board, uint32_t& counter, uint8_t& flags)
    {
        return ORVANetBase::readDataPacket(&connection, board, payload, counter, flags);
    }
    uni::TCPSocket listener{uni::Socket::kListening};
    uni::TCPSocket connection{0};
    Bytes payload;
    bool ok = false;
};

TEST_F(TestPeer, DataConnectionPacketsAndOverflowReports)
{
    DataListener data;
    ASSERT_TRUE(data.ok);
    Peer peer(Scenario(""), base);
    ASSERT_EQ(peer.waitFor("ready"), "ready");
    peer.act("connect-data 127.0.0.1 " + std::to_string(data.listener.localPort()) + " 5 10.0.0.9");
    ASSERT_TRUE(data.Accept());
    EXPECT_EQ(peer.waitFor("done connect-data"), "done connect-data");
    peer.act("send 2 0 7 --hex 0a0b0c --digest");
    peer.act("status 1 5 1234");
    peer.act("stream 3 2 32 2");
    peer.act("send 0 3 1 --bytes 0");
    EXPECT_NE(peer.waitFor("error send"), "");

    struct Expected {
        uint8_t board, flags;
        uint32_t counter;
        Bytes payload;
    };
    const uint32_t claimed = inet_addr("10.0.0.9");
    Bytes info(8);
    orvanet_api::bytes::put32(info.data(), 5);
    std::memcpy(info.data() + 4, &claimed, 4);
    Bytes timePoint(8);
    const int64_t count = 1234;
    std::memcpy(timePoint.data(), &count, 8);
    Bytes block1(32), block2(32);
    for (uint8_t b = 0; b < 32; ++b) {
        block1[b] = static_cast<uint8_t>(1 + b);
        block2[b] = static_cast<uint8_t>(2 + b);
    }
    const Expected expected[] = {
        {0, 1, 1, info},
        {2, 0x80, 7, {0x0a, 0x0b, 0x0c}},
        {1, 1, 5, timePoint},
        {3, 2, 1, block1},
        {3, 2, 2, block2},
    };
    for (const Expected& e : expected) {
        uint8_t board = 0, flags = 0;
        uint32_t counter = 0;
        const int n = data.Read(board, counter, flags);
        ASSERT_EQ(n, static_cast<int>(e.payload.size()));
        EXPECT_EQ(board, e.board);
        EXPECT_EQ(flags, e.flags);
        EXPECT_EQ(counter, e.counter);
        EXPECT_EQ(Bytes(data.payload.begin(), data.payload.begin() + n), e.payload);
    }

    // An overflow report of the client, as its node sends it.
    Bytes report(ORVANetBase::kDataHeaderSize + 32);
    ORVANetBase::writeDataPacket(report, 4, 32, 2, 0x81, 0);
    ASSERT_EQ(data.connection.send(report.data(), static_cast<uint32_t>(report.size())), 76);
    EXPECT_EQ(peer.waitFor("overflow board="), "overflow board=4 code=2");
    EXPECT_NE(peer.printed().find("rx data cmd=0x0081 len=32 id=0x0002 board=4"), std::string::npos);

    peer.act("drop-data");
    EXPECT_EQ(peer.waitFor("done drop-data"), "done drop-data");
    uint8_t board = 0, flags = 0;
    uint32_t counter = 0;
    EXPECT_LE(data.Read(board, counter, flags), 0);
}

TEST_F(TestPeer, ScanTraceShowsTheAnswers)
{
    // The ident port (base + 2) must be free too: a fresh base on a free
    // scan port whose next port is free.
    Peer peer(Scenario(std::string("<answer><![CDATA[") + kAnswer + "]]></answer>"), base);
    ASSERT_EQ(peer.waitFor("ready"), "ready");
    Peer trace(ORVANET_CLI, {"scan-trace", "--address", "127.0.0.1/255.0.0.0", "--base-port", std::to_string(base)});
    const std::string started = trace.waitFor("scan-trace: answers at ");
    if (started.empty())
        GTEST_SKIP() << "the ident port " << base + 2 << " is taken on this machine";
    EXPECT_NE(trace.waitFor("sendScanRequests from 127.0.0.1 result="), "");
    const std::string answer = trace.waitFor("onDiscoveryMessage cmd=3 ");
    EXPECT_NE(answer.find("<client-addr>127.0.0.1</client-addr>"), std::string::npos) << answer;
    EXPECT_NE(answer.find("<boards>2</boards>"), std::string::npos) << answer;
    EXPECT_NE(trace.waitFor("finishScan"), "");
    EXPECT_NE(peer.waitFor("rx discovery cmd=0x0002"), "");
}

TEST_F(TestPeer, StreamIntoTheDataClient)
{
    orvanet_api::ORVANetDataClient client(nullptr);
    orvanet_api::PortRecord ports;
    ports.data_port = FreePort(false);
    client.configure({uni::ipv4::IpAddressPair("127.0.0.1", uni::ipv4::toAddress("255.0.0.0"))}, ports);
    ASSERT_EQ(client.start(), 0);
    ASSERT_EQ(client.nodeConnected(1, 1, "127.0.0.1"), 0);
    constexpr uint32_t kBlocks = 1000, kBlock = 4096, kScan = 8;
    ASSERT_EQ(client.configureBoard(1, 0, 0, kScan, 8u << 20, 0), 0);
    client.prepareStartAcquisition(1, 0);

    Peer peer(Scenario(""), base);
    ASSERT_EQ(peer.waitFor("ready"), "ready");
    peer.act("connect-data 127.0.0.1 " + std::to_string(ports.data_port) + " 65792");
    ASSERT_EQ(peer.waitFor("done connect-data"), "done connect-data");
    peer.act("stream 0 0 " + std::to_string(kBlock) + " " + std::to_string(kBlocks));
    ASSERT_EQ(peer.waitFor("done stream"), "done stream");

    const uint64_t expected = uint64_t{kBlocks} * kBlock / kScan;
    uint64_t available = 0;
    for (int i = 0; i < 2000 && available < expected; ++i) {
        ASSERT_EQ(client.getAvailableSamples(1, 0, available), 0);
        if (available < expected)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(available, expected);
    EXPECT_EQ(client.freeSamples(1, 0, expected), 0);
    EXPECT_EQ(client.getAvailableSamples(1, 0, available), 0);
    EXPECT_EQ(available, 0u);
    client.stop();
}

} // namespace

namespace {

// Two namespaces joined by a veth pair: the peer answers on the default
// ports at 192.0.2.2 the scan broadcast from 192.0.2.1, and its data
// connection reaches the data client's default data port.
TEST_F(TestPeer, DefaultPortsAcrossAVethPair)
{
    const fs::path scenario = Scenario(std::string("<answer><![CDATA[") + kAnswer + "]]></answer>");
    IN_NET_NAMESPACE([&] {
        Peer peer("/usr/bin/unshare", orvanet_test::PeerNamespaceArgs({ORVANET_TEST_PEER, "--scenario",
                                                                       scenario.string(), "--address",
                                                                       orvanet_test::kPeerAddress}));
        ASSERT_EQ(peer.waitFor(orvanet_test::kNamespaceUp), orvanet_test::kNamespaceUp);
        ASSERT_TRUE(orvanet_test::JoinPeerNamespace(peer.pid()));
        peer.act("go");
        ASSERT_EQ(peer.waitFor("ready"), "ready");

        Peer trace(ORVANET_CLI, {"scan-trace", "--address", "192.0.2.1/255.255.255.0"});
        ASSERT_EQ(trace.waitFor("scan-trace: answers at "), "scan-trace: answers at 9239");
        const std::string answer = trace.waitFor("onDiscoveryMessage cmd=3 ");
        EXPECT_NE(answer.find("<client-addr>192.0.2.1</client-addr>"), std::string::npos) << answer;
        EXPECT_NE(peer.waitFor("rx discovery cmd=0x0002"), "");

        orvanet_api::ORVANetDataClient client(nullptr);
        client.configure({uni::ipv4::IpAddressPair(orvanet_test::kClientAddress, uni::ipv4::toAddress("255.255.255.0"))},
                         orvanet_api::PortRecord{});
        ASSERT_EQ(client.start(), 0);
        ASSERT_EQ(client.nodeConnected(3, 1, orvanet_test::kPeerAddress), 0);
        ASSERT_EQ(client.configureBoard(3, 0, 0, 8, 1u << 20, 0), 0);
        client.prepareStartAcquisition(3, 0);
        peer.act("connect-data 192.0.2.1 9247");
        ASSERT_EQ(peer.waitFor("done connect-data"), "done connect-data");
        peer.act("stream 0 0 64 4");
        ASSERT_EQ(peer.waitFor("done stream"), "done stream");
        uint64_t available = 0;
        for (int i = 0; i < 2000 && available < 32; ++i) {
            ASSERT_EQ(client.getAvailableSamples(3, 0, available), 0);
            if (available < 32)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(available, 32u);
        client.stop();
    });
}

} // namespace
