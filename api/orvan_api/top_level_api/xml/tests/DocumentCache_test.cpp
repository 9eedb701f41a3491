/*
 * Checks which configuration document LoadApiConfigXML hands out: the text built into the library,
 * or a vtpxi_api_config.xml from the temporary folder or the data folder. The tests write small
 * files whose SimulationMode names their origin and read it back through ModeOf, so one string
 * tells which source won. A test that loads creates the cache first, since without it nothing is
 * loaded, and the fixture releases it before the scratch folders are torn down. A loaded document
 * stays in use until it is reset, so a file written later shows up after ResetApiConfig.
 */
#include "DocumentCache.h"

#include "../../../tests/unit_support/scratch_env.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::string ConfigWithMode(const char* mode)
{
    // The mode goes in unescaped, so it must hold no markup characters. The elements are the path
    // that ModeOf walks below the document element.
    return std::string("<?xml version='1.0'?><vtpxi_api_config><Configuration><Simulation><SimulationMode>") + mode +
           "</SimulationMode></Simulation></Configuration></vtpxi_api_config>";
}

std::string ModeOf(pugi::xml_document* document)
{
    // A failed load thus shows up as a mismatch in the comparison and does not end the run. A
    // missing path gives an empty string, because pugixml's empty nodes answer empty text.
    if (!document)
        return "<none>";
    return document->document_element().first_element_by_path("Configuration/Simulation/SimulationMode").text().get();
}

class DocumentCacheTest : public ScratchEnvTest {
protected:
    void SetUp() override
    {
        ScratchEnvTest::SetUp();
        dataFolder = documents / "Vantelis/Orvan";
    }
    void TearDown() override
    {
        // Comes before the base class clears its environment, so that no document is carried into
        // the next test. Tests that hold no instance at this point get here as well, so releasing
        // nothing has to be harmless.
        DocumentCache::ReleaseInstance();
        ScratchEnvTest::TearDown();
    }
    fs::path dataFolder;
};

} // namespace

TEST_F(DocumentCacheTest, WithoutCacheNothingIsLoadedOrCreated)
{
    EXPECT_EQ(LoadApiConfigXML(), nullptr);
    EXPECT_EQ(GetApiConfigFolder(), "");
    EXPECT_EQ(GetApiConfigFilePath(), "");
    EXPECT_THROW(DocumentCache::ResetApiConfig(), std::runtime_error);
    // Asking for the folder and the path must leave the disk as it was: not even the parent of the
    // data folder may have appeared.
    EXPECT_FALSE(fs::exists(documents / "Vantelis"));
}

TEST_F(DocumentCacheTest, BuiltInTextWhenNoFileExists)
{
    DocumentCache::CreateInstance();
    pugi::xml_document* document = LoadApiConfigXML();
    ASSERT_NE(document, nullptr);
    EXPECT_STREQ(document->document_element().name(), "vtpxi_api_config");
    EXPECT_EQ(ModeOf(document), "SIMMODE_NORMAL");
    const pugi::xml_node config = document->document_element().child("Configuration");
    EXPECT_STREQ(config.first_element_by_path("Simulation/SimulatedBoards/AIScale").text().get(), "80");
    EXPECT_STREQ(config.first_element_by_path("Simulation/Enabled").text().get(), "true");
    EXPECT_STREQ(config.first_element_by_path("Logger/LogFile").text().get(), "VantOrvan_Dev.log");
    EXPECT_STREQ(config.first_element_by_path("Logger/LogLevel").text().get(), "LogOnError");
    // Both checks use pugixml's conversion of a node to bool: the first element must be absent,
    // the second present even if it holds no text.
    EXPECT_FALSE(config.first_element_by_path("Misc/CacheMergeResult"));
    EXPECT_TRUE(config.first_element_by_path("Simulation/SimulatedEnclosures"));
    const pugi::xml_node levels = document->document_element().first_element_by_path("Definition/Logger/LogLevel");
    EXPECT_STREQ(levels.child("ID5").text().get(), "LogOff");
    // Pins the size of the built-in text, so an edit that changes its length has to change this
    // number too.
    EXPECT_EQ(std::strlen(kDefaultApiConfigText), 2978u);
    EXPECT_EQ(std::strchr(kDefaultApiConfigText, '\n'), nullptr);

    // With no file found, folder and path still name the place in the data folder where a file
    // would be read.
    EXPECT_EQ(GetApiConfigFolder(), dataFolder.string());
    EXPECT_EQ(GetApiConfigFilePath(), (dataFolder / "vtpxi_api_config.xml").string());
    // Loaded once: the same document until it is reset.
    EXPECT_EQ(LoadApiConfigXML(), document);
}

TEST_F(DocumentCacheTest, SearchOrderAndBrokenFiles)
{
    struct Case {
        const char* tempContent;   // null: no file
        const char* dataContent;
        const char* mode;
        // When false, the data folder is expected, also in the rows where the built-in text is
        // used.
        bool fromTemp;
    } cases[] = {
        {nullptr, nullptr, "SIMMODE_NORMAL", false},
        {nullptr, "DATA", "DATA", false},
        {"TEMP", "DATA", "TEMP", true},
        {"<broken", "DATA", "DATA", false},
        {"<broken", "<broken", "SIMMODE_NORMAL", false},
    };
    for (const Case& c : cases) {
        // The rows share both folders, so the files of the row before have to go. Removing a file
        // that does not exist is no error.
        fs::remove(temp / "vtpxi_api_config.xml");
        fs::remove(dataFolder / "vtpxi_api_config.xml");
        auto content = [](const char* text) {
            // Text that starts with '<' is written as it stands, which gives the malformed file;
            // "TEMP" becomes a well-formed file whose mode is TEMP.
            return text[0] == '<' ? std::string(text) : ConfigWithMode(text);
        };
        if (c.tempContent)
            WriteFile(temp / "vtpxi_api_config.xml", content(c.tempContent));
        if (c.dataContent)
            WriteFile(dataFolder / "vtpxi_api_config.xml", content(c.dataContent));
        DocumentCache::CreateInstance();
        EXPECT_EQ(ModeOf(LoadApiConfigXML()), c.mode) << c.mode;
        EXPECT_EQ(GetApiConfigFolder(), (c.fromTemp ? temp : dataFolder).string()) << c.mode;
        DocumentCache::ReleaseInstance();
    }
}

TEST_F(DocumentCacheTest, TemporaryFolderFileOnlyWhenNobodyElseCanHavePlantedIt)
{
    const bool root = geteuid() == 0;
    // Used only when running as root, so it is sure to differ from the id of the running user.
    constexpr uid_t kOther = 65534;
    // Taken together, the rows say: the running user's own file is used when nobody else may write
    // it, or when nobody else may write its folder; a file of another user is not used.
    struct Case {
        mode_t folderMode;
        bool folderOther;    // folder belongs to another user
        mode_t fileMode;
        bool fileOther;      // file belongs to another user
        bool taken;
    } cases[] = {
        {0700, false, 0644, false, true},
        {0755, false, 0666, false, true},     // own folder that only its owner may write
        {01777, false, 0644, false, true},    // shared folder, own file nobody else may write
        {01777, false, 0664, false, false},   // shared folder, file others may write
        {01777, false, 0646, false, false},
        {0775, false, 0666, false, false},    // group may write folder and file
        {01777, true, 0644, true, false},     // planted by another user
        {01777, true, 0644, false, true},     // shared folder of another user, own file
        {0700, true, 0644, true, false},
    };
    for (const Case& c : cases) {
        if ((c.folderOther || c.fileOther) && !root)
            continue;  // handing files to another user needs root
        const fs::path folder = temp / "shared";
        fs::remove_all(folder);
        fs::create_directories(folder);
        WriteFile(folder / "vtpxi_api_config.xml", ConfigWithMode("TEMP"));
        WriteFile(dataFolder / "vtpxi_api_config.xml", ConfigWithMode("DATA"));
        // Set with chmod because the umask cuts the modes of newly created files and would blur
        // the difference between the rows.
        ASSERT_EQ(chmod((folder / "vtpxi_api_config.xml").c_str(), c.fileMode), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
        if (c.fileOther) {
            ASSERT_EQ(chown((folder / "vtpxi_api_config.xml").c_str(), kOther, kOther), 0);
        }
        if (c.folderOther) {
            ASSERT_EQ(chown(folder.c_str(), kOther, kOther), 0);
        }
        SetEnv("TMPDIR", folder.c_str());

        DocumentCache::CreateInstance();
        EXPECT_EQ(ModeOf(LoadApiConfigXML()), c.taken ? "TEMP" : "DATA")
            << std::oct << c.folderMode << " " << c.fileMode << " other " << c.folderOther << c.fileOther;
        DocumentCache::ReleaseInstance();
    }
}

TEST_F(DocumentCacheTest, ResetMakesTheNextLoadReadTheDiskAgain)
{
    DocumentCache::CreateInstance();
    EXPECT_EQ(ModeOf(LoadApiConfigXML()), "SIMMODE_NORMAL");
    // Written when the built-in text is already loaded, so the two reads that follow differ only
    // by the reset between them.
    WriteFile(dataFolder / "vtpxi_api_config.xml", ConfigWithMode("SIMMODE_FORCE"));
    EXPECT_EQ(ModeOf(LoadApiConfigXML()), "SIMMODE_NORMAL");  // still the cached one
    DocumentCache::ResetApiConfig();
    EXPECT_EQ(ModeOf(LoadApiConfigXML()), "SIMMODE_FORCE");
    // The folder of the file in use.
    EXPECT_EQ(GetApiConfigFilePath(), (dataFolder / "vtpxi_api_config.xml").string());
}
