// Runs every selected test case in a process of its own, because the device
// API keeps process-wide state. ctest starts each case on its own already
// (ORVAN_TEST_ISOLATED is set there); run by hand, this main starts one
// child per case and sums up.

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Runs this program again with the list flag and builds full test names from its output. The child
// reaches the list check in main and returns there, so it starts no further children. An empty
// list comes back if the pipe cannot be opened.
std::vector<std::string> ListTests(const char* self, const std::vector<std::string>& passThrough)
{
    std::string command = std::string("'") + self + "' --gtest_list_tests";
    for (const std::string& arg : passThrough)
        command += " '" + arg + "'";
    std::vector<std::string> names;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return names;
    char line[1024];
    std::string suite;
    while (fgets(line, sizeof line, pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        if (text.empty())
            continue;
        // GoogleTest appends a parameter's value to a name as a "  # ..." note, which is no part
        // of the filter name.
        const size_t hash = text.find("  #");
        if (hash != std::string::npos)
            text.erase(hash);
        // Suite lines start at column 0 and end in a dot, case lines are indented:
        // "UartChannelTest." and "  DmaUartRoundTrip" join to "UartChannelTest.DmaUartRoundTrip".
        if (text[0] != ' ') {
            suite = text;
        } else {
            names.push_back(suite + text.substr(text.find_first_not_of(' ')));
        }
    }
    pclose(pipe);
    return names;
}

// Returns the child's exit code, 128 plus the signal number if a signal ended it (SIGSEGV, 11,
// gives 139), or -1 if it could not be started or waited for.
int RunChild(const char* self, const std::string& name)
{
    const std::string filter = "--gtest_filter=" + name;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.emplace_back("ORVAN_TEST_ISOLATED=1");
    // envp points into the strings of env, so env must not grow from here on.
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv = {const_cast<char*>(self), const_cast<char*>(filter.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, self, nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> passThrough;
    // Saved before InitGoogleTest, which removes the flags it recognises from argv.
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_filter", 14) == 0)
            passThrough.emplace_back(argv[i]);
    testing::InitGoogleTest(&argc, argv);
    if (getenv("ORVAN_TEST_ISOLATED") || GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();

    char self[4096];
    // readlink adds no terminator, so one byte is kept free for it.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return RUN_ALL_TESTS();
    self[n] = '\0';
    int passed = 0, failed = 0;
    for (const std::string& name : ListTests(self, passThrough)) {
        const int rc = RunChild(self, name);
        if (rc == 0)
            ++passed;
        else {
            ++failed;
            std::printf("FAILED: %s (exit %d)\n", name.c_str(), rc);
        }
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
