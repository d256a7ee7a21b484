/* Preloaded into the programs brivo-emucam starts: the "device memory" of an
 * emulated usbfs node is a piece of the memory file brivo-emucam shares with
 * them (emucam_buffers.h), into which the emulator writes bulk data directly.
 * Without that file, or when a piece cannot be had, the allocator answers
 * none and the library uses its own transfer buffers, as on a kernel
 * without device memory. */
#define _GNU_SOURCE
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include "emucam_buffers.h"

struct libusb_device_handle;

static struct EmucamBuffers* shared;
static int tried;
static uint32_t initLock;

static void Lock(uint32_t* l) {
  while (__atomic_exchange_n(l, 1u, __ATOMIC_ACQUIRE)) {
  }
}
static void Unlock(uint32_t* l) { __atomic_store_n(l, 0u, __ATOMIC_RELEASE); }

/* Maps the file at the programs' common address (the first program picks it). */
static struct EmucamBuffers* Map(void) {
  const char* env = getenv(BRIVO_EMUCAM_BUFFERS_ENV);
  if (!env || !*env) return NULL;
  const int fd = atoi(env);
  struct EmucamBuffers* probe = mmap(NULL, sizeof *probe, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (probe == MAP_FAILED) return NULL;
  const uint64_t size = probe->size;
  const int valid = probe->magic == BRIVO_EMUCAM_BUFFERS_MAGIC && size > BRIVO_EMUCAM_BUFFERS_HEADER;
  munmap(probe, sizeof *probe);
  if (!valid) return NULL;
  void* at = mmap(NULL, (size_t)size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (at == MAP_FAILED) return NULL;
  struct EmucamBuffers* b = at;
  uint64_t expected = 0;
  if (__atomic_compare_exchange_n(&b->address, &expected, (uint64_t)(uintptr_t)at, 0, __ATOMIC_ACQ_REL,
                                  __ATOMIC_ACQUIRE) ||
      expected == (uint64_t)(uintptr_t)at)
    return b;
  /* Another program chose the address: map there or not at all. */
  munmap(at, (size_t)size);
  at = mmap((void*)(uintptr_t)expected, (size_t)size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED_NOREPLACE, fd, 0);
  if (at == MAP_FAILED) return NULL;
  if ((uint64_t)(uintptr_t)at != expected) {
    munmap(at, (size_t)size);
    return NULL;
  }
  return at;
}

static struct EmucamBuffers* Shared(void) {
  Lock(&initLock);
  if (!tried) {
    tried = 1;
    shared = Map();
  }
  Unlock(&initLock);
  return shared;
}

__attribute__((visibility("default"))) unsigned char* libusb_dev_mem_alloc(struct libusb_device_handle* handle,
                                                                           size_t length) {
  (void)handle;
  struct EmucamBuffers* b = Shared();
  if (!b || length == 0) return NULL;
  const uint64_t need = ((uint64_t)length + 4095u) & ~(uint64_t)4095u;
  uint64_t offset = 0;
  Lock(&b->lock);
  for (uint32_t i = 0; i < b->count && !offset; ++i) {
    struct EmucamPiece* p = &b->pieces[i];
    if (!p->used && p->length >= need) {
      p->used = 1;
      offset = p->offset;
    }
  }
  if (!offset && b->count < BRIVO_EMUCAM_BUFFERS_PIECES && b->next + need <= b->size) {
    struct EmucamPiece* p = &b->pieces[b->count++];
    p->offset = b->next;
    p->length = need;
    p->used = 1;
    b->next += need;
    offset = p->offset;
  }
  Unlock(&b->lock);
  if (!offset) return NULL;
  /* Fresh, as the kernel hands its mapped buffers out. */
  memset((unsigned char*)b + offset, 0, length);
  return (unsigned char*)b + offset;
}

__attribute__((visibility("default"))) int libusb_dev_mem_free(struct libusb_device_handle* handle,
                                                               unsigned char* buffer, size_t length) {
  (void)handle;
  (void)length;
  struct EmucamBuffers* b = Shared();
  if (b && buffer > (unsigned char*)b && buffer < (unsigned char*)b + b->size) {
    const uint64_t offset = (uint64_t)(buffer - (unsigned char*)b);
    Lock(&b->lock);
    for (uint32_t i = 0; i < b->count; ++i)
      if (b->pieces[i].offset == offset) b->pieces[i].used = 0;
    Unlock(&b->lock);
    return 0;
  }
  return -5; /* LIBUSB_ERROR_NOT_FOUND: not one of ours */
}
