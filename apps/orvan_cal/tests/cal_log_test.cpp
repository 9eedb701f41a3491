/*
 * Runs the log's file sink against real files in a scratch folder: a case opens a sink with a
 * lowest severity and a channel argument, logs some records and compares the lines of the file.
 * The fixture initialises the log before a case adds its sink. Most lines are matched by their
 * ending or by a pattern, because a record begins with a time and a thread field that differ from
 * run to run. The files are read back with the sink still in place, so the cases depend on records
 * being flushed as they are written.
 */
#include "CalLog.h"

#include "uni_test_scratch.h"

#include <gmock/gmock.h>

#include <boost/log/sources/logger.hpp>

#include <regex>
#include <thread>

UNI_LOG_CHANNEL_LOGGER(OTHER_CHANNEL)

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;

class CalLogSink : public UniScratchTest {
protected:
    void SetUp() override
    {
        UniScratchTest::SetUp();
        ASSERT_TRUE(uni::log::init());
    }
};

TEST_F(CalLogSink, InfoReachesTheFileAtOnceAndTraceNever)
{
    const auto path = temp / "run.log";
    ASSERT_TRUE(uni::log::addFileSink(path.string(), true, UNI_LOG_INFO, ""));
    UNI_LOG(CAL_LOG, UNI_LOG_TRACE) << "not written";
    UNI_LOG(CAL_LOG, UNI_LOG_INFO) << "written";
    // Read while the sink still holds the file open: auto flush.
    const auto lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 1u) << ReadFile(path);
    EXPECT_THAT(lines[0], EndsWith(" CAL_LOG [INFO] written"));
    UNI_LOG(OTHER_CHANNEL, UNI_LOG_ERROR) << "every channel";
    EXPECT_THAT(ReadLines(path).back(), EndsWith(" OTHER_CHANNEL [ERROR] every channel"));
}

TEST_F(CalLogSink, ChannelArgumentRefusesOtherChannelsAtEverySeverity)
{
    const auto path = temp / "channel.log";
    ASSERT_TRUE(uni::log::addFileSink(path.string(), true, UNI_LOG_DEBUG, "CAL_LOG"));
    // Counts through the severities as numbers, so the levels from DEBUG to FATAL must stay
    // consecutive. The DEBUG record after the loop is then the one line expected, which shows that
    // the sink does write.
    for (int level = UNI_LOG_DEBUG; level <= UNI_LOG_FATAL; ++level)
        UNI_LOG(OTHER_CHANNEL, static_cast<UniLogSeverityLevel>(level)) << "other " << level;
    UNI_LOG(CAL_LOG, UNI_LOG_DEBUG) << "mine";
    const auto lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 1u) << ReadFile(path);
    EXPECT_THAT(lines[0], EndsWith(" CAL_LOG [DEBUG] mine"));
}

TEST_F(CalLogSink, RecordWithoutSeverityNeverPasses)
{
    const auto path = temp / "plain.log";
    ASSERT_TRUE(uni::log::addFileSink(path.string(), true, UNI_LOG_DEBUG, ""));
    // A bare boost.log logger attaches no severity to its records, so the sink's filter has no
    // level to compare.
    boost::log::sources::logger plain;
    BOOST_LOG(plain) << "no severity";
    UNI_LOG(CAL_LOG, UNI_LOG_DEBUG) << "with severity";
    const auto lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 1u) << ReadFile(path);
    EXPECT_THAT(lines[0], HasSubstr("with severity"));
}

TEST_F(CalLogSink, AnExistingFileKeepsItsLines)
{
    const auto path = temp / "same-second.log";
    {
        // The inner block closes the stream, so the line is on disk before the sink opens the same
        // file.
        std::ofstream earlier(path);
        earlier << "line of the first run\n";
    }
    ASSERT_TRUE(uni::log::addFileSink(path.string(), true, UNI_LOG_INFO, ""));
    UNI_LOG(CAL_LOG, UNI_LOG_WARNING) << "second run";
    const auto lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 2u) << ReadFile(path);
    EXPECT_EQ(lines[0], "line of the first run");
    EXPECT_THAT(lines[1], EndsWith(" CAL_LOG [WARNING] second run"));
}

TEST_F(CalLogSink, TwoThreadsWriteWholeLines)
{
    const auto path = temp / "threads.log";
    ASSERT_TRUE(uni::log::addFileSink(path.string(), true, UNI_LOG_INFO, ""));
    // The logger is made on its first use, as in the program, where the
    // start-up logs before any thread runs: boost.log's once-only set-up
    // inside its (uninstrumented) library is invisible to ThreadSanitizer.
    unilogger_CAL_LOG::get();
    const auto writer = [](char name) {
        for (int i = 0; i < 1000; ++i)
            UNI_LOG(CAL_LOG, UNI_LOG_INFO) << "writer " << name << " record " << i;
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'b');
    a.join();
    b.join();

    const std::regex record(
        R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}\S* t\S+ CAL_LOG \[INFO\] writer ([ab]) record (\d+)$)");
    const auto lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 2000u);
    // Holds the record number expected next, index 0 for writer a and 1 for writer b. "writer b
    // record 0" is compared with next[1], which then becomes 1; the two writers may interleave in
    // any way.
    int next[2] = {0, 0};
    for (const auto& line : lines) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, record)) << line;
        // Each writer's records arrive whole and in its own order.
        EXPECT_EQ(std::stoi(match[2]), next[match[1] == "b"]++);
    }
    EXPECT_EQ(next[0], 1000);
    EXPECT_EQ(next[1], 1000);
}

} // namespace
