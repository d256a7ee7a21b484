/*
 * Writes printf-style diagnostics to stderr when a flag bit allows it, silences FFmpeg's
 * process-wide logging during static initialisation, and swaps red and blue in padded 24-bit
 * images.
 */
#include "log.h"

#include <cstdarg>
#include <cstdio>

#include "frame.h"

extern "C" {
#include <libavutil/log.h>
}

namespace brinet {

std::atomic<unsigned> g_priFlag{0};

namespace {
// FFmpeg's own messages stay quiet until the log flag asks for them.
const bool g_quiet = [] {
  av_log_set_level(AV_LOG_QUIET);
  return true;
}();
}  // namespace

void Log(const char* format, ...) {
  if (!(g_priFlag.load(std::memory_order_relaxed) & 1u)) return;
  // A longer message is cut to 511 characters; vsnprintf still terminates it.
  char line[512];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  fprintf(stderr, "brinet: %s\n", line);
}

// Both buffers need the same padded stride: at width 61 a row has 183 pixel bytes in 184, and the
// padding byte in dst is left untouched.
void SwapRedBlue(const uint8_t* src, uint8_t* dst, int width, int height) {
  const size_t stride = Stride24(width);
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = src + stride * static_cast<size_t>(y);
    uint8_t* d = dst + stride * static_cast<size_t>(y);
    for (int x = 0; x < width; ++x) {
      // All three bytes are read before any is written, so src and dst may be the same buffer.
      const uint8_t r = s[3 * x], g = s[3 * x + 1], b = s[3 * x + 2];
      d[3 * x] = b;
      d[3 * x + 1] = g;
      d[3 * x + 2] = r;
    }
  }
}

}  // namespace brinet
