// A board with the serial engines of its board logic in BAR 1: the
// simulated wishbone I2C master (with an EEPROM on the EEPROM bus) and the
// four simulated CAN controllers with the asynchronous FIFO they loop frames
// back into. Requests and direct calls of the core run as client threads.
#pragma once

#include "driver_fixture.hpp"
#include "sim_i2c_wb.hpp"
#include "sim_mcp2515.hpp"

#include "can_backend.h"
#include "t_i2c_parts.h"

#include <functional>
#include <memory>

class I2CDevice_24LCXX;

namespace orvan::test {

struct SerialBoard {
    explicit SerialBoard(const simpci::Clock& clock);
    simpci::Device Pci(uint16_t device = 0x0DE4);

    SimBoard board; // BAR 1 has room for the CAN block at 0x6000
    simpci::I2cWishboneMaster i2c;
    simpci::FrameFifo fifo;
    simpci::Mcp2515Set can;
    std::shared_ptr<I2CDevice_24LCXX> eeprom; // bus 10 ("SCL_EEP"), address 0x50
};

class SerialTest : public DriverTest {
protected:
    static constexpr uint32_t kEepromBus = 10;
    static constexpr uint8_t kEepromWrite = 0xA0;
    static constexpr uint8_t kEepromRead = 0xA1;

    SerialTest();
    ~SerialTest() override;

private:
    std::unique_ptr<SerialBoard> board_;

protected:
    SerialBoard& sim;
    host::HostDevice& dev;
    host::ClientThread& other; // a second client thread, in a process of its own

    orvan_ioctl_context* Context() { return orvan_device_ioctl_context(dev.Core()); }
    t_i2c_block* Block() { return Context()->i2c; }
    t_i2c_txn* Txn() { return &Block()->txn; }
    t_bar* Bar1() { return Context()->bars->bar[1]; }
    const orvan_log* Log() { return Context()->log; }
    host::DeterministicExecutor& Exec() { return host.Deterministic(); }
    uint64_t Now() { return Exec().nowMicroseconds(); }

    // Runs fn as the given client thread.
    template <class F>
    auto As(host::ClientThread& who, F fn)
    {
        decltype(fn()) result{};
        host::RunAs(who, [&] { result = fn(); });
        return result;
    }

    // One request of the given thread on its own handle (opened on first use).
    host::IoctlResult Request(host::ClientThread& who, uint32_t code, orvan_ioctl_packet& packet);
    host::HostFile* FileOf(host::ClientThread& who);
    // A VALUES packet with the given words from offset 8.
    static orvan_ioctl_packet Values(std::initializer_list<uint32_t> words);

    // A CAN back end over the board's BAR 1 with its four channels in use,
    // destroyed with the test.
    can_backend* Can();

private:
    std::vector<std::pair<host::ClientThread*, host::HostFile*>> handles_;
    can_backend* can_ = nullptr;
};

// Thread names as the core prints them.
std::string ThreadName(const host::ClientThread& thread);

} // namespace orvan::test
