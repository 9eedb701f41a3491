#include "orvan_dma_buffer.h"

#include "source_tag.h"

#include <sys/mman.h>
#include <unistd.h>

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

} // namespace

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
    m_data = MapLow(mapped);
    if (m_data) {
        m_size = bytes;
        m_mappedBytes = mapped;
    }
    return m_data;
}

void Allocator::deallocate()
{
    if (m_mappedBytes)
        munmap(m_data, m_mappedBytes);
    else
        std::free(m_data);
    m_data = nullptr;
    m_size = 0;
    m_mappedBytes = 0;
}

} // namespace orvan
