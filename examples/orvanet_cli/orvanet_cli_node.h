#pragma once
// The local-node and error-text commands of orvanet_cli.

#include <string>
#include <vector>

namespace orvanet_cli {

// local-node [get-struct TARGET ITEM | get-xml TARGET ITEM | get-i32 BOARD CMD | set-i32 BOARD CMD VALUE]
// Exit status: 0 the node connected and the operation answered 0 or a
// warning, 1 otherwise, 2 a usage error.
int localNode(const std::vector<std::string>& args);

// error-text CODE: exit status 0 when the client's table holds the code,
// 1 when not, 2 a usage error.
int errorText(const std::vector<std::string>& args);

} // namespace orvanet_cli
