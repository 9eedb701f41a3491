// t_dma over the host's IOMMU: pieces, back-off, split transfers, states.
#include "data_path_fixture.hpp"

#include "orvan_host_dma.hpp"

namespace orvan::test {
namespace {

class DmaTest : public DataPathTest {
protected:
    DmaTest()
    {
        EXPECT_EQ(t_dma_init(&dma, "test", T_DMA_AVALON_MAX_LENGTH, T_DMA_AVALON_MAX_SG_ELEMENTS, OsDevice(), Log()),
                  ORVAN_STATUS_SUCCESS);
    }
    ~DmaTest() override
    {
        if (dma.state != T_DMA_IDLE)
            t_dma_stop(&dma);
        t_dma_destroy(&dma);
        t_mem_free(&mem);
    }
    void Lock(uint32_t size)
    {
        buffer = &Lend(size);
        t_mem_init(&mem, Log());
        host::RunAs(thread, [&] { ASSERT_EQ(t_mem_init_usermem(&mem, buffer->address(), size), uint32_t{ApiSuccess}); });
    }
    static t_ringbuf_region Region(uint32_t offset, uint32_t length, uint32_t offset2 = 0, uint32_t length2 = 0)
    {
        t_ringbuf_region r{};
        r.parts = length2 ? 2 : 1;
        r.offset[0] = offset;
        r.length[0] = length;
        r.offset[1] = offset2;
        r.length[1] = length2;
        return r;
    }
    // The buffer offsets a list covers, element by element, through the IOMMU.
    std::vector<std::pair<size_t, uint32_t>> Covered(const orvan_os_sg_list* list) const
    {
        std::vector<std::pair<size_t, uint32_t>> out;
        for (uint32_t i = 0; list && i < list->count; ++i) {
            uint8_t* at = host::Iommu::Get().Translate(list->elements[i].address, list->elements[i].length);
            EXPECT_NE(at, nullptr);
            out.push_back({static_cast<size_t>(at - buffer->data()), list->elements[i].length});
        }
        return out;
    }
    static uint32_t Total(const orvan_os_sg_list* list)
    {
        uint32_t total = 0;
        for (uint32_t i = 0; list && i < list->count; ++i)
            total += list->elements[i].length;
        return total;
    }

    t_dma dma{};
    t_mem mem{};
    UserBuffer* buffer = nullptr;
};

TEST_F(DmaTest, EveryPageGetsItsOwnBusAddressBelow4GiB)
{
    Lock(16384);
    EXPECT_EQ(host::Iommu::Get().Alignment(OsDevice()), 31u);
    const t_ringbuf_region region = Region(1024, 12288);
    const orvan_os_sg_list* list = t_dma_start(&dma, &mem, &region);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(dma.state, T_DMA_BUSY_XFER);
    ASSERT_EQ(list->count, 4u);
    const std::vector<std::pair<size_t, uint32_t>> expected = {{1024, 3072}, {4096, 4096}, {8192, 4096}, {12288, 1024}};
    EXPECT_EQ(Covered(list), expected);
    for (uint32_t i = 0; i < list->count; ++i) {
        EXPECT_LT(list->elements[i].address + list->elements[i].length, 0x100000000ull);
        if (i) {
            EXPECT_NE(list->elements[i - 1].address + list->elements[i - 1].length, list->elements[i].address)
                << "neighbouring pages are not neighbours on the bus";
        }
    }
    const orvan_os_sg_list* next = list;
    ASSERT_EQ(t_dma_completed(&dma, &next), ORVAN_STATUS_SUCCESS);
    EXPECT_EQ(next, nullptr);
    EXPECT_EQ(dma.state, T_DMA_BUSY_LINGER);
    t_dma_stop(&dma);
    EXPECT_EQ(dma.state, T_DMA_IDLE);
    EXPECT_EQ(host::Iommu::Get().MappedPages(), 0u) << "the mapping goes with the transaction";
}

TEST_F(DmaTest, ATooFragmentedPieceIsHalvedAndTheNextPieceCoversTheRest)
{
    Lock(8192);
    host::Iommu::Get().SetFragmentationLimit(2048);
    const t_ringbuf_region region = Region(0, 8192);
    const orvan_os_sg_list* list = t_dma_start(&dma, &mem, &region);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(host.CountTraced("DMA/test(busy-xfer): WdfDmaTransactionInitialize(): backing off"), 2u)
        << "8192, then 4096, then 2048";
    EXPECT_EQ(Total(list), 2048u);

    host::Iommu::Get().SetFragmentationLimit(0);
    host.ClearTrace();
    const orvan_os_sg_list* next = nullptr;
    ASSERT_EQ(t_dma_completed(&dma, &next), ORVAN_STATUS_SUCCESS);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(Total(next), 6144u);
    EXPECT_EQ(Covered(next).front().first, 2048u);
    EXPECT_FALSE(host.TracedContaining("backing off"));
    ASSERT_EQ(t_dma_completed(&dma, &next), ORVAN_STATUS_SUCCESS);
    EXPECT_EQ(next, nullptr);
    EXPECT_EQ(dma.state, T_DMA_BUSY_LINGER);
}

TEST_F(DmaTest, TheElementLimitOfTheEnablerBacksOffToo)
{
    t_dma small{};
    ASSERT_EQ(t_dma_init(&small, "small", T_DMA_AVALON_MAX_LENGTH, 2, OsDevice(), Log()), ORVAN_STATUS_SUCCESS);
    Lock(16384);
    const t_ringbuf_region region = Region(0, 16384); // four pages
    const orvan_os_sg_list* list = t_dma_start(&small, &mem, &region);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(host.CountTraced("DMA/small(busy-xfer): WdfDmaTransactionInitialize(): backing off"), 1u);
    EXPECT_EQ(list->count, 2u);
    EXPECT_EQ(Total(list), 8192u);
    t_dma_stop(&small);
    t_dma_destroy(&small);
}

TEST_F(DmaTest, ASplitTransferStaysBusyUntilItsLastList)
{
    Lock(12288);
    host::Iommu::Get().SetSplit(4096);
    const t_ringbuf_region region = Region(8192, 4096, 0, 8192); // two parts, in ring order
    const orvan_os_sg_list* list = t_dma_start(&dma, &mem, &region);
    ASSERT_NE(list, nullptr);
    std::vector<size_t> order{Covered(list).front().first};
    for (int i = 0; i < 2; ++i) {
        const orvan_os_sg_list* next = nullptr;
        ASSERT_EQ(t_dma_completed(&dma, &next), ORVAN_STATUS_SUCCESS);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(dma.state, T_DMA_BUSY_XFER) << "more processing required";
        EXPECT_EQ(Total(next), 4096u);
        order.push_back(Covered(next).front().first);
    }
    EXPECT_EQ(order, (std::vector<size_t>{8192, 0, 4096}));
    const orvan_os_sg_list* next = list;
    ASSERT_EQ(t_dma_completed(&dma, &next), ORVAN_STATUS_SUCCESS);
    EXPECT_EQ(next, nullptr);
    EXPECT_EQ(dma.state, T_DMA_BUSY_LINGER);
}

TEST_F(DmaTest, OperationsInTheWrongStateAreRefused)
{
    Lock(4096);
    const orvan_os_sg_list* next = nullptr;
    EXPECT_NE(t_dma_completed(&dma, &next), ORVAN_STATUS_SUCCESS);
    t_dma_stop(&dma);
    EXPECT_EQ(host.CountTraced("DMA/test(idle): bad state"), 2u);

    const t_ringbuf_region region = Region(0, 4096);
    ASSERT_NE(t_dma_start(&dma, &mem, &region), nullptr);
    EXPECT_EQ(t_dma_start(&dma, &mem, &region), nullptr);
    EXPECT_TRUE(host.Traced("DMA/test(busy-xfer): bad state"));
    ASSERT_EQ(t_dma_completed(&dma, &next), ORVAN_STATUS_SUCCESS);
    EXPECT_NE(t_dma_completed(&dma, &next), ORVAN_STATUS_SUCCESS);
    EXPECT_TRUE(host.Traced("DMA/test(busy-linger): bad state"));
    t_dma_stop(&dma);
    t_dma_stop(&dma);
    EXPECT_EQ(host.CountTraced("DMA/test(idle): bad state"), 3u);
}

TEST_F(DmaTest, ABusAddressAt4GiBOrAboveIsRefused)
{
    Lock(4096);
    host::Iommu::Get().SetHighAddresses(true);
    const t_ringbuf_region region = Region(0, 4096);
    EXPECT_EQ(t_dma_start(&dma, &mem, &region), nullptr);
    EXPECT_TRUE(host.TracedContaining("DMA/test(busy-xfer): bus address 0x1"));
    EXPECT_EQ(dma.state, T_DMA_IDLE);
    EXPECT_EQ(host::Iommu::Get().MappedPages(), 0u);
}

TEST_F(DmaTest, ACommonBufferHasADriverAndABusAddress)
{
    orvan_os_dma_enabler* enabler = nullptr;
    ASSERT_EQ(orvan_os_dma_enabler_create(OsDevice(), 0x10000, 16, &enabler), ORVAN_STATUS_SUCCESS);
    orvan_os_common_buffer* common = nullptr;
    void* memory = nullptr;
    uint64_t bus = 0;
    ASSERT_EQ(orvan_os_common_buffer_create(enabler, 8192, &common, &memory, &bus), ORVAN_STATUS_SUCCESS);
    EXPECT_LT(bus + 8192, 0x100000000ull);
    EXPECT_EQ(host::Iommu::Get().Translate(bus + 5000, 16), static_cast<uint8_t*>(memory) + 5000)
        << "contiguous on the bus";
    orvan_os_common_buffer_delete(common);
    EXPECT_EQ(host::Iommu::Get().Translate(bus, 16), nullptr);
    orvan_os_dma_enabler_delete(enabler);
}

} // namespace
} // namespace orvan::test
