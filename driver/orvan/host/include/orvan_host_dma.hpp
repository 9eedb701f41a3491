// The user-space OS layer's DMA: a simulated 32-bit IOMMU that gives every
// mapped page its own bus address, and what tests can inject into the DMA
// transactions built over it. Simulated DMA engines write through Translate.
#pragma once

#include "orvan_os_dma.h"
#include "simpci.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace orvan::host {

class Host;

class Iommu : public simpci::BusMemory {
public:
    static constexpr uint64_t kPageSize = 4096;

    // The IOMMU of the current host (a new host starts with an empty one).
    static Iommu& Get();

    // Where the driver reaches [bus, bus + length) when it lies in one mapped
    // page or in one common buffer; null otherwise.
    uint8_t* Translate(uint64_t bus, uint32_t length) const override;
    size_t MappedPages() const;

    // Injections for tests.
    // A piece longer than bytes answers too fragmented (0: only the
    // enabler's element limit applies).
    void SetFragmentationLimit(uint32_t bytes);
    // A transaction hands over lists of at most bytes each, so completed
    // answers more processing required until the piece is done (0: only the
    // enabler's maximum length splits).
    void SetSplit(uint32_t bytes);
    // Pages mapped from now on get bus addresses at or above 4 GiB.
    void SetHighAddresses(bool on);

    // The alignment requirement a device asked for (0 when none).
    uint32_t Alignment(const orvan_os_device* device) const;

    // Used by the OS layer.
    uint64_t MapPage(uint8_t* localPage);
    void UnmapPage(uint8_t* localPage);
    // The same for count pages at once; bus[i] is page i's bus page. False
    // (nothing mapped) when the bus space is exhausted.
    bool MapPages(uint8_t* const* localPages, size_t count, uint64_t* bus);
    void UnmapPages(uint8_t* const* localPages, size_t count);
    uint64_t MapContiguous(uint8_t* local, size_t pages);
    void UnmapContiguous(uint64_t bus);
    uint32_t FragmentationLimit() const;
    uint32_t Split() const;
    void SetAlignment(const orvan_os_device* device, uint32_t mask);

    Iommu();
    ~Iommu() override;
    Iommu(const Iommu&) = delete;
    Iommu& operator=(const Iommu&) = delete;

private:
    void ResetLocked();
    uint64_t MapPageLocked(uint8_t* localPage);
    void UnmapPageLocked(uint8_t* localPage);

    // A table of one word per bus page of a region, zero where nothing is
    // mapped: Translate reads it without a lock, MapPage and the others
    // write it under the mutex. Its pages are taken from the system only
    // where something was mapped.
    class PageTable {
    public:
        PageTable(uint64_t first, uint64_t end);
        ~PageTable();
        PageTable(const PageTable&) = delete;
        PageTable& operator=(const PageTable&) = delete;
        bool Holds(uint64_t bus) const { return bus >= first_ && bus < end_; }
        std::atomic<uintptr_t>& At(uint64_t bus) const { return entries_[(bus - first_) / kPageSize]; }
        void Clear();

    private:
        uint64_t first_;
        uint64_t end_;
        size_t bytes_;
        std::atomic<uintptr_t>* entries_;
    };
    // A common buffer; its pages' words point to it. Kept until the IOMMU
    // is reset, so a Translate that read a word just before the buffer
    // went still reads a valid description.
    struct Common {
        uint64_t bus;
        uint8_t* local;
        uint64_t length;
    };
    const PageTable* TableOf(uint64_t bus) const;

    // Local page -> its bus page and how many mappings share it: an open
    // table (linear probing, no tombstones) that allocates nothing per page,
    // since a DMA transaction maps and unmaps every page of its piece.
    class PageMap {
    public:
        struct Entry {
            uint8_t* page = nullptr; // null: free
            uint64_t bus = 0;
            unsigned refs = 0;
        };
        Entry* Find(const uint8_t* page);
        // A new entry for a page not in the map.
        Entry& Add(uint8_t* page, uint64_t bus);
        void Erase(Entry& entry);
        size_t Size() const { return used_; }
        void Clear();

    private:
        size_t Home(const uint8_t* page) const
        {
            return static_cast<size_t>((reinterpret_cast<uintptr_t>(page) / kPageSize) * 0x9E3779B97F4A7C15ull >>
                                       (64 - bits_));
        }
        void Grow();
        std::vector<Entry> entries_ = std::vector<Entry>(size_t{1} << 8);
        unsigned bits_ = 8;
        size_t used_ = 0;
    };
    mutable std::mutex mutex_; // writers of the tables and the settings below
    std::atomic<const Host*> owner_{nullptr};
    PageMap pages_; // local page -> bus page
    PageTable low_;    // pages below 4 GiB: word = local page
    PageTable high_;   // pages at or above 4 GiB: word = local page
    PageTable common_; // common buffers: word = their Common
    std::vector<std::unique_ptr<Common>> commons_;
    uint64_t nextLow_ = 0;
    uint64_t nextHigh_ = 0;
    uint64_t nextCommon_ = 0;
    bool highAddresses_ = false;
    std::atomic<uint32_t> fragmentationLimit_{0};
    std::atomic<uint32_t> split_{0};
    std::map<const orvan_os_device*, uint32_t> alignment_;
};

} // namespace orvan::host
