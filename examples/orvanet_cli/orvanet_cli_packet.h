#pragma once
// The packet commands of orvanet_cli.

#include <string>
#include <vector>

namespace orvanet_cli {

// packet encode --cmd C [--data --board B --counter N --flags F] [FILE|-]
// packet decode [--data] [FILE|-]
// Exit status as the program's: 0, 1 input or packet failure, 2 usage.
int packet(const std::vector<std::string>& args);

// Prints the problem and the usage line; 2.
int usage(const char* problem);

} // namespace orvanet_cli
