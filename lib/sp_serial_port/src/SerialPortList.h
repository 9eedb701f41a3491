#pragma once
// The serial ports of the machine.

#include <string>
#include <vector>

namespace sp {

// The ttys under sysfsRoot (normally /sys/class/tty) that have a driver
// behind them (a "device/driver" entry), as "/dev/<name>", sorted by name.
// Virtual terminals and ptys have none. A root that cannot be read gives
// an empty list.
std::vector<std::string> listSerialPorts(const std::string& sysfsRoot = "/sys/class/tty");

} // namespace sp
