// vt_bridge_updater: edits the enclosure bridges' filter lists through the
// driver host.
#include "bridge_updater.hpp"
#include "ctl_registry.hpp"

#include <chrono>
#include <iostream>
#include <thread>

int main(int argc, char** argv)
{
    bridge_updater::HostDeviceRegistry registry;
    bridge_updater::RecordingInfInstaller inf;
    bridge_updater::PkexecElevator elevator;
    bridge_updater::Environment environment{registry, inf, elevator, std::cout, std::cerr, [](int milliseconds) {
                                                std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
                                            }};
    // -1 leaves the process as 255.
    return bridge_updater::RunBridgeUpdater(argc, argv, environment);
}
