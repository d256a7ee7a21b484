// The highest heap use of a test program, to show that a reader given a tiny hostile file allocates little
// before refusing it. Every C heap call (and so operator new) is counted by its block's usable size.
// Include in exactly one source file of the program. Under the sanitizers the heap is theirs:
// BRIVO_HEAP_PEAK is then 0, nothing is replaced and HeapPeak() stays 0.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace brivo::testing {

inline std::atomic<int64_t> g_heapInUse{0};
inline std::atomic<int64_t> g_heapPeak{0};

inline void NoteHeap(int64_t change) {
  const int64_t now = g_heapInUse.fetch_add(change, std::memory_order_relaxed) + change;
  int64_t peak = g_heapPeak.load(std::memory_order_relaxed);
  while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

// Starts a measurement: the peak from here on counts from what is in use now.
class HeapPeakScope {
 public:
  HeapPeakScope() : base_(g_heapInUse.load(std::memory_order_relaxed)) { g_heapPeak.store(base_); }
  // The most bytes in use above the start since the scope began.
  int64_t Peak() const { return g_heapPeak.load(std::memory_order_relaxed) - base_; }

 private:
  int64_t base_;
};

}  // namespace brivo::testing

#if defined(BRIVO_SANITIZE_ADDRESS) || defined(BRIVO_SANITIZE_THREAD)
#define BRIVO_HEAP_PEAK 0
#else
#define BRIVO_HEAP_PEAK 1

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void* __libc_valloc(size_t);
void* __libc_pvalloc(size_t);
void __libc_free(void*);
}

namespace brivo::testing {
inline void* Counted(void* p) {
  if (p) NoteHeap(static_cast<int64_t>(malloc_usable_size(p)));
  return p;
}
}  // namespace brivo::testing

// Visible and in the program's dynamic symbols, so that the shared libraries a test loads (libtiff, FFmpeg,
// Qt) allocate through these too and their blocks count.
#define BRIVO_HEAP_EXPORT __attribute__((visibility("default"), used))
extern "C" {
BRIVO_HEAP_EXPORT void* malloc(size_t n) noexcept { return brivo::testing::Counted(__libc_malloc(n)); }
BRIVO_HEAP_EXPORT void* calloc(size_t n, size_t size) noexcept { return brivo::testing::Counted(__libc_calloc(n, size)); }
BRIVO_HEAP_EXPORT void* realloc(void* p, size_t n) noexcept {
  const int64_t old = p ? static_cast<int64_t>(malloc_usable_size(p)) : 0;
  void* q = __libc_realloc(p, n);
  if (q)
    brivo::testing::NoteHeap(static_cast<int64_t>(malloc_usable_size(q)) - old);
  else if (n == 0)
    brivo::testing::NoteHeap(-old);  // freed
  return q;
}
BRIVO_HEAP_EXPORT void free(void* p) noexcept {
  if (!p) return;
  brivo::testing::NoteHeap(-static_cast<int64_t>(malloc_usable_size(p)));
  __libc_free(p);
}
BRIVO_HEAP_EXPORT void* memalign(size_t alignment, size_t n) noexcept { return brivo::testing::Counted(__libc_memalign(alignment, n)); }
BRIVO_HEAP_EXPORT void* aligned_alloc(size_t alignment, size_t n) noexcept {
  return brivo::testing::Counted(__libc_memalign(alignment, n));
}
BRIVO_HEAP_EXPORT int posix_memalign(void** out, size_t alignment, size_t n) noexcept {
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return 22;  // EINVAL
  void* p = brivo::testing::Counted(__libc_memalign(alignment, n));
  if (!p) return 12;  // ENOMEM
  *out = p;
  return 0;
}
BRIVO_HEAP_EXPORT void* valloc(size_t n) noexcept { return brivo::testing::Counted(__libc_valloc(n)); }
BRIVO_HEAP_EXPORT void* pvalloc(size_t n) noexcept { return brivo::testing::Counted(__libc_pvalloc(n)); }
}
#endif
