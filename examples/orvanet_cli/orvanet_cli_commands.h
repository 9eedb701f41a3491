#pragma once
// Commands of orvanet_cli beside the support library's own.

#include "uni_ipv4.h"

#include <string>
#include <vector>

namespace orvanet_cli {

// help [COMMAND]: the list of commands, or one command's usage; 0, or 2
// for an unknown command.
int help(const std::vector<std::string>& args);
// The usage text of a command (synopsis, then description); null for an
// unknown one.
const char* commandUsage(const std::string& name);
// A result's text for a person: the text given, or for the client's own
// codes (700001-700021), which have none, their name and number.
std::string describeResult(int code, const std::string& text);

// packet encode --cmd C [--data --board B --counter N --flags F] [FILE|-]
// packet decode [--data] [FILE|-]
// Exit status as the program's: 0, 1 input or packet failure, 2 usage.
int packet(const std::vector<std::string>& args);

// local [--real] [--simulated]: the local discovery once against the
// device API (or the library VTPXI_API_LIBRARY names).
int local(const std::vector<std::string>& args);

// log-server [--address A/MASK]... [--base-port P]: the log server fed
// with the lines of standard input.
int logServer(const std::vector<std::string>& args);

// data-node --listen ADDRESS:PORT --boards N --scan-size S --ring BYTES
//           [--can] [--uart] [--server-version V]: one data connection
// read by a data client node until the peer closes it.
int dataNode(const std::vector<std::string>& args);

// data-client --address A/MASK... [--base-port P] [--node ID:BOARDS:ADDRESS]...
//             [--scan-size S] [--ring BYTES]: the data client with those
// nodes until standard input ends.
int dataClient(const std::vector<std::string>& args);

// scan-trace --address A/MASK... [--base-port P]: a base client whose
// hooks print each call, one scan request per cycle and address, until
// standard input ends.
int scanTrace(const std::vector<std::string>& args);
// watch [--auto | --address A/MASK] [--base-port P] [--local-nodes N]
//       [--remote-nodes N] [--keep-nodes]: the network client as the
// explorer makes it, printing its events until standard input ends. Its
// lines are commands on the listed nodes (connect, disconnect, claim,
// unclaim, restart, reboot ID; ipconfig ID MODE ADDRESS NETMASK;
// get-struct ID TARGET ITEM), each printed with its result code and text.
int watch(const std::vector<std::string>& args);

// "A.B.C.D/M.M.M.M" as an address pair; false when either does not parse.
bool parsePair(const std::string& text, uni::ipv4::IpAddressPair& pair);

// Prints the problem and the usage line; 2.
int usage(const char* problem);

} // namespace orvanet_cli
