// The builders of both models: the parts in their order, what preparation
// programs, the channel tables, and device init under pool failures.
#include "board_fixture.hpp"

#include <set>

namespace orvan::test {
namespace {

using Builders = BoardTest;

// Follows the list's own links from its first entry, so the names come out in list order and a
// part that joins at another place fails the comparison.
std::vector<std::string> PowerNames(host::HostDevice& dev)
{
    std::vector<std::string> names;
    for (const power_object* o = orvan_device_power_list(dev.Core())->first; o; o = o->next)
        names.emplace_back(o->name);
    return names;
}

TEST_F(Builders, TheAvalonPartsJoinThePowerListInOrderAndPrepareProgramsTheFifoWindows)
{
    host::HostDevice& dev = AddRegisterFileBoard(0x0DE4);
    // The whole list is compared, so a part that is added, dropped or moved shows up here,
    // including the number of BARs: four on this model, two on the legacy one.
    EXPECT_EQ(PowerNames(dev), (std::vector<std::string>{"t_irq", "t_bar", "t_bar", "t_bar", "t_bar", "av_hw_builder",
                                                         "t_i2c_wb", "t_board", "MM@BAR0+0x0", "PIO@BAR2+0x100"}));
    std::vector<std::pair<uint32_t, uint32_t>> windows;
    // Picks the two window registers of each FIFO out of all the writes: the FIFOs lie 0x20 apart,
    // with the window's start at 0x10 and its end at 0x14.
    for (const auto& [offset, value] : Bar(0, 2).writeLog)
        if (offset % 0x20 == 0x10 || offset % 0x20 == 0x14)
            windows.emplace_back(offset, value);
    // The windows follow each other without a gap, each end being the next start: one large window
    // up to 0xFFE0000, then two of 0x10000 bytes that finish at 0x10000000.
    EXPECT_EQ(windows, (std::vector<std::pair<uint32_t, uint32_t>>{{0x10, 0x0},
                                                                  {0x14, 0xFFE0000},
                                                                  {0x30, 0xFFE0000},
                                                                  {0x34, 0xFFF0000},
                                                                  {0x50, 0xFFF0000},
                                                                  {0x54, 0x10000000}}));
    av_hw_builder* av = Av(dev);
    EXPECT_STREQ(av->sgdma[2].name, "SGDMA@BAR0+0x40c0");
    // Channel 0 is the synchronous one, so asynchronous numbers lag the table index by one:
    // channel[1] is async#0.
    EXPECT_STREQ(av->channel[1].name, "dma-channel(async#0)");
    EXPECT_STREQ(av->common.strategy->name, "strat:av-stream(sync)");
    const orvan_ioctl_context* context = Context(dev);
    ASSERT_NE(context->sync, nullptr);
    EXPECT_STREQ(context->async->entry[0]->name, "async#0");
    EXPECT_STREQ(context->async->entry[1]->name, "async#1");
    EXPECT_EQ(context->async->entry[0]->uart, context->async->entry[1]->uart) << "one UART back end for both";
    EXPECT_EQ(context->async->entry[0]->can, context->async->entry[1]->can);
    EXPECT_EQ(context->flash, &av->flash.flash);
    EXPECT_TRUE(host.Traced("  av_hw_builder")) << "the power-object log of device init";
}

TEST_F(Builders, TheLegacyTableHasOneAsynchronousChannel)
{
    host::HostDevice& dev = AddRegisterFileBoard(0x0006);
    EXPECT_EQ(PowerNames(dev), (std::vector<std::string>{"t_irq", "t_bar", "t_bar", "t_i2c_wb", "t_board",
                                                         "leg_csr_mgr", "IRQ dispatch"}));
    EXPECT_STREQ(Leg(dev)->common.strategy->name, "strat:leg-stream(sync)");
    // The second entry stays null on this model, and a request that names channel 1 must be
    // answered with an error instead of reaching it.
    EXPECT_EQ(Context(dev)->async->entry[1], nullptr);
    EXPECT_EQ(Serve(dev, ORVAN_ASYNC_DMA_START, ValuesPacket({1})), uint32_t{ApiDmaChannelUnavailable});
    EXPECT_TRUE(host.Traced("ioctl: no async channel at #1"));
    EXPECT_EQ(Context(dev)->async->entry[0]->bar1, Context(dev)->bars->bar[1]);
}

TEST_F(Builders, ALegacyEventOfAnEarlierSessionChangesNothing)
{
    host::HostDevice& dev = AddLegacy();
    leg_dma_channel& ch = Leg(dev)->channel[0];
    ChannelRecorder recorder;
    ch.channel.user = &recorder.user;
    ASSERT_TRUE(ch.channel.ops->start_session(&ch.channel, 0, 64, 4));
    // The session runs with id 4 and the event carries id 3, so it must neither change the
    // channel's state nor reach the consumer.
    ch.irq_user.ops->dma_event(&ch.irq_user, 3, 1, 0);
    EXPECT_EQ(ch.state, LEG_DMA_SESSION_IDLE);
    EXPECT_TRUE(recorder.calls.empty());
    ch.channel.ops->stop_session(&ch.channel);
    ch.channel.user = nullptr;
    // Stopping also gives the dispatcher slot back, so later interrupts find no consumer there.
    EXPECT_EQ(Leg(dev)->dispatch.slot[0].consumer, nullptr);
}

// Every allocation of device init failing in turn: the failure's text, and a
// device without node or queue, until one count lets the build finish.
TEST_F(Builders, APoolFailureAtAnyAllocationLeavesTheBoardUnrecognised)
{
    for (uint16_t model : {uint16_t{0x0DE4}, uint16_t{0x0006}}) {
        bool built = false;
        std::set<std::string> texts;
        // Each round fails one allocation later than the round before, until device init gets
        // through. The limit of 200 only keeps the loop finite; running into it fails the built
        // check below.
        for (size_t n = 2; n < 200 && !built; ++n) {
            SCOPED_TRACE("model " + std::to_string(model) + ", allocation " + std::to_string(n));
            // Old messages must go, or the text of an earlier round would satisfy this round's
            // search.
            host.ClearTrace();
            // Each attempt gets a fresh board, and the fixture's list keeps it alive for as long
            // as the device uses it.
            boards.push_back(std::make_unique<SimBoard>(host.Exec(), model == 0x0006 ? 2 : 4, 0x8000));
            host.FailAllocation(n);
            host::HostDevice& dev = host.AddDevice(boards.back()->Pci(0x1172, model));
            // The injected failure is switched off again at once, so that it cannot hit the checks
            // or the removal.
            host.FailAllocation(0);
            // A queue is taken as the sign of a finished build; a round without one must have
            // logged its reason and left no node to open.
            built = dev.HasQueue();
            if (!built) {
                bool said = false;
                for (const host::TraceLine& line : host.Trace())
                    if (line.text.find(": out of memory (") != std::string::npos) {
                        texts.insert(line.text);
                        said = true;
                    }
                EXPECT_TRUE(said);
                EXPECT_TRUE(dev.NodeName().empty());
                EXPECT_EQ(dev.Open(thread), nullptr);
            }
            host.RemoveDevice(dev);
            // Checked after failed and successful builds alike: whatever had been allocated before
            // the failure has to be released by the time the device is removed.
            EXPECT_EQ(host.Pool().outstanding, 0u);
        }
        EXPECT_TRUE(built);
        const std::string m = model == 0x0006 ? "legacy" : "avalon";
        // The texts were gathered over all rounds of this model, so finding each part's message
        // proves that its allocation was made to fail at least once.
        for (const char* part : {"hw-builder alloc", "BAR alloc", "stream strategy alloc", "alloc UART backend"})
            EXPECT_TRUE(texts.count(m + ": out of memory (" + part + ")")) << m << " " << part;
        if (model == 0x0006) {
            EXPECT_TRUE(texts.count("legacy: out of memory (async.acq alloc)"));
        } else {
            for (const char* part : {"sync.acq alloc", "async.acq#0 alloc", "async.acq#1 alloc"})
                EXPECT_TRUE(texts.count(m + ": out of memory (" + part + ")")) << part;
        }
    }
}

} // namespace
} // namespace orvan::test
