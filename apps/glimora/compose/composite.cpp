/*
 * Builds a colour composite by adding tinted, shifted channel images into one RGB bitmap.
 * LoadImages or StartLive has to run first, since they fix the size and depth and allocate the
 * bitmap. Compose then clears it and passes the visible members to ComposeChannel, which adjusts a
 * copy where needed, tints and adds with clamping; the All adjustment comes last, on the clamped
 * sum. Both adjustments use the tables of MakeBcgTables, and ComputeBestFit solves the same
 * formula backwards from a histogram. Still channels borrow their image pointers, so those images
 * must outlive every Compose that reads them.
 */
#include "compose/composite.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace compose {

namespace {

// Three samples of 10, 12, 14 or 16 bits. Each is stored in two bytes whatever its depth, so a
// pixel takes 6 bytes and bitCount / 3 gives the value range, not the storage size.
bool IsHighBit(int bitCount) { return bitCount == 30 || bitCount == 36 || bitCount == 42 || bitCount == 48; }

uint8_t Byte(uint32_t colour, int shift) { return static_cast<uint8_t>(colour >> shift & 0xFF); }

// The colour's component for each storage sample of a pixel: blue, green, red.
std::array<uint32_t, 3> BgrOf(uint32_t colour) { return {Byte(colour, 16), Byte(colour, 8), Byte(colour, 0)}; }

}  // namespace

// A channel left at its defaults (manual, time 0, gain 0) counts as incomplete.
bool IsExposureComplete(const CompositeChannel& c) {
  return c.autoExposure ? c.exposureTime == 0 && c.gain == 0 : c.exposureTime != 0 && c.gain != 0;
}

bool IsCompositeSource(const void* dib) {
  if (!dib) return false;
  const int bits = DibHeader(dib)->biBitCount;
  // AdjustImageBcg remaps the index bytes of 8-bit images, which works as a brightness change only
  // if the palette is a grey scale.
  return bits == 24 || IsHighBit(bits) || (bits == 8 && DibColorCount(dib) == 256 && DibIsGrey8(dib));
}

void TintImage(uint8_t* pixels, int width, int height, int bitsPerChannel, uint32_t colour) {
  if ((colour & kWhite) == kWhite || !pixels || width <= 0 || height <= 0) return;
  const std::array<uint32_t, 3> c = BgrOf(colour);
  if (bitsPerChannel == 8) {
    // Rows are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes of pixels and a stride
    // of 16.
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    std::array<std::array<uint8_t, 256>, 3> table;
    // The division rounds down: sample 200 with component 128 becomes 25600 / 255 = 100. Component
    // 255 keeps a sample as it is and 0 removes it.
    for (int k = 0; k < 3; ++k)
      for (uint32_t v = 0; v < 256; ++v) table[k][v] = static_cast<uint8_t>(v * c[k] / 255);
    for (int y = 0; y < height; ++y) {
      uint8_t* p = pixels + stride * y;
      for (int x = 0; x < width; ++x, p += 3) {
        p[0] = table[0][p[0]];
        p[1] = table[1][p[1]];
        p[2] = table[2][p[2]];
      }
    }
    return;
  }
  const size_t stride = (static_cast<size_t>(width) * 6 + 3) & ~size_t{3};
  // The clamp keeps the shift valid and the limit within a 16-bit sample. The products below fit
  // in 32 bits, the largest being 65535 x 255.
  const uint32_t max = (1u << std::clamp(bitsPerChannel, 1, 16)) - 1;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = pixels + stride * y;
    for (int x = 0; x < width; ++x)
      for (int k = 0; k < 3; ++k) {
        uint16_t v;
        std::memcpy(&v, row + 6 * x + 2 * k, 2);
        v = static_cast<uint16_t>(std::min(max, v * c[k] / 255));
        std::memcpy(row + 6 * x + 2 * k, &v, 2);
      }
  }
}

// lut1 is a straight line for brightness and contrast, lut2 a power curve for gamma. At 50 each, h
// and l are 0 and the exponent e is 1.55 - 5.55 + 5 = 1, so values stay put apart from rounding;
// gamma 0 gives exponent 5 (darker) and gamma 100 gives 0.1 (brighter).
BcgTables MakeBcgTables(int brightness, int contrast, int gamma, int bits) {
  const double h = (brightness - 50) * 128.0 / 50, l = (contrast - 50) * 96.0 / 50;
  const double g = gamma;
  const double e = 0.00062 * g * g - 0.111 * g + 5;
  const size_t n = size_t{1} << bits;
  const double m = static_cast<double>(n - 1);
  BcgTables t;
  t.lut1.resize(n);
  t.lut2.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const double v = static_cast<double>(i);
    // Contrast 100 makes l 96, so with neutral brightness byte value 96 goes to 0 and 159 to 255.
    // As l stays within -96..96 for settings of 0..100, the divisor cannot reach zero. The second
    // form is the same line scaled from 255 to the deeper range.
    const double a = bits == 8 ? (v + h - l) * 255 / (255 - 2 * l) : (v + (h - l) * m / 255) / (1 - 2 * l / 255);
    t.lut1[i] = static_cast<uint16_t>(std::clamp(a, 0.0, m));
    t.lut2[i] = static_cast<uint16_t>(std::clamp(std::pow(v / m, e) * m, 0.0, m));
  }
  return t;
}

bool AdjustImageBcg(void* dib, int brightness, int contrast, int gamma) {
  if (!dib) return false;
  BITMAPINFOHEADER* hd = DibHeader(dib);
  const int bits = hd->biBitCount;
  // The height is negative for top-down bitmaps; its absolute value is the row count.
  const int width = hd->biWidth, height = std::abs(hd->biHeight);
  const uint32_t stride = DibStride(dib);
  uint8_t* rows = DibBits(dib);
  if (bits == 8 || bits == 24) {
    const BcgTables t = MakeBcgTables(brightness, contrast, gamma, 8);
    std::array<uint8_t, 256> map;
    // Both tables are folded into one, so each byte needs a single lookup.
    for (int v = 0; v < 256; ++v) map[v] = static_cast<uint8_t>(t.lut2[t.lut1[v]]);
    const size_t used = static_cast<size_t>(width) * (bits / 8);
    for (int y = 0; y < height; ++y) {
      uint8_t* p = rows + static_cast<size_t>(stride) * y;
      for (size_t i = 0; i < used; ++i) p[i] = map[p[i]];
    }
    return true;
  }
  if (!IsHighBit(bits)) return false;
  const int depth = bits / 3;
  const BcgTables t = MakeBcgTables(brightness, contrast, gamma, depth);
  const uint32_t max = (1u << depth) - 1;
  for (int y = 0; y < height; ++y) {
    uint8_t* p = rows + static_cast<size_t>(stride) * y;
    for (size_t i = 0; i < static_cast<size_t>(width) * 3; ++i) {
      uint16_t v;
      std::memcpy(&v, p + 2 * i, 2);
      // The table has 2^depth entries, so a stray sample above the depth's maximum must be limited
      // before it is used as an index.
      v = t.lut2[t.lut1[std::min<uint32_t>(v, max)]];
      std::memcpy(p + 2 * i, &v, 2);
    }
  }
  return true;
}

// Neutral settings come back for a null image or an unsupported depth, and gamma stays at 50 in
// every case.
Bcg ComputeBestFit(const void* dib) {
  Bcg out;
  if (!dib) return out;
  const BITMAPINFOHEADER* hd = DibHeader(dib);
  const int bits = hd->biBitCount;
  const int width = hd->biWidth, height = std::abs(hd->biHeight);
  const uint32_t stride = DibStride(dib);
  const uint8_t* rows = DibBits(dib);
  std::array<uint64_t, 256> hist{};
  const auto luminance = [](double r, double g, double b) { return static_cast<long>(0.587 * g + 0.299 * r + 0.114 * b); };
  for (int y = 0; y < height; ++y) {
    const uint8_t* p = rows + static_cast<size_t>(stride) * y;
    for (int x = 0; x < width; ++x) {
      long l = 0;
      if (bits == 8) {
        const RGBQUAD& q = DibColors(dib)[std::min<int>(p[x], DibColorCount(dib) - 1)];
        l = std::clamp(luminance(q.rgbRed, q.rgbGreen, q.rgbBlue), 0L, 255L);
      } else if (bits == 24) {
        l = std::clamp(luminance(p[3 * x + 2], p[3 * x + 1], p[3 * x]), 0L, 255L);
      } else if (IsHighBit(bits)) {
        uint16_t s[3];
        std::memcpy(s, p + 6 * x, 6);
        const int depth = bits / 3;
        // Deep samples are reduced to 256 histogram bins: at 10 bits the shift is 2, so 1023 lands
        // in bin 255.
        l = std::clamp(luminance(s[2], s[1], s[0]), 0L, (1L << depth) - 1) >> (depth - 8);
      } else {
        return out;
      }
      ++hist[static_cast<size_t>(l)];
    }
  }
  // The number of pixels that may be cut off at each end; low and high are the first bins, from
  // either side, at which the running sum exceeds it.
  const uint64_t clip = static_cast<uint64_t>(width * 0.01 * height);
  int low = 256, high = -1;
  uint64_t sum = 0;
  for (int i = 0; i < 256; ++i)
    if ((sum += hist[i]) > clip) {
      low = i;
      break;
    }
  sum = 0;
  for (int i = 255; i >= 0; --i)
    if ((sum += hist[i]) > clip) {
      high = i;
      break;
    }
  // A range narrower than 10 levels would be stretched into noise, so the full scale is used
  // instead. An image without pixels also ends here, with low 256 and high -1.
  if (high - low < 10) {
    low = 0;
    high = 255;
  }
  // These are h and l of MakeBcgTables, chosen so that low maps to 0 and high to 255. For low 50
  // and high 180, q1 is 12 and q2 is 62, which gives brightness 54 and contrast 82.
  const int q1 = (255 - low - high) / 2, q2 = (255 + low - high) / 2;
  out.brightness = std::clamp(static_cast<int>(q1 * 50.0 / 128 + 50), 0, 100);
  out.contrast = std::clamp(static_cast<int>(q2 * 50.0 / 96 + 50), 0, 100);
  return out;
}

// Replaces the channels and the composite but keeps the All adjustment and offsets.
bool CompositeModel::LoadImages(const std::vector<CompositeSource>& sources) {
  channels.clear();
  composite = {};
  bitsPerChannel = 8;
  int firstBits = 0;
  bool first = true;
  for (const CompositeSource& s : sources) {
    if (s.path.empty() || !s.image) continue;
    const BITMAPINFOHEADER* hd = DibHeader(s.image);
    // The first entry with a path and an image sets size and depth, before its own format is
    // checked below.
    if (first) {
      first = false;
      width = hd->biWidth;
      height = hd->biHeight;
      firstBits = hd->biBitCount;
      if (IsHighBit(firstBits)) bitsPerChannel = firstBits / 3;
    }
    // Heights are compared with their sign, so a top-down image does not match a bottom-up one.
    if (hd->biWidth != width || hd->biHeight != height || !IsCompositeSource(s.image)) continue;
    // 8-bit and 24-bit images mix freely, but deep ones must match the first exactly: after a
    // 36-bit image, both 24-bit and 48-bit ones are skipped.
    if (hd->biBitCount != firstBits && (IsHighBit(hd->biBitCount) || IsHighBit(firstBits))) continue;
    CompositeChannel c;
    const size_t slash = s.path.find_last_of(u"\\/");
    c.name = slash == WString::npos ? s.path : s.path.substr(slash + 1);
    c.image = s.image;
    c.resolution = s.resolution;
    channels.push_back(std::move(c));
  }
  if (channels.empty()) return false;
  composite = PackedDib::Create(width, height, 3 * bitsPerChannel);
  return static_cast<bool>(composite);
}

bool CompositeModel::StartLive(int w, int h) {
  channels.clear();
  width = w;
  height = h;
  bitsPerChannel = 8;
  composite = PackedDib::Create(w, h, 24);
  liveFrame = PackedDib::Create(w, h, 24);
  return composite && liveFrame;
}

bool CompositeModel::Compose() {
  if (!composite) return false;
  // ComposeChannel adds to what is already there, so without this each call would pile onto the
  // previous result.
  std::memset(composite.bits(), 0, static_cast<size_t>(composite.stride()) * std::abs(composite.height()));
  bool firstVisible = true, firstPending = true;
  for (const CompositeChannel& c : channels) {
    if (!c.member || !c.visible) continue;
    const void* source = c.image;
    // A taken frame takes precedence over the still image, and pending takes precedence over both.
    if (c.frame) source = c.frame.get();
    if (c.pending) {
      // Only the first pending channel shows the live frame.
      if (!firstPending) continue;
      firstPending = false;
      source = liveFrame.get();
    }
    if (!source) continue;
    // With no visible source the earlier resolution stays.
    if (firstVisible) resolution = c.resolution;
    firstVisible = false;
    ComposeChannel(c, source);
  }
  if (!bestFitPending && !(brightness == 50 && contrast == 50 && gamma == 50))
    AdjustImageBcg(composite.get(), brightness, contrast, gamma);
  return true;
}

bool CompositeModel::ComposeChannel(const CompositeChannel& c, const void* source) {
  const BITMAPINFOHEADER* sh = DibHeader(source);
  if (sh->biWidth != width || sh->biHeight != height) return false;
  PackedDib adjusted;
  if (!bestFitPending && !(c.brightness == 50 && c.contrast == 50 && c.gamma == 50)) {
    // The source belongs to a view or is composed again later; adjusting it in place would
    // compound the change at every Compose.
    adjusted = PackedDib::CopyOf(source);
    if (!adjusted) return false;  // left out of this composition
    AdjustImageBcg(adjusted.get(), c.brightness, c.contrast, c.gamma);
    source = adjusted.get();
  }
  const int srcBits = sh->biBitCount;
  const uint32_t colour = c.background ? kWhite : c.colour;
  const std::array<uint32_t, 3> bgr = BgrOf(colour);
  const int64_t dX = static_cast<int64_t>(offsetX) + c.offsetX, dY = static_cast<int64_t>(offsetY) + c.offsetY;
  // Clips to the overlap in composite coordinates. At width 100, a shift of 30 fills columns
  // 30..99 from source columns 0..69, and a shift of -30 fills 0..69 from 30..99. The 64-bit sums
  // keep large offsets from overflowing.
  const int64_t x0 = std::max<int64_t>(0, dX), x1 = std::min<int64_t>(width, width + dX);
  const int64_t y0 = std::max<int64_t>(0, dY), y1 = std::min<int64_t>(height, height + dY);
  // A channel shifted wholly outside adds nothing, which is not a failure.
  if (x0 >= x1 || y0 >= y1) return true;
  const uint32_t sStride = DibStride(source), tStride = composite.stride();
  const uint8_t* sRows = DibBits(source);
  uint8_t* tRows = composite.bits();
  if (bitsPerChannel == 8) {
    // Per sample a table of v x component / 255 (through the palette for grey images).
    std::array<std::array<uint8_t, 256>, 3> add;
    const RGBQUAD* pal = srcBits == 8 ? DibColors(source) : nullptr;
    const int palCount = srcBits == 8 ? DibColorCount(source) : 0;
    for (int k = 0; k < 3; ++k)
      for (uint32_t v = 0; v < 256; ++v) {
        uint32_t s = v;
        if (pal) {
          const RGBQUAD& q = pal[std::min<int>(static_cast<int>(v), palCount - 1)];
          s = k == 0 ? q.rgbBlue : k == 1 ? q.rgbGreen : q.rgbRed;
        }
        add[k][v] = static_cast<uint8_t>(s * bgr[k] / 255);
      }
    const int step = srcBits == 8 ? 1 : 3;
    for (int64_t y = y0; y < y1; ++y) {
      const uint8_t* s = sRows + static_cast<size_t>(sStride) * static_cast<size_t>(y - dY);
      uint8_t* t = tRows + static_cast<size_t>(tStride) * static_cast<size_t>(y);
      for (int64_t x = x0; x < x1; ++x) {
        const uint8_t* sp = s + static_cast<size_t>(x - dX) * step;
        uint8_t* tp = t + static_cast<size_t>(x) * 3;
        for (int k = 0; k < 3; ++k) {
          // A grey pixel has one byte, which indexes all three tables. The sum is formed in 32
          // bits and then clamped: 200 + 100 gives 255 instead of wrapping to 44.
          const uint32_t v = tp[k] + add[k][sp[step == 1 ? 0 : k]];
          tp[k] = static_cast<uint8_t>(v > 255 ? 255 : v);
        }
      }
    }
    return true;
  }
  // Deep channels have the composite's own depth, as LoadImages ensures, so samples add without
  // rescaling.
  const uint32_t max = (1u << bitsPerChannel) - 1;
  for (int64_t y = y0; y < y1; ++y) {
    const uint8_t* s = sRows + static_cast<size_t>(sStride) * static_cast<size_t>(y - dY);
    uint8_t* t = tRows + static_cast<size_t>(tStride) * static_cast<size_t>(y);
    for (int64_t x = x0; x < x1; ++x)
      for (int k = 0; k < 3; ++k) {
        uint16_t sv, tv;
        std::memcpy(&sv, s + static_cast<size_t>(x - dX) * 6 + 2 * k, 2);
        std::memcpy(&tv, t + static_cast<size_t>(x) * 6 + 2 * k, 2);
        tv = static_cast<uint16_t>(std::min(max, tv + sv * bgr[k] / 255));
        std::memcpy(t + static_cast<size_t>(x) * 6 + 2 * k, &tv, 2);
      }
  }
  return true;
}

}  // namespace compose
