#include "orvanet_cli_node.h"

#include "orvan_client_node_wrapper.h"
#include "orvanet_cli_commands.h"
#include "orvanet_error_texts.h"
#include "vtpxi_api.h"

#include <charconv>
#include <cstdio>
#include <string>

namespace orvanet_cli {

namespace {

bool readInt(const std::string& text, int& value)
{
    const char* end = text.data() + text.size();
    int base = 10;
    const char* begin = text.data();
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        begin += 2;
    }
    const auto [next, error] = std::from_chars(begin, end, value, base);
    return !text.empty() && error == std::errc() && next == end;
}

} // namespace

int localNode(const std::vector<std::string>& given)
{
    // --open first: the boards are opened in this connection, as the
    // explorer does before it reads a board; the device API answers a
    // board's items only while the board is open, and a connection of this
    // program ends with its one operation.
    std::vector<std::string> args = given;
    const bool open = !args.empty() && args[0] == "--open";
    if (open)
        args.erase(args.begin());
    const std::string operation = args.empty() ? "" : args[0];
    const size_t expected = operation.empty()                                 ? 0
                            : operation == "get-struct" || operation == "get-xml" ? 3
                            : operation == "get-i32"                          ? 3
                            : operation == "set-i32"                          ? 4
                                                                              : 1;
    if (!operation.empty() && expected == 1)
        return usage(("unknown local-node operation '" + operation + "'").c_str());
    if (args.size() != expected)
        return usage(("local-node " + operation + " needs " + std::to_string(expected - 1) + " arguments").c_str());
    int board = 0, command = 0, value = 0;
    if (operation == "get-i32" || operation == "set-i32") {
        if (!readInt(args[1], board) || !readInt(args[2], command) ||
            (operation == "set-i32" && !readInt(args[3], value)))
            return usage("BOARD, CMD and VALUE are numbers");
    }

    orvanet_api::ORVANetLocalClientNode node(0, false);
    const int connected = node.connect();
    std::printf("connect %d\n", connected);
    if (connected > 0)
        return 1;
    std::printf("boards %d\nenclosures %d\nsimulation %d\nname %s\n", node.getBoardCount(),
                node.getEnclosureCount(), node.isSimulation() ? 1 : 0, node.getName().c_str());
    if (open) {
        const int opened = node.SetParam_i32(0, VTPXI_CMD_OPEN_BOARD_ALL, 0);
        std::string text;
        node.ErrorConstantToString(opened, text);
        std::printf("open %d %s\n", opened, describeResult(opened, text).c_str());
        if (opened > 0) {
            node.disconnect();
            return 1;
        }
    }

    int result = 0;
    std::string answer;
    if (operation == "get-struct")
        result = node.GetParamStruct_str(args[1], args[2], answer);
    else if (operation == "get-xml")
        result = node.GetParamXML_str(args[1], args[2], answer);
    else if (operation == "get-i32") {
        result = node.GetParam_i32(board, command, &value);
        answer = std::to_string(value);
    } else if (operation == "set-i32")
        result = node.SetParam_i32(board, command, value);
    if (!operation.empty()) {
        std::string text;
        node.ErrorConstantToString(result, text);
        text = describeResult(result, text);
        std::printf("result %d %s\n", result, text.c_str());
        if (result <= 0 && operation != "set-i32")
            std::printf("%s\n", answer.c_str());
    }
    node.disconnect();
    return result > 0 ? 1 : 0;
}

int errorText(const std::vector<std::string>& args)
{
    int code = 0;
    if (args.size() != 1 || !readInt(args[0], code))
        return usage("error-text needs one CODE");
    orvanet_api::ORVANetErrorTexts table;
    table.buildErrorTextMap();
    std::string text;
    const int result = table.getErrorText(code, text);
    if (result != 0) {
        // The client's own codes are named, though no device-API text has them.
        const std::string named = describeResult(code, "");
        if (!named.empty()) {
            std::printf("%s\n", named.c_str());
            return 0;
        }
        std::printf("%d (not in the client's table)\n", result);
        return 1;
    }
    std::printf("%s\n", text.c_str());
    return 0;
}

} // namespace orvanet_cli
