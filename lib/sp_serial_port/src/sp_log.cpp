/*
 * Builds one line per error and hands it to the channel logger, with the system's wording appended
 * through systemText for a nonzero errnum.
 */
#include "sp_log.h"

#include <cstring>
#include <string>

namespace sp {

std::string systemText(int errnum)
{
    std::string text = std::strerror(errnum);
    if (text.size() > 127)
        text.resize(127);
    return text;
}

void logError(const char* port, const char* message, int errnum)
{
    std::string line = std::string(port) + ": " + message;
    if (errnum != 0)
        line += ": " + systemText(errnum);
    UNI_LOG(serial_port, UNI_LOG_ERROR) << line;
}

} // namespace sp
