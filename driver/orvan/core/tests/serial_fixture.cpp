#include "serial_fixture.hpp"

#include "orvan_i2c_chips_sim.h"

#include <cstdio>

namespace orvan::test {

SerialBoard::SerialBoard(const simpci::Clock& clock)
    : board(clock, 4, 0x8000), i2c(clock), can(clock, fifo), eeprom(std::make_shared<I2CDevice_24LCXX>(0x50))
{
    eeprom->setAddress(0x50);
    eeprom->setMemorySize(0x8000);
    i2c.AddChip(10, 0x50, eeprom);
    simpci::RegisterFile& bar1 = *board.files[1];
    auto read = bar1.readHook;
    auto write = bar1.writeHook;
    bar1.readHook = [this, read](uint32_t offset, uint32_t& value) {
        return i2c.Read(offset, value) || can.Read(offset, value) || (read && read(offset, value));
    };
    bar1.writeHook = [this, write](uint32_t offset, uint32_t value) {
        return i2c.Write(offset, value) || can.Write(offset, value) || (write && write(offset, value));
    };
}

simpci::Device SerialBoard::Pci(uint16_t device) { return board.Pci(0x1172, device); }

SerialTest::SerialTest()
    : board_(std::make_unique<SerialBoard>(host.Exec())),
      sim(*board_),
      dev(host.AddDevice(sim.Pci())),
      other(host.NewThread(host.NewProcess()))
{
    EXPECT_EQ(dev.Start(), ORVAN_STATUS_SUCCESS);
}

SerialTest::~SerialTest()
{
    if (can_) {
        can_->backend.ops->destroy(&can_->backend);
        can_->backend.ops->free(&can_->backend);
    }
    for (auto& [who, file] : handles_)
        dev.Close(file, *who);
    host.RemoveDevice(dev); // while the board it reaches is there
    EXPECT_TRUE(host::LockRuleBreaches().empty());
    host::ClearLockRuleBreaches();
}

host::HostFile* SerialTest::FileOf(host::ClientThread& who)
{
    for (auto& [thread, file] : handles_)
        if (thread == &who)
            return file;
    host::HostFile* file = dev.Open(who);
    handles_.emplace_back(&who, file);
    return file;
}

host::IoctlResult SerialTest::Request(host::ClientThread& who, uint32_t code, orvan_ioctl_packet& packet)
{
    return dev.Ioctl(FileOf(who), code, &packet, sizeof packet, &packet, sizeof packet, who);
}

orvan_ioctl_packet SerialTest::Values(std::initializer_list<uint32_t> words)
{
    orvan_ioctl_packet packet = Packet(IOCTL_DATA_VALUES);
    size_t i = 0;
    for (uint32_t word : words)
        packet.data.values[i++] = word;
    return packet;
}

can_backend* SerialTest::Can()
{
    if (!can_) {
        can_ = can_backend_create(Bar1(), Log());
        EXPECT_EQ(can_backend_set_channels(&can_->backend, 4), uint32_t{ApiSuccess});
    }
    return can_;
}

std::string ThreadName(const host::ClientThread& thread)
{
    char name[32];
    std::snprintf(name, sizeof name, "%p", static_cast<const void*>(thread.Identity()));
    return name;
}

} // namespace orvan::test
