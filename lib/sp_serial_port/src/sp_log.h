#pragma once
// The serial port library's log channel "serial_port".

#include "uni_log.h"

UNI_LOG_CHANNEL_LOGGER(serial_port)

namespace sp {

// Writes "<port>: <message>" at error level on "serial_port", followed by
// ": " and the text of errnum (at most 127 characters) when errnum is not 0.
void logError(const char* port, const char* message, int errnum = 0);

// The text of a system error number, cut at 127 characters.
std::string systemText(int errnum);

} // namespace sp
