// t_dma over the host's IOMMU: pieces, back-off, split transfers, states.
#include "data_path_fixture.hpp"

#include "orvan_host_dma.hpp"

#include <atomic>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

namespace orvan::test {
namespace {

// Holds one t_dma and one locked user buffer for the tests. The t_dma is ready from the
// constructor on, while the memory exists only after Lock(), so tests that work on the IOMMU
// directly can leave it out.
class DmaTest : public DataPathTest {
protected:
    DmaTest()
    {
        // EXPECT rather than ASSERT, because a fatal assertion contains a return statement that a
        // constructor cannot have.
        EXPECT_EQ(t_dma_init(&dma, "test", T_DMA_AVALON_MAX_LENGTH, T_DMA_AVALON_MAX_SG_ELEMENTS, OsDevice(), Log()),
                  ORVAN_STATUS_SUCCESS);
    }
    ~DmaTest() override
    {
        // Several tests end in a busy state on purpose. Stopping is conditional because a stop in
        // the idle state is itself logged as a bad state. The transaction goes first, then the
        // t_dma, and the memory last, since a running transaction still maps its pages.
        if (dma.state != T_DMA_IDLE)
            t_dma_stop(&dma);
        t_dma_destroy(&dma);
        t_mem_free(&mem);
    }
    void Lock(uint32_t size)
    {
        buffer = &Lend(size);
        t_mem_init(&mem, Log());
        // The address belongs to the client process, so the pages have to be locked while running
        // as its thread.
        host::RunAs(thread, [&] { ASSERT_EQ(t_mem_init_usermem(&mem, buffer->address(), size), uint32_t{ApiSuccess}); });
    }
    // Describes one stretch of the buffer, or two in ring order when the data wraps. A second
    // length of 0 means a single part, whatever offset2 holds.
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
        // Each bus address is translated back to a pointer and turned into an offset from the
        // buffer's start, so tests can compare lists without knowing bus addresses. A null list
        // gives an empty result.
        std::vector<std::pair<size_t, uint32_t>> out;
        for (uint32_t i = 0; list && i < list->count; ++i) {
            uint8_t* at = host::Iommu::Get().Translate(list->elements[i].address, list->elements[i].length);
            EXPECT_NE(at, nullptr);
            out.push_back({static_cast<size_t>(at - buffer->data()), list->elements[i].length});
        }
        return out;
    }
    // Bytes covered by a list, 0 for a null list.
    static uint32_t Total(const orvan_os_sg_list* list)
    {
        uint32_t total = 0;
        for (uint32_t i = 0; list && i < list->count; ++i)
            total += list->elements[i].length;
        return total;
    }

    t_dma dma{};
    t_mem mem{};
    // Borrowed from Lend() and null until Lock() runs; Covered() needs it for a list that has
    // elements.
    UserBuffer* buffer = nullptr;
};

TEST_F(DmaTest, EveryPageGetsItsOwnBusAddressBelow4GiB)
{
    Lock(16384);
    EXPECT_EQ(host::Iommu::Get().Alignment(OsDevice()), 31u);
    // The region runs from 1024 to 13312 and is cut at page ends: 4096 - 1024 = 3072 bytes, two
    // whole pages, then 13312 - 12288 = 1024 bytes.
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
            // If two bus pages touched, the elements could be merged and a driver that wrongly
            // assumed contiguous memory would go unnoticed.
            EXPECT_NE(list->elements[i - 1].address + list->elements[i - 1].length, list->elements[i].address)
                << "neighbouring pages are not neighbours on the bus";
        }
    }
    // Starts out non-null, so the null afterwards must have been written by the call.
    const orvan_os_sg_list* next = list;
    // One list covered the whole region, so the first completion finishes the transfer. The state
    // is then busy-linger, not idle: the transaction stays until t_dma_stop() ends it.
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
    // A piece may now cover at most 2048 bytes, so the start fails twice and halves its length
    // each time.
    host::Iommu::Get().SetFragmentationLimit(2048);
    const t_ringbuf_region region = Region(0, 8192);
    const orvan_os_sg_list* list = t_dma_start(&dma, &mem, &region);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(host.CountTraced("DMA/test(busy-xfer): WdfDmaTransactionInitialize(): backing off"), 2u)
        << "8192, then 4096, then 2048";
    EXPECT_EQ(Total(list), 2048u);

    // With the limit lifted, the next piece asks for all that remains, 8192 - 2048 = 6144 bytes
    // from offset 2048. The earlier back-off does not carry over to it.
    host::Iommu::Get().SetFragmentationLimit(0);
    // Drops the two back-off lines of the first piece, so the check below sees only what the
    // second piece logs.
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
    // A second t_dma that allows only 2 elements. Four pages need four elements, so one halving to
    // 8192 bytes, two pages, is enough.
    t_dma small{};
    ASSERT_EQ(t_dma_init(&small, "small", T_DMA_AVALON_MAX_LENGTH, 2, OsDevice(), Log()), ORVAN_STATUS_SUCCESS);
    Lock(16384);
    const t_ringbuf_region region = Region(0, 16384); // four pages
    const orvan_os_sg_list* list = t_dma_start(&small, &mem, &region);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(host.CountTraced("DMA/small(busy-xfer): WdfDmaTransactionInitialize(): backing off"), 1u);
    EXPECT_EQ(list->count, 2u);
    EXPECT_EQ(Total(list), 8192u);
    // Stopped and destroyed here because the fixture looks after its own t_dma only, and before
    // the fixture frees the memory that both use.
    t_dma_stop(&small);
    t_dma_destroy(&small);
}

TEST_F(DmaTest, ASplitTransferStaysBusyUntilItsLastList)
{
    Lock(12288);
    // The host now hands out a transaction in lists of 4096 bytes, so the 12288 bytes of the
    // region take three lists and three completions.
    host::Iommu::Get().SetSplit(4096);
    const t_ringbuf_region region = Region(8192, 4096, 0, 8192); // two parts, in ring order
    const orvan_os_sg_list* list = t_dma_start(&dma, &mem, &region);
    ASSERT_NE(list, nullptr);
    std::vector<size_t> order{Covered(list).front().first};
    // The first list came from the start; the two completions in this loop deliver the others.
    // Buffer offsets follow the ring, 8192 first and then 0 and 4096, not ascending addresses.
    for (int i = 0; i < 2; ++i) {
        const orvan_os_sg_list* next = nullptr;
        ASSERT_EQ(t_dma_completed(&dma, &next), ORVAN_STATUS_SUCCESS);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(dma.state, T_DMA_BUSY_XFER) << "more processing required";
        EXPECT_EQ(Total(next), 4096u);
        order.push_back(Covered(next).front().first);
    }
    EXPECT_EQ(order, (std::vector<size_t>{8192, 0, 4096}));
    // Set to the first list so that the null after the last completion is known to be the call's
    // own result.
    const orvan_os_sg_list* next = list;
    ASSERT_EQ(t_dma_completed(&dma, &next), ORVAN_STATUS_SUCCESS);
    EXPECT_EQ(next, nullptr);
    EXPECT_EQ(dma.state, T_DMA_BUSY_LINGER);
}

TEST_F(DmaTest, OperationsInTheWrongStateAreRefused)
{
    Lock(4096);
    const orvan_os_sg_list* next = nullptr;
    // Completing and stopping are both refused while idle, which makes the two bad-state lines
    // counted below.
    EXPECT_NE(t_dma_completed(&dma, &next), ORVAN_STATUS_SUCCESS);
    t_dma_stop(&dma);
    EXPECT_EQ(host.CountTraced("DMA/test(idle): bad state"), 2u);

    const t_ringbuf_region region = Region(0, 4096);
    ASSERT_NE(t_dma_start(&dma, &mem, &region), nullptr);
    // The refused second start leaves the running transaction alone: the completion that follows
    // still succeeds.
    EXPECT_EQ(t_dma_start(&dma, &mem, &region), nullptr);
    EXPECT_TRUE(host.Traced("DMA/test(busy-xfer): bad state"));
    ASSERT_EQ(t_dma_completed(&dma, &next), ORVAN_STATUS_SUCCESS);
    EXPECT_NE(t_dma_completed(&dma, &next), ORVAN_STATUS_SUCCESS);
    EXPECT_TRUE(host.Traced("DMA/test(busy-linger): bad state"));
    // The first stop is valid because the state is busy-linger. The second finds it idle and adds
    // the third line.
    t_dma_stop(&dma);
    t_dma_stop(&dma);
    EXPECT_EQ(host.CountTraced("DMA/test(idle): bad state"), 3u);
}

TEST_F(DmaTest, ABusAddressAt4GiBOrAboveIsRefused)
{
    Lock(4096);
    host::Iommu::Get().SetHighAddresses(true);
    const t_ringbuf_region region = Region(0, 4096);
    // The trace shows busy-xfer, so the address check comes after the state has changed. The
    // failed start has to undo that itself: the test calls no stop, yet expects the idle state and
    // no mapped pages.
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
    // Offset 5000 lies in the second page, so adding it to the single base address works only if
    // the buffer's pages follow each other on the bus.
    EXPECT_EQ(host::Iommu::Get().Translate(bus + 5000, 16), static_cast<uint8_t*>(memory) + 5000)
        << "contiguous on the bus";
    // The buffer was made from the enabler and is deleted before it.
    orvan_os_common_buffer_delete(common);
    EXPECT_EQ(host::Iommu::Get().Translate(bus, 16), nullptr);
    orvan_os_dma_enabler_delete(enabler);
}

// What a bus address reaches: within one mapped page, or anywhere in one
// common buffer; nothing across a page's end, in the gap after a buffer or
// where nothing is mapped. Translations of mapped pages hold while other
// pages and buffers come and go beside them.
TEST_F(DmaTest, TranslationsReachOnlyMappedBytesWhileOthersComeAndGo)
{
    host::Iommu& iommu = host::Iommu::Get();
    constexpr size_t kPage = host::Iommu::kPageSize;
    // Twelve pages leave at least eleven whole ones after rounding the start up to a page
    // boundary; the highest page used below has index 10.
    std::vector<uint8_t> storage(12 * kPage);
    auto* pages = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(storage.data()) + kPage - 1) & ~(kPage - 1));
    uint8_t* const kept[] = {pages, pages + kPage};
    uint64_t bus[2] = {};
    ASSERT_TRUE(iommu.MapPages(kept, 2, bus));
    uint8_t* const common = pages + 4 * kPage;
    const uint64_t commonBus = iommu.MapContiguous(common, 2);
    ASSERT_NE(commonBus, 0u);

    // The table is built once from the bus addresses of the lasting mappings. A null in the last
    // column means that the translation must fail.
    const struct {
        const char* what;
        uint64_t bus;
        uint32_t length;
        uint8_t* expected;
    } cases[] = {
        {"a page's first byte", bus[0], 1, kept[0]},
        {"a page whole", bus[0], kPage, kept[0]},
        {"a page's last bytes", bus[1] + kPage - 8, 8, kept[1] + kPage - 8},
        {"across a page's end", bus[0] + kPage - 8, 16, nullptr},
        {"the next bus page", bus[0] + kPage, 4, nullptr},
        {"a buffer across its pages", commonBus + kPage - 8, 16, common + kPage - 8},
        {"a buffer's end", commonBus + 2 * kPage - 4, 4, common + 2 * kPage - 4},
        {"past a buffer's end", commonBus + 2 * kPage - 4, 8, nullptr},
        {"the gap after a buffer", commonBus + 2 * kPage, 4, nullptr},
        {"below every region", 0x1000, 4, nullptr},
    };
    // Returns a count of mismatches, so the reader thread can repeat it and add up the results
    // without reporting from inside its loop.
    const auto check = [&] {
        unsigned wrong = 0;
        for (const auto& c : cases)
            if (iommu.Translate(c.bus, c.length) != c.expected)
                ++wrong;
        return wrong;
    };
    // A first pass without concurrency names the row that fails, which the count alone could not
    // do.
    for (const auto& c : cases)
        EXPECT_EQ(iommu.Translate(c.bus, c.length), c.expected) << c.what;

    std::atomic<bool> done{false};
    std::atomic<unsigned> wrong{0};
    // Translates the lasting addresses over and over while the main thread maps and unmaps beside
    // them.
    std::thread reader([&] {
        while (!done.load())
            wrong += check();
    });
    std::vector<uint64_t> gone;
    for (int round = 0; round < 500; ++round) {
        // The same two local pages are mapped anew in each round; the bus addresses they get are
        // collected to be tried once they are gone.
        uint8_t* const other[] = {pages + 8 * kPage, pages + 9 * kPage};
        uint64_t otherBus[2] = {};
        ASSERT_TRUE(iommu.MapPages(other, 2, otherBus));
        EXPECT_EQ(iommu.Translate(otherBus[1] + 3, 1), other[1] + 3);
        iommu.UnmapPages(other, 2);
        gone.insert(gone.end(), otherBus, otherBus + 2);
        const uint64_t buffer = iommu.MapContiguous(pages + 10 * kPage, 1);
        ASSERT_NE(buffer, 0u);
        iommu.UnmapContiguous(buffer);
        gone.push_back(buffer);
    }
    // The flag has to be set before the join, since the reader loops until it sees it.
    done = true;
    reader.join();
    EXPECT_EQ(wrong.load(), 0u);
    // None of the temporary addresses may still translate, even though the lasting mappings are
    // all in place.
    for (const uint64_t address : gone)
        EXPECT_EQ(iommu.Translate(address, 1), nullptr) << std::hex << address;

    iommu.UnmapPages(kept, 2);
    iommu.UnmapContiguous(commonBus);
    EXPECT_EQ(iommu.Translate(bus[0], 1), nullptr);
    EXPECT_EQ(iommu.Translate(commonBus, 1), nullptr);
    EXPECT_EQ(iommu.MappedPages(), 0u);
}

// Thousands of pages, some mapped twice: a page keeps its bus page while
// any mapping of it is left, and unmapping in a scrambled order leaves
// every other page reachable (the IOMMU's own table grows and closes its
// holes meanwhile).
TEST_F(DmaTest, ManyPagesKeepTheirBusPagesUntilTheirLastMappingGoes)
{
    host::Iommu& iommu = host::Iommu::Get();
    constexpr size_t kPage = host::Iommu::kPageSize;
    constexpr size_t kPages = 3000;
    // Addresses only (the IOMMU never touches what it maps), scattered so
    // that the table's slots collide.
    std::vector<uint8_t*> local;
    std::set<uint64_t> taken;
    // A shift-and-xor generator with a fixed seed, so each run uses the same addresses. The set
    // rejects repeated page numbers: a repeat would be a second mapping of one page and would
    // upset the counts below.
    for (uint64_t x = 88172645463325252ull; local.size() < kPages;) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        if (taken.insert(x % (uint64_t{1} << 28)).second)
            local.push_back(reinterpret_cast<uint8_t*>(uintptr_t{0x100000000000} + (x % (uint64_t{1} << 28)) * kPage));
    }
    std::vector<uint64_t> bus(kPages);
    ASSERT_TRUE(iommu.MapPages(local.data(), kPages, bus.data()));
    // The test's own record of how many mappings each page has left.
    std::vector<unsigned> refs(kPages, 1);
    // Every third page is mapped again, 1000 of the 3000. The count of mapped pages stays at 3000
    // because it counts pages, not mappings.
    for (size_t i = 0; i < kPages; i += 3) {
        EXPECT_EQ(iommu.MapPage(local[i]), bus[i]) << "a second mapping of page " << i;
        ++refs[i];
    }
    EXPECT_EQ(iommu.MappedPages(), kPages);
    // Compares all pages with the record: a page with mappings left must translate to its old
    // place, one without must not translate.
    auto check = [&](const char* when) {
        for (size_t i = 0; i < kPages; ++i)
            ASSERT_EQ(iommu.Translate(bus[i] + 8, 8), refs[i] ? local[i] + 8 : nullptr) << when << ", page " << i;
    };
    size_t left = kPages;
    for (size_t step = 0; step < 2 * kPages; ++step) {
        // The multiplier leaves 2761 modulo 3000, which shares no factor with 3000, so 3000 steps
        // visit each page once in a scattered order: 0, 2761, 2522 and so on. The first pass takes
        // one mapping from each page, the second the extra ones. Page 0 survives its first
        // unmapping; page 2761 had one mapping and is gone at step 1.
        const size_t i = step * 2654435761u % kPages;
        if (!refs[i])
            continue;
        iommu.UnmapPage(local[i]);
        if (--refs[i] == 0)
            --left;
        // The full comparison walks all 3000 pages, so it runs only now and then, while the cheap
        // page count is compared after each unmapping.
        if (step % 500 == 0)
            check("while unmapping");
        ASSERT_EQ(iommu.MappedPages(), left);
    }
    check("after the scrambled unmapping");
    for (size_t i = 0; i < kPages; ++i)
        while (refs[i]) {
            iommu.UnmapPage(local[i]);
            --refs[i];
        }
    check("at the end");
    EXPECT_EQ(iommu.MappedPages(), 0u);
}

} // namespace
} // namespace orvan::test
