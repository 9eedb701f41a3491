#pragma once
// What executing one command returns.

#include <string>

struct CommandResult {
    // 0 success, -2 ends the worker's loop, -1 the command kind does not fit
    // the operation or the line was no complete command; any other value is
    // a device-API result code or one of the server's own.
    int code = 0;
    // The value read by a get, the version text; possibly empty.
    std::string text;
};
