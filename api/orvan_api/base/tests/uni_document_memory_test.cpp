#include "uni_document_memory.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace dm = uni::document_memory;

namespace {

// pugixml's request for one page: its 32 KiB and the page's header.
constexpr size_t kPugiPage = 32768 + 40;

size_t SystemPage()
{
    return static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

void Fill(void* block, size_t size, uint8_t seed)
{
    auto* bytes = static_cast<uint8_t*>(block);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
}

bool Holds(const void* block, size_t size, uint8_t seed)
{
    const auto* bytes = static_cast<const uint8_t*>(block);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != static_cast<uint8_t>(seed + i * 7))
            return false;
    return true;
}

// How many of the system pages of [from, from + size) are resident.
size_t ResidentPages(const void* from, size_t size)
{
    const size_t page = SystemPage();
    const auto start = reinterpret_cast<uintptr_t>(from) / page * page;
    const auto end = (reinterpret_cast<uintptr_t>(from) + size + page - 1) / page * page;
    std::vector<unsigned char> states((end - start) / page);
    if (mincore(reinterpret_cast<void*>(start), end - start, states.data()) != 0)
        return SIZE_MAX;
    return static_cast<size_t>(std::count_if(states.begin(), states.end(), [](unsigned char s) { return s & 1; }));
}

} // namespace

TEST(DocumentMemoryTest, SizesAroundTheLimitComeFromHeapOrMapping)
{
    const size_t page = SystemPage();
    struct Case {
        size_t size;
        bool mapped;
    } cases[] = {
        {0, false},
        {1, false},
        {100, false},
        {dm::kMappedFrom - 1, false},
        {dm::kMappedFrom, true},
        {kPugiPage - 1, true},
        {kPugiPage, true},
        {8 * page - 16, true},  // tag and block fill eight pages exactly
        {8 * page - 15, true},  // one byte more takes a ninth
        {1u << 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const dm::Figures before = dm::Current();
        void* const block = dm::Allocate(c.size);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
        const dm::Figures held = dm::Current();
        EXPECT_EQ(held.mappedBlocks, before.mappedBlocks + (c.mapped ? 1 : 0));
        if (c.mapped) {
            const size_t length = (c.size + 16 + page - 1) / page * page;
            EXPECT_EQ(held.mappedBytes, before.mappedBytes + length);
        }
        Fill(block, c.size, 3);
        EXPECT_TRUE(Holds(block, c.size, 3));
        dm::Deallocate(block);
        const dm::Figures after = dm::Current();
        EXPECT_EQ(after.mappedBlocks, before.mappedBlocks);
        EXPECT_EQ(after.mappedBytes, before.mappedBytes);
    }
    dm::Deallocate(nullptr);
    EXPECT_EQ(dm::Allocate(SIZE_MAX), nullptr);
    EXPECT_EQ(dm::Allocate(SIZE_MAX - 8), nullptr);
}

// Only the pages a block's user writes become resident, and a released
// block's pages are given back at once; a mapping kept for the next block
// of that length keeps the first, which that block writes in any case.
TEST(DocumentMemoryTest, UntouchedAndReleasedPagesAreNotResident)
{
    const size_t page = SystemPage();
    const size_t size = 16 * page;
    auto* const block = static_cast<uint8_t*>(dm::Allocate(size));
    ASSERT_NE(block, nullptr);
    block[0] = 1;
    EXPECT_EQ(ResidentPages(block, size), 1u);  // the tag's page
    std::memset(block, 0xA5, size);
    EXPECT_EQ(ResidentPages(block, size), 17u);
    dm::Deallocate(block);
    // The kept mapping holds on to its first page only.
    EXPECT_EQ(ResidentPages(block - 16 + page, size + 16 - page), 0u);

    // The next block of the same length takes the kept mapping, blank.
    auto* const again = static_cast<uint8_t*>(dm::Allocate(size));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again, block);
    EXPECT_EQ(ResidentPages(again, size), 1u);
    EXPECT_EQ(again[page], 0);
    dm::Deallocate(again);
}

TEST(DocumentMemoryTest, ManyPagesReleasedInAnyOrder)
{
    const dm::Figures before = dm::Current();
    std::mt19937 random(7);
    for (const char* order : {"made", "reverse", "shuffled"}) {
        SCOPED_TRACE(order);
        struct Block {
            void* block;
            size_t size;
            uint8_t seed;
        };
        std::vector<Block> blocks;
        for (int i = 0; i < 600; ++i) {
            // Mostly pugixml's pages, some small blocks and larger buffers.
            const size_t size = i % 5 == 0 ? 24 + i : i % 7 == 0 ? kPugiPage * 3 + i : kPugiPage;
            void* const block = dm::Allocate(size);
            ASSERT_NE(block, nullptr);
            const auto seed = static_cast<uint8_t>(i);
            Fill(block, std::min<size_t>(size, 4096) - 1, seed);
            static_cast<uint8_t*>(block)[size - 1] = static_cast<uint8_t>(~seed);
            blocks.push_back({block, size, seed});
        }
        EXPECT_GE(dm::Current().mappedBlocks, before.mappedBlocks + 400);
        if (std::string(order) == "reverse")
            std::reverse(blocks.begin(), blocks.end());
        else if (std::string(order) == "shuffled")
            std::shuffle(blocks.begin(), blocks.end(), random);
        for (const Block& b : blocks) {
            EXPECT_TRUE(Holds(b.block, 23, b.seed));
            EXPECT_EQ(static_cast<uint8_t*>(b.block)[b.size - 1], static_cast<uint8_t>(~b.seed));
            dm::Deallocate(b.block);
        }
        const dm::Figures after = dm::Current();
        EXPECT_EQ(after.mappedBlocks, before.mappedBlocks);
        EXPECT_EQ(after.mappedBytes, before.mappedBytes);
        EXPECT_LE(after.keptMappings, 64u);
    }
}

// Inside a scope the calling thread's large requests come from the heap,
// other threads' not; a block is released the way it came, inside the
// scope or after it.
TEST(DocumentMemoryTest, AShortLivedScopeKeepsItsThreadsBlocksInTheHeap)
{
    const dm::Figures before = dm::Current();
    void* inside = nullptr;
    void* nested = nullptr;
    void* otherThread = nullptr;
    {
        const dm::ShortLivedScope scope;
        inside = dm::Allocate(kPugiPage);
        {
            const dm::ShortLivedScope again;
            nested = dm::Allocate(kPugiPage);
        }
        // The inner scope's end leaves the outer one in force.
        void* const afterInner = dm::Allocate(kPugiPage);
        std::thread([&otherThread] { otherThread = dm::Allocate(kPugiPage); }).join();
        EXPECT_EQ(dm::Current().mappedBlocks, before.mappedBlocks + 1);
        dm::Deallocate(afterInner);
    }
    ASSERT_NE(inside, nullptr);
    ASSERT_NE(nested, nullptr);
    ASSERT_NE(otherThread, nullptr);
    void* const outside = dm::Allocate(kPugiPage);
    EXPECT_EQ(dm::Current().mappedBlocks, before.mappedBlocks + 2);
    for (void* block : {inside, nested, otherThread, outside}) {
        Fill(block, kPugiPage, 9);
        EXPECT_TRUE(Holds(block, kPugiPage, 9));
        dm::Deallocate(block);
    }
    EXPECT_EQ(dm::Current().mappedBlocks, before.mappedBlocks);
    EXPECT_EQ(dm::Current().mappedBytes, before.mappedBytes);
}

// A block of the heap that did not come from Allocate (pugixml's own
// default before the allocator is installed) is released to the heap.
TEST(DocumentMemoryTest, ReleasesHeapBlocksGivenBeforeItsInstallation)
{
    // Blocks of malloc, of the heap's sizes and of the mapped ones, that the
    // allocator never gave: each goes to free, none counts as mapped.
    const dm::Figures before = dm::Current();
    for (const size_t size : {size_t{1}, size_t{48}, size_t{40000}, size_t{300000}}) {
        void* const block = std::malloc(size);
        ASSERT_NE(block, nullptr);
        std::memset(block, 0x5A, size);
        dm::Deallocate(block);
    }
    EXPECT_EQ(dm::Current().mappedBlocks, before.mappedBlocks);
}

TEST(DocumentMemoryTest, ThreadsAllocateAndReleaseTogether)
{
    const dm::Figures before = dm::Current();
    std::vector<std::thread> threads;
    std::vector<int> faults(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &faults] {
            std::mt19937 random(static_cast<unsigned>(t));
            std::vector<std::pair<void*, size_t>> held;
            for (int i = 0; i < 3000; ++i) {
                if (held.size() > 40 || (!held.empty() && random() % 3 == 0)) {
                    const size_t at = random() % held.size();
                    const auto [block, size] = held[at];
                    if (!Holds(block, std::min<size_t>(size, 64), static_cast<uint8_t>(size)))
                        ++faults[static_cast<size_t>(t)];
                    dm::Deallocate(block);
                    held[at] = held.back();
                    held.pop_back();
                    continue;
                }
                const size_t choice = random() % 4;
                const size_t size = choice == 0 ? 32 + random() % 512 : choice == 3 ? dm::kMappedFrom + random() % 100000 : kPugiPage;
                void* const block = dm::Allocate(size);
                if (!block) {
                    ++faults[static_cast<size_t>(t)];
                    continue;
                }
                Fill(block, std::min<size_t>(size, 64), static_cast<uint8_t>(size));
                held.emplace_back(block, size);
            }
            for (const auto& [block, size] : held)
                dm::Deallocate(block);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(faults[static_cast<size_t>(t)], 0) << "thread " << t;
    const dm::Figures after = dm::Current();
    EXPECT_EQ(after.mappedBlocks, before.mappedBlocks);
    EXPECT_EQ(after.mappedBytes, before.mappedBytes);
}

// The library's pugixml takes its pages from the allocator, except under
// AddressSanitizer, where the documents stay in malloc's heap.
TEST(DocumentMemoryTest, DocumentsTakeTheirPagesFromIt)
{
    ASSERT_EQ(dm::Installed(), dm::kInstalledIntoPugixml);
    if (!dm::kInstalledIntoPugixml)
        GTEST_SKIP() << "documents come from malloc under AddressSanitizer";
    ASSERT_TRUE(dm::Installed());
    EXPECT_EQ(pugi::get_memory_allocation_function(), &dm::Allocate);
    EXPECT_EQ(pugi::get_memory_deallocation_function(), &dm::Deallocate);
    const dm::Figures before = dm::Current();
    {
        pugi::xml_document document;
        pugi::xml_node root = document.append_child("Root");
        for (int i = 0; i < 5000; ++i)
            root.append_child("Item").text().set(i);
        EXPECT_GT(dm::Current().mappedBlocks, before.mappedBlocks + 4);
        std::ostringstream text;
        document.save(text);
        pugi::xml_document copy;
        ASSERT_TRUE(copy.load_string(text.str().c_str()));
        EXPECT_EQ(copy.child("Root").last_child().text().as_int(), 4999);
    }
    EXPECT_EQ(dm::Current().mappedBlocks, before.mappedBlocks);
}
