#pragma once
// The remote-node command of orvanet_cli.

#include <string>
#include <vector>

namespace orvanet_cli {

// remote HOST:PORT --boards N [--sim] [--base-port P] OPERATION...
// with the operations get-struct T I, get-xml T I, get-i32 B C,
// set-i32 B C V, start-can B CH, read-can B N, error-text CODE and
// rename NAME: a network client with one state-5 remote node for that
// system, connected, each operation's result code and text and its
// answer printed. Exit status: 0 all answered 0 or a warning, 1 the
// connection or an operation failed, 2 a usage error.
int remote(const std::vector<std::string>& args);

} // namespace orvanet_cli
