#pragma once
// The board driver's device files ("orvan0", "orvan1", ... in the device
// folder of the platform) and the file handles the device layer talks to.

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

} // namespace platform
