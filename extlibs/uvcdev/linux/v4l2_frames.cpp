/*
 * Turns a captured frame into BGRA rows without padding, through a reused TurboJPEG handle or by
 * integer arithmetic for YUYV. Callers provide the output buffer and check the YUYV length
 * beforehand.
 */
#include "v4l2_frames.h"

#include <turbojpeg.h>

#include <algorithm>

MjpegDecoder::MjpegDecoder() : handle(tjInitDecompress()) {}

MjpegDecoder::~MjpegDecoder() {
  if (handle) tjDestroy(static_cast<tjhandle>(handle));
}

bool MjpegDecoder::decode(const uint8_t* jpeg, size_t size, int width, int height, uint8_t* bgra) {
  if (!handle || !jpeg || size < 4 || width <= 0 || height <= 0) return false;
  int w = 0, h = 0, sampling = 0, colours = 0;
  auto* tj = static_cast<tjhandle>(handle);
  // The header is read first because the output buffer is sized for the expected dimensions only.
  if (tjDecompressHeader3(tj, jpeg, static_cast<unsigned long>(size), &w, &h, &sampling, &colours) != 0) return false;
  // A frame of another size than the format's is not this stream's frame.
  if (w != width || h != height) return false;
  return tjDecompress2(tj, jpeg, static_cast<unsigned long>(size), bgra, width, width * 4, height, TJPF_BGRA,
                       TJFLAG_FASTDCT | TJFLAG_STOPONWARNING) == 0;
}

namespace {
inline uint8_t clip(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }
}  // namespace

void yuyvToBgra(const uint8_t* yuyv, int width, int height, size_t stride, uint8_t* bgra) {
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = yuyv + static_cast<size_t>(y) * stride;
    uint8_t* d = bgra + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
    for (int x = 0; x + 1 < width; x += 2, s += 4, d += 8) {
      // Two pixels share one U and V; the factors are scaled by 256, and the 128 in c rounds. Y
      // 81, U 90, V 240 gives c 19498, hence red 65306 >> 8 = 255, green 2 >> 8 = 0 and blue -110
      // >> 8 = -1, clipped to 0.
      const int u = s[1] - 128, v = s[3] - 128;
      const int ru = 409 * v, gu = -100 * u - 208 * v, bu = 516 * u;
      for (int k = 0; k < 2; ++k) {
        const int c = 298 * (s[2 * k] - 16) + 128;
        d[4 * k + 0] = clip((c + bu) >> 8);
        d[4 * k + 1] = clip((c + gu) >> 8);
        d[4 * k + 2] = clip((c + ru) >> 8);
        d[4 * k + 3] = 255;
      }
    }
  }
}
