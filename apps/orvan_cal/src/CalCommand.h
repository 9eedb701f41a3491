#pragma once
// One parsed line of the calibration protocol: the command value and the
// received line without its CR and LF characters.

#include <cstdint>
#include <string>
#include <variant>

namespace commands {

// The command kind every parsed command carries (stored as int).
enum CMD : int {
    SetParamI32 = 1,        // "VantSetParam_i32", "SetParam_i32"
    GetParamI32 = 2,        // "VantGetParam_i32"
    SetParamI64 = 3,        // "VantSetParam_i64"
    GetParamI64 = 4,        // "VantGetParam_i64"
    SetParamStructStr = 5,  // "VantSetParamStruct_str"
    GetParamStructStr = 6,  // "VantGetParamStruct_str"
    SetParamXmlStr = 7,     // "VantSetParamXML_str"
    GetParamXmlStr = 8,     // "VantGetParamXML_str"
    VersionCalServer = 9,   // "VersionCALSERVER"
    VersionApi = 10,        // "VersionAPI"
    MsWait = 11,            // "MS_WAIT"
    EndOfScript = 12,       // made by the script task only, never parsed
};

} // namespace commands

// An empty line; also what the grammar's fallback leaves.
struct NoCommand {
    bool operator==(const NoCommand&) const = default;
};
// A line of blanks only.
struct EmptyLine {
    bool operator==(const EmptyLine&) const = default;
};
// A "//" line.
struct Comment {
    bool operator==(const Comment&) const = default;
};
// A line that is not one complete command.
struct UnknownCommand {
    bool operator==(const UnknownCommand&) const = default;
};

struct SimpleCommand {
    commands::CMD kind{};
    bool operator==(const SimpleCommand&) const = default;
};

struct CommandArg1 {
    commands::CMD kind{};
    int32_t arg = 0;
    bool operator==(const CommandArg1&) const = default;
};

// The 32-bit and 64-bit numeric sets; the width picks the device-API call.
template <typename T>
struct OrvanSetIntCommand {
    commands::CMD kind{};
    int32_t board = 0;
    int32_t commandId = 0;
    T value = 0;
    bool operator==(const OrvanSetIntCommand&) const = default;
};

// The numeric gets carry no value; the tag type only picks the call.
template <typename T>
struct OrvanGetIntCommand {
    commands::CMD kind{};
    int32_t board = 0;
    int32_t commandId = 0;
    bool operator==(const OrvanGetIntCommand&) const = default;
};

struct OrvanSetStrCommand {
    commands::CMD kind{};
    std::string target;
    std::string item;
    std::string value;
    bool operator==(const OrvanSetStrCommand&) const = default;
};

// value is the read's input text (the initial content of the result buffer).
struct OrvanGetStrCommand {
    commands::CMD kind{};
    std::string target;
    std::string item;
    std::string value;
    bool operator==(const OrvanGetStrCommand&) const = default;
};

using CalCommandValue =
    std::variant<NoCommand, EmptyLine, Comment, UnknownCommand, SimpleCommand, CommandArg1,
                 OrvanSetIntCommand<int32_t>, OrvanSetIntCommand<int64_t>, OrvanGetIntCommand<int32_t>,
                 OrvanGetIntCommand<int64_t>, OrvanSetStrCommand, OrvanGetStrCommand>;

struct CalCommand {
    CalCommandValue value;
    std::string line; // the received line, every CR and LF removed
};
