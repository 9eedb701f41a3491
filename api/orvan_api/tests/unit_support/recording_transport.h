#pragma once
// Unit-test transport of the board driver's control requests: a given
// number of devices (some of which refuse to open), handles 100 + device
// number, and every request written down with its packet as sent. Replies
// come from a function the test chooses (by default: status 512, packet
// otherwise unchanged); a request can be made to fail like a refused
// system call. Installed for the object's lifetime.

#include "orvan_dev_transport.h"
#include "orvan_ioctl.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

namespace fake_transport {

struct Request {
    uint32_t handle;
    uint32_t code;
    orvan_ioctl_packet sent;
};

inline int devices = 0;
inline std::set<int32_t> refusingOpen;
inline std::set<uint32_t> openHandles;
inline std::vector<Request> requests;
inline std::vector<int32_t> opened;
// Fills the reply in place; false makes the request fail with errno EIO.
inline std::function<bool(uint32_t code, orvan_ioctl_packet& packet)> reply;
inline int systemCalls = 0;

constexpr uint32_t kFirstHandle = 100;

inline const DevTransport kTransport = {
    .name = "recording",
    .countDevices = [] { return devices; },
    .open = [](int32_t device, int* error) -> uint32_t {
        opened.push_back(device);
        if (device < 0 || device >= devices || refusingOpen.count(device)) {
            *error = ENOENT;
            return kInvalidDevHandle;
        }
        const uint32_t handle = kFirstHandle + static_cast<uint32_t>(device);
        openHandles.insert(handle);
        return handle;
    },
    .close = [](uint32_t handle) { return openHandles.erase(handle) == 1; },
    .send = [](uint32_t handle, uint32_t code, orvan_ioctl_packet* packet, uint32_t* returned, int* error) {
        ++systemCalls;
        requests.push_back({handle, code, *packet});
        *returned = 0;
        if (reply && !reply(code, *packet)) {
            *error = EIO;
            return false;
        }
        if (!reply)
            packet->status = ApiSuccess;
        *returned = sizeof *packet;
        return true;
    },
};

} // namespace fake_transport

class RecordingTransport {
public:
    explicit RecordingTransport(int devices = 0) : m_previous(&DevActiveTransport())
    {
        fake_transport::devices = devices;
        fake_transport::refusingOpen.clear();
        fake_transport::openHandles.clear();
        fake_transport::requests.clear();
        fake_transport::opened.clear();
        fake_transport::reply = nullptr;
        fake_transport::systemCalls = 0;
        DevInstallTransport(&fake_transport::kTransport);
    }
    ~RecordingTransport() { DevInstallTransport(m_previous); }
    RecordingTransport(const RecordingTransport&) = delete;
    RecordingTransport& operator=(const RecordingTransport&) = delete;

    static void RefuseOpen(int32_t device) { fake_transport::refusingOpen.insert(device); }
    static void Reply(std::function<bool(uint32_t, orvan_ioctl_packet&)> reply)
    {
        fake_transport::reply = std::move(reply);
    }
    static const std::vector<fake_transport::Request>& Requests() { return fake_transport::requests; }
    static const std::set<uint32_t>& OpenHandles() { return fake_transport::openHandles; }
    static const std::vector<int32_t>& Opened() { return fake_transport::opened; }
    static void Clear() { fake_transport::requests.clear(); }

private:
    const DevTransport* m_previous;
};
