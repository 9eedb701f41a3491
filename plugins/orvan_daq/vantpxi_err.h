#pragma once
// The check after every device-API call: a log line for every code but 0,
// and for real failures the two texts to the host.

#include <string>
#include <vector>

#include "platform/host/app.h"

namespace orvan {

// The version the host's log line names beside a failure.
inline constexpr const char* kDaqVersion = "2.5.48441.00";

// True when code is a failure (positive and none of the five codes that
// are only logged). Never raises.
bool CheckApiResult(int code, const std::string& text, host::IApp* app);

// The two texts a failure gives the host (debug output, log), kept for a
// caller off the host's thread that hands them on later from there.
struct HostTexts {
    std::string debug, log;
};
bool CheckApiResult(int code, const std::string& text, std::vector<HostTexts>& later);
// Hands kept texts to the host (on the host's thread) and empties the list.
void HandOnHostTexts(std::vector<HostTexts>& texts, host::IApp* app);

}  // namespace orvan
