#include "net_namespace.h"

#include <sched.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace uni::test {

bool Ip(const std::string& arguments) {
    const std::string command = "ip " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

NamespaceStatus RunInNetNamespace(const std::function<void()>& body, std::string& why) {
    NamespaceStatus status = NamespaceStatus::Ran;
    // A network namespace belongs to the thread that made it and to what
    // that thread starts (threads, processes), so the test process itself
    // stays where it was.
    std::thread runner([&] {
        if (unshare(CLONE_NEWNET) != 0) {
            status = errno == EPERM ? NamespaceStatus::NoPermission : NamespaceStatus::SetUpFailed;
            why = std::string("unshare: ") + std::strerror(errno);
            return;
        }
        const bool made = Ip("link add dummy0 type dummy") ||
                          (Ip("link add dummy0 type veth peer name dummy0p") &&
                           Ip("link set dummy0p addrgenmode none") && Ip("link set dummy0p up"));
        if (!made || !Ip("link set dummy0 addrgenmode none") || !Ip("link set dummy0 up") || !Ip("link set lo up")) {
            status = NamespaceStatus::SetUpFailed;
            why = "ip could not make dummy0 (is iproute2 installed?)";
            return;
        }
        body();
    });
    runner.join();
    return status;
}

} // namespace uni::test
