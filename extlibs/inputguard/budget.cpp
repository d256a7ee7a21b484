/*
 * Decides how much memory opening an image may take, and words the refusal. The budget is a
 * quarter of the physical memory, or of the control group's limit where that is smaller. The FITS
 * scan asks ImageFits first and passes the same figures to ImageTooLargeText when it refuses.
 */
#include "inputguard/budget.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>

namespace inputguard {

namespace {

// Zero means no override, so a test cannot set a budget of zero.
std::atomic<uint64_t> g_testBudget{0};

// A control group's memory limit (version 2, then version 1); none when unlimited or unreadable.
uint64_t groupLimit() {
  for (const char* file : {"/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory/memory.limit_in_bytes"}) {
    std::ifstream in(file);
    unsigned long long v = 0;
    // "max" (unlimited) reads as no number.
    if (in >> v && v > 0 && v < (uint64_t{1} << 60)) return v;
  }
  return 0;
}

uint64_t machineBudget() {
  // sysconf gives -1 on failure; 4 GiB is then assumed, for a budget of 1 GiB unless the group
  // allows less.
  const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
  uint64_t memory = pages > 0 && size > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(size) : uint64_t{4} << 30;
  const uint64_t group = groupLimit();
  // With 16 GiB in the machine and a group limit of 2 GiB, the budget is 512 MiB.
  if (group && group < memory) memory = group;
  return memory / 4;
}

}  // namespace

uint64_t MemoryBudget() {
  if (const uint64_t t = g_testBudget.load()) return t;
  // Worked out once, at the first call without an override; a limit changed later goes unnoticed.
  static const uint64_t budget = machineBudget();
  return budget;
}

void SetMemoryBudgetForTesting(uint64_t bytes) { g_testBudget = bytes; }

bool ImageFits(uint64_t width, uint64_t height, uint64_t bytes) {
  // Bounds each side before the product below is formed.
  if (width == 0 || height == 0 || width > kMaxImagePixels || height > kMaxImagePixels) return false;
  return width * height <= kMaxImagePixels && bytes <= MemoryBudget();
}

std::string ByteSizeText(uint64_t bytes) {
  static const char* const units[] = {"bytes", "KB", "MB", "GB", "TB"};
  double v = static_cast<double>(bytes);
  int u = 0;
  // 1536 becomes "1.5 KB" and 20480 "20 KB"; from TB on the number just grows.
  while (v >= 1024 && u < 4) {
    v /= 1024;
    ++u;
  }
  char s[32];
  if (u == 0) std::snprintf(s, sizeof s, "%llu bytes", static_cast<unsigned long long>(bytes));
  else std::snprintf(s, sizeof s, v < 10 ? "%.1f %s" : "%.0f %s", v, units[u]);
  return s;
}

std::string ImageTooLargeText(uint64_t width, uint64_t height, uint64_t bytes) {
  char s[256];
  const auto w = static_cast<unsigned long long>(width), h = static_cast<unsigned long long>(height);
  // Repeats the pixel test of ImageFits, so the two must change together for the text to name the
  // real cause.
  if (width == 0 || height == 0 || width > kMaxImagePixels || height > kMaxImagePixels || width * height > kMaxImagePixels)
    std::snprintf(s, sizeof s, "the image of %llu x %llu pixels is larger than the %llu million pixels an image may have", w, h,
                  static_cast<unsigned long long>(kMaxImagePixels / 1000000));
  else
    std::snprintf(s, sizeof s,
                  "the image of %llu x %llu pixels needs %s to open, more than the %s allowed (a quarter of this "
                  "computer's memory)",
                  w, h, ByteSizeText(bytes).c_str(), ByteSizeText(MemoryBudget()).c_str());
  return s;
}

}  // namespace inputguard
