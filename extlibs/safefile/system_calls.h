// The system calls the writer makes, through a table that a test replaces to record their order and make one
// of them fail.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace safefile {

struct SystemCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*write)(int fd, const void* data, size_t size);
  int (*fsync)(int fd);
  int (*fchmod)(int fd, mode_t mode);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
};

// The real calls unless a test put its own table in place; nullptr puts the real ones back.
const SystemCalls& Calls();
void SetCallsForTesting(const SystemCalls* calls);

}  // namespace safefile
