#include "uni_kept.h"

namespace uni {

// A program that links the archive keeps the objects until it ends; the
// shared library's own definition (LibraryLifetime.cpp) replaces this one.
[[gnu::weak]] void FreeAtUnload(void (*)(void*), void*) {}

} // namespace uni
