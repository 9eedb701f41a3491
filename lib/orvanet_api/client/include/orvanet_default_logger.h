#pragma once
// The client library's text logger: hands each text to a function given at
// construction (the network client gives the log server's log). Holds no
// lock; callable from any thread when the function is.

#include "uni_logger_if.h"

#include <functional>
#include <string>

class ORVANetDefaultLogger : public uni::osal::IfLogger {
public:
    using Sink = std::function<void(const std::string&)>;

    explicit ORVANetDefaultLogger(Sink sink) : m_sink(std::move(sink)) {}
    // Hands the text on; an empty function ignores it.
    void log(const std::string& text) override
    {
        if (m_sink)
            m_sink(text);
    }

private:
    Sink m_sink;
};
