// Transports of the board driver's control requests and the driver access
// built on them.

#include "orvan_dev_transport.h"

#include "platform/devfile.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

// The descriptors this transport opened, one bit each: a request on any
// other value is refused before it reaches the system. Descriptors beyond
// the map are not used for devices.
constexpr int kDescriptorLimit = 65536;
std::array<std::atomic<uint64_t>, kDescriptorLimit / 64> g_opened{};

bool IsOpened(uint32_t handle)
{
    if (handle >= static_cast<uint32_t>(kDescriptorLimit))
        return false;
    return (g_opened[handle / 64].load(std::memory_order_acquire) >> (handle % 64)) & 1u;
}

void MarkOpened(uint32_t handle, bool opened)
{
    const uint64_t bit = uint64_t{1} << (handle % 64);
    if (opened)
        g_opened[handle / 64].fetch_or(bit, std::memory_order_acq_rel);
    else
        g_opened[handle / 64].fetch_and(~bit, std::memory_order_acq_rel);
}

int FileCount() { return platform::CountDeviceFiles(); }

uint32_t FileOpen(int32_t deviceNumber, int* error)
{
    const platform::DeviceHandle fd = platform::OpenDeviceFile(deviceNumber);
    if (!platform::IsValidDeviceHandle(fd)) {
        if (error)
            *error = errno;
        return kInvalidDevHandle;
    }
    if (fd >= kDescriptorLimit) {
        platform::CloseDeviceFile(fd);
        if (error)
            *error = EMFILE;
        return kInvalidDevHandle;
    }
    const auto handle = static_cast<uint32_t>(fd);
    MarkOpened(handle, true);
    return handle;
}

bool FileClose(uint32_t handle)
{
    if (!IsOpened(handle)) {
        errno = EBADF;
        return false;
    }
    MarkOpened(handle, false);
    return platform::CloseDeviceFile(static_cast<platform::DeviceHandle>(handle));
}

bool FileSend(uint32_t handle, uint32_t code, orvan_ioctl_packet* packet, uint32_t* returned, int* error)
{
    *returned = 0;
    const int rc = IsOpened(handle) ? platform::DeviceControl(static_cast<platform::DeviceHandle>(handle),
                                                              ORVAN_IOCTL_REQUEST(code), packet)
                                    : EBADF;
    if (rc != 0) {
        *error = rc;
        return false;
    }
    *returned = sizeof *packet;
    return true;
}

const DevTransport kDeviceFiles = {
    .name = "device files",
    .countDevices = FileCount,
    .open = FileOpen,
    .close = FileClose,
    .send = FileSend,
};

std::atomic<const DevTransport*> g_transport{&kDeviceFiles};
std::atomic<bool> g_chosen{false};
thread_local int t_lastOpenError = 0;

} // namespace

const DevTransport& DeviceFileTransport() { return kDeviceFiles; }

const DevTransport& DevActiveTransport() { return *g_transport.load(std::memory_order_acquire); }

void DevInstallTransport(const DevTransport* transport)
{
    g_transport.store(transport ? transport : &kDeviceFiles, std::memory_order_release);
    g_chosen.store(true, std::memory_order_release);
}

bool DevTakeTransportChoice() { return !g_chosen.exchange(true, std::memory_order_acq_rel); }

bool PciCancelRequest(uint32_t handle)
{
    const DevTransport& transport = DevActiveTransport();
    return transport.cancel && transport.cancel(handle);
}

uint32_t PciOpenDevice(int32_t deviceNumber)
{
    int error = 0;
    const uint32_t handle = DevActiveTransport().open(deviceNumber, &error);
    t_lastOpenError = handle == kInvalidDevHandle ? error : 0;
    return handle;
}

bool IsValidDeviceHandle(uint32_t handle) { return handle != kInvalidDevHandle; }

bool PciCloseDevice(uint32_t handle) { return DevActiveTransport().close(handle); }

bool PciDeviceGone(uint32_t handle)
{
    const DevTransport& transport = DevActiveTransport();
    return transport.gone && transport.gone(handle);
}

const char* PciFormatLastError(char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return buffer;
    buffer[0] = '\0';
    const int error = t_lastOpenError ? t_lastOpenError : errno;
    if (error == 0)
        return buffer;
    std::strncpy(buffer, std::strerror(error), size - 1);
    buffer[size - 1] = '\0';
    return buffer;
}
