/*
 * Exercises the log library through real files in a scratch folder: each sink test adds a sink,
 * logs through the macros and reads the file back. Covered are the record format, filtering,
 * rotation, queued writing, links in shared folders, severity parsing and repeated initialisation.
 * Most sinks are added with autoFlush on, so their records can be read as soon as the log
 * statement returns. The logging core and the severity filter are shared by all tests in the
 * process.
 */
#include "uni_log.h"

#include "other_user.h"
#include "uni_test_scratch.h"

#include <gmock/gmock.h>

#include <boost/log/core/core.hpp>

#include <sys/stat.h>

#include <regex>
#include <sstream>

// Two channels are needed so that a test can show a record of one staying out of a sink meant for
// the other.
UNI_LOG_CHANNEL_LOGGER(UNI_THREAD)
UNI_LOG_CHANNEL_LOGGER(other)

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class LogTest : public UniScratchTest {
protected:
    // Runs init before every test, which switches logging off again; each test that logs turns it
    // back on by adding its own sink.
    void SetUp() override
    {
        UniScratchTest::SetUp();
        ASSERT_TRUE(uni::log::init());
    }
    std::filesystem::path file(const char* name) const { return temp / name; }
};

// Four records go in and three come out: TRACE lies below the INFO threshold. The empty channel
// name lets records of both channels into the one file.
TEST_F(LogTest, RecordFormatAndSeverityNames)
{
    const auto path = file("format.log");
    ASSERT_TRUE(uni::log::addTextFileSink(path, true, UNI_LOG_INFO, 50u << 20, false, "", 0, 0, ""));
    UNI_LOG(UNI_THREAD, UNI_LOG_TRACE) << "filtered out";
    UNI_LOG(UNI_THREAD, UNI_LOG_WARNING) << "first text";
    // A level beyond the named ones passes the threshold, as 9 is above INFO, and must print as
    // its number.
    UNI_LOG(other, static_cast<UniLogSeverityLevel>(9)) << "ninth";
    UNI_LOG(other, UNI_LOG_FATAL) << "fatal";

    const auto lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 3u) << ReadFile(path);
    // Matches the whole line, with exactly six digits of fractional seconds and the thread id in
    // hexadecimal. The \S* allows for a zone suffix directly after the time.
    const std::regex record(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}\S* t0x[0-9a-f]+ UNI_THREAD \[WARNING\] first text$)");
    EXPECT_TRUE(std::regex_match(lines[0], record)) << lines[0];
    EXPECT_THAT(lines[1], HasSubstr(" other [9] ninth"));
    EXPECT_THAT(lines[2], HasSubstr(" other [FATAL] fatal"));
}

TEST_F(LogTest, ChannelFilterAndTruncationOnOpen)
{
    const auto path = file("shared.log");
    {
        std::ofstream old(path);
        old << "line of an earlier run\n";
    }
    // Opening through addTextFileSink truncates, so the line written above must be gone. The
    // channel argument then keeps the UNI_THREAD record out.
    ASSERT_TRUE(uni::log::addTextFileSink(path, true, UNI_LOG_DEBUG, 50u << 20, false, "", 0, 0, "other"));
    UNI_LOG(UNI_THREAD, UNI_LOG_ERROR) << "not my channel";
    UNI_LOG(other, UNI_LOG_DEBUG) << "by the first sink";
    auto lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 1u) << ReadFile(path);
    EXPECT_THAT(lines[0], HasSubstr("[DEBUG] by the first sink"));

    // A second sink on the same file empties it when it opens it.
    ASSERT_TRUE(uni::log::addTextFileSink(path, true, UNI_LOG_DEBUG, 50u << 20, false, "", 0, 0, "UNI_THREAD"));
    // The first sink is still attached but takes only the other channel, so this record reaches
    // the file once.
    UNI_LOG(UNI_THREAD, UNI_LOG_INFO) << "by the second sink";
    lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 1u) << ReadFile(path);
    EXPECT_THAT(lines[0], HasSubstr("UNI_THREAD [INFO] by the second sink"));
}

// Checks that a file reaching its limit is emptied in place: the newest record must be there and
// the first one gone.
TEST_F(LogTest, RotationStartsTheFileOverUnderTheSameName)
{
    const auto path = file("rotating.log");
    const uint64_t rotation = 4096;
    ASSERT_TRUE(uni::log::addTextFileSink(path, true, UNI_LOG_DEBUG, rotation, false, "", 0, 0, "other"));
    const std::string filler(100, 'x');
    uint64_t written = 0;
    int record = 0;
    // The 160 is a rough length for one record. Three times 4096 is 12288, which takes 77 rounds;
    // their filler alone comes to 7700 bytes, so the limit is reached at least once.
    while (written < 3 * rotation) {
        UNI_LOG(other, UNI_LOG_INFO) << "record " << record++ << ' ' << filler;
        written += 160;
    }
    const auto size = std::filesystem::file_size(path);
    EXPECT_GT(size, 0u);
    // The backend empties the file before a line that would bring it to the limit, so with records
    // this short the size stays strictly below it.
    EXPECT_LT(size, rotation);
    const auto lines = ReadLines(path);
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines.back(), HasSubstr("record " + std::to_string(record - 1) + " "));
    EXPECT_THAT(lines.front(), ::testing::Not(HasSubstr("record 0 ")));
}

TEST_F(LogTest, AsynchronousSinkAndCollectedFiles)
{
    const auto path = file("queued.log");
    const auto collected = temp / "collected";
    // autoFlush is false, which selects the queued frontend, and collect is true, which selects
    // Boost's file backend. The collector's limit of 1 MiB is far above what the test writes, so
    // no rotated file is deleted to make room.
    ASSERT_TRUE(uni::log::addTextFileSink(path, false, UNI_LOG_DEBUG, 4096, true, collected.string(), 1u << 20, 0,
                                          "other"));
    const std::string filler(100, 'y');
    for (int record = 0; record < 200; ++record)
        UNI_LOG(other, UNI_LOG_INFO) << "queued " << record << ' ' << filler;
    // Waits until the queued records are written out; without it the file could be read while the
    // last ones are still in the queue.
    boost::log::core::get()->flush();
    const auto lines = ReadLines(path);
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines.back(), HasSubstr("[INFO] queued 199 "));
    // The rotated files went to the collector's folder.
    size_t files = 0;
    uint64_t bytes = std::filesystem::file_size(path);
    for (const auto& entry : std::filesystem::directory_iterator(collected)) {
        ++files;
        bytes += entry.file_size();
    }
    // 200 records with 100 bytes of filler exceed 20000 bytes, nearly five files of 4096, so three
    // leaves some slack.
    EXPECT_GE(files, 3u);
    // Adds the current file to the collected ones; a total below the filler alone would mean that
    // records were lost on the way.
    EXPECT_GT(bytes, 200u * 100);
}

// The log folders are shared: a link another user (uid 65534) put at the
// log's name, or in place of its folder, is not written through, and the
// sink is not added; the program's own file in the same folder is.
TEST_F(LogTest, ALinkOfAnotherUserAtTheNameIsNotWrittenThrough)
{
    if (!uni::testing::CanActAsOtherUser())
        GTEST_SKIP() << "acting as another user (setpriv to uid 65534) needs root";
    // The other user must be able to pass through the root folder, and to create entries in the
    // documents folder. The sticky bit makes that one behave like a shared temporary folder, where
    // users cannot remove each other's files.
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    ASSERT_EQ(chmod(documents.c_str(), 01777), 0);
    const auto victim = temp / "victim.log";
    std::ofstream(victim) << "keep";
    // Only the owner can write this file, so the other user could change it only by having the
    // program write through the link.
    ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
    const std::string linked = (documents / "vant2explorer.log").string();
    ASSERT_EQ(uni::testing::RunAsOtherUser("ln -s " + victim.string() + " " + linked + " && ln -s " + temp.string() +
                                           " " + (documents / "log").string()), 0);
    // The first name is itself a link; the second is an ordinary file reached through a linked
    // folder. Both ways of adding a sink must refuse both names.
    for (const std::string& name : {linked, (documents / "log" / "victim.log").string()}) {
        EXPECT_FALSE(uni::log::addTextFileSink(name, true, UNI_LOG_INFO, 50u << 20, false, "", 0, 0, "other")) << name;
        EXPECT_FALSE(uni::log::addSharedFileSink(name, true, true, UNI_LOG_INFO, 0, "other")) << name;
    }
    UNI_LOG(other, UNI_LOG_ERROR) << "not through the link";
    EXPECT_EQ(ReadFile(victim), "keep");

    // The counterpart: a regular file of the program's own in the same folder is accepted, and
    // append mode keeps its earlier line. A rotation size of 0 leaves rotation off.
    const auto own = documents / "own.log";
    std::ofstream(own) << "kept line\n";
    ASSERT_TRUE(uni::log::addSharedFileSink(own.string(), true, true, UNI_LOG_INFO, 0, "other"));
    UNI_LOG(other, UNI_LOG_ERROR) << "appended";
    const auto lines = ReadLines(own);
    ASSERT_EQ(lines.size(), 2u) << ReadFile(own);
    EXPECT_EQ(lines[0], "kept line");
    EXPECT_THAT(lines[1], HasSubstr("[ERROR] appended"));
}

TEST_F(LogTest, ReadSeverityNamesInAnyCase)
{
    // Covers mixed case, an unknown word and empty input; the last two must give DEBUG.
    const std::pair<const char*, UniLogSeverityLevel> cases[] = {
        {"Warning", UNI_LOG_WARNING}, {"verbose", UNI_LOG_DEBUG}, {"TRACE", UNI_LOG_TRACE}, {"info", UNI_LOG_INFO},
        {"Assert", UNI_LOG_ASSERT},   {"error", UNI_LOG_ERROR},   {"fatal", UNI_LOG_FATAL}, {"", UNI_LOG_DEBUG},
    };
    for (const auto& [text, level] : cases) {
        std::istringstream in(text);
        EXPECT_EQ(uni::log::readSeverity(in), level) << text;
    }
}

TEST_F(LogTest, InitTwiceKeepsTheSingleFilter)
{
    // SetUp has already run init, so this is at least the second call and must neither throw nor
    // replace the filter.
    EXPECT_TRUE(uni::log::init());
    ASSERT_TRUE(uni::log::SeverityFilter::Exists());
    try {
        uni::log::SeverityFilter::CreateInstance();
        FAIL() << "a second filter was created";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "CreateInstance called more than once.");
    }
    // The instance still holds its defaults: INFO for channels without an entry, and no entries.
    const auto& filter = uni::log::SeverityFilter::Instance();
    EXPECT_EQ(filter.defaultThreshold, UNI_LOG_INFO);
    EXPECT_TRUE(filter.channelThresholds.empty());
}

} // namespace
