#include "base/frame_block.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define BRIVO_FRAME_BLOCKS_ON_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRIVO_FRAME_BLOCKS_ON_HEAP 1
#endif
#endif

#if defined(BRIVO_FRAME_BLOCKS_ON_HEAP)
#elif defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace brivo {

#if defined(BRIVO_FRAME_BLOCKS_ON_HEAP)

// Under the address sanitizer the heap keeps them, so that it sees overruns and leaks.
void* AllocFrameBlock(size_t bytes) {
  const size_t size = bytes == 0 ? 4096 : (bytes + 4095) / 4096 * 4096;
  if (size < bytes) return nullptr;
  void* p = std::aligned_alloc(4096, size);
  if (p) std::memset(p, 0, size);
  return p;
}

void FreeFrameBlock(void* block) { std::free(block); }

#elif defined(_WIN32)

void* AllocFrameBlock(size_t bytes) {
  return VirtualAlloc(nullptr, bytes == 0 ? 1 : bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

void FreeFrameBlock(void* block) {
  if (block) VirtualFree(block, 0, MEM_RELEASE);
}

#else

namespace {
// The mapping's length sits in the page before the block, so the block keeps
// its page alignment and a free needs no size from the caller.
constexpr size_t kPage = 4096;
}  // namespace

void* AllocFrameBlock(size_t bytes) {
  const size_t pages = bytes == 0 ? 1 : bytes / kPage + (bytes % kPage != 0);
  if (pages > (SIZE_MAX - kPage) / kPage) return nullptr;
  const size_t length = (pages + 1) * kPage;
  void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) return nullptr;
  *static_cast<size_t*>(base) = length;
  return static_cast<uint8_t*>(base) + kPage;
}

void FreeFrameBlock(void* block) {
  if (!block) return;
  void* base = static_cast<uint8_t*>(block) - kPage;
  munmap(base, *static_cast<size_t*>(base));
}

#endif

}  // namespace brivo
