// Register-level parts of both models: the legacy descriptor table, fill
// counters, post-reset sequence and CSR; the UART back ends of both models;
// the avalon descriptor chains; the firmware flash of both.
#include "board_fixture.hpp"

#include "av_uart_backend.h"
#include "leg_uart_backend.h"
#include "sim_access_record.hpp"

namespace orvan::test {
namespace {

using BoardParts = BoardTest;

// ---- Legacy descriptors and counters ------------------------------------------------------

TEST_F(BoardParts, LegacyDescriptorsCutElementsAndRefuseWhatTheTableCannotHold)
{
    host::HostDevice& dev = AddRegisterFileBoard(0x0006);
    leg_dma_desc_table* table = &Leg(dev)->channel[0].table;
    simpci::RegisterFile& bar0 = Bar(0, 0);
    // The write log is cleared on each call, so every later check of it sees the writes of one
    // call alone.
    auto program = [&](std::vector<orvan_os_sg_element> elements) {
        bar0.writeLog.clear();
        const orvan_os_sg_list list{static_cast<uint32_t>(elements.size()), elements.data()};
        return leg_dma_desc_program(table, &list);
    };
    // The result is the number of descriptors used. 0x20000 bytes are cut into 0xFFFC + 0xFFFC +
    // 8, and each address moves on by the piece before it: 0x10000, 0x1FFFC, 0x2FFF8. Bit 31 of
    // the second word is set in all three, bit 30 in the last alone.
    ASSERT_EQ(program({{0x10000, 0x20000}}), 3);
    EXPECT_EQ(bar0.writeLog, (std::vector<std::pair<uint32_t, uint32_t>>{{0x400, 0x10000},
                                                                        {0x404, 0x8000FFFC},
                                                                        {0x408, 0x1FFFC},
                                                                        {0x40C, 0x8000FFFC},
                                                                        {0x410, 0x2FFF8},
                                                                        {0x414, 0xC0000008}}))
        << "0xFFFC, 0xFFFC and 8 bytes; only the last marked last";

    // The start address fits in 32 bits, but 0xFFFFF000 + 0x2000 is 0x100001000, so the failure
    // only shows once the address has moved past the first piece.
    EXPECT_EQ(program({{0xFFFFF000, 0x2000}}), -1);
    EXPECT_TRUE(host.Traced("address does not fit in DMA descriptor (after increment)"));

    // With more elements than the 128 descriptors, the count alone is enough to refuse the list,
    // whatever the lengths are.
    EXPECT_EQ(program(std::vector<orvan_os_sg_element>(129, {0x1000, 0x100})), -1);
    EXPECT_TRUE(host.Traced("DMA descriptor overflow: using 129 of 128 available"));
    EXPECT_TRUE(bar0.writeLog.empty()) << "refused before any descriptor is written";

    // A hundred elements pass the count check, but each needs three descriptors. Forty-two of them
    // use 126, and the forty-third asks for index 128 with its third piece, so this refusal comes
    // in the middle of the cutting.
    EXPECT_EQ(program(std::vector<orvan_os_sg_element>(100, {0x100000, 0x20000})), -1);
    EXPECT_TRUE(host.Traced("DMA descriptor overflow: index 128, avail 128"));
}

// The counter is read through the channel's ops. 0x900000 lies above the limit and comes back as
// 0x7FFE00, while 0x7FFDFF, one below the limit, comes back unchanged, so the value is capped and
// not masked.
TEST_F(BoardParts, LegacyFillCountersAboveTheTransferLimitReadAsTheLimit)
{
    host::HostDevice& dev = AddRegisterFileBoard(0x0006);
    dma_channel* ch1 = &Leg(dev)->channel[1].channel;
    Bar(0, 0).At(0x028) = 0x900000;
    EXPECT_EQ(ch1->ops->available_bytes(ch1), 0x7FFE00u);
    Bar(0, 0).At(0x028) = 0x7FFDFF;
    EXPECT_EQ(ch1->ops->available_bytes(ch1), 0x7FFDFFu);
}

// The order of the writes is the subject here, so the recorded CSR writes are compared by
// position. More writes may follow the first eight; those are not looked at.
TEST_F(BoardParts, TheLegacyPostResetSequenceResetsAndStopsBothEnginesThenClearsTheEnables)
{
    AddLegacy();
    const auto csr = Legacy().CsrWrites();
    // Indexing below relies on this: a shorter record has to end the test before csr[7] is read.
    ASSERT_GE(csr.size(), 8u);
    const std::vector<uint32_t> first = {csr[0].value, csr[1].value, csr[2].value, csr[3].value,
                                         csr[4].value, csr[5].value, csr[6].value, csr[7].value};
    EXPECT_EQ(first, (std::vector<uint32_t>{0x10000, 0, 0x20000, 0, 0x02, 0x20, 0, 0x300}))
        << "reset pulses, stop requests, CSR cleared, then the CSR manager's prepare";
    // Each reset bit is held for 16000 on the simulated clock before the zero that ends its pulse.
    // The second engine's pulse starts after the first one's has ended.
    EXPECT_EQ(csr[1].at - csr[0].at, 16000u);
    EXPECT_EQ(csr[3].at - csr[2].at, 16000u);
    const auto writes = Legacy().Bar0Writes();
    ASSERT_GE(writes.size(), 2u);
    EXPECT_EQ(writes[0], (std::pair<uint32_t, uint32_t>{0x208, 1})) << "the reset handshake";
    EXPECT_EQ(writes[1], (std::pair<uint32_t, uint32_t>{0x100, 0})) << "interrupt enables cleared";
}

// The board is told never to carry out a request before Start is called, because the power-up
// itself waits for the stop bit to clear. The status returned by Start is then the probe's own
// error code, with the engine named in the log.
TEST_F(BoardParts, ALegacyCsrWhoseBitsDoNotMoveFailsThePowerUp)
{
    host::HostDevice& dev = AddLegacy(false);
    Legacy().SetRequestMicroseconds(simpci::LegacyBoard::kNever);
    EXPECT_EQ(dev.Start(), LEG_STATUS_CSR_BITS_DONT_MOVE);
    EXPECT_TRUE(host.Traced("probe device: CSR bits don't move"));
    EXPECT_TRUE(host.Traced("CSR: stop DMA#0: stop-bit did not clear"));
}

// ---- UART back ends -------------------------------------------------------------------------

TEST_F(BoardParts, TheLegacyUartKeepsItsCodesAndRewritesOnlyItsFields)
{
    host::HostDevice& dev = AddRegisterFileBoard(0x0006);
    async_backend* uart = Leg(dev)->common.uart;
    const async_backend_ops& ops = *uart->ops;
    simpci::RegisterFile& bar1 = Bar(0, 1);
    bar1.writeLog.clear();
    // 99 is not a code of either setting, so a call that left its outputs alone would be noticed.
    uint32_t baud = 99;
    uint32_t counter = 99;
    ASSERT_EQ(ops.uart_get_configuration(uart, &baud, &counter), uint32_t{ApiSuccess});
    EXPECT_EQ(baud, 4u);
    EXPECT_EQ(counter, 0u);
    EXPECT_TRUE(bar1.writeLog.empty()) << "creating and asking write nothing";

    // Baud code 6 replaces the low 16 bits with its divisor 13, and counter code 2 goes into bits
    // 24 to 26. Of 0x12345678 the mask keeps 0x10340000, and the result is 0x1234000D.
    bar1.At(LEG_UART_CONTROL) = 0x12345678;
    ASSERT_EQ(ops.uart_configure_baud(uart, 6), uint32_t{ApiSuccess});
    ASSERT_EQ(ops.uart_configure_counter(uart, 2), uint32_t{ApiSuccess});
    EXPECT_EQ(bar1.At(LEG_UART_CONTROL), (0x12345678u & 0xF8FF0000u) | 0x2000000u | 13u);
    // Counter code 3 is refused by this model and accepted by the avalon one, and code 2 the other
    // way round. Baud codes end at 6. The configuration read afterwards still gives 6 and 2, so a
    // refused call leaves the earlier choice in force.
    EXPECT_EQ(ops.uart_configure_counter(uart, 3), uint32_t{ApiUARTBadCounter});
    EXPECT_TRUE(host.Traced("UART(legacy): cannot do 10MHz timestamps"));
    EXPECT_EQ(ops.uart_configure_baud(uart, 7), uint32_t{ApiUARTBadBaudRate});
    ASSERT_EQ(ops.uart_get_configuration(uart, &baud, &counter), uint32_t{ApiSuccess});
    EXPECT_EQ(baud, 6u);
    EXPECT_EQ(counter, 2u);

    // Start and reset may touch the enable bit alone; the divisor and counter fields set above
    // have to survive both.
    const uint32_t before = bar1.At(LEG_UART_CONTROL);
    ASSERT_EQ(ops.uart_start(uart), uint32_t{ApiSuccess});
    EXPECT_EQ(bar1.At(LEG_UART_CONTROL), before | LEG_UART_ENABLE);
    ASSERT_EQ(ops.reset(uart), uint32_t{ApiSuccess});
    EXPECT_EQ(bar1.At(LEG_UART_CONTROL), before & ~LEG_UART_ENABLE);

    // The test sets the FIFO state by hand. With the bit clear the write waits until it times out.
    // The second byte has another value, so the register check at the end can only be met by the
    // write that succeeded.
    bar1.At(LEG_UART_CONTROL) &= ~LEG_UART_TX_EMPTY;
    EXPECT_EQ(ops.uart_write_byte(uart, 0x5A), uint32_t{ApiUARTFIFOTimeout}) << "the FIFO never empties";
    EXPECT_TRUE(host.Traced("UART write byte: timeout - FIFO still not empty"));
    bar1.At(LEG_UART_CONTROL) |= LEG_UART_TX_EMPTY;
    EXPECT_EQ(ops.uart_write_byte(uart, 0x5B), uint32_t{ApiSuccess});
    EXPECT_EQ(bar1.At(LEG_UART_TX), 0x5Bu);
}

// Here the divisor has a register of its own, while the timestamp selector shares its register
// with other bits. Writing the selector must therefore keep the upper half: 0xABCD0001 becomes
// 0xABCD0002 for code 3.
TEST_F(BoardParts, TheAvalonUartProgramsTheDivisorAndTheTimestampSelector)
{
    host::HostDevice& dev = AddRegisterFileBoard(0x0DE4);
    async_backend* uart = Av(dev)->common.uart;
    const async_backend_ops& ops = *uart->ops;
    simpci::RegisterFile& bar2 = Bar(0, 2);
    const uint32_t divisor = AV_UART_BASE + AV_UART_DIVISOR;
    ASSERT_EQ(ops.uart_configure_baud(uart, 4), uint32_t{ApiSuccess});
    EXPECT_EQ(bar2.At(divisor), 868u);
    ASSERT_EQ(ops.uart_configure_baud(uart, 0), uint32_t{ApiSuccess});
    EXPECT_EQ(bar2.At(divisor), 10417u);

    bar2.At(AV_UART_TIMESTAMP_SELECT) = 0xABCD0001;
    ASSERT_EQ(ops.uart_configure_counter(uart, 3), uint32_t{ApiSuccess});
    EXPECT_EQ(bar2.At(AV_UART_TIMESTAMP_SELECT), 0xABCD0002u);
    EXPECT_EQ(ops.uart_configure_counter(uart, 2), uint32_t{ApiUARTBadCounter});
    EXPECT_TRUE(host.Traced("cannot do 1MHz timestamps"));
    uint32_t baud = 99;
    uint32_t counter = 99;
    ASSERT_EQ(ops.uart_get_configuration(uart, &baud, &counter), uint32_t{ApiSuccess});
    EXPECT_EQ(counter, 3u) << "the refused code changes nothing";
    EXPECT_EQ(bar2.At(AV_UART_TIMESTAMP_SELECT), 0xABCD0002u);

    // TRDY has not been set yet, so the write polls for the full 100000 us and gives up. Once the
    // status register shows TRDY, the next byte reaches the transmit register.
    EXPECT_EQ(ops.uart_write_byte(uart, 1), uint32_t{ApiUARTFIFOTimeout});
    EXPECT_TRUE(host.Traced("Av/UART: (before write) status.TRDY not high after 100*1000=100000 us"));
    bar2.At(AV_UART_BASE + AV_UART_STATUS) = AV_UART_TRDY;
    EXPECT_EQ(ops.uart_write_byte(uart, 0x42), uint32_t{ApiSuccess});
    EXPECT_EQ(bar2.At(AV_UART_BASE + AV_UART_TX), 0x42u);
}

// Every baud code of each model's table writes its divisor (the rest of the
// legacy control word stays as it was).
TEST_F(BoardParts, EveryLegacyBaudCodeWritesItsDivisor)
{
    host::HostDevice& dev = AddRegisterFileBoard(0x0006);
    async_backend* uart = Leg(dev)->common.uart;
    simpci::RegisterFile& bar1 = Bar(0, 1);
    const uint32_t divisors[] = {687, 343, 171, 114, 57, 28, 13};
    for (uint32_t code = 0; code < 7; ++code) {
        // The low half starts as all ones, so divisor bits that were merely ORed in would show.
        // Bit 27 lies outside both fields and must stay: code 0 turns 0x0800FFFF into 0x080002AF.
        bar1.At(LEG_UART_CONTROL) = 0x0800FFFF;
        ASSERT_EQ(uart->ops->uart_configure_baud(uart, code), uint32_t{ApiSuccess}) << code;
        EXPECT_EQ(bar1.At(LEG_UART_CONTROL), 0x08000000u | divisors[code]) << "code " << code;
    }
}

TEST_F(BoardParts, EveryAvalonBaudCodeWritesItsDivisor)
{
    host::HostDevice& dev = AddRegisterFileBoard(0x0DE4);
    async_backend* uart = Av(dev)->common.uart;
    simpci::RegisterFile& bar2 = Bar(0, 2);
    const uint32_t divisors[] = {10417, 5208, 2604, 1736, 868, 434, 217};
    for (uint32_t code = 0; code < 7; ++code) {
        // Clearing the register first makes a code that writes nothing fail, whatever the round
        // before has left there.
        bar2.At(AV_UART_BASE + AV_UART_DIVISOR) = 0;
        ASSERT_EQ(uart->ops->uart_configure_baud(uart, code), uint32_t{ApiSuccess}) << code;
        EXPECT_EQ(bar2.At(AV_UART_BASE + AV_UART_DIVISOR), divisors[code]) << "code " << code;
    }
}

// A driver host keeps its simulated boards for as long as it runs: what a
// board records of its register writes keeps the newest and stays bounded.
TEST_F(BoardParts, ASimulatedBoardKeepsItsNewestWritesWithinItsBound)
{
    host::HostDevice& dev = AddAvalon();
    async_backend* uart = Av(dev)->common.uart;
    // One and a half times the bound forces old entries out. The added 7 also decides which code
    // comes last: with a bound divisible by four the count is odd, the last index even and the
    // last code 0, as the final check expects.
    const size_t writes = simpci::kAccessRecordBound + simpci::kAccessRecordBound / 2 + 7;
    for (size_t i = 0; i < writes; ++i)
        ASSERT_EQ(uart->ops->uart_configure_baud(uart, i % 2 ? 4 : 0), uint32_t{ApiSuccess});
    const auto record = Avalon().Bar2Writes();
    // The size is checked as a range, so the record may drop old entries one at a time or up to
    // half of them at once.
    EXPECT_LE(record.size(), simpci::kAccessRecordBound);
    EXPECT_GE(record.size(), simpci::kAccessRecordBound / 2);
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(record.back(), (std::pair<uint32_t, uint32_t>{AV_UART_BASE + AV_UART_DIVISOR, 10417u}))
        << "the last write (code 0) is kept";
}

// ---- Avalon descriptor chains ----------------------------------------------------------------

class AvalonChains : public BoardTest {
protected:
    // The board is added in the constructor because a reference member must be bound there. The
    // dev member has to stay declared before list, whose initializer uses it.
    AvalonChains() : dev(AddRegisterFileBoard(0x0DE4)), list(&Av(dev)->channel[0].descs) {}
    std::vector<uint32_t> Lengths()
    {
        // Descriptors are walked across page borders by index until the lookup returns null. The
        // low 16 bits of word 6 hold the length.
        std::vector<uint32_t> lengths;
        for (uint32_t i = 0; const uint32_t* d = av_sgdma_desc_list_at(list, i); ++i)
            lengths.push_back(d[6] & 0xFFFF);
        return lengths;
    }
    host::HostDevice& dev;
    av_sgdma_desc_list* list;
};

// The read pointer is both input and output: building starts at its value and leaves it behind the
// last byte described. 200000 bytes give 3 * 65532 = 196596 plus 3404.
TEST_F(AvalonChains, ElementsAreCutAtTheDescriptorLimitAndAtTheWindowEnd)
{
    std::vector<orvan_os_sg_element> one{{0x200000, 200000}};
    orvan_os_sg_list sg{1, one.data()};
    uint32_t read = 0;
    ASSERT_TRUE(av_sgdma_desc_list_build(list, &sg, &read, 0, 0xFFDFFF8));
    EXPECT_EQ(Lengths(), (std::vector<uint32_t>{65532, 65532, 65532, 3404}));
    EXPECT_EQ(read, 200000u);

    // Scan size 12 on the sync window: the ring ends at 0xFFDFFF8, and a chain
    // that reaches it goes on at the window's start.
    std::vector<orvan_os_sg_element> wrap{{0x300000, 48}};
    sg = {1, wrap.data()};
    // Starting 24 bytes before the end leaves room for half of the 48 bytes. The other half is
    // described from address 0, which leaves the pointer at 24.
    read = 0xFFDFFF8 - 24;
    ASSERT_TRUE(av_sgdma_desc_list_build(list, &sg, &read, 0, 0xFFDFFF8));
    EXPECT_EQ(Lengths(), (std::vector<uint32_t>{24, 24}));
    EXPECT_EQ(av_sgdma_desc_list_at(list, 1)[0], 0u) << "the second descriptor reads from the start";
    EXPECT_EQ(read, 24u);
    EXPECT_TRUE(host.Traced("read_ptr 0xffdffe0->0xffdfff8 (end 0xffdfff8), wrapping to 0x0"));
}

TEST_F(AvalonChains, ThePagesHold126DescriptorsAndTheNextPageIsLinkedFromTheLastOne)
{
    // Elements of 64 bytes take one descriptor each, so 127 of them fill the first page and put a
    // single descriptor on the second.
    std::vector<orvan_os_sg_element> elements(127, {0x400000, 64});
    orvan_os_sg_list sg{127, elements.data()};
    uint32_t read = 0;
    ASSERT_TRUE(av_sgdma_desc_list_build(list, &sg, &read, 0, 0xFFE0000));
    EXPECT_EQ(list->pages, 2u);
    EXPECT_EQ(list->first->count, 126u);
    ASSERT_NE(list->first->next, nullptr);
    EXPECT_EQ(list->first->next->count, 1u);
    // Word 4 is the link to the next descriptor. The first descriptor of a page lies 64 bytes into
    // it, and the last one of the chain links to the terminator.
    EXPECT_EQ(av_sgdma_desc_list_at(list, 125)[4], static_cast<uint32_t>(list->first->next->bus + 64))
        << "the 126th descriptor points at the second page's first";
    EXPECT_EQ(av_sgdma_desc_list_at(list, 126)[4], static_cast<uint32_t>(list->terminator_bus));
    EXPECT_EQ(av_sgdma_desc_list_at(list, 0)[7] >> 24, 0x80u);
    // Pages are kept: a shorter chain reuses the first page.
    sg.count = 3;
    // The count of the unused second page must drop to zero, or the walk by index would still find
    // the descriptor of the longer chain there.
    ASSERT_TRUE(av_sgdma_desc_list_build(list, &sg, &read, 0, 0xFFE0000));
    EXPECT_EQ(list->pages, 2u);
    EXPECT_EQ(list->first->next->count, 0u);
}

// ---- Firmware flash -------------------------------------------------------------------------

orvan_ioctl_packet FlashPacket(const UserBuffer& buffer, uint32_t offset, uint32_t size)
{
    // Offset and size are passed on as given, without a check against the buffer, so that the
    // tests can ask for ranges the driver must refuse.
    orvan_ioctl_packet p = Packet(IOCTL_DATA_FLASH);
    p.data.flash.address = buffer.address();
    p.data.flash.flashOffset = offset;
    p.data.flash.size = size;
    return p;
}

// The byte pattern steps by 7 modulo 256, so neighbouring bytes differ and a shifted copy is
// noticed. The board's own view of its last byte, 0xFC, shows that the data reached the flash and
// was not just handed back.
TEST_F(BoardParts, TheAvalonFlashRoundTripsAndRefusesARangeBeyondItsWindow)
{
    host::HostDevice& dev = AddAvalon();
    UserBuffer& out = Lend(4096);
    UserBuffer& in = Lend(8192);
    for (size_t i = 0; i < out.size(); ++i)
        out.data()[i] = static_cast<uint8_t>(i * 7 + 3);
    EXPECT_EQ(Serve(dev, ORVAN_AVALON_WRITE_FIRMWARE_FLASH, FlashPacket(out, 0, 4096)), uint32_t{ApiSuccess});
    EXPECT_EQ(Serve(dev, ORVAN_AVALON_READ_FIRMWARE_FLASH, FlashPacket(in, 0, 4096)), uint32_t{ApiSuccess});
    EXPECT_TRUE(std::equal(out.data(), out.data() + 4096, in.data()));
    EXPECT_EQ(Avalon().Flash(4095, 1)[0], out.data()[4095]);

    // BAR 3 ends with the flash's erase and status registers.
    const uint32_t window = simpci::AvalonConfigFlash::kWindow;
    const size_t outstanding = host.Pool().outstanding;
    // The buffer holds the full 0x2000 bytes, so the window is the reason for the refusal: the
    // range runs 0x1000 past its end.
    EXPECT_EQ(Serve(dev, ORVAN_AVALON_READ_FIRMWARE_FLASH, FlashPacket(in, window - 0x1000, 0x2000)),
              uint32_t{ApiMemoryError});
    EXPECT_TRUE(host.Traced("nix read BAR"));
    // In 32 bits, offset plus size wraps round to 0x1000, which would look like a range inside the
    // window. The check has to hold for such offsets too.
    EXPECT_EQ(Serve(dev, ORVAN_AVALON_WRITE_FIRMWARE_FLASH, FlashPacket(in, 0xFFFFF000u, 0x2000)),
              uint32_t{ApiMemoryError});
    EXPECT_EQ(host.Pool().outstanding, outstanding) << "nothing allocated for a range that cannot fit";
    // A valid read after both refusals shows that they leave the flash usable.
    EXPECT_EQ(Serve(dev, ORVAN_AVALON_READ_FIRMWARE_FLASH, FlashPacket(in, 0, 0x100)), uint32_t{ApiSuccess});
}

TEST_F(BoardParts, TheLegacyBoardHasNoFlashAccess)
{
    host::HostDevice& dev = AddRegisterFileBoard(0x0006);
    UserBuffer& buffer = Lend(4096);
    EXPECT_EQ(Serve(dev, ORVAN_AVALON_WRITE_FIRMWARE_FLASH, FlashPacket(buffer, 16, 4096)),
              uint32_t{ApiUnsupportedFunction});
    EXPECT_TRUE(host.Traced("not supported: write firmware flash (offset 16, size 4096)"));
    orvan_ioctl_packet high = FlashPacket(buffer, 0, 16);
    // Bit 63 moves the address out of the lent buffer. The answer is now the memory error and not
    // the unsupported function, so the user range is checked before the model is asked.
    high.data.flash.address |= uint64_t{1} << 63;
    EXPECT_EQ(Serve(dev, ORVAN_AVALON_READ_FIRMWARE_FLASH, high), uint32_t{ApiMemoryError})
        << "a range the process has not lent";
}

} // namespace
} // namespace orvan::test
