// Records that a function writes as its only one carry its head: the
// function's name and argument text, then the message on the next line.

#include "../../log/tests/log_test_folder.h"

#include "DocumentCache.h"
#include "ListingArchive.h"
#include "XMLBase.h"
#include "../../tests/unit_support/listing_archive_writer.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"
#include "uni_threadpool.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <stdexcept>

namespace {

// Saves the environment variables and the board count that the cases may change and puts them back
// afterwards, so the tests do not depend on their order.
class LogRecordsTest : public LogFolderTest {
protected:
    void SetUp() override
    {
        LogFolderTest::SetUp();
        Keep("TMPDIR");
        Keep("ORVAN_DEVICE_DIR");
        m_boardCount = BoardCount;
    }

    void TearDown() override
    {
        BoardCount = m_boardCount;
        // A variable that was not set before is removed again, since getenv tells an empty value
        // from a missing one.
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        LogFolderTest::TearDown();
    }

private:
    // Has to run before a test changes the variable. The value is copied, because the pointer from
    // getenv may not survive a later setenv.
    void Keep(const char* name)
    {
        const char* value = getenv(name);
        m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
    int m_boardCount = 0;
};

} // namespace

TEST_F(LogRecordsTest, SingleRecordsCarryTheirFunctionAndArguments)
{
    const std::filesystem::path shared = root / "shared";
    const std::string planted = (shared / "vtpxi_api_config.xml").string();
    // Each case runs its function between LogStartup and LogShutdown, then looks for its record in
    // the device log, the head and the indented message together.
    const struct {
        const char* name;
        std::function<void()> write;
        std::string record;
    } cases[] = {
        {"a job of the worker pool that throws",
         [] {
             uni::ThreadPool pool(1, "tp");
             pool.Post([] { throw std::runtime_error("job failed"); });
             // Waits for the job to end, so its exception is logged before the pool goes away and
             // the log is shut down.
             pool.WaitAll();
         },
         " *E* uni::ThreadPool::Post( const char* what = 'job failed',):\n" + std::string(75, ' ') +
             "Job of the worker pool ended with an exception\r\n"},
        {"a board device that does not open",
         [&] {
             // This folder is never created, which gives the "No such file or directory" in the
             // record.
             setenv("ORVAN_DEVICE_DIR", (root / "dev").c_str(), 1);
             // Lets kernel call records through for the probe alone; exchange hands back the old
             // threshold, which is restored right after.
             const int32_t threshold = LogThreshold.exchange(LOG_KERNEL_CALLS);
             DevProbeBoards(1);
             LogThreshold = threshold;
         },
         " KRN DevDeviceOpen( int nDevice = 0,):\n" + std::string(75, ' ') +
             "open device: No such file or directory\r\n"},
        {"a configuration file others may have planted",
         [&] {
             std::filesystem::create_directories(shared);
             std::ofstream(planted) << "<vtpxi_api_config/>";
             // The modes are set by chmod, because the umask could strip the write bits for others
             // when the file and folder are created. Those bits are what makes the loader ignore
             // the file.
             chmod(planted.c_str(), 0666);
             chmod(shared.c_str(), 0777);
             setenv("TMPDIR", shared.c_str(), 1);
             DocumentCache::CreateInstance();
             LoadApiConfigXML();
             DocumentCache::ReleaseInstance();
         },
         " *W* LoadApiConfigXML( const std::string& file = '" + planted + "',):\n" + std::string(75, ' ') +
             "Configuration file in the temporary folder ignored: it belongs to another user or others may write "
             "it\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without the log of the one before, so a match can only come from its
        // own function.
        std::filesystem::remove_all(logFolder);
        LogSetType(LOG_TYPE_FAILSAFE);
        LogStartup();
        LogSetDevLogFile("dev.log");
        c.write();
        // The log is shut down before it is read, so that the record has reached the file.
        LogShutdown();
        EXPECT_THAT(Read(logFolder / "dev.log"), ::testing::HasSubstr(c.record));
    }
}

TEST_F(LogRecordsTest, XmlThatDoesNotLoadIsLoggedWithTheParsersRecord)
{
    const std::string missing = (root / "missing.xml").string();
    const std::filesystem::path archiveFolder = root / "lib";
    // The tag b is still open when a closes, so the entry is found in the archive and fails in the
    // parser. That gives status 14, while the missing file gives status 1.
    ASSERT_TRUE(WriteListingArchive(archiveFolder / "VtOrvan.lst", {{"XML/BoardListing.xml", "<a><b></a>"}}));
    LogSetType(LOG_TYPE_FAILSAFE);
    LogStartup();
    LogSetDevLogFile("dev.log");
    EXPECT_EQ(OpenXML(missing), nullptr);
    // An empty name also returns null but must leave no record; the last check searches the log
    // for an empty argument.
    EXPECT_EQ(OpenXML(""), nullptr);
    pugi::xml_document document;
    EXPECT_FALSE(LoadXMLFromListingArchive(document, "XML", "BoardListing.xml", archiveFolder.string()));
    LogShutdown();
    const std::string log = Read(logFolder / "dev.log");
    const std::string indent(75, ' ');
    // The text stops at "(0x" because the pointer value after it changes from run to run; the next
    // check picks up behind it.
    EXPECT_THAT(log, ::testing::HasSubstr(" *E* OpenXML( const char* szFileName.c_str() = '" + missing + "' (0x"));
    EXPECT_THAT(log, ::testing::HasSubstr("),):\n" + indent + "Error Loading XML: \r\n"));
    EXPECT_THAT(log, ::testing::HasSubstr(" Dbg LogParsingErrors( int parse_result.status = 1, const char* xml_err = "
                                          "'File was not found' (0x"));
    // The entry name in the record is the folder and file arguments joined by a slash, the same
    // key under which the archive was written.
    EXPECT_THAT(log, ::testing::HasSubstr(" *E* LoadXMLFromListingArchive( const char* szArchive = '" +
                                          (archiveFolder / "VtOrvan.lst").string() +
                                          "', const char* szEntry = 'XML/BoardListing.xml',):\n" + indent +
                                          "Error Loading XML: \r\n"));
    EXPECT_THAT(log, ::testing::HasSubstr("int parse_result.status = 14, const char* xml_err = 'Start-end tags mismatch'"));
    // The empty name writes nothing.
    EXPECT_EQ(log.find("= ''"), std::string::npos);
}
