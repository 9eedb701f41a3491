// The main window over the built device API with the demo configuration,
// each case in a process of its own (the device API keeps process-wide
// state): the start behind the progress box, the answers of a device API
// whose driver start fails or that is missing, the close with unsaved
// changes, and the shutdown while the client still posts events.

#include "MainWindow.h"

#include "InProgress.h"
#include "MessageDialogs.h"
#include "NodeListDelegate.h"
#include "SystemModel.h"
#include "fake_net_client.h"
#include "orvand_harness.hpp"
#include "ui_MainWindow.h"
#include "window_scratch.h"
#include "dialog_watcher.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

class MainWindowStart : public WindowScratchTest {
protected:
    void SetUp() override
    {
        WindowScratchTest::SetUp();
        UseDemoSystem(VTPXI_API_LIBRARY, ORVAN_DEMO_CONFIG);
    }

    std::unique_ptr<MainWindow> makeWindow()
    {
        auto window = std::make_unique<MainWindow>();
        window->setCrashReporting(false);
        window->setNetClientFactory(FakeNetClient::factory(clients));
        window->show();
        return window;
    }

    std::string ini() const { return ReadFile(iniFile()); }

    FakeClientLog clients;
};

std::string text(const QAbstractItemModel* model, const QModelIndex& index)
{
    return model->data(index).toString().toStdString();
}

} // namespace

TEST_F(MainWindowStart, TheDemoConfigurationStartsBehindTheProgressBox)
{
    auto window = makeWindow();
    DialogWatcher watcher;
    ASSERT_TRUE(window->initialize());
    EXPECT_TRUE(watcher.saw("progress", "System", "Initializing VANT2Explorer."));
    ASSERT_EQ(watcher.shown.size(), 1u) << "no message besides the progress box";

    const Ui_MainWindow* ui = window->form();
    EXPECT_EQ(window->windowTitle(), "VANT2Explorer");
    EXPECT_EQ(ui->m_MainTabWindow->tabText(ui->m_MainTabWindow->currentIndex()), "Hardware");
    EXPECT_EQ(ui->m_MainStatus->currentMessage(), "Local system is in demo mode.");

    ASSERT_EQ(ui->m_nodelist->count(), 1);
    const QModelIndex entry = ui->m_nodelist->model()->index(0, 0);
    EXPECT_EQ(entry.data().toString(), "Local System");
    EXPECT_EQ(entry.data(Qt::UserRole + 1).toString(), "Host PC");
    EXPECT_EQ(entry.data(Qt::UserRole + 3).toString(), "selected");
    EXPECT_EQ(ui->m_nodelist->currentRow(), 0);
    // The laptop picture, fitted beside the entry's text.
    const QSize space = NodeListDelegate::pictureSpace();
    const QIcon laptop = NodeListDelegate::entryIcon(QPixmap(":/icons/res/laptop.png"));
    EXPECT_EQ(entry.data(Qt::DecorationRole).value<QIcon>().pixmap(space).toImage(), laptop.pixmap(space).toImage());

    const QAbstractItemModel* hardware = ui->m_Tree_HardwareView->model();
    EXPECT_EQ(text(hardware, hardware->index(0, 0)), "Local System");

    // The demo tree: its enclosure with one row per board of the
    // configuration among the empty slots, both expanded.
    const QAbstractItemModel* demo = ui->m_Tree_DemoView->model();
    const QModelIndex top = demo->index(0, 0);
    EXPECT_EQ(text(demo, top), "Demo System");
    ASSERT_EQ(demo->rowCount(top), 1);
    const QModelIndex enclosure = demo->index(0, 0, top);
    EXPECT_EQ(text(demo, enclosure), "Enclosure 0:   ORVAN-ENC-17");
    EXPECT_TRUE(ui->m_Tree_DemoView->isExpanded(top));
    EXPECT_TRUE(ui->m_Tree_DemoView->isExpanded(enclosure));
    EXPECT_TRUE(ui->m_Tree_HardwareView->isExpanded(hardware->index(0, 0)));
    std::vector<std::string> boards;
    int empty = 0;
    for (int row = 0; row < demo->rowCount(enclosure); ++row) {
        const std::string slot = text(demo, demo->index(row, 0, enclosure));
        if (!slot.starts_with("Slot "))
            continue;  // the enclosure's own details
        if (slot.ends_with(":   Empty"))
            ++empty;
        else
            boards.push_back(slot);
    }
    const auto* demoEnclosure = dynamic_cast<const EnclosureNode*>(window->systemModel()->demoRoot().getChild(0));
    ASSERT_NE(demoEnclosure, nullptr);
    std::vector<std::string> expected;
    for (const ModelNode* slot : demoEnclosure->children)
        if (slot->nodeKind == NODE_BOARD_SLOT)
            expected.push_back("Slot " + std::to_string(demoEnclosure->slotNumberOffset + slot->position) + ":   " +
                               slot->lines.at(0));
    EXPECT_EQ(boards.size(), 7u);
    EXPECT_EQ(boards, expected);
    EXPECT_GT(empty, 0);

    // The network part: one client, attached, enabled and started.
    EXPECT_EQ(clients.calls, (std::vector<std::string>{"attach", "enable", "start"}));
}

TEST_F(MainWindowStart, TheDriverHostsBoardsFormTheLocalSystem)
{
    orvand::test::TempFolder folder;
    orvand::test::HostProcess host(folder, orvand::test::DemoTopology());
    ASSERT_TRUE(host.Started()) << host.Log();
    SetEnv("ORVAN_DEVICE_DIR", host.Dir().c_str());
    auto window = makeWindow();
    {
        DialogWatcher watcher;
        ASSERT_TRUE(window->initialize());
    }
    const Ui_MainWindow* ui = window->form();
    EXPECT_EQ(ui->m_MainStatus->currentMessage(), "Local ORVAN hardware found.");
    const QAbstractItemModel* hardware = ui->m_Tree_HardwareView->model();
    const QModelIndex top = hardware->index(0, 0);
    ASSERT_EQ(hardware->rowCount(top), 1);
    const QModelIndex enclosure = hardware->index(0, 0, top);
    EXPECT_TRUE(ui->m_Tree_HardwareView->isExpanded(enclosure));
    int boards = 0;
    for (int row = 0; row < hardware->rowCount(enclosure); ++row) {
        const std::string slot = text(hardware, hardware->index(row, 0, enclosure));
        boards += slot.starts_with("Slot ") && !slot.ends_with(":   Empty") ? 1 : 0;
    }
    EXPECT_EQ(boards, 6);
    // The entry is named after the host's enclosure.
    const std::string name = ui->m_nodelist->model()->index(0, 0).data(Qt::UserRole + 1).toString().toStdString();
    EXPECT_NE(text(hardware, enclosure).find(name), std::string::npos) << name;
    EXPECT_NE(name, "Host PC");
}

TEST_F(MainWindowStart, ADriverThatIsBusyGivesTheWarningAndNoLocalEntry)
{
    SetEnv("VTPXI_API_LIBRARY", VTPXI_API_STUB_SCRIPTED);
    SetEnv("VTPXI_STUB_INIT", "1");
    auto window = makeWindow();
    DialogWatcher watcher;
    ASSERT_TRUE(window->initialize());
    EXPECT_TRUE(watcher.saw("message", "Warning", CMiscUtils::getResultText(10).toStdString()));
    EXPECT_FALSE(window->isLocalSystemReady());
    EXPECT_EQ(window->form()->m_nodelist->count(), 0);
    EXPECT_EQ(window->form()->m_Tree_HardwareView->model()->rowCount(), 0);
    EXPECT_EQ(clients.calls, (std::vector<std::string>{"attach", "enable", "start"})) << "the network part starts";
}

TEST_F(MainWindowStart, ARefusedDriverStartGivesItsErrorAndNoLocalEntry)
{
    SetEnv("VTPXI_API_LIBRARY", VTPXI_API_STUB_SCRIPTED);
    SetEnv("VTPXI_STUB_INIT", "5");
    auto window = makeWindow();
    DialogWatcher watcher;
    ASSERT_TRUE(window->initialize());
    EXPECT_TRUE(watcher.saw("message", "Error", CMiscUtils::getResultText(5).toStdString()));
    EXPECT_FALSE(window->isLocalSystemReady());
    EXPECT_EQ(window->form()->m_nodelist->count(), 0);
    EXPECT_EQ(clients.calls, (std::vector<std::string>{"attach", "enable", "start"}));
}

TEST_F(MainWindowStart, AMissingLibraryEndsTheStart)
{
    SetEnv("VTPXI_API_LIBRARY", (root / "no" / "libvtpxi_api.so").c_str());
    auto window = makeWindow();
    DialogWatcher watcher;
    EXPECT_FALSE(window->initialize());
    EXPECT_TRUE(watcher.saw("message", "Error", CMiscUtils::getResultText(2).toStdString()));
    EXPECT_EQ(window->form()->m_nodelist->count(), 0);
    EXPECT_TRUE(clients.calls.empty()) << "nothing more starts";
}

struct CloseCase {
    const char* name;
    const char* button;
    bool closes;
    bool configurationSaved;
    bool failingSave;
};

void PrintTo(const CloseCase& c, std::ostream* out)
{
    *out << c.name;
}

class MainWindowClose : public MainWindowStart, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(MainWindowClose, WithUnsavedChanges)
{
    const CloseCase& c = GetParam();
    const std::string before = ReadFile(apiConfig);
    auto window = makeWindow();
    {
        DialogWatcher starting;
        ASSERT_TRUE(window->initialize());
    }
    // An edited logging level is an unsaved change.
    window->pendingLoggerSettings().logLevel = "LogAll";
    if (c.failingSave) {
        // A folder in the file's place: no one, root neither, can write it.
        std::filesystem::remove(apiConfig);
        std::filesystem::create_directory(apiConfig);
    }
    DialogWatcher watcher(c.button);
    EXPECT_EQ(window->close(), c.closes);
    ASSERT_GE(watcher.shown.size(), 1u);
    EXPECT_EQ(watcher.shown[0].kind, "question");
    EXPECT_EQ(watcher.shown[0].text, "There are unsaved changes.\n\rDo you want to save the configuration?");
    EXPECT_EQ(window->isVisible(), !c.closes);
    const std::string settings = ini();
    EXPECT_EQ(settings.find("[MainWindow]") != std::string::npos, c.closes) << settings;
    EXPECT_EQ(settings.find("[Options]") != std::string::npos, c.closes) << settings;
    if (c.failingSave) {
        EXPECT_TRUE(watcher.saw("message", "Error", CMiscUtils::getResultText(7).toStdString()));
        EXPECT_TRUE(window->hasUnsavedLoggerSettings()) << "the edit is kept";
        return;
    }
    const std::string after = ReadFile(apiConfig);
    EXPECT_EQ(after != before, c.configurationSaved);
    EXPECT_EQ(after.find("<LogLevel>LogAll</LogLevel>") != std::string::npos, c.configurationSaved) << after;
    if (c.closes) {
        EXPECT_NE(settings.find("NetAddress="), std::string::npos) << settings;
    }
}

INSTANTIATE_TEST_SUITE_P(Choices, MainWindowClose,
                         ::testing::Values(CloseCase{"Cancel", "m_Btn_Cancel", false, false, false},
                                           CloseCase{"Discard", "m_Btn_Discard", true, false, false},
                                           CloseCase{"Save", "m_Btn_OK", true, true, false},
                                           CloseCase{"FailingSave", "m_Btn_OK", false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowStart, DestroyedWhileTheClientPostsEvents)
{
    auto window = makeWindow();
    {
        DialogWatcher starting;
        ASSERT_TRUE(window->initialize());
    }
    // The client posts while the window's thread takes the events.
    while (clients.posted < 200)
        QTest::qWait(5);
    window.reset();
    EXPECT_EQ(clients.alive, 0);
    EXPECT_EQ(clients.calls.back(), "destroyed");
}
