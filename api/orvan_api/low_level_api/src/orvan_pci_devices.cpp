// The board devices behind the active transport: their count and their
// PCI locations.

#include "orvan_pci_devices.h"

#include "orvan_dev_transport.h"
#include "orvan_pci_ioctl.h"

void DevEnsureTransportChosen()
{
    if (DevTakeTransportChoice())
        DevChooseTransport();
}

int32_t PciCountDevices(int* count)
{
    DevEnsureTransportChosen();
    const int devices = DevActiveTransport().countDevices();
    if (count)
        *count = devices < 0 ? 0 : devices;
    return devices < 0 ? static_cast<int32_t>(ApiFailed) : static_cast<int32_t>(ApiSuccess);
}

int GetDeviceCount()
{
    int count = 0;
    return PciCountDevices(&count) == ApiSuccess ? count : -1;
}

int PciGetLocations(PciLocationMap& locations)
{
    int count = 0;
    if (PciCountDevices(&count) != ApiSuccess)
        return -1;
    // A transport that knows the locations answers without opening a
    // device, so no file cleanup runs on a board another process uses.
    if (const auto location = DevActiveTransport().location) {
        for (int i = 0; i < count; ++i) {
            uint32_t values[4] = {};
            const bool known = location(i, values);
            PciLocation& entry = locations[i];
            entry.deviceNumber = i;
            entry.bus = known ? static_cast<int32_t>(values[1]) : -1;
            entry.device = known ? static_cast<int32_t>(values[2]) : -1;
        }
        return count;
    }
    // A device that does not open has no entry; the others still get theirs.
    bool complete = true;
    for (int i = 0; i < count; ++i) {
        const uint32_t handle = PciOpenDevice(i);
        if (!IsValidDeviceHandle(handle)) {
            complete = false;
            continue;
        }
        uint32_t values[4] = {};
        // A failed request leaves the location unknown (-1).
        const bool known = PciIoctl_GetPciLocation(handle, values) == ApiSuccess;
        PciCloseDevice(handle);
        PciLocation& entry = locations[i];
        entry.deviceNumber = i;
        entry.bus = known ? static_cast<int32_t>(values[1]) : -1;
        entry.device = known ? static_cast<int32_t>(values[2]) : -1;
    }
    return complete ? count : -1;
}
