#pragma once
// The "cal protocol": one text command per line from a calibration station
// or a script file, turned into a CalCommand.
//
// A line names a device-API function, then the board or target, the command
// or item and the value, separated by ";". Command ids are given by name
// from a fixed table (longest match) or, in one numeric form, in hex.

#include "CalCommand.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class OrvanCalProtocolParser {
public:
    class ParsingError : public std::runtime_error {
    public:
        ParsingError() : std::runtime_error("cal protocol: Error parsing command") {}
    };

    // Builds the command-name table once; a parser is used by one thread at
    // a time.
    OrvanCalProtocolParser();

    // Every line yields a value: a line that is not one complete command is
    // logged ("Invalid command received " + line) and gives UnknownCommand.
    // Throws ParsingError only when the grammar itself fails.
    CalCommand parse(const std::string& line) const;

    // The id of the longest table name the text begins with, and that
    // name's length; length 0 when no name fits.
    struct NameMatch {
        uint32_t id = 0;
        size_t length = 0;
    };
    NameMatch matchName(std::string_view text) const;

private:
    // A trie over the name table: each node's children as (byte, node)
    // pairs, and the id of the name that ends at the node, if any.
    struct Node {
        std::vector<std::pair<char, uint32_t>> children;
        int64_t id = -1;
    };
    std::vector<Node> m_nodes;

    CalCommandValue runGrammar(std::string_view line) const;
};
