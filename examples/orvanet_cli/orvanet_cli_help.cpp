// The usage of each command of orvanet_cli, for "help" and for the
// line a usage error prints.

#include "orvanet_cli_commands.h"

#include <cstdio>
#include <cstring>

namespace orvanet_cli {

namespace {

struct CommandHelp {
    const char* name;
    const char* text; // synopsis lines, then the description
};

constexpr CommandHelp kCommands[] = {
    {"digest", R"~(digest [--bits 256|384|512] [FILE|-]
      prints the protocol digest of FILE (standard input when it is "-"
      or missing) in lower-case hex: the bytes a packet carries.)~"},
    {"interfaces", R"~(interfaces
      prints one line per network adapter: name, index, flags in hex, MAC
      text ("-" when it has none) and its IPv4 entries as address/mask;
      then the local address pairs the client works with, as its log
      lines give them.)~"},
    {"watch-addresses", R"~(watch-addresses [--mode 0|1] [--address A/MASK]...
      prints "watching address changes", then "notify <index> <kind>"
      for each address change (kind 1 added, 2 deleted) and the network
      client's verdict on it, "<verdict> added=<pairs> removed=<pairs>"
      (ADDITION, UPDATE, REMOVAL or IGNORE_ITF; pairs as address/mask,
      comma-separated), until interrupted (SIGINT or SIGTERM). Mode 1
      (the default) serves every interface, mode 0 only those holding
      one of the given addresses.)~"},
    {"log-server", R"~(log-server [--address A/MASK]... [--base-port P]
      runs the log server for remote log viewers on those addresses (all
      local ones without --address; base port 9237: scans at P + 3,
      viewers at P + 5) and hands it each line of standard input until
      its end.)~"},
    {"local", R"~(local [--real] [--simulated]
      runs the network client's local discovery once against the device
      API (or the library VTPXI_API_LIBRARY names): prints "loader level
      <n>", "local node: simulated=<true|false>" when a local node would
      be made (real boards with --real, simulated ones with --simulated;
      both without either), and "finished event 32".)~"},
    {"packet", R"~(packet encode --cmd C [--data --board B --counter N --flags F] [FILE|-]
      writes a control packet of command C (or with --data a data
      packet) around the bytes of FILE to standard output.
packet decode [--data] [FILE|-]
      prints "cmd=0x<command> len=<length> id=0x<id>" (with --data
      "board=<b> counter=<n> flags=0x<f> len=<length>") for each packet
      of FILE, or "result=<code>" where one does not read (-15 cut short
      or inconsistent, -19 digest mismatch) and stops there.)~"},
    {"remote", R"~(remote HOST:PORT --boards N [--sim] [--base-port P] OPERATION...
      a network client with one online remote node for that system,
      connected over its control port; then each operation (get-struct
      T I, get-xml T I, get-i32 B C, set-i32 B C V, start-can B CH,
      read-can B N, error-text CODE, rename NAME) with "<operation>
      <code> <text>" and its answer.)~"},
    {"local-node", R"~(local-node [--open] [get-struct TARGET ITEM | get-xml TARGET ITEM |
              get-i32 BOARD CMD | set-i32 BOARD CMD VALUE]
      connects a local node to the device API (simulated or real boards
      as the device API's configuration says) and prints "connect <code>",
      then its board count, enclosure count, simulation flag and name,
      then "result <code> <text>" of the operation and its answer.
      --open opens every board first ("open <code> <text>"): a board's
      items answer only while it is open (else 261, ERR_BOARD_NOT_OPEN).
      get-struct takes an item of a target (System EnclosureCount,
      BoardID0 Config); get-xml takes an XPath expression on one of a
      board's documents, BoardIDn/BoardProperties, /BaseEEPROM,
      /ConEEPROM, /BaseEEPROMSelfCal, /AITedsExN, or
      EnclosureIDn/EncProperties; a target without a document, or an
      expression that finds nothing, answers 100008 (ERR_TARGET_UNKNOWN).)~"},
    {"error-text", R"~(error-text CODE
      prints the text of CODE from the client's own table; for the
      client's own codes (700001-700021) their name and number; otherwise
      "-5 (not in the client's table)".)~"},
    {"data-node", R"~(data-node --listen ADDRESS:PORT --boards N --scan-size S --ring BYTES
            [--can] [--uart] [--server-version V]
      listens on ADDRESS:PORT (0: a free port), prints "listening on
      ADDRESS:<port>", accepts one data connection and reads it with a
      data client node of N boards, each configured with scans of S
      bytes and a DATA ring of BYTES bytes and started (CAN and UART
      opened and started when asked; server version V, default
      0x10100). Prints the node's "##DC## " lines of overflows and of the
      connection going down and counts the others (one per packet);
      once a second "packets <count> (+<since the last>)" and per board
      "board <b>: available=<scans> result=<code> samples=<count>
      position=<estimate>"; with --can each CAN frame as "can board=<b>
      port=<p> id=0x<id> ext=<0|1> data=<hex bytes> counter=<64-bit
      counter>", freeing them. Ends when the peer closes the connection.)~"},
    {"data-client", R"~(data-client --address A/MASK... [--base-port P] [--node ID:BOARDS:ADDRESS]...
              [--scan-size S] [--ring BYTES]
      runs the data client on the data port P + 10 (base port 9237) of
      each address, registers each node (id, board count, the address
      its data connection comes from) with every board configured for
      scans of S bytes (8) and a ring of BYTES (1 MiB) and started,
      prints "data client: connections at <port>", the "##DC## " lines
      and once a second "node <id> board <b>: available=<scans>
      result=<code>", until standard input ends.)~"},
    {"scan-trace", R"~(scan-trace --address A/MASK... [--base-port P]
      runs a base client on the ident port P + 2 whose hooks print each
      call ("startScan", "sendScanRequests from <address> result=<r>",
      "finishScan", "onDiscoveryMessage cmd=<c> len=<n> <document>"),
      prints "scan-trace: answers at <port>", until standard input ends.)~"},
    {"watch", R"~(watch [--auto | --address A/MASK] [--base-port P] [--local-nodes N]
        [--remote-nodes N] [--keep-nodes]
      builds the network client's configuration as the explorer does
      (--auto, the default: every interface, following address changes;
      --address: that one; base port 0 = 9237; local nodes 0, remote
      nodes 3), creates the client, accepts nodes without boards,
      attaches a queue, starts it and prints "watch: started result=0
      log port <p> data port <p>" (or, when a port could not be bound,
      the client's lines naming it and "watch: start failed
      result=<r>"), then each event as "<event name> node
      <id> [<address>] state <state>" ("-" for a node outside the list,
      such as the local node; the name alone for an event without a
      node), until standard input ends.)~"},
};

} // namespace

const char* commandUsage(const std::string& name)
{
    for (const CommandHelp& command : kCommands) {
        if (name == command.name)
            return command.text;
    }
    return nullptr;
}

int help(const std::vector<std::string>& args)
{
    if (args.size() > 1)
        return usage("help takes at most one COMMAND");
    if (args.size() == 1) {
        const char* text = commandUsage(args[0]);
        if (!text)
            return usage(("unknown command '" + args[0] + "'").c_str());
        std::printf("usage: orvanet_cli [OPTIONS] %s\n", text);
        return 0;
    }
    std::printf("usage: orvanet_cli [OPTIONS] COMMAND [ARGUMENTS]\n\n"
                "OPTIONS:\n"
                "  --log FILE          write the program's records to FILE as the explorer writes its log\n"
                "  --log-level LEVEL   their minimum level: debug, trace, info (default), assert, warning,\n"
                "                      error or fatal\n"
                "  --crash-reports     install the crash monitor; its reports attach the log file\n\n"
                "COMMANDS (orvanet_cli help COMMAND tells one):\n");
    for (const CommandHelp& command : kCommands) {
        const char* end = std::strchr(command.text, '\n');
        const int length = end ? static_cast<int>(end - command.text) : static_cast<int>(std::strlen(command.text));
        std::printf("  %.*s\n", length, command.text);
    }
    std::printf("\nExit status: 0 success, 1 the input could not be read, a packet did not read, an\n"
                "operation failed or the address monitor could not start, 2 a usage error.\n");
    return 0;
}

} // namespace orvanet_cli
