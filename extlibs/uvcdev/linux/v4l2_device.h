// The system calls of one open video node: the seam between the V4L2 capture and control code and the kernel,
// so that tests can drive that code against a node of their own (memory-mapped buffers included).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

class V4l2Device {
 public:
  virtual ~V4l2Device() = default;
  // 0 (or a positive count) on success, a negative errno otherwise; EINTR is retried inside.
  virtual int ioctl(unsigned long request, void* arg) = 0;
  // The buffer at a QUERYBUF offset mapped for reading, or null.
  virtual void* map(size_t length, off_t offset) = 0;
  virtual void unmap(void* address, size_t length) = 0;
  // read(): bytes read, or a negative errno.
  virtual long read(void* buffer, size_t length) = 0;
};

// Opens a node by path; null (errno kept) when it cannot be opened.
using V4l2Opener = std::function<std::unique_ptr<V4l2Device>(const std::string& path)>;

// The real node: open(2) read-write, blocking.
std::unique_ptr<V4l2Device> openV4l2Device(const std::string& path);
