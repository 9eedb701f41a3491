#pragma once
// The board driver's device files ("orvan0", "orvan1", ... in the device
// folder of the platform) and the file handles the device layer talks to.

#include <chrono>
#include <cstdint>
#include <string>

namespace platform {

using DeviceHandle = intptr_t;
constexpr DeviceHandle kInvalidDeviceHandle = -1;

// Path of the device file of a device number.
std::string DeviceFilePath(int32_t deviceNumber);

// Number of board device files; 0 when the device folder is missing, -1
// when it cannot be read.
int CountDeviceFiles();

// Opens the device file for reading and writing; kInvalidDeviceHandle on
// failure (errno tells why).
DeviceHandle OpenDeviceFile(int32_t deviceNumber);

bool IsValidDeviceHandle(DeviceHandle handle);

// Closes the handle; false when the system refuses (errno tells why).
bool CloseDeviceFile(DeviceHandle handle);

// One control request on an open device file: ioctl(request, data),
// retried when a signal interrupts it. 0, or the system's error number.
int DeviceControl(DeviceHandle handle, unsigned long request, void* data);

// True when the folder holds the driver host's control socket "ctl".
bool HoldsHostControlSocket(const std::string& folder);

// The folder the board devices are reached in: the device folder, except
// when ORVAN_DEVICE_DIR is unset and /dev holds neither the driver host's
// control socket nor board device files while the host's default folder
// (/run/orvan) holds its control socket: then that folder.
std::string BoardDevicesFolder();

// The folder whose lock is the turn on the boards reached in the folder
// given: the real folder of the driver host's control socket (links
// resolved) when it holds one, which the host keeps for the boards' group;
// else the folder itself.
std::string BoardTurnFolder(const std::string& devicesFolder);

// A turn on the board devices among the programs of one machine: an
// advisory lock (flock) on a folder of the board devices, held from
// construction to destruction. Programs that reset or set up boards another
// program may be starting on (a start's probe, a stop's closes) take it, so
// that they take turns. Another holder is waited for up to the patience
// given, so that a holder that hangs delays a start but does not stop it.
//
// Only the boards' users may hold the turn: a folder that every user may
// open (read permission for others, such as /dev) is never locked, since
// any local user could then hold every start off; the turn is then not
// taken (OpenToEveryone). Without the folder there is nothing to share and
// no turn (NoFolder).
class DeviceFolderTurn {
public:
    enum class Outcome { Held, NoFolder, OpenToEveryone, TimedOut };
    DeviceFolderTurn(const std::string& folder, std::chrono::milliseconds patience);
    ~DeviceFolderTurn();
    DeviceFolderTurn(const DeviceFolderTurn&) = delete;
    DeviceFolderTurn& operator=(const DeviceFolderTurn&) = delete;
    Outcome Result() const { return outcome_; }

private:
    int fd_ = -1;
    Outcome outcome_ = Outcome::NoFolder;
};

} // namespace platform
