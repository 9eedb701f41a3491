#pragma once
// The calibration server's application log: the program-wide logger
// unilogger_CAL_LOG (channel "CAL_LOG") and the file sink the program adds
// once at start, after uni::log::init.
//
//   UNI_LOG(CAL_LOG, UNI_LOG_INFO) << "Invalid command received " << line;

#include "uni_log.h"

#include <string>

UNI_LOG_CHANNEL_LOGGER(CAL_LOG)

namespace uni::log {

// Adds a text-file sink for fileName (one file, no rotation, opened for
// append so that a file already there keeps its lines, without following a
// link another user put at its name) writing the support library's record
// line, each record at once on the logging thread when autoFlush is set. A
// record passes when its "Severity" is at least minSeverity and, when
// channel is not empty, its "Channel" equals channel; a record without a
// severity never passes. Switches logging on. False when the file is
// refused (uni::log::addSharedFileSink).
bool addFileSink(const std::string& fileName, bool autoFlush, UniLogSeverityLevel minSeverity,
                 const std::string& channel);

} // namespace uni::log
