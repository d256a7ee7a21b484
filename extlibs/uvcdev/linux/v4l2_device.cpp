/*
 * Forwards each operation to the matching system call on one descriptor, which the object owns and
 * closes. Failures come back as return values, a negative errno or a null mapping, so callers need
 * not look at errno.
 */
#include "v4l2_device.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

class SystemV4l2Device : public V4l2Device {
 public:
  explicit SystemV4l2Device(int descriptor) : fd(descriptor) {}
  ~SystemV4l2Device() override { ::close(fd); }
  int ioctl(unsigned long request, void* arg) override {
    for (;;) {
      const int r = ::ioctl(fd, request, arg);
      if (r >= 0) return r;
      if (errno != EINTR) return -errno;
    }
  }
  void* map(size_t length, off_t offset) override {
    // Shared, so that the frames the driver writes are visible through the mapping.
    void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
    return p == MAP_FAILED ? nullptr : p;
  }
  void unmap(void* address, size_t length) override { ::munmap(address, length); }
  long read(void* buffer, size_t length) override {
    for (;;) {
      const ssize_t n = ::read(fd, buffer, length);
      if (n >= 0) return static_cast<long>(n);
      if (errno != EINTR) return -errno;
    }
  }

 private:
  int fd;
};

}  // namespace

std::unique_ptr<V4l2Device> openV4l2Device(const std::string& path) {
  // Without O_NONBLOCK a wait for a frame sleeps in the kernel. O_CLOEXEC keeps the node from
  // staying open in a child program.
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_unique<SystemV4l2Device>(fd);
}
