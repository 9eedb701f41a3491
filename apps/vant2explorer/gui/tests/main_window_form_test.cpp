/*
 * Pins what the main window offers right after construction: the order of menu and tool bar
 * entries, the wording and icons of its actions, its tabs and sizes, and the picture resources
 * that must load. Three of the four tests build their own MainWindow and read its widgets through
 * form(), so no window state passes from one test to the next. The table kActions is the expected
 * side of the action test, while entries() turns a menu or tool bar into a list of names for the
 * order test. The picture test makes no window and loads pixmaps by path alone.
 */
#include "MainWindow.h"

#include "ui_MainWindow.h"

#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Lists the holder's actions in their order there, by object name, with "-" for a separator. Names
// keep apart two actions that share a text, such as action_Settings and action_NetSettings, both
// "Net Settings". Hidden actions are listed too, since QWidget::actions() does not filter by
// visibility.
std::vector<std::string> entries(const QWidget* holder)
{
    std::vector<std::string> names;
    for (const QAction* action : holder->actions())
        names.push_back(action->isSeparator() ? "-" : action->objectName().toStdString());
    return names;
}

// The expected state of one action. The name is the object name used for the lookup, so it must
// match the form exactly. A null toolTip leaves the tool tip unchecked, while a null icon demands
// that the action has no icon.
struct ActionRow {
    const char* name;
    const char* text;
    const char* toolTip;  // nullptr: none set
    const char* icon;     // nullptr: none
};

constexpr const char* kLogo = ":/icons/res/vantelis-logo.ico";

// One row for each of the 40 actions that the action test counts. Rows are looked up by name, so
// their order has no effect, but a new action in the form needs a row here and a higher count
// there. Texts are compared character by character, so a change of wording in the form must be
// repeated here.
const ActionRow kActions[] = {
    {"action_About", "About", nullptr, kLogo},
    {"action_About_Qt", "About Qt", nullptr, ":/icons/res/qt-logo.png"},
    {"action_Exit", "Exit", nullptr, ":/icons/res/shutdown.png"},
    {"action_Save_Configuration", "Save Configuration", nullptr, ":/icons/res/save.png"},
    {"action_Save_Demo_System_to_File", "Save Demo System to File", nullptr, nullptr},
    {"action_Load_Demo_System_from_File", "Load Demo System from File", nullptr, nullptr},
    {"action_Use_Your_System_as_Demo", "Use Selected System as Demo", nullptr, nullptr},
    {"action_Save_Your_System_to_Demo_File", "Save Selected System to Demo File", "Save Selected System to Demo File", nullptr},
    {"action_Firmware_Update", "Firmware Update", nullptr, ":/icons/res/updatefw.png"},
    {"action_Firmware_Update_PRO", "Firmware Update PRO", nullptr, ":/icons/res/update.png"},
    {"action_Self_Test", "Self Test", nullptr, ":/icons/res/execute.png"},
    {"action_Cross_Grade", "Cross Grade", nullptr, ":/icons/res/update.png"},
    {"action_Enclosure_Data", "Enclosure Data", nullptr, ":/icons/res/wheel.png"},
    {"action_Show_Sys_Report", "Show system report", nullptr, nullptr},
    {"action_Save_Sys_Report", "Save system report to file", nullptr, nullptr},
    {"action_Base_Backup", "Backup Base", "Backup the contents of the base EEPROM to file", nullptr},
    {"action_Panel_Backup", "Backup Panel", "Backup the contents of the connector panel EEPROM to file", nullptr},
    {"action_Base_Restore", "File Restore Base", "Restore the contents of the base EEPROM from file", nullptr},
    {"action_Panel_Restore", "File Restore Panel", "Restore the contents of the connector panel EEPROM from file", nullptr},
    {"action_Settings", "Net Settings", "Net Settings", ":/icons/res/settings.png"},
    {"action_Versions", "Software Versions", nullptr, kLogo},
    {"action_Logging", "Logging Configuration", "Logging Configuration", ":/icons/res/logging.png"},
    {"action_UpdateTemperatures", "Update Temperatures", "Update Temperatures", ":/icons/res/temperature.png"},
    {"action_Change_IP_Settings", "Change Node IP", "Change Node IP", ":/tree_icons/res/network.png"},
    {"action_Restart_System", "Reboot Node (CR)", "Reboot Node (CR)", ":/icons/res/settings.png"},
    {"action_Update_System", "Update Node", "Update Node", ":/icons/res/settings.png"},
    {"actionFactory_Self_Test", "Factory Self Test", "Selftest with relxed limits", ":/icons/res/execute.png"},
    {"action_Restart_Server", "Restart Node (WR)", "Restart Node (WR)", ":/icons/res/settings.png"},
    {"action_Rename_Node", "Rename Node", "Rename Node", ":/icons/res/settings.png"},
    {"action_NetSettings", "Net Settings", nullptr, ":/icons/res/settings.png"},
    {"action_ALLEEPROM", "EEPROM", "EEPROM", ":/icons/res/eeprom.png"},
    {"action_AdditionalNetProperties", "Node Options", "Node Options", ":/icons/res/network_view.png"},
    {"action_AdditionalSelf_Test", "Self Test", nullptr, ":/icons/res/execute.png"},
    {"action_AdditionalFirmware_Update", "Firmware Update", nullptr, ":/icons/res/updatefw.png"},
    {"action_Set_EEPROM", "Configure Base EEPROM", "Configure Base EEPROM", ":/icons/res/eeprom.png"},
    {"action_Auto_Restore_Base", "Auto Restore Base", "Automatically restores  Base Board EEPROM", nullptr},
    {"action_Auto_Restore_Con", "Auto Restore Con", "Automatically restores Con-Panel EEPROM", nullptr},
    {"action_AdditionalBoardConfig", "Board Configuration", "Board Configuration", ":/icons/res/wheel.png"},
    {"action_Board_Configuration", "Board Configuration", "Board Configuration", ":/icons/res/wheel.png"},
    {"action_Show_Power_Modules", "Channel Modules", nullptr, ":/icons/res/wheel.png"},
};

} // namespace

TEST(MainWindowForm, MenusAndToolBarHoldTheirEntriesInOrder)
{
    MainWindow window;
    const Ui_MainWindow& ui = *window.form();
    std::vector<std::string> titles;
    // The entries of a menu bar are the menus' own actions, so they are compared by text and not
    // through entries(). text() keeps the "&" of a mnemonic, so "&File" would not equal "File".
    for (const QAction* menu : ui.menubar->actions())
        titles.push_back(menu->text().toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"File", "Local Hardware", "Demo", "Help"}));

    // Each row holds the whole list of its holder, so a missing, extra or moved entry fails. The
    // tool bar has two separators in a row after action_Exit, and its later entries count whether
    // they are visible or not.
    const struct {
        const QWidget* holder;
        std::vector<std::string> expected;
    } cases[] = {
        {ui.menuFile, {"action_Exit", "-", "action_Settings"}},
        {ui.menuOption, {"action_Save_Configuration", "-", "action_Logging"}},
        {ui.menuDemo,
         {"action_Load_Demo_System_from_File", "action_Save_Demo_System_to_File", "-",
          "action_Use_Your_System_as_Demo", "action_Save_Your_System_to_Demo_File"}},
        {ui.menuHelp, {"action_Versions", "-", "action_About", "action_About_Qt"}},
        {ui.toolBar,
         {"action_Exit", "-", "-", "action_Settings", "action_AdditionalNetProperties", "action_AdditionalSelf_Test",
          "action_AdditionalFirmware_Update", "action_AdditionalBoardConfig"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(entries(c.holder), c.expected) << c.holder->objectName().toStdString();

    EXPECT_EQ(ui.toolBar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_EQ(window.toolBarArea(ui.toolBar), Qt::TopToolBarArea);
    // Two actions exist in the form only.
    for (const QAction* unplaced : {ui.action_NetSettings, ui.action_ALLEEPROM})
        EXPECT_TRUE(unplaced->associatedObjects().isEmpty()) << unplaced->objectName().toStdString();
}

TEST(MainWindowForm, EveryActionHasItsTextToolTipAndIconAndNoShortcut)
{
    MainWindow window;
    // Only direct children of the window count: the actions that menus and the tool bar own, such
    // as separators, lie one level deeper. The name prefix below then drops any other direct child
    // that is not a form action.
    const auto actions = window.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly);
    int formActions = 0;
    for (const QAction* action : actions)
        formActions += action->objectName().startsWith("action") ? 1 : 0;
    // The loop below finds rows whose action is missing from the window; this count catches the
    // reverse, an action in the window that has no row in kActions.
    EXPECT_EQ(formActions, 40);
    for (const ActionRow& row : kActions) {
        SCOPED_TRACE(row.name);
        const auto* action = window.findChild<QAction*>(row.name);
        // Ends the whole test instead of moving on to the next row, because the lines below
        // dereference the action.
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text().toStdString(), row.text);
        // Without a tool tip of its own, QAction::toolTip() returns a text derived from the
        // action's text, so a comparison with "nothing" would not work for null rows.
        if (row.toolTip) {
            EXPECT_EQ(action->toolTip().toStdString(), row.toolTip);
        }
        EXPECT_TRUE(action->shortcut().isEmpty());
        EXPECT_FALSE(action->isCheckable());
        // Both checks are needed: a QIcon made from a file name is not null even if that file
        // cannot be read, so only loading the pixmap shows that the resource exists.
        if (row.icon) {
            EXPECT_FALSE(QPixmap(row.icon).isNull()) << "the resource " << row.icon << " loads";
            EXPECT_FALSE(action->icon().isNull());
        } else {
            EXPECT_TRUE(action->icon().isNull());
        }
    }
}

TEST(MainWindowForm, WidgetsTabsAndSizes)
{
    MainWindow window;
    const Ui_MainWindow& ui = *window.form();
    EXPECT_EQ(window.windowTitle(), "VANT2Explorer");
    EXPECT_FALSE(window.windowIcon().isNull());
    EXPECT_EQ(window.size(), QSize(800, 600));
    EXPECT_EQ(ui.m_MainTabWindow->count(), 2);
    EXPECT_EQ(ui.m_MainTabWindow->tabText(0), "Hardware");
    EXPECT_EQ(ui.m_MainTabWindow->tabText(1), "Demo");
    EXPECT_EQ(ui.m_MainTabWindow->currentIndex(), 1) << "the form leaves the Demo tab current";
    EXPECT_EQ(window.currentTreeView(), ui.m_Tree_DemoView);
    // Shows that currentTreeView() follows the tab: index 1 gives the demo tree above, index 0 the
    // hardware tree.
    ui.m_MainTabWindow->setCurrentIndex(0);
    EXPECT_EQ(window.currentTreeView(), ui.m_Tree_HardwareView);

    // These limits are plain widget properties and can be read before the window is shown, unlike
    // the sizes further down.
    EXPECT_EQ(ui.m_nodelist->minimumWidth(), 220);
    EXPECT_EQ(ui.m_nodelist->maximumWidth(), 250);
    EXPECT_EQ(ui.m_Tree_DemoView->minimumWidth(), 250);
    EXPECT_TRUE(ui.m_Tree_HardwareView->isHeaderHidden());
    EXPECT_EQ(ui.m_Butt_SystemAdd->text(), "Add");
    EXPECT_EQ(ui.m_Butt_SystemRemove->text(), "Remove");

    // Actual sizes exist only after the layouts have run, which takes a shown window and, for a
    // page of a tab widget, that page being current. Hence the order: show, wait, switch to tab 1,
    // process the pending events, then measure.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ui.m_MainTabWindow->setCurrentIndex(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.m_LBL_SystemEncPic->size(), QSize(250, 130));
    EXPECT_EQ(ui.m_Combo_SystemFilter->size(), QSize(250, 30));
    EXPECT_EQ(ui.m_Butt_SystemRemove->size(), QSize(110, 30));
    EXPECT_EQ(ui.m_List_SystemItems->width(), 250);
    // The height depends on the room the layout has left, so only its lower bound is checked,
    // while the width is exact.
    EXPECT_GE(ui.m_List_SystemItems->height(), 150);
    EXPECT_EQ(ui.m_LBL_SystemEncPic->palette().color(QPalette::Window), QColor(Qt::white));
}

TEST(MainWindowForm, EveryPictureOfTheTreesAndEnclosuresLoads)
{
    const char* const enclosures[] = {"blank", "R4", "T4s", "K4", "K4s", "R7", "T7s", "K7s", "R13", "T13s", "K13",
                                      "T18", "varograph", "standard", "net", "PR7"};
    std::vector<QString> paths = {
        ":/tree_icons/res/icon_blank.png",      ":/tree_icons/res/icon_system.png",
        ":/tree_icons/res/icon_enclosure.png",  ":/tree_icons/res/icon_slot_empty.png",
        ":/tree_icons/res/icon_slot_full.png",  ":/tree_icons/res/icon_property.png",
        ":/tree_icons/res/network.png",         ":/tree_icons/res/temperature.png",
        ":/tree_icons/res/dot.png",             ":/icons/res/laptop.png",
        ":/icons/res/question.png",             ":/icons/res/error.png",
        ":/icons/res/vantelis-logo.ico",
    };
    // Builds one path per code, for example "R4" gives ":/enc_icons/res/enclosure_R4.png". With
    // the 13 paths above, the 16 codes make 29 pictures.
    for (const char* code : enclosures)
        paths.push_back(QString(":/enc_icons/res/enclosure_%1.png").arg(code));
    // A wrong path raises no error in Qt and just leaves a null pixmap. EXPECT lets the loop go
    // on, so a single run names each picture that fails to load.
    for (const QString& path : paths)
        EXPECT_FALSE(QPixmap(path).isNull()) << path.toStdString();
}
