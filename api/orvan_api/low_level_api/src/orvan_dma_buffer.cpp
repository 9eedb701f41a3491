#include "orvan_dma_buffer.h"

#include "source_tag.h"

#include <cstdlib>

ORVAN_SOURCE_TAG();

namespace orvan {

void* Allocator::allocate(size_t bytes)
{
    deallocate();
    if (bytes == 0)
        return nullptr;
    m_data = std::calloc(1, bytes);
    m_size = m_data ? bytes : 0;
    return m_data;
}

void Allocator::deallocate()
{
    std::free(m_data);
    m_data = nullptr;
    m_size = 0;
}

} // namespace orvan
