// The avalon DMA channel and stream strategy on a register-file board: the
// test sets the FIFO's write pointer and raises the collector's sources, and
// reads what the driver wrote.
#include "board_fixture.hpp"

namespace orvan::test {
namespace {

// Fixture for channel 0 of an avalon board. Tests reach the driver in two ways: StartSession and
// StopSession call the channel's operations directly with a recorder as consumer, while StartRun
// goes through the requests and so brings in the stream strategy as well. The registers change
// only when the test or the driver writes them, so each hardware event is staged by SetWrite or
// Pulse.
class AvalonStream : public BoardTest {
protected:
    AvalonStream() : dev(AddRegisterFileBoard(0x0DE4)), av(Av(dev)), sync(av->channel[0]) {}

    simpci::RegisterFile& Bar0() { return Bar(0, 0); }
    simpci::RegisterFile& Bar2() { return Bar(0, 2); }
    void SetWrite(uint32_t w) { Bar2().At(AV_FIFO_BASE(0) + AV_FIFO_NEXT_WRITE) = w; }
    // One interrupt of the collector with these sources and parallel-port edges.
    void Pulse(uint32_t sources, uint32_t edges = 0)
    {
        // The sources must be in place before the interrupt is served. They are put back to 0 by
        // hand afterwards, so that a later Pulse shows only its own sources and edges.
        Bar0().At(AV_MM_PENDING) = sources;
        Bar2().At(AV_PIO_BASE + AV_PIO_EDGE_CAPTURE) = edges;
        Interrupt(dev);
        Bar0().At(AV_MM_PENDING) = 0;
        Bar2().At(AV_PIO_BASE + AV_PIO_EDGE_CAPTURE) = 0;
    }
    int StartSession(uint32_t block, uint32_t packet, uint32_t id)
    {
        // The consumer is attached before the session starts, so that notifications from the
        // session have a receiver; StopSession detaches it only after the stop.
        sync.channel.user = &recorder.user;
        return sync.channel.ops->start_session(&sync.channel, block, packet, id);
    }
    void StopSession()
    {
        sync.channel.ops->stop_session(&sync.channel);
        sync.channel.user = nullptr;
    }
    // A synchronous run through the requests: 64-byte scans, blocks of 512
    // (threshold 32 768), four blocks in the ring.
    void StartRun()
    {
        // The ring is 64 x 512 x 4 = 131072 bytes. The three requests must come in this order:
        // describe the memory, lock it, start. A failed ASSERT leaves only this helper, not the
        // test that called it.
        UserBuffer& ring = Lend(64 * 512 * 4);
        ASSERT_EQ(Serve(dev, ORVAN_SYNC_DMA_BUFFER_INIT, MemoryPacket(ring.address(), 64, 512, 4)), uint32_t{ApiSuccess});
        ASSERT_EQ(Serve(dev, ORVAN_SYNC_DMA_ALLOC, Packet(IOCTL_DATA_NONE)), uint32_t{ApiSuccess});
        ASSERT_EQ(Serve(dev, ORVAN_SYNC_DMA_START, Packet(IOCTL_DATA_NONE)), uint32_t{ApiSuccess});
    }
    // The cast holds only while the generic strategy is the first member of av_stream_strategy.
    av_stream_strategy& Strategy() { return *reinterpret_cast<av_stream_strategy*>(av->common.strategy); }
    uint32_t AvailableSamples(uint32_t* samples = nullptr)
    {
        orvan_ioctl_packet reply{};
        const uint32_t status = Serve(dev, ORVAN_SYNC_BUFFER_GET_AVAIL_SAMPLES, ParamPacket(0), &reply);
        if (samples)
            *samples = reply.data.param.value;
        // The status is returned apart from the count, so a test can tell an overflow from a ring
        // that merely has no samples yet.
        return status;
    }

    // These are initialised in declaration order, and each needs the one before it: av is looked
    // up from dev, and sync is a channel of av.
    host::HostDevice& dev;
    av_hw_builder* av;
    av_dma_channel& sync;
    ChannelRecorder recorder;
};

// Returns each value written to one register, oldest first, so a test can check a sequence where
// the register itself shows only the last value.
std::vector<uint32_t> WritesTo(const simpci::RegisterFile& file, uint32_t offset)
{
    std::vector<uint32_t> values;
    for (const auto& [at, value] : file.writeLog)
        if (at == offset)
            values.push_back(value);
    return values;
}

TEST_F(AvalonStream, ASessionStartsTheFifoWithItsThresholdOverTheWindowRoundedToThePacket)
{
    // Discards the writes of device init, so the log holds only what the session start does.
    Bar2().writeLog.clear();
    ASSERT_TRUE(StartSession(512, 64, 1));
    // 512 x 64 gives a threshold of 32768 (0x8000), which stands four bits higher in the control
    // word; the second write repeats it with bit 0 set.
    EXPECT_EQ(WritesTo(Bar2(), AV_FIFO_BASE(0) + AV_FIFO_CONTROL), (std::vector<uint32_t>{0x80000, 0x80001}));
    EXPECT_EQ(Bar2().At(AV_FIFO_BASE(0) + AV_FIFO_PACKET_SIZE), 64u);
    EXPECT_TRUE(host.Traced("dma-channel(sync)(idle): start_session: buffer [0x0, 0xffe0000), packet size 64/0x40"));
    EXPECT_EQ(av->pio.user[0], &sync.pio_user) << "the overflow bit is the channel's while the session runs";
    StopSession();
    EXPECT_EQ(av->pio.user[0], nullptr);

    ASSERT_TRUE(StartSession(1, 12, 2));
    // 0xFFE0000 leaves a remainder of 8 when divided by 12, so the ring ends 8 bytes earlier and
    // no packet straddles the wrap.
    EXPECT_EQ(sync.ring.end, 0xFFDFFF8u) << "the largest multiple of 12 below the window's end";
    StopSession();

    Bar2().writeLog.clear();
    // 0x40000 x 64 is 0x1000000. Both bad starts must be refused before the first register write,
    // which the empty log shows.
    EXPECT_FALSE(StartSession(0x40000, 64, 3)) << "a threshold of 0x1000000";
    EXPECT_FALSE(StartSession(1, 0, 3)) << "packet size 0";
    EXPECT_TRUE(Bar2().writeLog.empty()) << "the FIFO is not touched";
    EXPECT_EQ(sync.state, AV_DMA_IDLE);
}

TEST_F(AvalonStream, AvailableBytesCountTheRingFromTheReadPointerToTheWritePointer)
{
    ASSERT_TRUE(StartSession(1, 64, 1));
    // Equal pointers mean an empty ring. A write pointer one packet behind the read pointer has
    // wrapped, and gives the ring size less 64. With the pointer 100 bytes ahead, only one whole
    // packet of 64 counts.
    sync.ring.read = 0x1000;
    SetWrite(0x1000);
    EXPECT_EQ(sync.channel.ops->available_bytes(&sync.channel), 0u);
    SetWrite(0x1000 - 64);
    EXPECT_EQ(sync.channel.ops->available_bytes(&sync.channel), 0xFFE0000u - 64u);
    SetWrite(0x1000 + 100);
    EXPECT_EQ(sync.channel.ops->available_bytes(&sync.channel), 64u) << "whole packets only";
    EXPECT_TRUE(host.TracedContaining("unreasonable next-write-ptr: 4196/0x1064 (not a multiple of packet size 64/0x40)"));
    StopSession();
}

TEST_F(AvalonStream, StoppingTheSessionDuringATransferStopsTheCoreFreesTheBitAndClearsTheRing)
{
    UserBuffer& buffer = Lend(8192);
    t_mem mem;
    t_mem_init(&mem, Context(dev)->log);
    // The buffer belongs to the test's process, so it is locked, and later freed, while running as
    // its thread.
    host::RunAs(thread, [&] { ASSERT_EQ(t_mem_init_usermem(&mem, buffer.address(), 8192), uint32_t{ApiSuccess}); });
    ASSERT_TRUE(StartSession(0, 64, 1));
    SetWrite(4096);
    t_ringbuf_region region{};
    region.parts = 1;
    region.length[0] = 4096;
    ASSERT_TRUE(sync.channel.ops->start_dma(&sync.channel, &mem, &region));
    EXPECT_EQ(sync.state, AV_DMA_IN_PROGRESS);
    const uint32_t control = AV_SGDMA_BASE(0) + AV_SGDMA_CONTROL;
    EXPECT_TRUE(Bar0().At(control) & AV_SGDMA_CONTROL_RUN);
    EXPECT_EQ(Bar0().At(AV_SGDMA_BASE(0) + AV_SGDMA_NEXT_DESC), static_cast<uint32_t>(av_sgdma_desc_list_head(&sync.descs)));
    // The driver's own read position moves when the transfer starts, not when it completes.
    EXPECT_EQ(sync.ring.read, 4096u) << "the chain's data is no longer available";

    // No completion has been raised, so the stop itself has to halt the running transfer and reset
    // both the driver's and the board's read pointers.
    StopSession();
    EXPECT_FALSE(Bar0().At(control) & AV_SGDMA_CONTROL_RUN);
    EXPECT_EQ(av->pio.user[0], nullptr);
    EXPECT_EQ(sync.ring.read, 0u);
    EXPECT_EQ(sync.ring.packet, 0u);
    EXPECT_EQ(Bar2().At(AV_FIFO_BASE(0) + AV_FIFO_READ_POINTER), 0u);
    EXPECT_EQ(sync.dma.state, T_DMA_IDLE);
    EXPECT_TRUE(StartSession(0, 64, 2)) << "a new session starts at once";
    StopSession();
    host::RunAs(thread, [&] { t_mem_free(&mem); });
}

TEST_F(AvalonStream, AnInjectedOverflowInSessionIdleReachesTheConsumerWithoutTheHardware)
{
    ASSERT_TRUE(StartSession(0, 64, 9));
    Bar0().writeLog.clear();
    Bar2().writeLog.clear();
    // The consumer receives the session's id, 9, and neither register file sees a write. After the
    // stop the same call is only logged.
    sync.channel.ops->inject_overflow(&sync.channel);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"buffer_overflow(9)"}));
    EXPECT_TRUE(Bar0().writeLog.empty());
    EXPECT_TRUE(Bar2().writeLog.empty());
    StopSession();
    sync.channel.ops->inject_overflow(&sync.channel);
    EXPECT_TRUE(host.Traced("dma-channel(sync)(idle): notify: bad state"));
    EXPECT_EQ(recorder.calls.size(), 1u);
}

TEST_F(AvalonStream, AStartWithABlockReadyTransfersAtOnceAndAnOverflowDuringItEndsTheRun)
{
    // 100032 bytes are 1563 packets of 64 and more than three blocks, yet the start reserves just
    // one block of 32768.
    SetWrite(100032);
    StartRun();
    EXPECT_EQ(Strategy().state, AV_STREAM_WAIT_DMA);
    EXPECT_TRUE(host.Traced("strat:av-stream(sync): setup_transfer: reserving 32768 bytes for DMA"));
    EXPECT_EQ(sync.ring.read, 32768u);

    // A threshold edge during a transfer must not start a second one.
    Pulse(1u << AV_PIO_SOURCE, 1u << AV_PIO_THRESHOLD_BIT);
    EXPECT_TRUE(host.Traced("strat:av-stream(sync)(running-wait-dma): av_pio_user.notify: ignoring threshold-irq"));
    EXPECT_EQ(Strategy().state, AV_STREAM_WAIT_DMA);

    Pulse(1u << AV_PIO_SOURCE, 1u << 0); // the sync FIFO's overflow
    EXPECT_TRUE(host.Traced("dma-channel(sync)(session-idle): HARDWARE BUFFER OVERFLOW!"));
    EXPECT_EQ(Strategy().state, AV_STREAM_IDLE);
    EXPECT_EQ(av->pio.user[AV_PIO_THRESHOLD_BIT], nullptr) << "the threshold bit is free";
    EXPECT_EQ(AvailableSamples(), uint32_t{ApiOverwrite});
    // The stream session ends the strategy's run on the overflow, which
    // closes the channel session too; the owner's stop finds nothing open.
    EXPECT_EQ(sync.state, AV_DMA_IDLE);
    EXPECT_EQ(Serve(dev, ORVAN_SYNC_DMA_PARTIAL_CLOSE, Packet(IOCTL_DATA_NONE)), uint32_t{ApiSuccess});
    EXPECT_EQ(sync.state, AV_DMA_IDLE);
    EXPECT_FALSE(host.TracedContaining("avalon: session stop when being IDLE"));
}

TEST_F(AvalonStream, BelowTheThresholdTheRunWaitsForItsInterruptAndACompletionAnnouncesTheBlock)
{
    // 960 bytes are 15 packets, well below the threshold of 32768, so the start has nothing to
    // transfer.
    SetWrite(960);
    StartRun();
    EXPECT_EQ(Strategy().state, AV_STREAM_WAIT_THRESHOLD);
    SetWrite(40000);
    Pulse(1u << AV_PIO_SOURCE, 1u << AV_PIO_THRESHOLD_BIT);
    EXPECT_EQ(Strategy().state, AV_STREAM_WAIT_DMA);
    EXPECT_TRUE(host.TracedContaining("threshold-irq: 40000 bytes available"));
    uint32_t samples = 99;
    // The request succeeds with 0 samples because the block is still being transferred.
    EXPECT_EQ(AvailableSamples(&samples), uint32_t{ApiSuccess});
    EXPECT_EQ(samples, 0u);

    // After the finished block 9984 bytes remain, less than another block, so the completion leads
    // back to waiting for the threshold.
    SetWrite(32768 + 9984);
    Pulse(1u << AV_SGDMA_SOURCE(0));
    EXPECT_EQ(Strategy().state, AV_STREAM_WAIT_THRESHOLD);
    EXPECT_EQ(Bar2().At(AV_FIFO_BASE(0) + AV_FIFO_READ_POINTER), 32768u) << "the board may reuse the memory";
    EXPECT_EQ(AvailableSamples(&samples), uint32_t{ApiSuccess});
    // 32768 bytes at 64 bytes a scan make 512 samples.
    EXPECT_EQ(samples, 512u) << "the block is announced";
    EXPECT_EQ(Serve(dev, ORVAN_SYNC_DMA_PARTIAL_CLOSE, Packet(IOCTL_DATA_NONE)), uint32_t{ApiSuccess});
}

} // namespace
} // namespace orvan::test
