// The user-space OS layer's DMA: a simulated 32-bit IOMMU that gives every
// mapped page its own bus address, and what tests can inject into the DMA
// transactions built over it. Simulated DMA engines write through Translate.
#pragma once

#include "orvan_os_dma.h"
#include "simpci.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <unordered_map>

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
    uint64_t MapContiguous(uint8_t* local, size_t pages);
    void UnmapContiguous(uint64_t bus);
    uint32_t FragmentationLimit() const;
    uint32_t Split() const;
    void SetAlignment(const orvan_os_device* device, uint32_t mask);

private:
    void ResetLocked();
    bool BusPageUsed(uint64_t busPage) const;

    struct PageEntry {
        uint64_t bus;
        unsigned refs;
    };
    struct Range {
        uint8_t* local;
        uint64_t length;
    };
    mutable std::mutex mutex_;
    const Host* owner_ = nullptr;
    std::unordered_map<uint8_t*, PageEntry> pages_; // local page -> bus page
    std::map<uint64_t, Range> bus_;                 // bus start -> local range
    uint64_t nextLow_ = 0;
    uint64_t nextHigh_ = 0;
    uint64_t nextCommon_ = 0;
    bool high_ = false;
    uint32_t fragmentationLimit_ = 0;
    uint32_t split_ = 0;
    std::map<const orvan_os_device*, uint32_t> alignment_;
};

} // namespace orvan::host
