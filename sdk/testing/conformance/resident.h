// The process's resident memory in kB (-1 when /proc cannot tell): what a
// memory check counts, freed memory the allocator keeps included, so that
// buffers that stay in its pools count as much as leaked ones.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace brivo::testing {

inline long ResidentKb() {
  long kb = -1;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::strtol(line + 6, nullptr, 10);
    std::fclose(f);
  }
  return kb;
}

}  // namespace brivo::testing
