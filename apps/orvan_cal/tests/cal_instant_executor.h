#pragma once
// An executor that answers at once with nothing behind it: the version
// text, the end of a script, 0 for every set and wait, and a fixed reply
// for every get. Tests and benches of the worker derive from it.

#include "CalCommand.h"
#include "IfOrvanCalCommandExecutor.h"

#include <string>

class InstantExecutor : public orvan_cal::IfOrvanCalCommandExecutor {
public:
    int executeText(int kind, std::string& reply) override
    {
        if (kind == commands::EndOfScript)
            return -2;
        reply = version;
        return 0;
    }
    int executeWait(int, int, std::string&) override { return 0; }
    int executeSetInt32(int, uint32_t, uint32_t, int32_t) override { return 0; }
    int executeSetInt64(int, uint32_t, uint32_t, int64_t) override { return 0; }
    int executeGetInt32(int, uint32_t, uint32_t, std::string& reply) override
    {
        reply = getReply;
        return 0;
    }
    int executeGetInt64(int, uint32_t, uint32_t, std::string& reply) override
    {
        reply = getReply;
        return 0;
    }
    int executeSetString(int, const std::string&, const std::string&, const std::string&) override { return 0; }
    int executeGetString(int, const std::string&, const std::string&, const std::string&,
                         std::string& reply) override
    {
        reply = getReply;
        return 0;
    }

    std::string version = "v1";
    std::string getReply = "0";
};
