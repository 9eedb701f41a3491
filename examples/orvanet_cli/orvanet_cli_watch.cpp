#include "orvanet_cli_commands.h"

#include "orvan_client_node_wrapper.h"
#include "orvanet_bytes.h"
#include "orvanet_client.h"

#include "uni_event_queue.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace orvanet_cli {

namespace {

// Wakes the printing thread once the client is gone; no client event has
// this id.
constexpr uint32_t kEndOfWatch = 0xFFFFFFFF;

bool parseCount(const std::string& text, unsigned long maximum, unsigned long& value)
{
    char* end = nullptr;
    value = std::strtoul(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && value <= maximum;
}

// "<event name> node <id> [<address>] state <state>" for node events, the
// name alone for the others. Nodes outside the list (the local node, one
// that already left) show "-" as their state.
std::string describe(orvanet_api::ORVANetClient& client, uint32_t id, const std::vector<uint8_t>& payload)
{
    std::string line = orvanet_api::clientEventName(id);
    if (payload.size() != 4)
        return line;
    const uint32_t nodeId = orvanet_api::bytes::get32(payload.data());
    std::string address, state = "-";
    if (const std::shared_ptr<orvanet_api::ORVANetClientNode> node = client.getNode(nodeId)) {
        address = node->getAddress();
        state = std::to_string(node->getState());
    } else if (const auto local = client.localNode(); local && local->getNodeId() == nodeId) {
        address = local->getAddress();
    }
    return line + " node " + std::to_string(nodeId) + " [" + address + "] state " + state;
}

constexpr int kUnknownNode = 700005;

// One command line of the standard input against the listed nodes: the
// printed "<command> <code> <text>" line, with the answer on the next
// line where the command gives one; "" for an empty line. The node is
// claimed while the command runs, so that no sweep removes it meanwhile.
std::string command(orvanet_api::ORVANetClient& client, const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    if (words.empty())
        return "";
    static const std::map<std::string, size_t> kArguments = {
        {"connect", 1}, {"disconnect", 1}, {"claim", 1},    {"unclaim", 1},
        {"restart", 1}, {"reboot", 1},     {"ipconfig", 4}, {"get-struct", 3}};
    const auto known = kArguments.find(words[0]);
    unsigned long id = 0;
    if (known == kArguments.end() || words.size() != known->second + 1 || !parseCount(words[1], 0xFFFFFFFF, id))
        return "usage: connect|disconnect|claim|unclaim|restart|reboot ID | ipconfig ID MODE ADDRESS NETMASK | "
               "get-struct ID TARGET ITEM";
    const std::string& name = words[0];
    const auto nodeId = static_cast<uint32_t>(id);
    int result = kUnknownNode;
    std::string answer;
    if (name == "unclaim") {
        if (const std::shared_ptr<orvanet_api::ORVANetClientNode> node = client.getNode(nodeId)) {
            node->unclaim();
            result = 0;
        }
    } else if (orvanet_api::ORVANetClientNode* node = client.claimNode(nodeId)) {
        bool release = true;
        if (name == "connect") {
            result = node->connect();
        } else if (name == "disconnect") {
            // The disconnect releases the node itself; it may leave the
            // list right after.
            node->disconnect();
            result = 0;
            release = false;
        } else if (name == "claim") {
            result = 0;
            release = false;
        } else if (name == "restart") {
            result = node->restartServer();
        } else if (name == "reboot") {
            result = node->rebootSystem();
        } else if (name == "ipconfig") {
            char* end = nullptr;
            const long mode = std::strtol(words[2].c_str(), &end, 10);
            result = *end == '\0' ? node->setIpConfig(static_cast<int>(mode), words[3], words[4]) : 700004;
        } else {
            result = node->GetParamStruct_str(words[2], words[3], answer);
        }
        if (release)
            node->unclaim();
    }
    std::string text;
    client.getErrorText(result, text);
    std::string printed = name + " " + std::to_string(result) + " " + text;
    if (name == "get-struct" && result <= 0 && result != kUnknownNode)
        printed += "\n" + answer;
    return printed;
}

} // namespace

int watch(const std::vector<std::string>& args)
{
    orvanet_api::ORVANetClientConfig config;
    // The explorer's choice: every interface unless one address is given.
    config.mode = 1;
    config.remoteNodes = 3;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--auto") {
            config.mode = 1;
            config.addresses.clear();
            continue;
        }
        if (arg == "--keep-nodes") {
            config.keepNodes = true;
            continue;
        }
        if (arg != "--address" && arg != "--base-port" && arg != "--local-nodes" && arg != "--remote-nodes")
            return usage(("unexpected argument '" + arg + "'").c_str());
        if (i + 1 == args.size())
            return usage((arg + " needs a value").c_str());
        const std::string& value = args[++i];
        unsigned long number = 0;
        bool ok = true;
        if (arg == "--address") {
            uni::ipv4::IpAddressPair pair;
            ok = parsePair(value, pair);
            config.mode = 0;
            config.addresses = {pair};
        } else if (arg == "--base-port") {
            ok = parseCount(value, 0xFFFF - 10, number) && number > 0;
            config.basePort = static_cast<int>(number);
        } else if (arg == "--local-nodes") {
            ok = parseCount(value, 3, number);
            config.localNodes = static_cast<int>(number);
        } else {
            ok = parseCount(value, 3, number);
            config.remoteNodes = static_cast<int>(number);
        }
        if (!ok)
            return usage(("invalid value '" + value + "' of " + arg).c_str());
    }

    uni::EventQueue queue;
    auto client = std::make_unique<orvanet_api::ORVANetClient>(config);
    client->acceptEmptyNodes = true;
    std::thread printer([&queue, &client] {
        std::vector<uint8_t> payload;
        for (;;) {
            uint32_t id = 0, length = 0;
            if (queue.wait(id, length, uni::EventQueue::INFINITE) < 0)
                return;
            payload.assign(length, 0);
            if (length)
                queue.read(payload.data(), length);
            queue.done();
            if (id == kEndOfWatch)
                return;
            const std::string line = describe(*client, id, payload);
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        }
    });
    client->attachEventQueue(&queue);
    const int started = client->start();
    const orvanet_api::ORVANetPorts ports = client->currentConfig().getPorts();
    // The ports are the client's only when the start bound them; a failed
    // start names what it could not bind on the lines before.
    if (started == 0)
        std::printf("watch: started result=%d log port %u data port %u\n", started, ports.logPort, ports.dataPort);
    else
        std::printf("watch: start failed result=%d\n", started);
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
        const std::string printed = command(*client, line);
        if (printed.empty())
            continue;
        std::printf("%s\n", printed.c_str());
        std::fflush(stdout);
    }
    // The printer, which looks nodes up, ends before the client; events
    // posted meanwhile stay unprinted in the queue, which outlives it.
    queue.post(kEndOfWatch, nullptr, 0);
    printer.join();
    client.reset();
    return started == 0 ? 0 : 1;
}

} // namespace orvanet_cli
