#pragma once
// The version manifest "API.DLL.Manifest.XML": which build of the library
// runs, from which file, in which program, with which kernel driver and with
// which log and simulation settings. Written into the log-file folder when
// the library starts.

#include "buildinfo.h"

#include <functional>
#include <cstdint>
#include <optional>
#include <string>

namespace orvan_version {

constexpr const char* kManifestFileName = "API.DLL.Manifest.XML";

// What the manifest records beyond the build information. The library takes
// every part from what it runs with (DefaultManifestSources); tests replace
// single parts.
struct VersionManifestSources {
    const BuildInformation* build = nullptr;
    std::function<std::optional<std::string>()> dllPath;         // no value: "DllPath" is left out
    std::function<std::string()> attachedProcess;
    std::function<std::string()> sysDriverVersion;
    std::function<std::string(const std::string& item)> apiItem;  // the text answered for an item of "Driver/Api"
    std::function<std::optional<std::string>()> simulatedMode;   // no value: the key is not set
};

VersionManifestSources DefaultManifestSources();

// Builds the manifest and stores it, replacing an earlier one. Nothing is
// reported: a failure while building leaves the earlier file and one error
// record in the developer log.
void BuildVersionManifest();
void BuildVersionManifest(const VersionManifestSources& sources);

// Full path of the library's own module file, found from one of its static
// objects; no value when it cannot be had.
std::optional<std::string> LibraryModuleFileName();

// The kernel driver's version text: "" under simulation or when device 0
// cannot be opened.
std::string GetSysDriverVersion();
// The same through a device handle of the board driver's transport: the
// driver's version request; the system's error text when it fails.
std::string GetSysDriverVersionOf(uint32_t handle);

} // namespace orvan_version
