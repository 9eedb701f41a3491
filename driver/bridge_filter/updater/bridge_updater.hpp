// vt_bridge_updater: adds the bridge filter to, or removes it from, the
// filter list ("UpperFilters") of every enclosure bridge (hardware ID
// beginning "PCI\VEN_12D8&DEV_E110" or "PCI\VEN_12D8&DEV_E112"), restarts the
// bridges so that the change takes effect, lists them, and re-runs itself
// with administrator rights when the change is refused.
//
// The platform stands behind three seams: the device registry (the driver
// host's control socket), the INF installer (nothing to run on Linux) and
// the elevator (pkexec).
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace bridge_updater {

struct DeviceInfo {
    unsigned index = 0; // the registry's own index of the device
    std::string hardwareId;
};

// The devices and their filter lists. Error results are errno numbers.
class IDeviceRegistry {
public:
    virtual ~IDeviceRegistry() = default;
    // Takes the list of PCI devices; false (with the errno number in error)
    // when it cannot be had.
    virtual bool Open(int& error) = 0;
    // The device at position i of the list; false past its end.
    virtual bool Device(unsigned i, DeviceInfo& device) = 0;
    // The bytes of the device's UpperFilters value (empty: not set); 0 or an
    // error.
    virtual int GetUpperFilters(const DeviceInfo& device, std::vector<uint8_t>& bytes) = 0;
    // Writes the value; 0, EACCES when the caller may not, or another error.
    virtual int SetUpperFilters(const DeviceInfo& device, const std::vector<uint8_t>& bytes) = 0;
    // Restarts the device so that its stack is built again; 0 or an error.
    virtual int Restart(const DeviceInfo& device) = 0;
};

// Runs an INF file's section with its command line ("DefaultInstall 132
// <inf>").
class IInfInstaller {
public:
    virtual ~IInfInstaller() = default;
    virtual void InstallHinfSection(const std::string& commandLine) = 0;
};

// The Linux installer: there is no INF file to run; the command line is
// only kept.
class RecordingInfInstaller final : public IInfInstaller {
public:
    void InstallHinfSection(const std::string& commandLine) override { commandLines.push_back(commandLine); }
    std::vector<std::string> commandLines;
};

// Runs the program again with administrator rights and waits for it: the
// child's exit code, or 0 when it cannot be started (also when the user
// refuses).
class IElevator {
public:
    virtual ~IElevator() = default;
    virtual int Run(const std::vector<std::string>& argv) = 0;
};

// The default elevator: pkexec, only when standard input is a terminal (a
// hidden start must never raise a prompt); otherwise "cannot start".
class PkexecElevator final : public IElevator {
public:
    int Run(const std::vector<std::string>& argv) override;
};

struct Environment {
    IDeviceRegistry& registry;
    IInfInstaller& inf;
    IElevator& elevator;
    std::ostream& out;
    std::ostream& err;
    // The pause around an INF section (500 ms).
    std::function<void(int milliseconds)> sleep;
};

// The program: its exit code (0, 1, 5, -1 or the elevated child's).
int RunBridgeUpdater(int argc, const char* const* argv, Environment& environment);

// Runs argv[0] again through the elevator, its arguments as they are and
// "--no-elevation" once among them: the child's exit code, 0 when it cannot
// start.
int RunElevated(int argc, const char* const* argv, IElevator& elevator);

// The filter-list operations, on a REG_MULTI_SZ value (entries each ended by
// a NUL, the list by a second NUL) and its byte size.
struct MultiSz {
    std::vector<char> data; // empty: no list
    uint32_t size = 0;
};

// Entries that begin with name, without regard to case.
bool IsFilterPresent(const MultiSz& list, const std::string& name);
// Appends name as the last entry.
void AddFilterEntry(MultiSz& list, const std::string& name);
// Drops every entry equal to name without regard to case.
void RemoveFilterEntry(MultiSz& list, const std::string& name);
std::string JoinMultiSz(const MultiSz& list, const std::string& separator);
// The text of an errno number, at most 255 characters; empty for 0.
std::string FormatLastError(int error);

} // namespace bridge_updater
