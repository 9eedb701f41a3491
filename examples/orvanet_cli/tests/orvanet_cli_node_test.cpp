// orvanet_cli's local-node and error-text commands, run as a user runs them.

#include "free_ports.h"
#include "peer_process.h"
#include "simulated_boards.h"
#include "uni_test_scratch.h"

#include "local_board_reads.h"
#include "vtpxi_api.h"

#include <gmock/gmock.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class OrvanetCliNodeTest : public UniScratchTest {
protected:
    // Runs the program with arguments; its standard output and exit status.
    static int Run(const std::string& args, std::string& printed)
    {
        const std::string command = std::string("'") + ORVANET_CLI + "' " + args + " 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return -1;
        char block[4096];
        for (size_t n; (n = fread(block, 1, sizeof block, pipe)) > 0;)
            printed.append(block, n);
        const int status = pclose(pipe);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(OrvanetCliNodeTest, HelpListsEveryCommandAndTellsEach)
{
    std::string listed;
    ASSERT_EQ(Run("--help", listed), 0);
    for (const char* command : {"digest", "interfaces", "watch-addresses", "log-server", "local", "packet", "remote",
                                "local-node", "error-text", "data-node", "data-client", "scan-trace", "watch"}) {
        SCOPED_TRACE(command);
        EXPECT_TRUE(listed.find(std::string("\n  ") + command + " ") != std::string::npos ||
                    listed.find(std::string("\n  ") + command + "\n") != std::string::npos);
        std::string one;
        ASSERT_EQ(Run(std::string("help ") + command, one), 0);
        EXPECT_EQ(one.rfind(std::string("usage: orvanet_cli [OPTIONS] ") + command, 0), 0u) << one;
        EXPECT_GT(std::count(one.begin(), one.end(), '\n'), 1);
    }
    // No line of the list runs on beyond a terminal's width.
    size_t longest = 0;
    for (size_t at = 0, next; at < listed.size(); at = next + 1) {
        next = listed.find('\n', at);
        if (next == std::string::npos)
            next = listed.size();
        longest = std::max(longest, next - at);
    }
    EXPECT_LE(longest, 100u);
    std::string unknown;
    EXPECT_EQ(Run("help frobnicate", unknown), 2);
}

TEST_F(OrvanetCliNodeTest, ErrorTextOfTheClientsTable)
{
    const struct {
        const char* args;
        int exit;
        const char* printed;
    } cases[] = {
        {"error-text 0", 0, "ERR_NONE (0)\n"},
        {"error-text 2560", 0, "ERR_TIMEOUT (0x0a00)\n"},
        {"error-text -400000", 0, "WARNING_LAST_CONFIG_NOT_FOUND (- 400000)\n"},
        {"error-text 1028", 1, "-5 (not in the client's table)\n"},
        {"error-text 700002", 0, "ERR_UNI_OSAL_ECONNECTION (700002)\n"},
        {"error-text 700009", 0, "ERR_UNI_OSAL_ERROR (700009)\n"},
        {"error-text 700021", 0, "ORVANET_NODE_REMOVED (700021)\n"},
        {"error-text 700022", 1, "-5 (not in the client's table)\n"},
        {"error-text", 2, ""},
        {"error-text twelve", 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        std::string printed;
        EXPECT_EQ(Run(c.args, printed), c.exit);
        EXPECT_EQ(printed, c.printed);
    }
}

TEST_F(OrvanetCliNodeTest, LocalNodeOnTheDemoSystem)
{
    SetEnv("VTPXI_API_LIBRARY", VTPXI_API_LIBRARY);
    SetEnv("ORVAN_DEVICE_DIR", (root / "dev").c_str());
    fs::create_directories(root / "dev");
    fs::create_directories(documents / "Vantelis" / "Orvan");
    fs::copy_file(ORVAN_DEMO_CONFIG, documents / "Vantelis" / "Orvan" / "vtpxi_api_config.xml");

    std::string printed;
    EXPECT_EQ(Run("local-node get-struct System EnclosureCount", printed), 0);
    EXPECT_EQ(printed, "connect 0\nboards 7\nenclosures 1\nsimulation 1\nname LocalNode\n"
                       "result 0 ERR_NONE (0)\n1\n");

    printed.clear();
    EXPECT_EQ(Run("local-node get-struct BoardID99 Key", printed), 1);
    EXPECT_THAT(printed, ::testing::HasSubstr("result 100030 ERR_BOARD_NO_NOT_VALID (100030)\n"));

    // A board's items answer only while it is open, and the program's one
    // connection ends with its operation: --open opens the boards in it.
    // The XML calls take an XPath expression on one of the board's
    // documents; the board alone names none.
    const struct {
        const char* args;
        int exit;
        const char* printed;
    } boardReads[] = {
        {"local-node get-struct BoardID0 Config", 1, "result 261 ERR_BOARD_NOT_OPEN (0x0105)\n"},
        {"local-node --open get-struct BoardID0 Config", 0,
         "open 0 ERR_NONE (0)\nresult 0 ERR_NONE (0)\n<Configuration><Acquisition><AcqProp>"},
        {"local-node --open get-xml BoardID0 Config", 1,
         "open 0 ERR_NONE (0)\nresult 100008 ERR_TARGET_UNKNOWN (100008)\n"},
        {"local-node --open get-xml BoardID0/BoardProperties 'name(/*)'", 0,
         "open 0 ERR_NONE (0)\nresult 0 ERR_NONE (0)\nProperties\n"},
    };
    const std::string header = "connect 0\nboards 7\nenclosures 1\nsimulation 1\nname LocalNode\n";
    for (const auto& c : boardReads) {
        SCOPED_TRACE(c.args);
        printed.clear();
        EXPECT_EQ(Run(c.args, printed), c.exit);
        EXPECT_EQ(printed.rfind(header + c.printed, 0), 0u) << printed;
    }

    printed.clear();
    EXPECT_EQ(Run("local-node get-i32 0", printed), 2);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(Run("local-node get-struct --open System EnclosureCount", printed), 2);
    EXPECT_EQ(printed, "");

    SetEnv("VTPXI_API_LIBRARY", (temp / "nowhere.so").c_str());
    printed.clear();
    EXPECT_EQ(Run("local-node", printed), 1);
    EXPECT_EQ(printed, "connect 2\n");
}

TEST_F(OrvanetCliNodeTest, RemoteNodeOverTheTestPeer)
{
    SetEnv("VTPXI_API_LIBRARY", VTPXI_API_LIBRARY);
    SetEnv("ORVAN_DEVICE_DIR", (root / "dev").c_str());
    fs::create_directories(root / "dev");
    orvanet_test::WriteSimulatedConfig(documents);
    const std::string open = std::to_string(VTPXI_CMD_OPEN_BOARD_ALL);
    const std::string state = std::to_string(VTPXI_CMD_ACQ_STATE);

    // The same reads on this machine's device API first.
    const orvanet_test::LocalBoardReads local = orvanet_test::ReadLocalBoard();
    ASSERT_EQ(local.result, 0);
    const std::string& document = local.properties;
    const int acquisition = local.acquisitionState;

    const uint32_t port = orvanet_test::FreeBasePort();
    ASSERT_NE(port, 0u);
    const std::string scenario = (root / "scenario.xml").string();
    std::ofstream(scenario) << "<scenario/>";
    orvanet_test::PeerProcess peer(ORVANET_TEST_PEER, {"--scenario", scenario, "--address", "127.0.0.1",
                                                       "--base-port", std::to_string(port), "--device-api"});
    ASSERT_EQ(peer.waitFor("ready"), "ready");
    const std::string target = "remote 127.0.0.1:" + std::to_string(port) + " --boards 2 --sim ";
    std::string printed;
    // The first connection opens the boards; the second caches their documents.
    ASSERT_EQ(Run(target + "set-i32 0 " + open + " 0", printed), 0);
    EXPECT_THAT(printed, ::testing::HasSubstr("connect 0 ERR_NONE (0)\nset-i32 0 ERR_NONE (0)\n"));
    printed.clear();
    ASSERT_EQ(Run(target + "get-struct BoardID0 BoardProperties get-i32 0 " + state + " error-text 256", printed), 0);
    EXPECT_THAT(printed, ::testing::HasSubstr("get-struct 0 ERR_NONE (0)\n" + document + "\n"));
    EXPECT_THAT(printed, ::testing::HasSubstr("get-i32 0 ERR_NONE (0)\n" + std::to_string(acquisition) + "\n"));
    EXPECT_THAT(printed, ::testing::HasSubstr("error-text 0 ERR_NONE (0)\nERR_BOARD_NOT_FOUND (0x0100)\n"));

    printed.clear();
    EXPECT_EQ(Run(target + "start-can 0 9", printed), 1);
    EXPECT_THAT(printed, ::testing::HasSubstr("start-can 700005"));
    printed.clear();
    EXPECT_EQ(Run(target + "get-i32 0", printed), 2);
}

} // namespace
