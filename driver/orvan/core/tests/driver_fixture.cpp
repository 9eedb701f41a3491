/*
 * Simulates boards as register files with hooks on a few registers, and runs the driver on them
 * through the host. DriverTest owns both sides: a board is created first, then described to the
 * host as a PCI device, and the devices are removed before their boards are freed. Packets start
 * zeroed and are sent over a handle that is opened on demand.
 */
#include "driver_fixture.hpp"

namespace orvan::test {

// Needs at least one BAR, because files[0] is hooked unconditionally. The hooks capture this, so a
// board must not move; DriverTest keeps each one behind a unique_ptr.
SimBoard::SimBoard(const simpci::Clock& clock, size_t bars, uint32_t barLength) : reset(clock, 50)
{
    for (size_t i = 0; i < bars; ++i)
        files.push_back(std::make_unique<simpci::RegisterFile>(barLength));
    // A legacy board takes its DMA engines' start and stop requests at once.
    files[0]->writeHook = [this](uint32_t offset, uint32_t value) {
        if (offset != 0)
            return false;
        // Stores the value without bits 0, 1, 4 and 5, so a request reads back as already taken:
        // writing 0x37 leaves 0x04.
        files[0]->At(0) = value & ~0x33u;
        return true;
    };
    // A board with a single BAR gets no reset register.
    if (bars > 1) {
        files[1]->readHook = [this](uint32_t offset, uint32_t& value) {
            if (offset != simpci::ResetRegister::kOffset)
                return false;
            value = reset.Read();
            return true;
        };
        files[1]->writeHook = [this](uint32_t offset, uint32_t value) {
            if (offset != simpci::ResetRegister::kOffset)
                return false;
            reset.Write(value);
            return true;
        };
    }
}

simpci::Device SimBoard::Pci(uint16_t vendor, uint16_t device)
{
    simpci::Device pci;
    pci.vendorId = vendor;
    pci.deviceId = device;
    pci.busNumber = 0x00012305; // bus 5, bits 8-23: 0x123
    pci.address = 0x000B0002;   // device 11, function 2
    pci.ioPortFirst = ioPortFirst;
    for (auto& file : files)
        pci.bars.push_back(file->MakeBar());
    return pci;
}

// Clears the whole packet, padding included, so fields a test doesn't set are zero.
orvan_ioctl_packet Packet(uint32_t kind)
{
    orvan_ioctl_packet packet;
    std::memset(&packet, 0, sizeof packet);
    packet.kind = kind;
    return packet;
}

orvan_ioctl_packet BarPacket(uint32_t bar, uint32_t offset, uint32_t value)
{
    orvan_ioctl_packet packet = Packet(IOCTL_DATA_BAR);
    packet.data.bar.bar = bar;
    packet.data.bar.offset = offset;
    packet.data.bar.value = value;
    return packet;
}

// process and thread are references into host, which works because host is declared before them.
DriverTest::DriverTest() : process(host.NewProcess()), thread(host.NewThread(process)) {}

DriverTest::~DriverTest()
{
    for (host::HostFile* file : files)
        file->Device().Close(file);
    // The devices go while the boards they reach are still there (their
    // release reads registers).
    std::vector<host::HostDevice*> devices;
    // Pointers are collected first so that the removal loop doesn't walk the host's own list while
    // it shrinks.
    for (const auto& device : host.Devices())
        devices.push_back(device.get());
    for (host::HostDevice* device : devices)
        host.RemoveDevice(*device);
}

host::HostDevice& DriverTest::AddBoard(uint16_t device, size_t bars)
{
    // Stored before the device is added, so the board already has its lasting address when Pci()
    // hands out the BARs.
    boards.push_back(std::make_unique<SimBoard>(host.Exec(), bars));
    return host.AddDevice(boards.back()->Pci(0x1172, device));
}

host::HostDevice& DriverTest::AddStarted(uint16_t device, size_t bars)
{
    host::HostDevice& dev = AddBoard(device, bars);
    EXPECT_EQ(dev.Start(), ORVAN_STATUS_SUCCESS);
    return dev;
}

host::HostFile* DriverTest::OpenBoard(host::HostDevice& device)
{
    host::HostFile* file = device.Open(thread);
    if (file)
        files.push_back(file);
    return file;
}

// With several handles on one device the last one opened is used, since the loop doesn't stop at a
// match. A device without a handle gets one here, even if other devices have theirs.
host::IoctlResult DriverTest::Send(host::HostDevice& device, uint32_t code, orvan_ioctl_packet& packet)
{
    host::HostFile* file = files.empty() ? OpenBoard(device) : nullptr;
    for (host::HostFile* f : files)
        if (&f->Device() == &device)
            file = f;
    if (!file)
        file = OpenBoard(device);
    return device.Ioctl(file, code, &packet, sizeof packet, &packet, sizeof packet, thread);
}

} // namespace orvan::test
