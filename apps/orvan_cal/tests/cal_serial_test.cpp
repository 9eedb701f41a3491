// The calibration worker over a real pty pair: a serial task on the POSIX
// port, the command executor over the scripted fake device API, and a
// station on the master end. Also the script task with the same executor,
// and the station tool on its own. Every case runs in a process of its own.

#include "CalCommandExecutor.h"
#include "CalTask.h"
#include "CalibrationWorker.h"
#include "CommunicationLog.h"
#include "OrvanCalMeasurement.h"
#include "OrvanCalProtocolParser.h"
#include "PtyStation.h"
#include "SerialPortPosix.h"
#include "cal_fake_api.h"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using namespace orvan_cal;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Pair;

using Entry = std::pair<int, std::string>;

// The worker runs its loop while the test plays the station and reads the log queue from outside.
// StartServer prepares the device, opens the slave end and starts the worker; a test without a
// port calls StartDevice and Start itself.
class CalSerialTest : public CalAccessFake {
protected:
    void SetUp() override
    {
        CalAccessFake::SetUp();
        // Connected without a context object, so the lambda runs directly in the thread that emits
        // the signal and needs no event loop here. The counter is atomic for that reason.
        QObject::connect(&worker, &CalibrationWorker::stopped, [this] { ++stoppedSignals; });
    }
    void TearDown() override
    {
        // The worker's executor uses the device access, so the worker is stopped before the base
        // class tears down.
        worker.stop();
        CalAccessFake::TearDown();
    }
    void StartDevice(const std::string& rows = "")
    {
        Scenario(1, rows);
        ASSERT_EQ(access.initSystem(false), 0);
        measurement->setSleeper([](std::chrono::milliseconds) {});
    }
    void StartServer(const std::string& rows = "")
    {
        StartDevice(rows);
        port = std::make_shared<sp::SerialPortPosix>(station.slavePath(), sp::SerialPortSettings{});
        ASSERT_TRUE(port->open());
        Start(std::make_shared<CalCommTask>(port, log));
        // Waits until the listener runs before a test sends anything, and takes its entry out of
        // the queue, so the entries a test expects begin with its own first line.
        ASSERT_THAT(NextEntries(1), ElementsAre(Pair(3, "ORVAN_CAL listener started")));
    }
    void Start(std::shared_ptr<IfCalTask> task)
    {
        worker.setExecutor(&executor);
        worker.setTask(std::move(task));
        worker.start();
    }
    // The entries queued so far, waiting (at most 10 s) until there are at
    // least count of them.
    std::vector<Entry> NextEntries(size_t count)
    {
        // Entries are taken out for good, so a later call sees newer ones. The result may hold
        // more than count, since the queue is emptied before the size is checked; with count 0 the
        // first pass returns without waiting.
        std::vector<Entry> entries;
        for (int i = 0; i < 1000; ++i) {
            while (!log->isEmpty()) {
                const auto entry = log->takeFront();
                entries.emplace_back(entry->kind(), entry->text());
            }
            if (entries.size() >= count)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return entries;
    }
    bool AwaitStopped()
    {
        for (int i = 0; i < 1000 && stoppedSignals == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return stoppedSignals > 0;
    }
    std::string ErrorText(int code) { return access.toError(static_cast<uint32_t>(code)); }

    // The deleter does nothing, because access is a member of the fixture and must not be deleted
    // through a pointer.
    std::shared_ptr<OrvanAccess> shared{&access, [](OrvanAccess*) {}};
    std::shared_ptr<OrvanCalMeasurement> measurement = std::make_shared<OrvanCalMeasurement>(shared);
    CalCommandExecutor executor{shared, measurement, [] { return CalVersions{"2.5.48441 [c]", "7.1.2.3", "3.0.1"}; }};
    std::shared_ptr<logging::LogBuffer> log = std::make_shared<logging::LogBuffer>();
    CalibrationWorker worker{log, [this](uint32_t code) { return access.toError(code); }};
    std::atomic<int> stoppedSignals{0};
    PtyStation station;
    std::shared_ptr<sp::SerialPortPosix> port;
};

std::string XmlAttribute(const std::string& text)
{
    // An XML parser turns a raw line break in an attribute into a blank, but keeps one written as
    // a character reference. Escaping comes first; otherwise the ampersand of that reference would
    // be escaped too.
    std::string out;
    for (const char c : scenario_text::escaped(text))
        out += c == '\n' ? std::string("&#10;") : std::string(1, c);
    return out;
}

TEST_F(CalSerialTest, StationLinesAndTheirAnswers)
{
    const std::string xml = "<a>\n  <b/>\n</a>\n";
    // Written out rather than built with scenario_text::answer, which would escape the value a
    // second time.
    StartServer("<Answer target=\"BoardID0\" item=\"Layout\" value=\"" + XmlAttribute(xml) + "\" result=\"0\"/>");
    const std::string unknown = "!00; " + ErrorText(-1);
    // CR LF, LF and CR each end a line. Answers end in CR, except the XML one, which ends with its
    // own line break. A comment is logged as kind 2 without an answer, blanks leave neither answer
    // nor entry, and the answer to an unknown command is logged as kind 4 instead of 1.
    const struct {
        const char* what;
        std::string sent;
        std::string answer; // every byte the station reads back
        std::vector<Entry> entries;
    } cases[] = {
        {"CR LF", "VersionCALSERVER\r\n", "!00; 0; 2.5.48441 [c]\r",
         {{0, "VersionCALSERVER"}, {1, "!00; 0; 2.5.48441 [c]"}}},
        {"LF", "VersionCALSERVER\n", "!00; 0; 2.5.48441 [c]\r",
         {{0, "VersionCALSERVER"}, {1, "!00; 0; 2.5.48441 [c]"}}},
        {"CR", "VersionCALSERVER\r", "!00; 0; 2.5.48441 [c]\r",
         {{0, "VersionCALSERVER"}, {1, "!00; 0; 2.5.48441 [c]"}}},
        {"two in one write", "VersionCALSERVER\rVantSetParam_i32;0;AVG_BLOCK_COUNT;8\r",
         "!00; 0; 2.5.48441 [c]\r!00; 0\r",
         {{0, "VersionCALSERVER"}, {1, "!00; 0; 2.5.48441 [c]"}, {0, "VantSetParam_i32;0;AVG_BLOCK_COUNT;8"},
          {1, "!00; 0"}}},
        {"comment", "// note; x\r", "", {{2, "// note; x"}}},
        {"blanks", "   \r", "", {}},
        {"unknown", "hello\r", unknown + "\r", {{0, "hello"}, {4, unknown}}},
        {"XML with line breaks", "VantGetParamXML_str;BoardID0;Layout\r", "!00; 0; " + xml,
         {{0, "VantGetParamXML_str;BoardID0;Layout"}, {1, "!00; 0; " + xml}}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(station.writeAll(c.sent)) << c.what;
        // The whole answer first, then a quiet spell that would show a
        // stray one (for the empty line of a CR LF, say).
        std::string answer;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (answer.size() < c.answer.size() && std::chrono::steady_clock::now() < end)
            answer += station.readFor(50);
        answer += station.readFor(600);
        EXPECT_EQ(showCarriageReturns(answer), showCarriageReturns(c.answer)) << c.what;
        EXPECT_EQ(NextEntries(c.entries.size()), c.entries) << c.what;
    }
    // Shows that the second line of the double write was carried out and not just answered.
    EXPECT_EQ(measurement->settings().averageBlockCount, 8);
}

TEST_F(CalSerialTest, HangUpEndsTheLoop)
{
    StartServer();
    ASSERT_TRUE(station.send("VersionCALSERVER"));
    ASSERT_TRUE(station.readResponse(5000).has_value());
    station.closeMaster();
    ASSERT_TRUE(AwaitStopped());
    EXPECT_EQ(stoppedSignals, 1);
    // Four entries: the line, its answer, the exception and the stop. StartServer has already
    // taken the start entry.
    const auto entries = NextEntries(4);
    EXPECT_THAT(entries, Contains(Pair(3, "communication exception")));
    EXPECT_THAT(entries.back(), Pair(3, "ORVAN_CAL listener stopped"));
    EXPECT_FALSE(port->isOpen());
}

TEST_F(CalSerialTest, APauseInALineDropsWhatCameBefore)
{
    StartServer();
    ASSERT_TRUE(station.writeAll("Version"));
    // Longer than the eleven read time-outs a begun line allows.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    // Had the first part been kept, the line would read VersionCALSERVER. Either line gets an
    // answer, so the logged text is what tells them apart.
    ASSERT_TRUE(station.send("CALSERVER"));
    ASSERT_TRUE(station.readResponse(5000).has_value());
    const auto entries = NextEntries(2);
    ASSERT_FALSE(entries.empty());
    EXPECT_THAT(entries.front(), Pair(0, "CALSERVER"));
}

TEST_F(CalSerialTest, ScriptRunsToItsEndWithoutAPort)
{
    StartDevice();
    OrvanCalProtocolParser parser;
    std::vector<CalCommand> script;
    // The unknown "hello" comes second, so the commands after it show that an error does not end
    // the script.
    for (const char* line : {"VersionCALSERVER", "hello", "VantSetParam_i32;0;AVG_BLOCK_COUNT;8", "MS_WAIT 1"})
        script.push_back(parser.parse(line));
    fs::remove(journal);
    Start(std::make_shared<CalScriptTask>(script));
    ASSERT_TRUE(AwaitStopped());
    // Ten entries: the start, a line and its answer for each of the four commands, and the stop.
    // MS_WAIT answers a bare 0 without "!00; " in front.
    EXPECT_THAT(NextEntries(10),
                ElementsAre(Pair(3, "ORVAN_CAL listener started"), Pair(0, "VersionCALSERVER"),
                            Pair(1, "!00; 0; 2.5.48441 [c]"), Pair(0, "hello"), Pair(4, "!00; " + ErrorText(-1)),
                            Pair(0, "VantSetParam_i32;0;AVG_BLOCK_COUNT;8"), Pair(1, "!00; 0"),
                            Pair(0, "MS_WAIT 1"), Pair(1, "0"), Pair(3, "ORVAN_CAL listener stopped")));
    EXPECT_EQ(measurement->settings().averageBlockCount, 8);
    // The server's own id reaches no device-API function.
    EXPECT_FALSE(Called("VantSetParam_i32"));
}

TEST(CalStationTool, EchoesThroughACommandOnTheSlave)
{
    // The double quotes keep the --exec command together, the single quotes inside them the one
    // for sh -c. Its cat sends back what arrives on the slave, so each line sent returns as its
    // own answer.
    const std::string command =
        std::string(CAL_STATION) + " --exec \"sh -c 'cat <{tty} >{tty}'\" --send abc --send 'd e'";
    int status = -1;
    const std::string printed = commandOutput(command, status);
    EXPECT_EQ(status, 0);
    // A received CR is printed as a backslash and an r, followed by a real line break.
    EXPECT_EQ(printed, "abc\\r\nd e\\r\n");
}

} // namespace
