#include "orvan_dma_buffer.h"

#include "logging.h"
#include "source_tag.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

ORVAN_SOURCE_TAG();

namespace orvan {

namespace {

size_t RoundToPages(size_t bytes)
{
    const long page = sysconf(_SC_PAGESIZE);
    const size_t pageSize = page > 0 ? static_cast<size_t>(page) : 4096;
    return (bytes + pageSize - 1) / pageSize * pageSize;
}

void* MapLow(size_t bytes)
{
#ifdef MAP_32BIT
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    if (p != MAP_FAILED)
        return p;
#else
    // A hint below 4 GiB; the system may still place the pages elsewhere.
    void* p = mmap(reinterpret_cast<void*>(uintptr_t{0x40000000}), bytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED)
        return p;
#endif
    p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void* MapAnonymous(size_t bytes, bool low)
{
    if (low)
        return MapLow(bytes);
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void UnmapAnonymous(void* address, size_t bytes) { munmap(address, bytes); }

const MemoryProvider kAnonymous{MapAnonymous, UnmapAnonymous};
std::atomic<const MemoryProvider*> g_provider{&kAnonymous};

} // namespace

void InstallMemoryProvider(const MemoryProvider* provider)
{
    g_provider.store(provider ? provider : &kAnonymous, std::memory_order_release);
}

void* Allocator::allocate(size_t bytes)
{
    deallocate();
    if (bytes == 0)
        return nullptr;
    m_data = std::calloc(1, bytes);
    m_size = m_data ? bytes : 0;
    return m_data;
}

void* Allocator::allocateLow(size_t bytes)
{
    deallocate();
    if (bytes == 0)
        return nullptr;
    const size_t mapped = RoundToPages(bytes);
    m_provider = g_provider.load(std::memory_order_acquire);
    m_data = m_provider->map(mapped, true);
    if (m_data) {
        m_size = bytes;
        m_mappedBytes = mapped;
    }
    return m_data;
}

void* Allocator::allocatePages(size_t bytes)
{
    deallocate();
    m_provider = g_provider.load(std::memory_order_acquire);
    errno = 0;
    void* p = bytes ? m_provider->map(RoundToPages(bytes), false) : nullptr;
    if (!p) {
        const int error = bytes ? errno : EINVAL;
        if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
            LogArgBuffer args;
            args.AppendFormat(" uint32 dwErr = 0x%08X,", static_cast<unsigned>(error));
            ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "void *__cdecl orvan::Allocator::allocate(unsigned int)", args.c_str(),
                           "");
        }
        return nullptr;
    }
    m_data = p;
    m_size = bytes;
    m_mappedBytes = RoundToPages(bytes);
    return m_data;
}

void Allocator::deallocate()
{
    if (m_mappedBytes)
        m_provider->unmap(m_data, m_mappedBytes);
    else
        std::free(m_data);
    m_data = nullptr;
    m_size = 0;
    m_mappedBytes = 0;
}

void* AsyncFrameMemory::allocate(uint32_t words, uint32_t count)
{
    m_memory.deallocate();
    buffer = nullptr;
    frameSize = words;
    frameCount = count;
    // The size travels to the driver as 32 bits: a larger memory is refused.
    const uint64_t bytes = uint64_t{words} * count * 4u;
    if (bytes > 0xFFFFFFFFull)
        return nullptr;
    buffer = m_memory.allocatePages(static_cast<size_t>(bytes));
    return buffer;
}

void AsyncFrameMemory::deallocate()
{
    m_memory.deallocate();
    buffer = nullptr;
    frameSize = 0;
    frameCount = 0;
}

} // namespace orvan
