// The default elevator: pkexec, only from a terminal.
#include "bridge_updater.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

extern char** environ;

namespace bridge_updater {

int PkexecElevator::Run(const std::vector<std::string>& argv)
{
    // Without a terminal no one could answer the prompt: the start that the
    // device API makes, hidden, never raises one.
    if (argv.empty() || !::isatty(STDIN_FILENO))
        return 0;
    char self[PATH_MAX + 1] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, PATH_MAX);
    std::vector<std::string> arguments{"pkexec", length > 0 ? std::string(self, static_cast<size_t>(length)) : argv[0]};
    arguments.insert(arguments.end(), argv.begin() + 1, argv.end());
    std::vector<char*> pointers;
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawnp(&child, "pkexec", nullptr, nullptr, pointers.data(), environ) != 0)
        return 0;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return 0;
    }
    if (!WIFEXITED(status))
        return 0;
    // pkexec's own refusals (126: not authorised or dismissed, 127: cannot
    // authenticate) mean the child never ran.
    const int code = WEXITSTATUS(status);
    return code == 126 || code == 127 ? 0 : code;
}

} // namespace bridge_updater
