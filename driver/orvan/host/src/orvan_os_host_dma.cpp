// DMA services of the OS interface over the simulated IOMMU.
#include "orvan_host_dma.hpp"

#include "orvan_host.hpp"

#include <cstdlib>
#include <new>
#include <vector>

namespace orvan::host {

namespace {
constexpr uint64_t kLowFirst = 0x00100000;   // bus pages below 4 GiB start at 1 MiB
constexpr uint64_t kLowEnd = 0x80000000;     // ... and end at 2 GiB,
constexpr uint64_t kCommonFirst = 0x80000000; // common buffers lie in the upper half
constexpr uint64_t kCommonEnd = 0xFFFFF000;
constexpr uint64_t kHighFirst = 0x100000000ull; // injected addresses at or above 4 GiB
} // namespace

Iommu& Iommu::Get()
{
    static Iommu iommu;
    std::lock_guard<std::mutex> lock(iommu.mutex_);
    const Host* host = Host::CurrentOrNull();
    if (iommu.owner_ != host) {
        iommu.ResetLocked();
        iommu.owner_ = host;
    }
    return iommu;
}

void Iommu::ResetLocked()
{
    pages_.clear();
    bus_.clear();
    nextLow_ = kLowFirst;
    nextHigh_ = kHighFirst;
    nextCommon_ = kCommonFirst;
    high_ = false;
    fragmentationLimit_ = 0;
    split_ = 0;
    alignment_.clear();
}

uint8_t* Iommu::Translate(uint64_t bus, uint32_t length) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = bus_.upper_bound(bus);
    if (it == bus_.begin())
        return nullptr;
    --it;
    const uint64_t offset = bus - it->first;
    if (offset >= it->second.length || length > it->second.length - offset)
        return nullptr;
    return it->second.local + offset;
}

size_t Iommu::MappedPages() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return pages_.size();
}

void Iommu::SetFragmentationLimit(uint32_t bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    fragmentationLimit_ = bytes;
}

void Iommu::SetSplit(uint32_t bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    split_ = bytes;
}

void Iommu::SetHighAddresses(bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    high_ = on;
}

uint32_t Iommu::FragmentationLimit() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return fragmentationLimit_;
}

uint32_t Iommu::Split() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return split_;
}

uint32_t Iommu::Alignment(const orvan_os_device* device) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = alignment_.find(device);
    return it == alignment_.end() ? 0 : it->second;
}

void Iommu::SetAlignment(const orvan_os_device* device, uint32_t mask)
{
    std::lock_guard<std::mutex> lock(mutex_);
    alignment_[device] = mask;
}

bool Iommu::BusPageUsed(uint64_t busPage) const { return bus_.count(busPage) != 0; }

// Every new page gets the bus page two pages after the last one handed out,
// so neighbouring pages of a buffer are never neighbours on the bus.
uint64_t Iommu::MapPage(uint8_t* localPage)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = pages_.find(localPage);
    if (it != pages_.end()) {
        ++it->second.refs;
        return it->second.bus;
    }
    uint64_t& next = high_ ? nextHigh_ : nextLow_;
    const uint64_t first = high_ ? kHighFirst : kLowFirst;
    const uint64_t end = first + (kLowEnd - kLowFirst);
    // Two pages on; at the end, back to the start on the other parity.
    auto advance = [first, end](uint64_t page) {
        page += 2 * kPageSize;
        if (page >= end)
            page = first + (((page - first) / kPageSize) % 2 == 0 ? kPageSize : 0);
        return page;
    };
    uint64_t candidate = next;
    for (uint64_t tries = 0; BusPageUsed(candidate); ++tries) {
        if (tries > (end - first) / kPageSize)
            return 0; // bus space exhausted
        candidate = advance(candidate);
    }
    next = advance(candidate);
    pages_[localPage] = {candidate, 1};
    bus_[candidate] = {localPage, kPageSize};
    return candidate;
}

void Iommu::UnmapPage(uint8_t* localPage)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = pages_.find(localPage);
    if (it == pages_.end())
        return;
    if (--it->second.refs == 0) {
        bus_.erase(it->second.bus);
        pages_.erase(it);
    }
}

uint64_t Iommu::MapContiguous(uint8_t* local, size_t pages)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const uint64_t length = pages * kPageSize;
    if (nextCommon_ + length > kCommonEnd)
        return 0;
    const uint64_t bus = nextCommon_;
    nextCommon_ += length + kPageSize; // a gap after each buffer
    bus_[bus] = {local, length};
    return bus;
}

void Iommu::UnmapContiguous(uint64_t bus)
{
    std::lock_guard<std::mutex> lock(mutex_);
    bus_.erase(bus);
}

} // namespace orvan::host

using orvan::host::Iommu;

struct orvan_os_dma_enabler {
    orvan_os_device* device;
    uint32_t maxLength;
    uint32_t maxElements;
};

struct orvan_os_dma_transaction {
    orvan_os_dma_enabler* enabler = nullptr;
    bool initialized = false;
    orvan_os_program_dma_fn program = nullptr;
    void* context = nullptr;
    std::vector<orvan_os_sg_element> elements; // the whole piece, page by page
    std::vector<uint8_t*> pages;               // mapped local pages
    size_t next = 0;                           // first element of the next list
    uint32_t nextOffset = 0;                   // bytes of that element already handed over
    std::vector<orvan_os_sg_element> list;
    orvan_os_sg_list sg{};
};

struct orvan_os_common_buffer {
    void* memory;
    uint64_t bus;
};

namespace {

void Unmap(orvan_os_dma_transaction* t)
{
    Iommu& iommu = Iommu::Get();
    for (uint8_t* page : t->pages)
        iommu.UnmapPage(page);
    t->pages.clear();
    t->elements.clear();
    t->list.clear();
    t->next = 0;
    t->nextOffset = 0;
    t->initialized = false;
}

// The next list: at most the enabler's (or the injected) length and the
// enabler's element count. False when nothing is left.
bool NextList(orvan_os_dma_transaction* t)
{
    uint32_t limit = t->enabler->maxLength;
    const uint32_t split = Iommu::Get().Split();
    if (split && split < limit)
        limit = split;
    t->list.clear();
    uint32_t bytes = 0;
    while (t->next < t->elements.size() && bytes < limit && t->list.size() < t->enabler->maxElements) {
        const orvan_os_sg_element& e = t->elements[t->next];
        uint32_t take = e.length - t->nextOffset;
        if (take > limit - bytes)
            take = limit - bytes;
        t->list.push_back({e.address + t->nextOffset, take});
        bytes += take;
        t->nextOffset += take;
        if (t->nextOffset == e.length) {
            ++t->next;
            t->nextOffset = 0;
        }
    }
    t->sg.count = static_cast<uint32_t>(t->list.size());
    t->sg.elements = t->list.data();
    return !t->list.empty();
}

} // namespace

extern "C" {

void orvan_os_dma_set_alignment(orvan_os_device* device, uint32_t alignment_mask)
{
    Iommu::Get().SetAlignment(device, alignment_mask);
}

t_status orvan_os_dma_enabler_create(orvan_os_device* device, uint32_t max_length, uint32_t max_sg_elements,
                                     orvan_os_dma_enabler** enabler)
{
    *enabler = nullptr;
    if (max_length == 0 || max_sg_elements == 0)
        return ORVAN_STATUS_INVALID_PARAMETER;
    *enabler = new (std::nothrow) orvan_os_dma_enabler{device, max_length, max_sg_elements};
    return *enabler ? ORVAN_STATUS_SUCCESS : ORVAN_STATUS_INSUFFICIENT_RESOURCES;
}

void orvan_os_dma_enabler_delete(orvan_os_dma_enabler* enabler) { delete enabler; }

t_status orvan_os_dma_transaction_create(orvan_os_dma_enabler* enabler, orvan_os_dma_transaction** transaction)
{
    *transaction = nullptr;
    if (!enabler)
        return ORVAN_STATUS_INVALID_PARAMETER;
    auto* t = new (std::nothrow) orvan_os_dma_transaction;
    if (!t)
        return ORVAN_STATUS_INSUFFICIENT_RESOURCES;
    t->enabler = enabler;
    *transaction = t;
    return ORVAN_STATUS_SUCCESS;
}

void orvan_os_dma_transaction_delete(orvan_os_dma_transaction* transaction)
{
    if (!transaction)
        return;
    Unmap(transaction);
    delete transaction;
}

t_status orvan_os_dma_transaction_initialize(orvan_os_dma_transaction* t, const orvan_os_dma_part* parts,
                                             uint32_t count, orvan_os_program_dma_fn program, void* context)
{
    if (!t || t->initialized || !program || count < 1 || count > 2)
        return ORVAN_STATUS_INVALID_PARAMETER;
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const t_os_usermem* mem = parts[i].mem;
        if (!mem || !mem->base || parts[i].length == 0 || parts[i].offset > mem->size ||
            parts[i].length > mem->size - parts[i].offset)
            return ORVAN_STATUS_INVALID_PARAMETER;
        total += parts[i].length;
    }
    Iommu& iommu = Iommu::Get();
    const uint32_t limit = iommu.FragmentationLimit();
    if (limit && total > limit)
        return ORVAN_STATUS_WDF_TOO_FRAGMENTED;

    // One element per page the piece touches.
    std::vector<orvan_os_sg_element> elements;
    std::vector<uint8_t*> pages;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* at = parts[i].mem->base + parts[i].offset;
        uint32_t left = parts[i].length;
        while (left) {
            auto* page = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(at) & ~uintptr_t{Iommu::kPageSize - 1});
            const uint32_t inPage = static_cast<uint32_t>(at - page);
            uint32_t take = static_cast<uint32_t>(Iommu::kPageSize) - inPage;
            if (take > left)
                take = left;
            const uint64_t bus = iommu.MapPage(page);
            if (!bus) {
                for (uint8_t* p : pages)
                    iommu.UnmapPage(p);
                return ORVAN_STATUS_INSUFFICIENT_RESOURCES;
            }
            pages.push_back(page);
            elements.push_back({bus + inPage, take});
            at += take;
            left -= take;
        }
    }
    // The first list must fit the enabler's element limit.
    uint64_t firstBytes = 0;
    size_t firstElements = 0;
    while (firstElements < elements.size() && firstBytes < t->enabler->maxLength)
        firstBytes += elements[firstElements++].length;
    if (firstElements > t->enabler->maxElements) {
        for (uint8_t* p : pages)
            iommu.UnmapPage(p);
        return ORVAN_STATUS_WDF_TOO_FRAGMENTED;
    }
    t->elements = std::move(elements);
    t->pages = std::move(pages);
    t->next = 0;
    t->nextOffset = 0;
    t->program = program;
    t->context = context;
    t->initialized = true;
    return ORVAN_STATUS_SUCCESS;
}

t_status orvan_os_dma_transaction_execute(orvan_os_dma_transaction* t)
{
    if (!t || !t->initialized || t->next != 0 || t->nextOffset != 0)
        return ORVAN_STATUS_INVALID_PARAMETER;
    if (!NextList(t))
        return ORVAN_STATUS_UNSUCCESSFUL;
    return t->program(t->context, &t->sg) ? ORVAN_STATUS_SUCCESS : ORVAN_STATUS_UNSUCCESSFUL;
}

t_status orvan_os_dma_transaction_completed(orvan_os_dma_transaction* t)
{
    if (!t || !t->initialized)
        return ORVAN_STATUS_INVALID_PARAMETER;
    if (!NextList(t))
        return ORVAN_STATUS_SUCCESS;
    if (!t->program(t->context, &t->sg))
        return ORVAN_STATUS_UNSUCCESSFUL;
    return ORVAN_STATUS_MORE_PROCESSING_REQUIRED;
}

void orvan_os_dma_transaction_release(orvan_os_dma_transaction* t)
{
    if (t)
        Unmap(t);
}

t_status orvan_os_common_buffer_create(orvan_os_dma_enabler* enabler, uint32_t size, orvan_os_common_buffer** buffer,
                                       void** virtual_address, uint64_t* bus_address)
{
    *buffer = nullptr;
    if (!enabler || size == 0)
        return ORVAN_STATUS_INVALID_PARAMETER;
    const size_t pages = (size + Iommu::kPageSize - 1) / Iommu::kPageSize;
    void* memory = std::aligned_alloc(Iommu::kPageSize, pages * Iommu::kPageSize);
    if (!memory)
        return ORVAN_STATUS_INSUFFICIENT_RESOURCES;
    const uint64_t bus = Iommu::Get().MapContiguous(static_cast<uint8_t*>(memory), pages);
    if (!bus) {
        std::free(memory);
        return ORVAN_STATUS_INSUFFICIENT_RESOURCES;
    }
    *buffer = new (std::nothrow) orvan_os_common_buffer{memory, bus};
    if (!*buffer) {
        Iommu::Get().UnmapContiguous(bus);
        std::free(memory);
        return ORVAN_STATUS_INSUFFICIENT_RESOURCES;
    }
    *virtual_address = memory;
    *bus_address = bus;
    return ORVAN_STATUS_SUCCESS;
}

void orvan_os_common_buffer_delete(orvan_os_common_buffer* buffer)
{
    if (!buffer)
        return;
    Iommu::Get().UnmapContiguous(buffer->bus);
    std::free(buffer->memory);
    delete buffer;
}

} // extern "C"
