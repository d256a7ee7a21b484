// Grey values of the pixels of a view's packed DIB, with the luminance tables (65536 entries each: the
// truncated products of the index with 0.299, 0.587 and 0.114).
#pragma once

#include <cstdint>
#include <vector>

struct LuminanceTables {
  uint16_t red[65536], green[65536], blue[65536];
};
// Built once, on first use, for the whole process.
const LuminanceTables& BuildLuminanceTables();

// Reads grey values from a packed DIB (BITMAPINFOHEADER, colour table, bottom-up rows).
class DibPixels {
 public:
  explicit DibPixels(const void* dib);
  bool ok() const { return ok_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // The grey value of pixel (x, y), y counted from the top; the caller keeps x and y inside the image.
  uint32_t Grey(int x, int y) const;

 private:
  const uint8_t* base_ = nullptr;
  const uint8_t* rows_ = nullptr;
  const uint8_t* colours_ = nullptr;
  const LuminanceTables* lum_ = nullptr;
  int width_ = 0, height_ = 0, bits_ = 0;
  uint32_t stride_ = 0, colourCount_ = 0;
  bool ok_ = false;
};

// Count, minimum, maximum, mean and the two standard deviations over the pixels a test accepts.
struct GreyStats {
  int32_t count = 0, minimum = 0, maximum = 0;
  double mean = 0, stddev = 0, sampleStddev = 0;
};
// The pixels of the box [left, right) × [top, bottom) clipped to the image whose squared distance from c
// lies in [lo2, hi2] (a disc: lo2 = 0), in two passes.
bool ScanAnnulus(const DibPixels& px, int left, int top, int right, int bottom, double cx, double cy, double lo2,
                 double hi2, GreyStats& out);
