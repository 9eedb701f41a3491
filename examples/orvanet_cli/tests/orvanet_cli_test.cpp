#include "log_viewer.h"
#include "orvanet_base.h"
#include "uni_socket.h"
#include "net_namespace.h"
#include "uni_test_scratch.h"

#include <gmock/gmock.h>

#include <net/if.h>
#include <poll.h>

#include <csignal>
#include <cstring>
#include <regex>
#include <cstdio>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

// A run of the program with a pipe on its standard input and output.
struct Child {
    pid_t pid = -1;
    int input = -1;   // the child's standard input
    int output = -1;  // the child's standard output

    explicit Child(const std::vector<std::string>& args)
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            std::vector<char*> argv{const_cast<char*>(ORVANET_CLI)};
            for (const auto& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(ORVANET_CLI, argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        input = in[1];
        output = out[0];
    }
    void send(const std::string& bytes) const
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(input, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
    }
    // Closes the input, reads all output and waits: the wait status.
    int finish(std::string& printed)
    {
        if (input >= 0)
            close(input);
        input = -1;
        char block[4096];
        for (ssize_t n; (n = read(output, block, sizeof block)) > 0;)
            printed.append(block, static_cast<size_t>(n));
        close(output);
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }
};

class OrvanetCliTest : public UniScratchTest {};

// Reads the child's output into printed until it holds text or nothing
// comes for a generous while (so that a fault ends the test).
bool ReadUntil(int fd, std::string& printed, const std::string& text)
{
    while (printed.find(text) == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0)
            return false;
        char block[1024];
        const ssize_t n = read(fd, block, sizeof block);
        if (n <= 0)
            return false;
        printed.append(block, static_cast<size_t>(n));
    }
    return true;
}

TEST_F(OrvanetCliTest, DigestOfStandardInputAndOfFiles)
{
    const fs::path file = temp / "block.bin";
    std::ofstream(file, std::ios::binary) << std::string(135, 'a');
    const struct {
        std::vector<std::string> args;
        std::string input;
        std::string printed;
    } cases[] = {
        {{"digest"}, "abc", "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532\n"},
        {{"digest", "-"}, "", "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a\n"},
        {{"digest", file.string()}, "", "d04ad3ea6dd566c44bddee03ae94243120a163b4515a0dee15009e3be94bc493\n"},
        {{"digest", "--bits", "512", "-"},
         "",
         "a69f73cca23a9ac5c8b567dc185a756e97c982164fe25859e0d1dcc1475c80a6"
         "15b2123af1f5f94c11e3e9402c3ac558f500199d95b6d3e301758586281dcd26\n"},
    };
    for (const auto& c : cases) {
        Child child(c.args);
        child.send(c.input);
        std::string printed;
        const int status = child.finish(printed);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(printed, c.printed) << c.args.back();
    }
}

TEST_F(OrvanetCliTest, ErrorsAndUsage)
{
    const struct {
        std::vector<std::string> args;
        int exit;
    } cases[] = {
        {{"digest", (temp / "missing").string()}, 1},
        {{"digest", "--bits", "128"}, 2},
        {{"--log-level", "loud", "digest"}, 2},
        {{"hash"}, 2},
        {{}, 2},
    };
    for (const auto& c : cases) {
        Child child(c.args);
        std::string printed;
        const int status = child.finish(printed);
        EXPECT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), c.exit) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(printed, "");
    }
}

TEST_F(OrvanetCliTest, LogFileWithItsMinimumLevel)
{
    const fs::path log = temp / "cli.log";
    {
        Child child({"--log", log.string(), "digest"});
        child.send("abc");
        std::string printed;
        ASSERT_EQ(child.finish(printed), 0);
        const std::string text = ReadFile(log);
        EXPECT_THAT(text, HasSubstr(" orvanet_cli [INFO] Reading standard input\n"));
        EXPECT_THAT(text, HasSubstr(" orvanet_cli [INFO] SHA3-256 of 3 bytes: 3a985da7"));
    }
    {
        // Another run empties the file; at warning only the error is kept.
        const std::string missing = (temp / "missing").string();
        Child child({"--log", log.string(), "--log-level", "Warning", "digest", missing});
        std::string printed;
        const int status = child.finish(printed);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        const auto lines = ReadLines(log);
        ASSERT_EQ(lines.size(), 1u) << ReadFile(log);
        EXPECT_THAT(lines[0], HasSubstr(" orvanet_cli [ERROR] Cannot open '" + missing + "'"));
    }
}

TEST_F(OrvanetCliTest, SegfaultWhileWaitingLeavesACrashReport)
{
    const fs::path log = temp / "cli.log";
    Child child({"--crash-reports", "--log", log.string(), "digest", "-"});
    // Waiting on standard input once the log says so.
    for (int i = 0; i < 5000 && ReadFile(log).find("Reading standard input") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_THAT(ReadFile(log), HasSubstr("Reading standard input"));
    kill(child.pid, SIGSEGV);
    std::string printed;
    const int status = child.finish(printed);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);

    std::vector<fs::path> reports;
    for (const auto& entry : fs::directory_iterator(documents / "Vantelis" / "vant2explorer"))
        if (entry.is_directory())
            reports.push_back(entry.path());
    ASSERT_EQ(reports.size(), 1u);
    const std::string crash = ReadFile(reports[0] / "crash.txt");
    EXPECT_THAT(crash, HasSubstr("Program: orvanet_cli\n"));
    EXPECT_THAT(crash, HasSubstr("Reason: signal 11 (SIGSEGV)\n"));
    EXPECT_THAT(crash, HasSubstr("File: " + log.string() + "\n"));
    EXPECT_GT(fs::file_size(reports[0] / "stacktrace.dump"), 0u);
    EXPECT_EQ(ReadFile(reports[0] / "cli.log"), ReadFile(log));
}

TEST_F(OrvanetCliTest, InterfacesOfANamespace)
{
    IN_NET_NAMESPACE([] {
        ASSERT_TRUE(uni::test::Ip("addr add 192.0.2.5/24 dev dummy0"));
        Child child({"interfaces"});
        std::string printed;
        ASSERT_EQ(child.finish(printed), 0);
        EXPECT_THAT(printed, HasSubstr("lo 1 0x000f - 127.0.0.1/255.0.0.0\n"));
        EXPECT_THAT(printed, ::testing::ContainsRegex("\ndummy0 " + std::to_string(if_nametoindex("dummy0")) +
                                                      " 0x[0-9a-f]{4} ([0-9a-f]{2}:){5}[0-9a-f]{2} "
                                                      "192\\.0\\.2\\.5/255\\.255\\.255\\.0\n"));
        EXPECT_THAT(printed, ::testing::EndsWith("\n127.0.0.1(255.0.0.0), 192.0.2.5(255.255.255.0), \n"));
    });
}

TEST_F(OrvanetCliTest, WatchAddressesPrintsEachChange)
{
    IN_NET_NAMESPACE([] {
        const std::string index = std::to_string(if_nametoindex("dummy0"));
        Child child({"watch-addresses"});
        std::string printed;
        ASSERT_TRUE(ReadUntil(child.output, printed, "watching address changes\n")) << printed;
        ASSERT_TRUE(uni::test::Ip("addr add 192.0.2.9/24 dev dummy0"));
        EXPECT_TRUE(ReadUntil(child.output, printed, "notify " + index + " 1\n")) << printed;
        ASSERT_TRUE(uni::test::Ip("addr del 192.0.2.9/24 dev dummy0"));
        EXPECT_TRUE(ReadUntil(child.output, printed, "notify " + index + " 2\n")) << printed;
        kill(child.pid, SIGINT);
        EXPECT_EQ(child.finish(printed), 0);
    });
}


std::string Hex(const std::string& bytes)
{
    std::string text;
    char pair[3];
    for (unsigned char byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

std::string Unhex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// Runs the program on the input: its exit status (or -1) and output.
int RunCli(const std::vector<std::string>& args, const std::string& input, std::string& printed)
{
    Child child(args);
    child.send(input);
    const int status = child.finish(printed);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const char* const kAbcPacket =
    "056e110003000000616263c7d9eb63d23e6550e00249fd5d87fd1c79fc1a29b91b18927504e5f3cd7e88ba";
const char* const kDataPacket =
    "aaaa8103070000000400000001020304abfe70ad8237c5cee5abe1f2c3d95575ed077c650380187c69ac0d36046f3f08";

TEST_F(OrvanetCliTest, PacketEncode)
{
    const fs::path payload = temp / "payload.bin";
    std::ofstream(payload, std::ios::binary) << "abc";
    const struct {
        std::vector<std::string> args;
        std::string input;
        std::string hex;
    } cases[] = {
        // A fresh process: the id comes from the generator's first word.
        {{"packet", "encode", "--cmd", "0x11"}, "abc", kAbcPacket},
        {{"packet", "encode", "--cmd", "17", payload.string()}, "", kAbcPacket},
        {{"packet", "encode", "--data", "--board", "3", "--counter", "7", "--flags", "0x81", "-"},
         Unhex("01020304"), kDataPacket},
        {{"packet", "encode", "--data", "--board", "1", "--counter", "2"}, "xy", "aaaa00010200000002000000" "7879"},
    };
    for (const auto& c : cases) {
        std::string printed;
        EXPECT_EQ(RunCli(c.args, c.input, printed), 0) << c.args[3];
        EXPECT_EQ(Hex(printed), c.hex) << c.args[3];
    }
}

TEST_F(OrvanetCliTest, PacketDecode)
{
    const std::string abc = Unhex(kAbcPacket);
    const std::string data = Unhex(kDataPacket);
    std::string flipped = abc;
    flipped[20] ^= 0x04;
    const struct {
        std::vector<std::string> args;
        std::string input;
        int exit;
        std::string printed;
    } cases[] = {
        {{"packet", "decode"}, abc + abc, 0, "cmd=0x0011 len=3 id=0x6e05\ncmd=0x0011 len=3 id=0x6e05\n"},
        {{"packet", "decode", "-"}, "", 0, ""},
        {{"packet", "decode"}, flipped, 1, "result=-19\n"},
        {{"packet", "decode"}, abc + abc.substr(0, 38), 1, "cmd=0x0011 len=3 id=0x6e05\nresult=-15\n"},
        {{"packet", "decode", "--data"}, data + data, 0,
         "board=3 counter=7 flags=0x81 len=4\nboard=3 counter=7 flags=0x81 len=4\n"},
        {{"packet", "decode", "--data"}, data.substr(0, data.size() - 1), 1, "result=-15\n"},
    };
    for (const auto& c : cases) {
        std::string printed;
        EXPECT_EQ(RunCli(c.args, c.input, printed), c.exit) << c.printed;
        EXPECT_EQ(printed, c.printed);
    }
}

TEST_F(OrvanetCliTest, PacketAndWatchUsageErrors)
{
    const std::vector<std::string> cases[] = {
        {"packet"},
        {"packet", "send"},
        {"packet", "encode"},
        {"packet", "encode", "--cmd", "0x10000"},
        {"packet", "encode", "--data", "--board", "256"},
        {"packet", "encode", "--cmd", "-1"},
        {"packet", "decode", "a", "b"},
        {"watch-addresses", "--mode", "2"},
        {"watch-addresses", "--address", "192.0.2.1"},
        {"watch-addresses", "--address", "192.0.2.300/255.255.255.0"},
        {"watch-addresses", "--verbose"},
    };
    for (const auto& args : cases) {
        std::string printed;
        EXPECT_EQ(RunCli(args, "", printed), 2) << args.back();
        EXPECT_EQ(printed, "");
    }
    std::string printed;
    EXPECT_EQ(RunCli({"packet", "decode", (temp / "missing").string()}, "", printed), 1);
}

TEST_F(OrvanetCliTest, WatchAddressesPrintsTheVerdicts)
{
    IN_NET_NAMESPACE([] {
        const std::string index = std::to_string(if_nametoindex("dummy0"));
        Child child({"watch-addresses", "--mode", "1"});
        std::string printed;
        ASSERT_TRUE(ReadUntil(child.output, printed, "watching address changes\n")) << printed;
        ASSERT_TRUE(uni::test::Ip("addr add 192.0.2.7/24 dev dummy0"));
        EXPECT_TRUE(ReadUntil(child.output, printed,
                              "notify " + index + " 1\nADDITION added=192.0.2.7/255.255.255.0 removed=\n"))
            << printed;
        ASSERT_TRUE(uni::test::Ip("addr del 192.0.2.7/24 dev dummy0"));
        EXPECT_TRUE(ReadUntil(child.output, printed,
                              "notify " + index + " 2\nREMOVAL added= removed=192.0.2.7/255.255.255.0\n"))
            << printed;
        kill(child.pid, SIGINT);
        EXPECT_EQ(child.finish(printed), 0);
    });
}

TEST_F(OrvanetCliTest, WatchAddressesOfConfiguredInterfacesOnly)
{
    IN_NET_NAMESPACE([] {
        const std::string index = std::to_string(if_nametoindex("dummy0"));
        Child child({"watch-addresses", "--mode", "0", "--address", "192.0.2.8/255.255.255.0"});
        std::string printed;
        ASSERT_TRUE(ReadUntil(child.output, printed, "watching address changes\n")) << printed;
        ASSERT_TRUE(uni::test::Ip("addr add 192.0.2.7/24 dev dummy0"));
        EXPECT_TRUE(ReadUntil(child.output, printed, "notify " + index + " 1\nIGNORE_ITF added= removed=\n"))
            << printed;
        // The configured address selects the interface: all its addresses
        // are served from then on.
        ASSERT_TRUE(uni::test::Ip("addr add 192.0.2.8/24 dev dummy0"));
        EXPECT_TRUE(ReadUntil(child.output, printed,
                              "ADDITION added=192.0.2.7/255.255.255.0,192.0.2.8/255.255.255.0 removed=\n"))
            << printed;
        kill(child.pid, SIGINT);
        EXPECT_EQ(child.finish(printed), 0);
    });
}

TEST_F(OrvanetCliTest, LocalDiscoveryOnce)
{
    SetEnv("VTPXI_API_LIBRARY", STUB_SCRIPTED);
    SetEnv("VTPXI_STUB_VERSION", "2.4.0");
    const struct {
        std::vector<std::string> args;
        const char* init;
        const char* boards;
        std::string printed;
    } cases[] = {
        {{"local"}, "0", "3", "loader level 4\nlocal node: simulated=false\nfinished event 32\n"},
        {{"local", "--simulated"}, "0", "-2", "loader level 4\nlocal node: simulated=true\nfinished event 32\n"},
        {{"local", "--real"}, "0", "-2", "loader level 4\nfinished event 32\n"},
        {{"local", "--real", "--simulated"}, "5", "1", "loader level 4\nfinished event 32\n"},
    };
    for (const auto& c : cases) {
        SetEnv("VTPXI_STUB_INIT", c.init);
        SetEnv("VTPXI_STUB_BOARDS", c.boards);
        std::string printed;
        EXPECT_EQ(RunCli(c.args, "", printed), 0) << c.printed;
        EXPECT_EQ(printed, c.printed);
    }
    SetEnv("VTPXI_API_LIBRARY", (temp / "missing.so").c_str());
    const fs::path log = temp / "local.log";
    std::string printed;
    EXPECT_EQ(RunCli({"--log", log.string(), "local"}, "", printed), 0);
    EXPECT_EQ(printed, "loader level 0\nfinished event 32\n");
    EXPECT_THAT(ReadFile(log), HasSubstr("orvanetapi [ERROR] Unable to load libvtpxi_api.so"));
    EXPECT_EQ(RunCli({"local", "--fast"}, "", printed), 2);
}

TEST_F(OrvanetCliTest, LogServerFedFromStandardInput)
{
    const uint16_t logPort = logtest::FreeTcpPort();
    ASSERT_GT(logPort, 100);
    const uint16_t base = static_cast<uint16_t>(logPort - 5);
    Child child({"log-server", "--address", "127.0.0.1/255.0.0.0", "--base-port", std::to_string(base)});
    std::string printed;
    ASSERT_TRUE(ReadUntil(child.output, printed, "viewers at " + std::to_string(logPort) + "\n")) << printed;
    child.send("early one\nearly two\n");

    // A viewer finds the server by a scan, then connects.
    const uint16_t replyPort = logtest::FreeTcpPort();
    const auto reply = logtest::LogViewer::Scan(static_cast<uint16_t>(base + 3),
                                                {"127.0.0.1", "255.0.0.0", std::to_string(replyPort)}, replyPort, 5000);
    ASSERT_TRUE(reply.has_value());
    EXPECT_THAT(*reply, HasSubstr("<log_port>" + std::to_string(logPort) + "</log_port>"));
    logtest::LogViewer viewer;
    ASSERT_TRUE(viewer.Connect("127.0.0.1", logPort));
    const std::vector<std::string> early = viewer.ReadLines(2);
    ASSERT_EQ(early.size(), 2u);
    const std::regex line(R"(^\d{4}-[A-Z][a-z]{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{6}: early (one|two)$)");
    EXPECT_TRUE(std::regex_match(early[0], line)) << early[0];
    EXPECT_THAT(early[1], ::testing::EndsWith(": early two"));
    child.send("later\n");
    const std::vector<std::string> later = viewer.ReadLines(1);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_THAT(later[0], ::testing::EndsWith(": later"));
    EXPECT_EQ(child.finish(printed), 0);
    std::string usage;
    EXPECT_EQ(RunCli({"log-server", "--base-port", "70000"}, "", usage), 2);
}

} // namespace

// The data path of one remote system: the program reads a connection the
// test opens, tells the test about the overrun of its DATA ring, decodes
// the CAN frames and prints the counts once the test closes.
TEST_F(OrvanetCliTest, DataNodeReportsOverflowAndDecodesCanFrames)
{
    Child child({"data-node", "--listen", "127.0.0.1:0", "--boards", "2", "--scan-size", "8", "--ring", "4096",
                 "--can", "--server-version", "0x100FF"});
    std::string printed;
    ASSERT_TRUE(ReadUntil(child.output, printed, "\n")) << printed;
    std::smatch port;
    ASSERT_TRUE(std::regex_search(printed, port, std::regex("listening on 127\\.0\\.0\\.1:([0-9]+)\n"))) << printed;
    uni::TCPSocket server{0x0030};
    server.setRemoteAddress("127.0.0.1", static_cast<uint16_t>(std::stoi(port[1])));
    server.setReceiveTimeout(10000);
    ASSERT_EQ(server.connect(), 0);

    const auto send = [&](uint8_t board, uint8_t flags, uint32_t counter, std::vector<uint8_t> payload) {
        const uint32_t length = static_cast<uint32_t>(payload.size());
        payload.insert(payload.begin(), ORVANetBase::kDataHeaderSize, 0);
        ORVANetBase::writeDataPacket(payload, board, length, counter, flags, 0);
        ASSERT_EQ(server.send(payload.data(), static_cast<uint32_t>(payload.size())), static_cast<int>(payload.size()));
    };
    send(1, 0, 1, std::vector<uint8_t>(4000, 1));
    send(1, 0x80, 2, std::vector<uint8_t>(200, 2));
    // One raw CAN frame: port 2, extended identifier 291, DLC 2 (AA BB).
    std::vector<uint8_t> frame(32, 0);
    const uint32_t words[3] = {(1u << 30) | 291, (0x4u << 28) | (2u << 24), 77};
    std::memcpy(frame.data(), words, sizeof words);
    frame[12] = 0xBB;
    frame[13] = 0xAA;
    send(0, 2, 1, frame);

    uint8_t board = 0xFF, flags = 0;
    uint32_t counter = 0;
    std::vector<uint8_t> report;
    EXPECT_EQ(ORVANetBase::readDataPacket(&server, board, report, counter, flags), 32);
    EXPECT_EQ(board, 1);
    EXPECT_EQ(flags, 0x81);
    EXPECT_EQ(counter, 2u);
    ASSERT_TRUE(ReadUntil(child.output, printed, "can board=0")) << printed;
    server.close();
    const int status = child.finish(printed);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // A block that fits is counted, not printed; the overflow is printed.
    EXPECT_THAT(printed, Not(HasSubstr("pkt:1 SMPL_CNT: 500")));
    EXPECT_THAT(printed, HasSubstr("\npackets 3 (+"));
    EXPECT_THAT(printed, HasSubstr("##DC## NODE 0::BOARD 1 DATA:  pkt:2 SMPL_CNT: 525  free:0 !! ring buffer overflow !!\n"));
    EXPECT_THAT(printed, HasSubstr("can board=0 port=2 id=0x123 ext=1 data=AA BB counter=77\n"));
    EXPECT_THAT(printed, HasSubstr("##DC## NODE 0: connection down: 0\n"));
    EXPECT_THAT(printed, HasSubstr("board 1: available=512 result=1794 samples=525 position="));
    EXPECT_THAT(printed, HasSubstr("board 0: available=0 result=0 samples=0 position=0\n"));
}

// The data client with one registered node: the test's connection names
// itself with the server information and streams DATA blocks into board 1.
TEST_F(OrvanetCliTest, DataClientHandsTheConnectionToItsNode)
{
    uni::TCPSocket probe(0x0040);
    probe.setLocalAddress("127.0.0.1", 0);
    ASSERT_EQ(probe.open(), 0);
    const uint16_t dataPort = probe.localPort();
    probe.close();
    Child child({"data-client", "--address", "127.0.0.1/255.0.0.0", "--base-port", std::to_string(dataPort - 10),
                 "--node", "4:2:127.0.0.1", "--scan-size", "8", "--ring", "65536"});
    std::string printed;
    ASSERT_TRUE(ReadUntil(child.output, printed, "data client: connections at " + std::to_string(dataPort)))
        << printed;
    uni::TCPSocket server{0x0030};
    server.setRemoteAddress("127.0.0.1", dataPort);
    ASSERT_EQ(server.connect(), 0);
    const auto send = [&](uint8_t board, uint8_t flags, uint32_t counter, std::vector<uint8_t> payload) {
        const uint32_t length = static_cast<uint32_t>(payload.size());
        payload.insert(payload.begin(), ORVANetBase::kDataHeaderSize, 0);
        ORVANetBase::writeDataPacket(payload, board, length, counter, flags, 0);
        ASSERT_EQ(server.send(payload.data(), static_cast<uint32_t>(payload.size())), static_cast<int>(payload.size()));
    };
    std::vector<uint8_t> info{0x00, 0x01, 0x01, 0x00, 127, 0, 0, 1};
    send(0, 1, 1, info);
    ASSERT_TRUE(ReadUntil(child.output, printed, "version:65792 --> node: 4")) << printed;
    for (uint32_t i = 1; i <= 10; ++i)
        send(1, 0, i, std::vector<uint8_t>(800, 1));
    ASSERT_TRUE(ReadUntil(child.output, printed, "node 4 board 1: available=1000 result=0\n")) << printed;
    const int status = child.finish(printed);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_THAT(printed, HasSubstr("##DC## SERVER_INFO received from 127.0.0.1 sock:"));
    EXPECT_THAT(printed, HasSubstr("##DC## NODE 4::BOARD 1 DATA:  pkt:10 SMPL_CNT: 1000  free:57536\n"));
    EXPECT_THAT(printed, HasSubstr("node 4 board 0: available=0 result=0\n"));
    EXPECT_THAT(printed, HasSubstr("##DC## NODE 4: node disconnected"));
}
