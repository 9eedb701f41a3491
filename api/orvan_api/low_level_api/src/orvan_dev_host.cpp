// The driver host's transport: one connection per open board ("orvan<N>" in
// the host's folder), a request frame per control request, and the host's
// control socket "ctl" for the device list, the locations, the PCI tree and
// the registration of the shared memory the driver writes into.
#include "orvan_dev_transport.h"

#include "orvan_dma_buffer.h"
#include "platform/devfile.h"
#include "platform/hostlink.h"
#include "platform/paths.h"

#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

namespace hl = platform::hostlink;

namespace {

// Completion statuses of the driver's requests.
constexpr uint32_t kStatusSuccess = 0x00000000u;
constexpr uint32_t kStatusNotImplemented = 0xC0000002u;

std::mutex g_mutex;           // the folder, the device list, the control connection
std::string g_folder;
std::vector<int32_t> g_numbers; // device numbers of the host's boards, by index
int g_control = -1;

// One open board connection: its requests one at a time; close waits for
// the one in flight. Once its stream has broken (the driver host ended or
// dropped it) it is gone: said once, and every later request fails at once
// without reaching the socket.
struct Connection {
    int fd = -1;
    int32_t number = -1;  // the host's device number ("orvan<number>")
    std::mutex request;
    std::atomic<bool> gone{false};
};

// The connection's stream broke with error: it is gone from now on. The
// first request to meet that says so, one line for the board; its caller
// and every later one get kDevHostGone.
void Lose(Connection& connection, int error)
{
    if (!connection.gone.exchange(true))
        std::fprintf(stderr, "driver host: board orvan%d: the driver host is gone (%s); the board's requests fail\n",
                     static_cast<int>(connection.number), std::strerror(error));
}
std::mutex g_connectionsMutex;
std::map<uint32_t, std::shared_ptr<Connection>> g_connections;

std::shared_ptr<Connection> Find(uint32_t handle)
{
    std::lock_guard<std::mutex> lock(g_connectionsMutex);
    const auto it = g_connections.find(handle);
    return it == g_connections.end() ? nullptr : it->second;
}

// A control request on the kept connection (made on first use).
hl::ControlReply Control(const std::string& line, int fd = -1)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_control < 0)
        g_control = hl::Connect(g_folder + "/ctl");
    if (g_control < 0) {
        hl::ControlReply reply;
        reply.error = errno;
        return reply;
    }
    hl::ControlReply reply = hl::ControlRequest(g_control, line, fd);
    if (!reply.ok && reply.error == EPIPE) {
        // The host went away: the next request tries a new connection.
        close(g_control);
        g_control = -1;
    }
    return reply;
}

int HostCount()
{
    const hl::ControlReply reply = Control("LIST");
    if (!reply.ok)
        return -1;
    std::vector<int32_t> numbers;
    for (const std::string& line : reply.lines)
        numbers.push_back(static_cast<int32_t>(std::strtol(line.c_str(), nullptr, 10)));
    std::lock_guard<std::mutex> lock(g_mutex);
    g_numbers = std::move(numbers);
    return static_cast<int>(g_numbers.size());
}

int32_t NumberAt(int32_t index)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return index >= 0 && static_cast<size_t>(index) < g_numbers.size() ? g_numbers[static_cast<size_t>(index)] : -1;
}

uint32_t HostOpen(int32_t deviceNumber, int* error)
{
    const int32_t number = NumberAt(deviceNumber);
    if (number < 0) {
        *error = ENOENT;
        return kInvalidDevHandle;
    }
    const int fd = hl::Connect(g_folder + "/orvan" + std::to_string(number));
    if (fd < 0) {
        *error = errno;
        return kInvalidDevHandle;
    }
    auto connection = std::make_shared<Connection>();
    connection->fd = fd;
    connection->number = number;
    std::lock_guard<std::mutex> lock(g_connectionsMutex);
    g_connections[static_cast<uint32_t>(fd)] = std::move(connection);
    return static_cast<uint32_t>(fd);
}

bool HostClose(uint32_t handle)
{
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard<std::mutex> lock(g_connectionsMutex);
        const auto it = g_connections.find(handle);
        if (it == g_connections.end()) {
            errno = EBADF;
            return false;
        }
        connection = std::move(it->second);
        g_connections.erase(it);
    }
    // The host sees the end at once and alerts a request in flight. Once
    // that request has returned, the close waits for the host to finish with
    // the connection, as a driver's close runs its cleanup before it
    // returns: the next open of the board (the probe's reset, another
    // transaction of this thread) must not meet this handle still open.
    shutdown(connection->fd, SHUT_WR);
    std::lock_guard<std::mutex> wait(connection->request);
    hl::CloseConnection(connection->fd);
    return true;
}

// A request's completion as the transport answers it: false with error for
// a failed one (only its status came back: the packet stays as it was),
// else the packet with the bytes that came back.
bool Answer(uint32_t status, const void* output, uint32_t length, orvan_ioctl_packet* packet, uint32_t* returned,
            int* error)
{
    if (status != kStatusSuccess) {
        *error = status == kStatusNotImplemented ? ENOTTY : EIO;
        return false;
    }
    std::memcpy(packet, output, length < sizeof *packet ? length : sizeof *packet);
    *returned = length;
    return true;
}

// One request on a connection whose request lock the caller holds.
bool SendLocked(Connection& connection, uint32_t code, orvan_ioctl_packet* packet, uint32_t* returned, int* error)
{
    *returned = 0;
    if (connection.gone) {
        *error = kDevHostGone;
        return false;
    }
    hl::ReplyHeader reply{};
    orvan_ioctl_packet answer{};
    if (!hl::Transact(connection.fd, code, packet, sizeof *packet, &answer, sizeof answer, reply)) {
        Lose(connection, errno);
        *error = kDevHostGone;
        return false;
    }
    return Answer(reply.status, &answer, reply.length, packet, returned, error);
}

bool HostSend(uint32_t handle, uint32_t code, orvan_ioctl_packet* packet, uint32_t* returned, int* error)
{
    *returned = 0;
    const std::shared_ptr<Connection> connection = Find(handle);
    if (!connection) {
        *error = EBADF;
        return false;
    }
    std::lock_guard<std::mutex> lock(connection->request);
    return SendLocked(*connection, code, packet, returned, error);
}

// The requests of a run go in frames of at most limit requests; a frame
// whose requests end early ends the run. A host that refuses the frame gets
// the rest one request at a time. codeAt(i) and packetAt(i) give request i;
// transact(first, size, answer, output) sends the frame of requests first
// to first + size - 1, whose earlier requests' bytes go to bytes + first.
template <class CodeAt, class PacketAt, class TransactFrame>
bool HostRunOf(uint32_t handle, uint32_t count, uint32_t limit, CodeAt codeAt, PacketAt packetAt,
               TransactFrame transact, uint8_t* bytes, uint32_t* made, orvan_ioctl_packet* last, uint32_t* returned,
               int* error)
{
    *made = 0;
    *returned = 0;
    const std::shared_ptr<Connection> connection = Find(handle);
    if (!connection) {
        *error = EBADF;
        return false;
    }
    std::lock_guard<std::mutex> lock(connection->request);
    bool runs = true;
    while (*made < count) {
        const uint32_t left = count - *made;
        *last = packetAt(*made);
        if (!runs) {
            const uint32_t code = codeAt(*made);
            ++*made;
            if (!SendLocked(*connection, code, last, returned, error))
                return false;
        } else {
            const uint32_t size = left < limit ? left : limit;
            hl::ReadRunReply answer{};
            uint8_t output[hl::kMaxLength];
            if (connection->gone || !transact(connection->fd, *made, size, answer, output)) {
                ++*made;
                if (!connection->gone)
                    Lose(*connection, errno);
                *error = kDevHostGone;
                return false;
            }
            if (answer.made == 0) {
                runs = false;
                continue;
            }
            *made += answer.made;
            if (!Answer(answer.status, output, answer.length, last, returned, error))
                return false;
            if (answer.made < size)
                return true;
        }
        // The last request made answers for the whole unless it read its byte.
        if (*made == count || *returned != sizeof *last || last->status != ApiSuccess)
            return true;
        bytes[*made - 1] = static_cast<uint8_t>(last->data.values[0]);
    }
    return true;
}

bool HostReadRun(uint32_t handle, uint32_t code, uint32_t lastCode, uint32_t count, const orvan_ioctl_packet* packet,
                 uint8_t* bytes, uint32_t* made, orvan_ioctl_packet* last, uint32_t* returned, int* error)
{
    const auto codeAt = [&](uint32_t i) { return i + 1 == count ? lastCode : code; };
    const auto packetAt = [&](uint32_t) { return *packet; };
    const auto transact = [&](int fd, uint32_t first, uint32_t size, hl::ReadRunReply& answer, uint8_t* output) {
        const hl::ReadRunRequest run{code, codeAt(first + size - 1), size};
        return hl::TransactReadRun(fd, run, packet, sizeof *packet, answer, output, bytes + first);
    };
    return HostRunOf(handle, count, hl::kMaxReadRun, codeAt, packetAt, transact, bytes, made, last, returned, error);
}

bool HostRun(uint32_t handle, uint32_t count, const uint32_t* codes, const orvan_ioctl_packet* packets,
             uint8_t* bytes, uint32_t* made, orvan_ioctl_packet* last, uint32_t* returned, int* error)
{
    static_assert(sizeof(orvan_ioctl_packet) <= hl::kMaxRunPacket);
    const auto codeAt = [&](uint32_t i) { return codes[i]; };
    const auto packetAt = [&](uint32_t i) { return packets[i]; };
    const auto transact = [&](int fd, uint32_t first, uint32_t size, hl::ReadRunReply& answer, uint8_t* output) {
        return hl::TransactRun(fd, size, codes + first, packets + first, sizeof *packets, answer, output,
                               bytes + first);
    };
    return HostRunOf(handle, count, hl::kMaxRun, codeAt, packetAt, transact, bytes, made, last, returned, error);
}

// The host's boards are simulated, each with its own clock: a settle time
// passes on it, answered once the board has done that time's work (its
// steps, their interrupts and the driver's answers), with no real wait of
// the whole time. A board whose host is gone has no time left to wait for:
// its settle returns at once.
bool HostSettle(uint32_t handle, uint32_t ms)
{
    const std::shared_ptr<Connection> connection = Find(handle);
    if (!connection || ms > UINT32_MAX / 1000u)
        return false;
    const hl::SettleRequest settle{ms * 1000u};
    std::lock_guard<std::mutex> lock(connection->request);
    if (connection->gone)
        return true;
    hl::ReplyHeader reply{};
    if (!hl::Transact(connection->fd, hl::kSettleCode, &settle, sizeof settle, nullptr, 0, reply)) {
        Lose(*connection, errno);
        return true;
    }
    return reply.status == kStatusSuccess;
}

bool HostCancel(uint32_t handle)
{
    const std::shared_ptr<Connection> connection = Find(handle);
    return connection && hl::SendCancel(connection->fd, hl::CurrentThreadId());
}

// Gone once a request met the broken stream, or when the host has closed
// its end (a board that was not asked anything since the host went).
bool HostGone(uint32_t handle)
{
    const std::shared_ptr<Connection> connection = Find(handle);
    if (!connection)
        return false;
    if (connection->gone)
        return true;
    pollfd end{connection->fd, POLLRDHUP, 0};
    if (poll(&end, 1, 0) == 1 && (end.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
        Lose(*connection, EPIPE);
        return true;
    }
    return false;
}

bool HostLocation(int32_t deviceNumber, uint32_t values[4])
{
    const int32_t number = NumberAt(deviceNumber);
    if (number < 0)
        return false;
    const hl::ControlReply reply = Control("LOCATION " + std::to_string(number));
    if (!reply.ok || reply.lines.size() != 1)
        return false;
    std::istringstream words(reply.lines[0]);
    for (int i = 0; i < 4; ++i)
        if (!(words >> values[i]))
            return false;
    return true;
}

bool HostParentOfBus(int32_t bus, int32_t* parentBus, int32_t* parentDevice, int32_t* vendorId, int32_t* deviceId)
{
    const hl::ControlReply reply = Control("PARENT " + std::to_string(bus));
    if (!reply.ok || reply.lines.size() != 1)
        return false;
    std::istringstream words(reply.lines[0]);
    std::string vendor, device;
    if (!(words >> *parentBus >> *parentDevice >> vendor >> device))
        return false;
    *vendorId = static_cast<int32_t>(std::strtol(vendor.c_str(), nullptr, 16));
    *deviceId = static_cast<int32_t>(std::strtol(device.c_str(), nullptr, 16));
    return true;
}

const DevTransport kHost = {
    .name = "driver host",
    .countDevices = HostCount,
    .open = HostOpen,
    .close = HostClose,
    .send = HostSend,
    .sendReadRun = HostReadRun,
    .sendRun = HostRun,
    .settle = HostSettle,
    .cancel = HostCancel,
    .gone = HostGone,
    .location = HostLocation,
    .parentOfBus = HostParentOfBus,
};

// ---- Shared memory --------------------------------------------------------------------------

// Pages of a sealed memfd, registered with the host before first use so
// that the driver's DMA writes straight into them.
void* HostMap(size_t bytes, bool low)
{
    const int fd = hl::CreateSealedMemfd(bytes, "orvan-dma");
    if (fd < 0)
        return nullptr;
    int flags = MAP_SHARED;
#ifdef MAP_32BIT
    if (low)
        flags |= MAP_32BIT;
#endif
    void* address = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, flags, fd, 0);
    if (address == MAP_FAILED && low)
        address = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (address == MAP_FAILED) {
        const int error = errno;
        close(fd);
        errno = error;
        return nullptr;
    }
    const hl::ControlReply reply =
        Control("REGISTER " + std::to_string(reinterpret_cast<uintptr_t>(address)) + " " + std::to_string(bytes), fd);
    close(fd);
    if (!reply.ok) {
        munmap(address, bytes);
        errno = reply.error ? reply.error : EIO;
        return nullptr;
    }
    return address;
}

void HostUnmap(void* address, size_t bytes)
{
    Control("UNREGISTER " + std::to_string(reinterpret_cast<uintptr_t>(address)));
    munmap(address, bytes);
}

const orvan::MemoryProvider kHostMemory{HostMap, HostUnmap};

} // namespace

const DevTransport& HostTransport() { return kHost; }

void DevChooseTransport()
{
    const std::string folder = platform::BoardDevicesFolder();
    if (!platform::HoldsHostControlSocket(folder))
        return;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_folder = folder;
    }
    DevInstallTransport(&kHost);
    orvan::InstallMemoryProvider(&kHostMemory);
}

std::string HostTransportFolder()
{
    if (&DevActiveTransport() != &kHost)
        return {};
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_folder;
}
