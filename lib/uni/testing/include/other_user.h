#pragma once
// Running a shell command as another local user, for the tests that play
// a user who shares the machine with the program under test: uid and gid
// 65534 (nobody), without groups, or as a member of the group a test
// chose for its shared folder. Only root can do so; the tests skip
// otherwise.

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace uni::testing {

inline constexpr uid_t kOtherUser = 65534;

inline bool CanActAsOtherUser() { return geteuid() == 0; }

// The command line that runs command (through sh -c) as uid 65534; with
// memberOf set, also as a member of that group.
inline std::string AsOtherUser(const std::string& command, gid_t memberOf = 0)
{
    std::string quoted = "'";
    for (const char c : command)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    const std::string groups =
        memberOf ? "--groups=" + std::to_string(memberOf) : std::string("--clear-groups");
    return "setpriv --reuid=65534 --regid=65534 " + groups + " sh -c " + quoted;
}

// Runs command as that user; its exit code (-1 when it did not end normally).
inline int RunAsOtherUser(const std::string& command, gid_t memberOf = 0)
{
    const int status = std::system(AsOtherUser(command, memberOf).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace uni::testing
