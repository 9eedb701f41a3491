#include "CalLog.h"

namespace uni::log {

bool addFileSink(const std::string& fileName, bool autoFlush, UniLogSeverityLevel minSeverity,
                 const std::string& channel)
{
    // Two runs may compose the same file name within one second; appending
    // keeps what the first one wrote.
    return addSharedFileSink(fileName, true, autoFlush, minSeverity, 0, channel);
}

} // namespace uni::log
