/*
 * Gives byte buffers checked access and zeroing, and lets ManagedBuffer own a heap block that its
 * destructor frees.
 */
#include "uni_buffer.h"

#include "source_tag.h"

#include <cstring>
#include <new>
#include <stdexcept>

ORVAN_SOURCE_TAG();

namespace uni {

uint8_t* Buffer::At(uint32_t index)
{
    if (index >= Size())
        throw std::out_of_range("index out of range");
    return Data() + index;
}

const uint8_t* Buffer::At(uint32_t index) const
{
    if (index >= Size())
        throw std::out_of_range("index out of range");
    return Data() + index;
}

void Buffer::Clear()
{
    if (Size() != 0 && Data())
        std::memset(Data(), 0, Size());
}

ManagedBuffer::~ManagedBuffer() { Free(); }

uint32_t ManagedBuffer::Allocate(uint32_t size)
{
    // A held block is not replaced: Free must come first. Refusal, size 0 and lack of memory all
    // return 0; a new block starts zeroed.
    if (m_data || size == 0)
        return 0;
    uint8_t* data = new (std::nothrow) uint8_t[size]();
    if (!data)
        return 0;
    m_data = data;
    m_size = size;
    return size;
}

void ManagedBuffer::Free()
{
    delete[] m_data;
    m_data = nullptr;
    m_size = 0;
}

} // namespace uni
