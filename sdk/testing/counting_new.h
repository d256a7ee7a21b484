// Counts every operator new of a test program, to show that per-frame code
// allocates nothing. Include in exactly one source file of the program.
// Under the sanitizers operator new is theirs: BRIVO_COUNTING_NEW is then 0
// and nothing is replaced.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

#include "testing/alloc_scope.h"

namespace brivo::testing {
inline std::atomic<long> g_newCount{0};
inline long NewCount() { return g_newCount.load(std::memory_order_relaxed); }
}  // namespace brivo::testing

#if defined(BRIVO_SANITIZE_ADDRESS) || defined(BRIVO_SANITIZE_THREAD)
#define BRIVO_COUNTING_NEW 0
#else
#define BRIVO_COUNTING_NEW 1

// The replacements pair malloc with free throughout.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
  if (brivo::testing::t_uncountedDepth == 0) brivo::testing::g_newCount.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (brivo::testing::t_uncountedDepth == 0) brivo::testing::g_newCount.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#endif
