#include "uni_document_memory.h"

#include "uni_kept.h"

#include <pugixml.hpp>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <unordered_set>

namespace uni::document_memory {
namespace {

// The tag at the start of every mapping, in front of its block: the
// mapping's length. Sixteen bytes, so that the block keeps malloc's
// alignment and sits 16 bytes into its first page. Heap blocks carry no tag:
// a release tells the two apart by the registry of mapped blocks below, and
// never reads memory in front of a block it does not know (a block pugixml's
// default gave before the allocator was installed goes to free as it is).
struct alignas(16) Tag {
    size_t length;
    uint64_t unused;
};
static_assert(sizeof(Tag) == 16);

// The blocks handed out from mappings and their mappings' bytes. Never
// destroyed, since blocks may be released until the very end.
struct MappedBlocks {
    std::mutex lock;
    std::unordered_set<const void*> blocks;
    size_t bytes = 0;
};

MappedBlocks& Registry()
{
    static MappedBlocks* const registry = new MappedBlocks;
    return *registry;
}

// Released mappings kept for the next request of the same length: a start
// makes and drops thousands of pages, and mapping and unmapping each one
// changes the process's address space under the lock that every page fault
// of every thread takes. A kept mapping gives back every page but its first
// (MADV_DONTNEED), which holds the tag and which its next block writes in
// any case; at most kKept mappings, so at most kKept pages resident.
constexpr size_t kKept = 64;

struct Kept {
    std::mutex lock;
    size_t count = 0;
    bool closed = false;  // the library is being unloaded
    struct Mapping {
        void* base;
        size_t length;
    } mappings[kKept];
};

// At the shared library's unload the kept mappings go back, and every
// mapping released after that (documents of objects freed later) is
// unmapped at once.
void CloseKept(void* object)
{
    Kept& kept = *static_cast<Kept*>(object);
    std::lock_guard<std::mutex> lock(kept.lock);
    for (size_t i = 0; i < kept.count; ++i)
        munmap(kept.mappings[i].base, kept.mappings[i].length);
    kept.count = 0;
    kept.closed = true;
}

Kept& KeptMappings()
{
    // Never destroyed, since blocks may be released until the very end.
    static Kept* const kept = [] {
        auto* const made = new Kept;
        uni::FreeAtUnload(&CloseKept, made);
        return made;
    }();
    return *kept;
}

bool g_installed = false;
thread_local bool t_shortLived = false;

size_t SystemPage()
{
    static const size_t page = [] {
        const long size = sysconf(_SC_PAGESIZE);
        return size > 0 ? static_cast<size_t>(size) : size_t{4096};
    }();
    return page;
}

void* TakeKept(size_t length)
{
    Kept& kept = KeptMappings();
    std::lock_guard<std::mutex> lock(kept.lock);
    for (size_t i = kept.count; i-- > 0;) {
        if (kept.mappings[i].length == length) {
            void* const base = kept.mappings[i].base;
            kept.mappings[i] = kept.mappings[--kept.count];
            return base;
        }
    }
    return nullptr;
}

bool Keep(void* base, size_t length)
{
    Kept& kept = KeptMappings();
    std::lock_guard<std::mutex> lock(kept.lock);
    if (kept.closed || kept.count == kKept)
        return false;
    kept.mappings[kept.count++] = {base, length};
    return true;
}

void* Map(size_t size)
{
    const size_t page = SystemPage();
    if (size > SIZE_MAX - sizeof(Tag) - page)
        return nullptr;
    const size_t length = (size + sizeof(Tag) + page - 1) / page * page;
    void* base = TakeKept(length);
    if (!base) {
        base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED)
            return nullptr;
        // Neighbouring mappings merge into one region of the address
        // space; where the system backs large regions with huge pages by
        // default, a few bytes written would make 2 MiB resident.
        madvise(base, length, MADV_NOHUGEPAGE);
    }
    Tag* const tag = static_cast<Tag*>(base);
    tag->length = length;
    try {
        MappedBlocks& registry = Registry();
        std::lock_guard<std::mutex> lock(registry.lock);
        registry.blocks.insert(tag + 1);
        registry.bytes += length;
    } catch (...) {
        // Without room to register it the block could not be released.
        munmap(base, length);
        return nullptr;
    }
    return tag + 1;
}

void Unmap(Tag* tag)
{
    const size_t length = tag->length;
    // A mapping that cannot give its pages back is not kept.
    const size_t page = SystemPage();
    if (madvise(reinterpret_cast<char*>(tag) + page, length - page, MADV_DONTNEED) == 0 && Keep(tag, length))
        return;
    munmap(tag, length);
}

#ifndef UNI_DOCUMENTS_FROM_MALLOC
// Before any constructor of default priority, so before any document of a
// static object exists.
[[gnu::constructor(101)]] void InstallIntoPugixml()
{
    pugi::set_memory_management_functions(&Allocate, &Deallocate);
    g_installed = true;
}
#endif

} // namespace

ShortLivedScope::ShortLivedScope() : m_outer(!t_shortLived)
{
    t_shortLived = true;
}

ShortLivedScope::~ShortLivedScope()
{
    if (m_outer)
        t_shortLived = false;
}

void* Allocate(size_t size)
{
    if (size >= kMappedFrom && !t_shortLived)
        return Map(size);
    return std::malloc(size);
}

void Deallocate(void* block)
{
    if (!block)
        return;
    bool mapped = false;
    {
        MappedBlocks& registry = Registry();
        std::lock_guard<std::mutex> lock(registry.lock);
        mapped = registry.blocks.erase(block) == 1;
        if (mapped)
            registry.bytes -= (static_cast<Tag*>(block) - 1)->length;
    }
    if (mapped)
        Unmap(static_cast<Tag*>(block) - 1);
    else
        std::free(block);
}

bool Installed()
{
    return g_installed;
}

Figures Current()
{
    Figures figures;
    {
        MappedBlocks& registry = Registry();
        std::lock_guard<std::mutex> lock(registry.lock);
        figures.mappedBlocks = registry.blocks.size();
        figures.mappedBytes = registry.bytes;
    }
    Kept& kept = KeptMappings();
    std::lock_guard<std::mutex> lock(kept.lock);
    figures.keptMappings = kept.count;
    return figures;
}

} // namespace uni::document_memory
