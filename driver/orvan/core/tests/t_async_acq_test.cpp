// The asynchronous frame channels, through the board's request table.
#include "data_path_fixture.hpp"

namespace orvan::test {
namespace {

class AsyncTest : public DataPathTest {
protected:
    AsyncTest() { Async(); }

    uint32_t Send(uint32_t code, orvan_ioctl_packet packet, host::ClientThread* as = nullptr)
    {
        const host::IoctlResult result = SendAs(as ? *as : thread, code, packet);
        served = result.status == ORVAN_STATUS_SUCCESS;
        last = packet;
        return packet.status;
    }
    uint32_t Configure(uintptr_t address, uint32_t frameSize, uint32_t frames, host::ClientThread* as = nullptr)
    {
        orvan_ioctl_packet p = ValuesPacket({});
        p.data.asyncMemory.address = address;
        p.data.asyncMemory.frameSize = frameSize;
        p.data.asyncMemory.frameCount = frames;
        p.data.asyncMemory.channel = 0;
        return Send(ORVAN_ASYNC_CONFIGURE_MEMORY, p, as);
    }
    // A ring of frames x frameSize bytes, configured and with DMA started.
    UserBuffer& Started(uint32_t frameSize = 16, uint32_t frames = 8)
    {
        UserBuffer& ring = Lend(size_t{frameSize} * frames);
        EXPECT_EQ(Configure(ring.address(), frameSize, frames), uint32_t{ApiSuccess});
        EXPECT_EQ(Send(ORVAN_ASYNC_DMA_START, ValuesPacket({0})), uint32_t{ApiSuccess});
        return ring;
    }
    void Deliver(uint32_t bytes)
    {
        AsyncChannel().Fill(bytes);
        Poll();
        while (AsyncChannel().Complete()) {
        }
    }

    orvan_ioctl_packet last{};
    bool served = false;
};

TEST_F(AsyncTest, ConfiguringTheMemoryMakesTheCallerTheOwner)
{
    UserBuffer& ring = Lend(64);
    EXPECT_EQ(Configure(ring.address(), 16, 1), uint32_t{ApiMemoryError});
    EXPECT_TRUE(host.Traced("async#0(notinit): configure memory: num_frames must be greater than 1"));
    EXPECT_EQ(Async().owner.owner, nullptr);
    EXPECT_EQ(Configure(ring.address(), 16, 2), uint32_t{ApiSuccess});
    EXPECT_EQ(Async().state, T_ASYNC_OWNED);
    EXPECT_EQ(Async().owner.owner, process.Identity());

    EXPECT_EQ(Send(ORVAN_ASYNC_GET_MEMORY_CONFIGURATION, ValuesPacket({0, 0, 0, 0, 0})), uint32_t{ApiSuccess});
    EXPECT_EQ(last.data.asyncMemory.address, static_cast<uint64_t>(ring.address()));
    EXPECT_EQ(last.data.asyncMemory.frameSize, 16u);
    EXPECT_EQ(last.data.asyncMemory.frameCount, 2u);

    // Another process polling is told who owns it.
    EXPECT_EQ(Send(ORVAN_ASYNC_POLL_FRAMES, FramesPacket(0), &Other()), uint32_t{ApiNotOwner});
    char text[128];
    std::snprintf(text, sizeof text, "async#0(owned): poll frames: not owner (owner is %p)",
                  static_cast<const void*>(process.Identity()));
    EXPECT_TRUE(host.Traced(text)) << text;
    EXPECT_EQ(Configure(ring.address(), 16, 4, &Other()), uint32_t{ApiNotOwner});
}

TEST_F(AsyncTest, MemoryValuesThatCannotWorkAreRefused)
{
    UserBuffer& ring = Lend(4096);
    struct Case {
        uintptr_t address;
        uint32_t frameSize, frames;
        const char* text;
    };
    const Case cases[] = {
        {0, 16, 4, "async#0(notinit): configure memory: user_addr cannot be 0"},
        {ring.address(), 0, 4, "async#0(notinit): configure memory: frame_size cannot be 0"},
        {ring.address(), 18, 4, "async#0(notinit): configure memory: frame_size 18 is not a multiple of 4"},
        {ring.address(), 0x10000, 0x10000, "async#0(notinit): configure memory: 65536 frames of 65536 bytes do not fit"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Configure(c.address, c.frameSize, c.frames), uint32_t{ApiMemoryError}) << c.text;
        EXPECT_TRUE(host.Traced(c.text)) << c.text;
    }
    EXPECT_EQ(Async().state, T_ASYNC_NOTINIT);
}

TEST_F(AsyncTest, DmaStartsWithTheEmptyBackEndWhichOffersNoCanOperation)
{
    Started();
    EXPECT_EQ(Async().state, T_ASYNC_DMA_ACTIVE);
    EXPECT_TRUE(AsyncChannel().InSession());
    uint32_t status = 0;
    host::RunAs(thread, [&] { status = async_can_start_channel(&Async(), 0); });
    EXPECT_EQ(status, uint32_t{ApiAsyncFunctionInvalid});
    EXPECT_TRUE(host.Traced("can_start_channel (pure)"));
    EXPECT_EQ(Send(ORVAN_ASYNC_UART_START, ValuesPacket({0})), uint32_t{ApiAsyncFunctionInvalid});
    EXPECT_TRUE(host.Traced("uart_start (pure)"));

    EXPECT_EQ(Send(ORVAN_ASYNC_SET_BACKEND_CAN, ValuesPacket({2, 0})), uint32_t{ApiSuccess});
    EXPECT_EQ(Can().channels, 2u);
    host::RunAs(thread, [&] { status = async_can_start_channel(&Async(), 1); });
    EXPECT_EQ(status, uint32_t{ApiSuccess});
    host::RunAs(Other(), [&] { status = async_can_start_channel(&Async(), 1); });
    EXPECT_EQ(status, uint32_t{ApiNotOwner}) << "another process cannot start the owner's CAN channel";
    EXPECT_TRUE(Can().Called("can_start_channel(1)"));
    EXPECT_EQ(Send(ORVAN_ASYNC_DMA_START, ValuesPacket({0})), uint32_t{ApiFailed});
    EXPECT_TRUE(host.Traced("async#0(dma-active): start DMA: already active"));
}

TEST_F(AsyncTest, TheNoWrapPollStopsAtTheEndOfTheRing)
{
    Started(16, 8);
    Deliver(6 * 16);
    EXPECT_EQ(Send(ORVAN_ASYNC_CONSUME_FRAMES, ValuesPacket({6, 0})), uint32_t{ApiSuccess});
    Deliver(4 * 16); // two frames to the end, two from the start
    ASSERT_EQ(Async().session.ring.read_pos, 96u);
    ASSERT_EQ(Async().session.ring.write_pos, 32u);

    EXPECT_EQ(Send(ORVAN_ASYNC_POLL_FRAMES, FramesPacket(0)), uint32_t{ApiSuccess});
    EXPECT_EQ(last.data.frames.first, 6u);
    EXPECT_EQ(last.data.frames.count, 4u);
    const uint64_t address = (uint64_t{last.data.frames.addressHigh} << 32) | last.data.frames.addressLow;
    EXPECT_EQ(address, Async().memory.user_address + 96);
    EXPECT_EQ(Send(ORVAN_ASYNC_POLL_FRAMES__NOWRAP_RINGBUF, FramesPacket(0)), uint32_t{ApiSuccess});
    EXPECT_EQ(last.data.frames.first, 6u);
    EXPECT_EQ(last.data.frames.count, 2u);
    EXPECT_EQ(Send(ORVAN_ASYNC_WAIT_FRAMES__NOWRAP_RINGBUF, FramesPacket(0)), uint32_t{ApiSuccess});
    EXPECT_EQ(last.data.frames.count, 2u) << "frames there: no wait";
    EXPECT_EQ(Send(ORVAN_ASYNC_WAIT_FRAMES, FramesPacket(0)), uint32_t{ApiSuccess});
    EXPECT_EQ(last.data.frames.count, 4u);
}

TEST_F(AsyncTest, ConsumeRefusals)
{
    Started(16, 8);
    Deliver(2 * 16);
    EXPECT_EQ(Send(ORVAN_ASYNC_CONSUME_FRAMES, ValuesPacket({0, 0})), uint32_t{ApiConsumeSamples});
    EXPECT_TRUE(host.Traced("async#0(dma-active): consume frames: refusing to consume *nothing*"));
    EXPECT_EQ(Send(ORVAN_ASYNC_CONSUME_FRAMES, ValuesPacket({3, 0})), uint32_t{ApiConsumeSamples});
    EXPECT_TRUE(host.Traced("async#0(dma-active): consume frames: cannot consume 48 bytes"));
    EXPECT_EQ(Send(ORVAN_ASYNC_CONSUME_FRAMES, ValuesPacket({2, 0}), &Other()), uint32_t{ApiNotOwner});
    EXPECT_EQ(Send(ORVAN_ASYNC_CONSUME_FRAMES, ValuesPacket({2, 0})), uint32_t{ApiSuccess});
}

TEST_F(AsyncTest, AnOverflowStopsTheBackEndAndEveryFrameRequestSees544)
{
    Started();
    EXPECT_EQ(Send(ORVAN_ASYNC_SET_BACKEND_CAN, ValuesPacket({1, 0})), uint32_t{ApiSuccess});
    Deliver(32);
    AsyncChannel().InjectOverflow();
    EXPECT_TRUE(Can().Called("stop_acquisition")) << "before anybody waits";
    EXPECT_EQ(Send(ORVAN_ASYNC_WAIT_FRAMES, FramesPacket(0)), uint32_t{ApiOverwrite});
    EXPECT_TRUE(host.Traced("async#0(dma-active): wait avail: overflow detected (before wait)"));
    EXPECT_EQ(Send(ORVAN_ASYNC_POLL_FRAMES, FramesPacket(0)), uint32_t{ApiOverwrite});
    EXPECT_EQ(Send(ORVAN_ASYNC_CONSUME_FRAMES, ValuesPacket({1, 0})), uint32_t{ApiOverwrite});

    Can().calls.clear();
    EXPECT_EQ(Send(ORVAN_ASYNC_DMA_STOP, ValuesPacket({0})), uint32_t{ApiSuccess});
    EXPECT_EQ(Async().state, T_ASYNC_NOTINIT);
    EXPECT_EQ(Async().owner.owner, nullptr);
    EXPECT_TRUE(Can().Called("stop_acquisition"));
    EXPECT_EQ(Send(ORVAN_ASYNC_DMA_STOP, ValuesPacket({0})), uint32_t{ApiUARTNotRunning});
    EXPECT_TRUE(host.Traced("async#0(notinit): stop DMA"));
}

TEST_F(AsyncTest, BackEndChoice)
{
    EXPECT_EQ(Send(ORVAN_ASYNC_SET_BACKEND_CAN, ValuesPacket({5, 0})), uint32_t{ApiCANBadChannel});
    EXPECT_TRUE(host.Traced("set #channels to 5: only have 4 channels"));
    EXPECT_TRUE(host.Traced("async#0(notinit): cannot set #channels=5 on CAN backend"));
    EXPECT_EQ(Async().active, &Async().empty);
    EXPECT_EQ(Send(ORVAN_ASYNC_SET_BACKEND_UART, ValuesPacket({0})), uint32_t{ApiSuccess});
    EXPECT_EQ(Async().active, &Uart().base);

    // The request layer's own UART checks come first.
    EXPECT_EQ(Send(ORVAN_ASYNC_UART_CONFIGURE_BAUD, ValuesPacket({7, 0})), uint32_t{ApiUARTBadBaudRate});
    EXPECT_TRUE(served);
    EXPECT_EQ(Send(ORVAN_ASYNC_UART_CONFIGURE_BAUD, ValuesPacket({6, 0})), uint32_t{ApiSuccess});
    EXPECT_EQ(Uart().calls.back(), "uart_configure_baud(6)");
    EXPECT_EQ(Send(ORVAN_ASYNC_UART_CONFIGURE_COUNTER, ValuesPacket({4, 0})), uint32_t{ApiUARTBadCounter});
    EXPECT_EQ(Send(ORVAN_ASYNC_UART_CONFIGURE_COUNTER, ValuesPacket({3, 0})), uint32_t{ApiAsyncFunctionInvalid});
    EXPECT_TRUE(host.Traced("uart_configure_counter (pure)"));
    (void)Send(ORVAN_ASYNC_UART_WRITE_BYTE, ValuesPacket({256, 0}));
    EXPECT_FALSE(served) << "refused";
    EXPECT_TRUE(host.Traced("ioctl: UART write byte: value out of range (256l)"));
    EXPECT_EQ(Send(ORVAN_ASYNC_UART_WRITE_BYTE, ValuesPacket({0x41, 0})), uint32_t{ApiSuccess});
    EXPECT_EQ(Uart().calls.back(), "uart_write_byte(65)");
    EXPECT_EQ(Send(ORVAN_ASYNC_UART_GET_CONFIGURATION, ValuesPacket({0, 0, 0})), uint32_t{ApiAsyncFunctionInvalid});
    EXPECT_TRUE(host.Traced("async#0(notinit): get-uart-config: cannot get config"));
}

TEST_F(AsyncTest, BackEndOperationsOfAnotherProcessAreRefusedWhileOwned)
{
    UserBuffer& ring = Lend(64);
    // Unowned: open to anybody.
    EXPECT_EQ(Send(ORVAN_ASYNC_SET_BACKEND_UART, ValuesPacket({0}), &Other()), uint32_t{ApiSuccess});
    EXPECT_EQ(Configure(ring.address(), 16, 4), uint32_t{ApiSuccess});
    EXPECT_EQ(Send(ORVAN_ASYNC_UART_WRITE_BYTE, ValuesPacket({1, 0}), &Other()), uint32_t{ApiNotOwner});
    EXPECT_EQ(Send(ORVAN_ASYNC_SET_BACKEND_CAN, ValuesPacket({1, 0}), &Other()), uint32_t{ApiNotOwner});
    EXPECT_EQ(Async().active, &Uart().base);
    EXPECT_TRUE(Uart().calls.empty());
    EXPECT_EQ(Send(ORVAN_ASYNC_UART_WRITE_BYTE, ValuesPacket({1, 0})), uint32_t{ApiSuccess});
}

TEST_F(AsyncTest, ChannelNumbersOutsideTheTableAnswer514)
{
    EXPECT_EQ(Send(ORVAN_ASYNC_DMA_START, ValuesPacket({2})), uint32_t{ApiDmaChannelUnavailable});
    EXPECT_TRUE(host.Traced("ioctl: async channel out of range: 2"));
    Context()->async->entry[1] = nullptr; // as on a legacy board
    EXPECT_EQ(Send(ORVAN_ASYNC_POLL_FRAMES, FramesPacket(1)), uint32_t{ApiDmaChannelUnavailable});
    EXPECT_TRUE(host.Traced("ioctl: no async channel at #1"));
    EXPECT_TRUE(served);
}

TEST_F(AsyncTest, AFrameMemoryThatCannotBeLockedLeavesTheChannelOwned)
{
    UserBuffer ring(64); // not lent
    EXPECT_EQ(Configure(ring.address(), 16, 4), uint32_t{ApiSuccess});
    EXPECT_EQ(Send(ORVAN_ASYNC_DMA_START, ValuesPacket({0})), uint32_t{ApiFixmeError});
    EXPECT_EQ(Async().state, T_ASYNC_OWNED);
    EXPECT_FALSE(AsyncChannel().InSession());
}

TEST_F(AsyncTest, TheOwnersExitStopsTheDmaResetsTheBackEndAndFreesTheChannel)
{
    Started();
    EXPECT_EQ(Send(ORVAN_ASYNC_SET_BACKEND_CAN, ValuesPacket({4, 0})), uint32_t{ApiSuccess});
    Deliver(16);
    CloseAll(thread);
    EXPECT_TRUE(host.Traced("async#0(dma-active): owner gone"));
    EXPECT_EQ(Async().state, T_ASYNC_NOTINIT);
    EXPECT_FALSE(AsyncChannel().InSession());
    EXPECT_FALSE(Async().mem.locked);
    EXPECT_TRUE(Can().Called("reset"));
    EXPECT_EQ(Async().active, &Can().base) << "the back end survives its owner";

    host::ClientThread& other = Other();
    UserBuffer& theirs = Lend(64, 0, &other.Process());
    EXPECT_EQ(Configure(theirs.address(), 16, 4, &other), uint32_t{ApiSuccess});
    EXPECT_EQ(Send(ORVAN_ASYNC_DMA_START, ValuesPacket({0}), &other), uint32_t{ApiSuccess});
}

} // namespace
} // namespace orvan::test
