// The device registry of the driver host: line requests on its control
// socket "ctl" in the device folder (ORVAN_DEVICE_DIR, default /run/orvan).
// One request line per connection; the reply is zero or more data lines,
// then "OK" or "ERR <errno number> <text>".
#pragma once

#include "bridge_updater.hpp"

#include <string>
#include <vector>

namespace bridge_updater {

class HostDeviceRegistry final : public IDeviceRegistry {
public:
    // The folder of the host's sockets: ORVAN_DEVICE_DIR or /run/orvan.
    static std::string DefaultFolder();
    explicit HostDeviceRegistry(std::string folder = DefaultFolder());

    bool Open(int& error) override;
    bool Device(unsigned i, DeviceInfo& device) override;
    int GetUpperFilters(const DeviceInfo& device, std::vector<uint8_t>& bytes) override;
    int SetUpperFilters(const DeviceInfo& device, const std::vector<uint8_t>& bytes) override;
    int Restart(const DeviceInfo& device) override;

    // One request: 0 with the data lines, or the errno number of the
    // failure (of the connection, or the host's "ERR").
    int Request(const std::string& line, std::vector<std::string>& data);

private:
    std::string socketPath_;
    std::vector<DeviceInfo> devices_;
};

std::string HexBytes(const std::vector<uint8_t>& bytes);
bool ParseHexBytes(const std::string& text, std::vector<uint8_t>& bytes);

} // namespace bridge_updater
