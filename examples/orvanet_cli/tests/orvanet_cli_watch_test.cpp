// orvanet_cli watch: the network client as the explorer makes it, with the
// simulated local node, its log server and its data client.

#include "free_ports.h"
#include "log_viewer.h"
#include "peer_process.h"

#include "uni_socket.h"
#include "uni_test_scratch.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// A program that ended must not take the test with it on the next write.
const bool kNoSigpipe = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;

class OrvanetCliWatch : public UniScratchTest {
protected:
    void SetUp() override
    {
        UniScratchTest::SetUp();
        SetEnv("VTPXI_API_LIBRARY", VTPXI_API_LIBRARY);
        std::filesystem::copy_file(ORVAN_DEMO_CONFIG, temp / "vtpxi_api_config.xml");
    }
};

TEST_F(OrvanetCliWatch, PrintsTheLocalNodeAndServesLogAndDataConnections)
{
    const uint32_t base = orvanet_test::FreeBasePort();
    ASSERT_NE(base, 0u);
    orvanet_test::PeerProcess cli(ORVANET_CLI, {"watch", "--address", "127.0.0.1/255.0.0.0", "--base-port",
                                                std::to_string(base), "--local-nodes", "2"});
    EXPECT_EQ(cli.waitFor("watch: started"), "watch: started result=0 log port " + std::to_string(base + 5) +
                                                  " data port " + std::to_string(base + 10));
    // The local node of a fresh client has id 1 and is not listed.
    const std::string added = cli.waitFor("EVENT_GOV_");
    EXPECT_EQ(added.rfind("EVENT_GOV_NODE_ADDED node 1 [", 0), 0u) << cli.printed();
    EXPECT_EQ(added.substr(added.size() - 9), "] state -") << added;
    EXPECT_EQ(cli.waitFor("EVENT_GOV_"), "EVENT_GOV_LOCNODE_SCAN_FINISHED") << cli.printed();

    logtest::LogViewer viewer;
    ASSERT_TRUE(viewer.Connect("127.0.0.1", static_cast<uint16_t>(base + 5)));
    std::vector<std::string> attach;
    for (const std::string& line : viewer.Read().lines) {
        if (line.find("##ONC## attachEventQueue") != std::string::npos)
            attach.push_back(line.substr(line.find("##ONC##")));
    }
    EXPECT_EQ(attach, (std::vector<std::string>{"##ONC## attachEventQueue enter", "##ONC## attachEventQueue exit"}));
    viewer.SendClose();

    uni::TCPSocket data(uni::Socket::kReceiveSide | uni::Socket::kSendSide);
    data.setRemoteAddress("127.0.0.1", static_cast<uint16_t>(base + 10));
    EXPECT_EQ(data.connect(), 0);
}

TEST_F(OrvanetCliWatch, FindsAPeerTakesCommandsAndDropsItWhenItQuits)
{
    const uint32_t base = orvanet_test::FreeBasePort();
    ASSERT_NE(base, 0u);
    const std::string scenario = (temp / "peer.xml").string();
    std::ofstream(scenario) << "<scenario><answer><![CDATA[<Cmd><NetBase><net-addr>127.0.0.1</net-addr>"
                               "<net-mask>255.0.0.0</net-mask><ctrl_port>" << base << "</ctrl_port><data_port>"
                            << base + 10 << "</data_port></NetBase><Node><board_cnt>1</board_cnt>"
                               "<simulation>1</simulation></Node></Cmd>]]></answer>"
                               "<control command=\"0x31\">peer-value</control>"
                               "<service command=\"0x11AA\" result=\"7\"/></scenario>";
    auto peer = std::make_unique<orvanet_test::PeerProcess>(
        ORVANET_TEST_PEER, std::vector<std::string>{"--scenario", scenario, "--address", "127.0.0.1", "--base-port",
                                                    std::to_string(base)});
    ASSERT_EQ(peer->waitFor("ready"), "ready");
    orvanet_test::PeerProcess cli(ORVANET_CLI, {"watch", "--address", "127.0.0.1/255.0.0.0", "--base-port",
                                                std::to_string(base), "--remote-nodes", "3"});
    const std::string added = cli.waitFor("EVENT_GOV_NODE_ADDED node ");
    ASSERT_EQ(added.substr(added.find(" [")), " [127.0.0.1] state 5") << cli.printed();
    const std::string id = added.substr(26, added.find(" [") - 26);

    const struct {
        std::string command;
        std::string printed;
    } cases[] = {
        {"get-struct " + id + " BoardID0 Range", "get-struct 700002 "},
        {"connect " + id, "connect 0 "},
        {"get-struct " + id + " BoardID0 Range", "get-struct 0 "},
        {"restart " + id, "restart 7 "},
        {"claim " + id, "claim 0 "},
        {"unclaim " + id, "unclaim 0 "},
        {"disconnect " + id, "disconnect 0 "},
        {"connect 999", "connect 700005 "},
        {"connect x", "usage: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_TRUE(cli.say(c.command));
        const std::string line = cli.waitFor(c.printed.substr(0, c.printed.find(' ')));
        EXPECT_EQ(line.rfind(c.printed, 0), 0u) << line;
    }
    EXPECT_NE(cli.printed().find("get-struct 0 "), std::string::npos);
    EXPECT_NE(cli.printed().find("\npeer-value\n"), std::string::npos) << cli.printed();

    // The peer quits: the node goes after three scans without an answer.
    peer.reset();
    EXPECT_EQ(cli.waitFor("EVENT_GOV_NODE_REMOVED"), "EVENT_GOV_NODE_REMOVED node " + id + " [] state -");
}

TEST_F(OrvanetCliWatch, RefusesBadArguments)
{
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"watch", "--local-nodes", "4"}, {"watch", "--address", "300.1.1.1/255.0.0.0"},
          {"watch", "--base-port"}, {"watch", "--remote"}}) {
        orvanet_test::PeerProcess cli(ORVANET_CLI, args);
        int status = 0;
        ASSERT_EQ(waitpid(cli.pid(), &status, 0), cli.pid());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << args.back();
    }
}

} // namespace
