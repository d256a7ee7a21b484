#include "base/log.h"

#if !defined(_WIN32)
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#if !defined(_WIN32)
#include <pwd.h>
#endif

#include "base/clock.h"

namespace brivo {

std::atomic<uint32_t> PrivateFlags{0};

#if !defined(_WIN32)
// The Windows build's log sink is in sdk/platform/windows.
namespace {
// Written once at load (or by tests before logging threads exist).
FILE* g_log = nullptr;

const char* HomeDirectory() {
  // The home of the user who runs the process, not whatever HOME says.
  if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0]) return pw->pw_dir;
  return nullptr;
}
}  // namespace

void OpenLogFile() {
  CloseLogFile();
  char path[4096];
  const char* chosen = nullptr;
  if (const char* home = HomeDirectory()) {
    int n = std::snprintf(path, sizeof path, "%s/%s", home, "pylvex.log");
    if (n > 0 && n < static_cast<int>(sizeof path) && access(path, W_OK) == 0) chosen = path;
  }
  if (!chosen && access("pylvex.log", W_OK) == 0) chosen = "pylvex.log";
  if (chosen) g_log = std::fopen(chosen, "wb");
}

void CloseLogFile() {
  if (g_log) std::fclose(g_log);
  g_log = nullptr;
}

#endif

int FormatLogLine(char* buf, int size, uint32_t ms, uint32_t tid, const char* text) {
  int n = std::snprintf(buf, static_cast<size_t>(size), "[%u:%02u:%02u.%03u][%u]%s\n", ms / 3600000u,
                        (ms / 1000u % 3600u) / 60u, ms / 1000u % 60u, ms % 1000u, tid, text);
  if (n >= size) {
    // Over-long text is cut; the line still ends with its newline.
    n = size - 1;
    if (n > 0) buf[n - 1] = '\n';
  }
  return n < 0 ? 0 : n;
}

#if !defined(_WIN32)
void LogPrint(const char* format, ...) {
  FILE* f = g_log;
  if (!f) return;
  char text[1024];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  char line[1100];
  int n = FormatLogLine(line, sizeof line, MonotonicMs(), static_cast<uint32_t>(syscall(SYS_gettid)), text);
  // One write per line so lines of different threads never interleave.
  std::fwrite(line, 1, static_cast<size_t>(n), f);
  if (PrivateFlags.load(std::memory_order_relaxed) & LOG_FLUSH) std::fflush(f);
}
#endif

namespace {
template <typename T>
void LogTable(const char* name, const T* table, unsigned lastIndex) {
  if ((PrivateFlags.load(std::memory_order_relaxed) & (LOG_TABLES | LOG_TRACE)) != (LOG_TABLES | LOG_TRACE)) return;
  for (unsigned i = 0; i <= lastIndex; i += 8) {
    if (!TraceOn()) continue;
    unsigned v[8];
    // A last row past lastIndex shows zeros rather than reading beyond the table.
    for (unsigned k = 0; k < 8; ++k) v[k] = (i + k <= lastIndex) ? table[i + k] : 0u;
    LogPrint("%s: [%u] = %u, [%u] = %u, [%u] = %u, [%u] = %u, [%u] = %u, [%u] = %u, [%u] = %u, [%u] = %u", name, i,
             v[0], i + 1, v[1], i + 2, v[2], i + 3, v[3], i + 4, v[4], i + 5, v[5], i + 6, v[6], i + 7, v[7]);
  }
}
}  // namespace

void LogByteTable(const char* name, const uint8_t* table, uint8_t lastIndex) { LogTable(name, table, lastIndex); }

void LogWordTable(const char* name, const uint16_t* table, uint16_t lastIndex) { LogTable(name, table, lastIndex); }

}  // namespace brivo
