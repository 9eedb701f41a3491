#pragma once
// Objects the library keeps for as long as it is loaded: made on first use
// and left out of the static destruction, because records, threads and the
// destructors of other static objects may still reach them while those are
// destroyed. The shared library frees them when it is unloaded, after every
// static object of its own is gone (api/src/LibraryLifetime.cpp), so that
// an unload leaves nothing behind; a program that links the library's
// archive keeps them until it ends.

namespace uni {

// Registers free(object) to run at the unload, the latest registered first.
void FreeAtUnload(void (*free)(void*), void* object);

// The object, freed with delete at the unload.
template <class T>
T* KeptUntilUnload(T* object)
{
    FreeAtUnload([](void* kept) { delete static_cast<T*>(kept); }, const_cast<void*>(static_cast<const void*>(object)));
    return object;
}

} // namespace uni
