#pragma once
// Where the system's shared folders are on this platform.

#include <string>

namespace platform {

// The machine-wide folder below which the package's documents live unless
// $ORVAN_COMMON_DOCUMENTS names another; the install step makes it (group
// "orvan", group-writable, setgid, sticky).
inline constexpr const char* kMachineDocumentsFolder = "/var/lib/orvan";

// The common documents folder and whether every user of the machine shares it.
struct CommonDocuments {
    std::string path;
    bool machineWide = true;  // false: the per-user folder stands in
};

// The folder below which the per-machine documents of the package live:
// $ORVAN_COMMON_DOCUMENTS when set; else the machine-wide folder when it
// is a folder this process may write, or when it is missing and can be
// made; else the per-user folder, $XDG_DATA_HOME (an absolute path) or the
// user's home folder followed by "/.local/share", with machineWide false.
// Trailing separators are removed. False, with where unchanged, when none
// is known.
bool LocateCommonDocuments(CommonDocuments& where);

// The path LocateCommonDocuments gives.
bool CommonDocumentsFolder(std::string& path);

// The machine-wide folder in use; SetMachineDocumentsFolder replaces it
// ("" restores kMachineDocumentsFolder), for tests, which must not touch the
// real one.
void SetMachineDocumentsFolder(const std::string& folder);
std::string MachineDocumentsFolder();

// The current user's temporary folder: $TMPDIR when set, else "/tmp".
std::string TempFolder();

// The folder holding the board driver's device files: $ORVAN_DEVICE_DIR
// when set, else "/dev".
std::string DeviceFolder();

// Full path of the loaded file (shared library or program) whose image
// holds address; empty when none does.
std::string ModuleFileOf(const void* address);

} // namespace platform
