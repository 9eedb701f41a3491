#include "orvanet_cli_remote.h"

#include "orvanet_cli_commands.h"
#include "orvanet_client.h"
#include "orvanet_client_node.h"

#include "uni_ipv4.h"

#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace orvanet_cli {

namespace {

using orvanet_api::ORVANetClient;
using orvanet_api::ORVANetClientNode;

bool readNumber(const std::string& text, int& value)
{
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        begin += 2;
    }
    const auto [next, error] = std::from_chars(begin, end, value, base);
    return !text.empty() && error == std::errc() && next == end;
}

// A network client whose node list takes one node made here, as
// discovery would make it.
class RemoteClient : public ORVANetClient {
public:
    using ORVANetClient::ORVANetClient;

    std::shared_ptr<ORVANetClientNode> add(const uni::ipv4::IpAddressPair& remote, uint32_t port, uint32_t boards,
                                           bool simulation)
    {
        auto node = std::make_shared<ORVANetClientNode>(this, newNodeId(), 0, boards, simulation);
        node->setAddress(remote);
        node->setPorts(orvanet_api::ORVANetPorts(port));
        node->guessLocalIpAddress(remote);
        node->startNode();
        node->setState(ORVANetClientNode::kStateFree);
        insertNode(node);
        return node;
    }
};

struct Operation {
    const char* name;
    size_t arguments;
};

const Operation kOperations[] = {{"get-struct", 2}, {"get-xml", 2},    {"get-i32", 2},    {"set-i32", 3},
                                 {"start-can", 2},  {"read-can", 2},   {"error-text", 1}, {"rename", 1}};

const Operation* findOperation(const std::string& name)
{
    for (const Operation& operation : kOperations)
        if (name == operation.name)
            return &operation;
    return nullptr;
}

// Runs one operation: its result code (numbers checked before).
int run(ORVANetClientNode& node, const std::string& name, const std::vector<std::string>& a, std::string& answer)
{
    int n[3] = {0, 0, 0};
    for (size_t i = 0; i < a.size() && i < 3; ++i)
        readNumber(a[i], n[i]);
    if (name == "get-struct")
        return node.GetParamStruct_str(a[0], a[1], answer);
    if (name == "get-xml")
        return node.GetParamXML_str(a[0], a[1], answer);
    if (name == "get-i32") {
        int value = 0;
        const int result = node.GetParam_i32(n[0], n[1], &value);
        answer = std::to_string(value);
        return result;
    }
    if (name == "set-i32")
        return node.SetParam_i32(n[0], n[1], n[2]);
    if (name == "start-can")
        return node.StartCAN(n[0], n[1]);
    if (name == "read-can") {
        std::vector<BOARD_CAN_FRAME> frames(static_cast<size_t>(n[1] > 0 ? n[1] : 0));
        int count = n[1];
        const int result = node.ReadCAN(n[0], frames.data(), &count);
        answer = std::to_string(result == 0 ? count : 0) + " frames";
        for (int i = 0; result == 0 && i < count; ++i) {
            char line[96];
            std::snprintf(line, sizeof line, "\n%u 0x%x %u", frames[i].Port, frames[i].Identifier,
                          frames[i].DataLength);
            answer += line;
        }
        return result;
    }
    if (name == "error-text")
        return node.ErrorConstantToString(n[0], answer);
    return node.setName(a[0]);
}

} // namespace

int remote(const std::vector<std::string>& args)
{
    if (args.empty())
        return usage("remote needs HOST:PORT");
    const size_t colon = args[0].rfind(':');
    int port = 0;
    if (colon == std::string::npos || !readNumber(args[0].substr(colon + 1), port) || port <= 0 || port > 65535)
        return usage("remote needs HOST:PORT");
    const std::string host = args[0].substr(0, colon);
    int boards = -1, basePort = static_cast<int>(orvanet_api::ORVANetPorts::kDefaultBasePort);
    bool simulation = false;
    size_t i = 1;
    for (; i < args.size(); ++i) {
        if (args[i] == "--boards" && i + 1 < args.size()) {
            if (!readNumber(args[++i], boards) || boards < 0)
                return usage("--boards needs a count");
        } else if (args[i] == "--base-port" && i + 1 < args.size()) {
            if (!readNumber(args[++i], basePort) || basePort <= 0 || basePort > 65535)
                return usage("--base-port needs a port");
        } else if (args[i] == "--sim") {
            simulation = true;
        } else {
            break;
        }
    }
    if (boards < 0)
        return usage("remote needs --boards N");
    // The operations, checked whole before anything connects.
    std::vector<std::pair<std::string, std::vector<std::string>>> operations;
    while (i < args.size()) {
        const Operation* operation = findOperation(args[i]);
        if (!operation)
            return usage(("unknown remote operation '" + args[i] + "'").c_str());
        if (i + operation->arguments >= args.size())
            return usage((std::string(operation->name) + " needs " + std::to_string(operation->arguments) +
                          " arguments").c_str());
        std::vector<std::string> values(args.begin() + static_cast<long>(i) + 1,
                                        args.begin() + static_cast<long>(i + 1 + operation->arguments));
        const bool numeric = std::string(operation->name) != "get-struct" &&
                             std::string(operation->name) != "get-xml" && std::string(operation->name) != "rename";
        for (const std::string& value : values) {
            int number = 0;
            if (numeric && !readNumber(value, number))
                return usage((std::string(operation->name) + " takes numbers").c_str());
        }
        operations.emplace_back(operation->name, values);
        i += 1 + operation->arguments;
    }

    // The local interface in the system's network decides the masks.
    const uni::ipv4::IpAddressPair unmasked(host, 0);
    const std::vector<uni::ipv4::IpAddressPair> locals = uni::ipv4::getLocalAddressPairs();
    const uni::ipv4::IpAddressPair* local = ORVANetClient::findLocalPair(locals, unmasked);
    if (!local) {
        std::fprintf(stderr, "orvanet_cli: no local address reaches %s\n", host.c_str());
        return 1;
    }
    const uni::ipv4::IpAddressPair remotePair(host, local->netMask());

    orvanet_api::ORVANetClientConfig config;
    config.mode = 0;
    config.basePort = basePort;
    config.addresses = {*local};
    config.remoteNodes = 1;
    RemoteClient client(config);
    const std::shared_ptr<ORVANetClientNode> node =
        client.add(remotePair, static_cast<uint32_t>(port), static_cast<uint32_t>(boards), simulation);

    const int connected = node->connect();
    std::string text;
    node->ErrorConstantToString(connected, text);
    text = describeResult(connected, text);
    std::printf("connect %d %s\n", connected, text.c_str());
    if (connected > 0) {
        node->disconnect();
        return 1;
    }
    int failed = 0;
    for (const auto& [name, values] : operations) {
        std::string answer;
        const int result = run(*node, name, values, answer);
        text.clear();
        node->ErrorConstantToString(result, text);
        text = describeResult(result, text);
        std::printf("%s %d %s\n", name.c_str(), result, text.c_str());
        if (!answer.empty() && result <= 0)
            std::printf("%s\n", answer.c_str());
        if (result > 0)
            failed = 1;
    }
    std::fflush(stdout);
    node->disconnect();
    return failed;
}

} // namespace orvanet_cli
