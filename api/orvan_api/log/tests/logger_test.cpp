#include "log_test_folder.h"

#include "buildinfo.h"
#include "logger.h"
#include "logging.h"
#include "platform/threads.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

using orvan_log::CLogger;
using ::testing::HasSubstr;

namespace {

std::string ProgramName()
{
    const std::string path = orvan_log::ProcessExecutablePath();
    return path.substr(path.rfind('/') + 1);
}

// "(pid_)DevLog(program)_YYYYMMDD_HHMM.LOG"
std::regex AutomaticName(const std::string& logger, bool async)
{
    const std::string pid = async ? std::to_string(getpid()) + "_" : "";
    return std::regex(pid + logger + "\\(" + ProgramName() + "\\)_[0-9]{8}_[0-9]{4}\\.LOG");
}

// Holds sink threads at a chosen point until released. The hook shares the
// gate, so a thread that outlives its test still finds it.
class Gate : public std::enable_shared_from_this<Gate> {
public:
    void hold(int point)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_point = point;
        m_open = false;
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_open = true;
        }
        m_changed.notify_all();
    }
    std::function<void(int)> hook()
    {
        return [gate = shared_from_this()](int point) {
            std::unique_lock<std::mutex> lock(gate->m_lock);
            if (point == gate->m_point)
                gate->m_changed.wait(lock, [&] { return gate->m_open; });
        };
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_point = -1;
    bool m_open = true;
};

const char* TypeName(int32_t type)
{
    return type == LOG_TYPE_NORMAL ? "normal" : type == LOG_TYPE_FAILSAFE ? "failsafe" : "crashsafe";
}

} // namespace

class SinkTest : public LogFolderTest {};

TEST_F(SinkTest, HeaderLinesThenRecordsInTheAutomaticFiles)
{
    const orvan_version::BuildInformation& build = orvan_version::GetBuildInformation();
    char started[128];
    started[std::strftime(started, sizeof started, "%c", &CLogger::Instance().startTime())] = '\0';
    const std::vector<std::string> header = {
        std::string("Version      : ") + build.fullVersion + "\r\n",
        std::string("BuildDate    : ") + build.buildDate + "\r\n",
        std::string("BuildTime    : ") + build.buildTime + "\r\n",
        std::string("Configuration: ") + build.configuration + "\r\n",
        std::string("Rpo-Revision : ") + build.revision + "\r\n",
        std::string(build.localChanges) + "\r\n",
        std::string(51, '=') + "\r\n",
        "Process      : " + orvan_log::ProcessExecutablePath() + "\r\n",
        std::string("Starting Time: ") + started + "\r\n",
        std::string(51, '=') + "\r\n",
    };
    const struct {
        int32_t type;
        mode_t mask;
        mode_t mode;
    } cases[] = {
        {LOG_TYPE_NORMAL, 022, 0644},
        {LOG_TYPE_FAILSAFE, 077, 0600},
        {LOG_TYPE_CRASHSAFE, 027, 0640},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(TypeName(c.type));
        std::filesystem::remove_all(logFolder);
        umask(c.mask);
        LogSetType(c.type);
        LogStartup();
        // The sinks know their files from the start, before any line opens
        // them (and before a sink thread exists).
        const std::string devName = LogGetDevLogFile();
        const std::string cmdName = LogGetCmdLogFile();
        EXPECT_EQ(LogFiles(), std::vector<std::string>{});
        Record("first record");
        Record("second record");
        LogApiCall(256, CLogger::Instance().startTick(), "Set_i32", 0, 3, 0, nullptr, nullptr, nullptr);
        EXPECT_EQ(LogGetDevLogFile(), devName);
        EXPECT_EQ(LogGetCmdLogFile(), cmdName);
        LogShutdown();

        const bool async = c.type == LOG_TYPE_NORMAL;
        const std::filesystem::path dev = FileStartingWith(async ? std::to_string(getpid()) + "_DevLog" : "DevLog");
        const std::filesystem::path cmd = FileStartingWith(async ? std::to_string(getpid()) + "_Command" : "Command");
        EXPECT_TRUE(std::regex_match(dev.filename().string(), AutomaticName("DevLog", async))) << dev;
        EXPECT_TRUE(std::regex_match(cmd.filename().string(), AutomaticName("Command", async))) << cmd;
        EXPECT_EQ(devName, dev.string());
        EXPECT_EQ(cmdName, cmd.string());

        const std::vector<std::string> devLines = Lines(Read(dev));
        ASSERT_EQ(devLines.size(), header.size() + 2);
        EXPECT_EQ(std::vector<std::string>(devLines.begin(), devLines.begin() + 10), header);
        EXPECT_THAT(devLines[10], ::testing::EndsWith("    first record\r\n"));
        EXPECT_THAT(devLines[11], ::testing::EndsWith("    second record\r\n"));
        const std::vector<std::string> cmdLines = Lines(Read(cmd));
        ASSERT_EQ(cmdLines.size(), header.size() + 1);
        EXPECT_EQ(std::vector<std::string>(cmdLines.begin(), cmdLines.begin() + 10), header);
        EXPECT_THAT(cmdLines[10], HasSubstr(", E,          Set_i32, BoardId00, CMD_RESET_BOARD, 0, "
                                            "ERR_BOARD_NOT_FOUND (0x0100)\r\n"));
        // Nothing of the developer log reaches the call trace or the other way round.
        EXPECT_THAT(Read(cmd), ::testing::Not(HasSubstr("record")));

        struct stat info {};
        ASSERT_EQ(stat(dev.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, c.mode);
    }
}

TEST_F(SinkTest, FileNameRules)
{
    std::filesystem::create_directories(logFolder);
    const std::string elsewhere = (root / "elsewhere").string();
    const std::string blocked = (root / "blocker").string();
    std::ofstream(blocked) << "a file in the way";
    const std::string program = ProgramName();
    const struct {
        std::string requested;
        std::string logger;
        std::string expected;  // regular expression of the whole result
        std::string folder;    // a folder the call must have made
    } cases[] = {
        {"", "DevLog", logFolder.string() + "/DevLog\\(" + program + "\\)_[0-9]{8}_[0-9]{4}\\.LOG", ""},
        {"", "77_Command", logFolder.string() + "/77_Command\\(" + program + "\\)_[0-9]{8}_[0-9]{4}\\.LOG", ""},
        {"VantOrvan.log", "Command", logFolder.string() + "/VantOrvan\\.log", ""},
        {elsewhere + "/a/b/x.log", "DevLog", elsewhere + "/a/b/x\\.log", elsewhere + "/a/b"},
        {elsewhere + "/only/", "DevLog", elsewhere + "/only/DevLog\\(" + program + "\\)_[0-9]{8}_[0-9]{4}\\.LOG",
         elsewhere + "/only"},
        {blocked + "/x.log", "DevLog", blocked + "/x\\.log", ""},
        {"x.log", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested + " / " + c.logger);
        const std::string name = orvan_log::generateFilename(c.requested, c.logger);
        EXPECT_TRUE(std::regex_match(name, std::regex(c.expected))) << name;
        if (!c.folder.empty()) {
            EXPECT_TRUE(std::filesystem::is_directory(c.folder));
        }
    }
}

TEST_F(SinkTest, ANameSetBeforeTheFirstLineIsTheOnlyFile)
{
    for (int32_t type : {LOG_TYPE_NORMAL, LOG_TYPE_FAILSAFE}) {
        SCOPED_TRACE(TypeName(type));
        std::filesystem::remove_all(logFolder);
        LogSetType(type);
        LogStartup();
        LogSetDevLogFile("VantOrvan_Dev.log");
        EXPECT_EQ(LogGetDevLogFile(), (logFolder / "VantOrvan_Dev.log").string());
        Record("into the named file");
        EXPECT_EQ(LogGetDevLogFile(), (logFolder / "VantOrvan_Dev.log").string());
        LogShutdown();
        EXPECT_EQ(LogFiles(), std::vector<std::string>{"VantOrvan_Dev.log"});
        EXPECT_THAT(Read(logFolder / "VantOrvan_Dev.log"), HasSubstr("    into the named file\r\n"));
    }
}

TEST_F(SinkTest, SwitchingFilesLeavesTheRedirectNote)
{
    const std::string target = (root / "target.log").string();
    const struct {
        int32_t type;
        bool append;
    } cases[] = {
        {LOG_TYPE_NORMAL, true}, {LOG_TYPE_NORMAL, false}, {LOG_TYPE_FAILSAFE, true}, {LOG_TYPE_FAILSAFE, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(TypeName(c.type)) + (c.append ? " append" : " overwrite"));
        std::filesystem::remove_all(logFolder);
        std::ofstream(target, std::ios::binary) << "old content\n";
        LogSetType(c.type);
        LogSetAppend(c.append);
        LogStartup();
        Record("before");
        // The new name is known at once, also while a sink thread has yet
        // to switch.
        LogSetDevLogFile(target.c_str());
        EXPECT_EQ(LogGetDevLogFile(), target);
        Record("after");
        EXPECT_EQ(LogGetDevLogFile(), target);
        LogShutdown();

        const std::string first = Read(FileStartingWith(c.type == LOG_TYPE_NORMAL ? std::to_string(getpid()) + "_DevLog"
                                                                                  : "DevLog"));
        EXPECT_THAT(first, ::testing::EndsWith("    before\r\nRedirect FileLogging to: " + target + " now\n" +
                                               std::string(122, '=') + "\n"));
        const std::string second = Read(target);
        const std::vector<std::string> lines = Lines(second);
        ASSERT_EQ(lines.size(), c.append ? 2u : 1u) << second;
        if (c.append) {
            EXPECT_EQ(lines[0], "old content\n");
        }
        EXPECT_THAT(lines.back(), ::testing::EndsWith("    after\r\n"));
    }
}

TEST_F(SinkTest, AFileThatCannotBeCreatedFallsBackToTheAutomaticName)
{
    const std::string blocked = (root / "blocker").string();
    std::ofstream(blocked) << "a file in the way";
    for (int32_t type : {LOG_TYPE_NORMAL, LOG_TYPE_FAILSAFE}) {
        SCOPED_TRACE(TypeName(type));
        std::filesystem::remove_all(logFolder);
        LogSetType(type);
        LogStartup();
        const std::string requested = blocked + "/sub/dev.log";
        LogSetDevLogFile(requested.c_str());
        Record("still logged");
        const bool async = type == LOG_TYPE_NORMAL;
        // A synchronous sink has switched already and names the file it fell back to.
        const std::string named = async ? std::string() : LogGetDevLogFile();
        LogShutdown();

        const std::filesystem::path dev = FileStartingWith(async ? std::to_string(getpid()) + "_DevLog" : "DevLog");
        EXPECT_TRUE(std::regex_match(dev.filename().string(), AutomaticName("DevLog", async)));
        if (!async) {
            EXPECT_EQ(named, dev.string());
        }
        const std::string text = Read(dev);
        // The folder failure is reported once, in the file the sink fell back to.
        const std::string report = "Failed to Create Path:  std::string pathtofile = '" + blocked + "/sub/',";
        EXPECT_EQ(text.find(report), text.rfind(report)) << text;
        EXPECT_THAT(text, HasSubstr(report));
        EXPECT_THAT(text, HasSubstr("generateFilename( std::string fn = '" + requested + "', std::string loggername = '"));
        EXPECT_THAT(text, HasSubstr("    still logged\r\n"));
    }
}

// The log folder is shared with another user of the machine (uid 65534, a
// member of the folder's group), who put links at the log files' names:
// the records go to the automatic name, the link's target stays as it was.
TEST_F(SinkTest, ALinkOfAnotherUserAtTheLogsNameIsNotFollowed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "acting as another user (setpriv to uid 65534) needs root";
    constexpr gid_t kGroup = 61234;  // the shared folder's group, chosen for this test
    const std::string victim = (root / "victim.log").string();
    std::ofstream(victim) << "keep";
    ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    std::filesystem::create_directories(logFolder);
    ASSERT_EQ(chown(logFolder.c_str(), 0, kGroup), 0);
    ASSERT_EQ(chmod(logFolder.c_str(), 03775), 0);
    const std::string plant = "setpriv --reuid=65534 --regid=65534 --groups=" + std::to_string(kGroup) +
                              " ln -s " + victim + " " + (logFolder / "VantOrvan_Dev.log").string();
    ASSERT_EQ(std::system(plant.c_str()), 0) << plant;
    for (int32_t type : {LOG_TYPE_NORMAL, LOG_TYPE_FAILSAFE}) {
        SCOPED_TRACE(TypeName(type));
        for (const auto& entry : std::filesystem::directory_iterator(logFolder))
            if (!entry.is_symlink())
                std::filesystem::remove(entry.path());
        LogSetType(type);
        LogStartup();
        LogSetDevLogFile("VantOrvan_Dev.log");
        Record("not through the link");
        LogShutdown();
        EXPECT_EQ(Read(victim), "keep");
        const bool async = type == LOG_TYPE_NORMAL;
        const std::filesystem::path dev = FileStartingWith(async ? std::to_string(getpid()) + "_DevLog" : "DevLog");
        EXPECT_TRUE(std::regex_match(dev.filename().string(), AutomaticName("DevLog", async))) << dev;
        EXPECT_THAT(Read(dev), HasSubstr("    not through the link\r\n"));
    }
}

TEST_F(SinkTest, EverythingHandedOverBeforeShutdownIsWrittenInOrder)
{
    // The thread is held while its mailbox fills; a line that was first in
    // the queue when a hand-over failed is written with "*d*".
    const auto gate = std::make_shared<Gate>();
    gate->hold(orvan_log::SINK_THREAD_MESSAGE);
    orvan_log::ThreadLimits().mailboxLength = 3;
    orvan_log::SetSinkThreadHook(gate->hook());
    LogStartup();
    for (int i = 0; i < 6; ++i)
        Record("line " + std::to_string(i));
    const auto sink = CLogger::Instance().GetSink("DevLog", orvan_log::SinkKind::File);
    gate->release();
    LogShutdown();

    const std::vector<std::string> lines = Lines(Read(FileStartingWith(std::to_string(getpid()) + "_DevLog")));
    ASSERT_EQ(lines.size(), 16u);
    int marked = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        if (line.rfind("*d*", 0) == 0) {
            ++marked;
            line.erase(0, 3);
        }
        if (i == 0) {
            EXPECT_EQ(line.rfind("Version      : ", 0), 0u) << line;
        } else if (i >= 10) {
            EXPECT_THAT(line, ::testing::EndsWith("    line " + std::to_string(i - 10) + "\r\n"));
        }
    }
    // At least the line that was first in the queue when the mailbox was
    // full; each line a writer gives fails at most once, too few to lose any.
    EXPECT_GE(marked, 1);
    EXPECT_EQ(sink->lostLines(), 0u);
}

TEST_F(SinkTest, ASinkWhoseThreadStartsLateLosesOnlyWhatItMustAndSaysHowMany)
{
    const auto gate = std::make_shared<Gate>();
    gate->hold(orvan_log::SINK_THREAD_STARTING);
    orvan_log::ThreadLimits().startWaitMs = 20;
    orvan_log::SetSinkThreadHook(gate->hook());
    LogStartup();
    const auto sink = CLogger::Instance().GetSink("DevLog", orvan_log::SinkKind::File);
    constexpr int kRecords = 60;
    for (int i = 0; i < kRecords; ++i)
        Record("record " + std::to_string(i));
    gate->release();
    Record("after the start");
    LogShutdown();
    const uint64_t lost = sink->lostLines();

    const std::string text = Read(FileStartingWith(std::to_string(getpid()) + "_DevLog"));
    std::smatch match;
    ASSERT_TRUE(std::regex_search(text, match, std::regex("\\*\\*\\* Lost ([0-9]+) log lines \\*\\*\\*\r\n")));
    EXPECT_GT(lost, 0u);
    EXPECT_EQ(std::stoull(match[1]), lost);
    // Every header line and record is either in the file or counted as lost, none twice.
    std::set<std::string> records;
    size_t others = 0, notes = 0;
    for (const std::string& line : Lines(text)) {
        const size_t at = line.find("    record ");
        if (at != std::string::npos)
            EXPECT_TRUE(records.insert(line.substr(at)).second) << line;
        else if (line.find(" log lines ***") != std::string::npos)
            ++notes;
        else if (line.find("after the start") == std::string::npos)
            ++others;
    }
    EXPECT_EQ(notes, 1u);
    EXPECT_EQ(others + records.size() + lost, static_cast<size_t>(kRecords + 10));
    // The sink goes on writing after the loss.
    EXPECT_THAT(text, ::testing::EndsWith("    after the start\r\n"));
}

TEST_F(SinkTest, AThreadThatDoesNotStopLeavesTheUncleanCloseNote)
{
    const auto gate = std::make_shared<Gate>();
    orvan_log::ThreadLimits().stopWaitMs = 20;
    orvan_log::SetSinkThreadHook(gate->hook());
    LogStartup();
    LogSetDevLogFile("dev.log");
    Record("written");
    // Wait until the thread has written the record, then hold it at its next message.
    for (int i = 0; i < 10000 && Read(logFolder / "dev.log").find("written") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    gate->hold(orvan_log::SINK_THREAD_MESSAGE);
    Record("held back");
    LogShutdown();
    gate->release();

    const std::string text = Read(logFolder / "dev.log");
    EXPECT_TRUE(std::regex_search(text, std::regex("    written\r\n!{64}\n[0-9]{5}\\.[0-9]{3} \\(T:[0-9]{5,}\\)"
                                                   "Logger has not been closed gracefully\\. Logging-data may be "
                                                   "lost!\n$")))
        << text;
}

TEST_F(SinkTest, AProcessEndingWithoutShutdownLeavesTheUncleanCloseNote)
{
    // The child process runs this test again from its start: it takes the
    // file name from the parent through the environment.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* inherited = getenv("ORVAN_TEST_END_LOG");
    const std::string file = inherited ? inherited : (root / "end.log").string();
    setenv("ORVAN_TEST_END_LOG", file.c_str(), 1);
    EXPECT_EXIT(
        {
            LogStartup();
            LogSetDevLogFile(file.c_str());
            Record("before the end");
            for (int i = 0; i < 10000 && Read(file).find("before the end") == std::string::npos; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::error_code ec;
            std::filesystem::remove_all(root, ec);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    unsetenv("ORVAN_TEST_END_LOG");
    const std::string text = Read(file);
    EXPECT_THAT(text, HasSubstr("    before the end\r\n" + std::string(64, '!') + "\n"));
    EXPECT_THAT(text, ::testing::EndsWith(")Logger has not been closed gracefully. Logging-data may be lost!\n"));
}

TEST_F(SinkTest, ShutdownWithoutAHeldThreadLeavesNoNote)
{
    LogStartup();
    LogSetDevLogFile("dev.log");
    for (int i = 0; i < 500; ++i)
        Record("line " + std::to_string(i));
    LogShutdown();
    const std::string text = Read(logFolder / "dev.log");
    EXPECT_EQ(Lines(text).size(), 510u);
    EXPECT_THAT(text, ::testing::EndsWith("    line 499\r\n"));
    EXPECT_THAT(text, ::testing::Not(HasSubstr("gracefully")));
}

// Several writers at once: every line of the file after the header is the
// record its writer gave, byte for byte (its time read from the line), and
// each writer's records follow in the order it wrote them. With the default
// mailbox no line is lost or marked; a mailbox of a few lines makes writers
// queue behind each other and post directly by turns, and then each record
// is in the file (perhaps marked "*d*") or counted as lost.
TEST_F(SinkTest, ConcurrentWritersFileHoldsEachWritersRecordsInItsOrder)
{
    const struct {
        int32_t type;
        size_t mailboxLength;
        int threads;
        int lines;
    } cases[] = {
        {LOG_TYPE_NORMAL, orvan_log::SinkThreadLimits{}.mailboxLength, 4, 20000},
        {LOG_TYPE_NORMAL, 8, 4, 3000},
        {LOG_TYPE_FAILSAFE, orvan_log::SinkThreadLimits{}.mailboxLength, 4, 2000},
        {LOG_TYPE_FAILSAFE, orvan_log::SinkThreadLimits{}.mailboxLength, 16, 1000},
        {LOG_TYPE_CRASHSAFE, orvan_log::SinkThreadLimits{}.mailboxLength, 4, 100},
        {LOG_TYPE_CRASHSAFE, orvan_log::SinkThreadLimits{}.mailboxLength, 16, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(TypeName(c.type)) + ", mailbox " + std::to_string(c.mailboxLength) + ", " +
                     std::to_string(c.threads) + " writers");
        std::filesystem::remove_all(logFolder);
        orvan_log::ThreadLimits().mailboxLength = c.mailboxLength;
        LogSetType(c.type);
        LogStartup();
        LogSetDevLogFile("dev.log");
        const int kThreads = c.threads;
        std::vector<uint32_t> threadIds(kThreads);
        std::vector<std::thread> writers;
        for (int t = 0; t < kThreads; ++t)
            writers.emplace_back([t, &threadIds, &c] {
                threadIds[t] = platform::CurrentThreadId();
                for (int i = 0; i < c.lines; ++i)
                    Record("writer " + std::to_string(t) + " line " + std::to_string(i));
            });
        for (auto& w : writers)
            w.join();
        const auto sink = CLogger::Instance().GetSink("DevLog", orvan_log::SinkKind::File);
        LogShutdown();
        const uint64_t lost = sink->lostLines();
        const bool smallMailbox = c.mailboxLength < 100;
        if (!smallMailbox) {
            EXPECT_EQ(lost, 0u);
        }

        const std::vector<std::string> lines = Lines(Read(logFolder / "dev.log"));
        std::vector<int> next(kThreads, 0);
        size_t records = 0, marked = 0, header = 0;
        uint64_t notes = 0;  // lines the notes in the file report lost
        const std::regex form("(\\*d\\*)?([0-9]{5}\\.[0-9]{3}) \\(T:[0-9]+\\) test\\.cpp\\(1\\) +Dbg    writer ([0-9]+) "
                              "line ([0-9]+)\r\n");
        for (const std::string& line : lines) {
            std::smatch note;
            if (smallMailbox &&
                std::regex_match(line, note, std::regex("(\\*d\\*)?\\*\\*\\* Lost ([0-9]+) log lines \\*\\*\\*\r\n"))) {
                notes += std::stoull(note[2]);
                continue;
            }
            std::smatch match;
            if (line.find("    writer ") == std::string::npos) {
                ++header;  // the session header's lines come first
                EXPECT_EQ(records, 0u) << line;
                continue;
            }
            ASSERT_TRUE(std::regex_match(line, match, form)) << line;
            const int t = std::stoi(match[3]);
            const int i = std::stoi(match[4]);
            ASSERT_LT(t, kThreads);
            if (smallMailbox)
                EXPECT_GE(i, next[t]) << line;
            else
                EXPECT_EQ(i, next[t]) << line;
            next[t] = i + 1;
            marked += match[1].matched ? 1 : 0;
            ++records;
            int seconds = 0, millis = 0;
            ASSERT_EQ(std::sscanf(match[2].str().c_str(), "%d.%d", &seconds, &millis), 2);
            char expected[1024];
            const int head = std::snprintf(expected, sizeof expected, "%05d.%03d (T:%5.5d) %*.51s(%d) %65.65s", seconds,
                                           millis, static_cast<int>(threadIds[t]), 8, "test.cpp", 1, "");
            std::snprintf(expected + std::min(head + 3, 65), sizeof expected - 65, " %5.5s    %s\r\n",
                          LogLevelName(LOG_LEVEL_DEBUG),
                          ("writer " + std::to_string(t) + " line " + std::to_string(i)).c_str());
            EXPECT_EQ(line.substr(match[1].length()), std::string(expected));
        }
        // Each header line and record is in the file or counted as lost.
        EXPECT_EQ(header + records + lost, static_cast<size_t>(kThreads * c.lines) + 10);
        if (!smallMailbox) {
            EXPECT_EQ(marked, 0u);
            for (int t = 0; t < kThreads; ++t)
                EXPECT_EQ(next[t], c.lines) << "writer " << t;
        }
        EXPECT_LE(notes, lost);
        orvan_log::ThreadLimits() = orvan_log::SinkThreadLimits{};
    }
}

// Writers that take turns (each waits until the one before has handed its
// line over) find their lines in the file in the order of the turns, also
// when each posts to a ring of its own.
TEST_F(SinkTest, LinesOfWritersTakingTurnsFollowTheTurns)
{
    for (const size_t mailboxLength : {orvan_log::SinkThreadLimits{}.mailboxLength, size_t{8}}) {
        SCOPED_TRACE("mailbox " + std::to_string(mailboxLength));
        std::filesystem::remove_all(logFolder);
        orvan_log::ThreadLimits().mailboxLength = mailboxLength;
        LogStartup();
        LogSetDevLogFile("dev.log");
        constexpr int kThreads = 3;
        constexpr int kTurns = 3000;
        std::atomic<int> turn{0};
        std::vector<std::thread> writers;
        for (int t = 0; t < kThreads; ++t)
            writers.emplace_back([t, &turn] {
                for (int next = t; next < kTurns; next += kThreads) {
                    while (turn.load(std::memory_order_acquire) != next)
                        std::this_thread::yield();
                    Record("turn " + std::to_string(next));
                    turn.store(next + 1, std::memory_order_release);
                }
            });
        for (auto& w : writers)
            w.join();
        const auto sink = CLogger::Instance().GetSink("DevLog", orvan_log::SinkKind::File);
        LogShutdown();
        const uint64_t lost = sink->lostLines();

        int expected = 0;
        size_t records = 0, others = 0;
        const std::regex form("(\\*d\\*)?[0-9]{5}\\.[0-9]{3} \\(T:[0-9]+\\) test\\.cpp\\(1\\) +Dbg    turn ([0-9]+)\r\n");
        for (const std::string& line : Lines(Read(logFolder / "dev.log"))) {
            std::smatch match;
            if (!std::regex_match(line, match, form)) {
                // The session header's lines, and notes of lost lines.
                if (line.find(" log lines ***") == std::string::npos)
                    ++others;
                continue;
            }
            const int number = std::stoi(match[2]);
            // A small mailbox may lose lines (counted), never reorder them.
            if (lost == 0)
                EXPECT_EQ(number, expected) << line;
            else
                EXPECT_GE(number, expected) << line;
            expected = number + 1;
            ++records;
        }
        // Each header line and record is in the file or counted as lost.
        EXPECT_EQ(others + records + lost, static_cast<size_t>(kTurns) + 10);
        orvan_log::ThreadLimits() = orvan_log::SinkThreadLimits{};
    }
}

// Threads that end give their writer slot back: many more threads than
// there are slots, one after the other, each still gets one, and the next
// thread in a slot goes on in the ring the last one left.
TEST_F(SinkTest, ThreadsThatEndGiveTheirWriterSlotsBack)
{
    LogStartup();
    LogSetDevLogFile("dev.log");
    constexpr int kThreads = 3 * orvan_log::kWriterSlots;
    int withoutSlot = 0;
    for (int t = 0; t < kThreads; ++t) {
        std::thread([t, &withoutSlot] {
            if (orvan_log::WriterSlot() < 0)
                ++withoutSlot;
            Record("thread " + std::to_string(t) + " first");
            Record("thread " + std::to_string(t) + " second");
        }).join();
    }
    LogShutdown();
    EXPECT_EQ(withoutSlot, 0);
    std::vector<std::string> records;
    for (const std::string& line : Lines(Read(logFolder / "dev.log"))) {
        const size_t at = line.find("    thread ");
        if (at != std::string::npos)
            records.push_back(line.substr(at + 4));
    }
    ASSERT_EQ(records.size(), static_cast<size_t>(2 * kThreads));
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(records[2 * t], "thread " + std::to_string(t) + " first\r\n");
        EXPECT_EQ(records[2 * t + 1], "thread " + std::to_string(t) + " second\r\n");
    }
}

// Writers go on while the logs stop and start again: each session's sinks
// are freed only once no writer holds them, and every file holds each
// writer's records in the order it wrote them.
TEST_F(SinkTest, WritersGoOnWhileTheLogsStopAndStartAgain)
{
    for (const int32_t type : {LOG_TYPE_NORMAL, LOG_TYPE_FAILSAFE}) {
        SCOPED_TRACE(TypeName(type));
        std::filesystem::remove_all(logFolder);
        LogSetType(type);
        LogStartup();
        constexpr int kThreads = 4;
        std::atomic<bool> done{false};
        std::atomic<int> written{0};
        std::vector<std::thread> writers;
        for (int t = 0; t < kThreads; ++t)
            writers.emplace_back([t, &done, &written] {
                for (int i = 0; !done.load(std::memory_order_relaxed); ++i) {
                    Record("writer " + std::to_string(t) + " line " + std::to_string(i));
                    written.fetch_add(1, std::memory_order_relaxed);
                }
            });
        for (int session = 0; session < 6; ++session) {
            const int before = written.load();
            while (written.load() < before + 200)
                std::this_thread::yield();
            LogShutdown();
            LogStartup();
            LogSetDevLogFile(("session" + std::to_string(session) + ".log").c_str());
        }
        done = true;
        for (auto& w : writers)
            w.join();
        LogShutdown();

        size_t records = 0;
        const std::regex form(".*    writer ([0-9]) line ([0-9]+)\r\n");
        for (const std::string& name : LogFiles()) {
            std::vector<int> last(kThreads, -1);
            for (const std::string& line : Lines(Read(logFolder / name))) {
                std::smatch match;
                if (!std::regex_match(line, match, form))
                    continue;
                const int t = std::stoi(match[1]);
                const int i = std::stoi(match[2]);
                ASSERT_LT(t, kThreads);
                EXPECT_GT(i, last[t]) << name << ": " << line;
                last[t] = i;
                ++records;
            }
        }
        EXPECT_GT(records, 0u);
    }
}

// A synchronous type's record is in the file when its writer goes on, also
// while other writers write theirs at the same time; a file switch in the
// middle leaves every record taken before it in the old file.
TEST_F(SinkTest, SynchronousRecordsAreWrittenBeforeTheirWritersGoOn)
{
    for (const int32_t type : {LOG_TYPE_FAILSAFE, LOG_TYPE_CRASHSAFE}) {
        SCOPED_TRACE(TypeName(type));
        std::filesystem::remove_all(logFolder);
        LogSetType(type);
        LogStartup();
        LogSetDevLogFile("first.log");
        constexpr int kThreads = 4;
        constexpr int kLines = 40;
        std::atomic<int> missing{0};
        std::atomic<int> switched{0};
        std::vector<std::thread> writers;
        for (int t = 0; t < kThreads; ++t)
            writers.emplace_back([&, t] {
                for (int i = 0; i < kLines; ++i) {
                    const std::string text = "writer " + std::to_string(t) + " line " + std::to_string(i);
                    Record(text);
                    const std::string in = Read(logFolder / "first.log") + Read(logFolder / "second.log");
                    if (in.find("    " + text + "\r\n") == std::string::npos)
                        ++missing;
                    if (t == 0 && i == kLines / 2) {
                        LogSetDevLogFile("second.log");
                        ++switched;
                    }
                }
            });
        for (auto& w : writers)
            w.join();
        LogShutdown();
        EXPECT_EQ(missing.load(), 0);
        EXPECT_EQ(switched.load(), 1);
        const std::string first = Read(logFolder / "first.log");
        const std::string second = Read(logFolder / "second.log");
        // Writer 0's records up to the switch are in the first file, the
        // ones after it in the second; every record is in one of them.
        EXPECT_THAT(first, HasSubstr("    writer 0 line " + std::to_string(kLines / 2) + "\r\n"));
        EXPECT_THAT(second, HasSubstr("    writer 0 line " + std::to_string(kLines / 2 + 1) + "\r\n"));
        EXPECT_THAT(first, ::testing::Not(HasSubstr("    writer 0 line " + std::to_string(kLines / 2 + 1) + "\r\n")));
        for (int t = 0; t < kThreads; ++t)
            for (int i = 0; i < kLines; ++i) {
                const std::string line = "    writer " + std::to_string(t) + " line " + std::to_string(i) + "\r\n";
                EXPECT_NE((first + second).find(line), std::string::npos) << line;
            }
    }
}

// Many writers through one group writer, its target counting what it gets:
// no two writes at a time, each line in exactly one write, each writer's
// lines in the order it wrote them; a writer goes on only once the write
// that took its line is done, and learns what that write said (a target
// that refuses every third write takes none of its lines). Alike for
// writers that join waiting lines and for writers that write their own.
TEST(GroupWriterTest, EachLineWrittenOnceBeforeItsWriterGoesOnWithThatWritesOutcome)
{
    constexpr int kThreads = 8;
    constexpr int kLines = 300;
    struct Target {
        int refuseEvery = 0;
        std::atomic<int> inside{0};
        std::atomic<int> overlaps{0};
        std::atomic<int> twice{0};
        // Written only inside a write, that is, with the write lock held.
        int writes = 0;
        std::string text;
        // Per line: 0 not written yet, 1 taken by a write that succeeded, 2 refused.
        std::vector<std::atomic<int>> outcome = std::vector<std::atomic<int>>(kThreads * kLines);
    };
    const auto output = [](void* context, const char* text, size_t length) {
        Target& target = *static_cast<Target*>(context);
        if (target.inside.fetch_add(1) != 0)
            ++target.overlaps;
        const bool refuse = target.refuseEvery > 0 && ++target.writes % target.refuseEvery == 0;
        std::istringstream lines(std::string(text, length));
        int writer = 0, index = 0;
        char w = 0, l = 0;
        while (lines >> w >> writer >> l >> index) {
            if (target.outcome[writer * kLines + index].exchange(refuse ? 2 : 1) != 0)
                ++target.twice;
        }
        if (!refuse)
            target.text.append(text, length);
        target.inside.fetch_sub(1);
        return !refuse;
    };
    for (const bool joinWaiting : {false, true}) {
        for (const int refuseEvery : {0, 3}) {
            SCOPED_TRACE(std::string(joinWaiting ? "joining" : "writing alone") + ", refusing every " +
                         std::to_string(refuseEvery));
            orvan_log::GroupWriter writer;
            std::mutex writeLock;
            Target target;
            target.refuseEvery = refuseEvery;
            std::atomic<int> early{0}, wrongOutcome{0};
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t)
                threads.emplace_back([&, t] {
                    for (int i = 0; i < kLines; ++i) {
                        const std::string line = "w" + std::to_string(t) + " l" + std::to_string(i) + "\n";
                        const bool written =
                            writer.write(line.data(), line.size(), writeLock, output, &target, joinWaiting);
                        const int outcome = target.outcome[t * kLines + i].load();
                        if (outcome == 0)
                            ++early;
                        else if (written != (outcome == 1))
                            ++wrongOutcome;
                    }
                });
            for (auto& thread : threads)
                thread.join();
            EXPECT_EQ(target.overlaps.load(), 0);
            EXPECT_EQ(target.twice.load(), 0);
            EXPECT_EQ(early.load(), 0);
            EXPECT_EQ(wrongOutcome.load(), 0);
            // What the target took: each writer's lines in order, and every
            // line not refused.
            std::istringstream lines(target.text);
            std::vector<int> next(kThreads, 0);
            int taken = 0, w = 0, i = 0;
            char a = 0, b = 0;
            while (lines >> a >> w >> b >> i) {
                ASSERT_LT(w, kThreads);
                EXPECT_GT(i, next[w] - 1) << "writer " << w << " line " << i;
                next[w] = i + 1;
                ++taken;
            }
            int succeeded = 0, refused = 0;
            for (const auto& outcome : target.outcome) {
                succeeded += outcome.load() == 1 ? 1 : 0;
                refused += outcome.load() == 2 ? 1 : 0;
            }
            EXPECT_EQ(taken, succeeded);
            EXPECT_EQ(succeeded + refused, kThreads * kLines);
            if (refuseEvery == 0)
                EXPECT_EQ(refused, 0);
            else
                EXPECT_GT(refused, 0);
        }
    }
}

TEST_F(SinkTest, LookupsAndTypeChanges)
{
    LogStartup();
    CLogger& logger = CLogger::Instance();
    // A key that has no sink gives the null sink, which writes nowhere.
    for (const auto& [name, kind] : std::vector<std::pair<std::string, orvan_log::SinkKind>>{
             {"DevLog", orvan_log::SinkKind::Console}, {"", orvan_log::SinkKind::File},
             {"DevLog", orvan_log::SinkKind::None}, {"Other", orvan_log::SinkKind::File}}) {
        const auto sink = logger.GetSink(name, kind);
        EXPECT_EQ(sink->kind(), orvan_log::SinkKind::None) << name;
        sink->Output("nowhere\r\n");
    }
    EXPECT_EQ(logger.GetSink("Debugger", orvan_log::SinkKind::Debugger)->kind(), orvan_log::SinkKind::Debugger);

    // A sink that has taken nothing follows a new type; one that has taken a
    // line or a file request keeps its own.
    const auto dev = logger.GetSink("DevLog", orvan_log::SinkKind::File);
    const auto cmd = logger.GetSink("Command", orvan_log::SinkKind::File);
    const auto debugger = logger.GetSink("Debugger", orvan_log::SinkKind::Debugger);
    ASSERT_TRUE(dev->asynchronous());
    Record("taken");
    LogSetCmdLogFile("cmd.log");
    LogSetType(LOG_TYPE_FAILSAFE);
    EXPECT_TRUE(dev->asynchronous());
    EXPECT_TRUE(cmd->asynchronous());
    EXPECT_FALSE(debugger->asynchronous());
    EXPECT_EQ(LogGetType(), LOG_TYPE_FAILSAFE);
    LogShutdown();
    EXPECT_EQ(LogFiles().size(), 1u);
}

TEST_F(SinkTest, ASinkThatFollowsANewTypeNamesTheFileOfThatType)
{
    // As at the library's start: the sinks are made with one type and the
    // configuration sets another before they take a line.
    LogStartup();
    EXPECT_TRUE(std::regex_match(std::filesystem::path(LogGetDevLogFile()).filename().string(),
                                 AutomaticName("DevLog", true)))
        << LogGetDevLogFile();
    LogSetType(LOG_TYPE_FAILSAFE);
    const std::string devName = LogGetDevLogFile();
    const std::string cmdName = LogGetCmdLogFile();
    EXPECT_TRUE(std::regex_match(std::filesystem::path(devName).filename().string(), AutomaticName("DevLog", false)))
        << devName;
    EXPECT_TRUE(std::regex_match(std::filesystem::path(cmdName).filename().string(), AutomaticName("Command", false)))
        << cmdName;
    Record("a record");
    LogApiCall(256, CLogger::Instance().startTick(), "Set_i32", 0, 3, 0, nullptr, nullptr, nullptr);
    LogShutdown();
    EXPECT_EQ(FileStartingWith("DevLog"), devName);
    EXPECT_EQ(FileStartingWith("Command"), cmdName);
}

TEST_F(SinkTest, ConsoleSinkWritesToATerminalOnly)
{
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    fflush(stdout);
    const int savedOut = dup(STDOUT_FILENO);
    const struct {
        int fd;
        bool terminal;
    } cases[] = {{slave, true}, {pipeFds[1], false}};
    std::string seen[2];
    for (size_t i = 0; i < 2; ++i) {
        dup2(cases[i].fd, STDOUT_FILENO);
        {
            orvan_log::CLogConsole console("Console", LOG_TYPE_NORMAL, 0, CLogger::Instance().startTime());
            console.Output("to the console\r\n");
            console.StopThread();
        }
        dup2(savedOut, STDOUT_FILENO);
        const int from = cases[i].terminal ? master : pipeFds[0];
        fcntl(from, F_SETFL, O_NONBLOCK);
        char buffer[4096];
        ssize_t n;
        while ((n = read(from, buffer, sizeof buffer)) > 0)
            seen[i].append(buffer, static_cast<size_t>(n));
    }
    close(savedOut);
    close(master);
    close(slave);
    close(pipeFds[0]);
    close(pipeFds[1]);
    EXPECT_THAT(seen[0], HasSubstr("Version      : "));
    EXPECT_THAT(seen[0], HasSubstr("to the console"));
    EXPECT_EQ(seen[1], "");
}
