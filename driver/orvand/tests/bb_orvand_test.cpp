// The device API against the driver host, end to end: the library loaded
// like a client, SIMMODE_OFF, its device folder at the host's sockets.
#include "api_process.h"
#include "orvan_ioctl.h"
#include "orvand_harness.hpp"
#include "platform/hostlink.h"

#include <pugixml.hpp>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace orvand::test {
namespace {

namespace fs = std::filesystem;

// The device API's configuration of a data root: the text given, by
// default real boards only.
void WriteHostedConfig(const fs::path& documents,
                       const std::string& text = "<?xml version='1.0'?><vtpxi_api_config><Configuration><Simulation>"
                                                 "<SimulationMode>SIMMODE_OFF</SimulationMode></Simulation>"
                                                 "</Configuration></vtpxi_api_config>")
{
    const fs::path config = documents / "Vantelis" / "Orvan" / "vtpxi_api_config.xml";
    fs::create_directories(config.parent_path());
    std::ofstream(config) << text;
}

// The demo system's seven boards, simulated when no board device is found.
std::string DemoSystemWhenNoBoardIsFound()
{
    std::ifstream file(std::string(ORVAN_SOURCE_DIR) + "/data/demo/vtpxi_api_config.xml");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string forced = "SIMMODE_FORCE";
    const size_t at = text.find(forced);
    if (at != std::string::npos)
        text.replace(at, forced.size(), "SIMMODE_NORMAL");
    return text;
}

// Another client process of the device API (api_client.cpp), with its own
// data root and temporary folder, talking one line per command.
class Client {
public:
    // wrapper: a program and its arguments that run the client (strace).
    Client(const fs::path& documents, const fs::path& temp, const std::string& deviceDir,
           const std::vector<std::string>& wrapper = {})
    {
        std::vector<std::string> command = wrapper;
        command.push_back(ORVAND_API_CLIENT);
        std::vector<char*> argv;
        for (std::string& word : command)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            setenv("ORVAN_COMMON_DOCUMENTS", documents.c_str(), 1);
            setenv("TMPDIR", temp.c_str(), 1);
            setenv("ORVAN_DEVICE_DIR", deviceDir.c_str(), 1);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        toClient_ = fdopen(in[1], "w");
        fromClient_ = fdopen(out[0], "r");
    }
    ~Client()
    {
        if (toClient_)
            std::fclose(toClient_);
        if (fromClient_)
            std::fclose(fromClient_);
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
    }
    // Sends a command and answers the client's next line ("" when it ended).
    std::string Ask(const std::string& command)
    {
        Send(command);
        return Line();
    }
    void Send(const std::string& command)
    {
        std::fprintf(toClient_, "%s\n", command.c_str());
        std::fflush(toClient_);
    }
    std::string Line()
    {
        std::string line;
        char text[512];
        while (std::fgets(text, sizeof text, fromClient_)) {
            line += text;
            if (line.back() == '\n') {
                line.pop_back();
                break;
            }
        }
        return line;
    }
    // True once the client's main thread is blocked reading a reply of the
    // host (the system call recvfrom), so a request is in flight.
    bool AwaitsReply() const
    {
        std::ifstream file("/proc/" + std::to_string(pid_) + "/syscall");
        std::string number;
        file >> number;
        return number == "45";
    }
    void Kill()
    {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    FILE* toClient_ = nullptr;
    FILE* fromClient_ = nullptr;
};

template <class Condition>
bool Within(std::chrono::seconds limit, Condition condition)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The fields of an "acquire" answer of the client.
struct RunAnswer {
    int rc = -1;
    int available = 0;
    int gapless = 0;
    int outOfOrder = 0;
    int scanSize = 0;
};

RunAnswer ParseRun(const std::string& line)
{
    RunAnswer run;
    std::istringstream fields(line);
    std::string word;
    fields >> word >> run.rc >> run.available >> run.gapless >> run.outOfOrder >> run.scanSize;
    return run;
}

class HostedApiTest : public ApiProcessTest {
protected:
    void StartHost(const std::string& topology)
    {
        host = std::make_unique<HostProcess>(folder, topology, std::vector<std::string>{"--trace", "7"});
        ASSERT_TRUE(host->Started()) << host->Log();
        setenv("ORVAN_DEVICE_DIR", host->Dir().c_str(), 1);
        WriteHostedConfig(documents);
    }
    // A client in a data root and temporary folder of its own, of the
    // host's boards or (with a configuration of its own) of another device
    // folder.
    std::unique_ptr<Client> NewClient(const std::string& name, const std::string& deviceDir = {},
                                      const std::string& config = {})
    {
        const fs::path base = root / name;
        const fs::path clientDocuments = base / "documents";
        fs::create_directories(base / "tmp");
        if (config.empty())
            WriteHostedConfig(clientDocuments);
        else
            WriteHostedConfig(clientDocuments, config);
        return std::make_unique<Client>(clientDocuments, base / "tmp", deviceDir.empty() ? host->Dir() : deviceDir);
    }
    // Opens board b and runs its standard hardware check: the document read
    // back, in text and parsed.
    void OpenAndCheck(int b, std::vector<char>& text, pugi::xml_document& document)
    {
        ASSERT_EQ(api.VantSetParam_i32(b, VTPXI_CMD_OPEN_BOARD, 0), 0);
        const std::string target = "BoardId" + std::to_string(b);
        EXPECT_EQ(api.VantSetParamStruct_str(target.c_str(), "hardwarecheck", ""), 0);
        ASSERT_EQ(api.VantGetParamStruct_str(target.c_str(), "hardwarecheck", text.data(), text.size()), 0);
        ASSERT_TRUE(document.load_string(text.data())) << text.data();
    }
    void TearDown() override
    {
        if (library && api.VantDriverDeInit)
            api.VantDriverDeInit();
        ApiProcessTest::TearDown();
        if (host)
            host->Stop();
    }

    TempFolder folder;
    std::unique_ptr<HostProcess> host;
};

// The six boards of the demo system, in one enclosure, are all listed, not
// simulated, and named from their base and connector EEPROMs, which hold
// the images made from the models' defaults.
TEST_F(HostedApiTest, TheSixBoardsOfTheDemoSystemAreListedInSlotOrder)
{
    StartHost(DemoTopology());
    int count = -999;
    EXPECT_EQ(api.VantDriverInit(&count), 0) << host->Log();
    ASSERT_EQ(count, 6) << host->Log();
    char text[256] = {};
    EXPECT_EQ(api.VantGetParamStruct_str("system", "EnclosureCount", text, sizeof text), 0);
    EXPECT_STREQ(text, "1") << "one enclosure, from the PCI tree of the host";
    // The BAR 1 identity registers hold the topology's models; by board
    // number they come in slot order (the host numbers them in file order),
    // and each board's slot item is its slot in the topology.
    const struct {
        uint32_t model;
        const char* slot;
    } bySlot[] = {{0x02000001, "3"}, {0x02000009, "4"}, {0x02205202, "5"},
                  {0x03197464, "6"}, {0x03157405, "7"}, {0x03167409, "8"}};
    for (int board = 0; board < 6; ++board) {
        int32_t identity = 0;
        EXPECT_EQ(api.VantSetParam_i32(board, VTPXI_CMD_OPEN_BOARD, 0), 0) << board;
        EXPECT_EQ(api.VantGetParam_i32(board, VTPXI_CMD_REGISTER_BAR1, &identity), 0) << board;
        EXPECT_EQ(static_cast<uint32_t>(identity), bySlot[board].model) << "board " << board;
        const std::string target = "BoardId" + std::to_string(board);
        char slot[32] = {};
        EXPECT_EQ(api.VantGetParamStruct_str(target.c_str(), "SlotNo", slot, sizeof slot), 0) << target;
        EXPECT_STREQ(slot, bySlot[board].slot) << target;
    }
}

// A run on each board of the demo system, with every channel of a group in
// the scan, fills its blocks with scans of the size the device API expects
// whose counters run without a gap, read where the ring's start pointer
// says: the avalon boards' packets are their FIFO's packet size, the legacy
// boards' the scan their channel registers describe.
struct DemoRun {
    int board; // in slot order
    const char* name;
    const char* group;
    int scanBytes;
};

void PrintTo(const DemoRun& run, std::ostream* out)
{
    *out << run.name << " (board " << run.board << ", " << run.group << ", " << run.scanBytes << " bytes)";
}

class HostedRunTest : public HostedApiTest, public ::testing::WithParamInterface<DemoRun> {};

TEST_P(HostedRunTest, ARunFillsTheRingWithGaplessScansOfTheExpectedSize)
{
    const DemoRun& c = GetParam();
    StartHost(DemoTopology());
    auto client = NewClient("client");
    EXPECT_EQ(client->Ask("init"), "init 0 6") << host->Log();
    const std::string b = std::to_string(c.board);
    EXPECT_EQ(client->Ask("open " + b), "open 0");
    const std::string line = client->Ask("acquire " + b + " 300 100 " + c.group);
    const RunAnswer run = ParseRun(line);
    EXPECT_EQ(run.rc, 0) << line;
    EXPECT_EQ(run.scanSize, c.scanBytes) << line;
    EXPECT_GE(run.available, 300) << line;
    EXPECT_EQ(run.gapless, 1) << line << "\n" << host->Log();
    EXPECT_EQ(run.outOfOrder, -1) << line;
    EXPECT_EQ(client->Ask("stop " + b), "stop 0");
    client->Ask("quit");
}

INSTANTIATE_TEST_SUITE_P(DemoBoards, HostedRunTest,
                         ::testing::Values(DemoRun{0, "LegacyAnalog", "AIAll", 12},
                                           DemoRun{1, "AvalonPower", "AIAll", 24},
                                           DemoRun{2, "AvalonDlv", "AIAll", 48},
                                           DemoRun{3, "LegacyDigital", "DiscretAll", 8},
                                           DemoRun{4, "LegacyCounter", "CNTAll", 32},
                                           DemoRun{5, "LegacyCan", "BoardCNTAll", 4}),
                         [](const ::testing::TestParamInfo<DemoRun>& info) { return std::string(info.param.name); });

// Two clients of one host: a data root serves one client at a time; a board
// one client has open is left out of the other's start, and comes back once
// its owner is gone, even killed during a wait.
TEST_F(HostedApiTest, TwoClientsShareTheBoardsOfOneHost)
{
    StartHost(DemoTopology());
    auto a = NewClient("a");
    EXPECT_EQ(a->Ask("init"), "init 0 6") << host->Log();
    {
        // The data folder's lock refuses a second start in the same root.
        fs::create_directories(root / "same" / "tmp");
        auto inA = std::make_unique<Client>(root / "a" / "documents", root / "same" / "tmp", host->Dir());
        EXPECT_EQ(inA->Ask("init").substr(0, 7), "init 1 ");
        inA->Ask("quit");
    }
    // A opens board 0 (slot 3) and acquires with blocks far larger than the
    // scans it reads, so its wait below lasts.
    EXPECT_EQ(a->Ask("open 0"), "open 0");
    const std::string runA = a->Ask("acquire 0 300 30000");
    EXPECT_EQ(runA.substr(0, 10), "acquire 0 ") << runA;
    EXPECT_EQ(ParseRun(runA).gapless, 1) << runA;
    EXPECT_EQ(ParseRun(runA).outOfOrder, -1) << runA;
    EXPECT_EQ(ParseRun(runA).scanSize, 12) << runA;

    // B's probe of board 0 answers 783 (A has it open): B lists the other
    // five, in slot order from slot 4, and acquires on its first one.
    auto b = NewClient("b");
    EXPECT_EQ(b->Ask("init"), "init 0 5") << host->Log();
    EXPECT_NE(host->Log().find("board is open multiple (2) times"), std::string::npos);
    EXPECT_EQ(b->Ask("open 0"), "open 0");
    EXPECT_EQ(b->Ask("slot 0"), "slot 0 4");
    const std::string runB = b->Ask("acquire 0 300 100");
    EXPECT_EQ(runB.substr(0, 10), "acquire 0 ") << runB;
    EXPECT_EQ(ParseRun(runB).gapless, 1) << runB;
    EXPECT_EQ(ParseRun(runB).outOfOrder, -1) << runB;
    EXPECT_EQ(ParseRun(runB).scanSize, 24) << runB;
    EXPECT_EQ(b->Ask("stop 0"), "stop 0");
    b->Ask("quit");
    b.reset();

    // A is killed while its wait for the next block is in flight: the host
    // alerts the wait and runs owner-gone.
    EXPECT_EQ(a->Ask("free 0").substr(0, 7), "free 0 ");
    EXPECT_EQ(a->Ask("wait 0"), "waiting");
    ASSERT_TRUE(Within(std::chrono::seconds(10), [&] { return a->AwaitsReply(); }));
    a->Kill();
    ASSERT_TRUE(Within(std::chrono::seconds(10), [&] {
        const std::string log = host->Log();
        const size_t alert = log.find("connection closed: alerting the request in flight");
        return alert != std::string::npos && log.find("owner gone", alert) != std::string::npos;
    })) << host->Log();

    // A new start of B lists all six boards and acquires on board 0.
    auto again = NewClient("b");
    EXPECT_EQ(again->Ask("init"), "init 0 6") << host->Log();
    EXPECT_EQ(again->Ask("open 0"), "open 0");
    EXPECT_EQ(again->Ask("slot 0"), "slot 0 3");
    const std::string runAgain = again->Ask("acquire 0 300 100");
    EXPECT_EQ(runAgain.substr(0, 10), "acquire 0 ") << runAgain;
    EXPECT_EQ(ParseRun(runAgain).gapless, 1) << runAgain;
    EXPECT_EQ(ParseRun(runAgain).outOfOrder, -1) << runAgain;
    EXPECT_EQ(ParseRun(runAgain).scanSize, 12) << runAgain;
    again->Ask("quit");
}

// Two plain clients (no lock of their own) started at the same moment
// both list every board, round after round, through the driver host and in
// process simulation, and both open a board. The library's starts take
// turns on the boards: otherwise their probes meet on a board, whose reset
// then refuses both (two handles are open) and leaves it out of a listing.
// Their requests on one board afterwards (the opens) wait for each other
// without holding the board.
TEST_F(HostedApiTest, TwoClientsStartedTogetherBothStartAndOpen)
{
    StartHost(DemoTopology());
    const fs::path noDevices = root / "no-devices";
    fs::create_directories(noDevices);
    struct Case {
        const char* what;
        std::string deviceDir;
        std::string config; // empty: the host's boards
        const char* listed;
    };
    const Case cases[] = {
        {"through the driver host", host->Dir(), "", "init 0 6"},
        {"in process simulation", noDevices.string(), DemoSystemWhenNoBoardIsFound(), "init 0 -7"},
    };
    for (const Case& c : cases) {
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE(std::string(c.what) + ", round " + std::to_string(round));
            const std::string suffix = std::to_string(&c - cases) + "-" + std::to_string(round);
            auto a = NewClient("a" + suffix, c.deviceDir, c.config);
            auto b = NewClient("b" + suffix, c.deviceDir, c.config);
            a->Send("init");
            b->Send("init");
            EXPECT_EQ(a->Line(), c.listed) << host->Log();
            EXPECT_EQ(b->Line(), c.listed) << host->Log();
            a->Send("open 0");
            b->Send("open 0");
            EXPECT_EQ(a->Line(), "open 0");
            EXPECT_EQ(b->Line(), "open 0");
            a->Send("quit");
            b->Send("quit");
            if (HasFailure())
                return;
        }
    }
}

// Two clients started together while the host holds the close of every
// connection that asked for the driver's version (the version manifest's
// open of device 0) for 300 ms, the board still open: the first start's
// manifest closes device 0 before the start gives its turn on the boards
// back, so the second start's probe never meets it and both list all six
// boards, every round.
TEST_F(HostedApiTest, TwoClientsStartedTogetherBothListDeviceZeroWhileTheManifestsCloseIsHeld)
{
    setenv("ORVAND_TEST_VERSION_CLOSE_HOLD_MS", "300", 1);
    StartHost(DemoTopology());
    unsetenv("ORVAND_TEST_VERSION_CLOSE_HOLD_MS");
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        auto a = NewClient("a" + std::to_string(round));
        auto b = NewClient("b" + std::to_string(round));
        a->Send("init");
        b->Send("init");
        EXPECT_EQ(a->Line(), "init 0 6") << host->Log();
        EXPECT_EQ(b->Line(), "init 0 6") << host->Log();
        a->Send("quit");
        b->Send("quit");
        if (HasFailure())
            return;
    }
}

// A start and a stop through the host, twice, traced with strace: every
// board socket ("orvan<N>") that the start or the stop connects is
// connected and closed while the library holds its turn on the boards (the
// flock on the host's folder, given back by closing its descriptor), so
// that no other start's probe can meet it. The board the client opens
// between them is connected outside the turn and closed by the stop in its
// turn.
TEST_F(HostedApiTest, AStartAndAStopUseNoBoardOutsideTheirTurn)
{
    if (system("strace -o /dev/null true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs strace, allowed to trace a child";
    StartHost(DemoTopology());
    const fs::path trace = root / "client.strace";
    fs::create_directories(root / "traced" / "tmp");
    WriteHostedConfig(root / "traced" / "documents");
    {
        Client client(root / "traced" / "documents", root / "traced" / "tmp", host->Dir(),
                      {"/usr/bin/strace", "-f", "-qq", "-e", "trace=flock,close,connect,write", "-o", trace.string()});
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(client.Ask("init"), "init 0 6") << host->Log();
            EXPECT_EQ(client.Ask("open 0"), "open 0");
            EXPECT_EQ(client.Ask("deinit"), "deinit 0");
        }
        client.Send("quit");
    }
    // Lines as "PID call(FD, ...) = RESULT", a call of one thread cut in two
    // ("<unfinished ...>", "<... call resumed>") when another's comes between.
    // The client's answers on its standard output mark where the open is.
    std::ifstream file(trace);
    std::string line;
    int turn = -1;  // the descriptor of the turn while it is held
    bool opening = false;  // between the answers of "init" and "open"
    int turns = 0, connects = 0, closes = 0;
    std::set<int> boards;  // board sockets open
    while (std::getline(file, line)) {
        int pid = 0, fd = -1;
        char call[16] = {};
        if (std::sscanf(line.c_str(), "%d %15[a-z](%d", &pid, call, &fd) != 3)
            continue;
        const std::string name = call;
        if (name == "write" && fd == 1) {
            opening = line.find("\"init ") != std::string::npos;
        } else if (name == "flock" && line.find("LOCK_EX") != std::string::npos) {
            EXPECT_EQ(turn, -1) << line;
            turn = fd;
            ++turns;
        } else if (name == "close" && fd == turn) {
            turn = -1;
        } else if (name == "close" && boards.erase(fd)) {
            EXPECT_NE(turn, -1) << "a board socket closed outside the turn: " << line;
            ++closes;
        } else if (name == "connect" && std::regex_search(line, std::regex("/orvan[0-9]+\""))) {
            EXPECT_TRUE(turn != -1 || opening) << "a board socket connected outside the turn: " << line;
            boards.insert(fd);
            ++connects;
        }
    }
    EXPECT_EQ(turns, 4) << "two starts and two stops";
    EXPECT_GT(connects, 12) << "each start opens each of the six boards";
    EXPECT_EQ(closes, connects);
}

// A process of another user (uid and gid 65534, "nobody") that tries an
// exclusive lock on each folder given and holds what it got until it is
// destroyed.
class ForeignLockHolder {
public:
    explicit ForeignLockHolder(const std::vector<std::string>& folders)
    {
        int report[2], hold[2];
        if (pipe(report) != 0 || pipe(hold) != 0)
            return;
        std::vector<const char*> paths;
        for (const std::string& folder : folders)
            paths.push_back(folder.c_str());
        pid_ = fork();
        if (pid_ == 0) {
            // Only system calls from here on: the parent has threads.
            close(report[0]);
            close(hold[1]);
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
                _exit(1);
            for (const char* path : paths) {
                const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                const char held = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? '1' : '0';
                if (write(report[1], &held, 1) != 1)
                    _exit(1);
            }
            char end = 0;
            while (read(hold[0], &end, 1) < 0 && errno == EINTR) {
            }
            _exit(0);
        }
        close(report[1]);
        close(hold[0]);
        hold_ = hold[1];
        char held = 0;
        while (held_.size() < folders.size() && read(report[0], &held, 1) == 1)
            held_.push_back(held);
        close(report[0]);
    }
    ~ForeignLockHolder()
    {
        if (hold_ >= 0)
            close(hold_);
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
    }
    // '1' for each folder it holds locked, '0' for one it could not lock.
    const std::string& Held() const { return held_; }

private:
    pid_t pid_ = -1;
    int hold_ = -1;
    std::string held_;
};

// A process of another user that holds locks on /dev and on the device
// folder delays no start. The device folder here is one every user may
// open, as /dev is, with links to the host's sockets: the start takes its
// turn on the host's own folder, which the host keeps for its group.
TEST_F(HostedApiTest, AnotherUsersLocksOnTheDeviceFoldersDelayNoStart)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: the lock holder is a process of another user (uid 65534), made with setuid";
    StartHost(DemoTopology());
    const fs::path devices = root / "devices";
    fs::create_directories(devices);
    for (const fs::directory_entry& entry : fs::directory_iterator(host->Dir()))
        fs::create_symlink(entry.path(), devices / entry.path().filename());
    ASSERT_EQ(chmod(root.c_str(), 0711), 0);
    ASSERT_EQ(chmod(devices.c_str(), 0755), 0);
    const ForeignLockHolder holder({"/dev", devices.string(), host->Dir()});
    ASSERT_EQ(holder.Held(), "110") << "the other user's process holds /dev and " << devices
                                    << " and cannot open the host's folder " << host->Dir();

    // The developer log with its debug records, written as they come.
    WriteHostedConfig(documents, "<?xml version='1.0'?><vtpxi_api_config><Configuration><Logger>"
                                 "<LogLevel>LogDeveloperDebug</LogLevel><LogType>failsafe</LogType>"
                                 "<LogAppend>Append</LogAppend><LogFile>VantOrvan_Dev.log</LogFile>"
                                 "<CmdLogFile>VantOrvan.log</CmdLogFile></Logger><Simulation>"
                                 "<SimulationMode>SIMMODE_OFF</SimulationMode></Simulation></Configuration>"
                                 "</vtpxi_api_config>");
    setenv("ORVAN_DEVICE_DIR", devices.c_str(), 1);
    int count = -999;
    EXPECT_EQ(api.VantDriverInit(&count), 0) << host->Log();
    EXPECT_EQ(count, 6) << host->Log();
    EXPECT_EQ(api.VantDriverDeInit(), 0);
    std::ifstream file(documents / "Vantelis" / "Orvan" / "LogFiles" / "VantOrvan_Dev.log");
    const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("DriverInit() End"), std::string::npos) << log;
    EXPECT_EQ(log.find("kept its turn on the board devices"), std::string::npos) << log;
}

// A process of another user (uid, gid) that connects count times to a
// socket and holds the connections until it is let go (at destruction).
// The host refuses those beyond its limits by closing them.
class ForeignConnections {
public:
    ForeignConnections(uid_t uid, gid_t gid, const std::string& socketPath, int count)
    {
        int hold[2];
        if (pipe(hold) != 0)
            return;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
        pid_ = fork();
        if (pid_ == 0) {
            // Only system calls from here on: the parent has threads.
            close(hold[1]);
            if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
                _exit(1);
            for (int n = 0; n < count; ++n) {
                const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
                if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
                    _exit(2);
            }
            char end = 0;
            while (read(hold[0], &end, 1) < 0 && errno == EINTR) {
            }
            _exit(0);
        }
        close(hold[0]);
        hold_ = hold[1];
    }
    ~ForeignConnections()
    {
        if (hold_ >= 0)
            close(hold_);
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
    }
    ForeignConnections(const ForeignConnections&) = delete;
    ForeignConnections& operator=(const ForeignConnections&) = delete;

private:
    pid_t pid_ = -1;
    int hold_ = -1;
};

// Processes of two users of the boards' group take every board connection
// the host lets them have: root's start still lists the six boards.
TEST_F(HostedApiTest, MembersConnectionsLeaveRootsStartItsBoards)
{
    const group* nogroup = getgrnam("nogroup");
    if (geteuid() != 0 || !nogroup)
        GTEST_SKIP() << "needs root and the group nogroup: the connections are held by processes of other users";
    ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0); // the other users reach the host's folder
    // 64 connections: the host keeps 4 for root and the users share 60.
    host = std::make_unique<HostProcess>(folder, DemoTopology(),
                                         std::vector<std::string>{"--group", "nogroup", "--max-connections", "64",
                                                                  "--max-connections-per-process", "8"});
    ASSERT_TRUE(host->Started()) << host->Log();
    setenv("ORVAN_DEVICE_DIR", host->Dir().c_str(), 1);
    WriteHostedConfig(documents);
    // Each user's share: the 60 divided among the group's users.
    const std::string limits = host->Log();
    const size_t at = limits.find("4 of them kept for root, ");
    ASSERT_NE(at, std::string::npos) << limits;
    const size_t perUser = std::stoul(limits.substr(at + std::strlen("4 of them kept for root, ")));
    // Four users of three processes, eight connections each.
    const size_t expected = std::min<size_t>(60, 4 * std::min<size_t>(24, perUser));
    {
        std::vector<std::unique_ptr<ForeignConnections>> members;
        for (int n = 0; n < 12; ++n)
            members.push_back(std::make_unique<ForeignConnections>(static_cast<uid_t>(65534 - n % 4), nogroup->gr_gid,
                                                                   host->Socket("orvan" + std::to_string(n % 6)), 8));
        // The host has taken what it lets them have (and closed the rest).
        const int ctl = platform::hostlink::Connect(host->Socket("ctl"));
        ASSERT_GE(ctl, 0);
        std::string connections;
        for (int tries = 0; tries < 500; ++tries) {
            const platform::hostlink::ControlReply counts = platform::hostlink::ControlRequest(ctl, "COUNTS");
            ASSERT_TRUE(counts.ok);
            connections = counts.lines.empty() ? std::string() : counts.lines[0];
            if (connections == "connections " + std::to_string(expected + 1) &&
                host->Log().find("refused") != std::string::npos)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(connections, "connections " + std::to_string(expected + 1))
            << "the users' connections and root's control connection\n" << host->Log();
        close(ctl);

        int count = -999;
        EXPECT_EQ(api.VantDriverInit(&count), 0) << host->Log();
        EXPECT_EQ(count, 6) << host->Log();
        EXPECT_EQ(api.VantDriverDeInit(), 0);
        while (!members.empty())
            members.pop_back(); // the newest first: each holds the pipes of those before it
    }
    if (expected == 60) {
        EXPECT_NE(host->Log().find("the users have 60 connections (at most 60, 4 kept for root)"), std::string::npos)
            << host->Log();
    }
}

// The example client (examples/orvan_example.cpp) as a process of its own:
// simulation off through its configuration, its own data root and
// temporary folder, its output in a file.
class ExampleRun {
public:
    ExampleRun(const fs::path& base, const std::string& deviceDir) : output_(base / "output.txt")
    {
        fs::create_directories(base / "documents");
        fs::create_directories(base / "tmp");
        const fs::path config = base / "hosted_config.xml";
        std::ofstream(config) << "<?xml version='1.0'?><vtpxi_api_config><Configuration><Simulation>"
                                 "<SimulationMode>SIMMODE_OFF</SimulationMode></Simulation></Configuration>"
                                 "</vtpxi_api_config>";
        pid_ = fork();
        if (pid_ == 0) {
            const int out = ::open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(out, 2);
            setenv("ORVAN_COMMON_DOCUMENTS", (base / "documents").c_str(), 1);
            setenv("TMPDIR", (base / "tmp").c_str(), 1);
            setenv("ORVAN_DEVICE_DIR", deviceDir.c_str(), 1);
            execl(ORVAN_EXAMPLE, ORVAN_EXAMPLE, "--config", config.c_str(), VTPXI_API_LIBRARY,
                  static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    // The exit status (-1 when it did not end normally) and the output.
    int Wait(std::string& output)
    {
        int status = 0;
        waitpid(pid_, &status, 0);
        std::ifstream file(output_);
        output.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    fs::path output_;
    pid_t pid_ = -1;
};

// The boards of an example run that delivered samples.
int BoardsAcquired(const std::string& output)
{
    int boards = 0;
    for (size_t at = output.find("    acquired "); at != std::string::npos; at = output.find("    acquired ", at + 1))
        boards += std::atoi(output.c_str() + at + 13) > 0 ? 1 : 0;
    return boards;
}

// Two copies of the example client started together list, open and acquire
// from the six boards of the demo system, round after round: their starts
// take turns in the library, and the copies take turns for each board, so
// neither's start meets the other's handle on a board (the reset would
// refuse and leave the board out) and neither opens a board the other
// acquires from.
TEST_F(HostedApiTest, TwoExampleClientsStartedTogetherBothUseTheSixBoards)
{
    StartHost(DemoTopology());
    // Three rounds: each takes two runs of about a second per board (and
    // several times that in the sanitizer builds).
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ExampleRun a(root / ("a" + std::to_string(round)), host->Dir());
        ExampleRun b(root / ("b" + std::to_string(round)), host->Dir());
        std::string outA, outB;
        const int statusA = a.Wait(outA);
        const int statusB = b.Wait(outB);
        for (const auto& [status, output] : {std::pair{statusA, &outA}, std::pair{statusB, &outB}}) {
            EXPECT_EQ(status, 0) << *output;
            EXPECT_NE(output->find("board count 6\n"), std::string::npos) << *output;
            EXPECT_EQ(BoardsAcquired(*output), 6) << *output;
        }
        if (HasFailure())
            break;
    }
}

// Another process's partial close stops a client's run (any process may):
// the client's wait answers the failure instead of 0 with 0 samples, and
// the client's board no longer reports a running acquisition.
TEST_F(HostedApiTest, AnotherProcesssPartialCloseEndsTheWaitWithAnError)
{
    StartHost(DemoTopology());
    auto a = NewClient("a");
    ASSERT_EQ(a->Ask("init"), "init 0 6") << host->Log();
    ASSERT_EQ(a->Ask("open 0"), "open 0");
    const std::string run = a->Ask("acquire 0 300 30000");
    ASSERT_EQ(run.substr(0, 10), "acquire 0 ") << run;
    EXPECT_EQ(a->Ask("state 0"), "state 0 3");
    EXPECT_EQ(a->Ask("free 0").substr(0, 7), "free 0 ");
    EXPECT_EQ(a->Ask("wait 0"), "waiting");
    ASSERT_TRUE(Within(std::chrono::seconds(10), [&] { return a->AwaitsReply(); }));
    // This test is the other process: a partial close on every board.
    for (const auto& entry : fs::directory_iterator(host->Dir())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("orvan", 0) != 0)
            continue;
        const int fd = platform::hostlink::Connect(entry.path().string());
        ASSERT_GE(fd, 0) << name;
        orvan_ioctl_packet packet{};
        packet.kind = IOCTL_DATA_NONE;
        platform::hostlink::ReplyHeader reply{};
        EXPECT_TRUE(platform::hostlink::SendRequest(fd, ORVAN_SYNC_DMA_PARTIAL_CLOSE, &packet, sizeof packet,
                                                    sizeof packet, 1) &&
                    platform::hostlink::ReadReply(fd, reply, &packet, sizeof packet))
            << name;
        close(fd);
    }
    constexpr int kBufferNotAssigned = 0x0700;
    EXPECT_EQ(a->Line(), "wait " + std::to_string(kBufferNotAssigned) + " 0") << host->Log();
    EXPECT_EQ(a->Ask("state 0"), "state 0 0") << "the board's acquisition was stopped";
    a->Ask("quit");
}

// The start runs the installer found beside the library: a copy of the
// library in the test's own folder, with or without the installer beside it.
class HostedEnclosureTest : public HostedApiTest, public ::testing::WithParamInterface<bool> {
protected:
    std::string LibraryToLoad() override
    {
        const fs::path lib = root / "lib";
        fs::create_directories(lib);
        fs::copy_file(VTPXI_API_LIBRARY, lib / "libvtpxi_api.so");
        // The listings come from the archive beside the library.
        fs::copy_file(fs::path(VTPXI_API_LIBRARY).parent_path() / "VtOrvan.lst", lib / "VtOrvan.lst");
        if (GetParam())
            fs::copy_file(VT_BRIDGE_UPDATER_PATH, lib / "vt_bridge_updater");
        return (lib / "libvtpxi_api.so").string();
    }
    std::string Get(const char* target, const char* item)
    {
        char text[4096] = {};
        const int rc = api.VantGetParamStruct_str(target, item, text, sizeof text);
        return rc == 0 ? std::string(text) : "rc " + std::to_string(rc);
    }
};

TEST_P(HostedEnclosureTest, TheEnclosureHasTheRecordsIdentityOnlyWithTheInstaller)
{
    const bool installer = GetParam();
    const std::string registry = folder.Path() + "/registry";
    // The installer writes the filter list as a member of the admin group,
    // on the demo system's bridge as it is before the installer has run.
    host = std::make_unique<HostProcess>(folder, DemoTopologyWithoutFilter(folder),
                                         std::vector<std::string>{"--registry", registry, "--admin-group", PrimaryGroup()});
    ASSERT_TRUE(host->Started()) << host->Log();
    setenv("ORVAN_DEVICE_DIR", host->Dir().c_str(), 1);
    const fs::path config = documents / "Vantelis" / "Orvan" / "vtpxi_api_config.xml";
    fs::create_directories(config.parent_path());
    std::ofstream(config) << "<?xml version='1.0'?><vtpxi_api_config><Configuration><Simulation>"
                             "<SimulationMode>SIMMODE_OFF</SimulationMode></Simulation></Configuration>"
                             "</vtpxi_api_config>";
    int count = -999;
    EXPECT_EQ(api.VantDriverInit(&count), 0) << host->Log();
    EXPECT_EQ(count, 6) << host->Log();
    EXPECT_EQ(Get("system", "EnclosureCount"), "1");
    // The host answers the version of the bridge filter it runs, whatever
    // the filter list: entry 2 of the versions document, and no entry 3.
    {
        std::vector<char> versions(65536);
        ASSERT_EQ(api.VantGetParamStruct_str("driver/api", "SystemVersions", versions.data(), versions.size()), 0);
        const std::string text(versions.data());
        const size_t entry = text.find("<ID2 Description=\"VANT2Enclosure Access\" FileName=\"vtencdrv.sys\" FilePath=\"");
        ASSERT_NE(entry, std::string::npos) << text;
        const size_t end = text.find("/>", entry);
        EXPECT_NE(text.substr(entry, end - entry).find("orvand\" Version=\"1.0.0.00\""), std::string::npos) << text;
        EXPECT_EQ(text.find("<ID3 "), std::string::npos) << text;
    }
    std::ifstream file(registry);
    const std::string stored((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (installer) {
        // The registry file keeps the list's bytes in hexadecimal: "vtencdrv".
        EXPECT_NE(stored.find("7674656e63647276"), std::string::npos) << stored;
        // The record read through the filter names the listing's key, so its
        // property document holds the listing's name and the record's serial.
        EXPECT_EQ(Get("EnclosureId0", "EncName"), "01001710");
        EXPECT_EQ(Get("EnclosureId0", "EncType"), "2");
        EXPECT_EQ(Get("EnclosureId0", "EncVersion"), "1");
        const std::string properties = Get("EnclosureId0", "enclosureproperties");
        EXPECT_NE(properties.find("<Name>ORVAN-ENC-17</Name>"), std::string::npos) << properties;
        EXPECT_NE(properties.find("<SerialNumber>00001711</SerialNumber>"), std::string::npos) << properties;
    } else {
        EXPECT_EQ(stored.find("7674656e63647276"), std::string::npos) << stored;
        EXPECT_EQ(Get("EnclosureId0", "EncName"), "01FFFFF0");
        EXPECT_EQ(Get("EnclosureId0", "EncType"), "-1");
        const std::string properties = Get("EnclosureId0", "enclosureproperties");
        EXPECT_NE(properties.find("<Name>ORVAN-ENCLOSURE</Name>"), std::string::npos) << properties;
    }
}

INSTANTIATE_TEST_SUITE_P(Installer, HostedEnclosureTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Beside" : "Missing");
                         });

// Boards that no enclosure bridge holds are listed all the same.
struct Listing {
    const char* topology;
    int boards;
    int enclosures; // checked when not 0
};
void PrintTo(const Listing& listing, std::ostream* out) { *out << listing.topology; }
class HostedListingTest : public HostedApiTest, public ::testing::WithParamInterface<Listing> {};

TEST_P(HostedListingTest, BoardsBehindRootPortsOrOnTheRootBusAreAllListed)
{
    StartHost(TestTopology(GetParam().topology));
    int count = -999;
    api.VantDriverInit(&count);
    EXPECT_EQ(count, GetParam().boards) << host->Log();
    if (GetParam().enclosures == 0)
        return;
    // Each board behind its own root port is an enclosure of its own, of
    // the model of an enclosure without a bridge.
    char text[256] = {};
    EXPECT_EQ(api.VantGetParamStruct_str("system", "EnclosureCount", text, sizeof text), 0);
    EXPECT_EQ(std::atoi(text), GetParam().enclosures);
    for (int e = 0; e < GetParam().enclosures; ++e) {
        char name[64] = {};
        const std::string target = "EnclosureId" + std::to_string(e);
        EXPECT_EQ(api.VantGetParamStruct_str(target.c_str(), "EncName", name, sizeof name), 0) << target;
        EXPECT_STREQ(name, "FFFFFFF0") << target;
    }
}

INSTANTIATE_TEST_SUITE_P(Topologies, HostedListingTest,
                         ::testing::Values(Listing{"root_ports.xml", 3, 3}, Listing{"root_bus.xml", 2, 0},
                                           Listing{"one_board.xml", 1, 0}),
                         [](const ::testing::TestParamInfo<Listing>& info) {
                             std::string name = info.param.topology;
                             name = name.substr(0, name.find('.'));
                             std::erase(name, '_');
                             return name;
                         });

// The driver's version text through "driver/sys": the host's driver
// answers "<major>.<minor>.<revision count>.00".
TEST_F(HostedApiTest, DriverSysVersionAsksTheDriverBehindTheHost)
{
    StartHost(DemoTopology());
    int count = -999;
    ASSERT_EQ(api.VantDriverInit(&count), 0) << host->Log();
    for (const bool open : {false, true}) {
        if (open) {
            ASSERT_EQ(api.VantSetParam_i32(0, VTPXI_CMD_OPEN_BOARD, 0), 0);
        }
        char text[128] = {};
        EXPECT_EQ(api.VantGetParamStruct_str("driver/sys", "version", text, sizeof text), 0);
        const std::string version = text;
        EXPECT_TRUE(version.rfind("1.0.", 0) == 0 && version.size() > 7 &&
                    version.compare(version.size() - 3, 3, ".00") == 0)
            << (open ? "board 0 open: " : "device 0 opened for it: ") << version;
    }
}

// Started from the build tree without data flags, the host serves the demo
// boards with their EEPROM images: the device API names and opens them.
TEST_F(HostedApiTest, TheHostStartedFromTheBuildTreeServesNamedBoards)
{
    host = std::make_unique<HostProcess>(folder, DemoTopology(), ORVAND_PATH, std::vector<std::string>{});
    ASSERT_TRUE(host->Started()) << host->Log();
    setenv("ORVAN_DEVICE_DIR", host->Dir().c_str(), 1);
    WriteHostedConfig(documents);
    int count = -999;
    ASSERT_EQ(api.VantDriverInit(&count), 0) << host->Log();
    ASSERT_EQ(count, 6) << host->Log();
    for (int board = 0; board < 6; ++board)
        EXPECT_EQ(api.VantSetParam_i32(board, VTPXI_CMD_OPEN_BOARD, 0), 0) << board << "\n" << host->Log();
    char name[64] = {};
    EXPECT_EQ(api.VantGetParamStruct_str("BoardId0", "boardname", name, sizeof name), 0);
    EXPECT_STREQ(name, "ORVAN-3120-LV");
}

// CAN through the host: port 0 of the demo system's CAN board is looped
// back by its simulated controller; a standard and an extended frame
// written come back with their identifiers and data.
TEST_F(HostedApiTest, CanFramesWrittenThroughTheHostAreReadBack)
{
    StartHost(DemoTopology());
    int count = -999;
    ASSERT_EQ(api.VantDriverInit(&count), 0) << host->Log();
    constexpr int kCan = 5; // slot order
    ASSERT_EQ(api.VantSetParam_i32(kCan, VTPXI_CMD_OPEN_BOARD, 0), 0);
    ASSERT_EQ(api.VantSetParamStruct_str("BoardId5/CAN0", "used", "True"), 0);
    ASSERT_EQ(api.VantSetParam_i32(kCan, 27 /* update of the CAN ports */, 100000), 0) << host->Log();
    ASSERT_LE(api.VantSetParam_i32(kCan, VTPXI_CMD_UPDATE_PARAM_ACQ, 0), 0);
    ASSERT_EQ(api.VantOpenCAN(kCan), 0);
    ASSERT_EQ(api.VantStartCAN(kCan, -1), 0);
    ASSERT_LE(api.VantSetParam_i32(kCan, VTPXI_CMD_START_ACQUISITION, 0), 0);
    BOARD_CAN_FRAME sent[2] = {};
    sent[0].Identifier = 0x123;
    sent[0].DataLength = 3;
    sent[0].Data[0] = 0xA1;
    sent[0].Data[1] = 0xB2;
    sent[0].Data[2] = 0xC3;
    sent[1].Identifier = 0x1ABCDE01;
    sent[1].Extended = 1;
    sent[1].DataLength = 8;
    for (uint8_t i = 0; i < 8; ++i)
        sent[1].Data[i] = static_cast<uint8_t>(0x10 + i);
    int written = 0;
    ASSERT_EQ(api.VantWriteCAN(kCan, sent, 2, &written), 0) << host->Log();
    EXPECT_EQ(written, 2);
    std::vector<BOARD_CAN_FRAME> received;
    ASSERT_TRUE(Within(std::chrono::seconds(10), [&] {
        BOARD_CAN_FRAME frames[16];
        int n = 0;
        if (api.VantReadCAN(kCan, frames, 16, &n) == 0 && n > 0)
            received.insert(received.end(), frames, frames + n);
        return received.size() >= 2;
    })) << host->Log();
    ASSERT_EQ(received.size(), 2u);
    for (size_t f = 0; f < 2; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(received[f].Port, 0);
        EXPECT_EQ(received[f].Identifier, sent[f].Identifier);
        EXPECT_EQ(received[f].Extended, sent[f].Extended);
        EXPECT_EQ(received[f].DataLength, sent[f].DataLength);
        EXPECT_EQ(std::vector<uint8_t>(received[f].Data, received[f].Data + received[f].DataLength),
                  std::vector<uint8_t>(sent[f].Data, sent[f].Data + sent[f].DataLength));
    }
    EXPECT_LE(api.VantSetParam_i32(kCan, VTPXI_CMD_STOP_ACQUISITION, 0), 0);
    EXPECT_EQ(api.VantStopCAN(kCan, -1), 0);
    EXPECT_EQ(api.VantCloseCAN(kCan), 0);
}

// UART through the host: the GPS board's receiver listens at 9600 bit/s.
// The UART update finds it there, tells it the channel's rate and tests it
// at that rate; the UART, opened and started, then receives its sentences.
TEST_F(HostedApiTest, TheUartUpdateFindsTheReceiverAndItsSentencesAreRead)
{
    StartHost(TestTopology("gps_board.xml"));
    int count = -999;
    ASSERT_EQ(api.VantDriverInit(&count), 0) << host->Log();
    ASSERT_EQ(count, 1) << host->Log();
    ASSERT_EQ(api.VantSetParam_i32(0, VTPXI_CMD_OPEN_BOARD, 0), 0) << host->Log();
    char text[64] = {};
    ASSERT_EQ(api.VantGetParamStruct_str("BoardId0", "boardname", text, sizeof text), 0);
    ASSERT_STREQ(text, "ORVAN-VGPS");
    ASSERT_EQ(api.VantGetParamStruct_str("BoardId0/UART0", "BaudRate", text, sizeof text), 0);
    ASSERT_STREQ(text, "115200");
    EXPECT_EQ(api.VantSetParam_i32(0, VTPXI_CMD_UPDATE_PARAM_UART, 100000), 0) << host->Log();
    ASSERT_EQ(api.VantOpenDmaUart(0), 0);
    ASSERT_EQ(api.VantStartDmaUart(0, 0), 0);
    std::string received;
    size_t line = std::string::npos;
    ASSERT_TRUE(Within(std::chrono::seconds(10), [&] {
        UartFrame frames[256];
        int n = 0;
        if (api.VantReadDmaUart(0, frames, 256, &n) == 0)
            for (int i = 0; i < n; ++i)
                received += static_cast<char>(frames[i].Data);
        line = received.find("$GPRMC,");
        return line != std::string::npos && received.find("\r\n", line) != std::string::npos;
    })) << received << "\n" << host->Log();
    const std::string sentence = received.substr(line, received.find("\r\n", line) - line);
    // "$<body>*<checksum>": the exclusive or of the body's characters.
    const size_t star = sentence.find('*');
    ASSERT_NE(star, std::string::npos) << sentence;
    uint8_t sum = 0;
    for (size_t i = 1; i < star; ++i)
        sum ^= static_cast<uint8_t>(sentence[i]);
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", sum);
    EXPECT_EQ(sentence.substr(star + 1), digits) << sentence;
    EXPECT_EQ(api.VantStopDmaUart(0, -1), 0);
    EXPECT_EQ(api.VantCloseDmaUart(0), 0);
}

// The service paths of the demo system through the host, as a healthy
// system answers them: the firmware the listing offers for its two older
// boards, and the enclosure's data.
class HostedServiceTest : public HostedApiTest {
protected:
    std::string Get(const std::string& target, const char* item)
    {
        char text[4096] = {};
        const int rc = api.VantGetParamStruct_str(target.c_str(), item, text, sizeof text);
        return rc == 0 ? std::string(text) : "rc " + std::to_string(rc);
    }
    // The "FWCheck" document of a board and the check's result.
    std::pair<int, std::string> Check(int board)
    {
        char text[1024] = {};
        const std::string target = "BoardId" + std::to_string(board) + "/Base";
        const int rc = api.VantGetParamStruct_str(target.c_str(), "FWCheck", text, sizeof text);
        return {rc, text};
    }
    // The library started and every board opened, as the explorer does.
    void Open()
    {
        int count = -999;
        ASSERT_EQ(api.VantDriverInit(&count), 0) << host->Log();
        ASSERT_EQ(count, 6);
        for (int board = 0; board < count; ++board)
            ASSERT_EQ(api.VantSetParam_i32(board, VTPXI_CMD_OPEN_BOARD, 0), 0) << board;
    }
    void Restart()
    {
        ASSERT_EQ(api.VantDriverDeInit(), 0);
        Open();
    }
};

constexpr int kInstalledOlder = -260901;

// Every demo board's revision is one the listing knows; the 3120-LV
// (Cyclone3 updater, board 0) and the 5202-dLV (avalon updater, board 2)
// run the one below the latest. An update from the listing writes the
// listed image into their flash, and once opened again they run it.
TEST_F(HostedServiceTest, TheOlderBoardsTakeTheListedFirmwareAndRunItWhenOpenedAgain)
{
    StartHost(DemoTopology());
    Open();
    const struct {
        int board;
        const char* installed;
        const char* latest;
        const char* file;
        bool older;
    } boards[] = {{0, "0110", "0111", "ORVAN-3120-LV_0111.rbf", true},
                  {1, "0120", "0120", "ORVAN-5220-POWER_0120.rpd", false},
                  {2, "0201", "0202", "ORVAN-5202-dLV-16_0202.rpd", true},
                  {3, "0102", "0102", "ORVAN-DI64_0102.rbf", false},
                  {4, "0103", "0103", "ORVAN-CNT_0103.rbf", false},
                  {5, "0104", "0104", "ORVAN-CAN_0104.rbf", false}};
    for (const auto& b : boards) {
        SCOPED_TRACE(b.board);
        const auto [rc, check] = Check(b.board);
        EXPECT_EQ(rc, b.older ? kInstalledOlder : 0);
        EXPECT_EQ(check, std::string("<?xml version=\"1.0\"?><Firmware InstalledVersion=\"") + b.installed +
                             "\" LatestVersion=\"" + b.latest + "\" FileName=\"" + b.file + "\"/>");
    }
    for (const int board : {0, 2}) {
        const std::string target = "BoardId" + std::to_string(board) + "/Base";
        EXPECT_EQ(api.VantSetParamStruct_str(target.c_str(), "FWUpdate", ""), 0) << board << "\n" << host->Log();
        // The record keeps the revision read when the board was opened.
        EXPECT_EQ(Check(board).first, kInstalledOlder) << board;
    }
    Restart();
    for (const auto& b : boards) {
        SCOPED_TRACE(b.board);
        const auto [rc, check] = Check(b.board);
        EXPECT_EQ(rc, 0);
        EXPECT_NE(check.find(std::string("InstalledVersion=\"") + b.latest + "\""), std::string::npos) << check;
    }
}

// The enclosure's identity written as the explorer's enclosure dialog
// writes it, read back by a library started afresh in another process (a
// process reads the bridges' records once): the record went into the
// bridge's table through the filter.
TEST_F(HostedServiceTest, AnEnclosureRecordWrittenIsReadBackAfterARestart)
{
    StartHost(DemoTopology());
    Open();
    EXPECT_EQ(Get("EnclosureId0", "EncName"), "01001710");
    const std::string before = Get("EnclosureId0", "enclosureproperties");
    EXPECT_NE(before.find("<SerialNumber>00001711</SerialNumber>"), std::string::npos) << before;

    const std::pair<const char*, const char*> writes[] = {{"EncType", "2"}, {"EncVersion", "1"}, {"EncName", "01001710"}};
    for (const auto& [item, value] : writes)
        EXPECT_EQ(api.VantSetParamStruct_str("EnclosureId0", item, value), 0) << item;
    EXPECT_EQ(api.VantSetParamStruct_str("EnclosureId0/Options", "Clear", ""), 0);
    EXPECT_EQ(api.VantSetParamStruct_str("EnclosureId0", "RegenXML", ""), 0);
    EXPECT_EQ(api.VantSetParamXML_str("EnclosureId0/EncProperties", "EnclosureInfo/SerialNumber", "ABcd1234"), 0);
    EXPECT_EQ(api.VantSetParamXML_str("EnclosureId0/EncProperties", "EnclosureInfo/UserData", "C0DE"), 0);
    EXPECT_EQ(api.VantSetParamStruct_str("EnclosureId0", "StoreData", ""), 0) << host->Log();
    ASSERT_EQ(api.VantDriverDeInit(), 0) << "the boards are left to the reader";

    auto client = NewClient("reader");
    EXPECT_EQ(client->Ask("init"), "init 0 6") << host->Log();
    EXPECT_EQ(client->Ask("get EnclosureId0 EncName"), "get 0 01001710");
    EXPECT_EQ(client->Ask("get EnclosureId0 EncType"), "get 0 2");
    EXPECT_EQ(client->Ask("get EnclosureId0 EncVersion"), "get 0 1");
    const std::string after = client->Ask("get EnclosureId0 enclosureproperties");
    EXPECT_EQ(after.rfind("get 0 ", 0), 0u) << after;
    EXPECT_NE(after.find("<SerialNumber>ABCD1234</SerialNumber>"), std::string::npos) << after;
    EXPECT_NE(after.find("<UserData>C0DE</UserData>"), std::string::npos) << after;
    client->Ask("quit");
}

} // namespace
} // namespace orvand::test
namespace orvand::test {
namespace {

// The board check of each demo board through the host: the declared I2C
// devices and the data transfer into the ring (the "SRAM" command test,
// whose acquisition passes on the board's own clock) pass, and the
// temperatures are the simulated boards' 25 degrees (the 5220-POWER and
// the 5202-dLV read their TMP112). The 3120-LV and the 5202-dLV switch
// their inputs to the calibration bus through their expanders, so their
// simulated front ends read the shorted input's offset and the reference
// in every checked range: they pass as a whole, as the boards without
// analog inputs do. (The 5220-POWER's input selection reaches no register
// of its hardware: its analog checks are not asked for here.)
TEST_F(HostedApiTest, TheBoardCheckOfEveryDemoBoardPassesItsDevicesAndDataTransfer)
{
    StartHost(DemoTopology());
    int count = -999;
    ASSERT_EQ(api.VantDriverInit(&count), 0) << host->Log();
    ASSERT_EQ(count, 6);
    const struct {
        const char* name;
        int aiChannels; // analog inputs checked, -1: not asked for
    } boards[] = {{"ORVAN-3120-LV-6-BNC", 6}, {"ORVAN-5220-POWER-8", -1}, {"ORVAN-5202-dLV-16-D", 16},
                  {"ORVAN-DI64-64", 0},       {"ORVAN-CNT-8", 0},         {"ORVAN-CAN-4", 0}};
    for (int b = 0; b < 6; ++b) {
        SCOPED_TRACE(boards[b].name);
        const std::string target = "BoardId" + std::to_string(b);
        std::vector<char> text(1 << 20);
        pugi::xml_document document;
        ASSERT_NO_FATAL_FAILURE(OpenAndCheck(b, text, document));
        const pugi::xml_node board = document.document_element().child(target.c_str());
        EXPECT_STREQ(board.attribute("BrdName").value(), boards[b].name);
        for (const char* part : {"Base", "Con"}) {
            const pugi::xml_node check = board.find_child_by_attribute("Check", "Target", part);
            ASSERT_TRUE(check) << part << " " << text.data();
            EXPECT_STREQ(check.attribute("Passed").value(), "True") << part << " " << text.data();
            EXPECT_STREQ(check.child_value("BaseBoardTemp"), "25.00") << part;
            EXPECT_STREQ(check.child_value("ConPanelTemp"), "25.00") << part;
            for (const pugi::xml_node device : check.children())
                if (device.attribute("Device"))
                    EXPECT_STREQ(device.attribute("Passed").value(), "True") << device.attribute("Device").value();
        }
        EXPECT_TRUE(board.find_child_by_attribute("Check", "Target", "Base").find_child_by_attribute("Device", "SRAM"))
            << "the data transfer ran";
        if (boards[b].aiChannels < 0)
            continue;
#if defined(__SANITIZE_THREAD__)
        // The analog checks measure over the background acquisition, which
        // the driver host's threads feed: under ThreadSanitizer they run too
        // slowly for its measurement windows, so the verdicts are left to
        // the plain and AddressSanitizer builds (the devices and the data
        // transfer above are still checked).
        continue;
#endif
        EXPECT_STREQ(board.attribute("Passed").value(), "True") << text.data();
        int channels = 0;
        for (const pugi::xml_node check : board.children("Check")) {
            const std::string part = check.attribute("Target").value();
            if (part.rfind("AI", 0) != 0)
                continue;
            ++channels;
            EXPECT_STREQ(check.attribute("Passed").value(), "True") << part;
            // Each range's offset, and the gain where the range has one.
            int ranges = 0;
            for (const pugi::xml_node range : check.children()) {
                if (!range.attribute("Range"))
                    continue;
                ++ranges;
                EXPECT_STREQ(range.attribute("Passed").value(), "True") << part << " " << range.attribute("Range").value();
                EXPECT_TRUE(range.child("Offset").attribute("RawMeas")) << part;
            }
            EXPECT_EQ(ranges, 3) << part;
            const pugi::xml_node gain = check.find_child_by_attribute("Range", "10V").child("Gain");
            EXPECT_STREQ(gain.attribute("RefValRaw").value(), "5 V") << part;
        }
        EXPECT_EQ(channels, boards[b].aiChannels);
        // The standard test named as such is the same check.
        if (boards[b].aiChannels > 0) {
            EXPECT_EQ(api.VantSetParamStruct_str(target.c_str(), "hardwarecheck", "StandardTest"), 0);
            ASSERT_EQ(api.VantGetParamStruct_str(target.c_str(), "hardwarecheck", text.data(), text.size()), 0);
            pugi::xml_document standard;
            ASSERT_TRUE(standard.load_string(text.data())) << text.data();
            EXPECT_STREQ(standard.document_element().child(target.c_str()).attribute("Passed").value(), "True")
                << text.data();
        }
    }
}

// A host that is slow to run the boards' steps (each one 20 ms late) still
// gives the analog checks of the 3120-LV and the 5202-dLV their measurement:
// each wait of the check's sample pump on a board's clock is answered once
// the board has delivered what that time produced, so the pump never runs
// the board's time ahead of its data into an overwritten ring.
TEST_F(HostedApiTest, TheAnalogChecksPassWhenTheHostRunsTheBoardsStepsLate)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the analog checks' verdicts are left to the plain and AddressSanitizer builds (see above)";
#endif
    setenv("ORVAND_TEST_STEP_DELAY_US", "20000", 1);
    StartHost(DemoTopology());
    unsetenv("ORVAND_TEST_STEP_DELAY_US");
    int count = -999;
    ASSERT_EQ(api.VantDriverInit(&count), 0) << host->Log();
    ASSERT_EQ(count, 6);
    for (const int b : {0, 2}) {
        SCOPED_TRACE(b);
        const std::string target = "BoardId" + std::to_string(b);
        std::vector<char> text(1 << 20);
        pugi::xml_document document;
        ASSERT_NO_FATAL_FAILURE(OpenAndCheck(b, text, document));
        const pugi::xml_node board = document.document_element().child(target.c_str());
        EXPECT_STREQ(board.attribute("Passed").value(), "True") << text.data();
        int channels = 0;
        for (const pugi::xml_node check : board.children("Check"))
            if (std::string(check.attribute("Target").value()).rfind("AI", 0) == 0) {
                ++channels;
                EXPECT_STREQ(check.attribute("Passed").value(), "True") << check.attribute("Target").value();
            }
        EXPECT_EQ(channels, b == 0 ? 6 : 16);
    }
}

} // namespace
} // namespace orvand::test
