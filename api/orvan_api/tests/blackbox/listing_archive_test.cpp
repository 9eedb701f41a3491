// The listings beside the library as a client sees them through the system
// versions document: where each listing came from ("FilePath") and its
// "XMLDescription", from loose files or the listing archive "VtOrvan.lst".
#include "simulated_system.h"

#include "../unit_support/listing_archive_writer.h"

#include <pugixml.hpp>

#include <fstream>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

const char* const kListings[] = {"BoardListing.xml", "EnclosureListing.xml", "FirmwareListing.xml",
                                 "TedsListing.xml"};

std::string Listing(const std::string& description)
{
    return "<Listing><XMLDescription>" + description + "</XMLDescription><BaseRevision>1</BaseRevision></Listing>";
}

// Every listing in the archive folder "XML", with one description.
ArchiveEntries AllListings(const std::string& description)
{
    ArchiveEntries entries;
    for (const char* name : kListings)
        entries.emplace_back(std::string("XML/") + name, Listing(description));
    return entries;
}

struct Seen {
    std::string path;         // "FilePath", "-" when absent
    std::string description;  // "Description", "-" when absent
};

class ListingArchiveTest : public ApiProcessTest {
protected:
    // A copy of the library in a folder of the test's own, so that the
    // listings beside it are the test's.
    std::string LibraryToLoad() override
    {
        folder = root / "lib";
        fs::create_directories(folder);
        fs::copy_file(VTPXI_API_LIBRARY, folder / "libvtpxi_api.so");
        return (folder / "libvtpxi_api.so").string();
    }

    void Start()
    {
        int count = 0;
        ASSERT_GE(api.VantDriverInit(&count), 0);
    }

    // What the versions document says of each listing, by file name.
    std::map<std::string, Seen> Listings()
    {
        std::map<std::string, Seen> seen;
        char text[16384] = {};
        if (api.VantGetParamStruct_str("driver/api", "SystemVersions", text, sizeof text) != 0) {
            ADD_FAILURE() << "no versions document";
            return seen;
        }
        pugi::xml_document document;
        if (!document.load_string(text)) {
            ADD_FAILURE() << text;
            return seen;
        }
        for (const pugi::xml_node entry : document.document_element().children())
            seen[entry.attribute("FileName").value()] = {
                entry.attribute("FilePath") ? entry.attribute("FilePath").value() : "-",
                entry.attribute("Description") ? entry.attribute("Description").value() : "-"};
        return seen;
    }

    bool WriteArchive(const ArchiveEntries& entries) { return WriteListingArchive(Archive(), entries); }
    std::string Archive() const { return (folder / "VtOrvan.lst").string(); }

    fs::path folder;
};

} // namespace

TEST_F(ListingArchiveTest, OnlyTheArchiveWhateverTheCaseOfItsEntries)
{
    ASSERT_TRUE(WriteArchive({{"xml/BOARDLISTING.XML", Listing("board")},
                              {"Xml/enclosurelisting.xml", Listing("enclosure")},
                              {"XML/FirmwareListing.XML", Listing("firmware")},
                              {"XML/tedslisting.xml", Listing("teds")}}));
    Start();
    auto seen = Listings();
    EXPECT_EQ(seen["BoardListing.xml"].path, Archive());
    EXPECT_EQ(seen["BoardListing.xml"].description, "board");
    EXPECT_EQ(seen["EnclosureListing.xml"].path, Archive());
    EXPECT_EQ(seen["EnclosureListing.xml"].description, "enclosure");
    EXPECT_EQ(seen["FirmwareListing.xml"].path, Archive());
    EXPECT_EQ(seen["FirmwareListing.xml"].description, "firmware");
    EXPECT_EQ(seen["TedsListing.xml"].path, Archive());
    EXPECT_EQ(seen["TedsListing.xml"].description, "teds");
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}

TEST_F(ListingArchiveTest, ALooseFileWinsOverTheArchive)
{
    ASSERT_TRUE(WriteArchive(AllListings("archive")));
    WriteText(folder / "FirmwareListing.xml", Listing("loose"));
    WriteText(folder / "TedsListing.xml", Listing("loose"));
    // A loose listing that does not parse leaves the archive's.
    WriteText(folder / "BoardListing.xml", "<Listing><XMLDescription>");
    WriteText(folder / "EnclosureListing.xml", "<Listing>");
    Start();
    auto seen = Listings();
    EXPECT_EQ(seen["FirmwareListing.xml"].path, (folder / "FirmwareListing.xml").string());
    EXPECT_EQ(seen["FirmwareListing.xml"].description, "loose");
    EXPECT_EQ(seen["TedsListing.xml"].path, (folder / "TedsListing.xml").string());
    EXPECT_EQ(seen["BoardListing.xml"].path, Archive());
    EXPECT_EQ(seen["BoardListing.xml"].description, "archive");
    EXPECT_EQ(seen["EnclosureListing.xml"].path, Archive());
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}

TEST_F(ListingArchiveTest, WithoutListingsOnlyTheEnclosureListingIsNotTriedAgain)
{
    Start();
    auto seen = Listings();
    for (const char* name : kListings) {
        EXPECT_EQ(seen[name].path, "-") << name;
        EXPECT_EQ(seen[name].description, "-") << name;
    }
    // The archive arrives while the library runs: the board, firmware and
    // TEDS listings are looked for again, the enclosure listing stays empty.
    ASSERT_TRUE(WriteArchive(AllListings("late")));
    seen = Listings();
    EXPECT_EQ(seen["BoardListing.xml"].description, "late");
    EXPECT_EQ(seen["FirmwareListing.xml"].description, "late");
    EXPECT_EQ(seen["TedsListing.xml"].description, "late");
    EXPECT_EQ(seen["EnclosureListing.xml"].path, "-");
    EXPECT_EQ(seen["EnclosureListing.xml"].description, "-");
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}

TEST_F(ListingArchiveTest, TheBoardListingIsReadOncePerProcess)
{
    ASSERT_TRUE(WriteArchive(AllListings("first")));
    Start();
    auto seen = Listings();
    for (const char* name : kListings)
        EXPECT_EQ(seen[name].description, "first") << name;
    EXPECT_EQ(api.VantDriverDeInit(), 0);

    ASSERT_TRUE(WriteArchive(AllListings("second")));
    Start();
    seen = Listings();
    EXPECT_EQ(seen["BoardListing.xml"].description, "first");
    EXPECT_EQ(seen["BoardListing.xml"].path, Archive());
    EXPECT_EQ(seen["EnclosureListing.xml"].description, "second");
    EXPECT_EQ(seen["FirmwareListing.xml"].description, "second");
    EXPECT_EQ(seen["TedsListing.xml"].description, "second");
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}

TEST_F(ListingArchiveTest, AMalformedEntryIsNoListingAndIsNotKept)
{
    ArchiveEntries entries = AllListings("good");
    entries[0].second = "<Listing><XMLDescription>broken";
    entries[2].second = "<Listing";
    ASSERT_TRUE(WriteArchive(entries));
    Start();
    auto seen = Listings();
    EXPECT_EQ(seen["BoardListing.xml"].path, "-");
    EXPECT_EQ(seen["BoardListing.xml"].description, "-");
    EXPECT_EQ(seen["FirmwareListing.xml"].path, "-");
    EXPECT_EQ(seen["TedsListing.xml"].description, "good");
    EXPECT_EQ(api.VantDriverDeInit(), 0);

    // Nothing of the broken listing was kept for the next start.
    ASSERT_TRUE(WriteArchive(AllListings("mended")));
    Start();
    seen = Listings();
    EXPECT_EQ(seen["BoardListing.xml"].description, "mended");
    EXPECT_EQ(seen["FirmwareListing.xml"].description, "mended");
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}

namespace {

std::string Config(const std::string& mode)
{
    return "<?xml version='1.0'?><vtpxi_api_config><Configuration><Simulation><SimulationMode>" + mode +
           "</SimulationMode></Simulation></Configuration></vtpxi_api_config>";
}

} // namespace

TEST_F(ListingArchiveTest, TheConfigurationBesideTheLibraryComesFirst)
{
    const fs::path data = documents / "Vantelis/Orvan";
    fs::create_directories(data);
    WriteText(temp / "vtpxi_api_config.xml", Config("SIMMODE_OFF"));
    WriteText(data / "vtpxi_api_config.xml", Config("SIMMODE_OFF"));
    WriteText(folder / "vtpxi_api_config.xml", Config("SIMMODE_FORCE"));
    Start();
    char path[1024] = {};
    ASSERT_EQ(api.VantGetParamStruct_str("system/config", "path", path, sizeof path), 0);
    EXPECT_EQ(fs::path(path), folder / "vtpxi_api_config.xml");
    EXPECT_EQ(api.VantDriverDeInit(), 0);

    // Without it the temporary folder's file is next, then the data
    // folder's. The start reads its keys and drops the document, so the
    // request after it searches again.
    fs::remove(folder / "vtpxi_api_config.xml");
    Start();
    ASSERT_EQ(api.VantGetParamStruct_str("system/config", "path", path, sizeof path), 0);
    EXPECT_EQ(fs::path(path), temp / "vtpxi_api_config.xml");
    EXPECT_EQ(api.VantDriverDeInit(), 0);
    fs::remove(temp / "vtpxi_api_config.xml");
    Start();
    ASSERT_EQ(api.VantGetParamStruct_str("system/config", "path", path, sizeof path), 0);
    EXPECT_EQ(fs::path(path), data / "vtpxi_api_config.xml");
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}

namespace {

// The entries of the listing archive the build packs from the product data.
ArchiveEntries BuiltArchiveEntries()
{
    ArchiveEntries entries;
    int error = 0;
    const fs::path built = fs::path(VTPXI_API_LIBRARY).parent_path() / "VtOrvan.lst";
    zip_t* archive = zip_open(built.c_str(), ZIP_RDONLY, &error);
    if (!archive) {
        ADD_FAILURE() << "no archive " << built;
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t info;
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &info) != 0 || !file) {
            ADD_FAILURE() << "entry " << i;
            break;
        }
        std::string content(info.size, '\0');
        const zip_int64_t read = zip_fread(file, content.data(), info.size);
        zip_fclose(file);
        EXPECT_EQ(read, static_cast<zip_int64_t>(info.size)) << info.name;
        entries.emplace_back(info.name, content);
    }
    zip_discard(archive);
    return entries;
}

// One simulated 3120-LV.
const char* const kOneBoardConfig =
    "<?xml version='1.0'?><vtpxi_api_config><Configuration><Simulation><SimulationMode>SIMMODE_FORCE"
    "</SimulationMode><SimulatedBoards><ID0><KEY BaseModel=\"0x02000001\" BaseVersion=\"0x00100\" "
    "ConModel=\"0x04000101\" ConVersion=\"0x00100\"/></ID0></SimulatedBoards></Simulation></Configuration>"
    "</vtpxi_api_config>";

} // namespace

// A board listing whose analog channel count is no number cannot be read:
// the start answers an error of the table (100010, as for a document that
// cannot be read), never -1, which a client takes for a start with a
// warning.
TEST_F(ListingArchiveTest, ABoardListingWithAnUnreadableChannelCountFailsTheStart)
{
    ASSERT_TRUE(WriteArchive(BuiltArchiveEntries()));
    std::string listing = ReadText(ORVAN_BOARD_LISTING);
    const std::string six = "<AI>\n            <Channels>6</Channels>";
    size_t replaced = 0;
    for (size_t at = listing.find(six); at != std::string::npos; at = listing.find(six, at), ++replaced)
        listing.replace(at, six.size(), "<AI>\n            <Channels>abc</Channels>");
    ASSERT_GT(replaced, 0u);
    WriteText(folder / "BoardListing.xml", listing);
    WriteText(documents / "Vantelis/Orvan/vtpxi_api_config.xml", kOneBoardConfig);
    int count = 0;
    EXPECT_EQ(api.VantDriverInit(&count), 100010);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}

// The firmware file of an update comes out of the archive into a folder of
// the library's own below the temporary folder; after the update and the
// library's stop nothing of it is left there, also when the archive lacks
// the file.
TEST_F(ListingArchiveTest, NothingOfAFirmwareUpdateIsLeftInTheTemporaryFolder)
{
    for (const bool withFile : {true, false}) {
        // The built archive without its firmware folder; with the file the
        // listing names for the 3120-LV's latest revision.
        ArchiveEntries entries;
        for (const auto& entry : BuiltArchiveEntries())
            if (entry.first.rfind("firmware/", 0) != 0)
                entries.push_back(entry);
        if (withFile)
            entries.emplace_back("firmware/ORVAN-3120-LV_0111.rbf", std::string(4096, '\x5A'));
        ASSERT_TRUE(WriteArchive(entries));
        WriteText(documents / "Vantelis/Orvan/vtpxi_api_config.xml", kOneBoardConfig);
        int count = 0;
        ASSERT_EQ(api.VantDriverInit(&count), 0);
        ASSERT_EQ(api.VantSetParam_i32(0, 1, 0), 0); // open
        EXPECT_EQ(api.VantSetParamStruct_str("BoardId0/Base", "FWUpdate", "force"), withFile ? 0 : 260010);
        EXPECT_EQ(api.VantDriverDeInit(), 0);
        std::vector<std::string> left;
        for (const fs::directory_entry& entry : fs::directory_iterator(temp))
            if (entry.path().filename().string().rfind("orvan_extract_", 0) == 0)
                left.push_back(entry.path().filename().string());
        EXPECT_TRUE(left.empty()) << (withFile ? "after an update: " : "after a failed extraction: ") << left[0];
    }
}
