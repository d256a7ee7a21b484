// Dark-field corrector for 24-bit frames (rows padded to 4 bytes): averages N frames taken with the lens
// covered into a dark frame, finds its hot pixels, then subtracts it from every frame and replaces each hot
// pixel by the mean of its four neighbours while correction is enabled.
#pragma once

#include <QList>
#include <QPair>

#include <cstdint>

using uchar = unsigned char;

class HvDfc {
 public:
  // (ctx, count, total, null) reports progress; (ctx, width, height, dark frame) completion.
  using Callback = void (*)(void* ctx, int a, int b, void* data);

  HvDfc() = default;
  virtual ~HvDfc();
  HvDfc(const HvDfc&) = delete;
  HvDfc& operator=(const HvDfc&) = delete;

  // False when a capture of `frames` frames started; true when none started (no size) or a running one ended.
  bool initDfc(long width, long height, int frames, Callback cb, void* ctx);
  // True when no capture runs (the caller then corrects the frame); else sums the frame and returns false.
  bool dfcRender(const uchar* frame);
  void finishDfcSum();
  void dfc(uchar* frame);
  void dfc(uchar* frame, const uchar* dark, long width, long height);
  void calcDeadPixel();
  // Takes ownership of a malloc'ed dark frame of width × height × 3 bytes.
  void setDfcData(uchar* dark);
  void dfcData(uchar* dark) { setDfcData(dark); }
  bool isDfcReady() const { return darkFrame != nullptr; }
  void enableDfc(bool on) { enabled = on; }
  bool isEnabled() const { return enabled; }
  bool isCapturing() const { return sums != nullptr; }
  static void fixData(uchar* value, const uchar* dark) { *value = *dark > *value ? 0 : uchar(*value - *dark); }

  const QList<QPair<int64_t, int64_t>>& hotPixels() const { return deadPixels; }
  const uchar* dark() const { return darkFrame; }

 private:
  long stride() const { return (width * 3 + 3) / 4 * 4; }

  int framesToSum = 0;
  void* context = nullptr;
  int64_t width = 0, height = 0;
  bool enabled = false;
  uint16_t summed = 0;
  uint16_t* sums = nullptr;
  uchar* darkFrame = nullptr;
  Callback callback = nullptr;
  QList<QPair<int64_t, int64_t>> deadPixels;
};
