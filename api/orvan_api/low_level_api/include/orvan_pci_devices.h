#pragma once
// The board devices behind the transport: their count (the first count
// chooses the transport) and where they sit on the PCI bus.

#include <cstdint>
#include <map>
#include <string>

// Chooses the transport now unless that happened already or one was
// installed (the first count does it too): for the enclosure set-up, which
// may come before any count.
void DevEnsureTransportChosen();

// 512 with the number of devices, 513 when they cannot be counted.
int32_t PciCountDevices(int* count);
// The device count, or -1 when it cannot be had.
int GetDeviceCount();

// Where a board device sits on the PCI bus.
struct PciLocation {
    int32_t deviceNumber = -1;
    int32_t bus = -1;
    int32_t device = -1;
    std::string name;
};
using PciLocationMap = std::map<int32_t, PciLocation>;

// Opens each device, asks for its PCI location and closes it again (a
// transport that knows the locations answers them without opening a
// device). The device count, 0 when there is none, -1 when counting fails
// or a device does not open (the devices that opened keep their entries).
int PciGetLocations(PciLocationMap& locations);
