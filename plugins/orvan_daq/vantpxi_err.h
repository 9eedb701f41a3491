#pragma once
// The check after every device-API call: a log line for every code but 0,
// and for real failures the two texts to the host.

#include <string>

#include "platform/host/app.h"

namespace orvan {

// The version the host's log line names beside a failure.
inline constexpr const char* kDaqVersion = "2.5.48441.00";

// True when code is a failure (positive and none of the five codes that
// are only logged). Never raises.
bool CheckApiResult(int code, const std::string& text, host::IApp* app);

}  // namespace orvan
