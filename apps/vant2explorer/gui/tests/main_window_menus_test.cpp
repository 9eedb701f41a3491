// The hardware and demo trees' context menus of the main window over the
// built device API, with the driver host's six boards as the local system:
// which entries each item offers, and what the chosen entry opens.

#include "MainWindow.h"

#include "CSelfTestDialog.h"
#include "TestViewModel.h"
#include "ServiceFixture.h"
#include "SysViewDialog.h"
#include "SystemModel.h"
#include "fake_net_client.h"
#include "menu_probe.h"
#include "orvand_harness.hpp"
#include "started_window.h"
#include "ui_MainWindow.h"
#include "window_scratch.h"

#include <QListWidget>
#include <QTableWidget>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Notes each self test the window starts instead of opening the dialog.
class RecordingTools : public CHwTools {
public:
    // The arguments of one start. The node is a borrowed pointer, compared by address with the
    // node behind the clicked item; mode is the factoryTest flag.
    struct Call {
        ModelNode* node;
        bool mode;
    };
    // Returns at once without opening a dialog, so no modal loop holds up the click that led here,
    // and the test can read selfTests directly afterwards.
    void showSelfTestDialog(QWidget*, ModelNode* item, v2e::SystemModel*, bool factoryTest) override
    {
        selfTests.push_back({item, factoryTest});
    }
    std::vector<Call> selfTests;
};

// Drives the real window without a user. A test calls rightClick(), the window builds its menu,
// probe notes the menu's text in probe.menus and chooses the path given as pick, and prompts
// answers the questions that follow. Tests then compare the recorded texts, the opened dialogs or
// the changed nodes.
class TreeMenus : public WindowScratchTest {
protected:
    // The order matters: the demo system, the running host and ORVAN_DEVICE_DIR must be in place
    // before StartWindow(), so that the window finds the host's boards. A failed ASSERT here makes
    // GoogleTest skip the test body but still run TearDown(), which therefore has to cope with a
    // null window or host.
    void SetUp() override
    {
        WindowScratchTest::SetUp();
        UseDemoSystem(VTPXI_API_LIBRARY, ORVAN_DEMO_CONFIG);
        host = std::make_unique<orvand::test::HostProcess>(folder, orvand::test::DemoTopology());
        ASSERT_TRUE(host->Started()) << host->Log();
        SetEnv("ORVAN_DEVICE_DIR", host->Dir().c_str());
        // The menu runner goes in through the callback that receives the new window. The lambda
        // captures the fixture, so probe has to outlive the window.
        window = StartWindow(FakeNetClient::factory(clients),
                             [this](MainWindow& made) { made.setMenuRunner(probe.runner()); });
        ASSERT_NE(window, nullptr);
        // Installed after the window has started, so prompts.asked holds only what is asked from
        // here on.
        CUserPrompts::install(&prompts);
        ui = window->form();
    }
    void TearDown() override
    {
        // Takes the prompts out first, as they are a member that dies with the fixture while the
        // installed pointer would remain. The window goes before the host whose boards it shows,
        // and both go before the base class cleans up, which happens earlier than the destruction
        // of members.
        CUserPrompts::install(nullptr);
        window.reset();
        host.reset();
        WindowScratchTest::TearDown();
    }

    // The index is looked up anew on each call, because a QModelIndex is only good until the model
    // changes.
    QModelIndex localRoot() const { return ui->m_Tree_HardwareView->model()->index(0, 0); }
    QModelIndex localEnclosure() const { return ui->m_Tree_HardwareView->model()->index(0, 0, localRoot()); }
    // The item of the first board in the local enclosure.
    QModelIndex firstBoard() const
    {
        const QAbstractItemModel* model = ui->m_Tree_HardwareView->model();
        const QModelIndex enclosure = localEnclosure();
        // The rows of an enclosure can be other things than boards, such as empty slots, so the
        // kind is checked instead of taking row 0. Without a board the result is an invalid index,
        // which must not be passed to nodeOf().
        for (int row = 0; row < model->rowCount(enclosure); ++row) {
            const QModelIndex index = model->index(row, 0, enclosure);
            if (nodeOf(index)->nodeKind == NODE_BOARD_SLOT)
                return index;
        }
        return {};
    }
    // Expects a valid index of one of the two tree models, whose internal pointer is a TreeItem;
    // an invalid index has a null pointer and would be dereferenced here.
    static ModelNode* nodeOf(const QModelIndex& index) { return static_cast<TreeItem*>(index.internalPointer())->node; }

    // A right click on the item of tree (the tab of that tree current).
    void rightClick(QTreeView* tree, const QModelIndex& index, bool shift, std::vector<std::string> pick = {})
    {
        // The handler called below receives a point but no tree, so the right tab has to be
        // current before the call.
        ui->m_MainTabWindow->setCurrentWidget(tree == ui->m_Tree_DemoView ? ui->m_MainTabWindow->widget(1)
                                                                          : ui->m_MainTabWindow->widget(0));
        // Expands collapsed parents and brings the item into view. Otherwise visualRect() would be
        // empty and its centre would not lie on the item.
        tree->scrollTo(index);
        // Shift state and pick are set before the handler runs, since the menu is built and
        // answered within that call. An empty pick chooses nothing, which is enough to read the
        // menu's text.
        prompts.shift = shift;
        probe.pick = std::move(pick);
        // visualRect() is in viewport coordinates, so the handler is given a point of that kind.
        window->hdl_TreeContextMenu(tree->visualRect(index).center());
    }

    orvand::test::TempFolder folder;
    std::unique_ptr<orvand::test::HostProcess> host;
    FakeClientLog clients;
    std::unique_ptr<MainWindow> window;
    const Ui_MainWindow* ui = nullptr;
    MenuProbe probe;
    service_test::RecordingPrompts prompts;
};

TEST_F(TreeMenus, SelfTestEntriesPassTheShiftStateOfTheOpening)
{
    auto tools = std::make_unique<RecordingTools>();
    // Keeps a plain pointer for reading the calls, because the window takes ownership in the next
    // line. It stays usable as long as the window keeps these tools.
    RecordingTools* recorded = tools.get();
    window->setTools(std::move(tools));

    struct Case {
        const char* what;
        QModelIndex item;
        bool shift;
        std::vector<std::string> pick;
    };
    const Case cases[] = {
        {"enclosure", localEnclosure(), false, {"Self Test"}},
        {"board", firstBoard(), false, {"Self Test"}},
        {"board with Shift", firstBoard(), true, {"Factory Self Test"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so the size of 1 below counts the starts of this click alone.
        recorded->selfTests.clear();
        rightClick(ui->m_Tree_HardwareView, c.item, c.shift, c.pick);
        ASSERT_EQ(recorded->selfTests.size(), 1u) << probe.menus.back();
        EXPECT_EQ(recorded->selfTests[0].node, nodeOf(c.item));
        // The flag must equal the Shift state of the click: false for the plain enclosure and
        // board, true for "Factory Self Test".
        EXPECT_EQ(recorded->selfTests[0].mode, c.shift);
    }
}

TEST_F(TreeMenus, SelfTestOpensTheHardwareToolsOfTheEnclosure)
{
    // Stays -1 if no self test dialog appears, which keeps that case apart from a dialog with an
    // empty table.
    int rows = -1;
    // The probe has to exist before the click, as the modal dialog opens and closes inside
    // rightClick(). For the same reason the row count is read in the callback, while the dialog is
    // still there.
    ModalProbe dialogs([&](QDialog& dialog) {
        if (auto* selfTest = qobject_cast<CSelfTestDialog*>(&dialog))
            rows = selfTest->resultModel()->rowCount();
    });
    rightClick(ui->m_Tree_HardwareView, localEnclosure(), false, {"Self Test"});
    EXPECT_EQ(dialogs.titles, (std::vector<std::string>{"Hardware Tools"}));
    // One row for each of the host's six boards.
    EXPECT_EQ(rows, 6);
}

TEST_F(TreeMenus, BoardMenuWithShiftBacksUpTheBaseEepromIntoTheChosenFolder)
{
    const std::filesystem::path chosen = root / "backups";
    std::filesystem::create_directories(chosen);
    // Queues the answer to the folder question before the click that asks it.
    prompts.files.push_back(QString::fromStdString(chosen.string()));
    // The pick is a path through nested menus, one text per level, ending at the entry to trigger.
    rightClick(ui->m_Tree_HardwareView, firstBoard(), true, {"EEPROM Management", "Backup", "Backup Base"});
    EXPECT_EQ(probe.menus.back(),
              "Configure Base EEPROM, Firmware Update PRO, Cross Grade, Factory Self Test, EEPROM Management > [Backup > [Backup Base, Backup Panel], Restore > [Auto "
              "Restore Base (off), Auto Restore Con (off), File Restore Base, File Restore Panel]]");
    ASSERT_FALSE(prompts.asked.empty());
    EXPECT_EQ(prompts.asked[0].title.toStdString(), "Select Folder for Backup files");
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(chosen))
        written.push_back(entry.path().filename().string());
    // Exactly one file shows that "Backup Base" does not write the connector panel's contents as
    // well.
    ASSERT_EQ(written.size(), 1u);
    // Only the start of the name is fixed: a board with number 2 gives "Baseeeprom_Brd2_", and
    // what follows is left open.
    EXPECT_TRUE(written[0].starts_with("Baseeeprom_Brd" + std::to_string(nodeOf(firstBoard())->number) + "_"))
        << written[0];
    EXPECT_EQ(prompts.asked.size(), 1u) << "no message after a good backup";
}

TEST_F(TreeMenus, SystemReportShowsTheOverviewOfTheLocalAndDemoSystems)
{
    struct Case {
        const char* what;
        bool demo;
        bool shift;
        int columns;
        int rows;  // the driver host's six boards, the demo's seven
    };
    // Shift widens the local table from 4 to 17 columns but leaves its 6 rows as they are, so it
    // adds details and no boards.
    for (const Case& c : {Case{"local", false, false, 4, 6}, Case{"local, Shift", false, true, 17, 6},
                          Case{"demo", true, false, 4, 7}}) {
        SCOPED_TRACE(c.what);
        // Set to -1 anew in each round, so a report that fails to open cannot pass on the values
        // of the round before.
        int columns = -1, rows = -1;
        ModalProbe dialogs([&](QDialog& dialog) {
            auto* table = dialog.findChild<QTableWidget*>("m_Tbl_Report");
            columns = table ? table->columnCount() : -1;
            rows = table ? table->rowCount() : -1;
        });
        QTreeView* tree = c.demo ? ui->m_Tree_DemoView : ui->m_Tree_HardwareView;
        rightClick(tree, tree->model()->index(0, 0), c.shift, {"Show system report"});
        EXPECT_EQ(dialogs.titles, (std::vector<std::string>{"System Overview"}));
        EXPECT_EQ(columns, c.columns);
        EXPECT_EQ(rows, c.rows);
    }

    // A node of the remote tree has no overview.
    ModalProbe none([](QDialog&) {});
    RootNode* remote = window->systemModel()->getRemoteSystemRoot();
    // Called directly and not through a menu, with a probe in place that would note the title of
    // any dialog.
    window->showSystemReport(remote);
    EXPECT_TRUE(none.titles.empty());
}

// The first item below parent (depth first) whose node satisfies test.
QModelIndex findItem(const QAbstractItemModel* model, const std::function<bool(const ModelNode&)>& test,
                     const QModelIndex& parent = {})
{
    // Tests an item before its children and a whole branch before the next sibling, so the result
    // is the topmost match in the tree's display order. The recursion ends at items without rows,
    // and an invalid index means no match.
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (test(*static_cast<TreeItem*>(index.internalPointer())->node))
            return index;
        const QModelIndex below = findItem(model, test, index);
        if (below.isValid())
            return below;
    }
    return {};
}

TEST_F(TreeMenus, EachItemOffersTheEntriesOfItsKind)
{
    // Matches on both values, because the same node kinds occur in the local and the demo system.
    // The returned function holds copies of them, as it is used long after this call has ended.
    const auto kind = [](int32_t system, int32_t node) {
        return [system, node](const ModelNode& n) { return n.systemKind == system && n.nodeKind == node; };
    };
    const std::string eeprom = "EEPROM Management > [Backup > [Backup Base, Backup Panel], Restore > [Auto Restore "
                               "Base (off), Auto Restore Con (off), File Restore Base, File Restore Panel]]";
    struct Case {
        const char* what;
        bool demo;
        std::function<bool(const ModelNode&)> item;
        bool shift;
        std::string menu;  // "" for no menu
    };
    // Shift acts differently by kind: it adds "Enclosure Data" to the enclosure's menu, but gives
    // the board another list without "Firmware Update" and with the factory test in place of "Self
    // Test". The empty slot and the demo board offer nothing even with Shift.
    const Case cases[] = {
        {"local root", false, kind(SYSTEM_LOCAL, NODE_ROOT), false,
         "Use Selected System as Demo, Save Selected System to Demo File, Show system report, Save system report "
         "to file"},
        {"enclosure", false, kind(SYSTEM_LOCAL, NODE_ENCLOSURE), false, "Self Test, Firmware Update"},
        {"enclosure, Shift", false, kind(SYSTEM_LOCAL, NODE_ENCLOSURE), true,
         "Self Test, Firmware Update, Enclosure Data"},
        {"board", false, kind(SYSTEM_LOCAL, NODE_BOARD_SLOT), false, "Self Test, Firmware Update"},
        {"board, Shift", false, kind(SYSTEM_LOCAL, NODE_BOARD_SLOT), true,
         "Configure Base EEPROM, Firmware Update PRO, Cross Grade, Factory Self Test, " + eeprom},
        {"temperature", false, kind(SYSTEM_LOCAL, NODE_TEMPERATURE), false, "Update Temperatures"},
        {"empty slot", false, kind(SYSTEM_LOCAL, NODE_EMPTY_SLOT), true, ""},
        {"demo root", true, kind(SYSTEM_DEMO, NODE_ROOT), false,
         "Load Demo System from File, Save Demo System to File, Show system report, Save system report to file"},
        {"demo board", true, kind(SYSTEM_DEMO, NODE_BOARD_SLOT), true, ""},
        {"demo enclosure", true, kind(SYSTEM_DEMO, NODE_ENCLOSURE), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTreeView* tree = c.demo ? ui->m_Tree_DemoView : ui->m_Tree_HardwareView;
        const QModelIndex item = findItem(tree->model(), c.item);
        ASSERT_TRUE(item.isValid());
        probe.menus.clear();
        rightClick(tree, item, c.shift);
        // No menu means that nothing was recorded, not that an empty text was, so this case needs
        // its own check. front() is evaluated only if the check fails, when there is an element.
        // The other branch also proves that exactly one menu opened.
        if (c.menu.empty())
            EXPECT_TRUE(probe.menus.empty()) << probe.menus.front();
        else
            EXPECT_EQ(probe.menus, std::vector<std::string>{c.menu});
    }
}

TEST_F(TreeMenus, UpdateTemperaturesShowsBothReadingsOfTheBoard)
{
    QTreeView* tree = ui->m_Tree_HardwareView;
    const QModelIndex base = findItem(tree->model(), [](const ModelNode& n) {
        return n.systemKind == SYSTEM_LOCAL && n.nodeKind == NODE_TEMPERATURE && n.text == "BaseBoard";
    });
    ASSERT_TRUE(base.isValid());
    ModelNode* baseNode = nodeOf(base);
    // The connector panel's reading is the next row under the same board; the text check below,
    // with its trailing space, confirms that.
    ModelNode* conNode = nodeOf(base.sibling(base.row() + 1, 0));
    ASSERT_EQ(conNode->text, "ConPanel ");
    // A marker in both nodes, so that the checks below can tell a replaced reading from one that
    // was never touched.
    baseNode->lines = {"old"};
    conNode->lines = {"old"};
    std::string baseReading, conReading;
    // Fetches the expected values straight from the model before the click. The cast relies on a
    // temperature item having its board's slot as parent.
    window->systemModel()->getBoardTemperatures(static_cast<SlotNode*>(baseNode->parent), baseReading, conReading);
    ASSERT_FALSE(baseReading.empty());
    tree->setCurrentIndex(base);
    rightClick(tree, base, false, {"Update Temperatures"});
    // One click on the base board's item refreshes both nodes, and replaces the lines instead of
    // adding to them.
    EXPECT_EQ(baseNode->lines, std::vector<std::string>{baseReading + "degC"});
    EXPECT_EQ(conNode->lines, std::vector<std::string>{conReading + "degC"});
    EXPECT_EQ(tree->model()->data(base).toString().toStdString().find("old"), std::string::npos);

    struct Case {
        const char* reading;
        const char* shown;
    };
    // A number gets the unit, so "23.50" becomes "23.50degC". Texts that begin with "N.A." stay as
    // they are, with or without a reason after them, and an empty reading still gets the unit.
    for (const Case& c : {Case{"23.50", "23.50degC"}, Case{"N.A.", "N.A."}, Case{"N.A. (no sensor)", "N.A. (no sensor)"},
                          Case{"", "degC"}})
        EXPECT_EQ(MainWindow::temperatureText(c.reading), c.shown);
}

TEST_F(TreeMenus, TheToolBarActionsFollowTheChosenItemAndTab)
{
    // The order of the flags is Self Test, Firmware Update, Board Configuration, Node Options; the
    // lists below depend on it.
    const auto shown = [this] {
        return std::vector<bool>{ui->action_AdditionalSelf_Test->isVisible(),
                                 ui->action_AdditionalFirmware_Update->isVisible(),
                                 ui->action_AdditionalBoardConfig->isVisible(),
                                 ui->action_AdditionalNetProperties->isVisible()};
    };
    QTreeView* tree = ui->m_Tree_HardwareView;
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, false, false}));
    tree->setCurrentIndex(localEnclosure());
    // setCurrentIndex() does not emit clicked(), so the signal is sent by hand; the current item
    // has to be set first, as it would be with a real click.
    emit tree->clicked(localEnclosure());
    EXPECT_EQ(shown(), (std::vector<bool>{true, true, false, false}));

    // Changing the tab hides the actions, and going back does not bring them back although the
    // hardware tree has been used before; it takes a new click.
    ui->m_MainTabWindow->setCurrentIndex(1);
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, false, false}));
    ui->m_MainTabWindow->setCurrentIndex(0);
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, false, false})) << "not before an item is clicked";
    tree->setCurrentIndex(localRoot());
    emit tree->clicked(localRoot());
    // The local root offers none of the four, unlike the enclosure with its first two.
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, false, false}));

    // The tool bar's Self Test runs on the current item, never extended.
    auto tools = std::make_unique<RecordingTools>();
    RecordingTools* recorded = tools.get();
    window->setTools(std::move(tools));
    tree->setCurrentIndex(firstBoard());
    emit tree->clicked(firstBoard());
    // Shift is reported as held, which would give the factory test in the board's context menu;
    // the tool bar action must still pass false.
    prompts.shift = true;
    ui->action_AdditionalSelf_Test->trigger();
    ASSERT_EQ(recorded->selfTests.size(), 1u);
    EXPECT_EQ(recorded->selfTests[0].node, nodeOf(firstBoard()));
    EXPECT_FALSE(recorded->selfTests[0].mode);

    // The system list's first entry has no menu.
    probe.menus.clear();
    // This handler belongs to the system list, not to the trees, and takes a point in that list's
    // viewport.
    window->hdl_SysViewContextMenu(ui->m_nodelist->visualItemRect(ui->m_nodelist->item(0)).center());
    EXPECT_TRUE(probe.menus.empty());
}

} // namespace
