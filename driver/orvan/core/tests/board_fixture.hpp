// Boards of both models on the real driver code: the register-level
// simulated boards (simpci::LegacyBoard, simpci::AvalonBoard) for the paths
// the hardware drives, and register-file boards (the spine's SimBoard, large
// enough for every register block) for the register-by-register checks, with
// their builders' parts at hand.
#pragma once

#include "data_path_fixture.hpp"
#include "sim_boards.hpp"

#include "av_hw_builder.h"
#include "leg_hw_builder.h"
#include "orvan_host_dma.hpp"

#include <memory>
#include <string>
#include <vector>

namespace orvan::test {

// A consumer of a DMA channel that records what it is told.
struct ChannelRecorder {
    ChannelRecorder();
    dma_channel_user user; // first
    std::vector<std::string> calls;
};

// A consumer of the legacy dispatcher that records its events.
struct DispatchRecorder {
    DispatchRecorder();
    irq_dispatch_user user; // first
    std::vector<std::string> events;
};

class BoardTest : public DriverTest {
protected:
    BoardTest();
    ~BoardTest() override;

    // Simulated boards (started when asked).
    host::HostDevice& AddLegacy(bool start = true);
    host::HostDevice& AddAvalon(bool start = true);
    // Register-file boards of a model, started; BARs of 0x8000 bytes, the FIFO
    // controllers' status showing both running and stopped.
    host::HostDevice& AddRegisterFileBoard(uint16_t device);
    simpci::RegisterFile& Bar(size_t board, uint32_t bar) { return *boards.at(board)->files.at(bar); }

    simpci::LegacyBoard& Legacy() { return *legacy_; }
    simpci::AvalonBoard& Avalon() { return *avalon_; }
    static leg_hw_builder* Leg(host::HostDevice& dev) { return reinterpret_cast<leg_hw_builder*>(dev.Core()->builder); }
    static av_hw_builder* Av(host::HostDevice& dev) { return reinterpret_cast<av_hw_builder*>(dev.Core()->builder); }
    static orvan_ioctl_context* Context(host::HostDevice& dev) { return orvan_device_ioctl_context(dev.Core()); }

    // The packet's status of a served request (a refused one fails the test).
    uint32_t Serve(host::HostDevice& dev, uint32_t code, orvan_ioctl_packet packet, orvan_ioctl_packet* reply = nullptr);
    UserBuffer& Lend(size_t size);
    host::DeterministicExecutor& Exec() { return host.Deterministic(); }
    // Runs the interrupt path: the ISR as the line would, then DPC and work.
    void Interrupt(host::HostDevice& dev);

private:
    std::unique_ptr<simpci::LegacyBoard> legacy_;
    std::unique_ptr<simpci::AvalonBoard> avalon_;
    std::vector<host::HostDevice*> simulated_;
    std::vector<std::unique_ptr<UserBuffer>> buffers_;
};

} // namespace orvan::test
