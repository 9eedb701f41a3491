/*
 * Checks reading from the listing archive, a zip file named VtOrvan.lst in a folder the caller
 * gives: XML entries are parsed into a document, templates are read into a string, firmware is
 * written out as a file. The tests build their own archive through Write and then ask for entries
 * by folder and name. Failure is reported differently: false for documents, error codes for
 * templates and firmware, and a template missing from a readable archive counts as success with
 * empty text.
 */
#include "ListingArchive.h"

#include "ApiErrorCodes.h"

#include "../../../tests/unit_support/listing_archive_writer.h"
#include "../../../tests/unit_support/scratch_env.h"

#include <sys/stat.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

class ListingArchiveTest : public ScratchEnvTest {
protected:
    void SetUp() override
    {
        ScratchEnvTest::SetUp();
        folder = root / "lib";
        fs::create_directories(folder);
    }

    // Uses the file name the readers look for, so the tests hand them the folder alone.
    bool Write(const ArchiveEntries& entries) { return WriteListingArchive(folder / "VtOrvan.lst", entries); }

    fs::path folder;
};

} // namespace

TEST_F(ListingArchiveTest, EntriesAreFoundWhateverTheirCase)
{
    // Stored and requested names differ in case in both parts: xml/boardlisting.XML has to answer
    // a request for XML and BoardListing.xml.
    ASSERT_TRUE(Write({{"xml/boardlisting.XML", "<BoardListing><XMLDescription>d</XMLDescription></BoardListing>"},
                       {"Top.xml", "<Top/>"}}));
    EXPECT_EQ(ListingArchivePath(folder.string()), (folder / "VtOrvan.lst").string());
    pugi::xml_document document;
    ASSERT_TRUE(LoadXMLFromListingArchive(document, "XML", "BoardListing.xml", folder.string()));
    EXPECT_STREQ(document.document_element().child_value("XMLDescription"), "d");
    // An empty folder part asks for an entry at the top level of the archive. The same document is
    // used again, so its former content has to be replaced.
    ASSERT_TRUE(LoadXMLFromListingArchive(document, "", "top.xml", folder.string()));
    EXPECT_STREQ(document.document_element().name(), "Top");
}

TEST_F(ListingArchiveTest, MissingOrBadEntriesLoadNothing)
{
    pugi::xml_document document;
    // No archive has been written yet, so this is the case of the missing file.
    EXPECT_FALSE(LoadXMLFromListingArchive(document, "XML", "BoardListing.xml", folder.string()));
    ASSERT_TRUE(Write({{"XML/Broken.xml", "<a><b></a>"}, {"XML/Empty.xml", ""}, {"XML/Good.xml", "<g/>"}}));
    EXPECT_FALSE(LoadXMLFromListingArchive(document, "XML", "Missing.xml", folder.string()));
    // Good.xml exists, but below XML, so the folder part has to match too.
    EXPECT_FALSE(LoadXMLFromListingArchive(document, "Other", "Good.xml", folder.string()));
    // A malformed entry is no listing: false, and nothing of it stays.
    ASSERT_TRUE(LoadXMLFromListingArchive(document, "XML", "Good.xml", folder.string()));
    EXPECT_FALSE(LoadXMLFromListingArchive(document, "XML", "Broken.xml", folder.string()));
    EXPECT_FALSE(document.first_child());
    EXPECT_FALSE(LoadXMLFromListingArchive(document, "XML", "Empty.xml", folder.string()));

    // Not an archive at all.
    WriteFile(folder / "VtOrvan.lst", "not a zip file");
    EXPECT_FALSE(LoadXMLFromListingArchive(document, "XML", "Good.xml", folder.string()));
}

TEST_F(ListingArchiveTest, TemplatesAreReadIntoText)
{
    // Filled beforehand, so that the checks below show the text being replaced and not added to.
    std::string text = "old";
    EXPECT_EQ(ExtractTedsTemplateFromArchiveIn(folder.string(), "TDL", "a.tdl", text), ERROR_LISTING_FILE_ERROR);
    // The length is passed because the content starts with a zero byte, at which a C string would
    // end. The reader has to hand such bytes back unchanged.
    const std::string bytes("\x00\x01\xff tdl\r\n", 8);
    ASSERT_TRUE(Write({{"TDL/Sub/A.tdl", bytes}}));
    // A backslash in the request matches the forward slash in the archive, and case is ignored:
    // sub\a.TDL finds TDL/Sub/A.tdl.
    EXPECT_EQ(ExtractTedsTemplateFromArchiveIn(folder.string(), "TDL", "sub\\a.TDL", text), ERR_NONE);
    EXPECT_EQ(text, bytes);
    EXPECT_EQ(ExtractTedsTemplateFromArchiveIn(folder.string(), "TDL", "missing.tdl", text), ERR_NONE);
    EXPECT_EQ(text, "");
}

TEST_F(ListingArchiveTest, FirmwareGoesIntoAPrivateFolder)
{
    std::string path = "unchanged";
    EXPECT_EQ(ExtractFirmwareFromArchiveIn(folder.string(), "firmware", "fw.bin", path), ERROR_LISTING_FILE_ERROR);
    EXPECT_EQ(path, "unchanged");
    ASSERT_TRUE(Write({{"firmware/base/FW.bin", "first"}, {"firmware/other/fw.bin", "second"}}));
    ASSERT_EQ(ExtractFirmwareFromArchiveIn(folder.string(), "firmware", "base\\fw.bin", path), ERR_NONE);
    const fs::path first = path;
    // The file is named after the request and not after the entry, which is stored as FW.bin.
    EXPECT_EQ(first.filename(), "fw.bin");
    EXPECT_EQ(ReadFile(first), "first");
    // A folder of this process's own below the temporary folder.
    EXPECT_EQ(first.parent_path().parent_path(), temp);
    struct stat info {};
    // lstat reports on the entry itself. On Linux a link in the folder's place would show mode
    // 0777 and fail the next check.
    ASSERT_EQ(lstat(first.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, geteuid());

    // The same name again replaces the older file, also a link put there.
    ASSERT_EQ(ExtractFirmwareFromArchiveIn(folder.string(), "firmware", "other/fw.bin", path), ERR_NONE);
    // The subfolders base and other are not repeated on disk, so both entries lead to the same
    // path and the later one wins.
    EXPECT_EQ(fs::path(path), first);
    EXPECT_EQ(ReadFile(first), "second");
    // A file outside the extraction folder; writing through the link would turn "keep" into
    // "first".
    WriteFile(root / "victim", "keep");
    fs::remove(first);
    fs::create_symlink(root / "victim", first);
    ASSERT_EQ(ExtractFirmwareFromArchiveIn(folder.string(), "firmware", "base/fw.bin", path), ERR_NONE);
    EXPECT_EQ(ReadFile(root / "victim"), "keep");
    EXPECT_FALSE(fs::is_symlink(first));
    EXPECT_EQ(ReadFile(first), "first");

    // No such entry, or a name without a file part.
    EXPECT_EQ(ExtractFirmwareFromArchiveIn(folder.string(), "firmware", "none.bin", path), ERROR_LISTING_FILE_ERROR);
    EXPECT_EQ(ExtractFirmwareFromArchiveIn(folder.string(), "firmware", "base/..", path), ERROR_LISTING_FILE_ERROR);
    EXPECT_EQ(ExtractFirmwareFromArchiveIn(folder.string(), "firmware", "", path), ERROR_LISTING_FILE_ERROR);
    // A failed lookup must not leave an empty file behind.
    EXPECT_FALSE(fs::exists(first.parent_path() / "none.bin"));
}

TEST_F(ListingArchiveTest, AnOlderFileThatCannotBeDeletedStopsTheExtraction)
{
    ASSERT_TRUE(Write({{"firmware/fw.bin", "new"}}));
    std::string path;
    // The first extraction is needed to learn the path, because the name of the private folder is
    // not known beforehand.
    ASSERT_EQ(ExtractFirmwareFromArchiveIn(folder.string(), "firmware", "fw.bin", path), ERR_NONE);
    // A folder in the file's place cannot be deleted as a file.
    const fs::path old = path;
    fs::remove(old);
    // The folder gets content because std::filesystem::remove would also delete an empty one. The
    // inner folder shows later that nothing was cleared away.
    fs::create_directories(old / "inside");
    EXPECT_EQ(ExtractFirmwareFromArchiveIn(folder.string(), "firmware", "fw.bin", path), ERROR_FILE_DELETE_FAILED);
    EXPECT_TRUE(fs::is_directory(old / "inside"));
}

TEST_F(ListingArchiveTest, EntriesTooLargeForMemoryAreRefused)
{
    // An entry's size comes from the archive: one above 64 MiB is not
    // allocated (the fuzz target found a header claiming gigabytes).
    const std::string large = "<a>" + std::string(64u * 1024 * 1024, ' ') + "</a>";
    // The tags add 7 bytes to 64 MiB of blanks, just over the limit. The content is well-formed,
    // so its size alone can make the load fail.
    ASSERT_TRUE(Write({{"XML/Large.xml", large}, {"TDL/large.tdl", large}}));
    pugi::xml_document document;
    EXPECT_FALSE(LoadXMLFromListingArchive(document, "XML", "Large.xml", folder.string()));
    std::string text;
    // Unlike a missing template, one over the limit is reported as an error.
    EXPECT_EQ(ExtractTedsTemplateFromArchiveIn(folder.string(), "TDL", "large.tdl", text), ERROR_LISTING_FILE_ERROR);
    EXPECT_TRUE(text.empty());
}
