// Remote systems in the main window's node list over the built device API
// (the demo configuration): entries made from the network client's node
// events, the choice of a remote system with its tree and menus, removal,
// sync states, the node actions of the remote tree and a burst of events.
// The client is the package's own with a node list the test fills; the test
// peer on loopback plays the remote system and prints what it received.

#include "MainWindow.h"

#include "NodeListDelegate.h"
#include "ServiceFixture.h"
#include "SystemModel.h"
#include "dialog_watcher.h"
#include "menu_probe.h"
#include "paint_recorder.h"
#include "peer_process.h"
#include "seeded_net_client.h"
#include "started_window.h"
#include "ui_MainWindow.h"
#include "window_scratch.h"

#include <QAccessible>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <sys/types.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using orvanet_api::ORVANetClientNode;
using NodePtr = std::shared_ptr<ORVANetClientNode>;

// The initializer runs before any test does. With SIGPIPE ignored, a write to a connection whose
// other end has gone returns an error; by default the signal would end the whole test program, and
// these tests stop and kill their peers.
const bool kNoSigpipe = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;

// Notes the node actions' dialogs instead of opening them.
class RecordingTools : public CHwTools {
public:
    // The note keeps the name the window handed over, so "name rack-a" proves both that the name
    // dialog was asked for and which name it would have shown.
    std::string askNodeName(QWidget*, ModelNode*, v2e::SystemModel*, const std::string& current) override
    {
        asked.push_back("name " + current);
        return rename.empty() ? current : rename;
    }
    // Answers false every time, so a test learns that the settings were asked for and nothing is
    // changed by them.
    bool showRemoteSettingsDialog(QWidget*, ModelNode*, v2e::SystemModel*) override
    {
        asked.push_back("settings");
        return false;
    }
    std::vector<std::string> asked;
    // The name the name dialog answers; empty keeps the current one.
    std::string rename;
};

// A board's properties document as a remote system answers it (slot 3 of
// its enclosure), escaped for a scenario file.
std::string ScenarioBoard(int index, const std::string& name)
{
    // The document must be escaped: as plain tags it would become child elements of the board
    // element instead of its text. The index sets four places: index 0 gives slot 3, BoardID 0 and
    // serial 4100, index 1 gives slot 4, BoardID 1 and serial 4101.
    return "<board index=\"" + std::to_string(index) +
           "\">&lt;Properties&gt;&lt;SystemInfo&gt;&lt;EnclosureInfo&gt;&lt;EnclosureID&gt;0&lt;/EnclosureID&gt;"
           "&lt;Name&gt;ORVAN-ENC-6&lt;/Name&gt;&lt;SerialNumber&gt;00000611&lt;/SerialNumber&gt;"
           "&lt;UserData&gt;0000&lt;/UserData&gt;&lt;UserSlotCnt&gt;6&lt;/UserSlotCnt&gt;"
           "&lt;SlotNoOffset&gt;1&lt;/SlotNoOffset&gt;&lt;EncType&gt;2&lt;/EncType&gt;&lt;EncVersion&gt;1&lt;/EncVersion&gt;"
           "&lt;/EnclosureInfo&gt;&lt;SlotNo&gt;" +
           std::to_string(3 + index) + "&lt;/SlotNo&gt;&lt;BoardID&gt;" + std::to_string(index) +
           "&lt;/BoardID&gt;&lt;/SystemInfo&gt;&lt;BoardInfo&gt;&lt;BoardName&gt;" + name +
           "&lt;/BoardName&gt;&lt;SerialNumber&gt;" + std::to_string(4100 + index) +
           "&lt;/SerialNumber&gt;&lt;/BoardInfo&gt;&lt;/Properties&gt;</board>";
}

class RemoteEntries : public WindowScratchTest {
protected:
    void SetUp() override
    {
        WindowScratchTest::SetUp();
        UseDemoSystem(VTPXI_API_LIBRARY, ORVAN_DEMO_CONFIG);
        // The factory fills the client pointer while the window is being made. The callback puts
        // in the recording tools and the menu runner, so that no action of a test opens a real
        // node dialog or a blocking menu. The raw pointer to the tools is taken before the move,
        // because the unique_ptr is empty afterwards.
        window = StartWindow(SeededClientAdapter::factory(client), [this](MainWindow& made) {
            auto recording = std::make_unique<RecordingTools>();
            tools = recording.get();
            made.setTools(std::move(recording));
            made.setMenuRunner(probe.runner());
        });
        // A fatal failure in SetUp makes the test framework skip the test body, which is why the
        // tests use the window, the client and the list without checking them.
        ASSERT_NE(window, nullptr);
        ASSERT_NE(client, nullptr);
        ui = window->form();
        list = ui->m_nodelist;
    }
    void TearDown() override
    {
        // The window goes first, while the peer can still take the end of its connection. It also
        // has to go before the members are destroyed: the probe is declared last and so destroyed
        // first, and the window holds a menu runner taken from it.
        window.reset();
        peer.reset();
        WindowScratchTest::TearDown();
    }

    // The test peer on loopback, answering every control command with 0,
    // with the scenario's further rules (board documents, for one).
    uint32_t startPeer(const std::string& rules = "")
    {
        // The port is returned because the seed of a node needs it: a node announced with this
        // port sends its commands to this peer.
        const uint32_t port = orvanet_test::FreeBasePort();
        const std::string scenario = (root / "peer.xml").string();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and is complete when the peer process opens it.
        std::ofstream(scenario) << "<scenario><discovery mode=\"silent\"/>" << rules << "</scenario>";
        peer = std::make_unique<orvanet_test::PeerProcess>(
            ORVANET_TEST_PEER,
            std::vector<std::string>{"--scenario", scenario, "--address", "127.0.0.1", "--base-port", std::to_string(port)});
        // Without this wait a click could try to connect before the peer listens.
        EXPECT_EQ(peer->waitFor("ready"), "ready") << peer->printed();
        return port;
    }

    // Puts a node into the client's list and queues an event for it. The window has not handled
    // the event on return, so follow with waitForEntries or another wait. In the seeds, 5 is the
    // state of a free node, 3 of an occupied one, and 1 of a node that is announced but not yet
    // usable. The returned pointer shares ownership of the node with the client.
    NodePtr announce(const SeededClient::Seed& seed, uint32_t event = orvanet_api::EVENT_GOV_NODE_ADDED)
    {
        NodePtr node = client->seed(seed);
        client->announce(event, *node);
        return node;
    }
    // The count includes the entry of the local system: one remote node means 2. The wait runs the
    // event loop, which is what lets the window handle the queued node events; it gives up with
    // false after 20 seconds.
    bool waitForEntries(int count)
    {
        return QTest::qWaitFor([&] { return list->count() == count; }, 20000);
    }
    // Looks the entry up by node id, since rows shift when other entries go. An entry may have no
    // record, hence the null check. Returns null when the node has no entry.
    QListWidgetItem* entryOf(ORVANetClientNode& node) const
    {
        for (int i = 0; i < list->count(); ++i) {
            const auto* record = list->item(i)->data(Qt::UserRole).value<ORVANNode*>();
            if (record && record->nodeId == node.getNodeId())
                return list->item(i);
        }
        return nullptr;
    }
    // Setting the current row does not emit clicked, so the signal is sent by hand after it, in
    // the order of a real mouse click. The tests read the tree directly after this call, so they
    // rely on the choice being complete when the emit returns.
    void click(int row)
    {
        list->setCurrentRow(row);
        emit list->clicked(list->model()->index(row, 0));
    }
    // The node must have its entry already; wait for it before the click.
    void click(ORVANetClientNode& node) { click(list->row(entryOf(node))); }

    // The texts of the hardware view's rows, depth first, with whether each
    // is expanded ("+").
    std::vector<std::string> shownTree() const
    {
        std::vector<std::string> rows;
        const QAbstractItemModel* model = ui->m_Tree_HardwareView->model();
        // A std::function, because the lambda calls itself and needs a name with a complete type
        // for that.
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
            for (int r = 0; r < model->rowCount(parent); ++r) {
                const QModelIndex index = model->index(r, 0, parent);
                rows.push_back((ui->m_Tree_HardwareView->isExpanded(index) ? "+" : "") +
                               index.data().toString().toStdString());
                walk(index);
            }
        };
        walk(QModelIndex());
        return rows;
    }
    // True if a row starts with the given text; rfind with position 0 compares at the start alone.
    // The "+" counts as part of the row: looking for "Enclosure" does not find an expanded one.
    static bool has(const std::vector<std::string>& rows, const std::string& begin)
    {
        for (const std::string& row : rows)
            if (row.rfind(begin, 0) == 0)
                return true;
        return false;
    }
    // The control commands the peer received: their "cmd=0x...." texts.
    std::vector<std::string> peerCommands() const
    {
        std::vector<std::string> commands;
        const std::string& printed = peer->printed();
        // In "rx control cmd=0x0011" the text "rx control " is 11 characters long and "cmd=0x0011"
        // is 10, which gives the offset and the length of the cut. The order of the result is the
        // order in which the peer printed the commands. Wait for a later command first, so that
        // the earlier ones are in the text.
        for (size_t at = printed.find("rx control cmd="); at != std::string::npos;
             at = printed.find("rx control cmd=", at + 1))
            commands.push_back(printed.substr(at + 11, 10));
        return commands;
    }

    // Set by the factory while the window starts; not owned by the fixture.
    SeededClient* client = nullptr;
    // Owned by the window since setTools, so it must not be used after the window is reset.
    RecordingTools* tools = nullptr;
    std::unique_ptr<MainWindow> window;
    // Belongs to the window, as does the list below; both end with it.
    const Ui_MainWindow* ui = nullptr;
    QListWidget* list = nullptr;
    // Empty in tests that send no commands.
    std::unique_ptr<orvanet_test::PeerProcess> peer;
    MenuProbe probe;
};

TEST_F(RemoteEntries, EachAnnouncedNodeGetsAnEntryWithItsTexts)
{
    struct Case {
        const char* what;
        SeededClient::Seed seed;
        std::string display;
        std::string status;
        std::string address;
        // The value kept under NODE_LIST_LINE2_COLOUR: the free nodes below have 2, the one with a
        // communication problem has 7.
        int colour;
    };
    // The last case shows that the state outranks the enclosure: the seed names one, yet the
    // status is the problem text. The simulated case differs from the first in its address line
    // alone, which ends in "[SIM]".
    const Case cases[] = {
        {"free, one enclosure", {"rack-a", 5, false, "ORVAN-ENC-6"}, "rack-a", "ORVAN-ENC-6", "IP:\t127.0.0.1", 2},
        {"simulated", {"sim-b", 5, true, "ORVAN-ENC-6"}, "sim-b", "ORVAN-ENC-6", "IP:\t127.0.0.1[SIM]", 2},
        // A remote node without a name calls itself "[RemoteNode]"; the
        // status falls back to the name.
        {"no enclosure, no name", {"", 5, false, ""}, "[RemoteNode]", "[RemoteNode]", "IP:\t127.0.0.1", 2},
        {"announced only", {"far", 1, false, "ORVAN-ENC-6"}, "far", "Communication problem", "IP:\t127.0.0.1", 7},
    };
    // The local system's entry is counted from the start. The entries of earlier cases stay, so
    // the first case waits for 2 and the last for 5.
    int count = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const NodePtr node = announce(c.seed);
        ASSERT_TRUE(waitForEntries(++count));
        const QListWidgetItem* entry = entryOf(*node);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->data(Qt::DisplayRole).toString().toStdString(), c.display);
        EXPECT_EQ(entry->data(NODE_LIST_LINE2).toString().toStdString(), c.status);
        EXPECT_EQ(entry->data(NODE_LIST_LINE3).toString().toStdString(), c.address);
        // No entry has been clicked, so a new one must not take the selection by itself.
        EXPECT_EQ(entry->data(NODE_LIST_SELECTION).toString(), "unselected");
        EXPECT_EQ(entry->data(NODE_LIST_LINE2_COLOUR).toInt(), c.colour);
        EXPECT_EQ(entry->data(Qt::UserRole).value<ORVANNode*>()->nodeId, node->getNodeId());
    }
    // The local entry stays first.
    EXPECT_EQ(list->item(0)->text(), "Local System");
}

// As a person and a screen reader meet the list: each entry's picture, as
// the list's delegate paints it where the list lays the entry out, ends
// before the entry's text; each entry reads its title, status and address.
TEST_F(RemoteEntries, EachEntryShowsItsPictureBesideItsTextAndReadsAllItsLines)
{
    // One simulated node and one with a communication problem, so that different status and
    // address texts meet the same layout.
    announce({"rack-a", 5, true, "ORVAN-ENC-6"});
    announce({"far", 1, false, "ORVAN-ENC-6"});
    ASSERT_TRUE(waitForEntries(3));
    // The list is laid out when the window is shown; the rectangles asked for below depend on
    // that.
    window->show();
    for (int row = 0; row < list->count(); ++row) {
        SCOPED_TRACE(list->item(row)->text().toStdString());
        const QModelIndex index = list->model()->index(row, 0);
        const QRect rect = list->visualRect(index);
        // As large as the viewport, because the delegate paints at the entry's position in the
        // list and not at the origin.
        PaintRecorder recorder(list->viewport()->size());
        QPainter painter(&recorder);
        // Built by hand with the two values the view would supply for the layout, the rectangle
        // and the font; the delegate has to take the rest from the index.
        QStyleOptionViewItem option;
        option.rect = rect;
        option.font = list->font();
        list->itemDelegateForIndex(index)->paint(&painter, option, index);
        // The painter is ended before the recorder is read, so that the recording is complete.
        painter.end();
        // Fatal, because front() below needs a picture, and with more than one it would not be
        // clear which to compare with the text.
        ASSERT_EQ(recorder.pictures().size(), 1u);
        const QRectF picture = recorder.pictures().front();
        EXPECT_GT(picture.width(), 0);
        // The right edge of the picture may touch the text but not pass it. The failure message
        // subtracts the entry's left edge, so its numbers count from the start of the entry.
        EXPECT_LE(picture.left() + picture.width(), recorder.textLeft())
            << "picture to " << picture.left() + picture.width() - rect.left() << ", text from "
            << recorder.textLeft() - rect.left();
    }

    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(face, nullptr);
    QStringList read;
    // The list can have accessible children other than its entries, so the role decides what is
    // read. The order of the children gives the order of the joined text.
    for (int i = 0; i < face->childCount(); ++i) {
        QAccessibleInterface* child = face->child(i);
        if (child && child->role() == QAccessible::ListItem)
            read << child->text(QAccessible::Name);
    }
    // The local status line comes from the entry itself, so the test does not depend on what the
    // demo system reports. In the spoken address a space stands where the entry's data has a tab.
    const QString local = "Local System, " + list->item(0)->data(NODE_LIST_LINE2).toString();
    EXPECT_EQ(read.join(" | ").toStdString(),
              QStringList({local, "rack-a, ORVAN-ENC-6, IP: 127.0.0.1[SIM]", "far, Communication problem, IP: 127.0.0.1"})
                  .join(" | ")
                  .toStdString());
}

TEST_F(RemoteEntries, ANodeAnnouncedTwiceIsRefreshedInPlace)
{
    // The first event is the discovery and the second, below, the addition; both concern the same
    // node id and must lead to the same entry.
    const NodePtr node = announce({"early", 1, false, "ORVAN-ENC-6"}, orvanet_api::EVENT_GOV_NODE_DISCOVERED);
    ASSERT_TRUE(waitForEntries(2));
    // Changing the node alone tells the window nothing; the announcement after it makes the window
    // look again.
    node->setAnnouncedName("late");
    node->setState(ORVANetClientNode::kStateFree);
    client->announce(orvanet_api::EVENT_GOV_NODE_ADDED, *node);
    // Waits for the text, because the number of entries is 2 before and after and could not show
    // that the event was handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->item(1)->text() == "late"; }, 20000));
    EXPECT_EQ(list->count(), 2);
    const auto* record = list->item(1)->data(Qt::UserRole).value<ORVANNode*>();
    EXPECT_EQ(record->name, "late");
    EXPECT_EQ(record->nodeState, ORVANetClientNode::kStateFree);
    // With state 1 the status line was a problem text; after the change to free it must name the
    // enclosure, so the status is worked out again and not just the title.
    EXPECT_EQ(list->item(1)->data(NODE_LIST_LINE2).toString(), "ORVAN-ENC-6");
}

TEST_F(RemoteEntries, ARunOfAnnouncementsEndsWithTheLastOneOfEachNode)
{
    const NodePtr first = announce({"a0", 5, false, "ORVAN-ENC-6"});
    const NodePtr second = announce({"b0", 5, false, ""});
    ASSERT_TRUE(waitForEntries(3));
    // All queued before the window handles any of them: refreshes, a node
    // that joins in the middle, one that goes in the middle.
    NodePtr third;
    NodePtr fourth;
    // No event loop runs inside this loop, so the events pile up in the queue. Node "a" is
    // announced 50 more times, "b" 24 times before it is dropped at i = 25, "c" from i = 10 to 50
    // and "d" once at i = 11.
    for (int i = 1; i <= 50; ++i) {
        first->setAnnouncedName("a" + std::to_string(i));
        client->announce(orvanet_api::EVENT_GOV_NODE_ADDED, *first);
        if (i == 10)
            third = client->seed({"c", 1, false, ""});
        if (third) {
            // State 1 up to i = 39 and state 5 from i = 40: an entry built from an early
            // announcement would show the wrong status.
            third->setState(i < 40 ? ORVANetClientNode::kStateNew : ORVANetClientNode::kStateFree);
            client->announce(orvanet_api::EVENT_GOV_NODE_ADDED, *third);
        }
        // Announced once, after the first announcement of "c": its entry
        // comes after that one's.
        if (i == 11)
            fourth = announce({"d", 5, false, ""});
        if (i < 25)
            client->announce(orvanet_api::EVENT_GOV_NODE_ADDED, *second);
        else if (i == 25)
            client->drop(*second);
    }
    // Four entries are the local system, "a50", "c" and "d". The text is part of the condition
    // because the count alone could be right while refreshes are still waiting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() == 4 && list->item(1)->text() == "a50"; }, 20000))
        << list->count();
    // Whatever came in between is handled by now.
    QTest::qWait(200);
    // Checked again after the pause: an event handled late must not have brought "b" back or added
    // a second entry for another node.
    ASSERT_EQ(list->count(), 4);
    // "b" had an entry before the burst and refreshes queued ahead of its removal; none of them
    // may leave an entry behind.
    EXPECT_EQ(entryOf(*second), nullptr);
    EXPECT_EQ(list->item(1)->text(), "a50");
    EXPECT_EQ(list->item(1)->data(Qt::UserRole).value<ORVANNode*>()->name, "a50");
    EXPECT_EQ(list->item(2)->text(), "c");
    // The node has no enclosure, so a free state shows its name as the status, while state 1 would
    // show the problem text.
    EXPECT_EQ(list->item(2)->data(NODE_LIST_LINE2).toString(), "c") << "the last state, 5, not 1";
    EXPECT_EQ(list->item(2)->data(Qt::UserRole).value<ORVANNode*>()->nodeState, ORVANetClientNode::kStateFree);
    EXPECT_EQ(list->item(3)->text(), "d");
}

TEST_F(RemoteEntries, ChoosingAFreeNodeShowsItsTreeAndBackToTheLocalSystem)
{
    const uint32_t port = startPeer();
    const NodePtr node = announce({"rack-a", 5, false, "ORVAN-ENC-6", 6, 2, port});
    ASSERT_TRUE(waitForEntries(2));

    // The checks below follow without a wait: the tree is built and the node connected inside the
    // click.
    click(*node);
    QListWidgetItem* entry = entryOf(*node);
    EXPECT_EQ(entry->data(NODE_LIST_SELECTION).toString(), "selected");
    EXPECT_EQ(entry->checkState(), Qt::Checked);
    EXPECT_EQ(list->item(0)->data(NODE_LIST_SELECTION).toString(), "unselected");
    const std::vector<std::string> tree = shownTree();
    ASSERT_FALSE(tree.empty());
    EXPECT_EQ(tree[0], "+Remote System");
    EXPECT_TRUE(has(tree, "Node Name")) << ::testing::PrintToString(tree);
    EXPECT_TRUE(has(tree, "Node Info"));
    EXPECT_TRUE(has(tree, "+Enclosure")) << ::testing::PrintToString(tree);
    // These menus are for the local system; they come back when row 0 is chosen further down.
    EXPECT_FALSE(ui->menuOption->menuAction()->isEnabled());
    EXPECT_FALSE(ui->menuDemo->menuAction()->isEnabled());
    EXPECT_TRUE(ui->action_AdditionalNetProperties->isVisible());
    EXPECT_TRUE(node->isConnected());
    // Every claim is handed back once the node is connected: the client's
    // sweep may mark the chosen node when it stops answering.
    EXPECT_TRUE(node->isIdle());
    // This command comes after the handshake, so the peer has printed the handshake by the time
    // the commands are counted at the end.
    EXPECT_NE(peer->waitFor("rx control cmd=0x0014"), "") << peer->printed();

    // The chosen entry again: nothing is rebuilt, nothing sent anew.
    click(*node);
    EXPECT_TRUE(node->isConnected());

    // Leaving the node has to undo everything the choice did: the tree, the menus, the extra
    // action, the selection mark, the claim and the connection. Each is checked below.
    click(0);
    EXPECT_EQ(ui->m_Tree_HardwareView->model()->index(0, 0).data().toString(), "Local System");
    EXPECT_TRUE(node->isIdle()) << "every claim is handed back";
    EXPECT_TRUE(ui->menuOption->menuAction()->isEnabled());
    EXPECT_TRUE(ui->menuDemo->menuAction()->isEnabled());
    EXPECT_FALSE(ui->action_AdditionalNetProperties->isVisible());
    EXPECT_FALSE(node->isConnected());
    EXPECT_EQ(entry->data(NODE_LIST_SELECTION).toString(), "unselected");
    EXPECT_FALSE(window->selectedNode().valid);
    // Two clicks on the same node must give one handshake, 0x0011. A second one would mean that
    // the repeated click had connected again.
    int handshakes = 0;
    for (const std::string& command : peerCommands())
        handshakes += command == "cmd=0x0011" ? 1 : 0;
    EXPECT_EQ(handshakes, 1) << peer->printed();
}

TEST_F(RemoteEntries, AnOccupiedNodeIsShownFromItsAnnouncementWithoutACommand)
{
    const uint32_t port = startPeer();
    // Both nodes have the same port and so the same peer: a command sent for the occupied node
    // would appear in the same text, ahead of those for the free one.
    const NodePtr occupied = announce({"busy", 3, false, "ORVAN-ENC-6", 6, 2, port});
    const NodePtr free = announce({"rack-a", 5, false, "ORVAN-ENC-6", 6, 2, port});
    ASSERT_TRUE(waitForEntries(3));

    click(*occupied);
    EXPECT_TRUE(has(shownTree(), "Node Name"));
    // The network properties are offered for a node the window is connected to, and an occupied
    // node is shown without a connection.
    EXPECT_FALSE(ui->action_AdditionalNetProperties->isVisible());
    EXPECT_FALSE(occupied->isConnected());
    EXPECT_TRUE(occupied->isIdle()) << "the window's claim ends with the choice";

    // The free node's handshake is the first thing the peer hears.
    click(*free);
    ASSERT_NE(peer->waitFor("rx control cmd=0x0014"), "") << peer->printed();
    const std::vector<std::string> commands = peerCommands();
    ASSERT_FALSE(commands.empty());
    // If choosing the occupied node had sent anything, that command would stand here instead of
    // the free node's handshake.
    EXPECT_EQ(commands[0], "cmd=0x0011");
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "cmd=0x0011"), 1);
    EXPECT_TRUE(occupied->isIdle());
}

TEST_F(RemoteEntries, ANodeThatGoesTakesItsEntryAndTheChoiceWithIt)
{
    // Not const, because the test gives up its own pointer below. State 1 needs no peer: the tree
    // shows the problem text.
    NodePtr chosen = announce({"far", 1, false, "ORVAN-ENC-6"});
    const NodePtr other = announce({"other", 1, false, ""});
    ASSERT_TRUE(waitForEntries(3));
    click(*chosen);
    EXPECT_TRUE(has(shownTree(), "+Remote System")) << ::testing::PrintToString(shownTree());
    EXPECT_TRUE(has(shownTree(), "Communication problem")) << ::testing::PrintToString(shownTree());

    // Only the client holds the node now; the system model still uses it
    // while it is chosen, so it outlives its removal until the choice moves.
    const std::weak_ptr<ORVANetClientNode> watch = chosen;
    // Noted now, since the node can no longer be asked for its id once it is freed.
    const uint32_t id = chosen->getNodeId();
    client->drop(*chosen);
    chosen.reset();
    // No event has been handled yet, so the window still shows the node and the model still points
    // to it. Freed here, that pointer would dangle until the removal is handled.
    ASSERT_FALSE(watch.expired()) << "freed while chosen";
    EXPECT_EQ(window->systemModel()->selectedRemoteNode(), watch.lock().get());
    // The wait lets the window handle the removal: the entry goes and the choice returns to the
    // local system, which ends the model's use of the node.
    ASSERT_TRUE(waitForEntries(2));
    EXPECT_EQ(window->systemModel()->selectedRemoteNode(), nullptr);
    // The next change of the list frees it.
    client->drop(*other);
    EXPECT_TRUE(watch.expired());
    for (int i = 0; i < list->count(); ++i) {
        const auto* record = list->item(i)->data(Qt::UserRole).value<ORVANNode*>();
        EXPECT_FALSE(record && record->nodeId == id) << "its entry is gone";
    }
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(ui->m_Tree_HardwareView->model()->index(0, 0).data().toString(), "Local System");
    EXPECT_TRUE(ui->menuDemo->menuAction()->isEnabled());
    EXPECT_FALSE(window->selectedNode().valid);

    // The event loop has not run since "other" was dropped, so its entry may still be listed. This
    // call removes the remote entries at once and must leave the local one.
    window->removeRemoteNodeEntries();
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), "Local System");
}

TEST_F(RemoteEntries, ASyncChangeIsStoredInTheRecordAndTheEntry)
{
    const NodePtr node = announce({"rack-a", 5, false, "ORVAN-ENC-6"});
    ASSERT_TRUE(waitForEntries(2));
    // A copy: the changed announcement has to be set on the node again before the event is sent.
    orvanet_api::ORVANetNodeAnnouncement announcement = node->getAnnouncement();
    announcement.syncState = orvanet_api::ORVANET_SYNC_SLAVE;
    node->setAnnouncement(announcement);
    client->announce(orvanet_api::EVENT_GOV_NODE_SYNC_CHANGED, *node);
    QListWidgetItem* entry = entryOf(*node);
    // ORVANET_SYNC_SLAVE is stored as 3. The entry and its record each hold the state, so both are
    // checked; a change stored in one of them would let list and record disagree.
    ASSERT_TRUE(QTest::qWaitFor([&] { return entry->data(NODE_LIST_SYNC_STATE).toInt() == 3; }, 20000));
    EXPECT_EQ(entry->data(Qt::UserRole).value<ORVANNode*>()->syncState, 3);
}

TEST_F(RemoteEntries, DoubleClicksOnTheRemoteTreeStartTheNodeActions)
{
    const uint32_t port = startPeer();
    const NodePtr node = announce({"rack-a", 5, false, "ORVAN-ENC-6", 6, 1, port});
    ASSERT_TRUE(waitForEntries(2));

    // The demo tree's items start nothing.
    QTreeView* tree = ui->m_Tree_HardwareView;
    // The rows carry their value behind the caption, as in "Node Name:   rack-a", so the caption
    // is matched with a trailing wildcard through all levels of the tree, and the first hit is
    // taken. Returns false when there is no such row, which keeps a missing row apart from one
    // that starts nothing.
    const auto doubleClick = [&](const std::string& caption) {
        const QModelIndexList found = tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole,
                                                           QString::fromStdString(caption) + "*", 1,
                                                           Qt::MatchWildcard | Qt::MatchRecursive);
        if (found.isEmpty())
            return false;
        tree->setCurrentIndex(found[0]);
        emit tree->doubleClicked(found[0]);
        return true;
    };
    click(*node);
    ASSERT_TRUE(doubleClick("Node Name")) << ::testing::PrintToString(shownTree());
    ASSERT_TRUE(doubleClick("IP Address"));
    ASSERT_TRUE(doubleClick("Server"));
    // Three double clicks but two notes: the name row asks for a name, the address row for the
    // settings, and the server row starts nothing.
    EXPECT_EQ(tools->asked, (std::vector<std::string>{"name rack-a", "settings"}));
    // The name was kept: no rename went out.
    EXPECT_EQ(node->getName(), "rack-a");

    click(0);
    tools->asked.clear();
    // The demo tree is put into the same view, so the double click reaches the same handler with
    // an item that is not of a remote node.
    tree->setModel(ui->m_Tree_DemoView->model());
    doubleClick("Demo System");
    EXPECT_TRUE(tools->asked.empty());
}

// A rename of the chosen node builds its tree again, with the new name in
// its entry and in the tree.
TEST_F(RemoteEntries, ARenamedNodeHasItsTreeBuiltAgainWithTheNewName)
{
    const uint32_t port = startPeer();
    const NodePtr node = announce({"rack-a", 5, false, "ORVAN-ENC-6", 6, 1, port});
    ASSERT_TRUE(waitForEntries(2));
    click(*node);
    QTreeView* tree = ui->m_Tree_HardwareView;
    const QModelIndexList found = tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole, "Node Name*", 1,
                                                       Qt::MatchWildcard | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1) << ::testing::PrintToString(shownTree());
    // A persistent index follows its row through changes of the model and turns invalid when the
    // row is removed or the model reset. That tells a tree built again from one whose text was
    // merely changed.
    const QPersistentModelIndex before(found[0]);

    // From here on the name dialog answers "rack-b" instead of the current name.
    tools->rename = "rack-b";
    tree->setCurrentIndex(found[0]);
    emit tree->doubleClicked(found[0]);
    ASSERT_EQ(tools->asked, (std::vector<std::string>{"name rack-a"}));
    QListWidgetItem* entry = entryOf(*node);
    // The entry gets the new name through a node event, so it has to be waited for, unlike the
    // dialog's note above.
    ASSERT_TRUE(QTest::qWaitFor([&] { return entry->text() == "rack-b"; }, 20000));
    EXPECT_EQ(entry->data(Qt::UserRole).value<ORVANNode*>()->name, "rack-b");
    EXPECT_FALSE(before.isValid()) << "the tree was not built again";
    EXPECT_TRUE(has(shownTree(), "Node Name:   rack-b")) << ::testing::PrintToString(shownTree());
    EXPECT_EQ(node->getName(), "rack-b");
}

TEST_F(RemoteEntries, NodeOptionsRunTheChosenActionForTheSelectedNode)
{
    const uint32_t port = startPeer();
    const NodePtr node = announce({"rack-a", 5, false, "ORVAN-ENC-6", 6, 1, port});
    ASSERT_TRUE(waitForEntries(2));
    click(*node);
    ASSERT_TRUE(ui->action_AdditionalNetProperties->isVisible());

    // One button of the options dialog, the titles of all dialogs that open in turn, and the node
    // dialogs asked for.
    struct Case {
        const char* button;
        std::vector<std::string> titles;
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        {"btnRenameNode", {"Node Options"}, {"name rack-a"}},
        {"btnChangeIP", {"Node Options"}, {"settings"}},
        // The restart asks first; declined, nothing is sent.
        {"btnRebootSystem", {"Node Options", "Net Node"}, {}},
        {"btn_Cancel", {"Node Options"}, {}},
    };
    for (const Case& one : cases) {
        tools->asked.clear();
        // The probe has to be in place before the action is triggered, because trigger() returns
        // when the dialogs are closed. Its callback also runs for the restart's question, which
        // need not have a button of that name, hence the null check. A new probe for each case
        // starts with no titles.
        ModalProbe dialogs([&](QDialog& dialog) {
            if (auto* button = dialog.findChild<QPushButton*>(one.button))
                button->click();
        });
        ui->action_AdditionalNetProperties->trigger();
        EXPECT_EQ(dialogs.titles, one.titles) << one.button;
        EXPECT_EQ(tools->asked, one.asked) << one.button;
        // None of these choices may end the connection, and the next case needs the node to be
        // still chosen.
        EXPECT_TRUE(node->isConnected()) << one.button;
    }
}

TEST_F(RemoteEntries, TheRemoteMenusOfAFreeNodeAndNoneOfAnOccupiedOne)
{
    const uint32_t port = startPeer();
    const NodePtr free = announce({"rack-a", 5, false, "ORVAN-ENC-6", 6, 1, port});
    const NodePtr occupied = announce({"busy", 3, false, "ORVAN-ENC-6", 6, 1, port});
    ASSERT_TRUE(waitForEntries(3));
    QTreeView* tree = ui->m_Tree_HardwareView;
    // Opens the context menu at the row of the caption and picks the given entries; with none
    // given the menu is recorded and nothing is chosen. The row is scrolled into view first, so
    // that its centre lies inside the viewport. The recorded menus are cleared, so a check
    // afterwards sees this menu alone.
    const auto rightClickOn = [&](const QString& caption, std::vector<std::string> pick = {}) {
        const QModelIndexList found = tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole,
                                                           caption + "*", 1, Qt::MatchWildcard | Qt::MatchRecursive);
        if (found.isEmpty())
            return false;
        probe.pick = std::move(pick);
        probe.menus.clear();
        tree->scrollTo(found[0]);
        window->hdl_TreeContextMenu(tree->visualRect(found[0]).center());
        return true;
    };

    click(*free);
    ASSERT_TRUE(rightClickOn("Node Info"));
    EXPECT_EQ(probe.menus, std::vector<std::string>{"Change Node IP, Restart Node (WR), Reboot Node (CR), Update "
                                                    "Node (off)"});
    ASSERT_TRUE(rightClickOn("Node Name", {"Rename Node"}));
    EXPECT_EQ(probe.menus, std::vector<std::string>{"Rename Node"});
    EXPECT_EQ(tools->asked, std::vector<std::string>{"name rack-a"});

    // The system list's menu of the chosen remote entry.
    probe.menus.clear();
    probe.pick = {"Change Node IP"};
    window->hdl_SysViewContextMenu(list->visualItemRect(entryOf(*free)).center());
    EXPECT_EQ(probe.menus, std::vector<std::string>{"Change Node IP, Restart Node (WR), Reboot Node (CR), Rename "
                                                    "Node, Update Node (off)"});
    // The rename from above is still the first note, so the last one is looked at.
    EXPECT_EQ(tools->asked.back(), "settings");

    // Another client works with the occupied node: no menu at all.
    click(*occupied);
    // True means the row was found and the click made; the empty record below therefore means that
    // no menu opened, not that the row was missing.
    ASSERT_TRUE(rightClickOn("Node Name"));
    EXPECT_TRUE(probe.menus.empty());
    window->hdl_SysViewContextMenu(list->visualItemRect(entryOf(*occupied)).center());
    EXPECT_TRUE(probe.menus.empty());
}

TEST_F(RemoteEntries, ARemoteBoardOffersTheFactorySelfTestOnlyOnRealHardware)
{
    // Installed by pointer for the whole program, so it has to outlive its use and is taken out
    // again at the end of the test.
    service_test::RecordingPrompts prompts;
    CUserPrompts::install(&prompts);
    // The submenu is the same on real and simulated systems with Shift held, so the two long menus
    // differ in the Factory Self Test alone.
    const std::string eeprom = "EEPROM Management > [Backup > [Backup Base, Backup Panel], Restore > [Auto Restore "
                               "Base (off), Auto Restore Con (off), File Restore Base, File Restore Panel]]";
    struct Case {
        bool simulated;
        // Whether Shift counts as held when the menu is built; the recording prompts answer that
        // question.
        bool shift;
        std::string menu;
    };
    const Case cases[] = {
        {false, true, "Configure Base EEPROM, Firmware Update PRO, Cross Grade, Factory Self Test, " + eeprom},
        {true, true, "Configure Base EEPROM, Firmware Update PRO, Cross Grade, " + eeprom},
        {false, false, "Self Test, Firmware Update"},
        {true, false, "Self Test, Firmware Update"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.simulated ? "simulated" : "real") + (c.shift ? ", Shift" : ""));
        // Each case has its own peer and port. The single board document has index 0, matching the
        // one board of the seed.
        const uint32_t port = startPeer(ScenarioBoard(0, "ORVAN-3120-LV"));
        const NodePtr node = announce({"rack-a", 5, c.simulated, "ORVAN-ENC-6", 6, 1, port});
        ASSERT_TRUE(waitForEntries(2));
        click(*node);
        QTreeView* tree = ui->m_Tree_HardwareView;
        // A wildcard on both sides, because the board's name stands behind other text in its row.
        const QModelIndexList boards = tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole,
                                                            "*ORVAN-3120-LV*", 1, Qt::MatchWildcard | Qt::MatchRecursive);
        ASSERT_FALSE(boards.isEmpty()) << ::testing::PrintToString(shownTree());
        const ModelNode* board = static_cast<TreeItem*>(boards[0].internalPointer())->node;
        // Fatal: the menus below are those of a board, and another kind of row would make the
        // comparison meaningless.
        ASSERT_EQ(board->nodeKind, NODE_BOARD_SLOT);
        EXPECT_EQ(board->systemKind, SYSTEM_REMOTE);
        EXPECT_EQ(board->simulated != 0, c.simulated);
        prompts.shift = c.shift;
        probe.menus.clear();
        tree->scrollTo(boards[0]);
        window->hdl_TreeContextMenu(tree->visualRect(boards[0]).center());
        EXPECT_EQ(probe.menus, std::vector<std::string>{c.menu});

        // The order matters: the local choice disconnects the node, then the node is dropped and
        // its entry awaited away, and the peer ends last. An entry left over would satisfy the
        // next case's wait for 2 entries before its own node is listed.
        click(0);
        client->drop(*node);
        ASSERT_TRUE(waitForEntries(1));
        peer.reset();
    }
    CUserPrompts::install(nullptr);
}

// The Self Test and Firmware Update of a remote system's enclosure, chosen
// from its context menu as a user does. Behind the test peer's device API
// (its own simulated boards, closed until the explorer opens them) both
// dialogs list the two boards the system announced; the self test runs on
// the remote boards (the peer hears "HardwareCheck" for both) and passes;
// the firmware update compares the remote boards' revisions, or, on a
// simulated system, whose boards report none, says it is not available
// and sends nothing. A scripted system that gives no board documents is
// shown from its announcement: both dialogs say they are not available.
TEST_F(RemoteEntries, TheEnclosureDialogsOfARemoteSystemListItsBoardsOrSayTheyAreNotAvailable)
{
    // Set before the peer is started, because a child process takes over the environment as it is
    // at its start.
    SetEnv("ORVAN_COMMON_DOCUMENTS", (root / "peer-documents").c_str());
    std::filesystem::create_directories(root / "peer-documents");
    service_test::RecordingPrompts prompts;
    CUserPrompts::install(&prompts);
    struct Case {
        const char* what;
        bool deviceApi;
        bool simulated;
        std::vector<std::string> selfTest;     // the rows after "Self Test"
        std::vector<std::string> firmware;     // the rows as the dialog opens
        std::vector<std::string> messages;     // what the runs said (the enclosure's, the board's)
        bool checked;                          // the peer heard the check of both boards
    };
    // Begins with a space, since it is appended to the dialog's name to form the whole message.
    const std::string notAvailable = " is not available for this remote system:\nits boards are known only from "
                                     "its announcement.";
    // A braced list that begins with 2 and a text is two copies of that text, not a list of two
    // items: the enclosure's update says it first, the single board's repeats it. The last case
    // has two different messages, one from each enclosure dialog, and no board step.
    const Case cases[] = {
        {"device API, simulated", true, true,
         {"Self_Test@  Slot 6:  ORVAN-3120-LV-6-BNC:  PASSED", "Self_Test@  Slot 7:  ORVAN-5220-POWER-8:  PASSED"},
         {"ORVAN-3120-LV-6-BNC Unknown NA Unknown", "ORVAN-5220-POWER-8 Unknown NA Unknown"},
         {2, "Firmware Update: Firmware Update is not available on a simulated remote system:\nits boards report no "
             "firmware revision."},
         true},
        {"device API, real", true, false,
         {"Self_Test@  Slot 6:  ORVAN-3120-LV-6-BNC:  PASSED", "Self_Test@  Slot 7:  ORVAN-5220-POWER-8:  PASSED"},
         {"ORVAN-3120-LV-6-BNC 0111 0111 Current", "ORVAN-5220-POWER-8 0120 0120 Current"},
         {2, "Firmware Update: " + CMiscUtils::getResultText(3001).toStdString()},
         true},
        {"no board documents", false, true, {}, {},
         {"Hardware Self Test: Hardware Self Test" + notAvailable, "Firmware Update: Firmware Update" + notAvailable},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The prompts are shared by all cases, so the messages of the case before have to go.
        prompts.asked.clear();
        const uint32_t port = orvanet_test::FreeBasePort();
        const std::string scenario = (root / "peer.xml").string();
        std::ofstream(scenario) << "<scenario><discovery mode=\"silent\"/></scenario>";
        std::vector<std::string> args{"--scenario", scenario, "--address", "127.0.0.1", "--base-port",
                                      std::to_string(port)};
        // Started by hand and not with startPeer, which has no way to pass this argument.
        if (c.deviceApi)
            args.push_back("--device-api");
        peer = std::make_unique<orvanet_test::PeerProcess>(ORVANET_TEST_PEER, args);
        ASSERT_EQ(peer->waitFor("ready"), "ready") << peer->printed();
        const NodePtr node = announce({"rack-a", 5, c.simulated, "ORVAN-ENC-6", 6, 2, port});
        ASSERT_TRUE(waitForEntries(2));
        click(*node);

        QTreeView* tree = ui->m_Tree_HardwareView;
        const QModelIndexList enclosure = tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole,
                                                               "Enclosure*", 1, Qt::MatchWildcard | Qt::MatchRecursive);
        ASSERT_FALSE(enclosure.isEmpty()) << ::testing::PrintToString(shownTree());
        std::vector<std::string> selfTest, firmware;
        // Reads whichever of the two result widgets the dialog has. A table row is its first four
        // columns joined by spaces, such as "ORVAN-3120-LV-6-BNC 0111 0111 Current"; of the tree,
        // the top rows alone are read.
        const auto rows = [](QDialog& dialog) {
            std::vector<std::string> read;
            if (auto* view = dialog.findChild<QTreeView*>("m_Tree_Results"))
                for (int r = 0; r < view->model()->rowCount(); ++r)
                    read.push_back(view->model()->index(r, 0).data().toString().toStdString());
            if (auto* table = dialog.findChild<QTableWidget*>("m_Tbl_Boards"))
                for (int r = 0; r < table->rowCount(); ++r) {
                    std::string row;
                    for (int column = 0; column < 4; ++column)
                        row += (column ? " " : "") + table->item(r, column)->text().toStdString();
                    read.push_back(row);
                }
            return read;
        };
        // The self test comes first and the update second, which fixes the order of the messages
        // compared below.
        for (const auto& [entry, button, read] : {std::tuple{"Self Test", "m_Btn_Perform", &selfTest},
                                                  std::tuple{"Firmware Update", "m_Btn_Update", &firmware}}) {
            // Button and read are copied into captures of their own, because a lambda cannot
            // capture structured bindings by reference in C++17.
            ModalProbe dialogs([&, button = button, read = read](QDialog& dialog) {
                // The update's rows are read before the button is pressed, the self test's after
                // it, because its results exist once the run is over. The run has to finish inside
                // click() for that.
                if (read == &firmware)
                    *read = rows(dialog);
                dialog.findChild<QPushButton*>(button)->click();
                if (read == &selfTest)
                    *read = rows(dialog);
            });
            probe.pick = {entry};
            tree->scrollTo(enclosure[0]);
            window->hdl_TreeContextMenu(tree->visualRect(enclosure[0]).center());
            // One dialog for each menu entry: what the run says goes to the recording prompts and
            // opens no second dialog.
            EXPECT_EQ(dialogs.titles.size(), 1u) << entry;
        }
        EXPECT_EQ(selfTest, c.selfTest);
        EXPECT_EQ(firmware, c.firmware);
        // One board's Firmware Update says what the enclosure's said.
        const QModelIndexList board = tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole,
                                                           "Slot 6:*", 1, Qt::MatchWildcard | Qt::MatchRecursive);
        // The system without board documents is left out here; its boards are known from the
        // announcement alone.
        if (c.deviceApi) {
            ASSERT_FALSE(board.isEmpty()) << ::testing::PrintToString(shownTree());
            ModalProbe dialogs([&](QDialog& dialog) {
                // Opened from one board, the dialog lists that board and not its neighbour: the
                // first of the enclosure's rows, for slot 6.
                EXPECT_EQ(rows(dialog), std::vector<std::string>{c.firmware.front()});
                dialog.findChild<QPushButton*>("m_Btn_Update")->click();
            });
            probe.pick = {"Firmware Update"};
            tree->scrollTo(board[0]);
            window->hdl_TreeContextMenu(tree->visualRect(board[0]).center());
            EXPECT_EQ(dialogs.titles.size(), 1u);
        }
        std::vector<std::string> said;
        // For a prompt of the kind "message" the text is in the folder field.
        for (const auto& asked : prompts.asked)
            if (asked.kind == "message")
                said.push_back((asked.title + ": " + asked.folder).toStdString());
        EXPECT_EQ(said, c.messages);

        // The local system again: the node is disconnected after everything
        // the dialogs sent.
        click(0);
        // The peer prints this when the connection ends, so everything the dialogs sent is in its
        // text before the searches below. Searching earlier could miss a command.
        ASSERT_NE(peer->waitFor("control: closed by the client"), "") << peer->printed();
        const std::string& heard = peer->printed();
        for (const char* board : {"BoardID0", "BoardID1"}) {
            const std::string check = std::string("<target>") + board + "</target><command>HardwareCheck</command>";
            EXPECT_EQ(heard.find(check) != std::string::npos, c.checked) << board << "\n" << heard;
        }
        // Holds in each case: the revisions are equal and count as current, or the update is not
        // available.
        EXPECT_EQ(heard.find("FWUpdate"), std::string::npos) << heard;
        client->drop(*node);
        ASSERT_TRUE(waitForEntries(1));
        peer.reset();
    }
    CUserPrompts::install(nullptr);
}

TEST_F(RemoteEntries, ABurstOfAddsAndRemovalsLeavesOneEntryPerListedNode)
{
    // 667 announcements and 333 removals, ids given back and taken again.
    std::vector<NodePtr> listed;
    // Odd numbers are dropped again directly: 1, 3 up to 665 are 333 nodes. The 334 even ones from
    // 0 to 666 stay, so with the local system the list must end at 335 entries.
    for (int i = 0; i < 667; ++i) {
        NodePtr node = announce({"n" + std::to_string(i), 5, false, ""});
        if (i % 2 == 1)
            client->drop(*node);
        else
            listed.push_back(node);
    }
    ASSERT_TRUE(waitForEntries(1 + static_cast<int>(listed.size())));
    // Entries are found by id, and ids are used again after a removal. Comparing the name shows
    // that an entry belongs to the node that has the id now and not to a dropped one before it.
    for (const NodePtr& node : listed) {
        const QListWidgetItem* entry = entryOf(*node);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->text().toStdString(), node->getName());
    }
}

// The package's network client as the program makes it, on loopback: it
// finds systems by its own scans and drops those that stop answering.
class ScanningClientAdapter final : public ExplorerNetClient {
public:
    // The port has to be the one the peer is started with, or the scans find nothing.
    explicit ScanningClientAdapter(uint32_t basePort)
    {
        orvanet_api::ORVANetClientConfig config;
        config.mode = 0;
        config.basePort = static_cast<int>(basePort);
        config.addresses = {uni::ipv4::IpAddressPair("127.0.0.1", uni::ipv4::toAddress("255.0.0.0"))};
        config.remoteNodes = 3;
        config.keepNodes = false;
        m_client = std::make_unique<orvanet_api::ORVANetClient>(config);
    }
    void attachEventQueue(uni::EventQueue* queue) override { m_client->attachEventQueue(queue); }
    // The window's switch is passed on to the client's acceptEmptyNodes.
    void setEnabled(bool enabled) override { m_client->acceptEmptyNodes = enabled; }
    int start() override { return m_client->start(); }
    orvanet_api::ORVANetClientNode* claimNode(uint32_t id) override { return m_client->claimNode(id); }
    // Asks the client's own list, so a test can see when the client has let a node go, which may
    // be later than the entry's end.
    bool knowsNode(uint32_t id) override { return m_client->getNode(id) != nullptr; }

private:
    std::unique_ptr<orvanet_api::ORVANetClient> m_client;
};

// Differs from the other fixture in starting no window in SetUp: the test starts the peer and then
// the window, with a client that scans. The port is chosen here, because the peer and the client
// have to agree on it.
class ScannedRemote : public WindowScratchTest {
protected:
    void SetUp() override
    {
        WindowScratchTest::SetUp();
        UseDemoSystem(VTPXI_API_LIBRARY, ORVAN_DEMO_CONFIG);
        base = orvanet_test::FreeBasePort();
        // A port of 0 would mean that none was found; the test is not run then.
        ASSERT_NE(base, 0u);
    }
    void TearDown() override
    {
        // The window disconnects while the peer, if it still lives, can see it; only then does the
        // peer end.
        window.reset();
        peer.reset();
        WindowScratchTest::TearDown();
    }

    // A free system on loopback that answers the client's scans and its
    // control commands, one enclosure with one board.
    void startPeer()
    {
        // The answer is in a CDATA section, so its tags reach the peer as the text to send back
        // and not as elements of the scenario. Its control port is the base port and its data port
        // lies 10 above: 40000 would give 40010. The board document matches the board named in the
        // answer.
        const std::string scenario = (root / "peer.xml").string();
        std::ofstream(scenario)
            << "<scenario><answer><![CDATA[<Cmd><NetBase><cmd-version>65793</cmd-version>"
               "<sw-version>2.5.1</sw-version><net-addr>127.0.0.1</net-addr><net-mask>255.0.0.0</net-mask>"
               "<ctrl_port>" << base << "</ctrl_port><data_port>" << base + 10 << "</data_port><mode>0</mode>"
               "</NetBase><Node><board_cnt>1</board_cnt><simulation>0</simulation><enc_cnt>1</enc_cnt>"
               "<name>rack-a</name><firmware>0100</firmware><api>2.5.1</api><driver>2.5.1</driver><BoardList>"
               "<Board><board_name>ORVAN-3120-LV</board_name><board_serial>4100</board_serial><slot_idx>2</slot_idx>"
               "<enc_idx>0</enc_idx></Board></BoardList><EnclosureList><Enclosure><enc_name>ORVAN-ENC-6</enc_name>"
               "<enc_serial>00000611</enc_serial><slot_cnt>6</slot_cnt></Enclosure></EnclosureList></Node></Cmd>]]>"
               "</answer>"
            << ScenarioBoard(0, "ORVAN-3120-LV") << "</scenario>";
        peer = std::make_unique<orvanet_test::PeerProcess>(
            ORVANET_TEST_PEER,
            std::vector<std::string>{"--scenario", scenario, "--address", "127.0.0.1", "--base-port", std::to_string(base)});
        ASSERT_EQ(peer->waitFor("ready"), "ready") << peer->printed();
    }

    uint32_t base = 0;
    std::unique_ptr<orvanet_test::PeerProcess> peer;
    std::unique_ptr<MainWindow> window;
};

// The chosen system dies: the client's own sweep marks its node, the entry
// goes, the window shows the local system again and lets the node go.
TEST_F(ScannedRemote, AChosenSystemThatDiesLeavesTheListAndTheWindowReturnsToTheLocalSystem)
{
    startPeer();
    // Noted by the factory before the window takes ownership, so it is valid as long as the window
    // lives.
    ScanningClientAdapter* adapter = nullptr;
    // The configuration the window offers is not used: the adapter brings its own, limited to
    // loopback and the chosen port.
    window = StartWindow([&](const NetClientConfig&) -> std::unique_ptr<ExplorerNetClient> {
        auto made = std::make_unique<ScanningClientAdapter>(base);
        adapter = made.get();
        return made;
    });
    ASSERT_NE(window, nullptr);
    ASSERT_NE(adapter, nullptr);
    const Ui_MainWindow* ui = window->form();
    QListWidget* list = ui->m_nodelist;
    // No node is announced by the test, so a second entry can come from the client's scan alone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() == 2; }, 20000)) << peer->printed();
    const auto* record = list->item(1)->data(Qt::UserRole).value<ORVANNode*>();
    ASSERT_NE(record, nullptr);
    // Taken now, because the record is gone with the entry when the id is needed at the end.
    const uint32_t id = record->nodeId;
    EXPECT_EQ(list->item(1)->text(), "rack-a");

    list->setCurrentRow(1);
    emit list->clicked(list->model()->index(1, 0));
    EXPECT_EQ(ui->m_Tree_HardwareView->model()->index(0, 0).data().toString(), "Remote System");
    ASSERT_NE(window->systemModel()->selectedRemoteNode(), nullptr);
    EXPECT_TRUE(window->systemModel()->wrapper().isOpen());
    // The handshake proves a live connection, so the death below hits a system in use and not one
    // merely listed.
    EXPECT_NE(peer->waitFor("rx control cmd=0x0011"), "") << peer->printed();

    // SIGKILL cannot be caught, so the peer gets no chance to say goodbye; the client has to
    // notice by itself that the answers stop.
    ASSERT_EQ(::kill(peer->pid(), SIGKILL), 0);
    // Longer than the other waits, because the client must first miss the system's answers before
    // it marks the node.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() == 1; }, 30000)) << "the dead system's entry stays";
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(ui->m_Tree_HardwareView->model()->index(0, 0).data().toString(), "Local System");
    // With the choice gone the model no longer uses the node, which allows the client to drop it.
    EXPECT_EQ(window->systemModel()->selectedRemoteNode(), nullptr);
    EXPECT_FALSE(window->selectedNode().valid);
    EXPECT_TRUE(ui->menuDemo->menuAction()->isEnabled());
    // Disconnected by the window, the node leaves the client's list.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !adapter->knowsNode(id); }, 10000));
}

} // namespace
