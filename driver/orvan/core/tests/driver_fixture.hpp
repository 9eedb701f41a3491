// A small fixture for the driver's tests: a host with the deterministic
// executor, simulated boards whose BARs are register files with the reset
// register in BAR 1, and packet helpers.
#pragma once

#include "orvan_device.h"
#include "orvan_host.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace orvan::test {

// A simulated board: its register files (one per BAR) and the reset register.
struct SimBoard {
    explicit SimBoard(const simpci::Clock& clock, size_t bars = 4, uint32_t barLength = 0x1000);
    simpci::Device Pci(uint16_t vendor = 0x1172, uint16_t device = 0x0DE4);

    std::vector<std::unique_ptr<simpci::RegisterFile>> files;
    simpci::ResetRegister reset;
    bool ioPortFirst = false;
};

orvan_ioctl_packet Packet(uint32_t kind);
orvan_ioctl_packet BarPacket(uint32_t bar, uint32_t offset, uint32_t value = 0);

class DriverTest : public ::testing::Test {
public:
    DriverTest();
    ~DriverTest() override;

    // Adds and starts a board of the model (avalon by default).
    host::HostDevice& AddBoard(uint16_t device = 0x0DE4, size_t bars = 4);
    host::HostDevice& AddStarted(uint16_t device = 0x0DE4, size_t bars = 4);
    host::HostFile* OpenBoard(host::HostDevice& device);
    // Sends a packet; the result as the client sees it.
    host::IoctlResult Send(host::HostDevice& device, uint32_t code, orvan_ioctl_packet& packet);

    host::Host host;
    host::ClientProcess& process;
    host::ClientThread& thread;
    std::vector<std::unique_ptr<SimBoard>> boards;
    std::vector<host::HostFile*> files;
};

} // namespace orvan::test
