/*
 * Starts the peer program as a child process, feeds it action lines on its standard input, and
 * checks both what it prints and what it sends over UDP and TCP. A scenario file written by the
 * fixture fixes the peer's answers before it starts, so a test writes the scenario, starts the
 * peer, waits for "ready" and then opens sockets or sends actions. Printed lines also serve as
 * synchronisation, because waitFor consumes the output in order. The peer's ports are fixed
 * offsets from one free base port that the fixture picks. The later tests run the real data client
 * and the command line tool against the same peer, the last one across two network namespaces.
 */
#include "orvanet_announcement.h"
#include "orvanet_base.h"
#include "orvanet_bytes.h"
#include "orvanet_data_client.h"
#include "../free_ports.h"
#include "peer_namespace.h"
#include "simulated_boards.h"

#include "uni_log.h"
#include "uni_socket.h"
#include "uni_test_scratch.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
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

// Initialised at namespace scope so that it runs before main and therefore before the first test
// body. The stored result is just a vehicle for the call.
const bool kLogReady = uni::log::init();

// A peer that ended must not take the test with it on the next write.
const bool kNoSigpipe = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;

// Binding to port 0 lets the kernel choose an unused port, which is read back before the probe
// goes out of scope. UDP and TCP port numbers are separate spaces, hence the choice of probe. The
// result is 0 when the bind fails. Nothing reserves the number after the return, so the caller
// should bind it soon.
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
    // Starts the test peer on the loopback address. The constructor returns right after the fork,
    // so a test must wait for "ready" before it sends anything; a datagram sent before the peer
    // has bound its port would be lost.
    Peer(const fs::path& scenario, uint32_t basePort)
        : Peer(ORVANET_TEST_PEER, {"--scenario", scenario.string(), "--address", "127.0.0.1", "--base-port",
                                   std::to_string(basePort)})
    {
    }
    // Runs program with args and keeps the parent's ends of two pipes. When the pipes cannot be
    // made, m_pid and both descriptors stay -1: act then reports a failure, waitFor gives "", and
    // the destructor has nothing to end.
    Peer(const char* program, const std::vector<std::string>& args)
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            // The child reads its actions from descriptor 0 and prints to descriptor 1. Standard
            // error is not redirected, so the program's diagnostics appear in the test's own
            // output.
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            // By convention argv[0] is the program itself, and execv needs the closing null
            // pointer. The casts only satisfy its signature; the strings live in args, which the
            // child holds as its own copy after the fork.
            std::vector<char*> argv{const_cast<char*>(program)};
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(program, argv.data());
            // Reached only when execv fails. _exit skips the exit handlers and stream buffers
            // copied from the test process, which would otherwise run or print twice. The parent
            // notices through the closed pipe, so waitFor returns "".
            _exit(127);
        }
        // The parent gives up the child's ends. If it kept out[1], the output pipe would still
        // have a writer after the child ended, and read would block instead of reporting the end.
        close(in[0]);
        close(out[1]);
        m_input = in[1];
        m_output = out[0];
    }
    // Asks the program to quit, closes its input, and waits for it to end. Waiting matters beyond
    // reaping: several tests start another peer on the same base port, which needs the earlier
    // process to be gone. The output pipe stays open until then, so that the program's last prints
    // still have a reader.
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
    // Sends one action as a newline-terminated line and does not wait for its effect. A test that
    // depends on the effect follows up with waitFor on the matching "done" or "error" line. A
    // partial write counts as a failure, since the peer would see a cut line.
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
            // The search resumes at m_searched, just behind the last line returned. Lines before a
            // match are passed over for good, so successive waits must follow the order of
            // printing. A wait that finds nothing leaves the cursor where it was.
            size_t at = m_printed.find(text, m_searched);
            if (at != std::string::npos) {
                // Cuts out the whole line around the match. With "ready\ndone x\n" and the text
                // "done", at is 6, begin is 5 and end is 12, so "done x" is returned and the next
                // search starts at 13. No newline before the match means it lies on the very first
                // line.
                const size_t begin = m_printed.rfind('\n', at);
                const size_t end = m_printed.find('\n', at);
                // A match whose line has no newline yet is not returned: the loop reads on, so
                // callers get complete lines even when a print arrives in several pieces.
                if (end != std::string::npos) {
                    m_searched = end + 1;
                    const size_t from = begin == std::string::npos ? 0 : begin + 1;
                    return m_printed.substr(from, end - from);
                }
            }
            pollfd p{m_output, POLLIN, 0};
            // Two limits apply: 30 seconds overall, and 20 seconds of silence for a single poll.
            // The overall limit is tested before a poll starts, so the wait can last up to about
            // 50 seconds. Text already received is searched first and is found even after the
            // deadline.
            if (std::chrono::steady_clock::now() > deadline || poll(&p, 1, 20000) <= 0)
                return "";
            char block[4096];
            const ssize_t n = read(m_output, block, sizeof block);
            // Zero means the program closed its output, usually by ending, and a negative value is
            // a read error. Both end the wait at once, which keeps tests that expect a program to
            // give up quick.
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
    // Holds everything read so far, including lines that waitFor has passed over. printed()
    // therefore lets a test look back for a line that came before the one it waited for.
    std::string m_printed;
    size_t m_searched = 0;
};

// Gives four lower-case digits padded with zeros, as the peer prints command codes: 0x11 becomes
// "0x0011". That is six characters and the terminator, which fit the eight bytes.
std::string HexWord(uint16_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", value);
    return text;
}

// A type-2 request whose document names the answer's address and port.
void SendScan(uint16_t scanPort, uint16_t answerPort)
{
    pugi::xml_document doc;
    orvanet_api::writeNetBase(doc, orvanet_api::kDiscoveryCmdVersion, "", "127.0.0.1",
                              uni::ipv4::toAddress("255.0.0.0"), answerPort);
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    const std::string text = out.str();
    // The layout is 8 bytes for the datagram header, 4 for the text length, then the text. The
    // length passed to writeControlDatagram counts the length field but not the header: a document
    // of 100 characters makes a buffer of 112 bytes, stores 100 at offset 8 and passes 104.
    Bytes buffer(8 + 4 + text.size());
    orvanet_api::bytes::put32(buffer.data() + 8, static_cast<uint32_t>(text.size()));
    std::memcpy(buffer.data() + 12, text.data(), text.size());
    uni::UDPSocket socket(uni::Socket::kSendSide);
    // A failed ASSERT leaves this helper only. The calling test goes on and fails at its next wait
    // for the peer or the answer.
    ASSERT_EQ(socket.open(), 0);
    socket.setRemoteAddress("127.0.0.1", scanPort);
    ASSERT_GT(ORVANetBase::writeControlDatagram(&socket, buffer, 2, static_cast<uint32_t>(text.size() + 4)), 0);
}

// One discovery datagram at the receiver: its command and document text.
bool ReceiveText(uni::UDPSocket& receiver, uint16_t& command, std::string& text)
{
    // Large enough for the biggest UDP datagram, so a document is not cut off by the buffer.
    Bytes buffer(65536);
    uint32_t length = 0;
    // A payload under 4 bytes cannot hold the text length. Rejecting it here also keeps the
    // subtraction length - 4 below from wrapping around.
    if (ORVANetBase::readControlDatagram(&receiver, buffer, command, length) <= 0 || length < 4)
        return false;
    const uint32_t size = orvanet_api::bytes::get32(buffer.data() + 8);
    // The text length comes from the datagram, so it is checked against the bytes that arrived
    // before it is used. Comparing with length - 4 avoids the sum size + 4, which would wrap for
    // values near the top of the 32-bit range.
    if (size > length - 4)
        return false;
    text.assign(reinterpret_cast<const char*>(buffer.data()) + 12, size);
    return true;
}

// Gives each test a scratch scenario file, a base port with its neighbours free, and a bound UDP
// socket for discovery answers. The tests start their own peers, because the scenario has to exist
// first.
class TestPeer : public UniScratchTest {
protected:
    // Puts body unescaped between the scenario tags, so document text inside it needs a CDATA
    // section. The temporary stream is closed at the end of its statement, which means the file is
    // complete before the path reaches a peer. A second call overwrites the same file.
    fs::path Scenario(const std::string& body)
    {
        const fs::path path = temp / "scenario.xml";
        std::ofstream(path) << "<scenario>" << body << "</scenario>";
        return path;
    }
    void SetUp() override
    {
        UniScratchTest::SetUp();
        // Every port of the peer (base ... base + 10) is free.
        base = orvanet_test::FreeBasePort();
        ASSERT_GT(base, 0u);
        // Bound before a scan goes out, because the request carries this port number. An answer
        // that arrives before the test reads is queued in the socket.
        answers.setLocalAddress("127.0.0.1", 0);
        answers.setReceiveTimeout(20000);
        ASSERT_EQ(answers.open(), 0);
    }
    // Discovery listens one above the base. The tests also use the base itself for control, base +
    // 2 for the scan tool's answers and base + 6 for service commands.
    uint16_t scanPort() const { return static_cast<uint16_t>(base + 1); }

    uint32_t base = 0;
    uni::UDPSocket answers{uni::Socket::kReceiveSide};
};

// Deliberately has no client-addr element. A scan answer comes back with the requester's address
// added, while an announcement is expected to match this text exactly.
const char* const kAnswer = "<Cmd><NetBase><cmd-version>65793</cmd-version><net-addr>127.0.0.1</net-addr>"
                            "<ctrl_port>9237</ctrl_port></NetBase><Node><boards>2</boards></Node></Cmd>";

TEST_F(TestPeer, AnswersAScanAtTheRequestedPortWithTheRequester)
{
    Peer peer(Scenario(std::string("<answer><![CDATA[") + kAnswer + "]]></answer>"), base);
    ASSERT_EQ(peer.waitFor("ready"), "ready");
    SendScan(scanPort(), answers.localPort());
    // The printed line shows that the request arrived, so a later failure to receive can be told
    // apart from a scan that never reached the peer.
    EXPECT_NE(peer.waitFor("rx discovery cmd=0x0002 len="), "");
    uint16_t command = 0;
    std::string text;
    ASSERT_TRUE(ReceiveText(answers, command, text));
    EXPECT_EQ(command, 3);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(text.c_str())) << text;
    orvanet_api::NetBaseFields fields;
    ASSERT_TRUE(orvanet_api::readNetBase(doc, fields));
    // kAnswer does not contain this address, so the peer must have put the requester into the
    // document. The control port below is just the scenario's text; this peer really listens at
    // the base port.
    EXPECT_EQ(fields.clientAddress, "127.0.0.1");
    EXPECT_EQ(fields.ctrlPort, 9237u);
    EXPECT_EQ(doc.child("Cmd").child("Node").child("boards").text().as_uint(), 2u);
}

TEST_F(TestPeer, SendsDocumentsLiterallyAndStaysSilentWhenTold)
{
    // Cut off in the middle of an element, so it cannot be parsed and nothing can be added to it.
    // The test therefore compares the raw text and does not load it as a document.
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
    // Waiting here fixes the order. The peer has dealt with the scan before the announcement is
    // requested, so a wrongly sent answer would be first in the socket's queue and the read below
    // would see command 3 instead of 8.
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
    // Covers an unclosed root, a wrong root, a missing command, an unknown fault, a bad number in
    // a value list, a duplicate rule, a bad board index and a negative session. The duplicate is
    // found by value, not by spelling: 0x21 and 33 are the same command.
    const std::string bad[] = {"<scenario>",
                               "<other/>",
                               "<scenario><control/></scenario>",
                               "<scenario><control command=\"0x21\" fault=\"explode\"/></scenario>",
                               "<scenario><control command=\"0x21\" values=\"1 x\"/></scenario>",
                               "<scenario><control command=\"0x21\"/><control command=\"33\"/></scenario>",
                               "<scenario><board index=\"x\"/></scenario>",
                               "<scenario><session>-1</session></scenario>"};
    for (const std::string& text : bad) {
        const fs::path path = temp / "bad.xml";
        std::ofstream(path) << text;
        Peer peer(path, base);
        // An empty result means "ready" was not printed. It comes quickly when the program ends,
        // and only after the silence limit if it stays up without a word.
        EXPECT_EQ(peer.waitFor("ready"), "") << text;
    }
    Peer peer(Scenario(""), base);
    ASSERT_EQ(peer.waitFor("ready"), "ready");
    // One peer takes the whole list, so a rejected action must leave it running. Some entries are
    // malformed, such as the announcement without a port or the extra word after close-control;
    // the send is well formed but has no data connection to use. waitFor consumes the error line
    // it returns, so each action has to produce its own.
    const char* actions[] = {"jump", "announce 127.0.0.1", "send 0 0 1 --bytes 4", "status 0",
                             "stream 0 0 0 1", "connect-data 127.0.0.1 0", "close-control now"};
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
    // The service payload starts with 4 zero bytes and the text length, followed by the document.
    Bytes request(8 + text.size(), 0);
    orvanet_api::bytes::put32(request.data() + 4, static_cast<uint32_t>(text.size()));
    std::memcpy(request.data() + 8, text.data(), text.size());
    // The middle command has no rule in the scenario and must therefore answer 0. The other two
    // return the scripted codes, one of them negative to check that the sign survives the unsigned
    // field.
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
        // 44 is the 40-byte packet header plus the 4-byte result. The answer's command is the
        // request's with bit 0x4000 set, so 0x13BB comes back as 0x53BB.
        ASSERT_EQ(ORVANetBase::readControlPacket(&connection, answer, command, length), 44);
        EXPECT_EQ(command, c.command | 0x4000);
        EXPECT_EQ(static_cast<int32_t>(orvanet_api::bytes::get32(answer.data())), c.result);
    }
    // The peer's lines can be checked after the exchanges because waitFor works on kept output.
    // The order still counts: 0x13BB was sent before 0x12AA, so it has to be looked for first.
    const std::string line = peer.waitFor("rx service cmd=0x13bb");
    EXPECT_NE(line.find(" len=" + std::to_string(request.size()) + " id=0x"), std::string::npos) << line;
    EXPECT_NE(line.find(text), std::string::npos) << line;
    EXPECT_NE(peer.waitFor("rx service cmd=0x12aa len=0"), "");
}

// The test's end of the peer's data connection.
struct DataListener {
    // Records the outcome in ok, since a gtest ASSERT cannot be used in a constructor. The test
    // checks ok before it hands the port to the peer.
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
    // Returns the payload size, or zero or less when no packet could be read. The payload buffer
    // is reused between calls, so a caller takes only the first bytes up to that size.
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
    // A payload of zero bytes is refused. It has no entry in the expected list, so a packet sent
    // for it would be one too many on the connection.
    peer.act("send 0 3 1 --bytes 0");
    EXPECT_NE(peer.waitFor("error send"), "");

    struct Expected {
        uint8_t board, flags;
        uint32_t counter;
        Bytes payload;
    };
    // inet_addr already returns network byte order, so the value is copied as it is and the bytes
    // stand as 10, 0, 0, 9. Writing it like the number before it would not be equivalent on
    // principle.
    const uint32_t claimed = inet_addr("10.0.0.9");
    Bytes info(8);
    orvanet_api::bytes::put32(info.data(), 5);
    std::memcpy(info.data() + 4, &claimed, 4);
    Bytes timePoint(8);
    const int64_t count = 1234;
    std::memcpy(timePoint.data(), &count, 8);
    Bytes block1(32), block2(32);
    // A streamed block is filled with its counter plus the byte's position: block 1 runs from 1 to
    // 32 and block 2 from 2 to 33. A lost, repeated or shifted block is thus visible in its
    // contents as well as in its counter.
    for (uint8_t b = 0; b < 32; ++b) {
        block1[b] = static_cast<uint8_t>(1 + b);
        block2[b] = static_cast<uint8_t>(2 + b);
    }
    // Packets must arrive in the order of the actions, after the connection's own first packet.
    // The send was given flags 0 and arrives with 0x80 because of --digest. The stream numbers its
    // blocks from 1.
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
        // Fatal on purpose: the comparison below takes n bytes from the payload, which makes sense
        // only when the size is right.
        ASSERT_EQ(n, static_cast<int>(e.payload.size()));
        EXPECT_EQ(board, e.board);
        EXPECT_EQ(flags, e.flags);
        EXPECT_EQ(counter, e.counter);
        EXPECT_EQ(Bytes(data.payload.begin(), data.payload.begin() + n), e.payload);
    }

    // An overflow report of the client, as its node sends it.
    Bytes report(ORVANetBase::kDataHeaderSize + 32);
    // The counter field carries the overflow code here, so 2 shows up both as id=0x0002 and as
    // code=2. The 76 bytes sent are a 44-byte header and 32 bytes of payload.
    ORVANetBase::writeDataPacket(report, 4, 32, 2, 0x81, 0);
    ASSERT_EQ(data.connection.send(report.data(), static_cast<uint32_t>(report.size())), 76);
    EXPECT_EQ(peer.waitFor("overflow board="), "overflow board=4 code=2");
    // Searched in the whole output, because the general receive line may precede the overflow line
    // and would then already be behind waitFor's cursor.
    EXPECT_NE(peer.printed().find("rx data cmd=0x0081 len=32 id=0x0002 board=4"), std::string::npos);

    peer.act("drop-data");
    EXPECT_EQ(peer.waitFor("done drop-data"), "done drop-data");
    uint8_t board = 0, flags = 0;
    uint32_t counter = 0;
    // Zero is an orderly end and a negative value an error; either one shows that the connection
    // is gone.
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
    // The scan tool needs the port base + 2 for its answers. If it does not report that it is
    // listening, the test is skipped, as another program on the machine may hold the port.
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

    // 1000 blocks of 4096 bytes are 4,096,000 bytes, which at 8 bytes per scan gives 512,000. The
    // first factor is widened so that the product is computed in 64 bits.
    const uint64_t expected = uint64_t{kBlocks} * kBlock / kScan;
    uint64_t available = 0;
    // "done stream" tells that the peer has written its data, not that the client has taken it in.
    // The count is therefore polled, for up to 2000 rounds of 10 ms, about 20 seconds. The exact
    // comparison afterwards also catches a count that is too high.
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

// A control client: requests framed as the remote node sends them, and
// the packets the peer answers with.
class ControlClient {
public:
    bool Connect(uint32_t port)
    {
        m_socket.setRemoteAddress("127.0.0.1", static_cast<uint16_t>(port));
        m_socket.setReceiveTimeout(20000);
        return m_socket.connect() == 0;
    }
    void Send(uint16_t command, const Bytes& payload)
    {
        ASSERT_GT(ORVANetBase::writeControlPacket(&m_socket, payload, command, static_cast<uint32_t>(payload.size())),
                  0);
    }
    // One packet: its size, or the reader's result.
    int Read(uint16_t& command, Bytes& payload)
    {
        uint32_t length = 0;
        const int n = ORVANetBase::readControlPacket(&m_socket, m_buffer, command, length);
        // The reader's result counts the header too, so the payload is cut by length instead.
        // Without a packet, payload keeps its earlier contents, which is why callers look at the
        // result first.
        if (n > 0)
            payload.assign(m_buffer.begin(), m_buffer.begin() + length);
        return n;
    }
    // Acts on the connected descriptor, so it replaces the timeout set in Connect and must come
    // after it. The time is split into seconds and microseconds: 1500 ms becomes 1 and 500000.
    void SetReceiveTimeout(int ms)
    {
        const timeval tv{ms / 1000, (ms % 1000) * 1000};
        setsockopt(m_socket.descriptor(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }

private:
    uni::TCPSocket m_socket{uni::Socket::kReceiveSide | uni::Socket::kSendSide};
    Bytes m_buffer;
};

// Little-endian fields, in order: requests and the answers a test expects.
struct Fields {
    // Shifting puts the lowest byte first whatever the host's byte order: 261, or 0x105, is stored
    // as 05 01 00 00. Returning the object lets a whole record be written as one expression.
    Fields& u32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        return *this;
    }
    // The low half goes first, which keeps the eight bytes little-endian: 0x123456789A is stored
    // as 0x3456789A followed by 0x12.
    Fields& u64(uint64_t value) { return u32(static_cast<uint32_t>(value)).u32(static_cast<uint32_t>(value >> 32)); }
    // The length counts the characters without a terminator. An empty text is thus just four zero
    // bytes, the form expected for a board or document that the scenario does not define.
    Fields& text(const std::string& t)
    {
        u32(static_cast<uint32_t>(t.size()));
        bytes.insert(bytes.end(), t.begin(), t.end());
        return *this;
    }
    Fields& zeros(size_t n)
    {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
    Bytes bytes;
};

// A text request: 4 unset bytes, the length, the document.
Bytes TextRequest(const std::string& document)
{
    // The first word is filled with a conspicuous value to show that the peer ignores it. Zeros
    // would hide a peer that reads the wrong word.
    return Fields().u32(0xDEADBEEF).text(document).bytes;
}

// Values go in unescaped, so a value may itself be markup. Passing the name "Node" with
// "<name>n</name>" gives a nested element.
std::string Doc(const std::vector<std::pair<const char*, std::string>>& elements)
{
    std::string text = "<?xml version=\"1.0\"?><Cmd>";
    for (const auto& [name, value] : elements)
        text += std::string("<") + name + ">" + value + "</" + name + ">";
    return text + "</Cmd>";
}

class ControlRole : public TestPeer {
protected:
    uint32_t controlPort() const { return base; }
};

TEST_F(ControlRole, AnswersEveryCommandWithAllItsFields)
{
    const std::string props1 = "<BoardProperties><Name>B1</Name></BoardProperties>";
    const uint64_t session = 0x1122334455667788ull;
    // Sets a rule for some of the commands and leaves others, such as 0x30 and 0x50, without one.
    // Those must still answer, with result 0 and an empty value where their layout has one.
    Peer peer(Scenario("<session>" + std::to_string(session) + "</session>"
                       "<board index=\"1\"><![CDATA[" + props1 + "]]></board>"
                       "<control command=\"0x13\" values=\"7 64 1048576 4096 11 12\"/>"
                       "<control command=\"0x14\" result=\"-3\"/>"
                       "<control command=\"0x20\" result=\"261\"/>"
                       "<control command=\"0x21\" values=\"-5\"/>"
                       "<control command=\"0x23\" values=\"0x123456789A\"/>"
                       "<control command=\"0x31\" result=\"-2\"><![CDATA[<a>x</a>]]></control>"
                       "<control command=\"0x32\" values=\"42\"/>"
                       "<control command=\"0x39\">doc</control>"
                       "<control command=\"0x57\" values=\"200\"/>"
                       "<control command=\"0x5A\" values=\"9\"/>"
                       "<control command=\"0x67\" values=\"3\"/>"
                       "<control command=\"0x70\">ERR_TEXT</control>"),
              base);
    ASSERT_EQ(peer.waitFor("ready"), "ready");
    ControlClient client;
    ASSERT_TRUE(client.Connect(controlPort()));

    const std::string clientDoc = "<?xml version=\"1.0\"?><Cmd><Client><cmd-version>65536</cmd-version></Client></Cmd>";
    const std::string nodeDoc = Doc({{"Node", "<name>n</name>"}});
    const std::string setStruct = Doc({{"target", "BoardID0"}, {"command", "Name"}, {"string", "v"}});
    const std::string getStruct = Doc({{"target", "BoardID0"}, {"command", "Name"}, {"string", ""}});
    const std::string lenStruct = Doc({{"target", "BoardID0"}, {"command", "Name"}});
    const std::string setXml = Doc({{"target", "t"}, {"command", "c"}, {"string", "<x/>"}});
    const std::string getXml = Doc({{"target", "t"}, {"command", "c"}});
    Bytes can = Fields().u32(0).u32(200).bytes;
    // 8 bytes of board and frame count, then 200 records of 44 bytes, 8808 bytes in total. The
    // count in the head and the size must agree.
    can.resize(8 + 44 * 200, 0x5A);
    const struct Case {
        uint16_t command;
        Bytes request;
        Bytes answer;
        // The request layouts carry trailing zero bytes that do not show in the printed text.
        // Answers begin with a result code, except for 0x0070, whose answer is the text alone. A
        // failing result does not suppress the value: 0x0031 returns -2 and its text.
        std::string printed; // what the rx line shows after "id=0x...."
    } cases[] = {
        {0x0011, TextRequest(clientDoc), Fields().u32(0).u64(session).bytes, " " + clientDoc},
        {0x0012, Fields().u32(1).zeros(12).bytes, Fields().u32(0).text(props1).bytes, " board=1"},
        {0x0012, Fields().u32(5).zeros(12).bytes, Fields().u32(0).text("").bytes, " board=5"},
        {0x0013, Fields().u32(0).zeros(12).bytes,
         Fields().u32(0).u32(7).u32(64).u32(1048576).u32(4096).u32(11).u32(12).bytes, " board=0"},
        {0x0014, TextRequest(nodeDoc), Fields().u32(static_cast<uint32_t>(-3)).bytes, " " + nodeDoc},
        {0x0020, Fields().u32(1).u32(4).u32(static_cast<uint32_t>(-7)).zeros(20).bytes, Fields().u32(261).bytes,
         " board=1 word=4 value=-7"},
        {0x0021, Fields().u32(0).u32(42).zeros(24).bytes,
         Fields().u32(0).u32(0).u32(static_cast<uint32_t>(-5)).bytes, " board=0 word=42"},
        {0x0022, Fields().u32(2).u32(39).u64(1ull << 40).zeros(16).bytes, Fields().u32(0).bytes,
         " board=2 word=39 value=1099511627776"},
        {0x0023, Fields().u32(0).u32(769).zeros(24).bytes, Fields().u32(0).u32(0).u64(0x123456789Aull).bytes,
         " board=0 word=769"},
        {0x0030, TextRequest(setStruct), Fields().u32(0).bytes, " " + setStruct},
        {0x0031, TextRequest(getStruct), Fields().u32(static_cast<uint32_t>(-2)).text("<a>x</a>").bytes,
         " " + getStruct},
        {0x0032, TextRequest(lenStruct), Fields().u32(0).u32(42).bytes, " " + lenStruct},
        {0x0038, TextRequest(setXml), Fields().u32(0).bytes, " " + setXml},
        {0x0039, TextRequest(getXml), Fields().u32(0).text("doc").bytes, " " + getXml},
        {0x003A, TextRequest(getXml), Fields().u32(0).u32(0).bytes, " " + getXml},
        {0x0050, Fields().u32(1).zeros(4).bytes, Fields().u32(0).bytes, " board=1"},
        {0x0051, Fields().u32(1).zeros(4).bytes, Fields().u32(0).bytes, " board=1"},
        {0x0054, Fields().u32(1).u32(static_cast<uint32_t>(-1)).bytes, Fields().u32(0).bytes, " board=1 channel=-1"},
        {0x0055, Fields().u32(1).u32(3).bytes, Fields().u32(0).bytes, " board=1 channel=3"},
        {0x0057, can, Fields().u32(0).u32(200).bytes, " board=0 frames=200"},
        {0x005A, Fields().u32(0).u32(2).bytes, Fields().u32(0).u32(9).bytes, " board=0 channel=2"},
        {0x0060, Fields().u32(0).zeros(4).bytes, Fields().u32(0).bytes, " board=0"},
        {0x0061, Fields().u32(0).zeros(4).bytes, Fields().u32(0).bytes, " board=0"},
        {0x0064, Fields().u32(0).u32(0).bytes, Fields().u32(0).bytes, " board=0 channel=0"},
        {0x0065, Fields().u32(0).u32(0).bytes, Fields().u32(0).bytes, " board=0 channel=0"},
        {0x0067, Fields().u32(0).u32(3).zeros(48).bytes, Fields().u32(0).u32(3).bytes, " board=0 frames=3"},
        {0x0070, Fields().u32(256).bytes, Fields().text("ERR_TEXT").bytes, " code=256"},
        // A code the catalogue does not hold still gets a result code.
        {0x0077, Fields().u32(1).bytes, Fields().u32(0).bytes, " unknown command"},
    };
    for (const Case& c : cases) {
        client.Send(c.command, c.request);
        uint16_t command = 0;
        Bytes answer;
        // The reader's result includes the 40-byte header. The size is checked fatally, since
        // after a wrong one the following cases would be compared with the wrong packets.
        ASSERT_EQ(client.Read(command, answer), static_cast<int>(c.answer.size() + 40)) << std::hex << c.command;
        EXPECT_EQ(command, c.command | 0x4000);
        EXPECT_EQ(answer, c.answer) << std::hex << c.command;
        const std::string line = peer.waitFor("rx control cmd=" + HexWord(c.command));
        EXPECT_NE(line.find(" len=" + std::to_string(c.request.size()) + " id=0x"), std::string::npos) << line;
        // " id=0x" has six characters and four digits follow, so skipping ten leaves exactly what
        // the peer decoded from the request. Comparing the rest as a whole also catches surplus
        // text.
        EXPECT_EQ(line.substr(line.find(" id=0x") + 10), c.printed) << line;
    }
}

TEST_F(ControlRole, HeartbeatsWhileItDelays)
{
    Peer peer(Scenario("<control command=\"0x31\" delay-ms=\"1200\" heartbeat-ms=\"300\">late</control>"
                       "<control command=\"0x21\" delay-ms=\"50\"/>"),
              base);
    ASSERT_EQ(peer.waitFor("ready"), "ready");
    ControlClient client;
    ASSERT_TRUE(client.Connect(controlPort()));
    client.Send(0x0031, TextRequest(Doc({{"target", "t"}, {"command", "c"}, {"string", ""}})));
    std::vector<uint16_t> commands;
    Bytes answer;
    // Collects the commands up to the real answer, which is the request's code with 0x4000 set; a
    // heartbeat has 0x2000 instead. Starting from 0 makes the first read happen, and any
    // unexpected packet would show up in the list.
    for (uint16_t command = 0; command != 0x4031;) {
        ASSERT_GT(client.Read(command, answer), 0);
        commands.push_back(command);
    }
    // Heartbeats at 300, 600 and 900 ms, then the answer at 1200 ms.
    EXPECT_EQ(commands, (std::vector<uint16_t>{0x2031, 0x2031, 0x2031, 0x4031}));
    EXPECT_EQ(answer, Fields().u32(0).text("late").bytes);
    // A delay without a heartbeat interval sends none.
    client.Send(0x0021, Fields().u32(0).u32(1).zeros(24).bytes);
    uint16_t command = 0;
    ASSERT_GT(client.Read(command, answer), 0);
    EXPECT_EQ(command, 0x4021);
}

TEST_F(ControlRole, ScriptedFaults)
{
    // The intact answer: result 0, a zero word and the value 77, 12 bytes in all. The short fault
    // sends the first 6 of them, so the expected payload is a prefix of this.
    const Bytes full = Fields().u32(0).u32(0).u32(77).bytes;
    const struct {
        const char* fault;
        int read;         // what the client's packet reader answers
        uint16_t command; // the command read, when it read one
        size_t length;    // the payload length read
        // A dropped answer, a wrong digest or a shortened packet still leaves the next header
        // where the reader looks for it. After an oversized length or a closed connection there is
        // no next packet to find.
        bool inStep;      // the stream stays whole: the next request is answered
    } cases[] = {
        {"none", 52, 0x4021, 12, true},
        {"silence", -8, 0, 0, true},
        {"bad-digest", ORVANetBase::kDigestMismatch, 0, 0, true},
        {"short", 46, 0x4021, 6, true},
        {"wrong-answer-command", 52, 0x4022, 12, true},
        {"oversized-length", ORVANetBase::kBadPacket, 0, 0, false},
        {"close-mid-answer", ORVANetBase::kBadPacket, 0, 0, false},
    };
    for (const auto& c : cases) {
        const std::string fault = c.fault;
        // The fault is fixed by the scenario, so each case needs a fresh peer. Its destructor at
        // the end of the round frees the ports for the next.
        Peer peer(Scenario("<control command=\"0x21\" values=\"77\" fault=\"" + fault + "\"/>"), base);
        ASSERT_EQ(peer.waitFor("ready"), "ready") << fault;
        ControlClient client;
        ASSERT_TRUE(client.Connect(controlPort()));
        // The silence case ends only through this timeout, so it is kept short.
        client.SetReceiveTimeout(1000);
        client.Send(0x0021, Fields().u32(0).u32(1).zeros(24).bytes);
        uint16_t command = 0;
        Bytes answer;
        EXPECT_EQ(client.Read(command, answer), c.read) << fault;
        if (c.read > 0) {
            EXPECT_EQ(command, c.command) << fault;
            EXPECT_EQ(answer, Bytes(full.begin(), full.begin() + static_cast<long>(c.length))) << fault;
        }
        EXPECT_NE(peer.waitFor(fault == "none" ? "tx control cmd=0x4021 len=12" : "fault=" + fault), "") << fault;
        if (fault == "close-mid-answer") {
            EXPECT_EQ(peer.waitFor("control: connection closed"), "control: connection closed");
        }
        if (!c.inStep)
            continue;
        // The rule covers its own command only: another is answered.
        client.Send(0x0020, Fields().u32(0).u32(1).u32(1).zeros(20).bytes);
        ASSERT_GT(client.Read(command, answer), 0) << fault;
        EXPECT_EQ(command, 0x4020) << fault;
    }
}

TEST_F(ControlRole, ClosesOnCtrlCloseAndOnTheAction)
{
    Peer peer(Scenario(""), base);
    ASSERT_EQ(peer.waitFor("ready"), "ready");
    // Without a connection the action must be reported as an error, and the peer must carry on to
    // accept the client below.
    peer.act("close-control");
    EXPECT_EQ(peer.waitFor("error close-control"), "error close-control: no control connection");
    {
        ControlClient client;
        ASSERT_TRUE(client.Connect(controlPort()));
        // Command 0x0001 with no payload is the client's way to close. It gets no answer packet,
        // so the next read sees the end of the stream.
        client.Send(0x0001, {});
        EXPECT_NE(peer.waitFor("rx control cmd=0x0001 len=0"), "");
        EXPECT_EQ(peer.waitFor("control: closed by the client"), "control: closed by the client");
        uint16_t command = 0;
        Bytes answer;
        EXPECT_EQ(client.Read(command, answer), 0) << "no answer, the connection ends";
    }
    // The next connection is served, and the action ends it.
    ControlClient client;
    ASSERT_TRUE(client.Connect(controlPort()));
    // This line must belong to the second connection: the cursor already stands behind the line
    // that reported the first one closed. It also ensures that the later action finds a connection
    // to close.
    EXPECT_EQ(peer.waitFor("control: connection accepted"), "control: connection accepted");
    client.Send(0x0014, TextRequest(Doc({{"Node", "<recording>1</recording>"}})));
    uint16_t command = 0;
    Bytes answer;
    ASSERT_GT(client.Read(command, answer), 0);
    EXPECT_EQ(command, 0x4014);
    peer.act("close-control");
    EXPECT_EQ(peer.waitFor("done close-control"), "done close-control");
    EXPECT_EQ(client.Read(command, answer), 0);
}


TEST_F(ControlRole, DeviceApiAnswersFromTheSimulatedBoards)
{
    // The environment is set and the simulated configuration written before the peer is forked,
    // because the child inherits the variables at that moment and opens the boards at its start.
    SetEnv("ORVAN_DEVICE_DIR", (root / "dev").c_str());
    fs::create_directories(root / "dev");
    SetEnv("VTPXI_API_LIBRARY", VTPXI_API_LIBRARY);
    orvanet_test::WriteSimulatedConfig(documents);

    // Uses the general constructor because of the additional --device-api argument. The session
    // number needs more than 32 bits, so both halves of the handshake's field are exercised.
    Peer peer(ORVANET_TEST_PEER, {"--scenario", Scenario("<session>0x500000007</session>"
                                           "<control command=\"0x70\" delay-ms=\"400\" heartbeat-ms=\"250\"/>")
                                      .string(),
                                  "--address", "127.0.0.1", "--base-port", std::to_string(base), "--device-api"});
    ASSERT_EQ(peer.waitFor("device-api: "), "device-api: " + std::to_string(orvanet_test::kSimulatedBoards) + " boards");
    ASSERT_EQ(peer.waitFor("ready"), "ready");
    ControlClient client;
    ASSERT_TRUE(client.Connect(controlPort()));
    uint16_t command = 0;
    Bytes answer;
    int heartbeats = 0;
    // Sends one request and reads past heartbeats until another packet comes. The packet stays in
    // the captured command and answer, which resultOf and textOf read, and heartbeats counts those
    // of the latest request. A failing ASSERT leaves just the lambda.
    const auto ask = [&](uint16_t code, const Bytes& request) {
        client.Send(code, request);
        heartbeats = 0;
        for (;;) {
            ASSERT_GT(client.Read(command, answer), 0);
            if (command != (code | 0x2000))
                break;
            ++heartbeats;
        }
        ASSERT_EQ(command, code | 0x4000);
    };
    const auto resultOf = [&] { return static_cast<int32_t>(orvanet_api::bytes::get32(answer.data())); };
    // Takes the position of the length word; the characters follow 4 bytes later. Text behind a
    // result code is read at 4, while the error text, which has no result code, is read at 0.
    const auto textOf = [&](size_t at) {
        return std::string(answer.begin() + static_cast<long>(at) + 4,
                           answer.begin() + static_cast<long>(at) + 4 + orvanet_api::bytes::get32(answer.data() + at));
    };

    // The handshake stays scripted.
    ask(0x0011, TextRequest(Doc({{"Client", ""}})));
    EXPECT_EQ(answer, Fields().u32(0).u64(0x500000007ull).bytes);
    ask(0x0020, Fields().u32(0).u32(VTPXI_CMD_OPEN_BOARD_ALL).u32(0).zeros(20).bytes);
    EXPECT_EQ(resultOf(), 0);
    ask(0x0021, Fields().u32(0).u32(VTPXI_CMD_ACQ_STATE).zeros(24).bytes);
    EXPECT_EQ(answer.size(), 12u);
    EXPECT_EQ(resultOf(), 0);
    // The value follows the result and one more word, hence offset 8 in the 12-byte answer.
    EXPECT_EQ(orvanet_api::bytes::get32(answer.data() + 8), 0u) << "idle";
    ask(0x0021, Fields().u32(7).u32(VTPXI_CMD_ACQ_STATE).zeros(24).bytes);
    EXPECT_EQ(resultOf(), static_cast<int32_t>(VTPXI_ERR_INVALID_BOARD_NO));

    // The board properties of the handshake are those the string read gives.
    ask(0x0012, Fields().u32(1).zeros(12).bytes);
    EXPECT_EQ(resultOf(), 0);
    const std::string properties = textOf(4);
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(properties.c_str())) << properties;
    ask(0x0031, TextRequest(Doc({{"target", "BoardID1"}, {"command", "BoardProperties"}, {"string", ""}})));
    EXPECT_EQ(resultOf(), 0);
    // Two routes to the same data: by board number in a binary request and by name in a document.
    // They must agree character for character.
    EXPECT_EQ(textOf(4), properties);
    ask(0x0031, TextRequest(Doc({{"target", "System"}, {"command", "EnclosureCount"}, {"string", ""}})));
    EXPECT_EQ(resultOf(), 0);
    EXPECT_EQ(textOf(4), "1");

    // The CAN and UART calls reach the device API, which knows no board 7.
    for (const uint16_t code : {0x0050, 0x0051, 0x0054, 0x0055, 0x005A, 0x0060, 0x0061, 0x0064, 0x0065}) {
        // These commands share a request of a board and one further word, so the same 8 bytes
        // serve for the whole list. Board 7 is not configured, and its error proves that the call
        // went through to the device API.
        ask(code, Fields().u32(7).u32(0).bytes);
        EXPECT_EQ(resultOf(), static_cast<int32_t>(VTPXI_ERR_INVALID_BOARD_NO)) << std::hex << code;
    }
    // Frame writes reach the device API with their records decoded: it
    // answers its own code and count in the full layout.
    Bytes can = Fields().u32(0).u32(2).bytes;
    can.resize(8 + 2 * 44, 0);
    ask(0x0057, can);
    // Just the size is checked: a result and a count, 4 bytes each. The codes depend on what the
    // device API says about zeroed frames.
    EXPECT_EQ(answer.size(), 8u);
    ask(0x0067, Fields().u32(0).u32(1).zeros(16).bytes);
    EXPECT_EQ(answer.size(), 8u);

    // The error text comes from the device API, after the rule's delay.
    ask(0x0070, Fields().u32(VTPXI_ERR_BOARD_NOT_FOUND).bytes);
    EXPECT_NE(textOf(0).find("ERR_BOARD_NOT_FOUND"), std::string::npos) << textOf(0);
    // The rule delays by 400 ms with a heartbeat interval of 250 ms, so one falls at 250 ms and
    // the next would come at 500 ms, after the answer.
    EXPECT_EQ(heartbeats, 1);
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
        // The peer runs under unshare, which gives it a network namespace of its own. No base port
        // is passed here or to the scan tool, so both use their defaults.
        Peer peer("/usr/bin/unshare", orvanet_test::PeerNamespaceArgs({ORVANET_TEST_PEER, "--scenario",
                                                                       scenario.string(), "--address",
                                                                       orvanet_test::kPeerAddress}));
        // The order is essential. The namespace must exist before the veth pair can be moved into
        // it by process id, and the peer must not start before its address is there. The "go" line
        // releases it.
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
        // A default port record is used on purpose: the connect-data action below names 9247, so
        // the connection works only if that is the client's default data port.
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
        // Four blocks of 64 bytes are 256 bytes, or 32 scans of 8 bytes. As with the loopback
        // stream, the client may lag behind the peer's "done stream", so the count is polled.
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
