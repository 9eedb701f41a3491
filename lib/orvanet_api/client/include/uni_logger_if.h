#pragma once
// A sink for the text lines of the network client library.

#include <string>

namespace uni::osal {

class IfLogger {
public:
    virtual ~IfLogger() = default;
    virtual void log(const std::string& text) = 0;
};

} // namespace uni::osal
