#pragma once
// A second network namespace for a program that plays a remote system,
// joined to the test's own namespace by a veth pair: the test's side
// "veth0" at 192.0.2.1/24, the program's side "veth1" at 192.0.2.2/24.
// Used from inside a test namespace (IN_NET_NAMESPACE of net_namespace.h):
//
//   Child peer("/usr/bin/unshare", PeerNamespaceArgs({PEER, ...}));
//   peer.waitFor(kNamespaceUp);   // the namespace exists now
//   ASSERT_TRUE(JoinPeerNamespace(peer.pid()));
//   peer.act("go");   // the program starts now, on its configured side
//
// The namespace goes when the program ends.

#include "net_namespace.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace orvanet_test {

inline constexpr const char* kClientAddress = "192.0.2.1";
inline constexpr const char* kPeerAddress = "192.0.2.2";

// Printed by the shell once its namespace exists.
inline constexpr const char* kNamespaceUp = "peer-namespace-up";

// Arguments of unshare: a shell in a namespace of its own that prints
// kNamespaceUp, waits for
// one line on standard input, brings up its side and then becomes the
// program (which keeps that standard input).
inline std::vector<std::string> PeerNamespaceArgs(const std::vector<std::string>& program)
{
    std::vector<std::string> args{"--net", "sh", "-c",
                                  "echo peer-namespace-up && read go && ip link set lo up && ip addr add 192.0.2.2/24 dev veth1 && "
                                  "ip link set veth1 up && exec \"$@\"",
                                  "peer-namespace"};
    args.insert(args.end(), program.begin(), program.end());
    return args;
}

// Makes the veth pair with veth1 in the namespace of process pid and
// brings up the test's side: true when every step succeeded.
inline bool JoinPeerNamespace(pid_t pid)
{
    return uni::test::Ip("link add veth0 type veth peer name veth1 netns " + std::to_string(pid)) &&
           uni::test::Ip("addr add 192.0.2.1/24 dev veth0") && uni::test::Ip("link set veth0 up");
}

} // namespace orvanet_test
