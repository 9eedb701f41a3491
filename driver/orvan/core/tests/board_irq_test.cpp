// The interrupt path of both models on register-file boards: the legacy
// dispatcher's ISR, DPC and work item and its channel registration; the
// avalon collector and parallel port.
#include "board_fixture.hpp"

namespace orvan::test {
namespace {

using IrqPath = BoardTest;

// Calls the ISR directly under the interrupt lock and returns its answer. Nothing is queued here,
// so a test runs the DPC and the work item itself and can act between them.
int Isr(host::HostDevice& dev, t_irq_handler* handler)
{
    t_irq_lock(&dev.Core()->irq);
    const int answer = handler->ops->isr(handler);
    t_irq_unlock(&dev.Core()->irq);
    return answer;
}

// Filters the write log by offset and keeps the order, so a test can check sequences and not just
// the final value.
std::vector<uint32_t> WritesTo(const simpci::RegisterFile& file, uint32_t offset)
{
    std::vector<uint32_t> values;
    for (const auto& [at, value] : file.writeLog)
        if (at == offset)
            values.push_back(value);
    return values;
}

// Covers the three answers. INTPR 0 is not ours and is not written; 0x11 carries both flags of
// channel 0, is acknowledged by writing 0x11 back and asks for the DPC; 0x40000 is acknowledged
// too but needs no DPC.
TEST_F(IrqPath, TheLegacyIsrDecodesAcknowledgesAndMasksWhileItRuns)
{
    struct Case {
        uint32_t intpr;
        int answer;
        std::vector<uint32_t> intprWrites;
        int tc0, sdrBf0;
    };
    for (const Case& c : {Case{0, T_IRQ_NOT_MINE, {}, 0, 0}, Case{0x11, T_IRQ_QUEUE_DPC, {0x11}, 1, 1},
                          Case{0x40000, T_IRQ_HANDLED, {0x40000}, 0, 0}}) {
        SCOPED_TRACE(c.intpr);
        host::HostDevice& dev = AddRegisterFileBoard(0x0006);
        irq_dispatch& d = Leg(dev)->dispatch;
        DispatchRecorder consumer;
        ASSERT_EQ(irq_dispatch_register(&d, 0, &consumer.user, 7), ORVAN_STATUS_SUCCESS);
        // Each case adds another board, so the current one is the last in the list.
        simpci::RegisterFile& bar0 = Bar(boards.size() - 1, 0);
        // Taken after the registration, which sets the enables, so it is the value the ISR has to
        // restore. The masked write differs from it only in bit 31, the global enable.
        const uint32_t intcsr = bar0.At(LEG_INTCSR);
        bar0.At(LEG_INTPR) = c.intpr;
        bar0.writeLog.clear();
        EXPECT_EQ(Isr(dev, &d.handler), c.answer);
        EXPECT_EQ(WritesTo(bar0, LEG_INTCSR), (std::vector<uint32_t>{intcsr & 0x7FFFFFFFu, intcsr}))
            << "masked while the ISR runs, then restored";
        EXPECT_EQ(WritesTo(bar0, LEG_INTPR), c.intprWrites);
        EXPECT_EQ(d.slot[0].tc, c.tc0);
        EXPECT_EQ(d.slot[0].sdr_bf, c.sdrBf0);
        if (c.answer == T_IRQ_QUEUE_DPC) {
            EXPECT_EQ(d.handler.ops->dpc(&d.handler), 1);
            EXPECT_TRUE(host.Traced("(hard) interrupt: intpr: 0x11, dma0_tc: 1, chain0_irq: 0, dma1_tc: 0, "
                                    "chain1_irq: 0, sdr_bf0: 1, sdr_bf1: 0"));
            d.handler.ops->work(&d.handler);
            // The second call must deliver nothing, since the first has already taken the flags;
            // hence the single event below.
            d.handler.ops->work(&d.handler);
            EXPECT_EQ(consumer.events, (std::vector<std::string>{"7:11"})) << "one call with both flags";
        } else {
            EXPECT_TRUE(consumer.events.empty());
        }
        ASSERT_EQ(irq_dispatch_unregister(&d, 0), ORVAN_STATUS_SUCCESS);
    }
}

// Channel 0 owns the enable bits 0x13 and channel 1 owns 0x2C, together 0x3F. Bit 31 stays set
// until the last channel leaves, which brings the register to 0. Registering a taken channel or
// releasing a free one is refused.
TEST_F(IrqPath, RegisteringChannelsSetsTheirEnablesAndTheGlobalOneWhileAnyIsRegistered)
{
    host::HostDevice& dev = AddRegisterFileBoard(0x0006);
    irq_dispatch& d = Leg(dev)->dispatch;
    simpci::RegisterFile& bar0 = Bar(0, 0);
    DispatchRecorder a;
    DispatchRecorder b;
    ASSERT_EQ(irq_dispatch_register(&d, 0, &a.user, 1), ORVAN_STATUS_SUCCESS);
    ASSERT_EQ(irq_dispatch_register(&d, 1, &b.user, 2), ORVAN_STATUS_SUCCESS);
    EXPECT_EQ(bar0.At(LEG_INTCSR), 0x8000003Fu);
    EXPECT_EQ(irq_dispatch_register(&d, 1, &b.user, 3), ORVAN_STATUS_UNSUCCESSFUL);
    ASSERT_EQ(irq_dispatch_unregister(&d, 0), ORVAN_STATUS_SUCCESS);
    EXPECT_EQ(bar0.At(LEG_INTCSR), 0x8000002Cu);
    ASSERT_EQ(irq_dispatch_unregister(&d, 1), ORVAN_STATUS_SUCCESS);
    EXPECT_EQ(bar0.At(LEG_INTCSR), 0u);
    EXPECT_EQ(irq_dispatch_unregister(&d, 1), ORVAN_STATUS_UNSUCCESSFUL);
    // An enable that is set when it should not be refuses the registration.
    bar0.At(LEG_INTCSR) = LEG_IRQ_SDR_BF(0);
    EXPECT_EQ(irq_dispatch_register(&d, 0, &a.user, 4), ORVAN_STATUS_UNSUCCESSFUL);
    EXPECT_TRUE(host.Traced("legacy: IRQ enable: srd_bf already enabled"));
    bar0.At(LEG_INTCSR) = 0;
}

// Both sessions use the same channel and consumer and differ only in the id, 5 and then 6. The
// flags were collected under 5, so the work item must not hand them to session 6.
TEST_F(IrqPath, AnEventOfASessionThatEndedBeforeTheWorkItemIsDropped)
{
    host::HostDevice& dev = AddRegisterFileBoard(0x0006);
    irq_dispatch& d = Leg(dev)->dispatch;
    DispatchRecorder consumer;
    ASSERT_EQ(irq_dispatch_register(&d, 0, &consumer.user, 5), ORVAN_STATUS_SUCCESS);
    Bar(0, 0).At(LEG_INTPR) = LEG_IRQ_TC(0);
    ASSERT_EQ(Isr(dev, &d.handler), T_IRQ_QUEUE_DPC);
    ASSERT_EQ(d.handler.ops->dpc(&d.handler), 1);
    // The session stops and a new one starts before the work item runs.
    ASSERT_EQ(irq_dispatch_unregister(&d, 0), ORVAN_STATUS_SUCCESS);
    ASSERT_EQ(irq_dispatch_register(&d, 0, &consumer.user, 6), ORVAN_STATUS_SUCCESS);
    d.handler.ops->work(&d.handler);
    EXPECT_TRUE(host.Traced("worker thread on DMA channel #0 outdated"));
    EXPECT_TRUE(consumer.events.empty());
    ASSERT_EQ(irq_dispatch_unregister(&d, 0), ORVAN_STATUS_SUCCESS);
}

TEST_F(IrqPath, TheAvalonCollectorEnablesItsUsersAtD0EntryAndReportsSourcesWithoutOne)
{
    host::HostDevice& dev = AddRegisterFileBoard(0x0DE4);
    av_hw_builder* av = Av(dev);
    // 0x3C is bits 2 to 5, written once when the device started.
    EXPECT_EQ(WritesTo(Bar(0, 0), AV_MM_MASK), (std::vector<uint32_t>{0x3C})) << "users at sources 2 to 5";
    // Each SGDMA core and the parallel port are reached only through their source.
    for (uint32_t i = 0; i < AV_STREAMS; ++i)
        EXPECT_EQ(av->mm.user[AV_SGDMA_SOURCE(i)], &av->sgdma[i].mm_user);
    EXPECT_EQ(av->mm.user[AV_PIO_SOURCE], &av->pio.mm_user);
    EXPECT_EQ(dev.Core()->irq.handler, &av->mm.handler);

    // 0x80 is source 7, which has no user: the collector reports it but does not claim the
    // interrupt.
    Bar(0, 0).At(AV_MM_PENDING) = 0x80;
    EXPECT_FALSE(dev.RaiseInterrupt());
    EXPECT_TRUE(host.Traced("MM@BAR0+0x0: dirq: interrupt 7 asserted, no handler"));

    // An edge on a parallel-port bit nobody uses is reported and cleared.
    Bar(0, 0).At(AV_MM_PENDING) = 1u << AV_PIO_SOURCE;
    Bar(0, 2).At(AV_PIO_BASE + AV_PIO_EDGE_CAPTURE) = 1u << 2;
    Interrupt(dev);
    EXPECT_TRUE(host.Traced("PIO@BAR2+0x100: notify: bit 2 seen but no consumer"));
    // The edge is cleared by writing its own bit back, here 0x4, and no captured bit may be left
    // over for a later pass.
    EXPECT_EQ(WritesTo(Bar(0, 2), AV_PIO_BASE + AV_PIO_EDGE_CAPTURE), (std::vector<uint32_t>{1u << 2}));
    EXPECT_EQ(av->pio.captured, 0u);

    // Disabled (after D0 exit), the collector claims nothing.
    ASSERT_EQ(dev.PowerDown(), ORVAN_STATUS_SUCCESS);
    // The lines traced for source 7 contain "dirq" as well, so they must go before the check that
    // nothing new was reported.
    host.ClearTrace();
    EXPECT_FALSE(dev.RaiseInterrupt());
    EXPECT_FALSE(host.TracedContaining("dirq"));
    ASSERT_EQ(dev.PowerUp(), ORVAN_STATUS_SUCCESS);
    Bar(0, 0).At(AV_MM_PENDING) = 0;
}

} // namespace
} // namespace orvan::test
