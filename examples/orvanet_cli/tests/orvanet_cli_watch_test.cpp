// orvanet_cli watch: the network client as the explorer makes it, with the
// simulated local node, its log server and its data client.

#include "free_ports.h"
#include "log_viewer.h"
#include "peer_process.h"

#include "uni_socket.h"
#include "uni_test_scratch.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// A program that ended must not take the test with it on the next write.
const bool kNoSigpipe = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;

// Gives each test a scratch folder that holds a copy of the demo configuration, and sets the
// variable that names the API library. The tests start the command line program, and where needed
// a scripted peer, as separate processes and judge them by the lines they print. Ports are derived
// from one base: offsets 2 and 3 are UDP, 5 is the log server, 10 the data port.
class OrvanetCliWatch : public UniScratchTest {
protected:
    // The base class goes first, since the scratch folder and SetEnv come from it. copy_file
    // without options throws when the source is missing or the target exists, so a test cannot run
    // without its configuration.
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
    // Zero means no base was found; the test stops here, because each port below is computed from
    // it.
    ASSERT_NE(base, 0u);
    orvanet_test::PeerProcess cli(ORVANET_CLI, {"watch", "--address", "127.0.0.1/255.0.0.0", "--base-port",
                                                std::to_string(base), "--local-nodes", "2"});
    EXPECT_EQ(cli.waitFor("watch: started"), "watch: started result=0 log port " + std::to_string(base + 5) +
                                                  " data port " + std::to_string(base + 10));
    // The local node of a fresh client has id 1 and is not listed.
    const std::string added = cli.waitFor("EVENT_GOV_");
    EXPECT_EQ(added.rfind("EVENT_GOV_NODE_ADDED node 1 [", 0), 0u) << cli.printed();
    EXPECT_EQ(added.substr(added.size() - 9), "] state -") << added;
    // The same text is waited for again, so this must be the event after the added node: the order
    // of the waits is part of what is checked.
    EXPECT_EQ(cli.waitFor("EVENT_GOV_"), "EVENT_GOV_LOCNODE_SCAN_FINISHED") << cli.printed();

    logtest::LogViewer viewer;
    ASSERT_TRUE(viewer.Connect("127.0.0.1", static_cast<uint16_t>(base + 5)));
    std::vector<std::string> attach;
    // Each matching line is cut at its marker, so whatever precedes the marker does not matter.
    // The comparison is with the whole list: one enter followed by one exit, with no repeats.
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
    // The stream is a temporary, closed at the end of this statement, so the file is complete on
    // disk before the peer is started with it. The answer names the control port as base and the
    // data port as base + 10.
    std::ofstream(scenario) << "<scenario><answer><![CDATA[<Cmd><NetBase><net-addr>127.0.0.1</net-addr>"
                               "<net-mask>255.0.0.0</net-mask><ctrl_port>" << base << "</ctrl_port><data_port>"
                            << base + 10 << "</data_port></NetBase><Node><board_cnt>1</board_cnt>"
                               "<simulation>1</simulation></Node></Cmd>]]></answer>"
                               "<control command=\"0x31\">peer-value</control>"
                               "<service command=\"0x11AA\" result=\"7\"/></scenario>";
    // Held by pointer so that the test can end the peer midway, while the client keeps running.
    auto peer = std::make_unique<orvanet_test::PeerProcess>(
        ORVANET_TEST_PEER, std::vector<std::string>{"--scenario", scenario, "--address", "127.0.0.1", "--base-port",
                                                    std::to_string(base)});
    ASSERT_EQ(peer->waitFor("ready"), "ready");
    orvanet_test::PeerProcess cli(ORVANET_CLI, {"watch", "--address", "127.0.0.1/255.0.0.0", "--base-port",
                                                std::to_string(base), "--remote-nodes", "3"});
    const std::string added = cli.waitFor("EVENT_GOV_NODE_ADDED node ");
    ASSERT_EQ(added.substr(added.find(" [")), " [127.0.0.1] state 5") << cli.printed();
    const std::string id = added.substr(26, added.find(" [") - 26);

    // The order matters: the same get-struct is refused with 700002 before the connect and answers
    // 0 after it. The 7 for the restart is the result the scenario gives its service. The space
    // after each code keeps "connect 0 " from matching a longer number.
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
        // Only the first word is waited for, such as "connect" out of "connect 700005 ". A wrong
        // code then shows up in the comparison below with the line that was printed.
        const std::string line = cli.waitFor(c.printed.substr(0, c.printed.find(' ')));
        EXPECT_EQ(line.rfind(c.printed, 0), 0u) << line;
    }
    EXPECT_NE(cli.printed().find("get-struct 0 "), std::string::npos);
    // The newlines on both sides require the control's text from the scenario to stand on a line
    // of its own.
    EXPECT_NE(cli.printed().find("\npeer-value\n"), std::string::npos) << cli.printed();

    // The peer quits: the node goes after three scans without an answer.
    peer.reset();
    EXPECT_EQ(cli.waitFor("EVENT_GOV_NODE_REMOVED"), "EVENT_GOV_NODE_REMOVED node " + id + " [] state -");
}

// A socket another user binds: datagram or listening stream, on an
// address and port, with SO_REUSEADDR or SO_REUSEPORT.
struct OtherSocket {
    // SOCK_DGRAM or SOCK_STREAM; only a stream is also put into listening state.
    int type;
    const char* address;
    uint32_t offset; // from the base port
    int option;      // SO_REUSEADDR, SO_REUSEPORT or 0
};

// Binds one socket as uid 65534: 0, or the errno of the failure.
int BindAsItIs(const OtherSocket& wanted, uint32_t base)
{
    const int fd = socket(AF_INET, wanted.type, 0);
    if (fd < 0)
        return errno;
    const int one = 1;
    if (wanted.option && setsockopt(fd, SOL_SOCKET, wanted.option, &one, sizeof one) != 0)
        return errno;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(base + wanted.offset));
    address.sin_addr.s_addr = inet_addr(wanted.address);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return errno;
    if (wanted.type == SOCK_STREAM && listen(fd, 4) != 0)
        return errno;
    return 0; // left open: the process holds it
}

// A process of uid 65534 that binds its sockets and holds them until it is
// let go (at destruction); the errno of each bind.
class OtherUser {
public:
    // Two pipes join parent and child: "done" carries one int per socket back, "release" keeps the
    // child waiting. The constructor returns only after the binds were tried, so a test can start
    // the client right afterwards. If a pipe cannot be made, the results stay empty.
    OtherUser(const std::vector<OtherSocket>& sockets, uint32_t base)
    {
        int done[2], release[2];
        if (pipe(done) != 0 || pipe(release) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            close(done[0]);
            // The child must drop its own copy of the write end; otherwise its read below would
            // never see the end of the pipe, and the destructor would wait forever.
            close(release[1]);
            const gid_t nobody = 65534;
            // Groups are changed before the user id, because after setuid the process no longer
            // has the right to change them.
            if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(65534) != 0)
                _exit(100);
            std::vector<int> results;
            for (const OtherSocket& wanted : sockets)
                results.push_back(BindAsItIs(wanted, base));
            char byte;
            // The read blocks while the sockets are held. It returns 0 once the parent closes its
            // end, and the child then leaves.
            if (write(done[1], results.data(), results.size() * sizeof(int)) < 0 || read(release[0], &byte, 1) < 0)
                _exit(101);
            // _exit skips the exit handlers and buffered output that the fork copied from the test
            // program.
            _exit(0);
        }
        // With the parent's write end closed, a child that dies before reporting gives a short
        // read instead of a hang.
        close(done[1]);
        close(release[0]);
        m_release = release[1];
        // -1 is neither success nor an errno, so a missing or partial report cannot pass for a
        // bind result.
        m_results.assign(sockets.size(), -1);
        if (read(done[0], m_results.data(), m_results.size() * sizeof(int)) !=
            static_cast<ssize_t>(m_results.size() * sizeof(int)))
            m_results.assign(sockets.size(), -1);
        close(done[0]);
    }
    ~OtherUser()
    {
        // Closing comes before waitpid, as it is what lets the child end. Once the wait returns,
        // its sockets are gone and the ports are free.
        if (m_release >= 0)
            close(m_release);
        if (m_pid > 0)
            waitpid(m_pid, nullptr, 0);
    }
    const std::vector<int>& results() const { return m_results; }

private:
    pid_t m_pid = -1;
    int m_release = -1;
    std::vector<int> m_results;
};

// Another user's sockets on the client's ports, bound first: the start
// fails and names each port it could not bind; it never reports a start
// with ports it does not hold.
TEST_F(OrvanetCliWatch, AnotherUsersSocketsOnItsPortsFailTheStartAndAreNamed)
{
    // Only root may switch the child to another uid.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run a process of another user (uid 65534)";
    const struct {
        const char* name;
        std::vector<OtherSocket> sockets;
        std::vector<uint32_t> namedUdp; // offsets of the ports named
        std::vector<uint32_t> namedTcp;
    } cases[] = {
        {"the ident port on loopback with SO_REUSEADDR",
         {{SOCK_DGRAM, "127.0.0.1", 2, SO_REUSEADDR}}, {2}, {}},
        {"the ident port on loopback with SO_REUSEPORT",
         {{SOCK_DGRAM, "127.0.0.1", 2, SO_REUSEPORT}}, {2}, {}},
        {"the log server's scan port with SO_REUSEADDR",
         {{SOCK_DGRAM, "127.0.0.1", 3, SO_REUSEADDR}}, {3}, {}},
        {"the log and data ports",
         {{SOCK_STREAM, "127.0.0.1", 5, SO_REUSEADDR}, {SOCK_STREAM, "127.0.0.1", 10, SO_REUSEADDR}}, {}, {5, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t base = orvanet_test::FreeBasePort();
        ASSERT_NE(base, 0u);
        // Declared before the peer and the client, so it is destroyed after them and holds its
        // ports for the client's whole life.
        OtherUser other(c.sockets, base);
        // Every bind must have worked, or the client would meet no conflict and the case would
        // show nothing.
        ASSERT_EQ(other.results(), std::vector<int>(c.sockets.size(), 0)) << "the other user's binds";
        // A system that answers the scans: its answers must not go to the
        // other user while the client says it started.
        const std::string scenario = (temp / "peer.xml").string();
        std::ofstream(scenario) << "<scenario><answer><![CDATA[<Cmd><NetBase><net-addr>127.0.0.1</net-addr>"
                                   "<net-mask>255.0.0.0</net-mask><ctrl_port>" << base << "</ctrl_port><data_port>"
                                << base + 10 << "</data_port></NetBase><Node><board_cnt>1</board_cnt>"
                                   "<simulation>1</simulation></Node></Cmd>]]></answer></scenario>";
        orvanet_test::PeerProcess peer(ORVANET_TEST_PEER, {"--scenario", scenario, "--address", "127.0.0.1",
                                                           "--base-port", std::to_string(base)});
        ASSERT_EQ(peer.waitFor("ready"), "ready");
        orvanet_test::PeerProcess cli(ORVANET_CLI, {"watch", "--address", "127.0.0.1/255.0.0.0", "--base-port",
                                                    std::to_string(base), "--remote-nodes", "3"});
        // The text fits both "watch: started" and "watch: start failed", so either outcome is
        // caught here and compared.
        const std::string started = cli.waitFor("watch: start");
        EXPECT_EQ(started, "watch: start failed result=-16") << cli.printed();
        const std::string printed = cli.printed();
        EXPECT_EQ(printed.find("started result=0"), std::string::npos) << printed;
        // For UDP the address after " on " is left open; for TCP the address and the reason are
        // checked too.
        for (const uint32_t offset : c.namedUdp)
            EXPECT_NE(printed.find("couldn't open UDP port " + std::to_string(base + offset) + " on "),
                      std::string::npos)
                << printed;
        for (const uint32_t offset : c.namedTcp)
            EXPECT_NE(printed.find("couldn't open TCP port " + std::to_string(base + offset) +
                                   " on 127.0.0.1: Address already in use"),
                      std::string::npos)
                << printed;
    }
}

// The client bound first: another user can take none of its receiving
// ports, whatever address or option it binds with.
TEST_F(OrvanetCliWatch, AnotherUserCannotShareThePortsOfAStartedClient)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run a process of another user (uid 65534)";
    const uint32_t base = orvanet_test::FreeBasePort();
    ASSERT_NE(base, 0u);
    orvanet_test::PeerProcess cli(ORVANET_CLI, {"watch", "--address", "127.0.0.1/255.0.0.0", "--base-port",
                                                std::to_string(base), "--remote-nodes", "3"});
    ASSERT_EQ(cli.waitFor("watch: start"), "watch: started result=0 log port " + std::to_string(base + 5) +
                                               " data port " + std::to_string(base + 10))
        << cli.printed();
    // Two ports, two addresses and three options make 12 datagram tries; the two stream ports
    // bring them to 14.
    std::vector<OtherSocket> tries;
    for (const uint32_t offset : {2u, 3u})
        for (const char* address : {"127.0.0.1", "0.0.0.0"})
            for (const int option : {SO_REUSEADDR, SO_REUSEPORT, 0})
                tries.push_back({SOCK_DGRAM, address, offset, option});
    for (const uint32_t offset : {5u, 10u})
        tries.push_back({SOCK_STREAM, "127.0.0.1", offset, SO_REUSEADDR});
    OtherUser other(tries, base);
    // Guards the indexing below: the results are empty when the helper could not make its pipes.
    ASSERT_EQ(other.results().size(), tries.size());
    for (size_t i = 0; i < tries.size(); ++i)
        EXPECT_EQ(other.results()[i], EADDRINUSE)
            << "port " << base + tries[i].offset << " on " << tries[i].address << " option " << tries[i].option;
}

TEST_F(OrvanetCliWatch, RefusesBadArguments)
{
    // The first element spells out its type because the list's type is deduced from it. The cases
    // are a refused count, an octet above 255, an option without its value and an incomplete
    // option name.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"watch", "--local-nodes", "4"}, {"watch", "--address", "300.1.1.1/255.0.0.0"},
          {"watch", "--base-port"}, {"watch", "--remote"}}) {
        orvanet_test::PeerProcess cli(ORVANET_CLI, args);
        int status = 0;
        ASSERT_EQ(waitpid(cli.pid(), &status, 0), cli.pid());
        // WIFEXITED comes first, since the exit status has a meaning only for a process that was
        // not ended by a signal.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << args.back();
    }
}

} // namespace
