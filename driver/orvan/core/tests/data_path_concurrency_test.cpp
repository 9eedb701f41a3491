// The owner's cleanup while its request waits in another thread: the wait
// ends, nothing deadlocks and the lock rules hold.
#include "data_path_fixture.hpp"

#include <thread>

namespace orvan::test {
namespace {

// Both tests keep one order: start DMA, block a request of the fixture's own client thread, then
// close a handle held by closer. closer belongs to the same process, so its close reaches
// ownerships that were taken through the other handle.
class OwnerGoneWhileWaiting : public DataPathTest {
protected:
    // A second thread of the owning process whose handle closes meanwhile.
    host::ClientThread& closer = host.NewThread(process);
};

TEST_F(OwnerGoneWhileWaiting, SynchronousWait)
{
    Sync();
    UserBuffer& ring = Lend(64 * 4 * 4);
    orvan_ioctl_packet init = MemoryPacket(ring.address(), 64, 4, 4);
    ASSERT_EQ(Request(ORVAN_SYNC_DMA_BUFFER_INIT, init).status, ORVAN_STATUS_SUCCESS);
    orvan_ioctl_packet start = Packet(IOCTL_DATA_NONE);
    ASSERT_EQ(Request(ORVAN_SYNC_DMA_START, start).status, ORVAN_STATUS_SUCCESS);
    ASSERT_EQ(start.status, uint32_t{ApiSuccess});
    // Opened directly on the board, so this handle never enters handles_. The waiter's lookup
    // there doesn't race with it, and the fixture's destructor doesn't close it again.
    host::HostFile* second = board.Open(closer);
    ASSERT_NE(second, nullptr);

    orvan_ioctl_packet wait = ParamPacket(0);
    host::IoctlResult result;
    std::thread waiter([&] { result = Request(ORVAN_SYNC_BUFFER_WAIT_AVAIL_SAMPLES, wait); });
    // Holds the close back until the request is really blocked. Without it the cleanup could run
    // first and the test would miss the path it is for.
    thread.WaitUntilWaiting();
    board.Close(second, closer); // cleanup drops the process's ownerships
    waiter.join();

    // The ioctl itself succeeds while the packet carries the error of the broken wait. Both are
    // read after join, because the waiter writes them by reference.
    EXPECT_EQ(result.status, ORVAN_STATUS_SUCCESS);
    EXPECT_EQ(wait.status, uint32_t{ApiFixmeError});
    EXPECT_TRUE(host.Traced("sync(init): wait_available_samples: after wait"));
    EXPECT_EQ(Sync().state, T_SYNC_INIT);
    EXPECT_FALSE(SyncChannel().InSession());
    EXPECT_TRUE(host::LockRuleBreaches().empty()) << host::LockRuleBreaches().front().what;
}

TEST_F(OwnerGoneWhileWaiting, FrameWait)
{
    Async();
    // 16 * 8 = 128 bytes, exactly frameSize times frameCount below.
    UserBuffer& ring = Lend(16 * 8);
    orvan_ioctl_packet configure = ValuesPacket({});
    configure.data.asyncMemory.address = ring.address();
    configure.data.asyncMemory.frameSize = 16;
    configure.data.asyncMemory.frameCount = 8;
    ASSERT_EQ(Request(ORVAN_ASYNC_CONFIGURE_MEMORY, configure).status, ORVAN_STATUS_SUCCESS);
    orvan_ioctl_packet start = ValuesPacket({0});
    ASSERT_EQ(Request(ORVAN_ASYNC_DMA_START, start).status, ORVAN_STATUS_SUCCESS);
    ASSERT_EQ(start.status, uint32_t{ApiSuccess});
    host::HostFile* second = board.Open(closer);

    orvan_ioctl_packet wait = FramesPacket(0);
    host::IoctlResult result;
    std::thread waiter([&] { result = Request(ORVAN_ASYNC_WAIT_FRAMES, wait); });
    thread.WaitUntilWaiting();
    board.Close(second, closer);
    waiter.join();

    EXPECT_EQ(wait.status, uint32_t{ApiFixmeError});
    EXPECT_TRUE(host.Traced("async#0(notinit): wait avail: DMA stopped while waiting"));
    // Unlike the synchronous object, which ends in T_SYNC_INIT, the channel loses its
    // configuration state too.
    EXPECT_EQ(Async().state, T_ASYNC_NOTINIT);
    EXPECT_EQ(Async().owner.owner, nullptr);
    EXPECT_FALSE(AsyncChannel().InSession());
    EXPECT_TRUE(host::LockRuleBreaches().empty()) << host::LockRuleBreaches().front().what;
}

} // namespace
} // namespace orvan::test
