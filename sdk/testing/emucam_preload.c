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
#include <time.h>
#include <unistd.h>

#include "emucam_buffers.h"

struct libusb_device_handle;

static struct EmucamBuffers* shared;
static int tried;
static uint32_t initLock;

#define Lock EmucamLock
#define Unlock EmucamUnlock

/* A stamp no other hand-out has: the process, the time and a count, mixed. */
static uint64_t NewStamp(uint64_t offset) {
  static uint64_t count;
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  uint64_t z = ((uint64_t)getpid() << 40) ^ ((uint64_t)t.tv_sec << 30) ^ (uint64_t)t.tv_nsec ^ offset ^
               (__atomic_add_fetch(&count, 1, __ATOMIC_RELAXED) << 52);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return (z ^ (z >> 31)) | 1u;
}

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
  if (length < sizeof(uint64_t)) return NULL; /* no room for the stamp */
  struct EmucamPiece* piece = NULL;
  uint64_t offset = 0, stamp = 0;
  Lock(&b->lock);
  for (uint32_t i = 0; i < b->count && !piece; ++i) {
    struct EmucamPiece* p = &b->pieces[i];
    if (!p->used && p->length >= need) piece = p;
  }
  if (!piece && b->count < BRIVO_EMUCAM_BUFFERS_PIECES && b->next + need <= b->size) {
    piece = &b->pieces[b->count++];
    piece->offset = b->next;
    piece->length = need;
    b->next += need;
  }
  if (piece) {
    piece->used = 1;
    piece->stamp = stamp = NewStamp(piece->offset);
    offset = piece->offset;
  }
  Unlock(&b->lock);
  if (!piece) return NULL;
  /* Fresh, as the kernel hands its mapped buffers out, but for the stamp. */
  unsigned char* at = (unsigned char*)b + offset;
  memset(at, 0, length);
  memcpy(at, &stamp, sizeof stamp);
  return at;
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
      if (b->pieces[i].offset == offset) {
        b->pieces[i].used = 0;
        b->pieces[i].stamp = 0;
      }
    Unlock(&b->lock);
    return 0;
  }
  return -5; /* LIBUSB_ERROR_NOT_FOUND: not one of ours */
}
