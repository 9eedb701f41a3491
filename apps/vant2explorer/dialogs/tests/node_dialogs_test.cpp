// The dialogs and actions of a remote system: the IP configuration, the node
// options, the node name and the hardware tools' node operations. The
// remote system is the network client's test peer on loopback; what it
// received is the check.

#include "CHwTools.h"
#include "CNetActionsDialog.h"
#include "CRemoteSettingsDialog.h"
#include "NodeNameDialog.h"
#include "ServiceFixture.h"

#include "client_test_support.h"
#include "peer_process.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <pugixml.hpp>

#include <csignal>
#include <fstream>
#include <functional>
#include <optional>

namespace {

using service_test::ServiceDialogTest;

const bool kNoSigpipe = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;

constexpr uint16_t kRestartServer = 0x11aa;
constexpr uint16_t kRebootSystem = 0x12aa;
constexpr uint16_t kIpConfig = 0x13bb;

// One request the peer received on its service port.
struct ServiceRequest {
    uint16_t command = 0;
    std::string text;
};

// The test peer as a free remote system, and the model working with it.
class RemoteNodeTest : public ServiceDialogTest {
protected:
    // results: service command -> the code the peer answers.
    void startRemote(const std::map<uint16_t, int32_t>& results = {})
    {
        const uint32_t base = client_test::FreeBasePort();
        const uint32_t peerBase = client_test::FreeBasePort();
        ASSERT_NE(base, 0u);
        ASSERT_NE(peerBase, 0u);
        std::string rules = "<discovery mode=\"silent\"/>";
        for (const auto& [command, result] : results)
            rules += "<service command=\"" + std::to_string(command) + "\" result=\"" + std::to_string(result) +
                     "\"/>";
        const std::string path = (root / "scenario.xml").string();
        std::ofstream(path) << "<scenario>" << rules << "</scenario>";
        peer = std::make_unique<orvanet_test::PeerProcess>(
            ORVANET_TEST_PEER, std::vector<std::string>{"--scenario", path, "--address", "127.0.0.1", "--base-port",
                                                        std::to_string(peerBase)});
        ASSERT_EQ(peer->waitFor("ready"), "ready") << peer->printed();
        client = std::make_unique<client_test::TestClient>(client_test::LoopbackConfig(base));
        remote = client->add(orvanet_api::ORVANetClientNode::kStateFree, "127.0.0.1", "255.0.0.0", peerBase, 0);
        remote->setLocalAddress(client_test::Pair("127.0.0.1", "255.0.0.0"));
        remote->startNode();
        node = std::make_shared<service_test::RecordingNode>();
        model = std::make_unique<v2e::SystemModel>(false, node);
        record.clear();
        record.nodeState = orvanet_api::ORVANetClientNode::kStateFree;
        ASSERT_EQ(model->selectNode(remote.get(), &record, 1), 0) << peer->printed();
    }
    void TearDown() override
    {
        model.reset();
        remote.reset();
        client.reset();
        peer.reset();
        ServiceDialogTest::TearDown();
    }

    // The service requests the peer received since the last call: a reboot
    // request (or, where the reboot is under test, a restart request) goes
    // last as a marker, so that what was not sent shows as well.
    std::vector<ServiceRequest> receivedRequests(uint16_t marker = kRebootSystem)
    {
        // Its answer does not matter, only that it arrived.
        (void)(marker == kRebootSystem ? model->rebootRemoteSystem() : model->restartRemoteServer());
        std::vector<ServiceRequest> requests;
        for (;;) {
            const std::string line = peer->waitFor("rx service cmd=");
            if (line.empty()) {
                ADD_FAILURE() << "marker not received: " << peer->printed();
                return requests;
            }
            ServiceRequest request;
            request.command = static_cast<uint16_t>(std::stoul(line.substr(15, 6), nullptr, 16));
            const size_t id = line.find(" id=0x");
            if (id != std::string::npos && line.size() > id + 11)
                request.text = line.substr(id + 11);
            if (request.command == marker)
                return requests;
            requests.push_back(request);
        }
    }

    std::unique_ptr<orvanet_test::PeerProcess> peer;
    std::unique_ptr<client_test::TestClient> client;
    std::shared_ptr<orvanet_api::ORVANetClientNode> remote;
    ORVANNode record;
};

// The mode, address and net mask of an IP configuration request.
struct IpRequest {
    int mode = 0;
    std::string address;
    std::string netmask;
    bool operator==(const IpRequest&) const = default;
};

void PrintTo(const IpRequest& request, std::ostream* out)
{
    *out << "{" << request.mode << ", " << request.address << ", " << request.netmask << "}";
}

std::optional<IpRequest> ipRequestOf(const ServiceRequest& request)
{
    pugi::xml_document document;
    if (request.command != kIpConfig || !document.load_string(request.text.c_str()))
        return std::nullopt;
    const pugi::xml_node config = document.child("Cmd").child("IPConfig");
    return IpRequest{config.child("mode").text().as_int(-1), config.child("address").child_value(),
                     config.child("netmask").child_value()};
}

// A "Node Info" entry as the remote tree holds it.
std::unique_ptr<ModelNode> nodeInfo(const std::string& address, const std::string& mask, const std::string& mode)
{
    auto info = std::make_unique<ModelNode>(SYSTEM_REMOTE, NODE_INFO);
    info->text = "Node Info";
    const auto add = [&](const std::string& name, std::vector<std::string> lines) {
        auto* child = new ModelNode(SYSTEM_REMOTE, NODE_INFO);
        child->text = name;
        child->lines = std::move(lines);
        child->parent = info.get();
        info->children.push_back(child);
    };
    add("Server", {"2.5.1"});
    add("IP Version", {"IPv4"});
    add("IP Mode", {mode});
    add("IP Address", {address});
    add("Net Mask", {mask});
    // An entry without any text changes nothing.
    add("IP Address", {});
    return info;
}

template <class T>
T* widget(QWidget& dialog, const char* name)
{
    T* found = dialog.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

class RemoteSettings : public RemoteNodeTest {};

TEST_F(RemoteSettings, ChecksConfirmsAndSends)
{
    startRemote();
    const QString maskWarning = "<font color='red', style='bold'>-> Please check the Subnet Mask!!</font>";
    struct Case {
        const char* name;
        std::function<std::unique_ptr<ModelNode>()> item;  // the tree item handed in, or none
        int itemChild;                                     // -1 the entry itself, else that child
        QStringList shown;                                 // version, mode, address, mask after init
        std::function<void(QWidget&)> edit;
        bool yes;
        bool asked;
        std::optional<IpRequest> sent;
        bool open;
        QString message;
    } const cases[] = {
        {"the entry itself", [] { return nodeInfo("192.0.2.20", "255.255.255.0", "Static"); }, -1,
         {"IPv4", "Static", "192.0.2.20", "255.255.255.0"}, nullptr, true, false, std::nullopt, false, ""},
        {"one of its entries", [] { return nodeInfo("192.0.2.20", "255.255.255.0", "Static"); }, 3,
         {"IPv4", "Static", "192.0.2.20", "255.255.255.0"}, nullptr, true, false, std::nullopt, false, ""},
        {"no item: the model's node", nullptr, 0, {"IPv4", "Static", "127.0.0.1", "255.0.0.0"}, nullptr, true,
         false, std::nullopt, false, ""},
        {"DHCP sends the old values", nullptr, 0, {"IPv4", "Static", "127.0.0.1", "255.0.0.0"},
         [](QWidget& d) {
             widget<QComboBox>(d, "cmb_Mode")->setCurrentText("DHCP");
             EXPECT_FALSE(widget<QLineEdit>(d, "opNodeAddress")->isEnabled());
             EXPECT_FALSE(widget<QLineEdit>(d, "opNodeNetmask")->isEnabled());
         },
         true, true, IpRequest{0x1100, "127.0.0.1", "255.0.0.0"}, false, ""},
        {"static IPv4 confirmed", nullptr, 0, {"IPv4", "Static", "127.0.0.1", "255.0.0.0"},
         [](QWidget& d) {
             widget<QLineEdit>(d, "opNodeAddress")->setText("192.0.2.10");
             widget<QLineEdit>(d, "opNodeNetmask")->setText("255.255.255.0");
         },
         true, true, IpRequest{0, "192.0.2.10", "255.255.255.0"}, false, ""},
        {"static IPv4 answered no", nullptr, 0, {"IPv4", "Static", "127.0.0.1", "255.0.0.0"},
         [](QWidget& d) { widget<QLineEdit>(d, "opNodeAddress")->setText("192.0.2.10"); }, false, true,
         std::nullopt, false, ""},
        {"an all-ones mask passes", nullptr, 0, {"IPv4", "Static", "127.0.0.1", "255.0.0.0"},
         [](QWidget& d) { widget<QLineEdit>(d, "opNodeNetmask")->setText("255.255.255.255"); }, true, true,
         IpRequest{0, "127.0.0.1", "255.255.255.255"}, false, ""},
        {"a mask of three parts", nullptr, 0, {"IPv4", "Static", "127.0.0.1", "255.0.0.0"},
         [](QWidget& d) { widget<QLineEdit>(d, "opNodeNetmask")->setText("255.255.0"); }, true, false,
         std::nullopt, true, maskWarning},
        {"an address that is none", nullptr, 0, {"IPv4", "Static", "127.0.0.1", "255.0.0.0"},
         [](QWidget& d) { widget<QLineEdit>(d, "opNodeAddress")->setText("192.0.2"); }, true, false, std::nullopt,
         true, "<font color='red', style='bold'>-> Please check the IP Address!!</font>"},
        {"an IPv6 address in other case is unchanged",
         [] { return nodeInfo("FE80::1", "255.255.255.0", "Static"); }, -1,
         {"IPv4", "Static", "FE80::1", "255.255.255.0"},
         [](QWidget& d) { widget<QLineEdit>(d, "opNodeAddress")->setText("fe80::1"); }, true, false, std::nullopt,
         false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.asked.clear();
        prompts.yes = c.yes;
        std::unique_ptr<ModelNode> item = c.item ? c.item() : nullptr;
        ModelNode* handed = item && c.itemChild >= 0 ? item->getChild(c.itemChild) : item.get();
        CRemoteSettingsDialog dialog(nullptr);
        dialog.init(model.get(), handed);
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), "Net Node");
        EXPECT_EQ((QStringList{widget<QComboBox>(dialog, "cmb_Version")->currentText(),
                               widget<QComboBox>(dialog, "cmb_Mode")->currentText(),
                               widget<QLineEdit>(dialog, "opNodeAddress")->text(),
                               widget<QLineEdit>(dialog, "opNodeNetmask")->text()}),
                  c.shown);
        EXPECT_FALSE(widget<QComboBox>(dialog, "cmb_Version")->isEnabled());
        if (c.edit)
            c.edit(dialog);
        dialog.hdl_Btn_OK();

        std::vector<IpRequest> sent;
        for (const ServiceRequest& request : receivedRequests()) {
            const auto ip = ipRequestOf(request);
            ASSERT_TRUE(ip) << request.command << " " << request.text;
            sent.push_back(*ip);
        }
        EXPECT_EQ(sent, c.sent ? std::vector<IpRequest>{*c.sent} : std::vector<IpRequest>{});
        EXPECT_EQ(dialog.changed(), c.sent.has_value());
        EXPECT_EQ(dialog.isVisible(), c.open);
        EXPECT_EQ(widget<QLabel>(dialog, "msg_label")->text(), c.message);
        ASSERT_EQ(prompts.asked.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(prompts.asked[0].kind, "yesno");
            EXPECT_EQ(prompts.asked[0].title, "Close Information");
            EXPECT_EQ(prompts.asked[0].folder, "Change Net Node IP?");
        }
    }
}

TEST_F(RemoteSettings, RefusedRequestLeavesTheFlagClear)
{
    startRemote({{kIpConfig, 700009}});
    CRemoteSettingsDialog dialog(nullptr);
    dialog.init(model.get(), nullptr);
    dialog.show();
    widget<QLineEdit>(dialog, "opNodeAddress")->setText("192.0.2.10");
    dialog.hdl_Btn_OK();
    ASSERT_EQ(receivedRequests().size(), 1u);
    EXPECT_FALSE(dialog.changed());
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.asked[1].kind, "error");
    EXPECT_EQ(prompts.asked[1].title, "Error Information");
    EXPECT_EQ(prompts.asked[1].folder, "Net Node IP Settings Failed.  [ERR_UNI_OSAL_ERROR]    ");
}

TEST(RemoteSettingsRules, FlagsAndAddressTexts)
{
    EXPECT_EQ(CRemoteSettingsDialog::ipConfigFlags("Static", "IPv4"), 0);
    EXPECT_EQ(CRemoteSettingsDialog::ipConfigFlags("DHCP", "IPv4"), 0x1100);
    EXPECT_EQ(CRemoteSettingsDialog::ipConfigFlags("Static", "IPv6"), 0x0066);
    EXPECT_EQ(CRemoteSettingsDialog::ipConfigFlags("DHCP", "IPv6"), 0x1166);
    for (const char* text : {"192.0.2.10", "255.255.255.255", "0.0.0.0", "fe80::1", "::1"})
        EXPECT_TRUE(CRemoteSettingsDialog::readsAsIpAddress(text)) << text;
    for (const char* text : {"", "255.255.0", "10", "192.0.2.256", "192.0.2.1.", "host", "fe80::1::2"})
        EXPECT_FALSE(CRemoteSettingsDialog::readsAsIpAddress(text)) << text;
}

// Return, Enter and Escape reach neither OK nor Cancel, on the dialog or
// on its focused field; the close box ends it.
TEST_F(ServiceDialogTest, NodeDialogKeysDoNothing)
{
    CRemoteSettingsDialog settings(nullptr);
    settings.init(nullptr, nullptr);
    CNetActionsDialog actions(nullptr);
    for (QDialog* dialog : std::initializer_list<QDialog*>{&settings, &actions}) {
        SCOPED_TRACE(dialog->windowTitle().toStdString());
        dialog->show();
        QApplication::setActiveWindow(dialog);
        auto* edit = dialog->findChild<QLineEdit*>("opNodeAddress");
        if (edit)
            edit->setFocus();
        for (QWidget* target : {static_cast<QWidget*>(dialog), edit ? static_cast<QWidget*>(edit) : dialog})
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
                QTest::keyClick(target, key);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(prompts.asked.empty());
        dialog->close();
        EXPECT_FALSE(dialog->isVisible());
    }
    EXPECT_FALSE(settings.changed());
    EXPECT_EQ(actions.action(), CNetActionsDialog::ACTION_NONE);
}

TEST(NodeOptions, EachButtonYieldsItsAction)
{
    struct Case {
        const char* button;  // a button's name, a slot invoked by name, or "" the close box
        QString text;
        int action;
        bool closes;
    } const cases[] = {
        {"btnChangeIP", "Change \nNode IP", CNetActionsDialog::ACTION_CHANGE_IP, true},
        {"btnRenameNode", "Rename \nNode", CNetActionsDialog::ACTION_RENAME, true},
        {"btnRebootSystem", "Reboot \nNode (CR)", CNetActionsDialog::ACTION_REBOOT_SYSTEM, true},
        {"btnRestartServer", "Restart \nNode (WR)", CNetActionsDialog::ACTION_RESTART_SERVER, true},
        {"btn_Cancel", "Cancel", CNetActionsDialog::ACTION_NONE, true},
        {"btnUpdateNode", "Update\nNode", CNetActionsDialog::ACTION_NONE, false},
        {"", "", CNetActionsDialog::ACTION_NONE, true},
        {"hdl_Evt_Close", "", CNetActionsDialog::ACTION_NONE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        CNetActionsDialog dialog(nullptr);
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), "Node Options");
        if (!*c.button) {
            dialog.close();
        } else if (auto* button = dialog.findChild<QPushButton*>(c.button)) {
            EXPECT_EQ(button->text(), c.text);
            EXPECT_TRUE(button->isVisible());
            button->click();
        } else {
            ASSERT_TRUE(QMetaObject::invokeMethod(&dialog, c.button));
        }
        EXPECT_EQ(dialog.action(), c.action);
        EXPECT_EQ(dialog.isVisible(), !c.closes);
    }
}

class NodeName : public ServiceDialogTest {};

TEST_F(NodeName, AcceptsAtMostEighteenBytes)
{
    const QString tooLong = "Node name too long. \nMax. 18 characters allowed.";
    struct Case {
        const char* name;
        QString typed;
        bool yes;
        bool cancel;  // Cancel instead of OK
        QStringList asked;  // kinds of what was asked, in order
        bool open;
        QString result;
    } const cases[] = {
        {"the same name", "Rack-A", true, false, {}, false, "Rack-A"},
        {"18 ASCII characters", "ABCDEFGHIJKLMNOPQR", true, false, {"yesno"}, false, "ABCDEFGHIJKLMNOPQR"},
        {"19 ASCII characters", "ABCDEFGHIJKLMNOPQRS", true, false, {"yesno", "error"}, true, "Rack-A"},
        {"ten characters of two bytes", QString(10, QChar(0xE9)), true, false, {"yesno", "error"}, true, "Rack-A"},
        {"nine characters of two bytes", QString(9, QChar(0xE9)), true, false, {"yesno"}, false,
         QString(9, QChar(0xE9))},
        {"no to the question", "Rack-B", false, false, {"yesno"}, true, "Rack-A"},
        {"Cancel", "Rack-B", true, true, {}, false, "Rack-A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.asked.clear();
        prompts.yes = c.yes;
        NodeNameDialog dialog(nullptr);
        dialog.setName("Rack-A");
        dialog.show();
        auto* edit = widget<QLineEdit>(dialog, "opNodeName");
        EXPECT_EQ(edit->text(), "Rack-A");
        edit->setText(c.typed);
        auto* buttons = widget<QDialogButtonBox>(dialog, "buttonBox");
        buttons->button(c.cancel ? QDialogButtonBox::Cancel : QDialogButtonBox::Ok)->click();
        QStringList kinds;
        for (const service_test::Asked& asked : prompts.asked) {
            kinds << QString::fromStdString(asked.kind);
            if (asked.kind == "yesno") {
                EXPECT_EQ(asked.folder, "Rename Net Node?");
            } else {
                EXPECT_EQ(asked.folder, tooLong);
            }
            EXPECT_EQ(asked.title, "Close Information");
        }
        EXPECT_EQ(kinds, c.asked);
        EXPECT_EQ(dialog.isVisible(), c.open);
        EXPECT_EQ(edit->text(), c.typed) << "the typed text stays";
        EXPECT_EQ(dialog.getName(), c.result);
    }
}

// The main window's node actions through the hardware tools.
class HwToolsNode : public RemoteNodeTest {
protected:
    void SetUp() override
    {
        RemoteNodeTest::SetUp();
        mainWindow.setGeometry(40, 30, 1000, 800);
    }

    // Runs act on the modal dialog the operation opens, after checking that
    // it sits centred on the main window; its title goes to modalTitle.
    void onModal(const std::function<void(QWidget&)>& act)
    {
        modalTitle.clear();
        QTimer::singleShot(0, [this, act] {
            QWidget* shown = QApplication::activeModalWidget();
            if (!shown)
                return;
            modalTitle = shown->windowTitle();
            EXPECT_EQ(shown->parentWidget(), &mainWindow);
            EXPECT_EQ(shown->pos(), QPoint(40 + (1000 - shown->width()) / 2, 30 + (800 - shown->height()) / 2));
            act(*shown);
        });
    }

    QWidget mainWindow;
    QString modalTitle;
};

TEST_F(HwToolsNode, RemoteSettingsAndNodeName)
{
    startRemote();
    CHwTools tools;
    onModal([](QWidget& dialog) {
        widget<QLineEdit>(dialog, "opNodeAddress")->setText("192.0.2.10");
        widget<QLineEdit>(dialog, "opNodeNetmask")->setText("255.255.255.0");
        widget<QPushButton>(dialog, "m_Btn_OK")->click();
    });
    EXPECT_TRUE(tools.showRemoteSettingsDialog(&mainWindow, nullptr, model.get()));
    EXPECT_EQ(modalTitle, "Net Node");
    const std::vector<ServiceRequest> requests = receivedRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(ipRequestOf(requests[0]), (IpRequest{0, "192.0.2.10", "255.255.255.0"}));

    // Closed without a change.
    onModal([](QWidget& dialog) { widget<QPushButton>(dialog, "m_Btn_Cancel")->click(); });
    EXPECT_FALSE(tools.showRemoteSettingsDialog(&mainWindow, nullptr, model.get()));

    onModal([](QWidget& dialog) {
        widget<QLineEdit>(dialog, "opNodeName")->setText("ABCDEFGHIJKLMNOPQR");
        widget<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(tools.askNodeName(&mainWindow, nullptr, model.get(), "Rack-A"), "ABCDEFGHIJKLMNOPQR");
    EXPECT_EQ(modalTitle, "Net Node");
    onModal([](QWidget& dialog) {
        widget<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_EQ(tools.askNodeName(&mainWindow, nullptr, model.get(), "Rack-A"), "Rack-A");
    EXPECT_FALSE(tools.updateNode(&mainWindow, nullptr, model.get()));
    EXPECT_TRUE(receivedRequests().empty()) << "renaming is the main window's";
}

TEST_F(HwToolsNode, RestartsAskFirstAndReportTheErrorName)
{
    startRemote({{kRebootSystem, 700002}});
    CHwTools tools;
    struct Case {
        const char* name;
        bool reboot;
        bool yes;
        bool result;
        int requests;
        const char* error;
    } const cases[] = {
        {"restart, no", false, false, false, 0, nullptr},
        {"restart, yes", false, true, true, 1, nullptr},
        {"reboot, no", true, false, false, 0, nullptr},
        {"reboot refused", true, true, false, 1, "Remote System Restart Failed.  [ERR_UNI_OSAL_ECONNECTION]    "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.asked.clear();
        prompts.yes = c.yes;
        const bool done = c.reboot ? tools.restartRemoteSystem(&mainWindow, nullptr, model.get())
                                   : tools.restartRemoteServer(&mainWindow, nullptr, model.get());
        EXPECT_EQ(done, c.result);
        ASSERT_GE(prompts.asked.size(), 1u);
        EXPECT_EQ(prompts.asked[0].kind, "yesno");
        EXPECT_EQ(prompts.asked[0].title, "Net Node");
        EXPECT_EQ(prompts.asked[0].folder, c.reboot ? "Restart Remote System?" : "Restart Remote Server?");
        ASSERT_EQ(prompts.asked.size(), c.error ? 2u : 1u);
        if (c.error) {
            EXPECT_EQ(prompts.asked[1].kind, "error");
            EXPECT_EQ(prompts.asked[1].title, "Error Information");
            EXPECT_EQ(prompts.asked[1].folder, c.error);
        }
        // The reboot goes under test with a restart as the marker.
        const uint16_t command = c.reboot ? kRebootSystem : kRestartServer;
        const std::vector<ServiceRequest> requests = receivedRequests(c.reboot ? kRestartServer : kRebootSystem);
        ASSERT_EQ(static_cast<int>(requests.size()), c.requests);
        for (const ServiceRequest& request : requests)
            EXPECT_EQ(request.command, command);
    }
}

} // namespace
