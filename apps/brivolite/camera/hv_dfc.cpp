/*
 * Sums the pixel bytes of a run of frames, averages them into a dark frame, lists that frame's hot
 * pixels and corrects later frames with both. initDfc opens a capture, dfcRender adds frames until
 * the last one leads to finishDfcSum, and dfc takes effect once correction is enabled. A non-null
 * sums marks a running capture, during which dfc(frame) leaves its frame alone.
 */
#include "hv_dfc.h"

#include <cstdlib>
#include <cstring>

HvDfc::~HvDfc() {
  std::free(darkFrame);
  std::free(sums);
}

bool HvDfc::initDfc(long w, long h, int frames, Callback cb, void* ctx) {
  width = w;
  height = h;
  callback = cb;
  context = ctx;
  if (sums) {
    finishDfcSum();
    return true;
  }
  if (w <= 0 || h <= 0) return true;
  sums = static_cast<uint16_t*>(std::calloc(size_t(w) * size_t(h) * 3, sizeof(uint16_t)));
  if (!sums) return true;
  framesToSum = frames;
  summed = 0;
  return false;
}

bool HvDfc::dfcRender(const uchar* frame) {
  if (!sums) return true;
  const long s = stride();
  uint16_t* out = sums;
  for (int64_t y = 0; y < height; ++y) {
    const uchar* row = frame + y * s;
    for (int64_t x = 0; x < width * 3; ++x) *out++ += row[x];
  }
  ++summed;
  if (summed < framesToSum) {
    if (callback) callback(context, summed, framesToSum, nullptr);
  } else {
    finishDfcSum();
  }
  return false;
}

void HvDfc::finishDfcSum() {
  if (sums && summed > 0) {
    const size_t n = size_t(width) * size_t(height) * 3;
    if (!darkFrame) darkFrame = static_cast<uchar*>(std::malloc(n));
    if (darkFrame) {
      // Dividing by summed, not framesToSum, keeps the average right when a capture ends early:
      // 10, 20 and 36 give 66 / 3 = 22.
      for (size_t i = 0; i < n; ++i) darkFrame[i] = uchar(sums[i] / summed);
      calcDeadPixel();
    }
    std::free(sums);
    sums = nullptr;
  }
  framesToSum = 0;
  summed = 0;
  if (darkFrame && callback) callback(context, int(width), int(height), darkFrame);
}

void HvDfc::dfc(uchar* frame) {
  if (darkFrame && enabled && !sums) dfc(frame, darkFrame, long(width), long(height));
}

void HvDfc::dfc(uchar* frame, const uchar* dark, long w, long h) {
  const long s = (w * 3 + 3) / 4 * 4;
  for (long y = 0; y < h; ++y) {
    uchar* row = frame + y * s;
    const uchar* d = dark + y * w * 3;
    for (long x = 0; x < w * 3; ++x) row[x] = row[x] > d[x] ? uchar(row[x] - d[x]) : uchar(0);  // vectorises
  }
  // Repair works in place and in list order, so a hot pixel beside an earlier one averages in its
  // repaired value. calcDeadPixel lists no border pixels, so all four neighbours exist.
  for (const auto& [x, y] : deadPixels) {
    for (int c = 0; c < 3; ++c) {
      auto at = [&](long px, long py) -> unsigned { return frame[py * s + px * 3 + c]; };
      frame[y * s + x * 3 + c] = uchar((at(x, y - 1) + at(x, y + 1) + at(x - 1, y) + at(x + 1, y)) / 4);
    }
  }
}

void HvDfc::calcDeadPixel() {
  deadPixels.clear();
  if (!darkFrame || width < 3 || height < 3) return;
  int t0[256], t1[256], t2[256];
  for (int i = 0; i < 256; ++i) {
    t0[i] = int(i * 0.114);
    t1[i] = int(i * 0.587);
    t2[i] = int(i * 0.299);
  }
  auto bright = [&](int64_t x, int64_t y) {
    const uchar* p = darkFrame + (y * width + x) * 3;
    return t0[p[0]] + t1[p[1]] + t2[p[2]];
  };
  int64_t total = 0;
  for (int64_t y = 1; y < height - 1; ++y)
    for (int64_t x = 1; x < width - 1; ++x) total += bright(x, y);
  const int64_t mean = total / (width * height);
  if (mean > 64) return;
  // Two inner pixels at 255 in a black 6 by 5 frame have brightness 29 + 149 + 76 = 254 each; the
  // mean is 508 / 30 = 16, and both exceed 32.
  for (int64_t y = 1; y < height - 1; ++y)
    for (int64_t x = 1; x < width - 1; ++x)
      if (bright(x, y) > mean + 16) deadPixels.append({x, y});
}

// The buffer must match the width and height of the last initDfc, because calcDeadPixel reads it
// by them.
void HvDfc::setDfcData(uchar* dark) {
  if (dark != darkFrame) std::free(darkFrame);
  darkFrame = dark;
  calcDeadPixel();
}
