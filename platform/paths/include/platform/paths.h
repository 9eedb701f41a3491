#pragma once
// Where the system's shared folders are on this platform.

#include <string>

namespace platform {

// The folder below which the per-machine documents of the package live:
// $ORVAN_COMMON_DOCUMENTS when set, else $XDG_DATA_HOME (an absolute path),
// else the user's home folder followed by "/.local/share". Trailing
// separators are removed. False, with path unchanged, when none is known.
bool CommonDocumentsFolder(std::string& path);

// The current user's temporary folder: $TMPDIR when set, else "/tmp".
std::string TempFolder();

// The folder holding the board driver's device files: $ORVAN_DEVICE_DIR
// when set, else "/dev".
std::string DeviceFolder();

// Full path of the loaded file (shared library or program) whose image
// holds address; empty when none does.
std::string ModuleFileOf(const void* address);

} // namespace platform
