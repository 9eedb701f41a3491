#include "FilePaths.h"

#include "ApiErrorCodes.h"
#include "../../tests/unit_support/scratch_env.h"

#include <climits>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

using FilePathsTest = ScratchEnvTest;

TEST_F(FilePathsTest, EachFolderFunctionCreatesItsFolderAndTheDataFolder)
{
    struct Case {
        int32_t (*function)(std::string&);
        const char* suffix;
    } cases[] = {
        {GetDataFolder, "/Vantelis/Orvan"},
        {GetBackupFolder, "/Vantelis/Orvan/Backup"},
        {GetHWTestResultsFolder, "/Vantelis/Orvan/HWTest_Results"},
        {GetLogFilesFolder, "/Vantelis/Orvan/LogFiles"},
        {GetSystemXMLFolder, "/Vantelis/Orvan/SystemXML"},
    };
    for (const Case& c : cases) {
        fs::remove_all(documents / "Vantelis");
        std::string path;
        ASSERT_EQ(c.function(path), ERR_NONE) << c.suffix;
        EXPECT_EQ(path, documents.string() + c.suffix);
        EXPECT_TRUE(fs::is_directory(path)) << path;
        EXPECT_TRUE(fs::is_directory(documents / "Vantelis/Orvan")) << c.suffix;
        // A second call finds the folder and answers the same text.
        std::string again;
        ASSERT_EQ(c.function(again), ERR_NONE);
        EXPECT_EQ(again, path);
    }
}

TEST_F(FilePathsTest, FolderThatCannotBeCreatedStillAnswersItsPath)
{
    WriteFile(documents / "Vantelis", "a file in the way");
    std::string path;
    EXPECT_EQ(GetLogFilesFolder(path), ERR_NONE);
    EXPECT_EQ(path, (documents / "Vantelis/Orvan/LogFiles").string());
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(FilePathsTest, CommonDocumentsFolderComesFromThePlatform)
{
    std::string path;
    ASSERT_EQ(GetCommonDocumentsFolder(path), ERR_NONE);
    EXPECT_EQ(path, documents.string());
}

TEST_F(FilePathsTest, TempFolderLosesUpToTwoTrailingSeparatorsAndIsCreated)
{
    struct Case {
        std::string reported;
        std::string expected;
    } cases[] = {
        {(temp / "a").string(), (temp / "a").string()},
        {(temp / "b").string() + "/", (temp / "b").string()},
        {(temp / "c").string() + "//", (temp / "c").string()},
        {(temp / "d").string() + "///", (temp / "d").string() + "/"},
    };
    for (const Case& c : cases) {
        SetEnv("TMPDIR", c.reported.c_str());
        char buffer[PATH_MAX];
        ASSERT_EQ(GetTempFolder(buffer, sizeof buffer), buffer) << c.reported;
        EXPECT_EQ(std::string(buffer), c.expected);
        EXPECT_TRUE(fs::is_directory(c.expected));
    }
}

TEST_F(FilePathsTest, TempFolderTooLongForTheBufferClearsIt)
{
    char buffer[4];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(GetTempFolder(buffer, sizeof buffer), nullptr);
    for (char c : buffer)
        EXPECT_EQ(c, '\0');
    EXPECT_EQ(GetTempFolder(nullptr, 100), nullptr);

    // Exactly size - 1 characters fit.
    const std::string folder = temp.string();
    std::string exact(folder.size() + 1, 'x');
    EXPECT_EQ(GetTempFolder(exact.data(), static_cast<uint32_t>(exact.size())), exact.data());
    EXPECT_STREQ(exact.c_str(), folder.c_str());
}

TEST_F(FilePathsTest, ModuleFileNameIsTheFileHoldingTheLibraryCode)
{
    // Linked statically here, so the library's code lives in this program.
    char self[PATH_MAX];
    ASSERT_NE(realpath("/proc/self/exe", self), nullptr);
    char buffer[PATH_MAX];
    ASSERT_EQ(GetApiModuleFileName(buffer, sizeof buffer), buffer);
    EXPECT_STREQ(buffer, self);

    char small[5];
    ASSERT_EQ(GetApiModuleFileName(small, sizeof small), small);
    EXPECT_EQ(std::string(small), std::string(self).substr(0, 4));

    EXPECT_EQ(GetApiModuleFileName(nullptr, 260), nullptr);
    EXPECT_EQ(GetApiModuleFileName(buffer, 0), nullptr);
}

TEST_F(FilePathsTest, CreateFolderTreeTellsWhetherItCreatedSomething)
{
    const std::string deep = (root / "x/y/z").string();
    EXPECT_TRUE(CreateFolderTree(deep.c_str()));
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_FALSE(CreateFolderTree(deep.c_str()));
    EXPECT_FALSE(CreateFolderTree(nullptr));
}
