/* Preloaded (before umockdev's library) into a program brivo-emucam starts with --uvc-mmap: memory-mapped
 * capture buffers on the emulated /dev/video nodes. umockdev cannot map device memory, so where the node
 * refuses VIDIOC_REQBUFS for V4L2_MEMORY_MMAP, the buffers become user-pointer buffers of the node backed by
 * memory of the program: QUERYBUF answers offsets of our own, mmap() of the node at such an offset gives
 * that buffer's memory, and QBUF and DQBUF travel as user-pointer calls. A program that maps its buffers
 * (FFmpeg's v4l2 input) thus captures as it would from uvcvideo. Nodes that map buffers themselves, and
 * every other file, are passed through untouched. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <linux/videodev2.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#define MAX_FILES 8
#define MAX_BUFFERS 32
#define OFFSET_STEP 0x1000000u /* offsets QUERYBUF hands out: index x step */

struct Buffer {
  void* memory; /* mapped by the program, or made for a QBUF before its mmap */
  size_t length;
  int mapped;
};

struct File {
  int fd; /* -1: free slot */
  unsigned count;
  size_t length;
  struct Buffer buffers[MAX_BUFFERS];
};

static struct File files[MAX_FILES];
static uint32_t lock;
static int ready;

/* Every slot free, once, under the lock. */
static void Ready(void) {
  if (ready) return;
  for (int i = 0; i < MAX_FILES; ++i) files[i].fd = -1;
  ready = 1;
}

static void Lock(void) {
  while (__atomic_exchange_n(&lock, 1u, __ATOMIC_ACQUIRE)) {
  }
  Ready();
}
static void Unlock(void) { __atomic_store_n(&lock, 0u, __ATOMIC_RELEASE); }

typedef int (*IoctlFn)(int, unsigned long, ...);
typedef void* (*MmapFn)(void*, size_t, int, int, int, off_t);
typedef int (*MunmapFn)(void*, size_t);
typedef int (*CloseFn)(int);

/* The next definition of a function (umockdev's or the C library's). */
static void Next(void* fn, const char* name) {
  void* p = dlsym(RTLD_NEXT, name);
  memcpy(fn, &p, sizeof p);
}

static int NextIoctl(int fd, unsigned long request, void* arg) {
  static IoctlFn next;
  if (!next) Next(&next, "ioctl");
  return next ? next(fd, request, arg) : (errno = ENOSYS, -1);
}
static void* NextMmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
  static MmapFn next;
  if (!next) Next(&next, "mmap");
  return next ? next(addr, length, prot, flags, fd, offset) : MAP_FAILED;
}
static int NextMunmap(void* addr, size_t length) {
  static MunmapFn next;
  if (!next) Next(&next, "munmap");
  return next ? next(addr, length) : -1;
}

static size_t PageRound(size_t n) {
  const size_t page = (size_t)sysconf(_SC_PAGESIZE);
  return (n + page - 1) / page * page;
}

/* The emulated file of fd, or null. Under the lock. */
static struct File* Find(int fd) {
  for (int i = 0; i < MAX_FILES; ++i)
    if (files[i].fd == fd && fd >= 0) return &files[i];
  return NULL;
}

/* Unmapped buffers' memory goes; mapped ones stay the program's until it unmaps them. Under the lock. */
static void Release(struct File* f) {
  for (unsigned i = 0; i < MAX_BUFFERS; ++i) {
    struct Buffer* b = &f->buffers[i];
    if (b->memory && !b->mapped) NextMunmap(b->memory, PageRound(b->length));
    memset(b, 0, sizeof *b);
  }
  f->count = 0;
}

/* The interposed functions; everything else stays hidden. */
#define EXPORT __attribute__((visibility("default")))

static int Fail(int e) {
  errno = e;
  return -1;
}

static int RequestBuffers(int fd, struct v4l2_requestbuffers* r) {
  const int answer = NextIoctl(fd, VIDIOC_REQBUFS, r);
  if (answer == 0 || errno != EINVAL || r->memory != V4L2_MEMORY_MMAP) return answer;
  struct v4l2_requestbuffers u = *r;
  u.memory = V4L2_MEMORY_USERPTR;
  if (u.count > MAX_BUFFERS) u.count = MAX_BUFFERS;
  if (NextIoctl(fd, VIDIOC_REQBUFS, &u) != 0) return Fail(EINVAL);
  struct v4l2_format fmt;
  memset(&fmt, 0, sizeof fmt);
  fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (NextIoctl(fd, VIDIOC_G_FMT, &fmt) != 0) return Fail(EINVAL);
  Lock();
  struct File* f = Find(fd);
  if (!f)
    for (int i = 0; i < MAX_FILES && !f; ++i)
      if (files[i].fd < 0) {
        f = &files[i];
        f->fd = fd;
      }
  if (!f) {
    Unlock();
    return Fail(ENOMEM);
  }
  Release(f);
  f->count = u.count;
  f->length = fmt.fmt.pix.sizeimage;
  if (u.count == 0) f->fd = -1;
  Unlock();
  r->count = u.count;
  r->capabilities |= V4L2_BUF_CAP_SUPPORTS_MMAP;
  return 0;
}

/* The memory behind buffer i, made when needed. Under the lock. */
static void* Memory(struct File* f, unsigned i) {
  struct Buffer* b = &f->buffers[i];
  if (!b->memory) {
    void* m = NextMmap(NULL, PageRound(f->length), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return NULL;
    b->memory = m;
    b->length = f->length;
  }
  return b->memory;
}

static int Buffers(int fd, unsigned long request, struct v4l2_buffer* b) {
  Lock();
  struct File* f = Find(fd);
  if (!f || b->memory != V4L2_MEMORY_MMAP) {
    Unlock();
    return NextIoctl(fd, request, b);
  }
  if (request != VIDIOC_DQBUF && b->index >= f->count) {
    Unlock();
    return Fail(EINVAL);
  }
  if (request == VIDIOC_QUERYBUF) {
    b->length = (uint32_t)f->length;
    b->m.offset = b->index * OFFSET_STEP;
    b->flags = f->buffers[b->index].mapped ? V4L2_BUF_FLAG_MAPPED : 0;
    Unlock();
    return 0;
  }
  struct v4l2_buffer u = *b;
  u.memory = V4L2_MEMORY_USERPTR;
  if (request == VIDIOC_QBUF) {
    void* m = Memory(f, b->index);
    if (!m) {
      Unlock();
      return Fail(ENOMEM);
    }
    u.m.userptr = (unsigned long)m;
    u.length = (uint32_t)f->length;
  }
  Unlock();
  /* A dequeue may wait for a frame: not under the lock. */
  const int answer = NextIoctl(fd, request, &u);
  if (answer != 0) return answer;
  *b = u;
  b->memory = V4L2_MEMORY_MMAP;
  b->m.offset = u.index * OFFSET_STEP;
  return 0;
}

EXPORT int ioctl(int fd, unsigned long request, ...) {
  va_list ap;
  va_start(ap, request);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  switch (request) {
    case VIDIOC_REQBUFS:
      return arg ? RequestBuffers(fd, arg) : NextIoctl(fd, request, arg);
    case VIDIOC_QUERYBUF:
    case VIDIOC_QBUF:
    case VIDIOC_DQBUF:
      return arg ? Buffers(fd, request, arg) : NextIoctl(fd, request, arg);
    default:
      return NextIoctl(fd, request, arg);
  }
}

EXPORT void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
  Lock();
  struct File* f = fd >= 0 ? Find(fd) : NULL;
  if (!f) {
    Unlock();
    return NextMmap(addr, length, prot, flags, fd, offset);
  }
  const unsigned i = (unsigned)((uint64_t)offset / OFFSET_STEP);
  void* m = NULL;
  if ((uint64_t)offset % OFFSET_STEP == 0 && i < f->count && length <= PageRound(f->length)) {
    m = Memory(f, i);
    if (m) f->buffers[i].mapped = 1;
  }
  Unlock();
  if (!m) errno = EINVAL;
  return m ? m : MAP_FAILED;
}

EXPORT void* mmap64(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
  return mmap(addr, length, prot, flags, fd, offset);
}

/* Our buffers are anonymous memory: unmapping one ends our record of it and passes on. */
EXPORT int munmap(void* addr, size_t length) {
  Lock();
  for (int i = 0; i < MAX_FILES; ++i)
    for (unsigned k = 0; k < MAX_BUFFERS; ++k) {
      struct Buffer* b = &files[i].buffers[k];
      if (b->memory == addr) memset(b, 0, sizeof *b);
    }
  Unlock();
  return NextMunmap(addr, length);
}

EXPORT int close(int fd) {
  static CloseFn next;
  if (!next) Next(&next, "close");
  Lock();
  struct File* f = fd >= 0 ? Find(fd) : NULL;
  if (f) {
    Release(f);
    f->fd = -1;
  }
  Unlock();
  return next ? next(fd) : Fail(ENOSYS);
}
