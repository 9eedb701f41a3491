// Remote systems in the system model over a scripted remote node: binding,
// the version warnings, the tree built from the node record, the summary
// enclosures, and what is sent to free and occupied nodes.

#include "FakeNode.h"
#include "SystemModel.h"
#include "orvanet_client_node.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using v2e::SystemModel;
using v2e_test::FakeLocalNode;
using FakeRemoteNode = v2e_test::FakeNodeOver<orvanet_api::ORVANetClientNode>;
using Strings = std::vector<std::string>;

// An enclosure document complete enough for the model to build the enclosure from the record
// alone, without asking the node.
std::string EnclosureProperties()
{
    return "<Properties><EnclosureInfo><Name>ORVAN-ENC-17</Name><SerialNumber>00001711</SerialNumber>"
           "<UserData>0000</UserData><UserSlotCnt>8</UserSlotCnt><SlotNoOffset>1</SlotNoOffset>"
           "<EncType>2</EncType><EncVersion>1</EncVersion></EnclosureInfo></Properties>";
}

std::string BoardProperties(const std::string& name)
{
    return "<Properties><BoardInfo><BoardName>" + name + "</BoardName><SerialNumber>7</SerialNumber>"
           "</BoardInfo></Properties>";
}

// Holds a scripted node, a model and a matching node record. Each case, and each turn of a table
// loop, builds a new one, so that scripted answers, recorded calls and claims do not carry over.
struct Remote {
    Remote()
    {
        // The node has to be owned by a shared pointer, because the model takes a share of a node
        // it has chosen. The SelectNode case shows the difference with a node that nobody owns
        // this way.
        node = std::make_shared<FakeRemoteNode>(nullptr, 5u, 0u, 0u, false);
        node->address = "10.1.2.3";
        node->netMask = "255.255.0.0";
        model = std::make_unique<SystemModel>(false, std::make_shared<FakeLocalNode>());
        record.clear();
        // State 5 counts as reachable. With a state such as 0 or 1 the model shows a communication
        // problem in place of the node's name and info.
        record.nodeState = 5;
        record.name = "Rack";
        record.serverVersion = record.apiVersion = record.driverVersion = "2.5.1";
        record.firmwareVersion = "0100";
        record.address = "10.1.2.3";
        record.netMask = "255.255.0.0";
    }

    // One enclosure of eight slots with boards at positions 0 and 2.
    void FillRecord()
    {
        NodeEnclosureInfo enclosure;
        enclosure.enclosureIndex = 0;
        enclosure.slotCount = 8;
        enclosure.enclosureName = "ORVAN-ENC-17";
        enclosure.enclosureProperties = EnclosureProperties();
        enclosure.enclosureKey = "<KEY EncName='01001710'/>";
        // The size equals slotCount, so that each slot has an entry and positions 0 and 2 are
        // valid indices.
        enclosure.boards.resize(8);
        for (int position : {0, 2}) {
            NodeBoardInfo& board = enclosure.boards[static_cast<size_t>(position)];
            // Halving the position gives consecutive board indices: position 0 is board 0 and
            // position 2 is board 1. A mix-up of slot and board index would therefore show in the
            // tests.
            board.boardIndex = position / 2;
            board.boardName = "B" + std::to_string(position);
            board.boardProperties = BoardProperties(board.boardName);
            // Installed and latest version are the same, so the board's name is shown without a
            // firmware warning.
            board.firmware = "<FWCheck InstalledVersion='0100' LatestVersion='0100' FileName='f'/>";
        }
        record.enclosures.push_back(enclosure);
    }

    Strings Captions(const ModelNode* parent) const
    {
        Strings captions;
        for (const ModelNode* child : parent->children)
            captions.push_back(child->text);
        return captions;
    }

    // Declared before the model, so the node is destroyed after it.
    std::shared_ptr<FakeRemoteNode> node;
    std::unique_ptr<SystemModel> model;
    ORVANNode record;
};

TEST(ExplorerRemoteSystem, CompareVersionStrings)
{
    // Each version is compared with 2.5.48441.00, and the result tells where it stands relative to
    // that one: 1 for newer, -1 for older. Only the first two numbers decide, so 2.5.1 gives 0
    // although 1 is less than 48441. A version without a readable second number, such as "2" or
    // "2.x", counts as older.
    const struct {
        const char* version;
        int expected;
    } cases[] = {{"2.5.1", 0}, {"2.5", 0}, {"2.6", 1}, {"3.0.0", 1}, {"2.4.9", -1}, {"2", -1}, {"2.x", -1},
                 {"", -1}, {"1.9.9.9", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(SystemModel::compareVersionStrings("2.5.48441.00", c.version), c.expected) << c.version;
    // An unreadable first argument gives -1 as well, so -1 does not always mean that two readable
    // versions were compared.
    EXPECT_EQ(SystemModel::compareVersionStrings("x", "2.5"), -1);
}

TEST(ExplorerRemoteSystem, VersionWarnings)
{
    // The expected texts are exact, tabs and line breaks included. In the first row server and API
    // differ, which adds the mismatch warning before the one for the old API 2.4.1. In the third
    // row both are 2.4, so there is no mismatch, but all three versions are reported as old.
    const struct {
        const char* server;
        const char* api;
        const char* driver;
        const char* warnings;
        Strings lines;  // Server, Firmware, ORVAN API, ORVAN DRV
    } cases[] = {
        {"2.5.0", "2.4.1", "2.5.2",
         "\tWARNING: ORVANet Server and ORVAN Api version mismatch\n\tWARNING: ORVAN API version old: 2.4.1",
         {"2.5.0", "0100", "2.4.1\t[older software version]", "2.5.2"}},
        {"2.5.0", "2.5.0", "", "WARNING: ORVAN Driver version unknown",
         {"2.5.0", "0100", "2.5.0", "\t[unknown software version]"}},
        {"2.4", "2.4", "2.3",
         "WARNING: ORVANet Server version old: 2.4\n\tWARNING: ORVAN API version old: 2.4\n\t"
         "WARNING: ORVAN Driver version old: 2.3",
         {"2.4\t[older software version]", "0100", "2.4\t[older software version]", "2.3\t[older software version]"}},
        {"2.5.0", "2.5.0", "2.5.0", "", {"2.5.0", "0100", "2.5.0", "2.5.0"}},
    };
    for (const auto& c : cases) {
        Remote remote;
        remote.record.serverVersion = c.server;
        remote.record.apiVersion = c.api;
        remote.record.driverVersion = c.driver;
        // A separate root keeps the check to what this one call adds. Its result, 2, is the number
        // of nodes added: the name and the info.
        RootNode root(SYSTEM_REMOTE);
        EXPECT_EQ(remote.model->addNodeInfoNodes(&root, &remote.record), 2);
        ASSERT_EQ(remote.Captions(&root), (Strings{"Node Name", "Node Info"}));
        EXPECT_EQ(root.getChild(0)->nodeKind, NODE_NAME);
        EXPECT_EQ(root.getChild(0)->lines, Strings{"Rack"});
        const ModelNode* info = root.getChild(1);
        EXPECT_EQ(info->nodeKind, NODE_INFO);
        // A row without warnings expects no line at all, rather than a single blank one.
        EXPECT_EQ(info->lines, *c.warnings ? Strings{c.warnings} : Strings{}) << c.server << c.api << c.driver;
        ASSERT_EQ(remote.Captions(info), (Strings{"Server", "Firmware", "ORVAN API", "ORVAN DRV", "IP Version",
                                                  "IP Mode", "IP Address", "Net Mask", "Access State"}));
        // The first four info entries stand in the same order as the texts in the table, so one
        // index serves both.
        for (size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(info->getChild(static_cast<int>(i))->lines, Strings{c.lines[i]}) << i;
        EXPECT_EQ(info->getChild(4)->lines, Strings{"IPv4"});
        EXPECT_EQ(info->getChild(5)->lines, Strings{"Static"});
        EXPECT_EQ(info->getChild(6)->lines, Strings{"10.1.2.3"});
        EXPECT_EQ(info->getChild(8)->lines, Strings{"Free"});
        EXPECT_EQ(info->getChild(8)->systemKind, SYSTEM_REMOTE);
    }
}

TEST(ExplorerRemoteSystem, SelectNode)
{
    // A free node that connects: the wrapper opens on it, the caller's
    // claim ends with the connect, and the model shares the node's object
    // (no claim) while it is chosen.
    Remote remote;
    // The count is taken before the first choice and later compared with, so the test does not
    // depend on how many owners the set-up itself leaves.
    const long shares = remote.node.use_count();
    remote.node->claim();
    EXPECT_EQ(remote.model->selectNode(remote.node.get(), &remote.record, 1), 0);
    EXPECT_TRUE(remote.model->wrapper().isOpen());
    EXPECT_EQ(remote.model->selectedRemoteNode(), remote.node.get());
    EXPECT_EQ(remote.model->ipAddress(), "10.1.2.3");
    EXPECT_EQ(remote.model->netMask(), "255.255.0.0");
    EXPECT_EQ(remote.model->ipMode(), "Static");
    EXPECT_TRUE(remote.node->isIdle()) << "the sweep may mark the chosen node";
    EXPECT_GT(remote.node.use_count(), shares);
    // Asking the wrapper for a key shows where its calls go: the request turns up in the scripted
    // node's list, right after the connect.
    std::string key;
    remote.model->wrapper().getBoardKey(0, key);
    EXPECT_EQ(remote.node->calls, (Strings{"connect", "get BoardID0 key"}));

    // Back to the local node: the model lets go of the node.
    EXPECT_EQ(remote.model->selectNode(nullptr, nullptr, 0), 0);
    EXPECT_EQ(remote.model->selectedRemoteNode(), nullptr);
    EXPECT_TRUE(remote.model->wrapper().isOpen());
    EXPECT_EQ(remote.node.use_count(), shares);

    // An occupied node is never connected; the wrapper stays closed and
    // the claim stays the caller's.
    remote.node->calls.clear();
    remote.record.occupied = true;
    remote.node->claim();
    EXPECT_EQ(remote.model->selectNode(remote.node.get(), &remote.record, 1), 0);
    EXPECT_FALSE(remote.model->wrapper().isOpen());
    // A closed wrapper answers 5000 by itself. The empty call list below confirms that the request
    // did not reach the node.
    EXPECT_EQ(remote.model->wrapper().getBoardKey(0, key), 5000);
    EXPECT_EQ(remote.node->calls, Strings{});
    EXPECT_FALSE(remote.node->isIdle());
    // selectNode left the claim in place, so the test gives it back here and the next part starts
    // with an idle node.
    remote.node->unclaim();

    // A node that does not connect: its result, the claim still the
    // caller's, the object still shared.
    remote.record.occupied = false;
    // The scripted connect now fails with this number, and selectNode is expected to hand it on
    // unchanged.
    remote.node->answer("connect", 700002);
    remote.node->claim();
    EXPECT_EQ(remote.model->selectNode(remote.node.get(), &remote.record, 1), 700002);
    EXPECT_FALSE(remote.model->wrapper().isOpen());
    EXPECT_FALSE(remote.node->isIdle());
    EXPECT_GT(remote.node.use_count(), shares);
    remote.node->unclaim();

    // The stand-in node of the network client cannot be connected yet; no
    // shared pointer owns it, and the model takes no share of it.
    orvanet_api::ORVANetClientNode bare(nullptr, 9, 0, 0, false);
    // The failed node before this one was still shared, so this choice also has to release it,
    // even though the new connect fails too.
    EXPECT_EQ(remote.model->selectNode(&bare, &remote.record, 1), 700002);
    EXPECT_EQ(remote.node.use_count(), shares) << "a new choice lets go of the old one";
    EXPECT_EQ(remote.model->selectedRemoteNode(), &bare);
    EXPECT_TRUE(bare.isIdle());
    // The model holds a plain pointer to bare. Clearing the selection drops it before bare is
    // destroyed, which happens earlier than the model's own end.
    EXPECT_EQ(remote.model->clearRemoteSystem(), 0);
    EXPECT_EQ(remote.model->selectedRemoteNode(), nullptr);
    EXPECT_FALSE(remote.model->wrapper().isOpen());
}

TEST(ExplorerRemoteSystem, TreeFromTheRecord)
{
    Remote remote;
    remote.FillRecord();
    remote.record.simulation = true;
    // Only the board at position 2 loses its firmware text, so the loop below can compare a name
    // with the warning and one without it in the same tree.
    remote.record.enclosures[0].boards[2].firmware.clear();  // a simulated board's empty check
    ASSERT_EQ(remote.model->selectNode(remote.node.get(), &remote.record, 1), 0);
    ASSERT_EQ(remote.model->updateRemoteSystem(&remote.record), 0);
    EXPECT_EQ(remote.model->currentNodeRecord(), &remote.record);
    // The record was complete: nothing collected from the node.
    EXPECT_EQ(remote.node->calls, Strings{"connect"});

    RootNode& root = remote.model->remoteRoot();
    ASSERT_EQ(root.getChildCount(), 3);
    EXPECT_EQ(remote.Captions(&root)[0], "Node Name");
    EXPECT_EQ(remote.Captions(&root)[1], "Node Info");
    EXPECT_EQ(root.getChild(1)->getChildCount(), 9);
    const auto* enclosure = dynamic_cast<const EnclosureNode*>(root.getChild(2));
    ASSERT_NE(enclosure, nullptr);
    for (int position : {0, 2}) {
        // The position is added to firstSlotChild because the enclosure has other children ahead
        // of its slots.
        const auto* slot = dynamic_cast<const SlotNode*>(enclosure->getChild(enclosure->firstSlotChild + position));
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->nodeKind, NODE_BOARD_SLOT);
        // The slot's number is the board index, not the position: 0 for position 0 and 1 for
        // position 2.
        EXPECT_EQ(slot->number, position / 2);
        EXPECT_EQ(slot->systemKind, SYSTEM_REMOTE);
        EXPECT_EQ(slot->simulated, 1);
        ASSERT_FALSE(slot->lines.empty());
        const std::string suffix = position == 2 ? "  [WARNING: Firmware Unknown.]" : "";
        EXPECT_EQ(slot->nameSuffix, suffix) << position;
        EXPECT_EQ(slot->lines[0], "B" + std::to_string(position) + suffix);
    }
    // The caption row the model gave the root, then one row per board.
    EXPECT_EQ(root.boardTable.size(), 3u);

    // An enclosure index past the root's children.
    remote.model->clearRemoteSystem();
    remote.record.enclosures[0].enclosureIndex = 4;
    // The update reports an error of its own here instead of reading a child that does not exist.
    EXPECT_EQ(remote.model->updateRemoteSystem(&remote.record), 100010);
}

TEST(ExplorerRemoteSystem, SummaryEnclosuresWhenNothingIsKnown)
{
    Remote remote;
    // The first enclosure stays as default values, with no name, serial number or slots. It still
    // gets a node in the tree, so the second one keeps its place.
    remote.record.enclosures.resize(2);
    remote.record.enclosures[1].enclosureName = "Rack B";
    remote.record.enclosures[1].serialNumber = "S-B";
    remote.record.enclosures[1].slotCount = 3;
    remote.record.enclosures[1].boards.resize(3);
    // Index 1 in the record is the second slot, shown below as "Slot 2". Its neighbours are not
    // filled in and have to appear as "Empty".
    remote.record.enclosures[1].boards[1].boardIndex = 0;
    remote.record.enclosures[1].boards[1].boardName = "ORVAN-CAN-4";
    remote.record.enclosures[1].boards[1].boardSerial = "1234";
    // The node is not reachable for collecting.
    remote.node->connected = false;
    remote.node->answer("connect", 700002);
    ASSERT_EQ(remote.model->selectNode(remote.node.get(), &remote.record, 1), 700002);
    // Drops the connect made by selectNode, so the single one expected below is the update's own
    // attempt.
    remote.node->calls.clear();
    ASSERT_EQ(remote.model->updateRemoteSystem(&remote.record), 0);
    EXPECT_EQ(remote.node->calls, Strings{"connect"});

    RootNode& root = remote.model->remoteRoot();
    ASSERT_EQ(remote.Captions(&root), (Strings{"Node Name", "Node Info", "Enclosure", "Enclosure"}));
    // Child 3 follows the name, the info and the first enclosure. Its number, 1, is the
    // enclosure's index in the record and not its place in the root.
    const ModelNode* summary = root.getChild(3);
    EXPECT_EQ(summary->lines, Strings{"Rack B"});
    EXPECT_EQ(summary->number, 1);
    ASSERT_EQ(remote.Captions(summary), (Strings{"SerialNumber", "Slot 1", "Slot 2", "Slot 3"}));
    EXPECT_EQ(summary->getChild(0)->lines, Strings{"S-B"});
    EXPECT_EQ(summary->getChild(1)->lines, Strings{"Empty"});
    EXPECT_EQ(summary->getChild(2)->lines, Strings{"ORVAN-CAN-4"});
    ASSERT_EQ(summary->getChild(2)->getChildCount(), 1);
    EXPECT_EQ(summary->getChild(2)->getChild(0)->text, "SerialNumber");
    EXPECT_EQ(summary->getChild(2)->getChild(0)->lines, Strings{"1234"});
    EXPECT_EQ(summary->getChild(3)->lines, Strings{"Empty"});
    EXPECT_EQ(summary->getChild(3)->nodeKind, NODE_SUMMARY_SLOT);
    // Summary slots are numbered from 1, in line with their captions.
    EXPECT_EQ(summary->getChild(3)->number, 3);
}

TEST(ExplorerRemoteSystem, FreeNodesAreOpenedAndResetOccupiedOnesNeverTouched)
{
    for (bool occupied : {false, true}) {
        Remote remote;
        remote.record.occupied = occupied;
        remote.record.enclosures.resize(1);
        // Because of this flag the free node is connected a second time during the update, which
        // is why the expected list begins with "connect" although selectNode has already made one.
        remote.node->connected = false;
        ASSERT_EQ(remote.model->selectNode(remote.node.get(), &remote.record, 1), 0);
        // Cleared so that the comparison holds only what the update sends. For the occupied node
        // the list has to stay empty.
        remote.node->calls.clear();
        ASSERT_EQ(remote.model->updateRemoteSystem(&remote.record), 0);
        // The scripted node announces no board documents, so collecting ends
        // after the two commands.
        EXPECT_EQ(remote.node->calls, occupied ? Strings{} : (Strings{"connect", "i32 0 1104", "i32 0 1106"}));
        const RootNode& root = remote.model->remoteRoot();
        // Name, info and one summary enclosure: the tree has the same shape whether or not the
        // node could be asked.
        ASSERT_EQ(root.getChildCount(), 3);
        EXPECT_EQ(root.getChild(1)->getChild(8)->lines, Strings{occupied ? "Occupied" : "Free"});
    }
}

TEST(ExplorerRemoteSystem, CommunicationProblem)
{
    Remote remote;
    // The record's state alone decides here. The node itself connects without trouble, yet the
    // update sends it nothing.
    remote.record.nodeState = 1;
    remote.record.enclosures.resize(1);
    remote.record.enclosures[0].enclosureName = "Rack";
    ASSERT_EQ(remote.model->selectNode(remote.node.get(), &remote.record, 1), 0);
    remote.node->calls.clear();
    ASSERT_EQ(remote.model->updateRemoteSystem(&remote.record), 0);
    EXPECT_EQ(remote.node->calls, Strings{});
    RootNode& root = remote.model->remoteRoot();
    // The problem node takes the place of both "Node Name" and "Node Info", so the enclosure moves
    // up to index 1.
    ASSERT_EQ(remote.Captions(&root), (Strings{"Communication problem", "Enclosure"}));
    const ModelNode* problem = root.getChild(0);
    EXPECT_EQ(problem->lines, Strings{"possible IP mismatch or firewall restrictions"});
    ASSERT_EQ(problem->getChildCount(), 5);
    EXPECT_EQ(problem->getChild(0)->text, "ORVANet IP address");
    EXPECT_EQ(problem->getChild(0)->lines, Strings{"\t10.1.2.3"});
    EXPECT_EQ(problem->getChild(1)->lines, Strings{"\t255.255.0.0"});
    EXPECT_EQ(problem->getChild(4)->lines, Strings{});
    EXPECT_EQ(root.getChild(1)->lines, Strings{"Rack"});

    // Reachable states add nothing; without a selected node the record's
    // addresses are shown and nothing is read through a missing node.
    for (int32_t state : {3, 5}) {
        remote.record.nodeState = state;
        // A fresh root for each state shows that the call returns false and also leaves the tree
        // untouched.
        RootNode other(SYSTEM_REMOTE);
        EXPECT_FALSE(remote.model->addCommunicationProblemNodes(&remote.record, &other));
        EXPECT_EQ(other.getChildCount(), 0);
    }
    remote.model->clearRemoteSystem();
    // The loop above left the record in state 5, which adds nothing, so the state has to be set
    // back before the problem node can appear.
    remote.record.nodeState = 0;
    // Differs from the address set up for the scripted node, so the check can tell that the text
    // came from the record.
    remote.record.address = "10.9.9.9";
    RootNode unselected(SYSTEM_REMOTE);
    EXPECT_TRUE(remote.model->addCommunicationProblemNodes(&remote.record, &unselected));
    ASSERT_EQ(unselected.getChildCount(), 1);
    EXPECT_EQ(unselected.getChild(0)->getChild(0)->lines, Strings{"\t10.9.9.9"});
    // Without a selected node there is no value for this entry, and only the leading tab remains.
    EXPECT_EQ(unselected.getChild(0)->getChild(2)->lines, Strings{"\t"});
    EXPECT_EQ(unselected.getChild(0)->nodeKind, NODE_DIAGNOSIS);
}

} // namespace

namespace {

// The node's network settings as the remote settings dialog reads them:
// from whichever node the wrapper works with, the mode from the DHCP flag
// of the node's announcement.
TEST(ExplorerRemoteSystem, NodeNetworkSettings)
{
    struct Case {
        const char* name;
        int32_t dhcp;
        bool remote;
        const char* address;
        const char* mask;
        const char* mode;
    } const cases[] = {
        {"static remote node", 0, true, "10.1.2.3", "255.255.0.0", "Static"},
        {"remote node on DHCP", 1, true, "192.0.2.44", "255.255.255.0", "DHCP"},
        {"local node: no DHCP flag", 0, false, "127.0.0.1", "255.0.0.0", "Static"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Remote remote;
        // The remote and the local node get the same address and mask, so the expectations below
        // hold for whichever one the row binds.
        remote.node->address = c.address;
        remote.node->netMask = c.mask;
        orvanet_api::ORVANetNodeAnnouncement announcement;
        announcement.dhcp = c.dhcp;
        remote.node->setAnnouncement(announcement);
        // Created for every row and held by the test, so that its address can still be changed
        // after the wrapper has been bound to it.
        auto local = std::make_shared<FakeLocalNode>();
        local->address = c.address;
        local->netMask = c.mask;
        // The assertion can stand without braces in front of the else: the gtest macro is written
        // so that this else still belongs to the outer if.
        if (c.remote)
            ASSERT_EQ(remote.model->selectNode(remote.node.get(), &remote.record, 1), 0);
        else
            remote.model->wrapper().bindNode(local);
        EXPECT_EQ(remote.model->getNodeAddress(), c.address);
        EXPECT_EQ(remote.model->getNodeNetMask(), c.mask);
        EXPECT_EQ(remote.model->getNodeIpMode(), c.mode);
        EXPECT_EQ(remote.model->getNodeIpVersion(), "IPv4");
        // What the node reports now, not what it reported when selected.
        remote.node->address = "10.9.9.9";
        // Both addresses change, whichever node is bound. A model that kept the address from the
        // time of binding would still return the old one.
        local->address = "10.9.9.9";
        EXPECT_EQ(remote.model->getNodeAddress(), "10.9.9.9");
    }
}

} // namespace
