/*
 * Turns the pixels of an uncompressed packed DIB into luminance values. The constructor checks the
 * header and works out where the colour table and rows start; Grey then relies on those pointers
 * and does no checks of its own, so ok() has to be true before it is called. The weighting comes
 * from three tables shared by the process.
 */
#include "measure/pixels.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include "picfile/dib_layout.h"

namespace {
struct Header {
  uint32_t biSize;
  int32_t biWidth, biHeight;
  uint16_t biPlanes, biBitCount;
  uint32_t biCompression, biSizeImage;
  int32_t biXPelsPerMeter, biYPelsPerMeter;
  uint32_t biClrUsed, biClrImportant;
};
// The header is filled by copying raw bytes, so any padding would shift its fields.
static_assert(sizeof(Header) == 40);
}  // namespace

const LuminanceTables& BuildLuminanceTables() {
  static std::once_flag once;
  static std::unique_ptr<LuminanceTables> tables;
  std::call_once(once, [] {
    tables = std::make_unique<LuminanceTables>();
    for (int i = 0; i < 65536; ++i) {
      // Each product is truncated on its own, so sums can fall slightly short: 255 in all three
      // channels gives 76 + 149 + 29 = 254.
      tables->red[i] = static_cast<uint16_t>(0.299 * i);
      tables->green[i] = static_cast<uint16_t>(0.587 * i);
      tables->blue[i] = static_cast<uint16_t>(0.114 * i);
    }
  });
  return *tables;
}

DibPixels::DibPixels(const void* dib) {
  if (!dib) return;
  Header h;
  // Copying avoids reading through a pointer that may not be aligned for the struct.
  std::memcpy(&h, dib, sizeof(h));
  if (h.biSize < 40 || h.biWidth <= 0 || h.biHeight <= 0 || h.biCompression != 0) return;
  bits_ = h.biBitCount;
  width_ = h.biWidth;
  height_ = h.biHeight;
  base_ = static_cast<const uint8_t*>(dib);
  const bool high = bits_ == 30 || bits_ == 36 || bits_ == 42 || bits_ == 48;
  if (bits_ <= 8) {
    if (bits_ != 1 && bits_ != 2 && bits_ != 4 && bits_ != 8) return;
    colourCount_ = 1u << bits_;
    colours_ = base_ + h.biSize;
    rows_ = base_ + 40 + 4 * colourCount_;
  } else if (high || bits_ == 24 || bits_ == 32) {
    rows_ = base_ + 40;
  } else {
    return;  // 9 to 23 bits: no grey value defined
  }
  stride_ = static_cast<uint32_t>(dib_layout::Stride(width_, high ? 48u : static_cast<uint32_t>(bits_)));
  lum_ = &BuildLuminanceTables();
  ok_ = true;
}

uint32_t DibPixels::Grey(int x, int y) const {
  // Rows are stored bottom-up, so y = 0 reads the last row in memory.
  const uint8_t* row = rows_ + static_cast<size_t>(height_ - 1 - y) * stride_;
  const LuminanceTables& t = *lum_;
  if (bits_ > 32) {
    const uint8_t* p = row + static_cast<size_t>(x) * 6;
    const uint16_t b = static_cast<uint16_t>(p[0] | (p[1] << 8)), g = static_cast<uint16_t>(p[2] | (p[3] << 8)),
                   r = static_cast<uint16_t>(p[4] | (p[5] << 8));
    return static_cast<uint32_t>(t.red[r]) + t.green[g] + t.blue[b];
  }
  if (bits_ > 8) {
    const uint8_t* p = row + static_cast<size_t>(x) * static_cast<size_t>(bits_ / 8);
    return static_cast<uint32_t>(t.red[p[2]]) + t.green[p[1]] + t.blue[p[0]];
  }
  unsigned index;
  if (bits_ == 8) {
    index = row[x];
  } else {
    const unsigned perByte = 8u / static_cast<unsigned>(bits_);
    const unsigned byte = row[static_cast<unsigned>(x) / perByte];
    // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by 0.
    const unsigned shift = 8u - static_cast<unsigned>(bits_) * (static_cast<unsigned>(x) % perByte + 1);
    index = (byte >> shift) & ((1u << bits_) - 1);
  }
  const uint8_t* q = colours_ + 4 * std::min(index, colourCount_ - 1);
  return static_cast<uint32_t>(t.red[q[2]]) + t.green[q[1]] + t.blue[q[0]];
}
