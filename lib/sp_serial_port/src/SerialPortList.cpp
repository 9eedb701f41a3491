/*
 * Collects tty names by walking a sysfs directory with error codes instead of exceptions, then
 * sorts them because directory iteration has no fixed order.
 */
#include "SerialPortList.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace sp {

std::vector<std::string> listSerialPorts(const std::string& sysfsRoot)
{
    namespace fs = std::filesystem;
    std::vector<std::string> ports;
    std::error_code ec;
    // A failing step ends the walk and keeps the ports found so far.
    for (fs::directory_iterator it(sysfsRoot, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code existsError;
        if (fs::exists(it->path() / "device" / "driver", existsError))
            ports.push_back("/dev/" + it->path().filename().string());
    }
    std::sort(ports.begin(), ports.end());
    return ports;
}

} // namespace sp
