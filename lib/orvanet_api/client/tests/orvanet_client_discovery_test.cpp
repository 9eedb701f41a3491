// Node discovery and tracking: crafted scan answers and announcements at
// the client's ident socket (filter, states, events, matching, the
// announced values), the sweep of unresponsive nodes driven scan by scan,
// the scan requests in network namespaces, and the test peer found,
// connected, commanded and dropped.

#include "client_test_support.h"
#include "net_namespace.h"
#include "peer_namespace.h"
#include "peer_process.h"

#include "orvanet_base.h"
#include "orvanet_bytes.h"
#include "orvanet_protocol.h"
#include "uni_log.h"
#include "uni_test_scratch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace client_test;
using orvanet_api::EVENT_GOV_NODE_ADDED;
using orvanet_api::EVENT_GOV_NODE_DISCOVERED;
using orvanet_api::EVENT_GOV_NODE_REMOVED;
using orvanet_api::EVENT_GOV_NODE_SYNC_CHANGED;
using orvanet_api::EVENT_GOV_NODE_TAINTED;
namespace discovery = orvanet_api::discovery;

const bool kLogReady = uni::log::init();
// A write to a peer that has quit would otherwise raise SIGPIPE and end the whole test program.
// Ignored, the write fails with an error that the client can handle.
const bool kNoSigpipe = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;

// The id of the event a wait returns when nothing came. Loops that read the queue have to test for
// it, or they would run on for good.
constexpr uint32_t kNoEvent = 0xFFFFFFFF;

// The documents of a remote system, with every value as text so that a
// case can put in what does not convert.
struct System {
    // The defaults describe a system that a client taking real nodes accepts: an address inside
    // the loopback network, ports within 1 to 65535, two boards and no enclosure. A case then
    // changes just the values it is about.
    std::string address = "127.0.0.2";
    std::string mask = "255.0.0.0";
    std::string clientAddress = "127.0.0.1";
    std::string ctrlPort = "9300";
    std::string dataPort = "9310";
    std::string boardCount = "2";
    std::string simulation = "0";
    std::string enclosureCount = "0";
    std::string syncState = "0";
    std::string name = "system";
    // Independent of boardCount, so a document can list three boards and still announce two.
    std::string boards;     // inside BoardList
    std::string enclosures; // inside EnclosureList
    std::string netClient;  // inside NetClient; "-" for none
    bool withNode = true;

    System& serial(const std::string& serial)
    {
        // The count and the list are set together so that the document agrees with itself. The
        // serial lets the client recognise the system at another address.
        enclosureCount = "1";
        enclosures = "<Enclosure><enc_name>rack</enc_name><enc_serial>" + serial +
                     "</enc_serial><slot_cnt>8</slot_cnt></Enclosure>";
        return *this;
    }

    std::string text() const
    {
        std::string document = "<Cmd><NetBase><cmd-version>65793</cmd-version><sw-version>2.5.1</sw-version>"
                               "<net-addr>" + address + "</net-addr><net-mask>" + mask + "</net-mask>"
                               "<ctrl_port>" + ctrlPort + "</ctrl_port><data_port>" + dataPort + "</data_port>"
                               "<mode>1</mode>";
        // An empty address leaves the element out altogether, which is the case of an answer
        // without client-addr and not that of an empty one.
        if (!clientAddress.empty())
            document += "<client-addr>" + clientAddress + "</client-addr>";
        document += "</NetBase>";
        if (withNode)
            document += "<Node><board_cnt>" + boardCount + "</board_cnt><simulation>" + simulation +
                        "</simulation><enc_cnt>" + enclosureCount + "</enc_cnt><name>" + name + "</name>"
                        "<sync_state>" + syncState + "</sync_state><firmware>F7</firmware><api>2.5.0</api>"
                        "<driver>1.4</driver><enc_access>pci</enc_access><BoardList>" + boards +
                        "</BoardList><EnclosureList>" + enclosures + "</EnclosureList></Node>";
        if (!netClient.empty() && netClient != "-")
            document += "<NetClient>" + netClient + "</NetClient>";
        return document + "</Cmd>";
    }
};

// A datagram of the type with the text as its payload (u32 length, text).
void SendDatagram(uint32_t identPort, uint16_t type, const std::string& text)
{
    // The payload is a 4-byte length followed by the text, behind the control header. The size
    // given to writeControlDatagram counts those four bytes too: 100 characters make a payload of
    // 104.
    std::vector<uint8_t> buffer(ORVANetBase::kControlHeaderSize + 4 + text.size());
    orvanet_api::bytes::put32(buffer.data() + ORVANetBase::kControlHeaderSize, static_cast<uint32_t>(text.size()));
    std::copy(text.begin(), text.end(), buffer.begin() + ORVANetBase::kControlHeaderSize + 4);
    uni::UDPSocket socket(uni::Socket::kSendSide);
    // A failed ASSERT leaves only this function. The calling test goes on and then fails on the
    // event it waits for.
    ASSERT_EQ(socket.open(), 0);
    socket.setRemoteAddress("127.0.0.1", static_cast<uint16_t>(identPort));
    ASSERT_GT(ORVANetBase::writeControlDatagram(&socket, buffer, type, static_cast<uint32_t>(text.size() + 4)), 0);
}

// The next node event; the local discovery's end is left out.
Event NextNodeEvent(uni::EventQueue& queue)
{
    // An event with the id kNoEvent ends the loop as well, so a timeout reaches the caller instead
    // of starting another wait.
    Event event;
    do
        event = NextEvent(queue);
    while (event.id == orvanet_api::EVENT_GOV_LOCNODE_SCAN_FINISHED);
    return event;
}

uint32_t NodeOf(const Event& event)
{
    // A node event carries the node's id as its 4-byte payload. Other payloads give 0, which the
    // tests treat as no node.
    return event.payload.size() == 4 ? orvanet_api::bytes::get32(event.payload.data()) : 0;
}

// A client of the test's own base port whose events come to the test's
// queue.
template <typename Client>
class ClientTest : public UniScratchTest {
protected:
    void SetUp() override
    {
        UniScratchTest::SetUp();
        // 0 means that no free range was found. The failed ASSERT in SetUp then keeps the test
        // body from running.
        base = FreeBasePort();
        ASSERT_NE(base, 0u);
    }
    void TearDown() override
    {
        // The client goes first, while the queue it posts to still exists and before the base
        // fixture is torn down.
        client.reset();
        UniScratchTest::TearDown();
    }

    void Make(int remoteNodes, bool keepNodes, bool acceptEmpty = false)
    {
        ORVANetClientConfig config = LoopbackConfig(base);
        config.remoteNodes = remoteNodes;
        config.keepNodes = keepNodes;
        // make_unique on its own would build the new client while the old one still exists, and
        // both use the same base port. A test may therefore call Make several times, once per
        // case.
        client.reset();
        client = std::make_unique<Client>(config);
        client->acceptEmptyNodes = acceptEmpty;
        client->attachEventQueue(&queue);
    }

    uint32_t base = 0;
    // Stays the same across calls of Make, so events that a case leaves unread would turn up in
    // the next one.
    uni::EventQueue queue;
    // Declared after the queue and so destroyed before it, even if TearDown did not get to it.
    std::unique_ptr<Client> client;
};

// A client that runs: datagrams reach its ident socket, its hooks run on
// its own thread.
class Discovery : public ClientTest<TestClient> {
protected:
    void Start(int remoteNodes = 3, bool keepNodes = true, bool acceptEmpty = false)
    {
        // Make sets acceptEmptyNodes and attaches the queue before the thread runs. The hooks thus
        // see the final setting, and no early event is lost.
        Make(remoteNodes, keepNodes, acceptEmpty);
        ASSERT_EQ(client->start(), 0);
    }

    void Send(uint16_t type, const System& system) { SendDatagram(base + 2, type, system.text()); }

    // Sends the system's answer: the node it added, or null.
    std::shared_ptr<ORVANetClientNode> Added(const System& system)
    {
        Send(discovery::SCAN_ANSWER, system);
        // Another event records a failure and gives null, so callers have to check the result
        // before they use the node.
        const Event event = NextNodeEvent(queue);
        EXPECT_EQ(event.id, EVENT_GOV_NODE_ADDED);
        return event.id == EVENT_GOV_NODE_ADDED ? client->getNode(NodeOf(event)) : nullptr;
    }

    // Sends a marker announcement from a system of its own and answers the
    // events that came before its DISCOVERED.
    std::vector<Event> EventsBefore()
    {
        // This is how a test shows that something caused no event without sleeping. Datagrams are
        // handled in the order they arrive at the one ident socket, so once the marker's event is
        // there, whatever was sent earlier has been dealt with. The marker is an announcement
        // because the remote node filter does not apply to those: it gets through for any
        // remoteNodes.
        System marker;
        marker.address = "127.9.9." + std::to_string(++m_markers);
        SendDatagram(base + 2, discovery::ANNOUNCEMENT, marker.text());
        std::vector<Event> events;
        for (;;) {
            const Event event = NextNodeEvent(queue);
            // Without this check a lost marker would keep the loop waiting for ever. The events
            // that did come are still returned.
            if (event.id == kNoEvent) {
                ADD_FAILURE() << "the marker's event did not come";
                return events;
            }
            // The node may be gone or the event may name none, so the pointer is tested before its
            // address is read.
            std::shared_ptr<ORVANetClientNode> node = client->getNode(NodeOf(event));
            if (event.id == EVENT_GOV_NODE_DISCOVERED && node && node->getAddress() == marker.address)
                return events;
            events.push_back(event);
        }
    }

private:
    int m_markers = 0;
};

TEST_F(Discovery, TheRemoteNodeFilter)
{
    struct Case {
        const char* name;
        uint16_t type;
        int remoteNodes;
        const char* simulation;
        const char* boards;
        bool acceptEmpty;
        bool made;
    };
    // remoteNodes works as two bits: 1 takes real systems, 2 simulated ones, 3 both. A simulated
    // system is thus dropped with 1 and taken with 2. A system without boards needs acceptEmpty on
    // top of that, except when it is announced.
    const Case cases[] = {
        {"simulated, remote 1", discovery::SCAN_ANSWER, 1, "1", "2", false, false},
        {"simulated, remote 2", discovery::SCAN_ANSWER, 2, "1", "2", false, true},
        {"simulated, remote 3", discovery::SCAN_ANSWER, 3, "1", "2", false, true},
        {"real, remote 1", discovery::SCAN_ANSWER, 1, "0", "2", false, true},
        {"real, remote 3", discovery::SCAN_ANSWER, 3, "0", "2", false, true},
        {"real, remote 2", discovery::SCAN_ANSWER, 2, "0", "2", false, false},
        {"no boards", discovery::SCAN_ANSWER, 3, "0", "0", false, false},
        {"no boards, empty accepted", discovery::SCAN_ANSWER, 3, "0", "0", true, true},
        {"announcement never filtered", discovery::ANNOUNCEMENT, 2, "0", "0", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.remoteNodes, true, c.acceptEmpty);
        System system;
        system.simulation = c.simulation;
        system.boardCount = c.boards;
        Send(c.type, system);
        const std::vector<Event> events = EventsBefore();
        // Has to be an ASSERT, since events[0] is read below.
        ASSERT_EQ(events.size(), c.made ? 1u : 0u);
        if (c.made) {
            EXPECT_EQ(events[0].id, c.type == discovery::SCAN_ANSWER ? EVENT_GOV_NODE_ADDED : EVENT_GOV_NODE_DISCOVERED);
            std::shared_ptr<ORVANetClientNode> node = client->getNode(NodeOf(events[0]));
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->isSimulation(), std::string(c.simulation) != "0");
        }
    }
}

TEST_F(Discovery, WhatIsNotAnAnswerChangesNothingAndLogsNothing)
{
    Start();
    System system;
    // The document itself is sound; the type alone must keep it from being taken.
    SendDatagram(base + 2, 5, system.text());
    // XML that breaks off, and in the next line a document without NetBase, which therefore names
    // no address.
    SendDatagram(base + 2, discovery::SCAN_ANSWER, "<Cmd><NetBase>");
    SendDatagram(base + 2, discovery::SCAN_ANSWER, "<Cmd><Node><board_cnt>2</board_cnt></Node></Cmd>");
    // Numbers that do not convert, and an announcement beyond any system.
    for (const char* field : {"board_cnt", "ctrl_port", "slot_idx", "slot_cnt", "cmd-version"}) {
        // The extra elements are there so that each field in the list occurs in the text: slot_idx
        // comes from the board, slot_cnt from the enclosure that serial() adds.
        System bad = system;
        bad.netClient = "<cmd-version>1</cmd-version>";
        bad.boards = "<Board><slot_idx>1</slot_idx></Board>";
        bad.serial("E1");
        std::string text = bad.text();
        const std::string open = std::string("<") + field + ">";
        // Turns <board_cnt>2< into <board_cnt>x<. The first match counts, so for cmd-version it is
        // the value in NetBase that goes bad and not the one in NetClient. The tag must occur in
        // the text, because a failed find is not caught here.
        const size_t at = text.find(open) + open.size();
        text.replace(at, text.find('<', at) - at, "x");
        SendDatagram(base + 2, discovery::SCAN_ANSWER, text);
    }
    System huge = system;
    // Converts without trouble, so here it is the size of the number that must be refused.
    huge.boardCount = "257";
    Send(discovery::SCAN_ANSWER, huge);
    // One marker covers all the datagrams above, since none of them may cause an event.
    EXPECT_EQ(EventsBefore(), std::vector<Event>{});
    for (const std::string& line : LogLines(*client))
        EXPECT_EQ(line.find("127.0.0.2"), std::string::npos) << line;
}

TEST_F(Discovery, StatesAndEvents)
{
    Start();
    System system;
    // An announcement alone makes a node that is known but not yet usable: it stays in the new
    // state, and connect() refuses with 700002 until a scan answer has come.
    Send(discovery::ANNOUNCEMENT, system);
    const Event discovered = NextNodeEvent(queue);
    ASSERT_EQ(discovered.id, EVENT_GOV_NODE_DISCOVERED);
    const uint32_t id = NodeOf(discovered);
    std::shared_ptr<ORVANetClientNode> node = client->getNode(id);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getState(), ORVANetClientNode::kStateNew);
    EXPECT_EQ(node->connect(), 700002);
    const std::string line = "##ONC## event EVENT_GOV_NODE_DISCOVERED sent: node: " + std::to_string(id) +
                             " [127.0.0.2]  scan_state:1";
    // Waits for the line and expects it once, so a second DISCOVERED for the same node would be
    // noticed.
    EXPECT_EQ(WaitForLogLines(*client, line, 1).size(), 1u);

    // The first answer: online, the announced values taken.
    system.syncState = "1";
    // Same address and control port as the announcement, so the answer completes the listed node:
    // ADDED carries the id that DISCOVERED had.
    Send(discovery::SCAN_ANSWER, system);
    EXPECT_EQ(NextNodeEvent(queue), NodeEvent(EVENT_GOV_NODE_ADDED, id));
    EXPECT_EQ(node->getState(), ORVANetClientNode::kStateFree);
    // The sync state arrives together with ADDED and posts no SYNC_CHANGED of its own. The event
    // list further down would show one.
    EXPECT_EQ(node->getSyncState(), 1u);
    EXPECT_EQ(node->getName(), "system");
    EXPECT_EQ(node->getFirmwareVersion(), "F7");
    EXPECT_EQ(node->getApiVersion(), "2.5.0");
    EXPECT_EQ(node->getDriverVersion(), "1.4");
    EXPECT_EQ(node->getLocalAddress(), "127.0.0.1");
    EXPECT_EQ(node->getPorts(), orvanet_api::ORVANetPorts(9300, 9310));
    EXPECT_FALSE(WaitForLogLines(*client, "##ONC## event EVENT_GOV_NODE_ADDED sent: node: " + std::to_string(id) +
                                              " [127.0.0.2]  scan_state:5", 1).empty());

    // The same sync state again posts nothing; another one posts its change.
    Send(discovery::SCAN_ANSWER, system);
    system.syncState = "2";
    system.clientAddress = "";
    Send(discovery::SCAN_ANSWER, system);
    // Two answers were sent, with the states 1 and 2. The node already had 1, so just the second
    // answer leaves an event.
    EXPECT_EQ(EventsBefore(), std::vector<Event>{NodeEvent(EVENT_GOV_NODE_SYNC_CHANGED, id)});
    EXPECT_EQ(node->getSyncState(), 2u);
    // An answer without client-addr still updated the node and kept its
    // local address.
    EXPECT_EQ(node->getLocalAddress(), "127.0.0.1");

    // Another system, held by another client: occupied, with its holder.
    System held;
    // The port sets this system apart from the first one, which has the same address and no
    // enclosure serial either.
    held.ctrlPort = "9400";
    // The blanks around 9500 are meant: a number is read without the white space around it.
    held.netClient = "<cmd-version>65536</cmd-version><sw-version>x1</sw-version><net-addr>127.0.0.7</net-addr>"
                     "<net-mask>255.0.0.0</net-mask><ctrl_port> 9500 </ctrl_port>";
    std::shared_ptr<ORVANetClientNode> occupied = Added(held);
    ASSERT_NE(occupied, nullptr);
    ASSERT_NE(occupied->getNodeId(), id);
    // The NetClient element makes the difference between occupied and free. The node is still
    // added with the usual event.
    EXPECT_EQ(occupied->getState(), ORVANetClientNode::kStateOccupied);
    const orvanet_api::ORVANetHoldingClient holder = occupied->getHoldingClient();
    EXPECT_EQ(holder.commandVersion, 65536u);
    EXPECT_EQ(holder.swVersion, "x1");
    EXPECT_EQ(holder.address, "127.0.0.7");
    EXPECT_EQ(holder.netMask, "255.0.0.0");
    EXPECT_EQ(holder.ctrlPort, 9500u);
}

TEST_F(Discovery, AnAnswerWithoutClientAddressIsLoggedAndStillTaken)
{
    const std::string log = (temp / "onc.log").string();
    // The sink has to be in place before the client starts, as the line about the new node is
    // written while the first answer is being handled.
    ASSERT_TRUE(uni::log::addTextFileSink(log, true, UNI_LOG_DEBUG, 50u << 20, false, "", 0, 0, "onc"));
    Start();
    System system;
    Send(discovery::SCAN_ANSWER, system);
    const Event added = NextNodeEvent(queue);
    ASSERT_EQ(added.id, EVENT_GOV_NODE_ADDED);
    system.clientAddress = "";
    // Changed to have something to wait for. An answer that changes nothing posts no event, and
    // the test would not know when it may read the log file.
    system.syncState = "3";
    Send(discovery::SCAN_ANSWER, system);
    EXPECT_EQ(NextNodeEvent(queue), NodeEvent(EVENT_GOV_NODE_SYNC_CHANGED, NodeOf(added)));
    EXPECT_NE(ReadFile(log).find("setLocalIpAddress error for node " + std::to_string(NodeOf(added))),
              std::string::npos);
    EXPECT_NE(ReadFile(log).find("new ORVANetClientNode 127.0.0.2 id=" + std::to_string(NodeOf(added))),
              std::string::npos);
}

TEST_F(Discovery, MatchingByAddressPortOrEnclosureSerial)
{
    Start();
    // Two systems without enclosure at one address, on two control ports.
    System first, second;
    second.ctrlPort = "9400";
    Send(discovery::SCAN_ANSWER, first);
    Send(discovery::SCAN_ANSWER, second);
    // Declarators are initialised from left to right, so a is the event that came first.
    const Event a = NextNodeEvent(queue), b = NextNodeEvent(queue);
    ASSERT_EQ(a.id, EVENT_GOV_NODE_ADDED);
    ASSERT_EQ(b.id, EVENT_GOV_NODE_ADDED);
    EXPECT_NE(NodeOf(a), NodeOf(b));

    // A system with an enclosure that comes back at another address.
    System racked;
    racked.address = "127.0.0.3";
    racked.serial("ENC-4711");
    std::shared_ptr<ORVANetClientNode> node = Added(racked);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getEnclosureSerial(), "ENC-4711");
    racked.address = "127.0.0.4";
    racked.mask = "255.255.0.0";
    // The serial outweighs the address: the listed node takes over the new address and mask in
    // place. The move posts no event, and the pointer obtained before it stays valid.
    Send(discovery::SCAN_ANSWER, racked);
    EXPECT_EQ(EventsBefore(), std::vector<Event>{});
    EXPECT_EQ(node->getAddress(), "127.0.0.4");
    EXPECT_EQ(node->getNetMask(), "255.255.0.0");
    const auto known = node->getAddresses();
    EXPECT_NE(std::find(known.begin(), known.end(), Pair("127.0.0.4", "255.255.0.0")), known.end());

}

// ---------------------------------------------------------------- readers

TEST(AnnouncementReaders, BoardsEnclosuresAndHolder)
{
    // This node has room for two boards and one enclosure, so the third Board and the second
    // Enclosure in the document must be passed over without an error.
    ORVANetClientNode node(nullptr, 1, 1, 2, false);
    pugi::xml_document first;
    ASSERT_TRUE(first.load_string(
        "<Cmd><Node><BoardList>"
        "<Board><board_name>AI-16</board_name><board_serial>S1</board_serial><board_firmware>0123</board_firmware>"
        "<slot_idx> 3 </slot_idx><enc_idx>1</enc_idx></Board>"
        "<Board><board_name>DIO</board_name><slot_idx>4</slot_idx></Board>"
        "<Board><board_name>third</board_name></Board>"
        "</BoardList><EnclosureList><Enclosure><enc_name> rack </enc_name><enc_serial>E9</enc_serial>"
        "<slot_cnt>18</slot_cnt></Enclosure><Enclosure><enc_name>extra</enc_name></Enclosure></EnclosureList>"
        "</Node></Cmd>"));
    EXPECT_TRUE(ORVANetClient::readBoardList(first, node));
    EXPECT_TRUE(ORVANetClient::readEnclosureList(first, node));
    // The pointer is kept and read again after later calls. The reader therefore has to rewrite
    // the record in place; replacing it would leave the pointer dangling.
    const orvanet_api::ORVANetBoardInfo* zero = node.getBoard(0);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->boardName, "AI-16");
    EXPECT_EQ(zero->boardSerial, "S1");
    EXPECT_EQ(zero->boardFirmware, "0123");
    EXPECT_EQ(zero->slotIndex, 3u);
    EXPECT_EQ(zero->enclosureIndex, 1u);
    EXPECT_EQ(node.getBoard(1)->boardName, "DIO");
    EXPECT_EQ(node.getBoard(2), nullptr);
    EXPECT_EQ(node.getBoardCount(), 2);
    EXPECT_EQ(node.getEnclosureName(0), "rack");
    EXPECT_EQ(node.getEnclosureSerial(0), "E9");
    EXPECT_EQ(node.getEnclosureSlotCount(0), 18u);
    EXPECT_EQ(node.getEnclosureCount(), 1);

    // A board without enc_idx keeps it; a value that does not convert
    // changes nothing of the list.
    pugi::xml_document second;
    ASSERT_TRUE(second.load_string("<Cmd><Node><BoardList><Board><board_name>AI-8</board_name><slot_idx>5</slot_idx>"
                                   "</Board></BoardList></Node></Cmd>"));
    EXPECT_TRUE(ORVANetClient::readBoardList(second, node));
    // The values given in the document replace the old ones, while the serial and the enclosure
    // index, which it leaves out, stay as the first document set them.
    EXPECT_EQ(zero->boardName, "AI-8");
    EXPECT_EQ(zero->slotIndex, 5u);
    EXPECT_EQ(zero->enclosureIndex, 1u);
    EXPECT_EQ(zero->boardSerial, "S1");
    pugi::xml_document bad;
    // -1 does not fit an unsigned index, and 4294967296 is 2^32, one more than 32 bits can hold.
    // The board in front of the bad one is sound and must still not be applied: a list is taken
    // whole or not at all.
    ASSERT_TRUE(bad.load_string("<Cmd><Node><BoardList><Board><board_name>changed</board_name></Board>"
                                "<Board><slot_idx>-1</slot_idx></Board></BoardList>"
                                "<EnclosureList><Enclosure><enc_name>changed</enc_name><slot_cnt>4294967296</slot_cnt>"
                                "</Enclosure></EnclosureList></Node></Cmd>"));
    EXPECT_FALSE(ORVANetClient::readBoardList(bad, node));
    EXPECT_FALSE(ORVANetClient::readEnclosureList(bad, node));
    EXPECT_EQ(zero->boardName, "AI-8");
    EXPECT_EQ(node.getEnclosureName(0), "rack");

    // Without NetClient the holder stays; with it, absent values stay too.
    orvanet_api::ORVANetHoldingClient before;
    before.swVersion = "kept";
    before.ctrlPort = 1;
    node.setHoldingClient(before);
    // False here means that the document has no NetClient, not that a value was bad.
    EXPECT_FALSE(ORVANetClient::readNetClient(first, node));
    EXPECT_EQ(node.getHoldingClient().swVersion, "kept");
    pugi::xml_document held;
    ASSERT_TRUE(held.load_string("<Cmd><NetClient><net-addr>10.0.0.9</net-addr><ctrl_port>9237</ctrl_port>"
                                 "</NetClient></Cmd>"));
    // Address and port are taken over, and the version set by hand above remains because the
    // document does not give one.
    EXPECT_TRUE(ORVANetClient::readNetClient(held, node));
    EXPECT_EQ(node.getHoldingClient().address, "10.0.0.9");
    EXPECT_EQ(node.getHoldingClient().ctrlPort, 9237u);
    EXPECT_EQ(node.getHoldingClient().swVersion, "kept");
}

TEST_F(Discovery, AnnouncedSimulationAndRecords)
{
    Start();
    struct Case {
        const char* simulation;
        bool simulated;
    };
    // The value is compared with 0, so 2 and -1 both mean simulated.
    const Case cases[] = {{"2", true}, {"0", false}, {"-1", true}};
    int port = 9500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.simulation);
        System system;
        // The same client serves all rows. A new control port, 9501 for the first, makes each row
        // a node of its own; otherwise Added() would see no ADDED event.
        system.ctrlPort = std::to_string(++port);
        system.simulation = c.simulation;
        std::shared_ptr<ORVANetClientNode> node = Added(system);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->isSimulation(), c.simulated);
    }

    // Three boards for a node made with two: records 0 and 1.
    System system;
    // boardCount keeps its default of 2, and that decides how many records the node has. The third
    // board in the list finds no place.
    system.ctrlPort = "9600";
    system.boards = "<Board><board_name>a</board_name><slot_idx> 3 </slot_idx></Board>"
                    "<Board><board_name>b</board_name></Board><Board><board_name>c</board_name></Board>";
    std::shared_ptr<ORVANetClientNode> node = Added(system);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->getBoardCount(), 2);
    EXPECT_EQ(node->getBoard(0)->boardName, "a");
    EXPECT_EQ(node->getBoard(0)->slotIndex, 3u);
    EXPECT_EQ(node->getBoard(1)->boardName, "b");
}

// ---------------------------------------------------------------- sweep

// A client whose hooks the test calls itself, scan by scan; its thread
// never runs.
class SweepClient : public TestClient {
public:
    using TestClient::TestClient;
    using ORVANetClient::finishScan;
    using ORVANetClient::onDiscoveryMessage;
    using ORVANetClient::sendScanRequests;
    using ORVANetClient::startScan;
    // The result does not tell whether id was removed. It is true when no node marked removed is
    // left in the list, and so also true when there was none to begin with.
    bool disconnected(uint32_t id) { return TestClient::onNodeDisconnected(id); }

    void scan()
    {
        // Starts and finishes a scan with no answer in between. A node counts as silent in it
        // unless answer() was called for it after the previous scan.
        startScan();
        finishScan();
    }
    void answer(const System& system, uint16_t type = discovery::SCAN_ANSWER)
    {
        // Hands over what the socket would deliver behind the control header, the length and the
        // text. The hook runs on the calling thread, so its events are in the queue as soon as
        // this returns and Drain() needs no waiting.
        const std::string text = system.text();
        std::vector<uint8_t> payload(4 + text.size());
        orvanet_api::bytes::put32(payload.data(), static_cast<uint32_t>(text.size()));
        std::copy(text.begin(), text.end(), payload.begin() + 4);
        // From the system's own address, arrival not known.
        onDiscoveryMessage(type, static_cast<uint32_t>(payload.size()), payload.data(), system.address, 0);
    }
};

class Sweep : public ClientTest<SweepClient> {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        // Takes real and simulated nodes and drops silent ones. Tests that need nodes to stay call
        // Make again with keepNodes true.
        Make(3, false);
    }
    // The node of a system's first answer.
    uint32_t Add(const std::string& ctrlPort)
    {
        // The queue must be empty on entry, or the count below is off. Gives 0 when the system was
        // not taken.
        System system;
        system.ctrlPort = ctrlPort;
        client->answer(system);
        const std::vector<Event> events = Drain(queue);
        EXPECT_EQ(events.size(), 1u);
        return events.empty() ? 0 : NodeOf(events.back());
    }
};

TEST_F(Sweep, AnnouncementsThatNameNoReachableSystemMakeNoNode)
{
    struct Case {
        const char* what;
        // A pointer to the member a row spoils, so one loop can put a bad value into any of the
        // text fields.
        std::string System::*field;
        const char* value;
        const char* sender; // the datagram's source; the announced address when null
    };
    const Case cases[] = {
        {"control port beyond 65535", &System::ctrlPort, "70000", nullptr},
        {"control port 0", &System::ctrlPort, "0", nullptr},
        {"data port beyond 65535", &System::dataPort, "65536", nullptr},
        {"an address that does not parse", &System::address, "999.1.1.1", "127.0.0.2"},
        {"a mask that does not parse", &System::mask, "garbage", nullptr},
        {"an address outside the configured network", &System::address, "10.0.0.5", "127.0.0.2"},
        {"a sender outside the configured network", &System::address, "127.0.0.2", "10.0.0.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Announcements pass the remote node filter, but they are held to these checks just like
        // scan answers.
        for (const uint16_t type : {discovery::SCAN_ANSWER, discovery::ANNOUNCEMENT}) {
            System system;
            system.*c.field = c.value;
            const std::string text = system.text();
            std::vector<uint8_t> payload(4 + text.size());
            orvanet_api::bytes::put32(payload.data(), static_cast<uint32_t>(text.size()));
            std::copy(text.begin(), text.end(), payload.begin() + 4);
            client->onDiscoveryMessage(type, static_cast<uint32_t>(payload.size()), payload.data(),
                                       c.sender ? c.sender : system.address, 0);
            EXPECT_EQ(Drain(queue), std::vector<Event>{});
        }
    }
    // The same system with sound values is taken.
    EXPECT_NE(Add("9301"), 0u);
}

// The last argument is the local address at which the datagram arrived. Payload and sender are the
// same in both calls, so that address alone decides. The 0 that SweepClient::answer passes means
// that it is not known.
TEST_F(Sweep, ADatagramThatArrivedAtAnotherAddressMakesNoNode)
{
    System system;
    const std::string text = system.text();
    std::vector<uint8_t> payload(4 + text.size());
    orvanet_api::bytes::put32(payload.data(), static_cast<uint32_t>(text.size()));
    std::copy(text.begin(), text.end(), payload.begin() + 4);
    // Arrived at 192.0.2.1, which is no configured address.
    client->onDiscoveryMessage(discovery::SCAN_ANSWER, static_cast<uint32_t>(payload.size()), payload.data(),
                               system.address, uni::ipv4::toAddress("192.0.2.1"));
    EXPECT_EQ(Drain(queue), std::vector<Event>{});
    // At the configured one it is taken.
    client->onDiscoveryMessage(discovery::SCAN_ANSWER, static_cast<uint32_t>(payload.size()), payload.data(),
                               system.address, uni::ipv4::toAddress("127.0.0.1"));
    EXPECT_EQ(Drain(queue).size(), 1u);
}

TEST_F(Sweep, SweepsAndAddressChangesBesideCallers)
{
    // The base client's part on one thread, as in the client: answers,
    // scan requests (directed ones go out on their own thread) and the
    // sweep, with the configuration changing now and then. Callers on
    // other threads look nodes up, read them and claim them meanwhile; the
    // sanitizers tell a node freed under a caller or a record read while
    // it is rewritten.
    std::atomic<bool> done{false};
    std::thread scanning([&] {
        for (int round = 0; round < 300; ++round) {
            // The configuration changes at rounds 0, 20, 40 and so on. Rounds 0, 40, 80 include
            // the link-local address and the ones between leave it out, so the link-local system
            // changes between reachable and outside the network. The ports change as well: base at
            // round 0, base + 200 at 20, base + 100 at 40.
            if (round % 20 == 0) {
                std::vector<IpAddressPair> addresses = {Pair("127.0.0.1", "255.0.0.0")};
                if (round % 40 == 0)
                    addresses.push_back(Pair("169.254.7.1", "255.255.0.0"));
                client->configure(addresses, orvanet_api::ORVANetPorts(base + 100 * (round % 3)), 0);
            }
            System system;
            // The control ports run from 9301 to 9307, so a given system answers every seventh
            // round. It is silent for more than three scans in between, which makes nodes come and
            // go throughout the run.
            system.ctrlPort = std::to_string(9301 + round % 7);
            client->answer(system);
            System linkLocal;
            linkLocal.address = "169.254.7.2";
            linkLocal.mask = "255.255.0.0";
            linkLocal.ctrlPort = "9400";
            client->answer(linkLocal);
            client->sendScanRequests();
            client->scan();
        }
        done.store(true);
    });
    std::vector<std::thread> callers;
    for (int t = 0; t < 2; ++t) {
        callers.emplace_back([&] {
            while (!done.load()) {
                // A fixed range of small ids is tried, listed or not. For an id without a node
                // both calls below give null.
                for (uint32_t id = 1; id <= 16; ++id) {
                    // The shared pointer keeps the node alive while it is read, even if the sweep
                    // takes it off the list at that moment.
                    if (const std::shared_ptr<ORVANetClientNode> node = client->getNode(id)) {
                        EXPECT_FALSE(node->getAddress().empty());
                        (void)node->getState();
                    }
                    // This is a raw pointer, and the claim is what keeps the node alive. It may
                    // not be touched after unclaim(), because the other thread can free it from
                    // then on.
                    if (ORVANetClientNode* held = client->claimNode(id)) {
                        EXPECT_EQ(held->getNodeId(), id);
                        held->unclaim();
                    }
                }
            }
        });
    }
    // The scanning thread has to be joined first: it sets done, and the callers loop until they
    // see that.
    scanning.join();
    for (std::thread& caller : callers)
        caller.join();
    Drain(queue);
}

TEST_F(Sweep, SilentNodesGoAfterThreeScans)
{
    const uint32_t a = Add("9301");
    const uint32_t b = Add("9302");
    client->scan();
    client->scan();
    EXPECT_EQ(Drain(queue), std::vector<Event>{});
    // b answered in between: only a goes.
    System answering;
    answering.ctrlPort = "9302";
    // Starts b's count again. After the scan below a has been silent for three scans and b for
    // one.
    client->answer(answering);
    client->scan();
    EXPECT_EQ(Drain(queue), std::vector<Event>{NodeEvent(EVENT_GOV_NODE_REMOVED, a)});
    EXPECT_EQ(client->getNode(a), nullptr);
    ASSERT_NE(client->getNode(b), nullptr);

    // The next system takes a fresh id; the released one comes after them.
    const uint32_t c = Add("9303");
    EXPECT_NE(c, a);
    // Ids go on upwards and the one just released is not used next. An id a caller still remembers
    // thus does not point at a different system right away.
    EXPECT_GT(c, b);
    EXPECT_TRUE(client->disconnected(b));
}

TEST_F(Sweep, ASystemWithoutEnclosureAtAnotherAddressIsANewNode)
{
    const uint32_t old = Add("9301");
    // The control port is the same, but the address differs and there is no serial, so nothing
    // ties this system to the listed node.
    System moved;
    moved.ctrlPort = "9301";
    moved.address = "127.0.0.5";
    client->answer(moved);
    const std::vector<Event> added = Drain(queue);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].id, EVENT_GOV_NODE_ADDED);
    const uint32_t fresh = NodeOf(added[0]);
    EXPECT_NE(fresh, old);
    std::vector<Event> events;
    // The moved system answers after each scan and stays, while the old node hears nothing and
    // goes with the third one.
    for (int i = 0; i < 3; ++i) {
        client->scan();
        client->answer(moved);
        for (const Event& event : Drain(queue))
            events.push_back(event);
    }
    EXPECT_EQ(events, std::vector<Event>{NodeEvent(EVENT_GOV_NODE_REMOVED, old)});
    EXPECT_EQ(client->getNode(old), nullptr);
    ASSERT_NE(client->getNode(fresh), nullptr);
    EXPECT_EQ(client->getNode(fresh)->getAddress(), "127.0.0.5");
}

TEST_F(Sweep, ANodeInUseStaysTheNodesPastItGoAndKeepNodesKeepsAll)
{
    // The claimed node stands first in the list: the nodes behind it go
    // all the same, and it goes at the first sweep after its unclaim.
    const uint32_t a = Add("9301");
    const uint32_t b = Add("9302");
    const uint32_t c = Add("9303");
    ASSERT_NE(client->claimNode(a), nullptr);
    for (int i = 0; i < 3; ++i)
        client->scan();
    // The sweep has to step over the claimed node and go on. Stopping at it would leave b and c in
    // the list.
    EXPECT_EQ(Drain(queue),
              (std::vector<Event>{NodeEvent(EVENT_GOV_NODE_REMOVED, b), NodeEvent(EVENT_GOV_NODE_REMOVED, c)}));
    // One more silent scan neither removes the claimed node nor repeats an event.
    client->scan();
    EXPECT_EQ(Drain(queue), std::vector<Event>{});
    ASSERT_NE(client->getNode(a), nullptr);
    client->getNode(a)->unclaim();
    // The silent scans before the unclaim still count, so a single further scan is enough.
    client->scan();
    EXPECT_EQ(Drain(queue), std::vector<Event>{NodeEvent(EVENT_GOV_NODE_REMOVED, a)});
    EXPECT_EQ(client->getNode(a), nullptr);

    // A new client with an empty list, this time with keepNodes set. Five scans are more than the
    // three after which a silent node would otherwise go.
    Make(3, true);
    const uint32_t kept = Add("9303");
    for (int i = 0; i < 5; ++i)
        client->scan();
    EXPECT_EQ(Drain(queue), std::vector<Event>{});
    EXPECT_NE(client->getNode(kept), nullptr);
}

TEST_F(Sweep, AConnectedNodeIsTaintedAndLeavesWithItsDisconnect)
{
    // The peer gets a base port of its own, since the client already uses the fixture's on the
    // same machine.
    const uint32_t peerBase = FreeBasePort();
    ASSERT_NE(peerBase, 0u);
    const std::string scenario = (temp / "scenario.xml").string();
    std::ofstream(scenario) << "<scenario/>";
    orvanet_test::PeerProcess peer(ORVANET_TEST_PEER, {"--scenario", scenario, "--address", "127.0.0.1",
                                                       "--base-port", std::to_string(peerBase)});
    // Waits until the peer is ready, as connect() below would otherwise race with its start.
    ASSERT_EQ(peer.waitFor("ready"), "ready");
    System system;
    // Address and control port are those of the peer, because connect() goes to what the system
    // announced.
    system.address = "127.0.0.1";
    system.ctrlPort = std::to_string(peerBase);
    client->answer(system);
    const std::vector<Event> added = Drain(queue);
    ASSERT_EQ(added.size(), 1u);
    const uint32_t id = NodeOf(added[0]);
    std::shared_ptr<ORVANetClientNode> node = client->getNode(id);
    ASSERT_EQ(node->connect(), 0) << peer.printed();
    // An idle node that falls silent at the same time, to show that one sweep treats the two
    // differently.
    const uint32_t other = Add("9399");

    for (int i = 0; i < 3; ++i)
        client->scan();
    const std::vector<Event> events = Drain(queue);
    EXPECT_EQ(events, (std::vector<Event>{NodeEvent(EVENT_GOV_NODE_TAINTED, id), NodeEvent(EVENT_GOV_NODE_REMOVED, other)}));
    // The connected node is marked and stays in the list, so its user can still find it by id and
    // disconnect it.
    EXPECT_TRUE(node->isRemoved());
    ASSERT_EQ(client->getNode(id), node);
    // Not counted any more, not tainted twice.
    client->scan();
    EXPECT_EQ(Drain(queue), std::vector<Event>{});

    // The disconnect's internal event reaches the base client's thread,
    // which does not run here: the test hands it on.
    node->disconnect();
    // An id that is not in the list removes nothing, and the answer is false because the marked
    // node is still there.
    EXPECT_EQ(client->disconnected(id + 100), false);
    EXPECT_TRUE(client->disconnected(id));
    EXPECT_EQ(Drain(queue), std::vector<Event>{NodeEvent(EVENT_GOV_NODE_REMOVED, id)});
    EXPECT_EQ(client->getNode(id), nullptr);
}

TEST_F(Sweep, ADisconnectOfANodeNotMarkedRemovesNothing)
{
    const uint32_t a = Add("9301");
    EXPECT_TRUE(client->disconnected(a));
    EXPECT_NE(client->getNode(a), nullptr);
    EXPECT_EQ(Drain(queue), std::vector<Event>{});
    client->getNode(a)->setRemoved(true);
    const uint32_t b = Add("9302");
    // A node marked removed is left: the answer is false while one is.
    EXPECT_FALSE(client->disconnected(b));
    EXPECT_NE(client->getNode(b), nullptr);
    // The mark by itself does not remove a node: it takes the call with the node's own id.
    EXPECT_TRUE(client->disconnected(a));
    EXPECT_EQ(Drain(queue), std::vector<Event>{NodeEvent(EVENT_GOV_NODE_REMOVED, a)});
}

TEST_F(Sweep, AClaimedNodeThatLeavesTheListLivesUntilItIsGivenBack)
{
    struct Case {
        const char* what;
        bool claimed;
        // How the node leaves the list, and what frees it once it is idle.
        std::function<void(SweepClient&, uint32_t)> leave;
        // Called twice for a claimed node. Before the unclaim it must free nothing; after it, it
        // must free the node and release the id.
        std::function<void(SweepClient&)> afterUnclaim;
    };
    const auto removed = [](SweepClient& c, uint32_t id) { ASSERT_TRUE(c.removeNode(id)); };
    // The path of a connected node that fell silent: marked first, then taken off the list by the
    // disconnect with its id.
    const auto marked = [](SweepClient& c, uint32_t id) {
        c.getNode(id)->setRemoved(true);
        c.disconnected(id);
    };
    const auto sweep = [](SweepClient& c) { c.scan(); };
    // 0xFFFF is in no list, so removeNode answers false. The call still frees nodes that have left
    // the list and have become idle since.
    const auto listChange = [](SweepClient& c) { EXPECT_FALSE(c.removeNode(0xFFFFu)); };
    const Case cases[] = {
        {"idle, removed", false, removed, sweep},
        {"claimed, removed, freed by the sweep", true, removed, sweep},
        {"claimed, removed, freed by a list change", true, removed, listChange},
        {"claimed, marked and disconnected, freed by the sweep", true, marked, sweep},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.what);
        Make(3, true);
        // Whether the id comes out of the pool again among the next ids.
        const auto handedOut = [this](uint32_t wanted) {
            // A released id must come up within 300 draws, and one that is still in use must not.
            for (int i = 0; i < 300; ++i)
                if (client->newNodeId() == wanted)
                    return true;
            return false;
        };
        // A weak pointer watches the node without keeping it alive. A shared pointer held here
        // would hide whether the client has let go of it.
        std::weak_ptr<ORVANetClientNode> watch = client->add(ORVANetClientNode::kStateFree, "10.0.0.2");
        const uint32_t id = watch.lock()->getNodeId();
        // The claim has to be taken before the node leaves the list, because claimNode gives null
        // for a node that is no longer listed.
        ORVANetClientNode* held = one.claimed ? client->claimNode(id) : nullptr;
        one.leave(*client, id);
        EXPECT_EQ(client->getNode(id), nullptr);
        EXPECT_EQ(client->claimNode(id), nullptr);
        if (!one.claimed) {
            EXPECT_TRUE(watch.expired());
            EXPECT_TRUE(handedOut(id));
            continue;
        }
        ASSERT_FALSE(watch.expired());
        EXPECT_EQ(held->getNodeId(), id);
        EXPECT_EQ(held->getAddress(), "10.0.0.2");
        // Its id stays taken while the holder may still use it.
        EXPECT_FALSE(handedOut(id));
        one.afterUnclaim(*client);
        EXPECT_FALSE(watch.expired()) << "still claimed";
        held->unclaim();
        one.afterUnclaim(*client);
        EXPECT_TRUE(watch.expired());
        EXPECT_TRUE(handedOut(id));
    }
}

// Two holders at once (the window thread and the GUI thread): the node is
// idle, and so may be freed, only when both have given their claims back.
TEST_F(Sweep, EachClaimIsGivenBackByItsOwnUnclaim)
{
    Make(3, true);
    std::weak_ptr<ORVANetClientNode> watch = client->add(ORVANetClientNode::kStateFree, "10.0.0.2");
    const uint32_t id = watch.lock()->getNodeId();
    // Both calls give the same node, which now counts two claims. The first unclaim brings it to
    // one and the scan after it must leave the node alone; the second brings it to none and the
    // next scan frees it.
    ORVANetClientNode* first = client->claimNode(id);
    ORVANetClientNode* second = client->claimNode(id);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(second, first);
    ASSERT_TRUE(client->removeNode(id));

    first->unclaim();
    client->scan();
    ASSERT_FALSE(watch.expired()) << "the second holder still reads it";
    EXPECT_FALSE(second->isIdle());
    EXPECT_EQ(second->getAddress(), "10.0.0.2");

    second->unclaim();
    client->scan();
    EXPECT_TRUE(watch.expired());

    // An unclaim of an idle node takes nothing from a later claim.
    std::weak_ptr<ORVANetClientNode> other = client->add(ORVANetClientNode::kStateFree, "10.0.0.3");
    // The number of claims must stop at zero. If it went to -1 here, the claim in the next line
    // would bring it back to 0, and the node would count as idle while it is in use.
    other.lock()->unclaim();
    ORVANetClientNode* held = client->claimNode(other.lock()->getNodeId());
    ASSERT_NE(held, nullptr);
    EXPECT_FALSE(held->isIdle());
    held->unclaim();
    EXPECT_TRUE(held->isIdle());
}

// ---------------------------------------------------------------- scans

class ScanClient : public SweepClient {
public:
    using SweepClient::SweepClient;
    using ORVANetClient::sendScanRequests;
};

// The text of the next scan request at the receiver; "" when none came.
std::string NextRequest(uni::UDPSocket& receiver)
{
    std::vector<uint8_t> buffer(8192);
    std::string sender;
    uint16_t port = 0;
    const int n = receiver.receiveFrom(buffer.data(), 8192, sender, port);
    // A datagram has 8 header bytes and a 4-byte length before the text, so fewer than 12 cannot
    // be a request. This also covers the negative result of a timeout. The type stands in bytes 2
    // and 3, low byte first.
    if (n < 12 || (buffer[2] | buffer[3] << 8) != discovery::SCAN_REQUEST)
        return "";
    const uint32_t size = orvanet_api::bytes::get32(buffer.data() + 8);
    // A length that reaches beyond the received bytes would add unused buffer content to the text.
    if (size + 12 > static_cast<uint32_t>(n))
        return "";
    return std::string(reinterpret_cast<const char*>(buffer.data()) + 12, size);
}

std::unique_ptr<uni::UDPSocket> Receiver(const std::string& address, uint32_t timeoutMs)
{
    auto socket = std::make_unique<uni::UDPSocket>(uni::Socket::kReceiveSide);
    socket->setLocalAddress(address, 9238);
    // Kept long where a request is expected, so that a slow machine does not fail the test, and
    // short where silence is expected, since the test sits out the whole time.
    socket->setReceiveTimeout(timeoutMs);
    EXPECT_EQ(socket->open(), 0) << address;
    return socket;
}

// The scan request from a local address with the default ports.
std::string Request(const std::string& address, const std::string& mask)
{
    // Compared as a whole, so the order of the elements, the empty sw-version and the lack of
    // white space all count.
    return "<?xml version=\"1.0\"?><Cmd><NetBase><cmd-version>65793</cmd-version><sw-version/><net-addr>" +
           address + "</net-addr><net-mask>" + mask + "</net-mask><port>9239</port></NetBase></Cmd>";
}

ORVANetClientConfig DefaultPorts(std::vector<IpAddressPair> addresses)
{
    ORVANetClientConfig config;
    config.addresses = std::move(addresses);
    config.remoteNodes = 3;
    return config;
}

TEST(DiscoveryScans, ABroadcastFromEveryLocalAddress)
{
    IN_NET_NAMESPACE([] {
        ASSERT_TRUE(uni::test::Ip("addr add 192.0.2.1/24 dev dummy0"));
        ASSERT_TRUE(uni::test::Ip("addr add 10.9.0.1/16 dev dummy0"));
        const auto first = Receiver("192.0.2.255", 10000);
        const auto second = Receiver("10.9.255.255", 10000);
        ScanClient client(DefaultPorts({Pair("192.0.2.1", "255.255.255.0"), Pair("10.9.0.1", "255.255.0.0")}));
        // A single call has to send from both configured addresses. The client is not started, so
        // no scan of its own adds further requests.
        client.sendScanRequests();
        const struct {
            uni::UDPSocket* receiver;
            const char* address;
            const char* mask;
        } cases[] = {{first.get(), "192.0.2.1", "255.255.255.0"}, {second.get(), "10.9.0.1", "255.255.0.0"}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.address);
            // Also shows that a request names the address and mask it was sent from, and not those
            // of the first configured address.
            EXPECT_EQ(NextRequest(*c.receiver), Request(c.address, c.mask));
        }
    });
}

TEST(DiscoveryScans, ALinkLocalAddressAsksTheLinkLocalNodesOnly)
{
    IN_NET_NAMESPACE([] {
        ASSERT_TRUE(uni::test::Ip("addr add 169.254.3.3/16 dev dummy0"));
        // Stands in for the other host: a request directed to it stays inside the namespace and
        // reaches the receiver bound to it.
        ASSERT_TRUE(uni::test::Ip("addr add 169.254.7.7/16 dev dummy0"));
        const auto broadcast = Receiver("169.254.255.255", 500);
        const auto directed = Receiver("169.254.7.7", 500);
        ScanClient client(DefaultPorts({Pair("169.254.3.3", "255.255.0.0")}));
        // No listed node: nothing at all.
        client.sendScanRequests();
        EXPECT_EQ(NextRequest(*broadcast), "");
        EXPECT_EQ(NextRequest(*directed), "");

        // A system announced at 169.254.7.7 (and another one elsewhere).
        System elsewhere;
        client.answer(elsewhere, discovery::ANNOUNCEMENT);
        System linkLocal;
        linkLocal.address = "169.254.7.7";
        linkLocal.mask = "255.255.0.0";
        linkLocal.clientAddress = "";
        client.answer(linkLocal, discovery::ANNOUNCEMENT);
        // The request is expected this time and is sent from another thread, so the short wait
        // could run out too early.
        directed->setReceiveTimeout(10000);
        client.sendScanRequests();
        EXPECT_EQ(NextRequest(*directed), Request("169.254.3.3", "255.255.0.0"));
        EXPECT_EQ(NextRequest(*broadcast), "");
    });
}

// ---------------------------------------------------------------- end to end

// The peer in a namespace of its own behind a veth pair, the client on the
// default ports in the test's namespace.
class DiscoveredPeerNamespace : public UniScratchTest {};

TEST_F(DiscoveredPeerNamespace, FoundOnTheDefaultPortsAndDroppedWhenItQuits)
{
    const std::string scenario = (temp / "peer.xml").string();
    std::ofstream(scenario) << "<scenario><answer><![CDATA[<Cmd><NetBase><cmd-version>65793</cmd-version>"
                               "<net-addr>192.0.2.2</net-addr><net-mask>255.255.255.0</net-mask>"
                               "<ctrl_port>9237</ctrl_port><data_port>9247</data_port></NetBase><Node>"
                               "<board_cnt>1</board_cnt><simulation>1</simulation></Node></Cmd>]]></answer>"
                               "<control command=\"0x31\">namespace-value</control></scenario>";
    IN_NET_NAMESPACE([&] {
        auto peer = std::make_unique<orvanet_test::PeerProcess>(
            "/usr/bin/unshare", orvanet_test::PeerNamespaceArgs({ORVANET_TEST_PEER, "--scenario", scenario,
                                                                 "--address", orvanet_test::kPeerAddress}));
        // The order matters. The peer's namespace must exist before it can be joined by process
        // id, the link must be in place before the peer is told to go on, and the peer must report
        // ready before the client starts looking for it.
        ASSERT_EQ(peer->waitFor(orvanet_test::kNamespaceUp), orvanet_test::kNamespaceUp);
        ASSERT_TRUE(orvanet_test::JoinPeerNamespace(peer->pid()));
        peer->say("go");
        ASSERT_EQ(peer->waitFor("ready"), "ready");

        // Declared before the client and so destroyed after it, as the client posts to it from its
        // own thread.
        uni::EventQueue queue;
        ORVANetClientConfig config = DefaultPorts({Pair(orvanet_test::kClientAddress, "255.255.255.0")});
        ORVANetClient client(config);
        client.attachEventQueue(&queue);
        ASSERT_EQ(client.start(), 0);
        // Nothing is sent by hand in this test: the client's own scan request has to reach the
        // peer and bring the answer back.
        const Event added = NextNodeEvent(queue);
        ASSERT_EQ(added.id, EVENT_GOV_NODE_ADDED);
        const std::shared_ptr<ORVANetClientNode> node = client.getNode(NodeOf(added));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->getAddress(), orvanet_test::kPeerAddress);
        EXPECT_EQ(node->getLocalAddress(), orvanet_test::kClientAddress);
        ASSERT_EQ(node->connect(), 0) << peer->printed();
        std::string value;
        EXPECT_EQ(node->GetParamStruct_str("BoardID0", "Range", value), 0);
        EXPECT_EQ(value, "namespace-value");

        // Ends the peer process. The client's scans then stay unanswered, and because the node is
        // still connected it is tainted first and removed only after disconnect().
        peer.reset();
        EXPECT_EQ(NextNodeEvent(queue), NodeEvent(EVENT_GOV_NODE_TAINTED, NodeOf(added)));
        node->disconnect();
        EXPECT_EQ(NextNodeEvent(queue), NodeEvent(EVENT_GOV_NODE_REMOVED, NodeOf(added)));
    });
}


class DiscoveredPeers : public Discovery {
protected:
    // A peer on the client's base port at address, answering scans with a
    // system of one simulated board.
    std::unique_ptr<orvanet_test::PeerProcess> StartPeer(const std::string& address, const std::string& extra,
                                                         const std::string& rules)
    {
        // The address is part of the file name, so two peers do not overwrite each other's
        // scenario. They share the base port as well and therefore need different addresses.
        const std::string path = (temp / ("peer-" + address + ".xml")).string();
        std::ofstream(path) << "<scenario><answer><![CDATA[<Cmd><NetBase><cmd-version>65793</cmd-version>"
                               "<sw-version>2.5.1</sw-version><net-addr>" << address << "</net-addr>"
                               "<net-mask>255.0.0.0</net-mask><ctrl_port>" << base << "</ctrl_port><data_port>"
                            << base + 10 << "</data_port><mode>0</mode></NetBase><Node><board_cnt>1</board_cnt>"
                               "<simulation>1</simulation><enc_cnt>0</enc_cnt><name>peer " << address
                            << "</name></Node>" << extra << "</Cmd>]]></answer>" << rules << "</scenario>";
        auto peer = std::make_unique<orvanet_test::PeerProcess>(
            ORVANET_TEST_PEER, std::vector<std::string>{"--scenario", path, "--address", address, "--base-port",
                                                        std::to_string(base)});
        // A failure is recorded but the peer is returned all the same, so the caller always gets
        // an object it can ask for its output.
        EXPECT_EQ(peer->waitFor("ready"), "ready");
        return peer;
    }
};

TEST_F(DiscoveredPeers, FoundConnectedCommandedAndDropped)
{
    auto freePeer = StartPeer("127.0.0.1", "",
                              "<control command=\"0x31\">peer-value</control>"
                              "<control command=\"0x13\" values=\"0 8 8388608 4096 0 0\"/>"
                              "<service command=\"0x11AA\" result=\"7\"/>");
    // The NetClient element in its answer makes this one count as held by another client.
    auto heldPeer = StartPeer("127.0.0.2",
                              "<NetClient><cmd-version>65536</cmd-version><net-addr>127.0.0.9</net-addr></NetClient>",
                              "");
    // Started after both peers are ready, so its first scan can already find them. keepNodes is
    // false because the end of the test depends on silent nodes being dropped.
    Start(3, false);
    std::shared_ptr<ORVANetClientNode> node;
    std::shared_ptr<ORVANetClientNode> held;
    // The two answers may come in either order, so the nodes are told apart by address. If one
    // does not come, the ASSERT on the event id ends the loop.
    while (!node || !held) {
        const Event event = NextNodeEvent(queue);
        ASSERT_EQ(event.id, EVENT_GOV_NODE_ADDED);
        std::shared_ptr<ORVANetClientNode> found = client->getNode(NodeOf(event));
        ASSERT_NE(found, nullptr);
        (found->getAddress() == "127.0.0.1" ? node : held) = found;
    }
    EXPECT_EQ(node->getState(), ORVANetClientNode::kStateFree);
    EXPECT_EQ(held->getState(), ORVANetClientNode::kStateOccupied);
    EXPECT_EQ(held->getHoldingClient().address, "127.0.0.9");
    EXPECT_EQ(node->getName(), "peer 127.0.0.1");
    EXPECT_TRUE(node->isSimulation());

    EXPECT_EQ(held->setIpConfig(0, "127.0.0.3", "255.0.0.0"), 700013);
    // 7 is the result the scenario sets for service 0x11AA: the peer's number comes back
    // unchanged, and no connection is needed for it.
    EXPECT_EQ(node->restartServer(), 7);
    ASSERT_EQ(node->connect(), 0) << freePeer->printed();
    std::string value;
    EXPECT_EQ(node->GetParamStruct_str("BoardID0", "Range", value), 0);
    EXPECT_EQ(value, "peer-value");

    // DATA from the peer: the node reports the samples available.
    ASSERT_EQ(node->SetParam_i32(0, 16, 0), 0);
    ASSERT_EQ(node->SetParam_i32(0, 4, 0), 0);
    // The data connection is opened by the peer, towards the client's data port at base + 10.
    freePeer->say("connect-data 127.0.0.1 " + std::to_string(base + 10) + " 65792");
    ASSERT_EQ(freePeer->waitFor("done connect-data"), "done connect-data");
    freePeer->say("stream 0 0 4096 4");
    ASSERT_EQ(freePeer->waitFor("done stream"), "done stream");
    int available = 0;
    // Polled, because the peer's "done" says that the data was sent, not that the client has
    // received it.
    EXPECT_TRUE(Eventually([&] { return node->GetParam_i32(0, 37, &available) == 0 && available == 2048; }))
        << available;

    // Both quit: the connected node is tainted until its disconnect, the
    // other one goes.
    const uint32_t nodeId = node->getNodeId(), heldId = held->getNodeId();
    freePeer.reset();
    heldPeer.reset();
    std::vector<Event> events;
    // Which of the two events comes first is not fixed, so both are collected and then searched
    // for. Events of other kinds are skipped, and a timeout ends the test.
    while (events.size() < 2) {
        const Event event = NextNodeEvent(queue);
        ASSERT_NE(event.id, kNoEvent);
        if (event.id == EVENT_GOV_NODE_TAINTED || event.id == EVENT_GOV_NODE_REMOVED)
            events.push_back(event);
    }
    EXPECT_NE(std::find(events.begin(), events.end(), NodeEvent(EVENT_GOV_NODE_TAINTED, nodeId)), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), NodeEvent(EVENT_GOV_NODE_REMOVED, heldId)), events.end());
    EXPECT_TRUE(node->isRemoved());
    node->disconnect();
    // The loop below skips events of other kinds. It also stops at kNoEvent, so a missing removal
    // shows as a failed comparison and not as an endless wait.
    Event removed;
    do
        removed = NextNodeEvent(queue);
    while (removed.id != kNoEvent && removed.id != EVENT_GOV_NODE_REMOVED);
    EXPECT_EQ(removed, NodeEvent(EVENT_GOV_NODE_REMOVED, nodeId));
    EXPECT_EQ(client->getNode(nodeId), nullptr);
}

} // namespace
