// The ring over a locked user buffer, and the locking itself.
#include "data_path_fixture.hpp"

#include "t_ringbuf.h"

namespace orvan::test {
namespace {

class RingTest : public DataPathTest {
protected:
    // A ring of size bytes over a lent buffer, with r and w set by a
    // commit of w0 + consume of r bytes (w0 = r + used).
    void Ring(uint32_t size)
    {
        buffer = &Lend(size);
        t_mem_init(&mem, Log());
        host::RunAs(thread, [&] { ASSERT_EQ(t_mem_init_usermem(&mem, buffer->address(), size), uint32_t{ApiSuccess}); });
        t_ringbuf__init(&ring, Log());
        t_ringbuf__attach(&ring, &mem);
    }
    void Advance(uint32_t written, uint32_t consumed)
    {
        t_ringbuf_region region;
        ASSERT_TRUE(t_ringbuf__reserve(&ring, written, &region));
        ASSERT_TRUE(t_ringbuf__commit(&ring, &region));
        if (consumed) {
            ASSERT_TRUE(t_ringbuf__consume(&ring, consumed));
        }
    }
    ~RingTest() override { t_mem_free(&mem); }

    UserBuffer* buffer = nullptr;
    t_mem mem{};
    t_ringbuf ring{};
};

TEST_F(RingTest, EmptyAndFullRingOf4096)
{
    Ring(4096);
    EXPECT_EQ(t_ringbuf__used(&ring), 0u);
    EXPECT_EQ(t_ringbuf__room(&ring), 4096u);
    EXPECT_EQ(t_ringbuf__free(&ring), 4096u);
    Advance(4096, 0);
    EXPECT_EQ(ring.write_pos, 0u);
    EXPECT_EQ(ring.read_pos, 0u);
    EXPECT_TRUE(ring.full);
    EXPECT_EQ(t_ringbuf__used(&ring), 4096u);
    EXPECT_EQ(t_ringbuf__room(&ring), 0u);
    EXPECT_EQ(t_ringbuf__free(&ring), 0u);
}

TEST_F(RingTest, ReservationAcrossTheEndHasTwoParts)
{
    Ring(4096);
    Advance(3072, 1024); // r = 1024, w = 3072
    EXPECT_EQ(t_ringbuf__used(&ring), 2048u);
    EXPECT_EQ(t_ringbuf__room(&ring), 1024u);
    EXPECT_EQ(t_ringbuf__free(&ring), 2048u);

    t_ringbuf_region region;
    ASSERT_TRUE(t_ringbuf__reserve(&ring, 2048, &region));
    ASSERT_EQ(region.parts, 2u);
    EXPECT_EQ(region.offset[0], 3072u);
    EXPECT_EQ(region.length[0], 1024u);
    EXPECT_EQ(region.offset[1], 0u);
    EXPECT_EQ(region.length[1], 1024u);
    EXPECT_EQ(ring.write_pos, 3072u) << "reserving does not move the write position";
}

TEST_F(RingTest, ASecondReservationIsRefusedEvenWithSpaceLeft)
{
    Ring(4096);
    t_ringbuf_region region;
    t_ringbuf_region second;
    ASSERT_TRUE(t_ringbuf__reserve(&ring, 1024, &region));
    EXPECT_FALSE(t_ringbuf__reserve(&ring, 1024, &second));
    EXPECT_TRUE(host.Traced("t_ringbuf__reserve(): already reserved 1024 bytes for DMA"));
    EXPECT_EQ(second.parts, 0u);
    ASSERT_TRUE(t_ringbuf__commit(&ring, &region));
    EXPECT_EQ(t_ringbuf__used(&ring), 1024u);
}

TEST_F(RingTest, RefusedReservationsAndConsumptionsLeaveTheRing)
{
    Ring(4096);
    Advance(2048, 1024); // r = 1024, w = 2048, used 1024
    struct Case {
        bool reserve;
        uint32_t length;
        const char* text;
    };
    const Case cases[] = {
        {true, 0, "t_ringbuf__reserve(): refusing to reserve 0 bytes for DMA"},
        {true, 6, "t_ringbuf__reserve(): 6 is not 4 aligned"},
        {true, 3076, "t_ringbuf__reserve(): room only for 3072, want 3076"},
        {false, 0, "t_ringbuf__consume(): really want to tell me you've consumed 0 bytes??"},
        {false, 6, "t_ringbuf__consume(): 6 is not 4 aligned"},
        {false, 1028, "t_ringbuf__consume(): overflow (avail: 1024, push: 1028)"},
    };
    for (const Case& c : cases) {
        host.ClearTrace();
        t_ringbuf_region region;
        const int done = c.reserve ? t_ringbuf__reserve(&ring, c.length, &region) : t_ringbuf__consume(&ring, c.length);
        EXPECT_FALSE(done) << c.text;
        EXPECT_TRUE(host.Traced(c.text)) << c.text;
        EXPECT_EQ(ring.read_pos, 1024u);
        EXPECT_EQ(ring.write_pos, 2048u);
        EXPECT_EQ(ring.reserved, 0u);
        EXPECT_EQ(t_ringbuf__used(&ring), 1024u);
    }
}

TEST_F(RingTest, ConsumingAllThatIsUsedEmptiesAFullRing)
{
    Ring(4096);
    Advance(4096, 1024);
    Advance(1024, 0); // r = w = 1024, full
    ASSERT_EQ(ring.read_pos, ring.write_pos);
    EXPECT_EQ(t_ringbuf__used(&ring), 4096u);
    ASSERT_TRUE(t_ringbuf__consume(&ring, 4096));
    EXPECT_EQ(ring.read_pos, ring.write_pos);
    EXPECT_FALSE(ring.full);
    EXPECT_EQ(t_ringbuf__used(&ring), 0u);
    EXPECT_EQ(t_ringbuf__room(&ring), 3072u);
}

TEST_F(RingTest, ACommitThatIsNotTheReservationIsRefused)
{
    Ring(4096);
    t_ringbuf_region region;
    ASSERT_TRUE(t_ringbuf__reserve(&ring, 1024, &region));
    t_ringbuf_region wrong = region;
    wrong.offset[0] = 512;
    EXPECT_FALSE(t_ringbuf__commit(&ring, &wrong));
    wrong = region;
    wrong.length[0] = 2048;
    EXPECT_FALSE(t_ringbuf__commit(&ring, &wrong));
    EXPECT_EQ(t_ringbuf__used(&ring), 0u);
    EXPECT_TRUE(t_ringbuf__commit(&ring, &region));
}

// ---- t_mem ---------------------------------------------------------------------------------

TEST_F(DataPathTest, LockingMemoryTheProcessDidNotLendFailsWithTheProbeStatus)
{
    UserBuffer& lent = Lend(8192);
    t_mem mem;
    t_mem_init(&mem, Log());
    uint32_t status = 0;
    host::RunAs(thread, [&] { status = t_mem_init_usermem(&mem, lent.address() + 4096, 8192); });
    EXPECT_NE(status, uint32_t{ApiSuccess});
    EXPECT_TRUE(host.Traced("t_mem_init_usermem(): MmProbeAndLockPages() failed; status " + std::to_string(status)));
    EXPECT_EQ(t_mem_size(&mem), 0u);
    EXPECT_FALSE(mem.locked);

    // Another process's memory is not this one's either.
    host::RunAs(Other(), [&] { status = t_mem_init_usermem(&mem, lent.address(), 4096); });
    EXPECT_NE(status, uint32_t{ApiSuccess});

    host::RunAs(thread, [&] { status = t_mem_init_usermem(&mem, lent.address(), 8192); });
    ASSERT_EQ(status, uint32_t{ApiSuccess});
    EXPECT_EQ(t_mem_size(&mem), 8192u);
    uint8_t bytes[16] = {1, 2, 3};
    EXPECT_TRUE(t_mem_copy_to(&mem, 8192 - 16, bytes, 16));
    EXPECT_EQ(lent.data()[8192 - 16], 1u);
    EXPECT_FALSE(t_mem_copy_to(&mem, 8192 - 8, bytes, 16)) << "past the end";
    EXPECT_FALSE(t_mem_copy_from(&mem, 8192, bytes, 0)) << "offset at the end";
    t_mem_free(&mem);
    EXPECT_FALSE(t_mem_copy_from(&mem, 0, bytes, 16)) << "not locked";
}

TEST(TMemRange, SizesAndAddressesThatWrap)
{
    EXPECT_TRUE(t_mem_range_fits(0x1000, 0xFFFFFFFFull));
    EXPECT_FALSE(t_mem_range_fits(0x1000, 0x100000000ull));
    EXPECT_FALSE(t_mem_range_fits(UINTPTR_MAX - 0xFFF, 0x1000));
    EXPECT_TRUE(t_mem_range_fits(UINTPTR_MAX - 0x1000, 0x1000));
}

} // namespace
} // namespace orvan::test
