// Remote systems in the system model over the network client: test peers
// on loopback found by discovery, their node records made from what they
// announced, and the remote trees the model builds from them, with the
// peers' logs of what reached them.

#include "FakeNode.h"
#include "SystemModel.h"

#include "free_ports.h"
#include "orvanet_bytes.h"
#include "orvanet_client.h"
#include "peer_process.h"
#include "uni_event_queue.h"
#include "uni_log.h"
#include "uni_test_scratch.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using orvanet_api::ORVANetClientNode;
using v2e::SystemModel;
using Strings = std::vector<std::string>;

// Initialised with the program's static objects, before a test runs. The constant exists for the
// call's effect and is not read in the tests.
const bool kLogReady = uni::log::init();
// With SIGPIPE ignored, writing to a connection that a peer has closed returns an error instead of
// ending the test process.
const bool kNoSigpipe = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;

// A board's properties document as the peer's boards answer it, escaped
// for the scenario file.
std::string BoardDocument(int id, int slotNumber, const std::string& name)
{
    // The markup is escaped once, so parsing the scenario file gives the document back as plain
    // text. slotNumber counts from 1, unlike the announced positions: position 2 is written as
    // slot 3. The serial number follows the id, so board 1 gets 4101.
    return "&lt;Properties&gt;&lt;SystemInfo&gt;&lt;EnclosureInfo&gt;&lt;EnclosureID&gt;0&lt;/EnclosureID&gt;"
           "&lt;Name&gt;ORVAN-ENC-17&lt;/Name&gt;&lt;SerialNumber&gt;00001711&lt;/SerialNumber&gt;"
           "&lt;UserData&gt;0000&lt;/UserData&gt;&lt;UserSlotCnt&gt;8&lt;/UserSlotCnt&gt;"
           "&lt;SlotNoOffset&gt;1&lt;/SlotNoOffset&gt;&lt;EncType&gt;2&lt;/EncType&gt;&lt;EncVersion&gt;1&lt;/EncVersion&gt;"
           "&lt;/EnclosureInfo&gt;&lt;SlotNo&gt;" +
           std::to_string(slotNumber) + "&lt;/SlotNo&gt;&lt;BoardID&gt;" + std::to_string(id) +
           "&lt;/BoardID&gt;&lt;/SystemInfo&gt;&lt;BoardInfo&gt;&lt;BoardName&gt;" + name +
           "&lt;/BoardName&gt;&lt;SerialNumber&gt;" + std::to_string(4100 + id) +
           "&lt;/SerialNumber&gt;&lt;/BoardInfo&gt;&lt;/Properties&gt;";
}

// What discovery lists of a system, as the window turns it into its node
// record: the announced texts, each enclosure with its slots, and each
// board at its announced position.
ORVANNode RecordOf(ORVANetClientNode& node)
{
    // The record is cleared first, so fields that are not assigned below keep their cleared
    // values. No properties or firmware texts are filled in, which leaves the model with only what
    // was announced.
    ORVANNode record;
    record.clear();
    record.nodeId = node.getNodeId();
    record.nodeState = node.getState();
    record.occupied = node.getState() == ORVANetClientNode::kStateOccupied;
    record.simulation = node.isSimulation();
    record.name = node.getName();
    record.address = node.getAddress();
    record.netMask = node.getNetMask();
    record.syncState = static_cast<int32_t>(node.getSyncState());
    record.apiVersion = node.getApiVersion();
    record.driverVersion = node.getDriverVersion();
    record.serverVersion = node.getServerVersion();
    record.firmwareVersion = node.getFirmwareVersion();
    for (int e = 0; e < node.getEnclosureCount(); ++e) {
        NodeEnclosureInfo enclosure;
        enclosure.clear();
        enclosure.enclosureName = node.getEnclosureName(static_cast<uint32_t>(e));
        enclosure.serialNumber = node.getEnclosureSerial(static_cast<uint32_t>(e));
        enclosure.slotCount = static_cast<int32_t>(node.getEnclosureSlotCount(static_cast<uint32_t>(e)));
        // One entry per slot, occupied or not, lets the second loop place boards by slot index.
        // Entries that no board claims keep their cleared state and are later shown as "Empty".
        enclosure.boards.resize(static_cast<size_t>(enclosure.slotCount));
        record.enclosures.push_back(enclosure);
    }
    for (int b = 0; b < node.getBoardCount(); ++b) {
        const orvanet_api::ORVANetBoardInfo* board = node.getBoard(static_cast<uint32_t>(b));
        // The tests are ordered so that each one protects the next: the board pointer, then the
        // enclosure index, then the slot index within that enclosure. A board announced outside
        // the listed slots is left out of the record.
        if (!board || board->enclosureIndex >= record.enclosures.size() ||
            board->slotIndex >= record.enclosures[board->enclosureIndex].boards.size())
            continue;
        NodeBoardInfo& slot = record.enclosures[board->enclosureIndex].boards[board->slotIndex];
        // This is the board's place in the announcement, not its slot. Boards at positions 2 and 4
        // get the indices 0 and 1.
        slot.boardIndex = b;
        slot.boardName = board->boardName;
        slot.boardSerial = board->boardSerial;
    }
    return record;
}

Strings Captions(const ModelNode* parent)
{
    Strings captions;
    for (const ModelNode* child : parent->children)
        captions.push_back(child->text);
    return captions;
}

// A case starts its peers with StartPeer and then calls Discover once, which fills nodes and
// builds the model. Discover waits for as many nodes as there are peers, so a peer has to be
// started before it.
class ExplorerRemotePeers : public UniScratchTest {
protected:
    void SetUp() override
    {
        UniScratchTest::SetUp();
        base = orvanet_test::FreeBasePort();
        // Port 0 stands for no free base port found. Peers and client both use this number, so
        // nothing could meet without it.
        ASSERT_NE(base, 0u);
    }
    void TearDown() override
    {
        // The model goes first because it may still have one of the client's nodes chosen, then
        // the client, and the peers last, so that neither is left talking to a process that has
        // ended.
        model.reset();
        client.reset();
        peers.clear();
        UniScratchTest::TearDown();
    }

    // A peer at address on the client's base port whose answer announces
    // one enclosure of slotCount slots and the boards (position, name),
    // its control port at controlPort, held by another client when told.
    void StartPeer(const std::string& address, uint32_t controlPort, int slotCount,
                   const std::vector<std::pair<int, std::string>>& boards, bool held, const std::string& documents)
    {
        std::string boardList;
        // The position serves as the slot index and also gives the serial number: position 1
        // announces serial 4101. All boards belong to enclosure 0, the only one announced.
        for (const auto& [position, name] : boards)
            boardList += "<Board><board_name>" + name + "</board_name><board_serial>" + std::to_string(4100 + position) +
                         "</board_serial><slot_idx>" + std::to_string(position) + "</slot_idx><enc_idx>0</enc_idx>"
                         "</Board>";
        const std::string path = (temp / ("peer-" + address + ".xml")).string();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the peer is started on it. The answer sits in a CDATA section and can
        // use plain markup; the documents follow outside it, which is why they arrive escaped.
        std::ofstream(path) << "<scenario><answer><![CDATA[<Cmd><NetBase><cmd-version>65793</cmd-version>"
                               "<sw-version>2.5.1</sw-version><net-addr>" << address << "</net-addr>"
                               "<net-mask>255.0.0.0</net-mask><ctrl_port>" << controlPort << "</ctrl_port>"
                               "<data_port>" << base + 10 << "</data_port><mode>0</mode></NetBase><Node>"
                               "<board_cnt>" << boards.size() << "</board_cnt><simulation>1</simulation>"
                               "<enc_cnt>1</enc_cnt><name>Rack " << address << "</name><firmware>0100</firmware>"
                               "<api>2.5.1</api><driver>2.5.1</driver><BoardList>" << boardList
                            << "</BoardList><EnclosureList><Enclosure><enc_name>ORVAN-ENC-17</enc_name>"
                               "<enc_serial>S-" << address << "</enc_serial><slot_cnt>" << slotCount
                            << "</slot_cnt></Enclosure></EnclosureList></Node>"
                            << (held ? "<NetClient><net-addr>127.0.0.9</net-addr></NetClient>" : "")
                            << "</Cmd>]]></answer>" << documents << "</scenario>";
        auto peer = std::make_unique<orvanet_test::PeerProcess>(
            ORVANET_TEST_PEER, std::vector<std::string>{"--scenario", path, "--address", address, "--base-port",
                                                        std::to_string(base)});
        // Waiting for "ready" keeps discovery from starting before the peer can answer. A failure
        // here leaves only this function, and the peer is then not entered in the map.
        ASSERT_EQ(peer->waitFor("ready"), "ready");
        peers[address] = std::move(peer);
    }

    // Starts the client and waits until every peer is listed: node by
    // address.
    void Discover()
    {
        orvanet_api::ORVANetClientConfig config;
        config.basePort = static_cast<int>(base);
        config.addresses = {uni::ipv4::IpAddressPair("127.0.0.1", uni::ipv4::toAddress("255.0.0.0"))};
        config.remoteNodes = 3;
        config.keepNodes = true;
        client = std::make_unique<orvanet_api::ORVANetClient>(config);
        // The queue is attached before the start, so no node found early can be missed.
        client->attachEventQueue(&queue);
        ASSERT_EQ(client->start(), 0);
        // The map is keyed by address, so a node reported twice counts once and the loop ends only
        // when as many different addresses are known as peers were started.
        while (nodes.size() < peers.size()) {
            uint32_t id = 0, length = 0;
            ASSERT_GE(queue.wait(id, length, 20000), 0) << "not every peer was found";
            // The payload is read and the event finished before its id is looked at, so events of
            // other kinds are consumed as well. An empty payload skips the read.
            std::vector<uint8_t> payload(length);
            if (length)
                queue.read(payload.data(), length);
            queue.done();
            // An added node is announced with a payload of four bytes, its id. Anything else is
            // passed over and the wait goes on.
            if (id != orvanet_api::EVENT_GOV_NODE_ADDED || length != 4)
                continue;
            ORVANetClientNode* node = client->claimNode(orvanet_api::bytes::get32(payload.data()));
            ASSERT_NE(node, nullptr);
            nodes[node->getAddress()] = node;
        }
        model = std::make_unique<SystemModel>(false, std::make_shared<v2e_test::FakeLocalNode>());
    }

    uint32_t base = 0;
    std::map<std::string, std::unique_ptr<orvanet_test::PeerProcess>> peers;
    // Declared before the client, so it is destroyed after it; the client holds a pointer to this
    // queue while it runs.
    uni::EventQueue queue;
    std::unique_ptr<orvanet_api::ORVANetClient> client;
    std::map<std::string, ORVANetClientNode*> nodes;
    std::unique_ptr<SystemModel> model;
};

TEST_F(ExplorerRemotePeers, AFreePeerIsOpenedResetAndShownInItsSlots)
{
    // Positions count from 0 and the documents' slot numbers from 1, so 2 goes with 3 and 4 with
    // 5. The board index in the scenario matches the order of the announced list.
    StartPeer("127.0.0.1", base, 8, {{2, "ORVAN-AI-16"}, {4, "ORVAN-CAN-4"}}, false,
              "<board index=\"0\">" + BoardDocument(0, 3, "ORVAN-AI-16") + "</board><board index=\"1\">" +
                  BoardDocument(1, 5, "ORVAN-CAN-4") + "</board>");
    Discover();
    ORVANetClientNode* node = nodes.at("127.0.0.1");
    // The model is given the address of this record, so the record has to stay alive until
    // clearRemoteSystem at the end of the case.
    ORVANNode record = RecordOf(*node);
    ASSERT_EQ(model->selectNode(node, &record, 1), 0);
    EXPECT_TRUE(model->wrapper().isOpen());
    ASSERT_EQ(model->updateRemoteSystem(&record), 0);

    orvanet_test::PeerProcess& peer = *peers.at("127.0.0.1");
    // An empty string from waitFor means the word never came. Together the two checks show that
    // both commands reached the peer over the network.
    EXPECT_NE(peer.waitFor("word=1104"), "") << peer.printed();
    EXPECT_NE(peer.waitFor("word=1106"), "") << peer.printed();
    RootNode& root = model->remoteRoot();
    ASSERT_EQ(Captions(&root).size(), 3u) << testing::PrintToString(Captions(&root));
    EXPECT_EQ(Captions(&root)[0], "Node Name");
    EXPECT_EQ(Captions(&root)[1], "Node Info");
    EXPECT_EQ(root.getChild(1)->getChildCount(), 9);
    const auto* enclosure = dynamic_cast<const EnclosureNode*>(root.getChild(2));
    ASSERT_NE(enclosure, nullptr);
    const struct {
        int position;
        int id;
        const char* name;
    } boards[] = {{2, 0, "ORVAN-AI-16"}, {4, 1, "ORVAN-CAN-4"}};
    for (const auto& b : boards) {
        SCOPED_TRACE(b.name);
        // Children of the enclosure before firstSlotChild are not slots. A slot is therefore found
        // by adding its zero-based position to that offset.
        const auto* slot = dynamic_cast<const SlotNode*>(enclosure->getChild(enclosure->firstSlotChild + b.position));
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->nodeKind, NODE_BOARD_SLOT);
        EXPECT_EQ(slot->number, b.id);
        EXPECT_EQ(slot->systemKind, SYSTEM_REMOTE);
        ASSERT_FALSE(slot->lines.empty());
        // No firmware information was supplied for these boards, neither by the record nor by
        // their documents, so the warning is joined to the name.
        EXPECT_EQ(slot->lines[0], std::string(b.name) + "  [WARNING: Firmware Unknown.]");
    }
    EXPECT_EQ(model->clearRemoteSystem(), 0);
    node->disconnect();
}

TEST_F(ExplorerRemotePeers, HeldAndUnreachablePeersShowWhatTheyAnnounced)
{
    // Held by another client: never connected; not answering its control
    // port: the connect's result.
    StartPeer("127.0.0.2", base, 3, {{1, "ORVAN-CAN-4"}}, true, "");
    // This peer announces a control port seven above the base port it was started on. Discovery
    // still finds it, but connecting to the announced port fails.
    StartPeer("127.0.0.3", base + 7, 3, {{1, "ORVAN-CAN-4"}}, false, "");
    Discover();
    for (const char* address : {"127.0.0.2", "127.0.0.3"}) {
        SCOPED_TRACE(address);
        ORVANetClientNode* node = nodes.at(address);
        const bool held = std::string(address) == "127.0.0.2";
        EXPECT_EQ(node->getState(), held ? ORVANetClientNode::kStateOccupied : ORVANetClientNode::kStateFree);
        ORVANNode record = RecordOf(*node);
        // The held peer gives 0 because no connection is attempted, while the unreachable one
        // returns the failed connect's result. The wrapper is closed in both cases, so the return
        // value alone does not tell whether the node can be used.
        EXPECT_EQ(model->selectNode(node, &record, 1), held ? 0 : 700016);
        EXPECT_FALSE(model->wrapper().isOpen());
        ASSERT_EQ(model->updateRemoteSystem(&record), 0);

        const RootNode& root = model->remoteRoot();
        ASSERT_EQ(Captions(&root), (Strings{"Node Name", "Node Info", "Enclosure"}));
        const ModelNode* summary = root.getChild(2);
        EXPECT_EQ(summary->lines, Strings{"ORVAN-ENC-17"});
        // Child 0 is the serial number, so the child index equals the slot number shown. The board
        // announced at position 1 appears as "Slot 2".
        ASSERT_EQ(Captions(summary), (Strings{"SerialNumber", "Slot 1", "Slot 2", "Slot 3"}));
        EXPECT_EQ(summary->getChild(0)->lines, Strings{std::string("S-") + address});
        EXPECT_EQ(summary->getChild(1)->lines, Strings{"Empty"});
        EXPECT_EQ(summary->getChild(2)->lines, Strings{"ORVAN-CAN-4"});
        ASSERT_EQ(summary->getChild(2)->getChildCount(), 1);
        EXPECT_EQ(summary->getChild(2)->getChild(0)->lines, Strings{"4101"});
        EXPECT_EQ(summary->getChild(3)->lines, Strings{"Empty"});
        // Child 8 is the last of the nine info entries, the access state.
        EXPECT_EQ(root.getChild(1)->getChild(8)->lines, Strings{held ? "Occupied" : "Free"});
        EXPECT_EQ(model->clearRemoteSystem(), 0);
    }
    // Nothing reached the held system's control port.
    EXPECT_EQ(peers.at("127.0.0.2")->printed().find("rx control"), std::string::npos)
        << peers.at("127.0.0.2")->printed();
}

} // namespace
