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

// A turn on the board devices among the programs of one machine: an
// advisory lock (flock) on the device folder, held from construction to
// destruction. Programs that reset or set up boards another program may be
// starting on (a start's probe, a stop's closes) take it, so that they take
// turns. Another holder is waited for up to the patience given, so that a
// holder that hangs delays a start but does not stop it; without the folder
// there is nothing to share and no turn.
class DeviceFolderTurn {
public:
    enum class Outcome { Held, NoFolder, TimedOut };
    explicit DeviceFolderTurn(std::chrono::milliseconds patience);
    ~DeviceFolderTurn();
    DeviceFolderTurn(const DeviceFolderTurn&) = delete;
    DeviceFolderTurn& operator=(const DeviceFolderTurn&) = delete;
    Outcome Result() const { return outcome_; }

private:
    int fd_ = -1;
    Outcome outcome_ = Outcome::NoFolder;
};

} // namespace platform
