// DMA services of the OS interface over the simulated IOMMU.
#include "orvan_host_dma.hpp"

#include "orvan_host.hpp"

#include <sys/mman.h>

#include <cstdlib>
#include <new>
#include <vector>

namespace orvan::host {

namespace {
// No range starts at 0, which lets MapPage and MapContiguous return a bus address of 0 for
// failure.
constexpr uint64_t kLowFirst = 0x00100000;   // bus pages below 4 GiB start at 1 MiB
constexpr uint64_t kLowEnd = 0x80000000;     // ... and end at 2 GiB,
constexpr uint64_t kCommonFirst = 0x80000000; // common buffers lie in the upper half
constexpr uint64_t kCommonEnd = 0xFFFFF000;
constexpr uint64_t kHighFirst = 0x100000000ull; // injected addresses at or above 4 GiB
} // namespace

// ---- The tables ------------------------------------------------------------------

Iommu::PageTable::PageTable(uint64_t first, uint64_t end)
    : first_(first), end_(end), bytes_((end - first) / kPageSize * sizeof(std::atomic<uintptr_t>))
{
    // Anonymous memory reads zero and costs nothing until written.
    void* memory = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    // mmap reports failure with MAP_FAILED, not with null.
    if (memory == MAP_FAILED)
        throw std::bad_alloc();
    // The zero-filled memory serves as entries that name no page. With 4096-byte pages and 8-byte
    // entries the low range has 524,032 entries, about 4 MiB of address space, of which only the
    // touched part is backed.
    entries_ = static_cast<std::atomic<uintptr_t>*>(memory);
}

Iommu::PageTable::~PageTable() { munmap(entries_, bytes_); }

void Iommu::PageTable::Clear()
{
    // Gives the pages back; they read zero again.
    if (madvise(entries_, bytes_, MADV_DONTNEED) != 0)
        for (size_t i = 0; i < bytes_ / sizeof *entries_; ++i)
            entries_[i].store(0, std::memory_order_relaxed);
}

// Linear probing from the page's home slot, ending at the first free one. It ends at all because
// Add keeps at least half of the slots free, and the mask works because the size is a power of
// two.
Iommu::PageMap::Entry* Iommu::PageMap::Find(const uint8_t* page)
{
    const size_t mask = entries_.size() - 1;
    for (size_t i = Home(page);; i = (i + 1) & mask) {
        Entry& entry = entries_[i];
        if (entry.page == page)
            return &entry;
        if (!entry.page)
            return nullptr;
    }
}

// The caller must have found the page missing, as Add does not look for it. Adding may grow the
// table and Erase moves entries, so a pointer or reference to an entry does not outlive either
// call.
Iommu::PageMap::Entry& Iommu::PageMap::Add(uint8_t* page, uint64_t bus)
{
    // Keeps the table at most half full: with 256 slots the 129th page makes it grow, since 2 *
    // 129 is more than 256.
    if (2 * (used_ + 1) > entries_.size())
        Grow();
    const size_t mask = entries_.size() - 1;
    size_t i = Home(page);
    while (entries_[i].page)
        i = (i + 1) & mask;
    entries_[i] = {page, bus, 1};
    ++used_;
    return entries_[i];
}

// Moves back every entry after the freed one whose probe passed over it, so
// no search stops early at the hole.
void Iommu::PageMap::Erase(Entry& entry)
{
    const size_t mask = entries_.size() - 1;
    size_t hole = static_cast<size_t>(&entry - entries_.data());
    // From here on the caller's entry is blank, as it refers to this very slot.
    entries_[hole] = {};
    --used_;
    for (size_t i = (hole + 1) & mask; entries_[i].page; i = (i + 1) & mask) {
        // With the hole at 3 and i at 5, an entry with home 4 is 1 slot from home and 2 from the
        // hole, so it stays; one with home 3 is 2 from both and moves into the hole. The mask
        // keeps this right across the end of the table: in 8 slots, home 7, hole 6 and i 1 give 2
        // and 3, so it stays.
        const size_t home = Home(entries_[i].page);
        // Stays when its home lies cyclically in (hole, i].
        if (((i - home) & mask) < ((i - hole) & mask))
            continue;
        entries_[hole] = entries_[i];
        entries_[i] = {};
        // The slot just emptied is the new hole, and the walk goes on until a free slot ends the
        // run.
        hole = i;
    }
}

void Iommu::PageMap::Grow()
{
    std::vector<Entry> old(entries_.size() * 2);
    old.swap(entries_);
    // bits_ must follow the size, which is always 1 << bits_, before Add places the entries anew.
    ++bits_;
    // Add counts each entry again. It cannot call Grow from here, as the old entries fill at most
    // a quarter of the doubled table.
    used_ = 0;
    for (const Entry& entry : old)
        if (entry.page)
            Add(entry.page, entry.bus).refs = entry.refs;
}

void Iommu::PageMap::Clear()
{
    // Back to 256 slots, matching the 8 bits set next.
    entries_.assign(size_t{1} << 8, Entry{});
    bits_ = 8;
    used_ = 0;
}

Iommu::Iommu()
    : low_(kLowFirst, kLowEnd), high_(kHighFirst, kHighFirst + (kLowEnd - kLowFirst)),
      common_(kCommonFirst, kCommonEnd)
{
}

Iommu::~Iommu() = default;

// Null for an address in none of the ranges, such as 0x00080000 below the first low page.
const Iommu::PageTable* Iommu::TableOf(uint64_t bus) const
{
    if (low_.Holds(bus))
        return &low_;
    if (common_.Holds(bus))
        return &common_;
    if (high_.Holds(bus))
        return &high_;
    return nullptr;
}

// ---- The IOMMU -------------------------------------------------------------------

Iommu& Iommu::Get()
{
    // One instance serves the whole process and belongs to the host that is current. When another
    // host is current at the next call, all mappings and settings start afresh.
    static Iommu iommu;
    const Host* host = Host::CurrentOrNull();
    // The quick way, without the lock. The acquire pairs with the release store below, so a thread
    // that sees the new owner also sees the tables already reset.
    if (iommu.owner_.load(std::memory_order_acquire) == host)
        return iommu;
    std::lock_guard<std::mutex> lock(iommu.mutex_);
    // Looked at again under the lock: another thread may have done the reset meanwhile, and a
    // second one would drop mappings made since.
    if (iommu.owner_.load(std::memory_order_relaxed) != host) {
        iommu.ResetLocked();
        iommu.owner_.store(host, std::memory_order_release);
    }
    return iommu;
}

// Called with mutex_ held. The common table is cleared before commons_, because its words point to
// the Common objects freed there.
void Iommu::ResetLocked()
{
    pages_.Clear();
    low_.Clear();
    high_.Clear();
    common_.Clear();
    commons_.clear();
    nextLow_ = kLowFirst;
    nextHigh_ = kHighFirst;
    nextCommon_ = kCommonFirst;
    highAddresses_ = false;
    fragmentationLimit_.store(0, std::memory_order_relaxed);
    split_.store(0, std::memory_order_relaxed);
    alignment_.clear();
}

// Without a lock: the word of the bus page names the page or the common
// buffer that holds bus.
uint8_t* Iommu::Translate(uint64_t bus, uint32_t length) const
{
    const PageTable* table = TableOf(bus);
    if (!table)
        return nullptr;
    // Pairs with the release stores of the mapping functions, so the Common behind the word is
    // seen fully written.
    const uintptr_t word = table->At(bus).load(std::memory_order_acquire);
    if (!word)
        return nullptr;
    if (table == &common_) {
        const auto* buffer = reinterpret_cast<const Common*>(word);
        // A common buffer is one block on both sides, so an access may cross pages inside it.
        // Comparing with what is left after offset avoids an overflowing sum.
        const uint64_t offset = bus - buffer->bus;
        if (offset >= buffer->length || length > buffer->length - offset)
            return nullptr;
        return buffer->local + offset;
    }
    // Any other mapping is good only to the end of its page, as the next bus page belongs to
    // something else. With 4096-byte pages, 0x200 bytes at offset 0xF00 are refused, since 0x100
    // are left.
    const uint64_t offset = bus % kPageSize;
    if (length > kPageSize - offset)
        return nullptr;
    return reinterpret_cast<uint8_t*>(word) + offset;
}

size_t Iommu::MappedPages() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A page mapped several times counts once.
    return pages_.Size();
}

// Zero switches the limit off, as it does for the split below. Both are single values that guard
// no other data, so relaxed order is enough.
void Iommu::SetFragmentationLimit(uint32_t bytes) { fragmentationLimit_.store(bytes, std::memory_order_relaxed); }

void Iommu::SetSplit(uint32_t bytes) { split_.store(bytes, std::memory_order_relaxed); }

void Iommu::SetHighAddresses(bool on)
{
    // MapPageLocked reads the flag under the same lock. Pages already mapped keep their bus
    // address; only new ones follow the change.
    std::lock_guard<std::mutex> lock(mutex_);
    highAddresses_ = on;
}

uint32_t Iommu::FragmentationLimit() const { return fragmentationLimit_.load(std::memory_order_relaxed); }

uint32_t Iommu::Split() const { return split_.load(std::memory_order_relaxed); }

uint32_t Iommu::Alignment(const orvan_os_device* device) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = alignment_.find(device);
    // 0 for a device that never set a mask.
    return it == alignment_.end() ? 0 : it->second;
}

void Iommu::SetAlignment(const orvan_os_device* device, uint32_t mask)
{
    std::lock_guard<std::mutex> lock(mutex_);
    alignment_[device] = mask;
}

// Every new page gets the bus page two pages after the last one handed out,
// so neighbouring pages of a buffer are never neighbours on the bus.
uint64_t Iommu::MapPageLocked(uint8_t* localPage)
{
    // A page mapped already keeps its one bus address and gains a reference, for instance when two
    // transfers share it.
    if (PageMap::Entry* known = pages_.Find(localPage)) {
        ++known->refs;
        return known->bus;
    }
    uint64_t& next = highAddresses_ ? nextHigh_ : nextLow_;
    const uint64_t first = highAddresses_ ? kHighFirst : kLowFirst;
    const uint64_t end = first + (kLowEnd - kLowFirst);
    PageTable& table = highAddresses_ ? high_ : low_;
    // Two pages on; at the end, back to the start on the other parity.
    auto advance = [first, end](uint64_t page) {
        page += 2 * kPageSize;
        // With 4096-byte pages the low range first hands out 0x100000, 0x102000 and so on to
        // 0x7FFFE000. The next step reaches 0x80000000, an even number of pages from the start, so
        // it goes on at 0x101000; the odd round ends by returning to 0x100000.
        if (page >= end)
            page = first + (((page - first) / kPageSize) % 2 == 0 ? kPageSize : 0);
        return page;
    };
    uint64_t candidate = next;
    // Skips pages still in use. The two rounds together visit every page of the range, so more
    // tries than pages means that none is free.
    for (uint64_t tries = 0; table.At(candidate).load(std::memory_order_relaxed) != 0; ++tries) {
        if (tries > (end - first) / kPageSize)
            return 0; // bus space exhausted
        candidate = advance(candidate);
    }
    // The cursor moves on past the page given out, so a freed bus page comes up again only after
    // the cursor has been round the range.
    next = advance(candidate);
    pages_.Add(localPage, candidate);
    // Makes the page visible to Translate, which takes no lock. The address must be page-aligned
    // and not null, as a null word means unmapped.
    table.At(candidate).store(reinterpret_cast<uintptr_t>(localPage), std::memory_order_release);
    return candidate;
}

void Iommu::UnmapPageLocked(uint8_t* localPage)
{
    PageMap::Entry* entry = pages_.Find(localPage);
    if (!entry)
        return;
    // Only the last reference takes the page off the bus.
    if (--entry->refs == 0) {
        // The table is found from the address, not from highAddresses_, which may have changed
        // since the page was mapped. This has to come before Erase, which blanks the entry.
        if (const PageTable* table = TableOf(entry->bus))
            table->At(entry->bus).store(0, std::memory_order_release);
        pages_.Erase(*entry);
    }
}

uint64_t Iommu::MapPage(uint8_t* localPage)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return MapPageLocked(localPage);
}

void Iommu::UnmapPage(uint8_t* localPage)
{
    std::lock_guard<std::mutex> lock(mutex_);
    UnmapPageLocked(localPage);
}

bool Iommu::MapPages(uint8_t* const* localPages, size_t count, uint64_t* bus)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < count; ++i) {
        bus[i] = MapPageLocked(localPages[i]);
        if (!bus[i]) {
            // Undoes the pages before the failed one: a failure at index 2 unmaps 1 and then 0.
            // Either all pages are mapped or none gains a reference.
            while (i-- > 0)
                UnmapPageLocked(localPages[i]);
            return false;
        }
    }
    return true;
}

void Iommu::UnmapPages(uint8_t* const* localPages, size_t count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Expects the list given to MapPages, repeats included: a page listed twice was counted twice
    // and has to be dropped twice.
    for (size_t i = 0; i < count; ++i)
        UnmapPageLocked(localPages[i]);
}

uint64_t Iommu::MapContiguous(uint8_t* local, size_t pages)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const uint64_t length = pages * kPageSize;
    if (nextCommon_ + length > kCommonEnd)
        return 0;
    const uint64_t bus = nextCommon_;
    // The cursor only moves up until the next reset. With 4096-byte pages, a two-page buffer at
    // 0x80000000 puts the next one at 0x80003000, and an access running past the first meets an
    // unmapped page.
    nextCommon_ += length + kPageSize; // a gap after each buffer
    // Held through a pointer of its own because the table words store its address, which must not
    // change when commons_ grows.
    commons_.push_back(std::make_unique<Common>(Common{bus, local, length}));
    const auto word = reinterpret_cast<uintptr_t>(commons_.back().get());
    for (uint64_t page = bus; page < bus + length; page += kPageSize)
        common_.At(page).store(word, std::memory_order_release);
    return bus;
}

void Iommu::UnmapContiguous(uint64_t bus)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!common_.Holds(bus))
        return;
    const uintptr_t word = common_.At(bus).load(std::memory_order_relaxed);
    const auto* buffer = reinterpret_cast<const Common*>(word);
    // Only the start address of a buffer is accepted; one inside it, or one already unmapped, is
    // ignored.
    if (!buffer || buffer->bus != bus)
        return;
    // Only the words are cleared. The Common stays in commons_ until the reset, so a Translate
    // that read the word just before still finds a valid object.
    for (uint64_t page = bus; page < bus + buffer->length; page += kPageSize)
        common_.At(page).store(0, std::memory_order_release);
}

} // namespace orvan::host

using orvan::host::Iommu;

// The limits for each list handed to the hardware; both are above zero, which
// orvan_os_dma_enabler_create sees to. Transactions keep a plain pointer to the enabler, so it
// must outlive their use of it.
struct orvan_os_dma_enabler {
    orvan_os_device* device;
    uint32_t maxLength;
    uint32_t maxElements;
};

// One transfer: initialize maps its pages, execute starts the first list, each completed call
// starts the next, and release unmaps. next and nextOffset mark how far the lists have come.
struct orvan_os_dma_transaction {
    orvan_os_dma_enabler* enabler = nullptr;
    bool initialized = false;
    orvan_os_program_dma_fn program = nullptr;
    void* context = nullptr;
    std::vector<orvan_os_sg_element> elements; // the whole piece, page by page
    // May name a page twice, when both parts touch it.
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
    // The pages are unmapped here and the list emptied, so a second call does nothing more. That
    // lets delete follow release, and lets the transaction be initialized again.
    if (!t->pages.empty())
        Iommu::Get().UnmapPages(t->pages.data(), t->pages.size());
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
    // The split only makes lists shorter; a value above the enabler's length has no effect.
    const uint32_t split = Iommu::Get().Split();
    if (split && split < limit)
        limit = split;
    t->list.clear();
    uint32_t bytes = 0;
    // With a limit of 4096 and elements of 3840 and 4096 bytes, the first list takes 3840 and 256
    // and leaves nextOffset at 256; the second takes the remaining 3840. An enabler with one
    // element per list would stop after the first 3840.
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
    // Points into list, so the program function's list is good only until the next NextList or
    // Unmap.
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
    // With either limit at zero NextList could never hand out a byte.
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
    // A transaction deleted without a release still gives its pages back.
    Unmap(transaction);
    delete transaction;
}

t_status orvan_os_dma_transaction_initialize(orvan_os_dma_transaction* t, const orvan_os_dma_part* parts,
                                             uint32_t count, orvan_os_program_dma_fn program, void* context)
{
    // One still initialized is refused, since its page list would be overwritten and those pages
    // never unmapped. It must be released first.
    if (!t || t->initialized || !program || count < 1 || count > 2)
        return ORVAN_STATUS_INVALID_PARAMETER;
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const t_os_usermem* mem = parts[i].mem;
        // The offset is compared first so that the subtraction cannot wrap. An unlocked range has
        // a null base and is refused as well.
        if (!mem || !mem->base || parts[i].length == 0 || parts[i].offset > mem->size ||
            parts[i].length > mem->size - parts[i].offset)
            return ORVAN_STATUS_INVALID_PARAMETER;
        // Summed in 64 bits, as two 32-bit lengths may exceed 32.
        total += parts[i].length;
    }
    Iommu& iommu = Iommu::Get();
    const uint32_t limit = iommu.FragmentationLimit();
    if (limit && total > limit)
        return ORVAN_STATUS_WDF_TOO_FRAGMENTED;

    // One element per page the piece touches (its offset in the page first,
    // then the page's bus address added); the pages mapped at once.
    std::vector<orvan_os_sg_element> elements;
    std::vector<uint8_t*> pages;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* at = parts[i].mem->base + parts[i].offset;
        uint32_t left = parts[i].length;
        while (left) {
            // Rounds down to the start of the page; the mask relies on the page size being a power
            // of two.
            auto* page = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(at) & ~uintptr_t{Iommu::kPageSize - 1});
            const uint32_t inPage = static_cast<uint32_t>(at - page);
            // With 4096-byte pages, 0x300 bytes starting at page offset 0xF00 become an element of
            // 0x100 bytes and one of 0x200 at offset 0 of the next page.
            uint32_t take = static_cast<uint32_t>(Iommu::kPageSize) - inPage;
            if (take > left)
                take = left;
            pages.push_back(page);
            elements.push_back({inPage, take});
            at += take;
            left -= take;
        }
    }
    std::vector<uint64_t> bus(pages.size());
    // On failure MapPages has undone its own work and the transaction is still untouched, so
    // nothing needs cleaning up.
    if (!iommu.MapPages(pages.data(), pages.size(), bus.data()))
        return ORVAN_STATUS_INSUFFICIENT_RESOURCES;
    for (size_t i = 0; i < elements.size(); ++i)
        elements[i].address += bus[i];
    // The first list must fit the enabler's element limit.
    uint64_t firstBytes = 0;
    size_t firstElements = 0;
    // With a maxLength of 0x2000 and elements of 0x100, 0x1000, 0x1000 and 0xF00 bytes, the sum
    // passes the limit at the third, so an enabler with two elements refuses the transfer.
    while (firstElements < elements.size() && firstBytes < t->enabler->maxLength)
        firstBytes += elements[firstElements++].length;
    if (firstElements > t->enabler->maxElements) {
        iommu.UnmapPages(pages.data(), pages.size());
        return ORVAN_STATUS_WDF_TOO_FRAGMENTED;
    }
    // Stored only now that nothing can fail, so a failed initialize leaves the transaction free
    // for another try.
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
    // Only for a transfer whose lists have not been started; the later ones come from
    // orvan_os_dma_transaction_completed.
    if (!t || !t->initialized || t->next != 0 || t->nextOffset != 0)
        return ORVAN_STATUS_INVALID_PARAMETER;
    if (!NextList(t))
        return ORVAN_STATUS_UNSUCCESSFUL;
    // If the program function returns 0 the pages stay mapped until the transaction is released or
    // deleted.
    return t->program(t->context, &t->sg) ? ORVAN_STATUS_SUCCESS : ORVAN_STATUS_UNSUCCESSFUL;
}

t_status orvan_os_dma_transaction_completed(orvan_os_dma_transaction* t)
{
    if (!t || !t->initialized)
        return ORVAN_STATUS_INVALID_PARAMETER;
    // Nothing left means the whole transfer is done. The pages remain mapped until release.
    if (!NextList(t))
        return ORVAN_STATUS_SUCCESS;
    if (!t->program(t->context, &t->sg))
        return ORVAN_STATUS_UNSUCCESSFUL;
    // Another list is under way, so the caller must call again once that one has finished.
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
    // Rounded up to whole pages: with 4096-byte pages, 5000 bytes take two. aligned_alloc also
    // wants a size that is a multiple of the alignment.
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
    // Undone in reverse order, the mapping before the memory, so the bus never names memory
    // already freed.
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
    // Taken off the bus before the memory is freed, so that a later Translate of the address gives
    // null and not freed memory.
    Iommu::Get().UnmapContiguous(buffer->bus);
    std::free(buffer->memory);
    delete buffer;
}

} // extern "C"
