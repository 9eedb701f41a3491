// The dialogs of the settings and help menus: the network interface choice
// over a scripted adapter list and over the real one in a network namespace,
// the device API's logging settings over made lists and the demo
// configuration, and the software versions.

#include "DialogLogging.h"
#include "DialogSettings.h"
#include "DialogVersions.h"
#include "MiscUtils.h"
#include "ServiceFixture.h"

#include "net_namespace.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <fstream>
#include <sstream>

namespace {

using service_test::ServiceDialogTest;

// Builds one record of the scripted machine. An adapter that is up carries both kUp and
// kOperational, one that is down just kListed; mac and the address and netmask pairs are taken as
// given.
uni::NetIfInfo adapter(const std::string& name, uint32_t index, bool up, std::vector<uint8_t> mac,
                       std::vector<std::pair<std::string, std::string>> addresses)
{
    uni::NetIfInfo info;
    info.name = name;
    info.index = index;
    info.flags = uni::NetIfInfo::kListed | (up ? uni::NetIfInfo::kUp | uni::NetIfInfo::kOperational : 0);
    info.hardwareAddress = std::move(mac);
    for (const auto& [address, mask] : addresses)
        info.addresses.push_back({uni::NetIfAddress::kIpv4, address, mask, ""});
    return info;
}

// A data source that answers from a list the test fills, so the dialog's choice of adapters can be
// checked without depending on the machine. The caller's list is replaced, not added to.
class ScriptedAdapters : public net::NetworkInterfaceModelDataSource {
public:
    void getNetworkInterfaces(std::vector<uni::NetIfInfo>& list) override
    {
        ++calls;
        list = adapters;
    }
    std::vector<uni::NetIfInfo> adapters;
    int calls = 0;
};

// Two adapters share each of these addresses (eth2 and eth0 the first, eth1 and wlan0 the second),
// so a hardware address does not tell the scripted adapters apart.
const std::vector<uint8_t> kMac1{0x52, 0x54, 0, 0, 0, 1};
const std::vector<uint8_t> kMac2{0x52, 0x54, 0, 0, 0, 2};

// The machine as the interface cases see it.
std::vector<uni::NetIfInfo> scriptedMachine()
{
    // Only eth0 and wlan0 are expected in the dialog. Each of the others has one trait that sets
    // it apart: veth9 an all-zero hardware address, eth2 is down, eth1 has no dotted address. eth0
    // has two addresses, and the entry is expected to show the second.
    return {
        adapter("veth9", 9, true, {0, 0, 0, 0, 0, 0}, {{"10.9.0.1", "255.255.255.0"}}),
        adapter("eth2", 4, false, kMac1, {{"10.2.0.5", "255.255.255.0"}}),
        adapter("eth1", 3, true, kMac2, {{"fe80::1", "ffff:ffff:ffff:ffff::"}}),
        adapter("eth0", 2, true, kMac1, {{"192.0.2.6", "255.255.255.0"}, {"192.0.2.7", "255.255.0.0"}}),
        adapter("wlan0", 5, true, kMac2, {{"198.51.100.3", "255.255.255.0"}}),
    };
}

// The entries of the interface box from top to bottom. A dialog without the box gives an empty
// list, since the loop tests the pointer first.
QStringList entries(QWidget& dialog)
{
    auto* combo = dialog.findChild<QComboBox*>("m_NodeInterface");
    QStringList texts;
    for (int i = 0; combo && i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// The text of the chosen entry; unlike entries, it requires the box to exist.
QString chosen(QWidget& dialog) { return dialog.findChild<QComboBox*>("m_NodeInterface")->currentText(); }

QLineEdit* edit(QWidget& dialog, const char* name) { return dialog.findChild<QLineEdit*>(name); }

TEST(NetSettings, AdaptersAndTheChosenEntry)
{
    // "AUTO" comes first, then the usable adapters, then "Off"; the manual entry follows last,
    // when the dialog allows it.
    const QStringList listed{"AUTO", "192.0.2.7 (eth0)", "198.51.100.3 (wlan0)", "Off"};
    struct Case {
        const char* name;
        NetIfSettings current;
        bool manual;
        QString chosen;
    } const cases[] = {
        {"mode 1", {1, -1, "198.51.100.3", "255.255.255.0", "wlan0"}, true, "AUTO"},
        {"named Off", {0, -1, "", "", "Off"}, true, "Off"},
        {"an adapter's address and netmask", {0, -1, "198.51.100.3", "255.255.255.0", "other"}, false,
         "198.51.100.3 (wlan0)"},
        {"the right address with another netmask", {0, -1, "192.0.2.7", "255.255.255.0", "eth0"}, false, "AUTO"},
        {"no match, manual allowed", {0, 7, "192.0.2.99", "255.255.255.0", "gone"}, true, "Manual Configuration"},
        {"no match, no manual entry", {0, 7, "192.0.2.99", "255.255.255.0", "gone"}, false, "AUTO"},
    };
    ScriptedAdapters source;
    source.adapters = scriptedMachine();
    // Each case gets a dialog of its own over the same adapters, so no choice carries over from
    // the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogSettings dialog(&source, c.manual);
        dialog.setCurrent(c.current);
        EXPECT_EQ(dialog.windowTitle(), "Net Settings");
        EXPECT_EQ(entries(dialog), c.manual ? listed + QStringList{"Manual Configuration"} : listed);
        EXPECT_EQ(chosen(dialog), c.chosen);
        // Follows the chosen entry and not the stored mode: the mode 1 record offers a manual
        // entry but opens on AUTO, and so doesn't count as manual.
        EXPECT_EQ(dialog.isManualConfiguration(), c.chosen == "Manual Configuration");
        // The edits follow the entry, editable only for the manual one.
        const bool manual = c.chosen == "Manual Configuration";
        EXPECT_EQ(edit(dialog, "opNodeAddress")->isEnabled(), manual);
        EXPECT_EQ(edit(dialog, "opNodeNetmask")->isEnabled(), manual);
        const bool noAdapter = c.chosen == "AUTO" || c.chosen == "Off";
        EXPECT_EQ(edit(dialog, "opNodeAddress")->text(), noAdapter ? QString() : c.current.address);
    }
    // Keyed by interface index; the adapters' records carry index -1.
    DialogSettings dialog(&source, false);
    // The map's keys are the system's interface numbers, 2 for eth0 and 5 for wlan0, while the
    // index inside each record stays -1. Code that needs the interface number has to take it from
    // the key.
    ASSERT_EQ(dialog.interfaces().size(), 2u);
    EXPECT_EQ(dialog.interfaces().at(2), (NetIfSettings{0, -1, "192.0.2.7", "255.255.0.0", "eth0"}));
    EXPECT_EQ(dialog.interfaces().at(5), (NetIfSettings{0, -1, "198.51.100.3", "255.255.255.0", "wlan0"}));
}

TEST(NetSettings, TheSelectionRecord)
{
    ScriptedAdapters source;
    source.adapters = scriptedMachine();
    // An entry to pick, what to type when it is the manual one, and the record that must come
    // back. An adapter's record replaces the old one entirely; a manual one takes the typed
    // address and netmask, keeps index 3 and the name "old", and gets mode 1.
    struct Case {
        const char* name;
        QString entry;
        QString typedAddress;  // typed into the edits when given
        QString typedMask;
        NetIfSettings expected;
        bool manual;
    } const cases[] = {
        {"Off", "Off", "", "", {0, -1, "", "", "Off"}, false},
        {"AUTO", "AUTO", "", "", {1, -1, "", "", ""}, false},
        {"an adapter", "198.51.100.3 (wlan0)", "", "", {0, -1, "198.51.100.3", "255.255.255.0", "wlan0"}, false},
        {"typed manually", "Manual Configuration", "192.0.2.9", "255.255.255.0",
         {1, 3, "192.0.2.9", "255.255.255.0", "old"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogSettings dialog(&source, true);
        // This record matches no adapter, so the dialog opens on the manual entry and each case
        // starts from values that would be noticed if they leaked into its result.
        dialog.setCurrent({0, 3, "10.0.0.1", "255.0.0.0", "old"});
        auto* combo = dialog.findChild<QComboBox*>("m_NodeInterface");
        combo->setCurrentIndex(combo->findText(c.entry));
        // Typing comes after the entry is picked, because the edits follow the entry and a later
        // pick could replace the typed text.
        if (!c.typedAddress.isEmpty()) {
            edit(dialog, "opNodeAddress")->setText(c.typedAddress);
            edit(dialog, "opNodeNetmask")->setText(c.typedMask);
        }
        // A real click on the OK button, so the button's connection to accept is covered together
        // with the record.
        dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // Filled with values no case expects, so a field that getSelection leaves untouched shows
        // up in the comparison.
        NetIfSettings selection{7, 7, "x", "x", "x"};
        dialog.getSelection(selection);
        EXPECT_EQ(selection, c.expected);
        EXPECT_EQ(dialog.isManualConfiguration(), c.manual);
    }
    // An accepted manual record (mode 1) opens with "AUTO" the next time.
    DialogSettings again(&source, true);
    // Mode 1 stands for AUTO when a record is loaded, although accepting a manual entry also
    // stores mode 1. The typed address therefore does not bring the manual entry back.
    again.setCurrent({1, 3, "192.0.2.9", "255.255.255.0", "old"});
    EXPECT_EQ(chosen(again), "AUTO");
    EXPECT_FALSE(again.isManualConfiguration());
}

// Return and Enter neither accept nor close, on the dialog or its fields;
// Escape still cancels.
TEST(SettingsDialogs, ReturnAndEnterAreSwallowed)
{
    ScriptedAdapters source;
    DialogSettings settings(&source, true);
    DialogLogging logging(nullptr);
    DialogVersions versions(nullptr);
    // The list type is spelled out because the three pointers have different classes and could not
    // be deduced to a common one.
    for (QDialog* dialog : std::initializer_list<QDialog*>{&settings, &logging, &versions}) {
        SCOPED_TRACE(dialog->metaObject()->className());
        dialog->show();
        // A field gets the keyboard focus only in the active window, and no window manager
        // activates one on the offscreen platform.
        QApplication::setActiveWindow(dialog);
        // The first line edit, if the dialog has one. Without one the dialog itself takes its
        // place in the loop below and simply gets the keys twice.
        QLineEdit* field = dialog->findChild<QLineEdit*>();
        if (field)
            field->setFocus();
        for (QWidget* target : {static_cast<QWidget*>(dialog), field ? static_cast<QWidget*>(field) : dialog})
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter})
                QTest::keyClick(target, key);
        // Visibility is what counts here: a dialog that has not been finished also reports 0, the
        // value of Rejected, so result alone could not tell an open dialog from a cancelled one.
        EXPECT_TRUE(dialog->isVisible());
        QTest::keyClick(dialog, Qt::Key_Escape);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
    }
}

// The real adapter list, in a namespace of the test's own: "d0" up with
// 192.0.2.5/24, "d1" down with 192.0.2.6/24, and "lo".
TEST(NetSettings, RealAdaptersInANetworkNamespace)
{
    // Filled inside the namespace and compared outside it, where a failure can be reported along
    // with the status of the run.
    QStringList listed;
    const auto body = [&] {
        // A dummy interface, or one end of a veth pair where the kernel has
        // no dummy driver (the other end up, without an address).
        const auto make = [](const std::string& name) {
            // The operators stop early: the veth pair is tried only when the dummy interface can't
            // be made, and its other end, "d0p" for d0, is set up only once the pair exists.
            // addrgenmode none keeps that end from getting a link-local address of its own.
            return uni::test::Ip("link add " + name + " type dummy") ||
                   (uni::test::Ip("link add " + name + " type veth peer name " + name + "p") &&
                    uni::test::Ip("link set " + name + "p addrgenmode none") &&
                    uni::test::Ip("link set " + name + "p up"));
        };
        ASSERT_TRUE(make("d0") && make("d1"));
        // d0 gets its address and is brought up; d1 below gets an address too but stays down, so
        // the link state is the difference that decides between them.
        ASSERT_TRUE(uni::test::Ip("addr add 192.0.2.5/24 dev d0") && uni::test::Ip("link set d0 up"));
        ASSERT_TRUE(uni::test::Ip("addr add 192.0.2.6/24 dev d1"));
        // Source and dialog are made inside the body, so the adapters they read are those of the
        // namespace and not the machine's.
        DefaultNetworkInterfacesDataSource source;
        DialogSettings dialog(&source, false);
        // Copied out as plain strings, because the dialog and the namespace are gone when the
        // comparison is made.
        listed = entries(dialog);
    };
    std::string why;
    const auto status = uni::test::RunInNetNamespace(body, why);
    // Missing permission is a property of the machine and not a failure of the dialog, so the test
    // is skipped; any other status but Ran fails with the reason given.
    if (status == uni::test::NamespaceStatus::NoPermission)
        GTEST_SKIP() << "needs CAP_NET_ADMIN for a network namespace";
    ASSERT_EQ(status, uni::test::NamespaceStatus::Ran) << why;
    // d1 is missing because it is down, and "lo" is not offered either.
    EXPECT_EQ(listed, (QStringList{"AUTO", "192.0.2.5 (d0)", "Off"}));
}

// A handler with two choices per list and a file name without a dot. The order matters: the first
// entry of each list is the one a record with an unknown value falls back to.
ApiLoggerSettings madeLists()
{
    ApiLoggerSettings handler;
    handler.cmdLogFile = "trace";
    handler.logLevels = {"LogOnError", "LogOff"};
    handler.logTypes = {"Normal", "FailSafe"};
    handler.logAppends = {"Append", "Overwrite"};
    return handler;
}

TEST(Logging, LoadAndStore)
{
    // The name gets ".log" only when it holds no dot at all: "trace" becomes "trace.log", "c.txt"
    // stays, and "a.b/c" stays too, since a dot in the folder counts. An empty name becomes
    // ".log". List values must match exactly, so "logoff" and "Normal " end up as the first
    // entries; empty lists store empty strings.
    struct Case {
        const char* name;
        ApiLoggerSettings handler;
        LoggingSettings record;
        QString typedName;  // typed over the handler's name when given
        LoggingSettings stored;
    } const cases[] = {
        {"a name without a dot", madeLists(), {"x", "LogOff", "FailSafe", "Overwrite"}, "",
         {"trace.log", "LogOff", "FailSafe", "Overwrite"}},
        {"a dot in a folder", madeLists(), {"", "LogOnError", "Normal", "Append"}, "a.b/c",
         {"a.b/c", "LogOnError", "Normal", "Append"}},
        {"a name with its extension", madeLists(), {"", "LogOnError", "Normal", "Append"}, "c.txt",
         {"c.txt", "LogOnError", "Normal", "Append"}},
        {"an empty name", madeLists(), {"", "LogOnError", "Normal", "Append"}, "(empty)",
         {".log", "LogOnError", "Normal", "Append"}},
        {"values outside the lists", madeLists(), {"", "logoff", "Normal ", "Never"}, "",
         {"trace.log", "LogOnError", "Normal", "Append"}},
        {"empty lists", ApiLoggerSettings{"f.log", "", "", "", {}, {}, {}}, {"", "LogOff", "Normal", "Append"}, "",
         {"f.log", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogLogging dialog(nullptr);
        // The file name comes from the handler, not from the record: the first case passes "x" in
        // the record and still stores "trace.log".
        dialog.loadSettings(c.handler, c.record);
        auto* combo = dialog.findChild<QComboBox*>("m_Combo_LoggingLevel");
        EXPECT_EQ(combo->count(), static_cast<int>(c.handler.logLevels.size()));
        // An empty typedName already means that nothing is typed, so "(empty)" marks the case in
        // which the field is really cleared.
        if (!c.typedName.isEmpty())
            edit(dialog, "m_Line_LoggingFileName")->setText(c.typedName == "(empty)" ? QString() : c.typedName);
        // Question marks in each field make one that storeSettings skips visible, even where an
        // empty string is expected.
        LoggingSettings record{"?", "?", "?", "?"};
        dialog.storeSettings(record);
        EXPECT_EQ(record, c.stored);
    }
}

TEST(Logging, CollectKeepsTheDialogOpenAndCloseStores)
{
    DialogLogging dialog(nullptr);
    dialog.loadSettings(madeLists(), {"", "LogOff", "Normal", "Append"});
    dialog.show();
    // Records each collectData signal with its argument, so the two clicks can be told apart
    // afterwards.
    QSignalSpy collect(&dialog, &DialogLogging::collectData);
    auto* button = dialog.findChild<QPushButton*>("m_Butt_Collect");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Collect data");
    button->click();
    // A plain button reports false on a click. Once checkable, the next click turns it on and
    // reports true, which shows that the signal passes the button's state along and not a fixed
    // value.
    button->setCheckable(true);
    button->click();
    // Has to be an ASSERT: the lines below read entries 0 and 1, which exist only if both clicks
    // emitted.
    ASSERT_EQ(collect.count(), 2);
    EXPECT_EQ(collect.at(0).at(0).toBool(), false);
    EXPECT_EQ(collect.at(1).at(0).toBool(), true);
    EXPECT_TRUE(dialog.isVisible());

    dialog.findChild<QComboBox*>("m_Combo_LoggingType")->setCurrentText("FailSafe");
    dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Close)->click();
    EXPECT_FALSE(dialog.isVisible());
    LoggingSettings record;
    // Stored after the window has closed: closing hides the dialog but leaves its fields intact,
    // so the type chosen just before is still there.
    dialog.storeSettings(record);
    EXPECT_EQ(record, (LoggingSettings{"trace.log", "LogOff", "FailSafe", "Append"}));
}

// Adds nothing to the base fixture; the name of its own groups the case in the test report.
class LoggingOnTheDemoConfiguration : public ServiceDialogTest {};

TEST_F(LoggingOnTheDemoConfiguration, ListsFromTheHandlerAndTheSavedLevel)
{
    startModel(false);
    const ApiLoggerSettings& handler = *model->getApiLoggerSettings();
    // Made from the handler's current values, so the entries chosen in the dialog are the ones
    // saved in the demo configuration.
    const LoggingSettings record{handler.cmdLogFile, handler.logLevel, handler.logType, handler.logAppend};
    DialogLogging dialog(nullptr);
    dialog.loadSettings(handler, record);
    // Returns a box's entries together with the chosen one, so each comparison below checks the
    // list, its order and the choice at once.
    const auto items = [&](const char* name) {
        auto* combo = dialog.findChild<QComboBox*>(name);
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
        return std::make_pair(texts, combo->currentText());
    };
    EXPECT_EQ(edit(dialog, "m_Line_LoggingFileName")->text(), "VantOrvan.log");
    EXPECT_EQ(items("m_Combo_LoggingLevel"),
              std::make_pair(QStringList{"LogDeveloperDebug", "LogFuncCalls", "LogCommand", "LogOnWarning",
                                         "LogOnError", "LogOff"},
                             QString("LogOnError")));
    EXPECT_EQ(items("m_Combo_LoggingType"),
              std::make_pair(QStringList{"Normal", "FailSafe", "CrashSafe"}, QString("Normal")));
    EXPECT_EQ(items("m_Combo_LoggingMode"), std::make_pair(QStringList{"Append", "Overwrite"}, QString("Append")));

    // The chosen level reaches the file when the configuration is saved.
    dialog.findChild<QComboBox*>("m_Combo_LoggingLevel")->setCurrentText("LogFuncCalls");
    LoggingSettings edited;
    dialog.storeSettings(edited);
    // storeSettings fills a plain record and leaves the handler alone, so the four fields are
    // copied over by hand before saving. A field left out here would be saved with its old value.
    ApiLoggerSettings* target = model->getApiLoggerSettings();
    target->cmdLogFile = edited.cmdLogFile;
    target->logLevel = edited.logLevel;
    target->logType = edited.logType;
    target->logAppend = edited.logAppend;
    // A file of its own in the temp folder, so that what is read back can only come from this
    // save.
    const std::string saved = (temp / "saved_config.xml").string();
    ASSERT_EQ(model->saveApiConfiguration(saved), 0);
    std::ifstream in(saved);
    std::stringstream text;
    text << in.rdbuf();
    // The new level must be in the file and, in the next check, the old one must be gone: the
    // element is replaced and not written a second time.
    EXPECT_NE(text.str().find("<LogLevel>LogFuncCalls</LogLevel>"), std::string::npos);
    EXPECT_EQ(text.str().find("<LogLevel>LogOnError</LogLevel>"), std::string::npos);
}

TEST(Versions, RowsAsGiven)
{
    // Each line break character turns into one blank, so "\r\n" gives two and the final "\n"
    // leaves one at the end: "r48441  abc123 ". That keeps the comment on one line of the table.
    const VersionEntry own{"VANT2Explorer", "VANT2Explorer", "2.5.48441.00",
                           CMiscUtils::replaceLineBreaks("r48441\r\nabc123\n").toStdString()};
    // The entries passed in and the three cells expected per row: name and file joined as "name
    // (file)", the version, and the comment. A system driver without a version reads "Driver Not
    // Loaded", while the library without one keeps an empty cell.
    struct Case {
        const char* name;
        std::vector<VersionEntry> entries;
        std::vector<QStringList> rows;
    } const cases[] = {
        {"the explorer and the device API",
         {own,
          {"VANT-ORVAN system driver", "driver/sys", "", ""},
          {"VANT-ORVAN application library", "libvtpxi_api.so", "", "no version"},
          {"VANT-ORVAN system driver", "orvan.ko", "2.5.1", ""}},
         {{"VANT2Explorer   (VANT2Explorer)", "2.5.48441.00", "r48441  abc123 "},
          {"VANT-ORVAN system driver   (driver/sys)", "Driver Not Loaded", ""},
          {"VANT-ORVAN application library   (libvtpxi_api.so)", "", "no version"},
          {"VANT-ORVAN system driver   (orvan.ko)", "2.5.1", ""}}},
        {"an empty list", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogVersions dialog(nullptr);
        // A fuller list first: the rows are replaced.
        dialog.setVersions({own, own, own});
        // The case's list follows three other rows on the same dialog, so old rows that stayed
        // behind would show, most plainly with the empty list.
        dialog.setVersions(c.entries);
        auto* table = dialog.findChild<QTableWidget*>("m_Table_VersionList");
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->columnCount(), 3);
        EXPECT_EQ(table->horizontalHeaderItem(0)->text(), "Component");
        EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "Version");
        EXPECT_EQ(table->horizontalHeaderItem(2)->text(), "Comment");
        // The column titles are set although both headers are hidden, so the titles can be checked
        // but aren't seen.
        EXPECT_TRUE(table->horizontalHeader()->isHidden());
        EXPECT_TRUE(table->verticalHeader()->isHidden());
        std::vector<QStringList> rows;
        // item returns null for a cell that was never filled, so the dialog has to put an item
        // into each of the three cells, even where its text is empty.
        for (int r = 0; r < table->rowCount(); ++r)
            rows.push_back({table->item(r, 0)->text(), table->item(r, 1)->text(), table->item(r, 2)->text()});
        EXPECT_EQ(rows, c.rows);
    }
}

} // namespace
