// The synchronous acquisition object and the public parameters, through the
// board's request table.
#include "data_path_fixture.hpp"

#include <thread>

namespace orvan::test {
namespace {

// Drives one acquisition ring through configuring, starting, delivery, reading and closing, and
// checks the API answers together with the object's own state. Send issues a request as the
// fixture's thread or as another client and leaves the answered packet in last, where the tests
// read counts and addresses. Running brings the object up to a started run, and Deliver then plays
// the hardware by pushing bytes through the FIFO into the ring. The next Send overwrites last, so
// a test has to read it before sending again. Ownership tests repeat the same requests as Other(),
// a client of a second process.
class SyncTest : public DataPathTest {
protected:
    SyncTest() { Sync(); }

    // The packet is taken by value, so the caller's copy stays as it was and the answer is found
    // only in last. A null as means the fixture's own thread.
    uint32_t Send(uint32_t code, orvan_ioctl_packet packet, host::ClientThread* as = nullptr)
    {
        // Two statuses are in play: result.status tells whether the request itself completed,
        // packet.status is the API's answer. A refusal such as ApiNotOwner still completes with
        // ORVAN_STATUS_SUCCESS, so the first is checked here and the second is returned.
        const host::IoctlResult result = SendAs(as ? *as : thread, code, packet);
        EXPECT_EQ(result.status, ORVAN_STATUS_SUCCESS) << orvan_ioctl_name(code);
        last = packet;
        return packet.status;
    }
    uint32_t Simple(uint32_t code, host::ClientThread* as = nullptr) { return Send(code, Packet(IOCTL_DATA_NONE), as); }
    // Configures a ring of scan x block x count bytes and starts it.
    UserBuffer& Running(uint32_t scan = 64, uint32_t block = 4, uint32_t count = 16)
    {
        // The product is formed in size_t, not in 32 bits. The defaults give 64 x 4 x 16 = 4096
        // bytes.
        UserBuffer& ring = Lend(size_t{scan} * block * count);
        EXPECT_EQ(Send(ORVAN_SYNC_DMA_BUFFER_INIT, MemoryPacket(ring.address(), scan, block, count)),
                  uint32_t{ApiSuccess});
        EXPECT_EQ(Simple(ORVAN_SYNC_DMA_START), uint32_t{ApiSuccess});
        return ring;
    }
    uint32_t Samples(uint32_t code = ORVAN_SYNC_BUFFER_GET_AVAIL_SAMPLES, host::ClientThread* as = nullptr)
    {
        // The two words start as markers, so a test can tell a count the driver wrote, even 0,
        // from words it left alone.
        orvan_ioctl_packet p = ParamPacket(0, 0xDEAD, 0xBEEF);
        return Send(code, p, as);
    }
    // Moves bytes from the FIFO into the ring: a poll, then the transfer.
    void Deliver(uint32_t bytes)
    {
        // The order matters: the FIFO must hold the bytes before the poll looks at it, and
        // Complete ends the transfer that the poll started.
        SyncChannel().Fill(bytes);
        Poll();
        SyncChannel().Complete();
    }

    orvan_ioctl_packet last{};
};

TEST_F(SyncTest, ARingThatIsNotPageAlignedIsRefusedAndNobodyOwnsTheObject)
{
    // The ring asked for is 64 x 4 x 8 = 2048 bytes, well inside the 8192 lent, so its size is not
    // what gets it refused.
    UserBuffer& ring = Lend(8192, 2048);
    EXPECT_EQ(Send(ORVAN_SYNC_DMA_BUFFER_INIT, MemoryPacket(ring.address(), 64, 4, 8)), uint32_t{ApiMemoryError});
    EXPECT_TRUE(host.TracedContaining("is not page aligned"));
    EXPECT_EQ(Sync().state, T_SYNC_INIT);
    EXPECT_EQ(Sync().owner.owner, nullptr);
    // So another process may configure it.
    EXPECT_EQ(Send(ORVAN_SYNC_DMA_SET_SCAN_SIZE, ValuesPacket({64}), &Other()), uint32_t{ApiSuccess});
    // The first setter that succeeds makes its caller the owner.
    EXPECT_EQ(Sync().owner.owner, Other().Process().Identity());
}

TEST_F(SyncTest, AnotherProcessCannotConfigureAnOwnedObject)
{
    EXPECT_EQ(Send(ORVAN_SYNC_DMA_SET_SCAN_SIZE, ValuesPacket({64})), uint32_t{ApiSuccess});
    EXPECT_EQ(Sync().state, T_SYNC_CONFIGURING);
    host.ClearTrace();
    EXPECT_EQ(Send(ORVAN_SYNC_DMA_SET_SCAN_SIZE, ValuesPacket({128}), &Other()), uint32_t{ApiNotOwner});
    char text[128];
    // The expected line is built at run time because it holds the addresses of the two process
    // identities.
    std::snprintf(text, sizeof text, "sync(configuring): set_scan_size: not owner: owner %p, current %p",
                  static_cast<const void*>(process.Identity()), static_cast<const void*>(Other().Process().Identity()));
    EXPECT_TRUE(host.Traced(text)) << text;
    // The refused request must not have stored its 128.
    EXPECT_EQ(Sync().params.editable.scan_size, 64u);
}

TEST_F(SyncTest, StartFromConfiguringRunsAndASecondStartIsRefused)
{
    UserBuffer& ring = Running();
    EXPECT_EQ(Sync().state, T_SYNC_RUNNING);
    // The channel gets the block size before the scan size, the reverse of their order in the
    // memory packet: 4, then 64.
    EXPECT_EQ(SyncChannel().Calls().front(), "start_session(4,64," + std::to_string(Sync().session_id) + ")");
    EXPECT_EQ(Simple(ORVAN_SYNC_DMA_START), uint32_t{ApiMemoryError});
    EXPECT_TRUE(host.Traced("sync(running): start_session: bad state"));

    // The live parameters, the current position and the samples as they come.
    orvan_ioctl_packet live = Packet(IOCTL_DATA_USER_MEMORY);
    EXPECT_EQ(Send(ORVAN_SYNC_DMA_BUFFER_GET_LIVE, live), uint32_t{ApiSuccess});
    EXPECT_EQ(last.data.memory.address, static_cast<uint64_t>(ring.address()));
    EXPECT_EQ(last.data.memory.scanSize, 64u);
    EXPECT_EQ(last.data.memory.blockCount, 16u);
    // 3 x 64 = 192 bytes are three scans, the unit in which samples are counted and freed below.
    Deliver(3 * 64);
    EXPECT_EQ(Samples(), uint32_t{ApiSuccess});
    EXPECT_EQ(last.data.param.value, 3u);
    EXPECT_EQ(last.data.param.valueHigh, 0u);
    // Freeing two of the three scans moves the start position 2 x 64 = 128 bytes into the ring and
    // leaves one scan to read.
    EXPECT_EQ(Send(ORVAN_SYNC_BUFFER_SET_FREE_SAMPLES, ParamPacket(0, 2)), uint32_t{ApiSuccess});
    EXPECT_EQ(Send(ORVAN_SYNC_BUFFER_GET_CUR_START_POS, ParamPacket(0)), uint32_t{ApiSuccess});
    // The address comes back as two 32-bit words and has to be joined before it is compared.
    const uint64_t position = (uint64_t{last.data.param.valueHigh} << 32) | last.data.param.value;
    EXPECT_EQ(position, static_cast<uint64_t>(ring.address() + 2 * 64));
    EXPECT_EQ(ring.data()[2 * 64], FakeDmaChannel::Pattern(2 * 64)) << "the samples are in the caller's ring";
    EXPECT_EQ(Send(ORVAN_SYNC_BUFFER_SET_FREE_SAMPLES, ParamPacket(0, 2)), uint32_t{ApiMemoryError})
        << "only one is left";
}

TEST_F(SyncTest, SamplesAreWholeScans)
{
    Running(64);
    t_ringbuf_region region;
    // Bytes are committed straight to the ring buffer, past the channel, to get a fill level that
    // is no multiple of the scan size. Of 100 bytes one scan of 64 counts; the other 36 stay
    // unreported until their scan is complete.
    ASSERT_TRUE(t_ringbuf__reserve(&Sync().session.ring, 100, &region));
    ASSERT_TRUE(t_ringbuf__commit(&Sync().session.ring, &region));
    EXPECT_EQ(Samples(), uint32_t{ApiSuccess});
    EXPECT_EQ(last.data.param.value, 1u);
}

TEST_F(SyncTest, AnOverflowIsAnsweredUntilItIsCleared)
{
    Running();
    Deliver(64);
    EXPECT_EQ(Simple(ORVAN_SYNC_DMA_INJECT_HW_OVERFLOW), uint32_t{ApiSuccess});
    EXPECT_EQ(Samples(), uint32_t{ApiOverwrite});
    EXPECT_EQ(last.data.param.value, 0xDEADu) << "no count";
    // The wait checks for an overflow before it sleeps, so it answers at once although nothing
    // further is delivered.
    EXPECT_EQ(Samples(ORVAN_SYNC_BUFFER_WAIT_AVAIL_SAMPLES), uint32_t{ApiOverwrite});
    EXPECT_TRUE(host.Traced("sync(running): wait_available_samples: overflow detected (before wait)"));
    EXPECT_EQ(Send(ORVAN_SYNC_BUFFER_SET_FREE_SAMPLES, ParamPacket(0, 1)), uint32_t{ApiOverwrite});

    // Clearing also drops what was not yet read: the scan delivered before the overflow is gone
    // and the read position is back at 0.
    EXPECT_EQ(Simple(ORVAN_SYNC_DMA_CLEAR_OVERFLOW), uint32_t{ApiSuccess});
    EXPECT_EQ(Samples(), uint32_t{ApiSuccess});
    EXPECT_EQ(last.data.param.value, 0u);
    EXPECT_EQ(Sync().session.ring.read_pos, 0u);
    Deliver(128);
    EXPECT_EQ(Samples(), uint32_t{ApiSuccess});
    // Two scans, not three: 128 bytes delivered after the clear, with nothing carried over from
    // before it.
    EXPECT_EQ(last.data.param.value, 2u);
}

TEST_F(SyncTest, PartialCloseKeepsTheGeometryButNotTheAddress)
{
    Running(64, 4, 16);
    EXPECT_EQ(Simple(ORVAN_SYNC_DMA_PARTIAL_CLOSE), uint32_t{ApiSuccess});
    EXPECT_EQ(Sync().state, T_SYNC_CONFIGURING);
    EXPECT_FALSE(SyncChannel().InSession());
    EXPECT_FALSE(Sync().params.mem.locked);
    // With the lock gone, the address reads as 0 while the three sizes survive. That is why the
    // start position is refused below but the total size, which needs only the sizes, still
    // answers 4096.
    EXPECT_EQ(Send(ORVAN_SYNC_DMA_BUFFER_GET_EDITABLE, Packet(IOCTL_DATA_USER_MEMORY)), uint32_t{ApiSuccess});
    EXPECT_EQ(last.data.memory.address, 0u);
    EXPECT_EQ(last.data.memory.scanSize, 64u);
    EXPECT_EQ(last.data.memory.blockSize, 4u);
    EXPECT_EQ(last.data.memory.blockCount, 16u);
    EXPECT_EQ(Send(ORVAN_PARAM_GET, ParamPacket(PARAM_BUFFER_START_POS)), uint32_t{ApiFixmeError});
    EXPECT_TRUE(host.Traced("sync(configuring): get_user_start_pos: userspace memory not yet configured"));
    EXPECT_EQ(Send(ORVAN_PARAM_GET, ParamPacket(PARAM_BUFFER_TOTAL_MEM_SIZE)), uint32_t{ApiSuccess});
    EXPECT_EQ(last.data.param.value, 64u * 4u * 16u);
    // The object is already back in configuring here, so this also shows that closing again
    // without a run succeeds.
    EXPECT_EQ(Simple(ORVAN_SYNC_FINISH_ACQ_STOP), uint32_t{ApiSuccess}) << "the same close";
}

TEST_F(SyncTest, PublicParameters)
{
    // Sizes of 32, 8 and 4 all differ, so two parameters mixed up would show. The total is 32 x 8
    // x 4 = 1024 bytes.
    UserBuffer& ring = Running(32, 8, 4);
    struct Case {
        uint32_t id;
        uint64_t value;
    };
    const Case reads[] = {
        {PARAM_BUFFER_BLOCK_SIZE, 8},
        {PARAM_BUFFER_START_POS, ring.address()},
        {PARAM_BUFFER_END_POS, ring.address() + 32 * 8 * 4},
        {PARAM_BUFFER_TOTAL_MEM_SIZE, 32 * 8 * 4},
        {PARAM_BUFFER_ONE_SCAN_SIZE, 32},
    };
    for (const Case& c : reads) {
        for (uint32_t code : {ORVAN_PARAM_GET, ORVAN_PARAM_GET_PTR}) {
            EXPECT_EQ(Send(code, ParamPacket(c.id)), uint32_t{ApiSuccess}) << c.id;
            EXPECT_EQ((uint64_t{last.data.param.valueHigh} << 32) | last.data.param.value, c.value)
                << orvan_ioctl_name(code) << " " << c.id;
        }
    }
    // Unknown ids (and the polling time) read as success with the words unchanged.
    for (uint32_t id : {4711u, PARAM_ASYNC_POLLING_TIME}) {
        // Both words go in nonzero, so words left unchanged cannot be mistaken for words set to 0.
        EXPECT_EQ(Send(ORVAN_PARAM_GET, ParamPacket(id, 0x1234, 0x5678)), uint32_t{ApiSuccess});
        EXPECT_EQ(last.data.param.value, 0x1234u);
        EXPECT_EQ(last.data.param.valueHigh, 0x5678u);
    }
    struct Write {
        uint32_t id;
        uint32_t status;
        const char* text;
    };
    const Write writes[] = {
        {PARAM_BUFFER_ONE_SCAN_SIZE, ApiFixmeError, "orvan_param_set_public: refusing PARAM_BUFFER_ONE_SCAN_SIZE"},
        {PARAM_BUFFER_START_POS, ApiFixmeError, "orvan_param_set_public: refusing PARAM_BUFFER_START_POS"},
        {PARAM_BUFFER_END_POS, ApiFixmeError, "orvan_param_set_public: refusing PARAM_BUFFER_END_POS"},
        {PARAM_BUFFER_TOTAL_MEM_SIZE, ApiFixmeError, "orvan_param_set_public: refusing PARAM_BUFFER_TOTAL_MEM_SIZE"},
        {PARAM_ASYNC_POLLING_TIME, ApiSuccess, "don't know how to set async polling time (want: 250 ms), ignoring"},
        {4711, ApiSuccess, nullptr},
    };
    for (const Write& w : writes) {
        for (uint32_t code : {ORVAN_PARAM_SET, ORVAN_PARAM_SET_PTR}) {
            // Cleared for each code, so that the line found below comes from this request and not
            // from the one before it.
            host.ClearTrace();
            EXPECT_EQ(Send(code, ParamPacket(w.id, 250)), w.status) << w.id;
            // A null text means that no particular trace line is expected.
            if (w.text) {
                EXPECT_TRUE(host.Traced(w.text)) << w.text;
            }
        }
    }
    // Of the buffer parameters only the block size can be written here. It lands in the editable
    // set, while the run goes on with the live set it was started with.
    EXPECT_EQ(Send(ORVAN_PARAM_SET, ParamPacket(PARAM_BUFFER_BLOCK_SIZE, 16)), uint32_t{ApiSuccess});
    EXPECT_EQ(Sync().params.editable.block_size, 16u);
    EXPECT_EQ(Sync().params.live_params.block_size, 8u) << "the run keeps its live parameters";
    EXPECT_EQ(Send(ORVAN_PARAM_SET, ParamPacket(PARAM_BUFFER_BLOCK_SIZE, 16), &Other()), uint32_t{ApiNotOwner});
}

TEST_F(SyncTest, AnAlertedWaitLeavesTheRunAndALaterWaitGetsData)
{
    Running();
    // The alert is given before the request. It stays pending and ends the thread's next alertable
    // wait, so no second thread is needed here.
    thread.Alert();
    EXPECT_EQ(Samples(ORVAN_SYNC_BUFFER_WAIT_AVAIL_SAMPLES), uint32_t{ApiInterruptedSystemCall});
    EXPECT_TRUE(host.Traced("sync(running): wait interrupted"));
    EXPECT_EQ(Sync().state, T_SYNC_RUNNING);
    EXPECT_TRUE(SyncChannel().InSession());

    // A later wait sleeps until the data arrive.
    uint32_t status = 0;
    orvan_ioctl_packet waited = ParamPacket(0);
    // SendAs is called directly because Send would write last from this second thread. The main
    // thread reads status and waited only after the join.
    std::thread waiter([&] { status = SendAs(thread, ORVAN_SYNC_BUFFER_WAIT_AVAIL_SAMPLES, waited).status; });
    // Without this the data could arrive before the wait begins, and the sleeping path would not
    // be tested.
    thread.WaitUntilWaiting();
    Deliver(2 * 64);
    waiter.join();
    EXPECT_EQ(status, ORVAN_STATUS_SUCCESS);
    EXPECT_EQ(waited.status, uint32_t{ApiSuccess});
    EXPECT_EQ(waited.data.param.value, 2u);
    EXPECT_TRUE(host.Traced("ioctl: ORVAN_BUFFER_WAIT_AVAIL_SAMPLES: rc=512, n=2"));
}

TEST_F(SyncTest, TheOwnersCleanupFreesTheObjectForAnotherProcess)
{
    UserBuffer& ring = Running();
    Deliver(64);
    CloseAll(thread);
    EXPECT_TRUE(host.TracedContaining("sync(running): owner gone: owner "));
    // The owner's cleanup goes further than a partial close: the state returns to init instead of
    // configuring, and the owner is cleared.
    EXPECT_EQ(Sync().state, T_SYNC_INIT);
    EXPECT_EQ(Sync().owner.owner, nullptr);
    EXPECT_FALSE(Sync().params.mem.locked);
    EXPECT_EQ(Sync().params.editable.user_address, 0u);
    EXPECT_FALSE(SyncChannel().InSession());

    host::ClientThread& other = Other();
    // The memory is lent by the second process itself, since a ring is looked up in the memory of
    // the process that asks for it.
    UserBuffer& theirs = Lend(64 * 4 * 16, 0, &other.Process());
    EXPECT_EQ(Send(ORVAN_SYNC_DMA_BUFFER_INIT, MemoryPacket(theirs.address(), 64, 4, 16), &other), uint32_t{ApiSuccess});
    EXPECT_EQ(Simple(ORVAN_SYNC_DMA_START, &other), uint32_t{ApiSuccess});
    (void)ring;
}

// ---- Safe forms ------------------------------------------------------------------------------------

TEST_F(SyncTest, SizesAreComputedIn64Bits)
{
    UserBuffer& ring = Lend(4096);
    // 65536 x 65536 x 1 is 2^32: 0 in 32 bits.
    EXPECT_EQ(Send(ORVAN_SYNC_DMA_BUFFER_INIT, MemoryPacket(ring.address(), 65536, 65536, 1)), uint32_t{ApiMemoryError});
    EXPECT_TRUE(host.Traced("set user memory: overflow"));
    // The start of the last page of the address space: it is page aligned, but only 4096 bytes
    // follow it and the ring needs 64 x 64 x 4 = 16384, so its end would wrap.
    const uintptr_t top = UINTPTR_MAX & ~uintptr_t{4095};
    EXPECT_EQ(Send(ORVAN_SYNC_DMA_BUFFER_INIT, MemoryPacket(top, 64, 64, 4)), uint32_t{ApiMemoryError});
    EXPECT_EQ(Sync().state, T_SYNC_INIT);

    // The single setters store anything; the lock refuses what cannot be locked.
    EXPECT_EQ(Send(ORVAN_SYNC_DMA_BUFFER_INIT, MemoryPacket(ring.address(), 64, 4, 16)), uint32_t{ApiSuccess});
    // Together the two setters make 64 x 65536 x 65536 = 2^38 bytes, again 0 in 32 bits. Neither
    // value is refused when it is set, only when the memory is to be locked.
    EXPECT_EQ(Send(ORVAN_SYNC_DMA_SET_BLOCK_SIZE, ValuesPacket({0x10000})), uint32_t{ApiSuccess});
    EXPECT_EQ(Send(ORVAN_SYNC_DMA_SET_BLOCK_COUNT, ValuesPacket({0x10000})), uint32_t{ApiSuccess});
    EXPECT_EQ(Simple(ORVAN_SYNC_DMA_ALLOC), uint32_t{ApiMemoryError});
    EXPECT_TRUE(host.Traced("sync(configuring): dma_alloc failed"));
    EXPECT_EQ(Sync().state, T_SYNC_CONFIGURING);
}

TEST_F(SyncTest, AMemoryTheProcessDidNotLendFailsTheAllocation)
{
    UserBuffer ring(8192); // not lent
    // Configuring succeeds because it does not look at whether the memory can be reached. That
    // comes out only when the allocation tries to lock it.
    EXPECT_EQ(Send(ORVAN_SYNC_DMA_BUFFER_INIT, MemoryPacket(ring.address(), 64, 4, 8)), uint32_t{ApiSuccess});
    EXPECT_EQ(Simple(ORVAN_SYNC_DMA_ALLOC), uint32_t{ApiFixmeError});
    EXPECT_TRUE(host.Traced("sync alloc: OS error (yields ApiFixmeError)"));
    EXPECT_EQ(Sync().state, T_SYNC_CONFIGURING);
}

TEST_F(SyncTest, AChannelThatRefusesTheSessionLeavesTheObjectAllocated)
{
    UserBuffer& ring = Lend(64 * 4 * 16);
    SyncChannel().RefuseSessions(true);
    EXPECT_EQ(Send(ORVAN_SYNC_DMA_BUFFER_INIT, MemoryPacket(ring.address(), 64, 4, 16)), uint32_t{ApiSuccess});
    // Start allocates first and then opens the session. Only the second step fails, so the memory
    // stays locked and the object is left allocated.
    EXPECT_EQ(Simple(ORVAN_SYNC_DMA_START), uint32_t{ApiMemoryError});
    EXPECT_EQ(Sync().state, T_SYNC_ALLOCATED);
    EXPECT_EQ(Samples(ORVAN_SYNC_BUFFER_WAIT_AVAIL_SAMPLES), uint32_t{ApiFixmeError}) << "no wait without a run";
    SyncChannel().RefuseSessions(false);
    // The retry goes on from the allocated state, with no new configuration.
    EXPECT_EQ(Simple(ORVAN_SYNC_DMA_START), uint32_t{ApiSuccess});
}

TEST_F(SyncTest, OverflowRequestsOfAnotherProcessAreRefused)
{
    // Unowned: anybody (the bad state answers).
    EXPECT_EQ(Simple(ORVAN_SYNC_DMA_CLEAR_OVERFLOW, &Other()), uint32_t{ApiFailed});
    // This overflow is injected before any run and must not show up in the run started next, whose
    // sample count is read without an overflow answer below.
    EXPECT_EQ(Simple(ORVAN_SYNC_DMA_INJECT_HW_OVERFLOW, &Other()), uint32_t{ApiSuccess});
    Running();
    Deliver(64);
    EXPECT_EQ(Simple(ORVAN_SYNC_DMA_INJECT_HW_OVERFLOW, &Other()), uint32_t{ApiNotOwner});
    EXPECT_EQ(Simple(ORVAN_SYNC_DMA_CLEAR_OVERFLOW, &Other()), uint32_t{ApiNotOwner});
    EXPECT_EQ(Samples(), uint32_t{ApiSuccess});
    EXPECT_EQ(last.data.param.value, 1u) << "the owner's run is untouched";
}

TEST_F(SyncTest, WithoutASynchronousObjectTheRequestsAnswer514)
{
    // The object is reached by two pointers, one in the context and one in its parameters. Both
    // are cleared, so that control requests and parameter requests alike find no object.
    Context()->sync = nullptr;
    Context()->params->sync = nullptr;
    EXPECT_EQ(Simple(ORVAN_SYNC_DMA_START), uint32_t{ApiDmaChannelUnavailable});
    EXPECT_EQ(Send(ORVAN_PARAM_GET, ParamPacket(PARAM_BUFFER_BLOCK_SIZE)), uint32_t{ApiDmaChannelUnavailable});
    // Both are put back so that the fixture is left as it was found.
    Context()->sync = &Sync();
    Context()->params->sync = &Sync();
}

} // namespace
} // namespace orvan::test
