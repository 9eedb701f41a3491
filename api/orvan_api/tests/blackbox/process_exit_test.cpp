// The library stopped while its client's process ends: from an exit
// handler registered before the start, or from a static destructor of the
// client. The stop closes the boards of the demo configuration; nothing it
// reaches may be gone yet (the sanitizer builds report a read of freed
// memory, an invalid object or a leak as a failed exit).

#include "simulated_system.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

class ProcessExitTest : public SimulatedSystemTest, public ::testing::WithParamInterface<const char*> {};

} // namespace

TEST_P(ProcessExitTest, TheStopOnTheWayOutClosesTheBoardsCleanly)
{
    UseDemoConfig();

    const fs::path out = temp / "client.out";
    const fs::path err = temp / "client.err";
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> args = {ORVAN_EXIT_CLIENT, VTPXI_API_LIBRARY, GetParam()};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, ORVAN_EXIT_CLIENT, &files, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&files);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);

    const std::string output = ReadText(out);
    const std::string errors = ReadText(err);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << errors;
    EXPECT_NE(output.find("start answered 0 with -7 boards"), std::string::npos) << output;
    EXPECT_NE(output.find("open all answered 0"), std::string::npos) << output;
    EXPECT_NE(output.find("stop answered 0"), std::string::npos) << output;
    for (const char* report : {"Sanitizer", "runtime error"})
        EXPECT_EQ(errors.find(report), std::string::npos) << errors;
}

INSTANTIATE_TEST_SUITE_P(Ways, ProcessExitTest, ::testing::Values("atexit", "static"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "atexit" ? "ExitHandler" : "StaticDestructor";
                         });
