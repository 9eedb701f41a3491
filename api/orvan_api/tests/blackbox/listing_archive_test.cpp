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
