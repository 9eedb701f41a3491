/*
 * Sets up boards with their devices for a test and takes them down in a fixed order. A simulated
 * board is created on the host's executor, added as a device and started; requests then go through
 * Serve, which checks the call's own status and returns the packet's. Teardown closes handles,
 * removes the simulated devices, frees their boards and finally turns recorded lock rule breaches
 * into test failures. The recorders turn driver callbacks into strings that tests compare.
 */
#include "board_fixture.hpp"

namespace orvan::test {

namespace {
// The cast is valid only while user stays the first member, so that both share one address; the
// same goes for Disp.
ChannelRecorder& Rec(dma_channel_user* u) { return *reinterpret_cast<ChannelRecorder*>(u); }
const dma_channel_user_ops kRecorderOps = {
    nullptr, nullptr,
    [](dma_channel_user* u, uint32_t id) { Rec(u).calls.push_back("dma_completed(" + std::to_string(id) + ")"); },
    [](dma_channel_user* u, uint32_t id) { Rec(u).calls.push_back("buffer_overflow(" + std::to_string(id) + ")"); },
};

DispatchRecorder& Disp(irq_dispatch_user* u) { return *reinterpret_cast<DispatchRecorder*>(u); }
const irq_dispatch_user_ops kDispatchOps = {
    nullptr, nullptr,
    [](irq_dispatch_user* u, uint32_t id, int tc, int sdrBf) {
        // Session 7 with both flags set is recorded as "7:11".
        Disp(u).events.push_back(std::to_string(id) + ":" + std::to_string(tc) + std::to_string(sdrBf));
    },
};
} // namespace

ChannelRecorder::ChannelRecorder() { user.ops = &kRecorderOps; }
DispatchRecorder::DispatchRecorder() { user.ops = &kDispatchOps; }

// Drops breaches left from earlier, so the destructor reports only this test's.
BoardTest::BoardTest() { host::ClearLockRuleBreaches(); }

BoardTest::~BoardTest()
{
    // Handles and devices go before the boards they reach.
    for (host::HostFile* file : files)
        file->Device().Close(file);
    files.clear();
    for (host::HostDevice* dev : simulated_)
        host.RemoveDevice(*dev);
    legacy_.reset();
    avalon_.reset();
    // Read last, so breaches during closing and removal count too.
    for (const host::LockRuleBreach& breach : host::LockRuleBreaches())
        ADD_FAILURE() << "lock rules: " << breach.what;
}

host::HostDevice& BoardTest::AddLegacy(bool start)
{
    legacy_ = std::make_unique<simpci::LegacyBoard>(host.Exec(), host::Iommu::Get());
    host::HostDevice& dev = host.AddDevice(legacy_->Pci());
    simulated_.push_back(&dev);
    if (start) {
        EXPECT_EQ(dev.Start(), ORVAN_STATUS_SUCCESS);
    }
    return dev;
}

host::HostDevice& BoardTest::AddAvalon(bool start)
{
    avalon_ = std::make_unique<simpci::AvalonBoard>(host.Exec(), host::Iommu::Get());
    host::HostDevice& dev = host.AddDevice(avalon_->Pci());
    simulated_.push_back(&dev);
    if (start) {
        EXPECT_EQ(dev.Start(), ORVAN_STATUS_SUCCESS);
    }
    return dev;
}

host::HostDevice& BoardTest::AddRegisterFileBoard(uint16_t device)
{
    boards.push_back(std::make_unique<SimBoard>(host.Exec(), device == 0x0006 ? 2 : 4, 0x8000));
    // Only the four-BAR board has a BAR 2. Its status words are set before Start, so the driver
    // finds them there.
    for (uint32_t fifo : {0x00u, 0x20u, 0x40u})
        if (boards.back()->files.size() > 2)
            boards.back()->files[2]->At(fifo) = 0x3;
    host::HostDevice& dev = host.AddDevice(boards.back()->Pci(0x1172, device));
    EXPECT_EQ(dev.Start(), ORVAN_STATUS_SUCCESS);
    return dev;
}

uint32_t BoardTest::Serve(host::HostDevice& dev, uint32_t code, orvan_ioctl_packet packet, orvan_ioctl_packet* reply)
{
    const host::IoctlResult result = Send(dev, code, packet);
    EXPECT_EQ(result.status, ORVAN_STATUS_SUCCESS) << orvan_ioctl_name(code);
    if (reply)
        *reply = packet;
    return packet.status;
}

UserBuffer& BoardTest::Lend(size_t size)
{
    // Held by pointer, so earlier references stay valid when the vector grows.
    buffers_.push_back(std::make_unique<UserBuffer>(size));
    process.ShareMemory(buffers_.back()->data(), buffers_.back()->size());
    return *buffers_.back();
}

void BoardTest::Interrupt(host::HostDevice& dev)
{
    dev.RaiseInterrupt();
    Exec().RunReady();
}

} // namespace orvan::test
