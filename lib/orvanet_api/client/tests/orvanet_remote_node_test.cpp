// The remote node's control connection against the test peer on loopback:
// connect and its handshake, the request exchange with heartbeats and
// receive errors, the numeric, string and CAN/UART commands and what the
// node answers from its own records.

#include "client_test_support.h"
#include "peer_process.h"
#include "simulated_boards.h"

#include "local_board_reads.h"
#include "orvanet_base.h"
#include "orvanet_bytes.h"
#include "uni_log.h"
#include "uni_test_scratch.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include <sys/mman.h>

namespace {

using namespace client_test;
using orvanet_api::ORVANetBoardInfo;
using orvanet_api::PortRecord;

// These two run as static initializers, before any test body, so the log is up and SIGPIPE is
// ignored from the start. Without the second, a write to a connection the peer has closed could
// kill the test process instead of returning an error.
const bool kLogReady = uni::log::init();
const bool kNoSigpipe = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;

// The codes the tests below tell apart: kNoAnswer covers a short answer, a silent peer and a lost
// connection, kNoFrames a missing pointer, and kBadChannel both a channel out of range and a
// negative count.
constexpr int kNotConnected = 700002;
constexpr int kNoFrames = 700004;
constexpr int kBadChannel = 700005;
constexpr int kNoAnswer = 700009;
constexpr int kSocketFailed = 700016;
constexpr int kNoAccess = 700017;
constexpr int kRemoved = 700021;
constexpr int kBoardNotFound = 256;

// Holds a client and a test peer process that talk over loopback. Each has its own base port, so
// their listening ports do not meet. A test calls StartPeer first, then MakeNode or Connected, and
// follows the traffic through the lines the peer prints.
class RemoteNode : public UniScratchTest {
protected:
    void SetUp() override
    {
        UniScratchTest::SetUp();
        base = FreeBasePort();
        peerBase = FreeBasePort();
        ASSERT_NE(base, 0u);
        ASSERT_NE(peerBase, 0u);
        client = std::make_unique<TestClient>(LoopbackConfig(base));
    }

    // The peer on its own base port with the scenario's rules.
    void StartPeer(const std::string& rules, std::vector<std::string> extra = {})
    {
        // The counter gives each start its own scenario file, as a test may start several peers in
        // turn.
        const std::string path = (root / ("scenario" + std::to_string(++m_scenarios) + ".xml")).string();
        // The stream is a temporary that is closed at the end of this statement, so the file is
        // complete before the peer reads it.
        std::ofstream(path) << "<scenario>" << rules << "</scenario>";
        std::vector<std::string> args{"--scenario", path, "--address", "127.0.0.1", "--base-port",
                                      std::to_string(peerBase)};
        args.insert(args.end(), extra.begin(), extra.end());
        // The old peer has to be gone first. The assignment alone would build the new one while
        // the old still held the same base port.
        peer.reset();
        peer = std::make_unique<orvanet_test::PeerProcess>(ORVANET_TEST_PEER, args);
        // Without this wait a test could connect before the peer listens.
        ASSERT_EQ(peer->waitFor("ready"), "ready") << peer->printed();
    }

    // A node as discovery leaves it: addresses, ports and socket set up.
    std::shared_ptr<ORVANetClientNode> MakeNode(uint32_t boards = 2, int32_t state = ORVANetClientNode::kStateFree)
    {
        // The state decides whether connect is allowed: a node in kStateNew is refused, one in
        // kStateFree is not.
        auto node = client->add(state, "127.0.0.1", "255.0.0.0", peerBase, boards);
        node->setLocalAddress(Pair("127.0.0.1", "255.0.0.0"));
        node->startNode();
        return node;
    }

    std::shared_ptr<ORVANetClientNode> Connected(uint32_t boards = 2)
    {
        auto node = MakeNode(boards);
        EXPECT_EQ(node->connect(), 0) << peer->printed();
        // The node document, 0x0014, is the last request of the handshake. Waiting for it moves
        // the reading position in the peer's output past the handshake, so RequestsUntil in a test
        // starts with the test's own requests.
        EXPECT_NE(peer->waitFor("rx control cmd=0x0014"), "");
        return node;
    }

    // The command codes of the peer's received control requests after
    // the ones already seen, up to and with the line holding marker.
    std::vector<std::string> RequestsUntil(const std::string& marker)
    {
        std::vector<std::string> commands;
        for (;;) {
            const std::string line = peer->waitFor("rx control cmd=");
            if (line.empty())
                return commands;
            // The prefix "rx control cmd=" is 15 characters long and the code takes 6, so "rx
            // control cmd=0x0021 ..." gives "0x0021".
            commands.push_back(line.substr(15, 6));
            if (line.find(marker) != std::string::npos)
                return commands;
        }
    }

    uint32_t base = 0;
    uint32_t peerBase = 0;
    std::unique_ptr<TestClient> client;
    std::unique_ptr<orvanet_test::PeerProcess> peer;

private:
    int m_scenarios = 0;
};

// The text of a text element in a request line.
std::string Element(const std::string& line, const std::string& name)
{
    // Finds the first element of that name. "<session>0</session>" gives "0", an empty element
    // gives an empty text, and an absent one gives "<missing>", so a test can tell the last two
    // apart.
    const std::string open = "<" + name + ">";
    const size_t at = line.find(open);
    if (at == std::string::npos)
        return "<missing>";
    const size_t end = line.find("</" + name + ">", at);
    return line.substr(at + open.size(), end - at - open.size());
}

// One raw CAN frame of the data stream.
std::vector<uint8_t> RawCan(uint32_t header, uint32_t control, uint32_t stamp, std::vector<uint8_t> data)
{
    // A raw frame has 32 bytes: header at 0, control word at 4, time stamp at 8 and data from 12.
    // The rest stays 0. The data bytes go in as given, and the frame stores them last byte first,
    // so callers pass them reversed.
    std::vector<uint8_t> raw(32, 0);
    orvanet_api::bytes::put32(raw.data(), header);
    orvanet_api::bytes::put32(raw.data() + 4, control);
    orvanet_api::bytes::put32(raw.data() + 8, stamp);
    std::copy(data.begin(), data.end(), raw.begin() + 12);
    return raw;
}

TEST_F(RemoteNode, ConnectRefusalsOpenNothing)
{
    StartPeer("");
    // A node still in the new state is turned down before a socket is opened, which the count of
    // accepted connections at the end confirms.
    const auto announced = MakeNode(2, ORVANetClientNode::kStateNew);
    EXPECT_EQ(announced->connect(), kNotConnected);
    EXPECT_FALSE(announced->isConnected());

    // Nothing listens on the client's own base port.
    auto closed = client->add(ORVANetClientNode::kStateFree, "127.0.0.1", "255.0.0.0", base, 1);
    closed->setLocalAddress(Pair("127.0.0.1", "255.0.0.0"));
    closed->startNode();
    EXPECT_EQ(closed->connect(), kSocketFailed);
    EXPECT_FALSE(closed->isConnected());

    // The first connection the peer saw is this one.
    const auto node = Connected();
    // The first and the last match are the same position when the text occurs once, so neither
    // refused connect above reached the peer.
    EXPECT_EQ(peer->printed().find("connection accepted"), peer->printed().rfind("connection accepted"));
    node->disconnect();
}

TEST_F(RemoteNode, ConnectHandshakeBoardsAndNodeDocument)
{
    // The value needs more than 32 bits: it is 5 * 2^32 + 7 = 21474836487. A session cut to 32
    // bits anywhere on its way would come back as 7.
    const uint64_t session = 0x500000007ull;
    StartPeer("<session>" + std::to_string(session) + "</session>"
              "<board index=\"0\">&lt;P&gt;zero&lt;/P&gt;</board><board index=\"1\">&lt;P&gt;one&lt;/P&gt;</board>"
              "<board index=\"2\">&lt;P&gt;two&lt;/P&gt;</board>");
    const auto node = MakeNode(3);
    ASSERT_EQ(node->connect(), 0) << peer->printed();
    EXPECT_TRUE(node->isConnected());
    EXPECT_EQ(node->getSessionValue(), session);

    const std::string hello = peer->waitFor("rx control cmd=0x0011");
    const PortRecord own = client->currentConfig().ports;
    // The first hello carries session 0, as no session was given out yet. The ports are the
    // client's own, taken from its current configuration and not from the peer's base port.
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"cmd-version", "65536"},      {"sw-version", "268435457"},
        {"net-addr", "127.0.0.1"},     {"net-mask", "255.0.0.0"},
        {"ctrl_port", std::to_string(own.ctrl_port)}, {"data_port", std::to_string(own.data_port)},
        {"session", "0"},              {"scan-time", "1000"}};
    for (const auto& [name, value] : fields)
        EXPECT_EQ(Element(hello, name), value) << name << " in " << hello;
    // Each waitFor takes the next matching line, so this also checks that the boards are asked for
    // in the order 0, 1, 2.
    for (const char* board : {"board=0", "board=1", "board=2"})
        EXPECT_NE(peer->waitFor("rx control cmd=0x0012").find(board), std::string::npos) << board;
    const std::string nodeInfo = peer->waitFor("rx control cmd=0x0014");
    EXPECT_EQ(Element(nodeInfo, "id"), std::to_string(node->getNodeId()));
    EXPECT_EQ(Element(nodeInfo, "recording"), "0");
    EXPECT_EQ(node->getBoardPropertiesXml(1), "<P>one</P>");

    // Connected already: no traffic, the next request is the peer's next line.
    EXPECT_EQ(node->connect(), 0);
    // This request serves as a marker. If the second connect had sent anything, it would stand
    // before 0x0021 in the list.
    int value = 0;
    EXPECT_EQ(node->GetParam_i32(0, 7, &value), 0);
    EXPECT_EQ(RequestsUntil("cmd=0x0021"), std::vector<std::string>{"0x0021"});

    node->disconnect();
    EXPECT_NE(peer->waitFor("control: closed by the client"), "");
    EXPECT_FALSE(node->isConnected());
    // The node answers 0 for the session while it is disconnected but still remembers the old one:
    // the next hello carries it, so the peer can recognise the client.
    EXPECT_EQ(node->getSessionValue(), 0u);
    ASSERT_EQ(node->connect(), 0);
    EXPECT_EQ(Element(peer->waitFor("rx control cmd=0x0011"), "session"), std::to_string(session));
    node->disconnect();
}

TEST_F(RemoteNode, FailedHandshakeOrBoardPropertiesGiveTheirCodes)
{
    // A result other than 0 in the hello's answer is what connect returns, here 5, and the
    // connection is closed again.
    StartPeer("<control command=\"0x11\" result=\"5\"/>");
    auto node = MakeNode();
    EXPECT_EQ(node->connect(), 5);
    EXPECT_FALSE(node->isConnected());
    EXPECT_NE(peer->waitFor("control: closed by the client"), "");

    // A short board-properties answer fails connect but keeps the connection.
    StartPeer("<control command=\"0x12\" fault=\"short\"/>");
    node = MakeNode();
    EXPECT_EQ(node->connect(), kNoAnswer);
    EXPECT_TRUE(node->isConnected());
    std::string text;
    // This text has to be fetched from the peer, so getting it shows that the connection still
    // works after the failed connect.
    EXPECT_EQ(node->ErrorConstantToString(2, text), 0);
    EXPECT_NE(peer->waitFor("rx control cmd=0x0070"), "");
    node->disconnect();
}

TEST_F(RemoteNode, HeartbeatsKeepALongRequestAliveAndSilenceEndsIt)
{
    // Both answers take 3 s. The first command gets a heartbeat each 500 ms and succeeds, the
    // second gets none and fails, so the node's wait for the next packet is shorter than 3 s and
    // each heartbeat starts it again.
    StartPeer("<control command=\"0x31\" delay-ms=\"3000\" heartbeat-ms=\"500\">late</control>"
              "<control command=\"0x39\" delay-ms=\"3000\">never</control>");
    const auto node = Connected();
    std::string value = "before";
    EXPECT_EQ(node->GetParamStruct_str("BoardID0/AI0", "Range", value), 0);
    EXPECT_EQ(value, "late");
    EXPECT_FALSE(
        WaitForLogLines(*client, "##ONCN## sendRequest: heartbeat received cmd: 0x2031", 1).empty());

    // A failed get must leave the caller's text as it was, so it starts with a value that can be
    // recognised.
    std::string document = "kept";
    EXPECT_EQ(node->GetParamXML_str("BoardID0", "Config", document), kNoAnswer);
    EXPECT_EQ(document, "kept");
    EXPECT_FALSE(WaitForLogLines(*client, "##ONCN## sendRequest: receive error", 1).empty());
    // The receive error above ended the connection, so this request fails with the same code
    // instead of reading the late answer to the one before.
    int length = 0;
    EXPECT_EQ(node->GetParamXML_strLEN("BoardID0", "Config", &length), kNoAnswer);
    // The connection is gone: connect does not report it as fine.
    EXPECT_EQ(node->connect(), kNoAnswer);
    // A lost connection has to be cleared by disconnect before connect can build a new one.
    node->disconnect();
    // The peer serves one connection at a time: the next once the old ended.
    ASSERT_NE(peer->waitFor("control: connection closed"), "");
    EXPECT_EQ(node->connect(), 0);
    node->disconnect();
}

TEST_F(RemoteNode, DisconnectEndsARunningRequest)
{
    // With a heartbeat each 200 ms the request would go on for 20 s, so an early end can only come
    // from the disconnect.
    StartPeer("<control command=\"0x31\" delay-ms=\"20000\" heartbeat-ms=\"200\">late</control>");
    const auto node = Connected();
    // The request runs in a second thread while this one disconnects. The future comes from
    // std::async, so its destructor waits for the request even if the assertion below leaves the
    // test early.
    auto pending = std::async(std::launch::async, [&] {
        std::string value;
        return node->GetParamStruct_str("BoardID0", "Range", value);
    });
    // A heartbeat on its way shows that the request is under way. Disconnecting earlier could hit
    // it before it was sent, which is a different case.
    ASSERT_NE(peer->waitFor("tx control heartbeat"), "");
    node->disconnect();
    EXPECT_EQ(pending.get(), kNoAnswer);
    EXPECT_FALSE(node->isConnected());
}

TEST_F(RemoteNode, ShortAnswersFailAndKeepTheConnection)
{
    StartPeer("<control command=\"0x21\" values=\"77\" fault=\"short\"/><control command=\"0x23\" values=\"99\"/>");
    const auto node = Connected();
    int value = 5;
    // The short answer carries 77, but none of it may reach the caller: value keeps its 5.
    EXPECT_EQ(node->GetParam_i32(0, 7, &value), kNoAnswer);
    EXPECT_EQ(value, 5);
    int64_t wide = 0;
    // The 64-bit get uses its own command, 0x23. Its right answer over the same connection shows
    // that no rest of the short answer was left in the stream.
    EXPECT_EQ(node->GetParam_i64(0, 7, &wide), 0);
    EXPECT_EQ(wide, 99);
    node->disconnect();
}

TEST_F(RemoteNode, NumericCommands)
{
    // One row describes one call on board 1. For a get, value is what the variable holds before
    // the call, and answered what it must hold after it.
    struct Case {
        const char* name;
        std::string rules;
        bool set;
        int word;
        int value;
        int result;
        int answered;          // the value a get answers
        std::vector<std::string> requests; // up to the last one the peer sees
    };
    // Words 16 and 17 ask for the buffer information, 0x13, once the peer has accepted them; word
    // 19 was refused with 261, so nothing follows. If the second step fails, the whole set fails.
    // A negative result such as -3 is a warning and comes back as 0. Word 42 with a sub-index is
    // 42 + 65536 = 65578 and goes to the peer, while plain 42 is answered from the board record.
    // With error 300 the answered 31 is ignored and -1 stays.
    const std::vector<Case> cases = {
        {"update then buffer info", "<control command=\"0x13\" values=\"7 64 4096 1024 1 2\"/>", true, 16, 0, 0, 0,
         {"0x0020", "0x0013"}},
        {"update whose buffer info fails", "<control command=\"0x13\" fault=\"short\"/>", true, 17, 0, kNoAnswer, 0,
         {"0x0020", "0x0013"}},
        {"update refused", "<control command=\"0x20\" result=\"261\"/>", true, 19, 0, 261, 0, {"0x0020"}},
        {"warning on start is not passed on", "<control command=\"0x20\" result=\"-3\"/>", true, 4, 0, 0, 0,
         {"0x0020"}},
        {"scan size with a sub-index goes out", "<control command=\"0x21\" values=\"31\"/>", false, 42 | (1 << 16),
         0, 0, 31, {"0x0021"}},
        {"get answered with an error", "<control command=\"0x21\" result=\"300\" values=\"31\"/>", false, 9, -1,
         300, -1, {"0x0021"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartPeer(c.rules);
        const auto node = Connected();
        int value = c.value;
        const int result = c.set ? node->SetParam_i32(1, c.word, c.value) : node->GetParam_i32(1, c.word, &value);
        EXPECT_EQ(result, c.result);
        if (!c.set) {
            EXPECT_EQ(value, c.answered);
        }
        // The list is compared whole, so an extra request before the last one fails the case as
        // well.
        EXPECT_EQ(RequestsUntil("cmd=" + c.requests.back()), c.requests);
        node->disconnect();
    }
}

TEST_F(RemoteNode, BufferSizesComeFromTheLastBufferInformation)
{
    // The fields come back in this order: 7 as bufferInfo, 64 as the scan size of word 42, 4096
    // for word 40, 1024 for word 41, then 1, and 2 as bufferExtra1.
    StartPeer("<control command=\"0x13\" values=\"7 64 4096 1024 1 2\"/>");
    const auto node = Connected();
    // Before any update the board record holds no buffer information: the
    // sizes answer 0 with ERR_NONE from the record, whatever the remote
    // system would say of the board (also of one not opened there).
    for (const int word : {42, 40, 41}) {
        int before = -1;
        EXPECT_EQ(node->GetParam_i32(1, word, &before), 0) << word;
        EXPECT_EQ(before, 0) << word;
    }
    ASSERT_EQ(node->SetParam_i32(1, 16, 0), 0);
    const ORVANetBoardInfo* record = node->getBoard(1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->bufferInfo, 7u);
    EXPECT_EQ(record->bufferExtra1, 2u);

    // Marking the node removed separates the two kinds of words: the sizes still answer from the
    // record, while a word that needs the peer gives kRemoved.
    node->setRemoved(true);
    const struct {
        int word;
        int expected;
    } local[] = {{42, 64}, {40, 4096}, {41, 1024}};
    for (const auto& c : local) {
        int value = 0;
        EXPECT_EQ(node->GetParam_i32(1, c.word, &value), 0) << c.word;
        EXPECT_EQ(value, c.expected) << c.word;
    }
    int value = 0;
    EXPECT_EQ(node->GetParam_i32(1, 7, &value), kRemoved);
    EXPECT_EQ(node->SetParam_i32(1, 7, 0), kRemoved);
    // The node has boards 0 and 1. An unknown board is reported as such even on a removed node,
    // because the sizes look up the board record.
    EXPECT_EQ(node->GetParam_i32(2, 42, &value), kBoardNotFound);
    // 39 and 769 are the data client's.
    const int freed = client->dataClient().freeSamples(node->getNodeId(), 1, 0);
    EXPECT_EQ(node->SetParam_i32(1, 39, 0), freed);
    node->setRemoved(false);
    int64_t samples = -1;
    const int counted = client->dataClient().getBoardSampleCount(node->getNodeId(), 1, samples);
    value = -7;
    EXPECT_EQ(node->GetParam_i32(1, 769, &value), counted);
    EXPECT_EQ(value, samples);
    // Nothing of the above went to the peer: the next line is this get.
    EXPECT_EQ(node->GetParam_i32(1, 9, &value), 0);
    EXPECT_EQ(RequestsUntil("cmd=0x0021"), (std::vector<std::string>{"0x0020", "0x0013", "0x0021"}));
    node->disconnect();
}

TEST_F(RemoteNode, BoardPropertiesFromTheCache)
{
    StartPeer("<board index=\"2\">&lt;P&gt;two&lt;/P&gt;</board>");
    const auto node = Connected(3);
    std::string value;
    // Target and command match without regard to case, and a channel after the board, as in
    // BoardID2/AI0 below, does not matter for the board's properties.
    EXPECT_EQ(node->GetParamStruct_str("boardid2", "boardproperties", value), 0);
    EXPECT_EQ(value, "<P>two</P>");
    int length = 0;
    EXPECT_EQ(node->GetParamStruct_strLEN("BoardID2/AI0", "BoardProperties", &length), 0);
    // "<P>two</P>" has 3 + 3 + 4 = 10 characters; no terminating zero is counted.
    EXPECT_EQ(length, 10);
    // An index beyond the node's three boards, a missing number and a number too large for 32 bits
    // all end as an unknown board.
    for (const char* target : {"BoardID7", "BoardID", "BoardID99999999999"})
        EXPECT_EQ(node->GetParamStruct_str(target, "BoardProperties", value), kBoardNotFound) << target;

    // For this command the string is an input: it names the file that the cached document is
    // written to.
    std::string file = (root / "board2.xml").string();
    EXPECT_EQ(node->GetParamStruct_str("BoardID2", "BoardPropertiesFile", file), 0);
    EXPECT_EQ(ReadFile(file), "<P>two</P>");
    std::string unwritable = (root / "no" / "such" / "folder.xml").string();
    EXPECT_EQ(node->GetParamStruct_str("BoardID2", "BoardPropertiesFile", unwritable), kNoAccess);

    // None of it went out: the next request is this one, with its empty
    // current value as an empty element.
    std::string empty;
    EXPECT_EQ(node->GetParamStruct_str("BoardID0", "Name", empty), 0);
    const std::string line = peer->waitFor("rx control cmd=");
    EXPECT_NE(line.find("cmd=0x0031"), std::string::npos) << line;
    EXPECT_NE(line.find("<target>BoardID0</target><command>Name</command><string/></Cmd>"), std::string::npos) << line;
    node->disconnect();
}

TEST_F(RemoteNode, TextsNamesAndCounts)
{
    StartPeer("<control command=\"0x70\">ERR_API_NOT_LOADED (2)</control>");
    const auto node = MakeNode(2);
    std::string text;
    // The text for 256 is known locally and needs no connection. The text for 2 is asked from the
    // peer, so it fails until connect has been called.
    EXPECT_EQ(node->ErrorConstantToString(256, text), 0);
    EXPECT_EQ(text, "ERR_BOARD_NOT_FOUND (0x0100)");
    EXPECT_EQ(node->ErrorConstantToString(2, text), kNotConnected);
    EXPECT_EQ(node->getName(), "[RemoteNode]");
    // The count given when the node was added stays: setting 4 later still leaves 2.
    node->setBoardCount(4);
    EXPECT_EQ(node->getBoardCount(), 2);

    ASSERT_EQ(node->connect(), 0);
    EXPECT_EQ(node->ErrorConstantToString(2, text), 0);
    EXPECT_EQ(text, "ERR_API_NOT_LOADED (2)");
    EXPECT_EQ(node->setName("Rack 3"), 0);
    EXPECT_EQ(node->getName(), "Rack 3");
    EXPECT_EQ(Element(peer->waitFor("<name>"), "name"), "Rack 3");
    EXPECT_EQ(node->setRecording(true), 0);
    EXPECT_EQ(Element(peer->waitFor("<recording>1"), "recording"), "1");
    // Being removed counts before the open connection: both calls fail although the peer is still
    // there.
    node->setRemoved(true);
    EXPECT_EQ(node->setName("x"), kRemoved);
    EXPECT_EQ(node->ErrorConstantToString(2, text), kRemoved);
    node->disconnect();
}

TEST_F(RemoteNode, CanAndUartCommands)
{
    StartPeer("<control command=\"0x57\" values=\"200\"/><control command=\"0x67\" values=\"3\"/>"
              "<control command=\"0x5A\" values=\"9\"/>");
    const auto node = Connected();
    // Valid channels are 0 to 3, and -1 stands for all of them. The values 4 and -2 lie just
    // outside on either side.
    EXPECT_EQ(node->StartCAN(0, 4), kBadChannel);
    EXPECT_EQ(node->StartCAN(0, -2), kBadChannel);
    EXPECT_EQ(node->StartCAN(2, 0), kBoardNotFound);
    EXPECT_EQ(node->StartCAN(0, -1), 0);
    for (int channel = 0; channel < 4; ++channel)
        EXPECT_TRUE(node->getBoard(0)->isCanPortStarted(channel)) << channel;
    EXPECT_EQ(node->StopCAN(0, 2), 0);
    EXPECT_FALSE(node->getBoard(0)->isCanPortStarted(2));
    EXPECT_TRUE(node->getBoard(0)->isCanAnyStarted());
    // Closing a board's CAN also clears the started marks of channels that were not stopped one by
    // one.
    EXPECT_EQ(node->CloseCAN(0), 0);
    EXPECT_FALSE(node->getBoard(0)->isCanAnyStarted());

    // 200 frames travel as 8 bytes ahead of the records plus 200 * 44 = 8808 bytes, all in one
    // request. The three UART frames below make 8 + 3 * 16 = 56.
    std::vector<BOARD_CAN_FRAME> frames(200);
    int count = 200;
    EXPECT_EQ(node->WriteCAN(1, frames.data(), &count), 0);
    EXPECT_EQ(count, 200);
    EXPECT_NE(peer->waitFor("rx control cmd=0x0057 len=8808"), "");
    std::vector<UartFrame> bytes(3);
    count = 3;
    EXPECT_EQ(node->WriteDmaUart(1, bytes.data(), &count), 0);
    EXPECT_NE(peer->waitFor("rx control cmd=0x0067 len=56"), "");
    int errors = 0;
    EXPECT_EQ(node->ErrorCntCAN(1, 3, &errors), 0);
    EXPECT_EQ(errors, 9);

    BOARD_CAN_RAW_FRAME* raw = nullptr;
    EXPECT_EQ(node->ReadCANRawFrame(0, nullptr, &count), kNoFrames);
    EXPECT_EQ(node->ReadCANRawFrame(5, &raw, &count), kBoardNotFound);
    EXPECT_EQ(node->ReadCAN(0, nullptr, &count), kNoFrames);
    // Missing pointers and a negative count are refused before anything goes out.
    int negative = -1;
    EXPECT_EQ(node->WriteCAN(1, frames.data(), &negative), kBadChannel);
    EXPECT_EQ(node->WriteCAN(1, nullptr, &count), kNoFrames);
    EXPECT_EQ(node->WriteDmaUart(1, bytes.data(), nullptr), kNoFrames);
    EXPECT_EQ(node->GetParam_i32(0, 1, nullptr), kNoFrames);
    EXPECT_EQ(node->GetParam_i64(0, 1, nullptr), kNoFrames);
    EXPECT_EQ(node->GetParamStruct_strLEN("BoardID0", "Name", nullptr), kNoFrames);
    node->disconnect();
    // The arguments are valid here, so the missing connection is what the calls report.
    EXPECT_EQ(node->ReadCAN(0, frames.data(), &count), kNotConnected);
    EXPECT_EQ(node->WriteCAN(0, frames.data(), &count), kNotConnected);
}

// A control server in the test that answers every request with zero
// fields and keeps the payload of one command.
class RecordingServer {
public:
    RecordingServer(uint32_t port, uint16_t kept) : m_kept(kept)
    {
        m_listener.setLocalAddress("127.0.0.1", static_cast<uint16_t>(port));
        m_listener.setReceiveTimeout(20000);
        // The listener is opened before the thread starts. A client can connect as soon as the
        // constructor returns, and the thread reads m_open without a race.
        m_open = m_listener.open() == 0;
        m_thread = std::thread([this] { serve(); });
    }
    ~RecordingServer()
    {
        // Destroying a thread that is still joinable ends the program. kept may have joined it
        // already, hence the check.
        if (m_thread.joinable())
            m_thread.join();
        m_listener.close();
    }
    bool open() const { return m_open; }
    // The kept payload, once the connection ended.
    std::vector<uint8_t> kept()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_payload;
    }

private:
    void serve()
    {
        uni::TCPSocket connection(uni::Socket::kReceiveSide | uni::Socket::kSendSide);
        if (!m_open || connection.accept(m_listener) != 0)
            return;
        std::vector<uint8_t> buffer(8192);
        for (;;) {
            uint16_t command = 0;
            uint32_t length = 0;
            // The loop ends when the read fails, when the client closes, or on command 1.
            if (::ORVANetBase::readControlPacket(&connection, buffer, command, length) <= 0 || command == 1)
                break;
            // The buffer is reused for each packet and may be longer than the payload, so only the
            // first length bytes are copied.
            if (command == m_kept)
                m_payload.assign(buffer.begin(), buffer.begin() + length);
            // The zero bytes stand for result 0 and zero fields. An answer carries the request's
            // code with 0x4000 added, so 0x0057 is answered as 0x4057.
            const std::vector<uint8_t> answer(16, 0);
            ::ORVANetBase::writeControlPacket(&connection, answer, static_cast<uint16_t>(command | 0x4000), 16);
        }
        connection.close();
    }

    const uint16_t m_kept;
    uni::TCPSocket m_listener{uni::Socket::kListening | uni::Socket::kReuseAddress};
    bool m_open = false;
    std::vector<uint8_t> m_payload;
    std::thread m_thread;
};

TEST_F(RemoteNode, CanWriteRecordsAsTheyTravel)
{
    RecordingServer server(peerBase, 0x0057);
    ASSERT_TRUE(server.open());
    const auto node = MakeNode(1);
    ASSERT_EQ(node->connect(), 0);
    BOARD_CAN_FRAME frames[2];
    std::memset(frames, 0xAA, sizeof frames); // time-stamp fields and padding must not travel
    frames[0].Port = 3;
    frames[0].Identifier = 0x1ABCDEF;
    frames[0].DataLength = 5;
    for (uint8_t i = 0; i < 8; ++i)
        frames[0].Data[i] = static_cast<uint8_t>(0x10 + i);
    frames[0].Extended = 1;
    frames[0].Remote = 0;
    int count = 2;
    EXPECT_EQ(node->WriteCAN(0, frames, &count), 0);
    // The server keeps reading until the connection ends, so kept would not return without this.
    node->disconnect();

    const std::vector<uint8_t> payload = server.kept();
    // Two records of 44 bytes follow 8 bytes whose second word is the frame count: 8 + 88 = 96.
    ASSERT_EQ(payload.size(), 8u + 2 * 44u);
    // Offsets within a record: port at 0, identifier at 4, length at 8, data at 12, extended at
    // 20, remote at 24, then zeros from 28 to 43.
    const uint8_t* record = payload.data() + 8;
    const auto word = [&](size_t at) { return orvanet_api::bytes::get32(record + at); };
    EXPECT_EQ(orvanet_api::bytes::get32(payload.data() + 4), 2u);
    EXPECT_EQ(record[0], 3);
    EXPECT_EQ(word(4), 0x1ABCDEFu);
    EXPECT_EQ(word(8), 5u);
    // All eight data bytes travel although DataLength is 5; the length does not cut the field.
    EXPECT_EQ(std::vector<uint8_t>(record + 12, record + 20), (std::vector<uint8_t>{0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}));
    EXPECT_EQ(word(20), 1u);
    EXPECT_EQ(word(24), 0u);
    EXPECT_EQ(std::vector<uint8_t>(record + 28, record + 44), std::vector<uint8_t>(16, 0));
    EXPECT_EQ(std::vector<uint8_t>(record + 1, record + 4), std::vector<uint8_t>(3, 0));
}

TEST_F(RemoteNode, BufferCommandsOverTheDataClientsRing)
{
    // Buffer information: reply word 0, 8-byte scans, 8 MiB, 4 KiB blocks.
    StartPeer("<control command=\"0x13\" values=\"0 8 8388608 4096 0 0\"/>");
    ASSERT_EQ(client->dataClient().start(), 0);
    const auto node = Connected(1);
    // This set fetches the buffer information, from which the data client's ring for the board is
    // made; without it the stream below would have nowhere to go.
    ASSERT_EQ(node->SetParam_i32(0, 16, 0), 0);
    ASSERT_EQ(node->SetParam_i32(0, 4, 0), 0);
    EXPECT_TRUE(node->getBoard(0)->acquisitionRunning);
    // The space after the number keeps the marker from matching a longer word such as word=40.
    EXPECT_EQ(RequestsUntil("word=4 "), (std::vector<std::string>{"0x0020", "0x0013", "0x0020"}));

    peer->say("connect-data 127.0.0.1 " + std::to_string(client->currentConfig().ports.data_port) + " 65792");
    ASSERT_EQ(peer->waitFor("done connect-data"), "done connect-data");
    constexpr int kBlocks = 16, kBlock = 4096, kScan = 8;
    peer->say("stream 0 0 " + std::to_string(kBlock) + " " + std::to_string(kBlocks));
    ASSERT_EQ(peer->waitFor("done stream"), "done stream");

    // 16 blocks of 4096 bytes are 65536 bytes, which at 8 bytes a scan gives 8192 samples. The
    // ring holds 8 MiB, so the stream does not wrap.
    constexpr int kSamples = kBlocks * kBlock / kScan;
    int available = 0;
    // The peer reports the stream as done once it is sent. The client takes it in on its own time,
    // so the count is polled until it is complete.
    EXPECT_TRUE(Eventually([&] { return node->GetParam_i32(0, 37, &available) == 0 && available == kSamples; }))
        << available;
    int64_t counted = -1;
    ASSERT_EQ(client->dataClient().getBoardSampleCount(node->getNodeId(), 0, counted), 0);
    int count = -1;
    EXPECT_EQ(node->GetParam_i32(0, 769, &count), 0);
    EXPECT_EQ(count, counted);
    int64_t start = 0, end = 0;
    EXPECT_EQ(node->GetParam_i64(0, 32, &start), 0);
    EXPECT_EQ(node->GetParam_i64(0, 33, &end), 0);
    EXPECT_GT(end, start);

    // Frees 4096 of the 8192 samples, so word 37 must show the other 4096.
    EXPECT_EQ(node->SetParam_i32(0, 39, kSamples / 2), 0);
    EXPECT_EQ(node->GetParam_i32(0, 37, &available), 0);
    EXPECT_EQ(available, kSamples / 2);
    // None of the ring's commands went to the peer: the next is the stop.
    EXPECT_EQ(node->SetParam_i32(0, 5, 0), 0);
    EXPECT_FALSE(node->getBoard(0)->acquisitionRunning);
    EXPECT_EQ(RequestsUntil("word=5 "), std::vector<std::string>{"0x0020"});
    node->disconnect();
    client->dataClient().stop();
}

// Takes the low address space a ring is placed in first, so that the
// next ring comes from the ordinary heap above 4 GiB; given back at the end.
class LowAddressSpaceTaken {
public:
    LowAddressSpaceTaken()
    {
#ifdef MAP_32BIT
        // A size is taken again and again until it no longer fits, then halved, from 1 GiB down to
        // 4096 bytes, so the small gaps between large blocks are filled too. PROT_NONE with
        // MAP_NORESERVE uses up addresses but no memory. Where MAP_32BIT does not exist, the
        // object does nothing.
        for (size_t size = size_t{1} << 30; size >= 4096;) {
            void* taken = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT | MAP_NORESERVE, -1, 0);
            if (taken == MAP_FAILED)
                size /= 2;
            else
                m_taken.emplace_back(taken, size);
        }
#endif
    }
    ~LowAddressSpaceTaken()
    {
        for (const auto& [taken, size] : m_taken)
            munmap(taken, size);
    }
    // A copy would unmap the same ranges a second time, by then perhaps in use by others.
    LowAddressSpaceTaken(const LowAddressSpaceTaken&) = delete;
    LowAddressSpaceTaken& operator=(const LowAddressSpaceTaken&) = delete;

private:
    std::vector<std::pair<void*, size_t>> m_taken;
};

TEST_F(RemoteNode, RingAbove32BitsComesWholeOnlyToA64BitCaller)
{
    StartPeer("<control command=\"0x13\" values=\"0 8 8388608 4096 0 0\"/>");
    ASSERT_EQ(client->dataClient().start(), 0);
    const auto node = Connected(1);
    {
        // The low addresses are held just for the call that creates the ring and are given back at
        // the end of the block.
        const LowAddressSpaceTaken low;
        ASSERT_EQ(node->SetParam_i32(0, 16, 0), 0);
    }
    uint64_t ring = 0;
    ASSERT_EQ(client->dataClient().getBufferStartPointer(node->getNodeId(), 0, ring), 0);
    // Checks the setup itself: with a ring below 4 GiB the 32-bit reads further down would have
    // nothing to refuse.
    ASSERT_GT(ring, 0xFFFFFFFFu) << "the ring was to come from above 4 GiB";
    int64_t start = 0;
    EXPECT_EQ(node->GetParam_i64(0, 32, &start), 0);
    EXPECT_EQ(static_cast<uint64_t>(start), ring);
    // A 32-bit caller gets 772 and an untouched value, never a cut address.
    for (const int command : {32, 33, 38}) {
        int narrow = -5;
        EXPECT_EQ(node->GetParam_i32(0, command, &narrow), 772) << command;
        EXPECT_EQ(narrow, -5) << command;
    }
    node->disconnect();
    client->dataClient().stop();
}

TEST_F(RemoteNode, StartPreparesTheDataBoardBeforeThePeerAnswers)
{
    const struct {
        const char* name;
        int answer;
        int result;
        bool started;
    } cases[] = {
        {"accepted", 0, 0, true},
        {"refused", 261, 261, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The peer holds its answer (with heartbeats) while the test looks
        // at the data side.
        StartPeer("<control command=\"0x20\" result=\"" + std::to_string(c.answer) +
                  "\" delay-ms=\"1500\" heartbeat-ms=\"200\"/>");
        ASSERT_EQ(client->dataClient().start(), 0);
        const auto node = Connected(1);
        const uint32_t id = node->getNodeId();
        // The call blocks for as long as the peer holds its answer, about 1.5 s, so it runs in a
        // second thread while this one looks at the data side.
        auto pending = std::async(std::launch::async, [&] { return node->SetParam_i32(0, 4, 0); });
        // Once the peer has seen the command, the node has sent it. If the data board is running
        // now, it was prepared before any answer could arrive.
        ASSERT_NE(peer->waitFor("word=4 "), "") << peer->printed();
        const auto data = client->dataClient().findNode(id);
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(data->isDataRunning());
        // A wait of 0 only asks for the state: the answer is still out, so the look at the data
        // side came in time.
        EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
        EXPECT_EQ(pending.get(), c.result);
        EXPECT_EQ(node->getBoard(0)->acquisitionRunning, c.started);

        // Board events are handled in order: once a later stop is logged,
        // a start sent after the answer is logged before it.
        client->dataClient().stopAcquisition(id, 0);
        const std::string board = "##DC## NODE " + std::to_string(id) + "::BOARD 0: ";
        ASSERT_EQ(WaitForLogLines(*client, board + "EVENT_STOP_ACQU", 1).size(), 1u);
        std::vector<std::string> events;
        for (const std::string& line : LogLines(*client))
            if (line.rfind(board, 0) == 0)
                events.push_back(line.substr(board.size()));
        // A refused start leaves prepare followed by stop. The start event in between appears only
        // when the peer answered 0.
        std::vector<std::string> expected{"EVENT_PREPARE_START_ACQU"};
        if (c.started)
            expected.push_back("EVENT_START_ACQU");
        expected.push_back("EVENT_STOP_ACQU");
        EXPECT_EQ(events, expected);
        node->disconnect();
        client->dataClient().stop();
        // The next client uses the same base port, so the old one has to be destroyed before the
        // new one is built. The new client also gives the next case a log of its own.
        client.reset();
        client = std::make_unique<TestClient>(LoopbackConfig(base));
    }
}

TEST_F(RemoteNode, CanFramesFromTheDataClientsRing)
{
    StartPeer("");
    ASSERT_EQ(client->dataClient().start(), 0);
    const auto node = Connected(1);
    ASSERT_EQ(node->OpenCAN(0), 0);
    ASSERT_EQ(node->StartCAN(0, -1), 0);
    // The data side follows the CAN start through the data client's queue:
    // frames that come before it is handled are not kept.
    ASSERT_TRUE(Eventually([&] {
        // The data client may not know the node yet, so the pointer is checked on each try.
        const auto data = client->dataClient().findNode(node->getNodeId());
        return data && data->isCanRunning();
    }));
    peer->say("connect-data 127.0.0.1 " + std::to_string(client->currentConfig().ports.data_port) + " 65792");
    ASSERT_EQ(peer->waitFor("done connect-data"), "done connect-data");

    // A frame on channel 1, one marked dropped, one without a channel.
    std::string hex;
    // The top four bits of the control word mark the channel, one bit each: 2 is bit 1 and so
    // channel 1. The next four bits give the length, and a standard identifier sits from bit 18 of
    // the header, here 0x55.
    for (const auto& raw : {RawCan(0x55u << 18, (2u << 28) | (2u << 24), 100, {0xBB, 0xAA}),
                            RawCan(0x80000000u, 2u << 28, 200, {}), RawCan(0x66u << 18, 0, 300, {})})
        for (uint8_t byte : raw) {
            // Two hex digits and the terminating zero that snprintf writes.
            char two[3];
            std::snprintf(two, sizeof two, "%02x", byte);
            hex += two;
        }
    peer->say("send 0 2 0 --hex " + hex);
    ASSERT_EQ(peer->waitFor("done send"), "done send");

    BOARD_CAN_FRAME frames[8];
    int count = 0;
    ASSERT_TRUE(Eventually([&] {
        // count goes in as the room in frames and comes back as the number read, so each try has
        // to set it again.
        count = 8;
        return node->ReadCAN(0, frames, &count) == 0 && count > 0;
    }));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(frames[0].Port, 1);
    EXPECT_EQ(frames[0].Identifier, 0x55u);
    EXPECT_EQ(std::vector<uint8_t>(frames[0].Data, frames[0].Data + 2), (std::vector<uint8_t>{0xAA, 0xBB}));
    // The dropped frames left the ring too; the bit-31 one counted on channel 1.
    count = 8;
    EXPECT_EQ(node->ReadCAN(0, frames, &count), 0);
    EXPECT_EQ(count, 0);
    // The dropped frame carried stamp 200 and moved the counter of channel 1 on from 100. The
    // frame without a channel, stamped 300, left it alone.
    EXPECT_EQ(node->getBoard(0)->canCounter(1), 200u);
    node->disconnect();
    client->dataClient().stop();
}

TEST_F(RemoteNode, EndToEndOverTheSimulatedBoards)
{
    SetEnv("ORVAN_DEVICE_DIR", (root / "dev").c_str());
    std::filesystem::create_directories(root / "dev");
    SetEnv("VTPXI_API_LIBRARY", VTPXI_API_LIBRARY);
    orvanet_test::WriteSimulatedConfig(documents);

    // The same device API, read here first (the simulated boards are the
    // peer's once it runs).
    const orvanet_test::LocalBoardReads local = orvanet_test::ReadLocalBoard();
    ASSERT_EQ(local.result, 0);
    ASSERT_FALSE(local.properties.empty());

    StartPeer("", {"--device-api"});
    const auto node = Connected(orvanet_test::kSimulatedBoards);
    // The boards answer their documents once opened: the connect to closed
    // boards kept none, an open reads those of the boards it opened.
    EXPECT_EQ(node->getBoardPropertiesXml(0), "");
    EXPECT_EQ(node->getBoardPropertiesXml(1), "");
    // Opens board 1 alone, which is why board 0 still has no document afterwards. The call for all
    // boards fills in the rest.
    ASSERT_EQ(node->SetParam_i32(1, VTPXI_CMD_OPEN_BOARD, 0), 0);
    EXPECT_EQ(node->getBoardPropertiesXml(0), "");
    EXPECT_NE(node->getBoardPropertiesXml(1).find("<Properties"), std::string::npos);
    ASSERT_EQ(node->SetParam_i32(0, VTPXI_CMD_OPEN_BOARD_ALL, 0), 0);
    EXPECT_EQ(node->getBoardPropertiesXml(0), local.properties);
    // A later connect keeps the same.
    node->disconnect();
    ASSERT_EQ(node->connect(), 0);
    std::string document;
    EXPECT_EQ(node->GetParamStruct_str("BoardID0", "BoardProperties", document), 0);
    EXPECT_EQ(document, local.properties);
    EXPECT_EQ(node->getBoardPropertiesXml(0), local.properties);
    int state = -2;
    EXPECT_EQ(node->GetParam_i32(0, VTPXI_CMD_ACQ_STATE, &state), 0);
    EXPECT_EQ(state, local.acquisitionState);
    node->disconnect();
}

TEST(RemoteNodeFrames, CanFramesDecodeOrDrop)
{
    // The record keeps the time stamp counters between frames, so each decoding test starts with a
    // fresh one.
    orvanet_api::ORVANetBoardInfo record(0);
    // Data stored last byte first: 0xC3 0xB2 0xA1 are the bytes A1 B2 C3.
    const std::vector<std::vector<uint8_t>> raws = {
        RawCan(0x123u << 18, (4u << 28) | (3u << 24) | 0xABCDEF, 1000, {0xC3, 0xB2, 0xA1}),
        RawCan(0x80000000u, 1u << 28, 50, {}),          // dropped, counted on channel 0
        RawCan(0x123u << 18, 3u << 28, 60, {}),           // two channel bits: no channel
        RawCan(0x60000000u | 0x1ABCDEF, (1u << 28) | (12u << 24), 40, {8, 7, 6, 5, 4, 3, 2, 1}),
    };
    std::vector<uint8_t> ring;
    for (const auto& raw : raws)
        ring.insert(ring.end(), raw.begin(), raw.end());
    BOARD_CAN_FRAME frames[4];
    // The arguments are the read position, the ring's start and end, and the number of raw frames
    // to go through. Four go in and two come out, as dropped frames take no place in the output.
    ASSERT_EQ(ORVANetClientNode::decodeCanFrames(record, ring.data(), ring.data(), ring.data() + ring.size(), 4,
                                                 frames),
              2);
    // Channel mask 4 is bit 2, hence port 2. The mask 3 in the third raw frame has two bits set
    // and names no channel.
    EXPECT_EQ(frames[0].Port, 2);
    EXPECT_EQ(frames[0].Identifier, 0x123u);
    EXPECT_EQ(frames[0].DataLength, 3u);
    EXPECT_EQ(std::vector<uint8_t>(frames[0].Data, frames[0].Data + 4), (std::vector<uint8_t>{0xA1, 0xB2, 0xC3, 0}));
    EXPECT_EQ(frames[0].Extended, 0u);
    EXPECT_EQ(frames[0].Info, 0xABCDEFu);
    EXPECT_EQ(frames[0].TimeStampEx, 1000u);
    EXPECT_EQ(frames[1].Port, 0);
    EXPECT_EQ(frames[1].Identifier, 0x1ABCDEFu);
    EXPECT_EQ(frames[1].Extended, 1u);
    EXPECT_EQ(frames[1].Remote, 1u);
    EXPECT_EQ(frames[1].DataLength, 8u); // the length code 12 is capped
    EXPECT_EQ(std::vector<uint8_t>(frames[1].Data, frames[1].Data + 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    // The dropped frame's stamp 50 counted; 40 below it is one wrap.
    EXPECT_EQ(frames[1].TimeStampEx, (uint64_t{1} << 32) | 40u);
}

TEST(RemoteNodeFrames, AFrameAcrossTheRingsEndDecodesWhole)
{
    const std::vector<uint8_t> first = RawCan(0x7u << 18, (2u << 28) | (2u << 24), 10, {0x22, 0x11});
    const std::vector<uint8_t> split = RawCan(0x9u << 18, (8u << 28) | (8u << 24), 20, {8, 7, 6, 5, 4, 3, 2, 1});
    // A ring of 80 bytes: the first frame at 32, the second from 64 on,
    // wrapping after 16 bytes to the ring's start.
    std::vector<uint8_t> ring(80, 0xEE);
    std::copy(first.begin(), first.end(), ring.begin() + 32);
    std::copy(split.begin(), split.begin() + 16, ring.begin() + 64);
    // The first 16 bytes hold the three words and four data bytes; the other four data bytes lie
    // at the ring's start.
    std::copy(split.begin() + 16, split.end(), ring.begin());
    orvanet_api::ORVANetBoardInfo wrapped(0), whole(0);
    BOARD_CAN_FRAME fromRing[2], expected[1];
    ASSERT_EQ(ORVANetClientNode::decodeCanFrames(wrapped, ring.data() + 32, ring.data(), ring.data() + 80, 2,
                                                 fromRing),
              2);
    // The same frame decoded from one straight piece serves as the reference. It gets its own
    // record, so the counters of the first decoding do not enter into it.
    ASSERT_EQ(ORVANetClientNode::decodeCanFrames(whole, split.data(), split.data(), split.data() + 32, 1, expected), 1);
    // memcmp looks at padding as well, so the decoder has to fill the whole structure and not just
    // its named fields.
    EXPECT_EQ(std::memcmp(&fromRing[1], &expected[0], sizeof(BOARD_CAN_FRAME)), 0);
    EXPECT_EQ(fromRing[1].Port, 3);
    EXPECT_EQ(fromRing[0].Identifier, 7u);
}

TEST(RemoteNodeFrames, UartByteTimes)
{
    // Builds the 8 raw bytes: the first word holds the stamp in its upper 24 bits and the data
    // byte below, the second the clock. Stamp 0x100000 with byte 0x5A gives 0x1000005A.
    const auto raw = [](uint32_t byte, uint32_t stamp, uint32_t clock) {
        std::vector<uint8_t> bytes(8);
        orvanet_api::bytes::put32(bytes.data(), (stamp << 8) | byte);
        orvanet_api::bytes::put32(bytes.data() + 4, clock);
        return bytes;
    };
    struct Case {
        uint32_t stamp, clock;
        uint64_t time; // the byte time the frame answers
    } cases[] = {
        // The stamp lies after the clock's low 24 bits: the previous second.
        {0x600000, 0x03500000, ((0x03500000ull - 1000000) & 0xFF000000u) | 0x600000},
        // Before it: this second.
        {0x100000, 0x03500000, 0x03000000ull | 0x100000},
        // A clock still below one second clamps at 0 instead of wrapping.
        {0x000100, 0x00000050, 0x000100},
    };
    for (const Case& c : cases) {
        orvanet_api::ORVANetBoardInfo record(0);
        const std::vector<uint8_t> bytes = raw(0x5A, c.stamp, c.clock);
        UartFrame frame;
        ASSERT_EQ(ORVANetClientNode::decodeUartFrames(record, bytes.data(), bytes.data(), bytes.data() + 8, 1, &frame),
                  1);
        EXPECT_EQ(frame.Data, 0x5A);
        // The byte time is split over two 32-bit halves and joined here. For stamp 0x100000 and
        // clock 0x03500000 it is 0x03100000: the upper byte comes from the clock, the lower 24
        // bits from the stamp.
        EXPECT_EQ((uint64_t{frame.ByteTimeHigh} << 32) | frame.ByteTimeLow, c.time) << std::hex << c.clock;
        EXPECT_EQ(frame.TimeStampLow, c.clock);
    }
}

} // namespace
