/*
 * Checks where the log folder lies, how missing folders are created and what the log setup does
 * when its folder cannot be made. The tests work on real files below the fixture's scratch paths,
 * documents and root, and compare the disk's state with the functions' results.
 */
#include "AppPaths.h"

#include "uni_test_scratch.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

UNI_LOG_CHANNEL_LOGGER(APP_PATHS_TEST)

class AppPaths : public UniScratchTest {};

TEST_F(AppPaths, TheLogFolderLiesBelowTheCommonDocumentsFolder)
{
    EXPECT_EQ(getAppPath(APP_PATH_LOG), documents / "Vantelis/vant2explorer/log");
    EXPECT_EQ(getAppPath(static_cast<AppPathKind>(7)), fs::current_path()) << "an unknown kind has no template";
    std::string folder;
    ASSERT_TRUE(getShellFolderPath(CSIDL_COMMON_DOCUMENTS, folder));
    EXPECT_EQ(folder, documents.string());
}

TEST_F(AppPaths, CreateAppDirectoryMakesMissingFoldersAndRefusesAFile)
{
    const struct {
        const char* what;
        fs::path path;
        bool prepareFile;
        bool expected;
    } cases[] = {
        {"missing with parents", root / "a/b/c", false, true},
        {"existing folder", documents, false, true},
        {"a plain file", root / "file", true, false},
        {"below a plain file", root / "file/sub", true, false},
    };
    // The cases run in order within one scratch folder. The last two each write the plain file
    // "file" first, which then blocks both the path itself and the path below it.
    for (const auto& c : cases) {
        if (c.prepareFile)
            std::ofstream(root / "file") << "x";
        EXPECT_EQ(createAppDirectory(c.path), c.expected) << c.what;
        // The disk must agree with the return value: a refusal may not leave a folder behind.
        EXPECT_EQ(fs::is_directory(c.path), c.expected) << c.what;
    }
}

TEST_F(AppPaths, SetupLogFileWritesTheLogOrNothingWhenAFileIsInTheWay)
{
    for (const bool blocked : {true, false}) {
        SCOPED_TRACE(blocked ? "a plain file named log" : "an empty documents folder");
        // Clears what the blocked round left, so that the second round starts without the plain
        // file.
        fs::remove_all(documents / "Vantelis");
        const fs::path folder = documents / "Vantelis/vant2explorer/log";
        if (blocked) {
            // Makes only the parents, which leaves the name "log" free for the plain file.
            fs::create_directories(folder.parent_path());
            std::ofstream(folder) << "not a folder";
        }
        uni::log::init();
        setupLogFile(true, UNI_LOG_INFO);
        UNI_LOG(APP_PATHS_TEST, UNI_LOG_INFO) << "a start line";
        UNI_LOG(APP_PATHS_TEST, UNI_LOG_TRACE) << "below the minimum";
        if (blocked) {
            EXPECT_TRUE(fs::is_regular_file(folder));
            // The unchanged content shows that the log lines were not written into the blocking
            // file.
            EXPECT_EQ(ReadFile(folder), "not a folder");
            continue;
        }
        ASSERT_TRUE(fs::is_regular_file(folder / "vant2explorer.log"));
        const std::string log = ReadFile(folder / "vant2explorer.log");
        // The logger's channel name and the level are part of the expected line, so renaming the
        // channel above breaks this check.
        EXPECT_NE(log.find("APP_PATHS_TEST [INFO] a start line"), std::string::npos) << log;
        EXPECT_EQ(log.find("below the minimum"), std::string::npos) << log;
    }
}
