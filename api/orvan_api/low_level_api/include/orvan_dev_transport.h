#pragma once
// How control requests reach the board driver: one table of operations
// (count the devices, open a device number, close, send one request) chosen
// once at start. The device-file transport talks to "/dev/orvan%d" (the
// folder moves with ORVAN_DEVICE_DIR); tests install a recording fake.
//
// Handles are the 32-bit device handles the board records keep. A transport
// sends only on handles it opened itself: any other value (a simulated
// board's number + 1 among them) fails like a refused system call without
// reaching the system.

#include "orvan_ioctl.h"

#include <cerrno>
#include <cstdint>
#include <string>

constexpr uint32_t kInvalidDevHandle = 0xFFFFFFFFu;
// The error of a request on a board whose connection has ended (the driver
// host went away): the transport has said so once for the board, and the
// request was not made. Nothing more is printed for it.
constexpr int kDevHostGone = ESHUTDOWN;

struct DevTransport {
    const char* name = "";
    // Number of board devices; -1 when they cannot be counted.
    int (*countDevices)() = nullptr;
    // A handle for the device, or kInvalidDevHandle (error: the system's
    // error number).
    uint32_t (*open)(int32_t deviceNumber, int* error) = nullptr;
    // False when the handle is not one of the transport's or the system
    // refuses to close it.
    bool (*close)(uint32_t handle) = nullptr;
    // Sends the packet as input and output of one request. False when the
    // request could not be made (error: the system's error number, or
    // kDevHostGone); returned receives the number of bytes that came back.
    bool (*send)(uint32_t handle, uint32_t code, orvan_ioctl_packet* packet, uint32_t* returned, int* error) = nullptr;
    // Optional. A run of count requests in a row (count > 0): of code, the
    // last one of lastCode, each with packet as input, made until one does
    // not succeed with ApiSuccess in its whole packet. made receives the
    // requests made, bytes the first data byte of each of them but the
    // last; the last one is answered as send answers a request (its result
    // and error, last its packet as it came back, returned its length).
    bool (*sendReadRun)(uint32_t handle, uint32_t code, uint32_t lastCode, uint32_t count,
                        const orvan_ioctl_packet* packet, uint8_t* bytes, uint32_t* made, orvan_ioctl_packet* last,
                        uint32_t* returned, int* error) = nullptr;
    // Optional. A run of count requests in a row (count > 0), request i of
    // codes[i] with packets[i] as input, made and answered as sendReadRun
    // makes and answers its requests.
    bool (*sendRun)(uint32_t handle, uint32_t count, const uint32_t* codes, const orvan_ioctl_packet* packets,
                    uint8_t* bytes, uint32_t* made, orvan_ioctl_packet* last, uint32_t* returned,
                    int* error) = nullptr;
    // Optional. Lets a settle time of the board's hardware pass where the
    // transport's boards keep their own time (the driver host's simulated
    // boards): true once it has passed; false where it cannot, and the
    // caller waits it out.
    bool (*settle)(uint32_t handle, uint32_t ms) = nullptr;
    // Optional. Alerts the request in flight on the handle; false when
    // the transport cannot.
    bool (*cancel)(uint32_t handle) = nullptr;
    // Optional. True once the handle's connection has ended (its driver
    // host went away): every request on it fails at once with kDevHostGone.
    bool (*gone)(uint32_t handle) = nullptr;
    // Optional. The four words of the location request of a device,
    // answered without opening it; false when they cannot be had.
    bool (*location)(int32_t deviceNumber, uint32_t values[4]) = nullptr;
    // Optional. The bridge whose secondary bus is bus: its bus, device
    // number and IDs; false for a root bus or an unknown one.
    bool (*parentOfBus)(int32_t bus, int32_t* parentBus, int32_t* parentDevice, int32_t* vendorId,
                        int32_t* deviceId) = nullptr;
};

const DevTransport& DeviceFileTransport();
// The driver host's transport (sockets in the host's folder).
const DevTransport& HostTransport();

// Chooses the transport: the driver host's when the device folder
// ($ORVAN_DEVICE_DIR, else /dev) holds its control socket "ctl", or, with
// the variable unset and no board device in /dev, when /run/orvan does; the
// device files otherwise. DevEnsureTransportChosen (orvan_pci_devices.h)
// makes the choice once.
void DevChooseTransport();
// The driver host's folder in use; empty when its transport is not.
std::string HostTransportFolder();

// The transport in use; tests install a fake and put the previous one back.
const DevTransport& DevActiveTransport();
void DevInstallTransport(const DevTransport* transport);
// True at the first call when no transport was installed before: the
// caller then makes the choice. False ever after.
bool DevTakeTransportChoice();

// Alerts the request in flight on a handle (the host transport's cancel);
// false when the transport has no such operation.
bool PciCancelRequest(uint32_t handle);

// Driver access of the board layer, over the active transport.
uint32_t PciOpenDevice(int32_t deviceNumber);
bool IsValidDeviceHandle(uint32_t handle);
bool PciCloseDevice(uint32_t handle);
// True when the handle's device can no longer be reached (the transport's
// gone); false where the transport cannot tell.
bool PciDeviceGone(uint32_t handle);
// The system's text for the last failure of PciOpenDevice (or errno), without
// a line end; empty when there is none.
const char* PciFormatLastError(char* buffer, size_t size);
