/* Transfer buffers shared between brivo-emucam and the programs it starts.
 *
 * Through umockdev every byte of a bulk URB's buffer crosses a socket twice
 * (read when the URB is resolved, written back when it is reaped), which
 * holds a 4K camera to half its rate. So the programs' device-memory
 * allocator (libusb_dev_mem_alloc, which the library asks for its transfer
 * buffers, as it would for a kernel's mapped buffers) hands out pieces of a
 * memory file that brivo-emucam maps too: the emulator writes a URB's bytes
 * straight into them. Every program maps the file at the address the first
 * one chose, so a buffer's address means the same piece in every one; a
 * program that cannot gets no device memory and uses its own buffers.
 *
 * The file starts with this header; pieces follow it. Both sides are C and
 * C++, so the header is plain data changed with the compiler's atomics. */
#ifndef BRIVO_TESTING_EMUCAM_BUFFERS_H
#define BRIVO_TESTING_EMUCAM_BUFFERS_H

#include <stdint.h>

/* The memory file's descriptor, in the environment of the programs. */
#define BRIVO_EMUCAM_BUFFERS_ENV "BRIVO_EMUCAM_BUFFERS_FD"
#define BRIVO_EMUCAM_BUFFERS_MAGIC 0x7366627563756d65ull /* "emucubfs" */
#define BRIVO_EMUCAM_BUFFERS_HEADER 65536u               /* the pieces start here */
#define BRIVO_EMUCAM_BUFFERS_PIECES 1024u

/* A piece handed out starts with its stamp, the same eight bytes as here:
 * brivo-emucam sees only the address a program gives, so it reads those bytes
 * through the program to learn whether the program's memory there is the
 * file (a program that could not map it may have its own memory there), and
 * never writes to find out. */
struct EmucamPiece {
  uint64_t offset; /* from the start of the file */
  uint64_t length;
  uint64_t stamp;  /* new at each hand-out */
  uint32_t used;
  uint32_t pad;
};

struct EmucamBuffers {
  uint64_t magic;
  uint64_t size;       /* of the file */
  uint64_t address;    /* where the programs map it; 0 until the first one does */
  uint32_t lock;       /* guards what follows */
  uint32_t count;      /* pieces made */
  uint64_t next;       /* offset of the next new piece */
  struct EmucamPiece pieces[BRIVO_EMUCAM_BUFFERS_PIECES];
};

static inline void EmucamLock(uint32_t* l) {
  while (__atomic_exchange_n(l, 1u, __ATOMIC_ACQUIRE)) {
  }
}
static inline void EmucamUnlock(uint32_t* l) { __atomic_store_n(l, 0u, __ATOMIC_RELEASE); }

#endif
