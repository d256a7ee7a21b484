// Aligned blocks that every build can free: std::aligned_alloc memory goes back
// with std::free, which the Windows C runtime cannot do for aligned memory.
#pragma once
#include <cstddef>
#include <cstdlib>
#if defined(_WIN32)
#include <malloc.h>
#endif

namespace brivo {

// size must be a multiple of alignment (as for std::aligned_alloc).
inline void* AlignedAlloc(size_t alignment, size_t size) {
#if defined(_WIN32)
  return _aligned_malloc(size, alignment);
#else
  return std::aligned_alloc(alignment, size);
#endif
}

inline void AlignedFree(void* p) {
#if defined(_WIN32)
  _aligned_free(p);
#else
  std::free(p);
#endif
}

}  // namespace brivo
