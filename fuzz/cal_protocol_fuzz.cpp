// One line of the calibration protocol as a station sends it over the
// serial line: parsed, then answered for success and for code -1. The line
// member must come out without CR and LF, and both responses carry a status.

#include "OrvanCalProtocolParser.h"
#include "ResponseVisitor.h"
#include "uni_log.h"

#include <cstdint>
#include <cstdlib>
#include <string>

// Without a sink the logging core would print every record of an unknown
// line; set up, it drops them until a sink is added.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    uni::log::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const OrvanCalProtocolParser parser;
    static const ResponseVisitor visitor([](uint32_t code) { return "ERR_" + std::to_string(code); });

    const std::string line(reinterpret_cast<const char*>(data), size);
    CalCommand command;
    try {
        command = parser.parse(line);
    } catch (const OrvanCalProtocolParser::ParsingError&) {
        return 0;
    }
    if (command.line.find_first_of("\r\n") != std::string::npos)
        std::abort();
    const std::string ok = visitor.respond(command, {0, "text"});
    const std::string failed = visitor.respond(command, {-1, ""});
    if (ok.empty() || failed.empty())
        std::abort();
    return 0;
}
