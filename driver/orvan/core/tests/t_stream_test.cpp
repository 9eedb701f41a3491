// The stream session, the strategy base's transfer set-up and the polling
// strategy, over the fake DMA channel and the deterministic executor.
#include "data_path_fixture.hpp"

#include "t_roller.h"

namespace orvan::test {
namespace {

// A consumer that counts what the session tells it.
struct Consumer {
    t_roller_consumer base; // first
    int data = 0;
    int overflows = 0;
};
void ConsumerData(t_roller_consumer* c) { ++reinterpret_cast<Consumer*>(c)->data; }
void ConsumerOverflow(t_roller_consumer* c) { ++reinterpret_cast<Consumer*>(c)->overflows; }
const t_roller_consumer_ops kConsumerOps = {nullptr, nullptr, ConsumerData, ConsumerOverflow};

class StreamTest : public DataPathTest {
protected:
    StreamTest() : channel(OsDevice(), Log())
    {
        consumer.base.ops = &kConsumerOps;
        EXPECT_EQ(async_stream_strategy_init(&strategy, "async", channel.Channel(), 100, OsDevice(), board.Number(),
                                             Log()),
                  ORVAN_STATUS_SUCCESS);
        EXPECT_EQ(t_roller_init(&session, &consumer.base, &strategy.base, Log()), ORVAN_STATUS_SUCCESS);
        t_mem_init(&mem, Log());
    }
    ~StreamTest() override
    {
        if (session.state != T_ROLLER_INIT)
            t_roller_stop_session(&session);
        t_roller_destroy(&session);
        strategy.base.ops->destroy(&strategy.base);
        t_mem_free(&mem);
    }
    // Locks a ring of size bytes and starts a run of frames of unit bytes.
    bool Start(uint32_t size, uint32_t unit, uint32_t id = 7)
    {
        if (!buffer) {
            buffer = &Lend(size);
            host::RunAs(thread, [&] { EXPECT_EQ(t_mem_init_usermem(&mem, buffer->address(), size), uint32_t{ApiSuccess}); });
        }
        return t_roller_start_session(&session, id, &mem, 0, unit);
    }
    uint32_t Available()
    {
        int overflow = 0;
        return t_roller_available(&session, &overflow);
    }
    bool Overflow()
    {
        int overflow = 0;
        (void)t_roller_available(&session, &overflow);
        return overflow != 0;
    }

    FakeDmaChannel channel;
    async_stream_strategy strategy{};
    Consumer consumer{};
    t_roller session{};
    t_mem mem{};
    UserBuffer* buffer = nullptr;
};

// ---- The session -------------------------------------------------------------------------

TEST_F(StreamTest, AnOverflowStopsTheRunUntilItIsStopped)
{
    ASSERT_TRUE(Start(4096, 16));
    channel.Fill(64);
    Poll();
    ASSERT_EQ(channel.Complete(), 64u);
    EXPECT_EQ(Available(), 64u);
    EXPECT_EQ(consumer.data, 1);

    channel.InjectOverflow();
    EXPECT_EQ(session.state, T_ROLLER_BUFFER_OVERFLOW);
    EXPECT_EQ(consumer.overflows, 1);
    for (int i = 0; i < 2; ++i) {
        int overflow = 0;
        EXPECT_EQ(t_roller_available(&session, &overflow), 0u);
        EXPECT_EQ(overflow, 1) << "as often as it is asked";
    }
    EXPECT_EQ(t_roller_consume(&session, 16), uint32_t{ApiOverwrite});
    EXPECT_TRUE(host.Traced("roller: consume: overflow state: buffer-overflow"));
    EXPECT_FALSE(channel.InSession()) << "the overflow stopped the strategy and the channel";

    t_roller_stop_session(&session);
    ASSERT_TRUE(Start(4096, 16, 8));
    EXPECT_EQ(t_roller_read_pos(&session), 0u);
    EXPECT_EQ(Available(), 0u);
    channel.Fill(16);
    Poll();
    channel.Complete();
    EXPECT_EQ(session.ring.write_pos, 16u) << "the new run starts at 0";
    EXPECT_EQ(buffer->data()[0], FakeDmaChannel::Pattern(64));
}

TEST_F(StreamTest, StartWhileRunningAndDestroyOutsideInitAreRefused)
{
    ASSERT_TRUE(Start(4096, 16));
    EXPECT_FALSE(t_roller_start_session(&session, 9, &mem, 0, 16));
    EXPECT_TRUE(host.Traced("roller: start_session: bad state: running"));
    t_roller_destroy(&session);
    EXPECT_TRUE(host.Traced("roller: destroy: bad state: running"));
    EXPECT_EQ(session.strategy, &strategy.base) << "nothing was destroyed";
    t_roller_stop_session(&session);
    t_roller_stop_session(&session);
    EXPECT_TRUE(host.Traced("roller: stop_session: bad state: init"));
    EXPECT_EQ(t_roller_consume(&session, 16), uint32_t{ApiFixmeError});
}

TEST_F(StreamTest, AChannelThatRefusesTheSessionLeavesTheSessionInInit)
{
    channel.RefuseSessions(true);
    EXPECT_FALSE(Start(4096, 16));
    EXPECT_EQ(session.state, T_ROLLER_INIT);
    EXPECT_EQ(session.ring.mem, nullptr);
    EXPECT_EQ(channel.Channel()->user, nullptr);
    channel.RefuseSessions(false);
    EXPECT_TRUE(Start(4096, 16, 8));
}

// ---- Transfer set-up ------------------------------------------------------------------------

TEST_F(StreamTest, ATransferStopsAtTheEndOfTheRingAndNeverWraps)
{
    ASSERT_TRUE(Start(256, 16));
    channel.Fill(192);
    Poll();
    ASSERT_EQ(channel.Complete(), 192u);
    ASSERT_EQ(t_roller_consume(&session, 128), uint32_t{ApiSuccess}); // r = 128, w = 192: free 192, room 64
    channel.ClearCalls();
    host.ClearTrace();
    channel.Fill(200);
    Poll();
    EXPECT_TRUE(host.Traced("async-strategy: setup_transfer: want 200 bytes"));
    EXPECT_TRUE(host.Traced("async-strategy: setup_transfer: restricted by available space: 64"));
    EXPECT_EQ(strategy.base.reservation.parts, 1u);
    ASSERT_EQ(channel.Calls().back(), "start_dma(192,64)");
    ASSERT_EQ(channel.Complete(), 64u);
    EXPECT_EQ(channel.Calls().back(), "start_dma(0,128)") << "the next transfer starts at the beginning";
}

TEST_F(StreamTest, ATransferMovesWholeUnits)
{
    ASSERT_TRUE(Start(240, 48));
    channel.Fill(100);
    Poll();
    EXPECT_TRUE(host.Traced("async-strategy: setup_transfer: respecting scan size 48"));
    EXPECT_TRUE(host.Traced("async-strategy: setup_transfer: reserving 96 bytes for DMA"));
    EXPECT_EQ(channel.Calls().back(), "start_dma(0,96)");
}

// ---- The polling strategy ----------------------------------------------------------------------

TEST_F(StreamTest, AnIncompleteFrameAtStartKeepsPolling)
{
    channel.Fill(10);
    ASSERT_TRUE(Start(4096, 16));
    EXPECT_TRUE(host.Traced("async-strategy(idle): start_session: incomplete sample encountered (10 bytes)"));
    EXPECT_EQ(strategy.state, ASYNC_STREAM_POLLING);
    EXPECT_EQ(host.Deterministic().ArmedTimers(), 1u);
    EXPECT_EQ(channel.Calls(), (std::vector<std::string>{"start_session(0,16,7)"}));
}

TEST_F(StreamTest, PollingWithNothingThereIsQuiet)
{
    ASSERT_TRUE(Start(4096, 16));
    EXPECT_TRUE(host.Traced("async-strategy(idle): start_session: no bytes available, start timer"));
    host.ClearTrace();
    EXPECT_EQ(host.Deterministic().Advance(50 * 100 * 1000), 50u) << "fifty periods";
    EXPECT_EQ(host.Deterministic().QueuedItems(), 0u);
    EXPECT_TRUE(host.Trace().empty());
    EXPECT_EQ(strategy.state, ASYNC_STREAM_POLLING);
}

TEST_F(StreamTest, BytesFoundByTheTimerStartATransferFromTheWorkItem)
{
    ASSERT_TRUE(Start(4096, 16));
    channel.Fill(40);
    Poll();
    EXPECT_TRUE(host.Traced("async-strategy(polling): timer: 40 bytes available, scheduling workitem"));
    EXPECT_TRUE(host.Traced("async-strategy(polling): workitem: 40 bytes available"));
    EXPECT_EQ(strategy.state, ASYNC_STREAM_TRANSFERRING);
    EXPECT_EQ(channel.Calls().back(), "start_dma(0,32)");
    EXPECT_EQ(consumer.data, 0) << "data follow with the completion";

    // The completion commits, the 8 left are incomplete: polling again.
    ASSERT_EQ(channel.Complete(), 32u);
    EXPECT_EQ(consumer.data, 1);
    EXPECT_EQ(Available(), 32u);
    EXPECT_EQ(strategy.state, ASYNC_STREAM_POLLING);
    EXPECT_TRUE(host.Traced("async-strategy(transferring): dma-completed: incomplete sample encountered (8 bytes)"));
    for (uint32_t i = 0; i < 32; ++i)
        ASSERT_EQ(buffer->data()[i], FakeDmaChannel::Pattern(i)) << "byte " << i;

    // More bytes after the completion go on without polling.
    channel.Fill(24); // 32 in the FIFO
    Poll();
    ASSERT_EQ(channel.Complete(), 32u);
    EXPECT_EQ(Available(), 64u);
}

TEST_F(StreamTest, AFullRingAtCompletionGoesIdleWithAnOverflow)
{
    ASSERT_TRUE(Start(64, 16));
    channel.Fill(64);
    Poll();
    channel.Fill(16); // arrives while the ring fills up
    ASSERT_EQ(channel.Complete(), 64u);
    EXPECT_TRUE(host.Traced("async-strategy: setup_transfer: OVERFLOW: no space available in ringbuffer"));
    EXPECT_TRUE(host.Traced("async-strategy(transferring): dma-completed: cannot setup transfer, going idle"));
    EXPECT_EQ(strategy.state, ASYNC_STREAM_IDLE);
    EXPECT_EQ(consumer.overflows, 1);
    EXPECT_EQ(consumer.data, 0) << "no data notification with an overflow";
    EXPECT_EQ(session.state, T_ROLLER_BUFFER_OVERFLOW);
    EXPECT_TRUE(Overflow());
    EXPECT_EQ(session.ring.mem, nullptr) << "the buffered data are dropped";
}

TEST_F(StreamTest, ACompletionOfAnOldRunChangesNothing)
{
    ASSERT_TRUE(Start(4096, 16, 7));
    t_roller_stop_session(&session);
    ASSERT_TRUE(Start(4096, 16, 8));
    channel.Fill(16);
    Poll();
    ASSERT_EQ(strategy.state, ASYNC_STREAM_TRANSFERRING);
    const auto calls = channel.Calls();
    channel.NotifyCompleted(7);
    EXPECT_EQ(strategy.state, ASYNC_STREAM_TRANSFERRING);
    EXPECT_EQ(channel.Calls(), calls);
    EXPECT_EQ(Available(), 0u);
    EXPECT_EQ(consumer.data, 0);
    channel.Complete();
    EXPECT_EQ(Available(), 16u);
}

TEST_F(StreamTest, AHardwareOverflowWhilePollingStopsTheTimer)
{
    ASSERT_TRUE(Start(4096, 16));
    channel.InjectOverflow();
    EXPECT_TRUE(host.Traced("async-strategy(polling): HARDWARE BUFFER OVERFLOW!"));
    EXPECT_EQ(strategy.state, ASYNC_STREAM_IDLE);
    EXPECT_EQ(host.Deterministic().ArmedTimers(), 0u);
    EXPECT_EQ(consumer.overflows, 1);
}

TEST_F(StreamTest, StoppingWhileTransferringCommitsAndEndsTheChannelSession)
{
    ASSERT_TRUE(Start(4096, 16));
    channel.Fill(48);
    Poll();
    ASSERT_TRUE(channel.Transferring());
    t_roller_stop_session(&session);
    EXPECT_EQ(strategy.state, ASYNC_STREAM_IDLE);
    const auto calls = channel.Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "stop_dma");
    EXPECT_EQ(calls.back(), "stop_session");
    EXPECT_FALSE(channel.InSession());
    EXPECT_EQ(channel.Channel()->user, nullptr);
}

} // namespace
} // namespace orvan::test
