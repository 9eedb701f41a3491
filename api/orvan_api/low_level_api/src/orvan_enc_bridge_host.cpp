// The enclosure bridges behind the driver host: the host lists the bridges
// whose filter interface is enabled ("BRIDGES" on its control socket), and
// each bridge's interface socket "encbridge<K>" takes the filter's control
// requests. A bridge is opened by connecting to it, checking its IDs
// (GET_IDS) and setting the access mode and the first writable word
// (SET_ACCESS); the record is read with READ_RECORD and written with
// WRITE_RECORD.
#include "orvan_enc_bridge.h"

#include "encf_ioctl.h"
#include "platform/hostlink.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>

namespace hl = platform::hostlink;

namespace {

constexpr uint32_t kStatusSuccess = 0;

void Put32(uint8_t* buffer, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        buffer[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t Get32(const uint8_t* buffer, size_t offset)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | buffer[offset + i];
    return value;
}

class HostBridgeAccess final : public EncBridgeAccess {
public:
    explicit HostBridgeAccess(std::string folder) : m_folder(std::move(folder)) {}
    ~HostBridgeAccess() override
    {
        for (Bridge& bridge : m_bridges)
            if (bridge.fd >= 0)
                ::close(bridge.fd);
    }

    std::vector<EncBridgeDevice> listBridges() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (Bridge& bridge : m_bridges)
            if (bridge.fd >= 0)
                ::close(bridge.fd);
        m_bridges.clear();
        const hl::ControlReply reply = hl::ControlRequestAt(m_folder + "/ctl", "BRIDGES");
        std::vector<EncBridgeDevice> devices;
        if (!reply.ok)
            return devices;
        for (const std::string& line : reply.lines) {
            std::istringstream words(line);
            Bridge bridge;
            std::string vendor, device;
            if (!(words >> bridge.device.busNumber >> bridge.device.deviceNumber >> vendor >> device >> bridge.socket))
                continue;
            // Only a socket of the host's own folder: the name holds no path.
            if (bridge.socket.find('/') != std::string::npos || bridge.socket.rfind("encbridge", 0) != 0)
                continue;
            bridge.device.vendorId = static_cast<uint32_t>(std::strtoul(vendor.c_str(), nullptr, 16));
            bridge.device.deviceId = static_cast<uint32_t>(std::strtoul(device.c_str(), nullptr, 16));
            devices.push_back(bridge.device);
            m_bridges.push_back(std::move(bridge));
        }
        return devices;
    }

    bool open(int index) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Bridge* bridge = at(index);
        if (!bridge)
            return false;
        if (bridge->fd >= 0)
            return true;
        bridge->fd = hl::Connect(m_folder + "/" + bridge->socket);
        if (bridge->fd < 0)
            return false;
        // The bridge must be the one listed, and the filter reads and
        // writes from the bridge's first writable word on.
        uint8_t ids[ENCF_IDS_BUFFER_SIZE] = {};
        uint8_t access[ENCF_ACCESS_BUFFER_SIZE] = {};
        const uint16_t first = bridge->device.deviceId == ENCF_BRIDGE_E112 ? ENCF_FIRST_WRITABLE_E112 : ENCF_FIRST_WRITABLE_E110;
        Put32(access, 0, ENCF_ACCESS_MODE_DEFAULT);
        access[4] = static_cast<uint8_t>(first);
        access[5] = static_cast<uint8_t>(first >> 8);
        if (!request(*bridge, IOCTL_ENC_BRIDGE_GET_IDS, ids, sizeof ids) || Get32(ids, 0) != bridge->device.vendorId ||
            Get32(ids, 4) != bridge->device.deviceId || !request(*bridge, IOCTL_ENC_BRIDGE_SET_ACCESS, access, sizeof access)) {
            ::close(bridge->fd);
            bridge->fd = -1;
            return false;
        }
        return true;
    }

    bool readRecord(int index, uint16_t first, uint8_t* words) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Bridge* bridge = at(index);
        if (!bridge || bridge->fd < 0 || first >= ENCF_TABLE_WORDS)
            return false;
        uint8_t record[ENCF_RECORD_SIZE] = {};
        uint32_t information = 0;
        if (!request(*bridge, IOCTL_ENC_BRIDGE_READ_RECORD, record, sizeof record, &information))
            return false;
        // The filter reports a failed word only in the record's flag, and a
        // bus that could not be read as 0xFFFFFFFF: either makes the record
        // unread.
        const uint32_t wanted = ENCF_TABLE_WORDS - first;
        if (Get32(record, ENCF_RECORD_FLAG_OFFSET) != 0 || Get32(record, ENCF_RECORD_BUS_OFFSET) == ENCF_RECORD_BUS_UNKNOWN ||
            information != wanted)
            return false;
        std::memset(words, 0, kEncImageSize);
        std::memcpy(words, record + ENCF_RECORD_WORDS_OFFSET, 2u * wanted);
        return true;
    }

    bool writeRecord(int index, uint16_t first, const uint8_t* words, size_t length) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Bridge* bridge = at(index);
        if (!bridge || bridge->fd < 0 || first >= ENCF_TABLE_WORDS || length > 2u * (ENCF_TABLE_WORDS - first))
            return false;
        // The filter writes every word from the first writable one on: the
        // words after the record's length are written as zeros.
        uint8_t record[ENCF_RECORD_SIZE] = {};
        std::memcpy(record + ENCF_RECORD_WORDS_OFFSET, words, length);
        return request(*bridge, IOCTL_ENC_BRIDGE_WRITE_RECORD, record, sizeof record);
    }

private:
    struct Bridge {
        EncBridgeDevice device;
        std::string socket;
        int fd = -1;
    };

    Bridge* at(int index)
    {
        return index >= 0 && static_cast<size_t>(index) < m_bridges.size() ? &m_bridges[static_cast<size_t>(index)]
                                                                          : nullptr;
    }

    // One request; the buffer goes down and comes back (the filter's data
    // travel in the output buffer).
    static bool request(Bridge& bridge, uint32_t code, uint8_t* buffer, uint32_t length, uint32_t* information = nullptr)
    {
        hl::ReplyHeader reply{};
        std::vector<uint8_t> answer(length);
        if (!hl::Transact(bridge.fd, code, buffer, length, answer.data(), length, reply) || reply.status != kStatusSuccess)
            return false;
        std::memcpy(buffer, answer.data(), reply.length < length ? reply.length : length);
        if (information)
            *information = reply.information;
        return true;
    }

    const std::string m_folder;
    std::mutex m_mutex;
    std::vector<Bridge> m_bridges;
};

} // namespace

std::unique_ptr<EncBridgeAccess> MakeHostEncBridgeAccess(const std::string& folder)
{
    return std::make_unique<HostBridgeAccess>(folder);
}

bool HostFilterVersion(const std::string& folder, std::string& version, std::string& path)
{
    const hl::ControlReply reply = hl::ControlRequestAt(folder + "/ctl", "FILTERVERSION");
    if (!reply.ok || reply.lines.empty() || reply.lines[0].empty())
        return false;
    version = reply.lines[0];
    path = reply.lines.size() > 1 ? reply.lines[1] : std::string();
    return true;
}
