#pragma once
// The memory of the library's XML documents. pugixml takes its nodes and
// strings from pages of a fixed 32 KiB, allocated one at a time however
// little a document holds; from the heap, such a page is resident as far as
// earlier blocks touched it. Here every request of at least kMappedFrom
// bytes (the pages, large strings, parsed buffers) gets pages of its own
// from the system, so that only the 4 KiB pages a document writes into
// become resident, and a freed block's pages go back at once. Smaller
// requests stay with malloc. The mapped blocks are registered, so that the
// release tells them from heap blocks without reading in front of a block
// (any other block, also one pugixml's default gave, goes to free).
//
// The library installs this allocator into its own copy of pugixml before
// any document exists (a constructor of the highest priority): the shared
// library links pugixml statically and exports none of its symbols, so a
// client's documents keep their own allocator. A program that links the
// library's archive shares pugixml with its own code, whose documents then
// use this allocator too. Under AddressSanitizer nothing is installed: the
// documents come from malloc, where the sanitizer sees them.

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define UNI_DOCUMENTS_FROM_MALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNI_DOCUMENTS_FROM_MALLOC 1
#endif
#endif

namespace uni::document_memory {

#ifdef UNI_DOCUMENTS_FROM_MALLOC
constexpr bool kInstalledIntoPugixml = false;
#else
constexpr bool kInstalledIntoPugixml = true;
#endif

// Requests of this many bytes or more are mapped.
constexpr size_t kMappedFrom = 16 * 1024;

// A block of at least size bytes, aligned for any object; nullptr without
// memory.
void* Allocate(size_t size);
// Releases a block of Allocate; nullptr does nothing.
void Deallocate(void* block);

// While an object of this kind lives, the calling thread's requests come
// from malloc whatever their size: for the documents the library copies
// only to read for a moment, whose pages would be mapped and given back,
// touched page by page anew, for nothing. A release is sent the right way
// wherever the block came from. Scopes nest.
class ShortLivedScope {
public:
    ShortLivedScope();
    ~ShortLivedScope();
    ShortLivedScope(const ShortLivedScope&) = delete;
    ShortLivedScope& operator=(const ShortLivedScope&) = delete;

private:
    bool m_outer;
};

// Whether the library's pugixml uses Allocate and Deallocate (it does
// once the library is loaded, unless kInstalledIntoPugixml is false).
bool Installed();

// The mapped blocks in use and their bytes (whole system pages), and the
// released mappings kept for reuse (none of their pages resident).
struct Figures {
    size_t mappedBlocks = 0;
    size_t mappedBytes = 0;
    size_t keptMappings = 0;
};
Figures Current();

} // namespace uni::document_memory
