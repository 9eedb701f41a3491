#pragma once
// The one response line of an executed command: a prefix naming the board
// the command addressed, the status, and the text the command produced.

#include "CalCommand.h"
#include "CommandResult.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The text of a device-API result code ("Api not loaded" without a
// library).
using ErrorTextFunction = std::function<std::string(uint32_t)>;

// Turns a command value into the prefix of its response; holds nothing but
// the error-text function it was given.
class ResponseVisitorImpl {
public:
    explicit ResponseVisitorImpl(ErrorTextFunction toError);

    std::string prefix(const CalCommandValue& value) const;
    std::string errorText(int code) const;

    // The board of a string command's target: the first "/" element, upper
    // case, without its leading letters of B, O, A, R, D and I, when what
    // remains is a whole decimal int32; else 0.
    static int boardFromTarget(const std::string& target);

private:
    ErrorTextFunction m_toError;
};

class ResponseVisitor {
public:
    explicit ResponseVisitor(ErrorTextFunction toError);

    // The response line without a line end; "" for code -2. Pure.
    std::string respond(const CalCommand& command, const CommandResult& result) const;

private:
    std::shared_ptr<ResponseVisitorImpl> m_impl;
};
