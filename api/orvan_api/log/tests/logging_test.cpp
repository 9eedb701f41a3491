/*
 * Checks the two logs of the library, the developer log written through LogWrite and its macros
 * and the call trace written through LogApiCall, down to single columns, line ends and cut points.
 * The plain tests call helpers directly. LoggingTest puts memory sinks into the process-wide
 * logger and compares the text they collect, while LogApiTest goes through LogStartup, the file
 * setters and LogShutdown and reads real files. Logger, LogThreshold and LoggingEnabled are shared
 * by the whole process, so a test sets its threshold before it writes and the tests of one process
 * cannot run side by side.
 */
#include "logging.h"

#include "CommandIds.h"
#include "../../tests/unit_support/memory_log.h"
#include "log_test_folder.h"
#include "logger.h"
#include "source_tag.h"

#include "platform/clock.h"
#include "platform/threads.h"

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <regex>
#include <string>
#include <thread>

ORVAN_SOURCE_TAG();

namespace {

// Replaces the logger's sinks with two in memory, found under the names DevLog and Command, so
// that a test can read back each log as one string.
class LoggingTest : public ::testing::Test {
protected:
    // Tests with a table of cases also call this directly in their loops, which gives each case
    // new, empty sinks. Text from the sinks before that has to be copied first, because devLog and
    // trace then point to the new ones.
    void SetUp() override
    {
        auto& logger = orvan_log::CLogger::Instance();
        logger.StopAll();
        devLogSink = std::make_shared<MemorySink>("DevLog");
        traceSink = std::make_shared<MemorySink>("Command");
        logger.AddSink(devLogSink);
        logger.AddSink(traceSink);
        devLog = devLogSink.get();
        trace = traceSink.get();
        LoggingEnabled = true;
    }
    // Takes the sinks out of the shared logger and turns the threshold off, so that nothing a test
    // has set goes on writing in the next one.
    void TearDown() override
    {
        orvan_log::CLogger::Instance().StopAll();
        LogThreshold = LOG_OFF;
    }

    // The fixture holds its own share of both sinks, so their text stays readable after StopAll;
    // the raw pointers are shortcuts and own nothing.
    std::shared_ptr<MemorySink> devLogSink, traceSink;
    MemorySink* devLog = nullptr;
    MemorySink* trace = nullptr;
};

// Returns the line with the given zero-based index, its newline included. In "a\nbc\n" index 1
// starts at 2, finds the next newline at 4 and takes 4 - 2 + 1 = 3 characters, "bc\n". The line
// has to exist: a failed find gives npos, and npos + 1 is 0, which leads back to the first line.
std::string Line(const std::string& text, size_t index)
{
    size_t start = 0;
    for (size_t i = 0; i < index; ++i)
        start = text.find('\n', start) + 1;
    return text.substr(start, text.find('\n', start) - start + 1);
}

// The text with the time at the start of each record's first line masked,
// so that records written at different moments compare equal.
std::string WithoutTimes(const std::string& text)
{
    static const std::regex time("^[0-9]{5}\\.[0-9]{3}");
    std::string masked;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(start, end - start);
        // Nine signs replace five digits, the dot and three digits, so the columns behind them do
        // not move. Message lines that begin with spaces pass unchanged. The thread id is not
        // masked, so texts to be compared have to come from the same thread.
        masked += std::regex_search(line, time) ? "#########" + line.substr(9) : line;
        start = end;
    }
    return masked;
}

} // namespace

// Both kinds of slash separate folders, whatever the platform, and a path that ends in a slash has
// an empty file name.
TEST(SourceTag, BareFileName)
{
    EXPECT_STREQ(orvan_log::SourceFileTag("/a/b/ApiProp.cpp"), "ApiProp.cpp");
    EXPECT_STREQ(orvan_log::SourceFileTag("C:\\src\\ApiProp.cpp"), "ApiProp.cpp");
    EXPECT_STREQ(orvan_log::SourceFileTag("ApiProp.cpp"), "ApiProp.cpp");
    EXPECT_STREQ(orvan_log::SourceFileTag("/a/b/"), "");
}

// One piece is 9 + 100 + 1 = 110 characters. Nine pieces make 990, so the tenth is cut after 33
// characters at 1023, and the other ten add nothing.
TEST(LogArgBufferTest, CutsAt1023AndStaysTerminated)
{
    LogArgBuffer args;
    const std::string piece(100, 'x');
    for (int i = 0; i < 20; ++i)
        args.AppendFormat(" int v = %s,", piece.c_str());
    EXPECT_EQ(args.length(), 1023u);
    EXPECT_EQ(std::string(args.c_str()).size(), 1023u);
    // Appending to a full buffer by either method has to leave its length and its terminator as
    // they are.
    args.Append("more");
    args.AppendFormat("%d", 5);
    EXPECT_EQ(std::string(args.c_str()).size(), 1023u);

    LogArgBuffer small;
    small.Append(" int nBoardNo = 3,");
    small.AppendFormat(" bool Append = %s,", "true");
    EXPECT_STREQ(small.c_str(), " int nBoardNo = 3, bool Append = true,");
}

// The result is the length the whole text needs, as with snprintf, not the length written. Size 4
// leaves room for "hel" and the terminator but still reports 5, and size 0 must not touch the
// buffer at all.
TEST(FormatStringTest, BoundedAndReportsNeededLength)
{
    char buffer[8] = "zzzzzzz";
    EXPECT_EQ(FormatString(buffer, 0, "%s", "hello"), 5);
    EXPECT_STREQ(buffer, "zzzzzzz");
    EXPECT_EQ(FormatString(buffer, 4, "%s", "hello"), 5);
    EXPECT_STREQ(buffer, "hel");
    EXPECT_EQ(FormatString(buffer, sizeof buffer, "%d", 42), 2);
    EXPECT_STREQ(buffer, "42");
}

TEST(CommandNames, SeventyNamedWordsAndUnknown)
{
    int named = 0;
// Turns each entry of CommandIds.def into a check that adds one when the lookup returns exactly
// the entry's own name. Entries with another result add nothing, so the total below has to change
// whenever a command gains or loses its name.
#define ORVAN_COMMAND(id, name, logged) named += std::string(CommandIdToName(id)) == #name ? 1 : 0;
#include "CommandIds.def"
#undef ORVAN_COMMAND
    EXPECT_EQ(named, 70);
    EXPECT_STREQ(CommandIdToName(CMD_OPEN_BOARD), "CMD_OPEN_BOARD");
    EXPECT_STREQ(CommandIdToName(CMD_DRIVER_PARAM0), "UNKNOWN COMMAND");
    EXPECT_STREQ(CommandIdToName(CMD_REGISTER_BAR0), "UNKNOWN COMMAND");
    // The same id with bit 16 set is a different id: the lookup must not find a name through the
    // low 16 bits alone.
    EXPECT_STREQ(CommandIdToName((1u << 16) | CMD_BUFFER_AVAIL_NO_SAMPLE), "UNKNOWN COMMAND");
    EXPECT_STREQ(CommandIdToName(0), "UNKNOWN COMMAND");
}

TEST(LogArgsWantedTest, OnlyWhenALogCanWrite)
{
    // This test has no fixture to reset the threshold, so it saves the value and puts it back
    // itself.
    const int32_t saved = LogThreshold;
    const struct {
        int32_t threshold;
        bool inside, exported;  // wanted by functions of the library (4), by the exports (7)
    } cases[] = {{0, false, false}, {1, false, false}, {2, true, true},   {4, true, true},
                 {5, false, true},  {7, false, true},  {8, false, false}, {256, false, false}};
    // The argument is the highest threshold at which the caller's arguments are still of use, and
    // 2 is the lowest in both columns. At threshold 5 the limit 4 gives false and the limit 7
    // gives true; 0, 1 and everything tested above 7 give false for both.
    for (const auto& c : cases) {
        LogThreshold = c.threshold;
        EXPECT_EQ(LogArgsWanted(LOG_DEVELOPER_DEBUG), c.inside) << c.threshold;
        EXPECT_EQ(LogArgsWanted(LOG_ON_ERROR), c.exported) << c.threshold;
    }
    LogThreshold = saved;
}

// Some levels have a blank name rather than none, and a level outside the table, such as 300, is
// shown as its number.
TEST(LogLevelNames, TableAndNumbers)
{
    EXPECT_STREQ(LogLevelName(0), "?");
    EXPECT_STREQ(LogLevelName(2), "FC");
    EXPECT_STREQ(LogLevelName(7), "*E*");
    EXPECT_STREQ(LogLevelName(8), " ");
    EXPECT_STREQ(LogLevelName(256), " ");
    EXPECT_STREQ(LogLevelName(300), "300");
}

// A record is written when the threshold lies from 2 to 4 and the level is not below it. Threshold
// 4 therefore drops level 3 and writes level 6, while threshold 5 drops even level 7.
TEST_F(LoggingTest, ThresholdDecidesWhatTheDeveloperLogWrites)
{
    const struct {
        int32_t threshold;
        int32_t level;
        bool written;
    } cases[] = {
        {1, 7, false}, {5, 7, false}, {6, 7, false}, {7, 7, false}, {2, 2, true},   {3, 2, false},
        {3, 3, true},  {4, 3, false}, {4, 6, true},  {2, 256, true}, {4, 256, true}, {9, 256, false},
    };
    for (const auto& c : cases) {
        orvan_log::CLogger::Instance().StopAll();
        SetUp();
        LogThreshold = c.threshold;
        bool first = false;
        LogWrite(c.level, "message", "file.cpp", "Fn", "", 1, first);
        EXPECT_EQ(!devLog->text().empty(), c.written) << c.threshold << "/" << c.level;
    }
}

// An empty or null message or a null tag drops the record although its level would pass. The flag
// must stay false then, or the next real record of the scope would appear without its function
// head.
TEST_F(LoggingTest, RecordNeedsMessageAndTag)
{
    LogThreshold = LOG_FUNC_CALLS;
    bool first = false;
    LogWrite(7, "", "file.cpp", "Fn", "", 1, first);
    LogWrite(7, nullptr, "file.cpp", "Fn", "", 1, first);
    LogWrite(7, "message", nullptr, "Fn", "", 1, first);
    EXPECT_EQ(devLog->text(), "");
    EXPECT_FALSE(first);
}

// The flag passed as first tells whether the scope's head is already out. While it is false,
// LogWrite puts function and arguments on the line with the time, the message on a line of its
// own, and sets the flag; later records put the message on the line with the time.
TEST_F(LoggingTest, FirstAndLaterRecordLayout)
{
    LogThreshold = LOG_FUNC_CALLS;
    bool first = false;
    LogWrite(LOG_LEVEL_ERROR, "ERR_BOARD_NOT_FOUND (0x0100)", "ApiProp.cpp", "GetThing", " int nBoardNo = 3,", 42, first);
    EXPECT_TRUE(first);
    LogWrite(LOG_LEVEL_ALWAYS, "second", "ApiProp.cpp", "GetThing", " int nBoardNo = 3,", 43, first);
    const std::string text = devLog->text();

    const std::string head = Line(text, 0);
    ASSERT_GE(head.size(), 66u);
    // Time, thread, tag and line fill the first 65 columns.
    EXPECT_EQ(head.substr(5, 1), ".");
    // Five digits of seconds, the dot and three digits of milliseconds take columns 0 to 8, so the
    // thread part begins at 9.
    EXPECT_EQ(head.substr(9, 4), " (T:");
    EXPECT_NE(head.substr(0, 65).find("ApiProp.cpp(42)"), std::string::npos);
    EXPECT_EQ(head.substr(65), "   *E* GetThing( int nBoardNo = 3,):\n");
    const std::string message = Line(text, 1);
    EXPECT_EQ(message, std::string(75, ' ') + "ERR_BOARD_NOT_FOUND (0x0100)\r\n");

    const std::string later = Line(text, 2);
    ASSERT_GE(later.size(), 65u);
    EXPECT_NE(later.substr(0, 65).find("ApiProp.cpp(43)"), std::string::npos);
    // The ten spaces are one separator, the five-wide level column, blank for this level, and four
    // more spaces.
    EXPECT_EQ(later.substr(65), "          second\r\n");
}

// Runs each case twice, first through the scope macros and then as plain LogWrite calls with the
// same levels, texts and lines, and expects equal text apart from the times.
TEST_F(LoggingTest, ScopeMacroWritesWhatLogWriteWritesAndEvaluatesTextOnlyWhenWritten)
{
    const struct {
        int32_t threshold;
        int32_t levels[2];
        bool written[2];
    } cases[] = {
        {LOG_FUNC_CALLS, {LOG_LEVEL_FUNC, LOG_LEVEL_ERROR}, {true, true}},
        {LOG_DEVELOPER_DEBUG, {LOG_LEVEL_KERNEL, LOG_LEVEL_ALWAYS}, {false, true}},  // the second carries the head
        {LOG_KERNEL_CALLS, {LOG_LEVEL_KERNEL, LOG_LEVEL_FUNC}, {true, false}},
        {LOG_ON_ERROR, {LOG_LEVEL_ERROR, LOG_LEVEL_ERROR}, {false, false}},
        {LOG_OFF, {LOG_LEVEL_ALWAYS, LOG_LEVEL_ALWAYS}, {false, false}},
    };
    const char* const texts[2] = {"first record", "second record"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.threshold);
        orvan_log::CLogger::Instance().StopAll();
        SetUp();
        LogThreshold = c.threshold;
        // Counts how often the text argument is really computed. A dropped record must not cost
        // the building of its message.
        int evaluated = 0;
        const auto text = [&](int i) {
            ++evaluated;
            return texts[i];
        };
        int lines[2];
        {
            ORVAN_LOG_SCOPE("OrvanBoard::Rebuild", " int nBoardNo = 3,");
            // ORVAN_LOG records the line it stands on, so each of these assignments has to stay
            // directly above its macro call. A line put between the two makes the expected number
            // wrong.
            lines[0] = __LINE__ + 1;
            ORVAN_LOG(c.levels[0], text(0));
            lines[1] = __LINE__ + 1;
            ORVAN_LOG(c.levels[1], text(1));
        }
        const std::string written = devLog->text();
        EXPECT_EQ(evaluated, int{c.written[0]} + int{c.written[1]});
        // The head appears as soon as one of the two records is written, whichever it is, and is
        // missing when both are dropped.
        EXPECT_EQ(written.find("OrvanBoard::Rebuild( int nBoardNo = 3,):\n") != std::string::npos,
                  c.written[0] || c.written[1]);
        for (int i = 0; i < 2; ++i) {
            // The records carry the bare name of this source file, so renaming the file means
            // changing this text and the tags in the LogWrite calls that are compared with the
            // macros.
            const std::string where = "logging_test.cpp(" + std::to_string(lines[i]) + ")";
            EXPECT_EQ(written.find(where) != std::string::npos, c.written[i]) << where;
        }

        orvan_log::CLogger::Instance().StopAll();
        SetUp();
        LogThreshold = c.threshold;
        bool first = false;
        // One flag serves both calls, just as one scope serves both macros, so the head goes to
        // the first record that is really written.
        for (int i = 0; i < 2; ++i)
            LogWrite(c.levels[i], texts[i], "logging_test.cpp", "OrvanBoard::Rebuild", " int nBoardNo = 3,", lines[i],
                     first);
        EXPECT_EQ(WithoutTimes(written), WithoutTimes(devLog->text()));
    }
}

// Counts argument evaluations as well as records: ORVAN_LOG_RESULT evaluates its code exactly
// once, written or not, because callers may pass an expression with effects.
TEST_F(LoggingTest, OnceAndResultMacros)
{
    LogThreshold = LOG_DEVELOPER_DEBUG;
    int evaluated = 0;
    const auto count = [&](auto value) {
        ++evaluated;
        return value;
    };
    int lines[3];
    {
        ORVAN_LOG_SCOPE("GetThing", " int nBoardNo = 3,");
        ORVAN_LOG_RESULT(count(ERR_NONE));
        // As above, the assignment has to stay on the line before the macro whose line it
        // predicts.
        lines[0] = __LINE__ + 1;
        ORVAN_LOG_RESULT(count(ERR_BOARD_NOT_FOUND));
        lines[1] = __LINE__ + 1;
        ORVAN_LOG_RESULT(count(WARNING_FUNCTION_DEPRECATED));
    }
    lines[2] = __LINE__ + 1;
    ORVAN_LOG_ONCE(count(LOG_LEVEL_DEBUG), count("Once"), count(""), count("one record"));
    // Three result codes and the four arguments of ORVAN_LOG_ONCE make seven.
    EXPECT_EQ(evaluated, 7);

    // Below the threshold the code is still evaluated, nothing else.
    LogThreshold = LOG_ON_ERROR;
    {
        ORVAN_LOG_SCOPE("GetThing", "");
        ORVAN_LOG_RESULT(count(ERR_BOARD_NOT_FOUND));
    }
    ORVAN_LOG_ONCE(count(LOG_LEVEL_ERROR), count("Once"), count(""), count("one record"));
    // Two more than before: the result code, and a single one of the four arguments of
    // ORVAN_LOG_ONCE.
    EXPECT_EQ(evaluated, 9);

    const std::string written = devLog->text();
    orvan_log::CLogger::Instance().StopAll();
    SetUp();
    LogThreshold = LOG_DEVELOPER_DEBUG;
    bool first = false;
    LogWrite(LOG_LEVEL_ERROR, ErrorConstantToString(ERR_BOARD_NOT_FOUND), "logging_test.cpp", "GetThing",
             " int nBoardNo = 3,", lines[0], first);
    LogWrite(LOG_LEVEL_WARNING, ErrorConstantToString(WARNING_FUNCTION_DEPRECATED), "logging_test.cpp", "GetThing",
             " int nBoardNo = 3,", lines[1], first);
    // ORVAN_LOG_ONCE is a scope of its own, so its record needs a fresh flag and brings its own
    // head.
    bool once = false;
    LogWrite(LOG_LEVEL_DEBUG, "one record", "logging_test.cpp", "Once", "", lines[2], once);
    EXPECT_EQ(WithoutTimes(written), WithoutTimes(devLog->text()));
    // ERR_NONE writes nothing. The error takes two lines as it carries the head, the warning one
    // and the single record two, which makes five.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 5);
}

TEST_F(LoggingTest, LongTagIsCutAndTheHeadEndsAtColumn65)
{
    LogThreshold = LOG_FUNC_CALLS;
    const std::string tag(60, 't');
    bool first = false;
    LogWrite(2, "m", tag.c_str(), "F", "", 7, first);
    const std::string head = Line(devLog->text(), 0);
    // The tag may show at most 51 characters, so a run of 52 must not occur.
    EXPECT_EQ(head.find(std::string(52, 't')), std::string::npos);
    EXPECT_EQ(head.substr(65, 7), "    FC ");
}

// Starting with the flag set selects the one-line form. The record fills 1023 characters, and its
// last two are still the line end, so the next record starts on a new line.
TEST_F(LoggingTest, CutRecordStillEndsItsLine)
{
    LogThreshold = LOG_FUNC_CALLS;
    const std::string message(3000, 'm');
    bool first = true;
    LogWrite(2, message.c_str(), "f.cpp", "F", "", 1, first);
    const std::string text = devLog->text();
    EXPECT_EQ(text.size(), 1023u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

// Every record reads as the printf formats of the developer log give it,
// with the time and thread the record itself shows: tags around the cut at
// 51 characters, level names of every kind, both record forms, and
// messages around the cut of the record at its buffer's end.
TEST_F(LoggingTest, RecordsReadAsTheirPrintFormats)
{
    LogThreshold = LOG_FUNC_CALLS;
    // Up to the message the one-line form takes 65 + 10 = 75 characters, so with the two of the
    // line end a message of 946 fills the 1023 exactly. The form with the head takes 177 before
    // the message, so 860 is already cut there.
    const struct {
        size_t tagLength;
        int32_t level;
        int line;
        bool first;
        size_t messageLength;
    } cases[] = {
        {0, LOG_LEVEL_FUNC, 0, false, 1},      {5, LOG_LEVEL_ERROR, 7, true, 10},
        {28, LOG_LEVEL_ALWAYS, 123456, false, 30}, {40, 300, 42, true, 3},
        {51, LOG_LEVEL_DEBUG, 1, false, 5},    {60, LOG_LEVEL_WARNING, 99, true, 5},
        {9, LOG_LEVEL_COMMAND, 12, true, 942}, {9, LOG_LEVEL_COMMAND, 12, true, 943},
        {9, LOG_LEVEL_COMMAND, 12, true, 944}, {9, LOG_LEVEL_COMMAND, 12, true, 945},
        {9, LOG_LEVEL_COMMAND, 12, true, 946}, {9, LOG_LEVEL_COMMAND, 12, true, 2000},
        {9, LOG_LEVEL_KERNEL, 3, false, 860},  {9, LOG_LEVEL_KERNEL, 3, false, 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("tag " + std::to_string(c.tagLength) + ", message " + std::to_string(c.messageLength));
        const std::string tag(c.tagLength, 't');
        const std::string message(c.messageLength, 'm');
        // The sink is not renewed between these cases, so each record is cut out from where the
        // text ended before it.
        const size_t before = devLog->text().size();
        bool first = c.first;
        LogWrite(c.level, message.c_str(), tag.c_str(), "Function", " int nBoardNo = 3,", c.line, first);
        const std::string text = devLog->text().substr(before);
        int seconds = 0, millis = 0, thread = 0;
        // Time and thread are read back from the record itself, so everything else can be compared
        // character by character.
        ASSERT_EQ(std::sscanf(text.c_str(), "%d.%d (T:%d)", &seconds, &millis, &thread), 3);
        char expected[1024];
        // The width given for the tag never exceeds the tag's own length, so it adds no padding.
        // The empty string at the end brings 65 spaces, which makes the head longer than 65
        // columns in every case.
        const int head = std::snprintf(expected, sizeof expected, "%05d.%03d (T:%5.5d) %*.51s(%d) %65.65s", seconds,
                                       millis, thread, static_cast<int>(std::min<size_t>(c.tagLength, 28)),
                                       tag.c_str(), c.line, "");
        // The second part is therefore written from column 65 on and overwrites whatever the head
        // has there. With the tag of 60 characters this also cuts off the line number.
        const size_t column = static_cast<size_t>(std::min(head + 3, 65));
        if (!c.first)
            std::snprintf(expected + column, sizeof expected - column, " %5.5s %s(%s):\n%70.70s     %s\r\n",
                          LogLevelName(c.level), "Function", " int nBoardNo = 3,", "", message.c_str());
        else
            std::snprintf(expected + column, sizeof expected - column, " %5.5s    %s\r\n", LogLevelName(c.level),
                          message.c_str());
        // The line end is set at the buffer's end whatever the length. Up to a message of 943 the
        // terminator comes before index 1021 and hides it. At 944 the terminator itself is at 1021
        // and is overwritten, so the record ends in \r\n\r\n; at 945 it ends in \r\r\n; at 946 the
        // two line ends coincide; longer messages are cut here.
        expected[1021] = '\r';
        expected[1022] = '\n';
        expected[1023] = '\0';
        EXPECT_EQ(text, std::string(expected));
        EXPECT_TRUE(first);
    }
}

// The thread id the records print is the kernel's id of the writing thread:
// for this thread, another thread, and the thread a fork continues in.
TEST(CurrentThreadIdTest, IsTheKernelIdOfTheCallingThread)
{
    // Asks the kernel directly, so the comparison does not depend on the function under test.
    const auto kernelId = [] { return static_cast<uint32_t>(::syscall(SYS_gettid)); };
    EXPECT_EQ(platform::CurrentThreadId(), kernelId());
    // The second call has to give the same answer as the first, also if the id is remembered after
    // the first.
    EXPECT_EQ(platform::CurrentThreadId(), kernelId());
    uint32_t other = 0, otherKernel = 0;
    std::thread([&] {
        other = platform::CurrentThreadId();
        otherKernel = kernelId();
    }).join();
    EXPECT_EQ(other, otherKernel);
    EXPECT_NE(other, platform::CurrentThreadId());

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child's only thread has the process id as its thread id, so an id carried over from the
    // parent would fail here. The result travels in the exit code, and _exit leaves without
    // running the exit handlers and buffers inherited from the test program.
    if (child == 0)
        ::_exit(platform::CurrentThreadId() == static_cast<uint32_t>(::getpid()) ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(LoggingTest, CallTraceFormsAndThresholds)
{
    LogThreshold = LOG_COMMAND;
    // The calls' durations count from now: measured from the logger's start
    // they would widen their column once the process has run ten seconds.
    const uint32_t t0 = platform::MonotonicMilliseconds();
    // One call for each form: board, command and value; target and item names with a text value,
    // which is shown up to its first line break; and a function for which just the board is shown.
    // The function name is right-aligned in 16 columns, and the field before it is blank for
    // success and E for an error.
    LogApiCall(0, t0, "Set_i32", 3, CMD_OPEN_BOARD, 7, nullptr, nullptr, nullptr);
    LogApiCall(100008, t0, "Get_str", 0, 0, 0, "driver/api", "version", "line one\r\nline two");
    LogApiCall(256, t0, "VantOpenCAN", 2, 0, 0, nullptr, nullptr, nullptr);
    const std::string text = trace->text();
    const std::string a = Line(text, 0), b = Line(text, 1), c = Line(text, 2);
    EXPECT_NE(a.find(",  , "), std::string::npos);
    EXPECT_NE(a.find(",          Set_i32, BoardId03, CMD_OPEN_BOARD, 7, ERR_NONE (0)\r\n"), std::string::npos) << a;
    EXPECT_NE(b.find(", E,          Get_str, driver/api, version, line one, ERR_TARGET_UNKNOWN (100008)\r\n"),
              std::string::npos)
        << b;
    EXPECT_NE(c.find(", E,      VantOpenCAN, BoardId02, ERR_BOARD_NOT_FOUND (0x0100)\r\n"), std::string::npos) << c;
    EXPECT_EQ(a.substr(9, 5), " (d: ");
    // The duration starts at 9 + 5 = 14 and is five columns wide, so its unit stands at 19.
    EXPECT_EQ(a.find("ms), "), 19u);
}

TEST_F(LoggingTest, CallTraceCutsLongValuesAt512)
{
    LogThreshold = LOG_COMMAND;
    const std::string value(2000, 'v');
    LogApiCall(0, 0, "Set_str", 0, 0, 0, "t", "i", value.c_str());
    LogApiCall(0, 0, "Set_str", 0, 0, 0, "t", "i", "\nafter");
    const std::string text = trace->text();
    // The 512 characters are followed directly by the result, with no mark for the cut.
    EXPECT_NE(text.find(std::string(512, 'v') + ", ERR_NONE"), std::string::npos);
    EXPECT_EQ(text.find(std::string(513, 'v')), std::string::npos);
    // A break as the first character does not cut the value.
    EXPECT_NE(text.find(", t, i, \nafter, ERR_NONE (0)"), std::string::npos);
}

// Thresholds 2, 4 and 5 trace even successful calls, 6 leaves success out but keeps warnings, and
// 7 keeps errors and drops warnings. Threshold 3 traces nothing, not even an error, so this is no
// simple ascending filter. Negative results are warnings and are marked W.
TEST_F(LoggingTest, TraceThresholdByResultClass)
{
    const struct {
        int32_t threshold, result;
        bool traced;
    } cases[] = {
        {1, 768, false},     {2, 0, true},       {3, 768, false},  {4, 0, true},   {5, 0, true},
        {6, -100017, true},  {6, 0, false},      {7, -100017, false}, {7, 768, true}, {8, 768, false},
    };
    for (const auto& c : cases) {
        orvan_log::CLogger::Instance().StopAll();
        SetUp();
        LogThreshold = c.threshold;
        LogApiCall(c.result, 0, "Set_i32", 0, 1, 0, nullptr, nullptr, nullptr);
        const std::string text = trace->text();
        EXPECT_EQ(!text.empty(), c.traced) << c.threshold << "/" << c.result;
        if (!text.empty() && c.result < 0) {
            EXPECT_NE(text.find(", W, "), std::string::npos);
        }
    }
}

// Uses the real start and shutdown and real files in the fixture's log folder.
class LogApiTest : public LogFolderTest {};

TEST_F(LogApiTest, StartupAddsTheThreeSinksOnceAndShutdownRemovesThem)
{
    auto& logger = orvan_log::CLogger::Instance();
    const struct {
        const char* name;
        orvan_log::SinkKind kind;
    } sinks[] = {{"Debugger", orvan_log::SinkKind::Debugger},
                 {"DevLog", orvan_log::SinkKind::File},
                 {"Command", orvan_log::SinkKind::File}};
    EXPECT_TRUE(LogStartup());
    EXPECT_TRUE(LoggingEnabled);
    std::vector<std::shared_ptr<orvan_log::CLogObject>> first;
    for (const auto& s : sinks) {
        first.push_back(logger.GetSink(s.name, s.kind));
        EXPECT_EQ(first.back()->kind(), s.kind) << s.name;
    }
    // A second start has to leave the existing sinks in place: the same objects are found, not
    // equal new ones.
    EXPECT_TRUE(LogStartup());
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(logger.GetSink(sinks[i].name, sinks[i].kind), first[i]) << sinks[i].name;

    LogShutdown();
    EXPECT_TRUE(LoggingEnabled);
    // Looking up a sink that is gone still gives an object, one of kind None, so the result can be
    // used without a null check.
    for (const auto& s : sinks)
        EXPECT_EQ(logger.GetSink(s.name, s.kind)->kind(), orvan_log::SinkKind::None) << s.name;
}

// With no sink to take them, the file names are not kept: the getters return empty strings and no
// file appears.
TEST_F(LogApiTest, WithoutSinksTheFileCallsDoNothingAndRecordsGoNowhere)
{
    LoggingEnabled = true;
    LogSetDevLogFile("dev.log");
    LogSetCmdLogFile("cmd.log");
    EXPECT_STREQ(LogGetDevLogFile(), "");
    EXPECT_STREQ(LogGetCmdLogFile(), "");
    Record("after the shutdown");
    LogApiCall(768, 0, "Set_i32", 0, 3, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(LogFiles(), std::vector<std::string>{});
}

TEST_F(LogApiTest, AtLogOnErrorOnlyFailedCallsAreTracedAndNoDeveloperLogIsCreated)
{
    LogStartup();
    LogThreshold = LOG_ON_ERROR;
    LogSetDevLogFile("VantOrvan_Dev.log");
    LogSetCmdLogFile("VantOrvan.log");
    bool first = false;
    LogWrite(LOG_LEVEL_ERROR, "an error record", "test.cpp", "Test", "", 1, first);
    LogWrite(LOG_LEVEL_ALWAYS, "DriverInit() Start", "test.cpp", "Test", "void", 2, first);
    LogApiCall(0, platform::MonotonicMilliseconds(), "Set_i32", 0, CMD_OPEN_BOARD, 0, nullptr, nullptr,
               nullptr);
    LogApiCall(-100017, platform::MonotonicMilliseconds(), "Get_i32", 0, CMD_ACQ_STATE, 0, nullptr, nullptr,
               nullptr);
    LogApiCall(256, platform::MonotonicMilliseconds(), "Set_i32", 0, CMD_RESET_BOARD, 0, nullptr, nullptr,
               nullptr);
    LogShutdown();

    // The developer log file was named too, but two records below its reach do not create it. The
    // folder is examined after LogShutdown, when the sinks have been removed.
    EXPECT_EQ(LogFiles(), std::vector<std::string>{"VantOrvan.log"});
    const std::vector<std::string> lines = Lines(Read(logFolder / "VantOrvan.log"));
    // Ten header lines and one call: the successful call and the one with the negative result are
    // left out at this threshold.
    ASSERT_EQ(lines.size(), 11u);
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(lines[i].substr(lines[i].size() - 2), "\r\n") << i;
    EXPECT_TRUE(std::regex_match(lines[10], std::regex("[0-9]{5}\\.[0-9]{3} \\(d: [ 0-9]{5}ms\\), [0-9]{5,}, E,  "
                                                       "        Set_i32, BoardId00, CMD_RESET_BOARD, 0, "
                                                       "ERR_BOARD_NOT_FOUND \\(0x0100\\)\r\n")))
        << lines[10];
}

TEST_F(LogApiTest, AppendAndOverwriteAcrossTwoSessions)
{
    // The append flag set after the start reaches the developer log at once;
    // the call trace, created before, keeps its flag until the next start.
    const struct {
        // With append set, session 0 starts under the old flag: the call trace overwrites its file
        // while the developer log keeps "old". Session 1 starts with the flag on, so both files
        // end with two sessions. Without append each session overwrites the one before, and one is
        // left.
        bool append;
        bool devKeepsOld, cmdKeepsOld;
        size_t devSessions, cmdSessions;  // sessions found in each file at the end
    } cases[] = {{true, true, false, 2, 2}, {false, false, false, 1, 1}};
    const auto count = [](const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.append ? "append" : "overwrite");
        std::filesystem::create_directories(logFolder);
        std::ofstream(logFolder / "VantOrvan_Dev.log", std::ios::binary) << "old\n";
        std::ofstream(logFolder / "VantOrvan.log", std::ios::binary) << "old\n";
        // The flag outlives a session and the first case leaves it on, so it is reset for the
        // first start of each case.
        LogSetAppend(false);
        for (int session = 0; session < 2; ++session) {
            LogStartup();
            LogSetAppend(c.append);
            LogSetDevLogFile("VantOrvan_Dev.log");
            LogSetCmdLogFile("VantOrvan.log");
            Record("session " + std::to_string(session));
            LogApiCall(0, 0, "Set_i32", 0, CMD_OPEN_BOARD, session, nullptr, nullptr, nullptr);
            LogShutdown();
        }
        const std::string dev = Read(logFolder / "VantOrvan_Dev.log");
        const std::string cmd = Read(logFolder / "VantOrvan.log");
        // A search backwards from position 0 can match only there, so this asks whether the file
        // begins with the old text.
        EXPECT_EQ(dev.rfind("old\n", 0) == 0, c.devKeepsOld) << dev;
        EXPECT_EQ(cmd.rfind("old\n", 0) == 0, c.cmdKeepsOld) << cmd;
        EXPECT_EQ(count(dev, "Version      : "), c.devSessions);
        EXPECT_EQ(count(dev, "    session "), c.devSessions);
        EXPECT_THAT(dev, ::testing::EndsWith("    session 1\r\n"));
        EXPECT_EQ(count(cmd, "Version      : "), c.cmdSessions);
        EXPECT_EQ(count(cmd, "CMD_OPEN_BOARD, "), c.cmdSessions);
        EXPECT_THAT(cmd, ::testing::EndsWith("CMD_OPEN_BOARD, 1, ERR_NONE (0)\r\n"));
        EXPECT_EQ(LogGetAppend(), c.append);
    }
}
