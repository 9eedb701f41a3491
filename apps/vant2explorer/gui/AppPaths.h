#pragma once
// The explorer's folders and its log file.

#include "uni_log.h"

#include <filesystem>
#include <string>

enum AppPathKind : int {
    APP_PATH_LOG = 1,  // "%COMMON_DOCUMENTS%/Vantelis/vant2explorer/log"
};

// The shell folder identifier of the machine's common documents folder.
inline constexpr int CSIDL_COMMON_DOCUMENTS = 0x002e;

// The name of the log file in the APP_PATH_LOG folder.
inline constexpr const char* kLogFileName = "vant2explorer.log";

// The absolute path of the folder of that kind; an unknown kind gives the
// current folder (its template is empty).
std::filesystem::path getAppPath(AppPathKind kind);

// True when path is a folder afterwards: made with its missing parents
// when nothing is there; false when something else is in the way or the
// file system refuses.
bool createAppDirectory(const std::filesystem::path& path);

// The path of a shell folder: the common documents folder, or the
// temporary folder when that cannot be found. False when neither can.
bool getShellFolderPath(int csidl, std::string& path);

// Adds the log file's sink (rotation at 50 MiB, no collector, no channel
// filter) and attaches the file to crash reports. Without a log folder the
// program runs without a log file and says nothing.
void setupLogFile(bool synchronous, UniLogSeverityLevel minSeverity);

// Number formatting and parsing of the C run time use a decimal point,
// whatever the user's locale; the toolkit's own locale stays the user's.
void fixNumberLocale();
