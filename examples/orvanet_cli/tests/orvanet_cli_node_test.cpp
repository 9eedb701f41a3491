// orvanet_cli's local-node and error-text commands, run as a user runs them.

#include "uni_test_scratch.h"

#include <gmock/gmock.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class OrvanetCliNodeTest : public UniScratchTest {
protected:
    // Runs the program with arguments; its standard output and exit status.
    static int Run(const std::string& args, std::string& printed)
    {
        const std::string command = std::string("'") + ORVANET_CLI + "' " + args + " 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return -1;
        char block[4096];
        for (size_t n; (n = fread(block, 1, sizeof block, pipe)) > 0;)
            printed.append(block, n);
        const int status = pclose(pipe);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(OrvanetCliNodeTest, ErrorTextOfTheClientsTable)
{
    const struct {
        const char* args;
        int exit;
        const char* printed;
    } cases[] = {
        {"error-text 0", 0, "ERR_NONE (0)\n"},
        {"error-text 2560", 0, "ERR_TIMEOUT (0x0a00)\n"},
        {"error-text -400000", 0, "WARNING_LAST_CONFIG_NOT_FOUND (- 400000)\n"},
        {"error-text 1028", 1, "-5 (not in the client's table)\n"},
        {"error-text 700002", 1, "-5 (not in the client's table)\n"},
        {"error-text", 2, ""},
        {"error-text twelve", 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        std::string printed;
        EXPECT_EQ(Run(c.args, printed), c.exit);
        EXPECT_EQ(printed, c.printed);
    }
}

TEST_F(OrvanetCliNodeTest, LocalNodeOnTheDemoSystem)
{
    SetEnv("VTPXI_API_LIBRARY", VTPXI_API_LIBRARY);
    SetEnv("ORVAN_DEVICE_DIR", (root / "dev").c_str());
    fs::create_directories(root / "dev");
    fs::create_directories(documents / "Vantelis" / "Orvan");
    fs::copy_file(ORVAN_DEMO_CONFIG, documents / "Vantelis" / "Orvan" / "vtpxi_api_config.xml");

    std::string printed;
    EXPECT_EQ(Run("local-node get-struct System EnclosureCount", printed), 0);
    EXPECT_EQ(printed, "connect 0\nboards 6\nenclosures 1\nsimulation 1\nname LocalNode\n"
                       "result 0 ERR_NONE (0)\n1\n");

    printed.clear();
    EXPECT_EQ(Run("local-node get-struct BoardID99 Key", printed), 1);
    EXPECT_THAT(printed, ::testing::HasSubstr("result 100030 ERR_BOARD_NO_NOT_VALID (100030)\n"));

    printed.clear();
    EXPECT_EQ(Run("local-node get-i32 0", printed), 2);
    EXPECT_EQ(printed, "");

    SetEnv("VTPXI_API_LIBRARY", (temp / "nowhere.so").c_str());
    printed.clear();
    EXPECT_EQ(Run("local-node", printed), 1);
    EXPECT_EQ(printed, "connect 2\n");
}

} // namespace
