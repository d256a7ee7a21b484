// Colour and tone operations.
#include "imageops/tone.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "imageops/colorspace.h"
#include "imageops/dib_rows.h"
#include "imageops/reference.h"
#include "imageops/rows.h"

using namespace imageops;

namespace {

// These depths keep colours in the table, so an edit of the entries recolours the image without
// touching a pixel index.
bool IsPalette(int bits) { return bits == 1 || bits == 4 || bits == 8; }
// At these depths a pixel is three 16-bit samples, six bytes, of which the low bits / 3 bits of a
// sample count: 10 at depth 30, 16 at depth 48.
bool IsHighBit(int bits) { return bits == 30 || bits == 36 || bits == 42 || bits == 48; }

// A double truncated towards zero into a range an int sum cannot overflow; NaN gives 0.
int64_t TruncSafe(double v) {
  // Only NaN differs from itself. It must leave here, because converting NaN to an integer is
  // undefined.
  if (!(v == v)) return 0;
  return static_cast<int64_t>(std::clamp(v, -1e12, 1e12));
}

// Takes 64 bits so that callers can add a level and a large amount first and saturate afterwards,
// with no wrap in between.
uint8_t Clamp(int64_t v) { return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255)); }

// Calls f(blue, green, red) for every colour-table entry.
template <typename F>
void ForEachEntry(void* dib, F f) {
  // f receives references, so what it assigns lands in the table itself; the reserved fourth byte
  // is not passed and keeps its value.
  RGBQUAD* c = DibColors(dib);
  const uint16_t n = DibColorCount(dib);
  for (uint16_t i = 0; i < n; ++i) f(c[i].rgbBlue, c[i].rgbGreen, c[i].rgbRed);
}

// Calls f(blue, green, red) for every 24-bit pixel.
template <typename F>
void ForEachPixel24(void* dib, F f) {
  const Rows r(dib);
  for (int y = 0; y < r.height; ++y) {
    // The pointer is fetched anew for each row because stepping 3 bytes per pixel stops at the
    // last pixel, short of any padding.
    uint8_t* p = r.row(y);
    for (int x = 0; x < r.width; ++x, p += 3) f(p[0], p[1], p[2]);
  }
}

// The same table through every channel of the table entries (palette images) or the 24-bit pixels.
void ApplyTable(void* dib, bool palette, const uint8_t t[256]) {
  // The caller vouches for the depth: with palette false the rows are taken as 3 bytes per pixel
  // without a check.
  if (palette) {
    ForEachEntry(dib, [&](uint8_t& b, uint8_t& g, uint8_t& r) {
      b = t[b];
      g = t[g];
      r = t[r];
    });
    return;
  }
  const Rows r(dib);
  // Counts bytes, not pixels, and leaves out the row padding. Source and destination of the lookup
  // are the same row.
  const size_t n = 3 * static_cast<size_t>(r.width);
  const rows::Kernels& k = rows::Active();
  for (int y = 0; y < r.height; ++y) k.lookup(r.row(y), r.row(y), t, n);
}

// Calls f(blue, green, red) for every colour of the image as the colour-count rule sees it: the table
// entries when the header gives a colour count, else the 24-bit pixels. False for other images.
template <typename F>
bool ForEachColourByCount(void* dib, F f) {
  // The test is on the colour count, not the depth, so a caller that has to report a refused depth
  // checks for both cases beforehand.
  if (DibColorCount(dib) != 0) {
    ForEachEntry(dib, f);
    return true;
  }
  if (DibHeader(dib)->biBitCount != 24) return false;
  ForEachPixel24(dib, f);
  return true;
}

// A new 8-bit image of the 24-bit image's size and header whose pixel is f(blue, green, red) and whose table
// entry k is ramp(k).
template <typename Pixel, typename Ramp>
int To8Bit(void** slot, Pixel f, Ramp ramp) {
  // This view points into the old image, which therefore has to live until the last row has been
  // read.
  const Rows s(*slot);
  BITMAPINFOHEADER h;
  std::memcpy(&h, *slot, sizeof h);
  // The depth must be set before DibStride reads the header, or the size would be that of 24-bit
  // rows. A biClrUsed of 0 at 8 bits means the full 256 entries.
  h.biBitCount = 8;
  h.biClrUsed = 0;
  const size_t pixels = static_cast<size_t>(DibStride(&h)) * static_cast<size_t>(s.height);
  // 40 bytes of header, 256 entries of 4 bytes, then the pixels; calloc leaves the row padding
  // zero. If it fails, the caller's image is still in the slot, unchanged.
  Block b(static_cast<uint8_t*>(std::calloc(1, 40 + 1024 + pixels)));
  if (!b) return NoMemory();
  std::memcpy(b.get(), &h, sizeof h);
  RGBQUAD* table = DibColors(b.get());
  for (int k = 0; k < 256; ++k) table[k] = ramp(static_cast<uint8_t>(k));
  const Rows d(b.get());
  for (int y = 0; y < s.height; ++y) {
    const uint8_t* in = s.row(y);
    uint8_t* out = d.row(y);
    for (int x = 0; x < s.width; ++x) out[x] = f(in[3 * x], in[3 * x + 1], in[3 * x + 2]);
  }
  // The old image goes only now that the new one is complete. The slot owns the new block, and
  // pointers a caller kept into the old one are dead.
  std::free(*slot);
  *slot = b.release();
  return 1;
}

}  // namespace

// Palette images are changed in place, while a 24-bit image is replaced by an 8-bit one, so the
// slot may hold a different pointer afterwards.
int DibToGrey(void** slot) {
  if (!slot || !*slot) return NoImage();
  const int bits = DibHeader(*slot)->biBitCount;
  if (IsPalette(bits)) {
    ForEachEntry(*slot, [](uint8_t& b, uint8_t& g, uint8_t& r) {
      // The weights add up to 100, so white stays 255; pure red gives 30 * 255 / 100 = 76,
      // truncated. The value is held in v because b, g and r are references and would change under
      // the sum.
      const auto v = static_cast<uint8_t>((59 * g + 30 * r + 11 * b) / 100);
      b = g = r = v;
    });
    return 1;
  }
  if (bits != 24) return DepthNotTaken(bits, "1, 4, 8 and 24 bits");
  // The grey level becomes the pixel index, and the ramp maps index k to grey k, so index and
  // shown level agree.
  return To8Bit(
      slot, [](uint8_t b, uint8_t g, uint8_t r) { return static_cast<uint8_t>((59 * g + 11 * b + 30 * r) / 100); },
      [](uint8_t k) { return RGBQUAD{k, k, k, 0}; });
}

int DibInvert(void* dib) {
  if (!dib) return NoImage();
  const Rows r(dib);
  if (IsPalette(r.bits)) {
    ForEachEntry(dib, [](uint8_t& b, uint8_t& g, uint8_t& rd) {
      b = static_cast<uint8_t>(255 - b);
      g = static_cast<uint8_t>(255 - g);
      rd = static_cast<uint8_t>(255 - rd);
    });
    return 1;
  }
  if (r.bits == 24) {
    const uint8_t* t = nullptr;
    uint8_t inv[256];
    for (int i = 0; i < 256; ++i) inv[i] = static_cast<uint8_t>(255 - i);
    t = inv;
    ApplyTable(dib, false, t);
    return 1;
  }
  // Only the first three bytes of a pixel are inverted; the fourth keeps its value.
  if (r.bits == 32) {
    for (int y = 0; y < r.height; ++y) {
      uint8_t* p = r.row(y);
      for (int x = 0; x < r.width; ++x)
        for (int c = 0; c < 3; ++c) p[4 * x + c] = static_cast<uint8_t>(255 - p[4 * x + c]);
    }
    return 1;
  }
  if (IsHighBit(r.bits)) {
    // The largest sample at this depth, 1023 for 30 bits and 65535 for 48. Inverting is m - v,
    // which stays in range as long as the stored sample is at most m.
    const uint16_t m = static_cast<uint16_t>((1u << (r.bits / 3)) - 1);
    for (int y = 0; y < r.height; ++y) {
      uint8_t* p = r.row(y);
      for (int i = 0; i < 3 * r.width; ++i) {
        uint16_t v;
        // The row is a byte pointer, so samples go through memcpy instead of a cast to uint16_t,
        // which would break the aliasing rules.
        std::memcpy(&v, p + 2 * i, 2);
        v = static_cast<uint16_t>(m - v);
        std::memcpy(p + 2 * i, &v, 2);
      }
    }
    return 1;
  }
  return DepthNotTaken(r.bits, "1 to 8, 24, 32 and 30 to 48 bits");
}

int DibFilterColor(void* dib, int channel) {
  if (!dib) return NoImage();
  if (channel < 1 || channel > 3) return Fail("channel " + std::to_string(channel) + " is not 1, 2 or 3");
  const Rows r(dib);
  // Channels are numbered 1 red, 2 green, 3 blue, the reverse of the order in memory: channel 1
  // gives offset 2, the red byte of a pixel or of an RGBQUAD.
  const int at = 3 - channel;  // blue, green, red order
  if (IsPalette(r.bits)) {
    RGBQUAD* c = DibColors(dib);
    for (uint16_t i = 0; i < DibColorCount(dib); ++i) reinterpret_cast<uint8_t*>(&c[i])[at] = 0;
    return 1;
  }
  // Bytes per pixel; 6 also marks the depths whose samples are two bytes wide, where both bytes
  // have to be cleared.
  int bpp;
  if (r.bits == 24) bpp = 3;
  else if (r.bits == 32) bpp = 4;
  else if (IsHighBit(r.bits)) bpp = 6;
  else return DepthNotTaken(r.bits, "1 to 8, 24, 32 and 30 to 48 bits");
  for (int y = 0; y < r.height; ++y) {
    uint8_t* p = r.row(y);
    for (int x = 0; x < r.width; ++x) {
      if (bpp == 6) p[6 * x + 2 * at] = p[6 * x + 2 * at + 1] = 0;
      else p[bpp * x + at] = 0;
    }
  }
  return 1;
}

// Keeps one channel and drops the other two. A palette image stays at its depth with edited
// entries; a 24-bit image becomes an 8-bit one whose index is the channel's value.
int DibExtractColor(void** slot, int channel) {
  if (!slot || !*slot) return NoImage();
  if (channel < 1 || channel > 3) return Fail("channel " + std::to_string(channel) + " is not 1, 2 or 3");
  const int bits = DibHeader(*slot)->biBitCount;
  const int at = 3 - channel;
  if (IsPalette(bits)) {
    RGBQUAD* c = DibColors(*slot);
    for (uint16_t i = 0; i < DibColorCount(*slot); ++i) {
      // An entry is read as bytes so that the channel can be picked by offset; k stops at 2, which
      // spares the reserved byte.
      auto* e = reinterpret_cast<uint8_t*>(&c[i]);
      for (int k = 0; k < 3; ++k)
        if (k != at) e[k] = 0;
    }
    return 1;
  }
  if (bits != 24) return DepthNotTaken(bits, "1, 4, 8 and 24 bits");
  // The ramp puts k into the chosen channel alone, so the result shows in shades of that colour
  // and not in grey.
  return To8Bit(
      slot,
      [at](uint8_t b, uint8_t g, uint8_t r) {
        const uint8_t v[3] = {b, g, r};
        return v[at];
      },
      [at](uint8_t k) {
        RGBQUAD q{0, 0, 0, 0};
        reinterpret_cast<uint8_t*>(&q)[at] = k;
        return q;
      });
}

void DibBrightness(void* dib, int amount) {
  if (!dib || amount == 0) return;
  const int bits = DibHeader(dib)->biBitCount;
  // There is no return value, so other depths are left unchanged without a report.
  if (!IsPalette(bits) && bits != 24) return;
  uint8_t t[256];
  for (int i = 0; i < 256; ++i) {
    // Brightening scales: amount 51 gives a factor of 255 / 204 = 1.25, so 100 becomes 125. At 255
    // the factor is infinite: level 0 yields NaN, which TruncSafe makes 0, and the rest saturate
    // at 255. Darkening scales down in integers: -51 takes 100 to 100 - 20 = 80, and -255 makes
    // everything 0.
    if (amount > 0) t[i] = Clamp(i + TruncSafe((255.0 / (255 - amount) - 1) * i));
    else t[i] = Clamp(i + (int64_t{amount} * i) / 255);
  }
  ApplyTable(dib, IsPalette(bits), t);
}

void DibContrast(void* dib, int amount) {
  if (!dib || amount == 0) return;
  const int bits = DibHeader(dib)->biBitCount;
  if (!IsPalette(bits) && bits != 24) return;
  uint8_t t[256];
  // Levels move away from 128 for a positive amount and towards it for a negative one. With 51,
  // 228 becomes 248 and 28 becomes 8; with -255 every level ends at 128. The 64-bit product keeps
  // a large amount from overflowing.
  for (int i = 0; i < 256; ++i) t[i] = Clamp(i + (int64_t{amount} * (i - 128)) / 255);
  ApplyTable(dib, IsPalette(bits), t);
}

int DibGamma(void* dib, double x) {
  if (!dib) return NoImage();
  // An exponent this close to 1 would give the identity table, so it is reported as a failure and
  // the image is not touched.
  if (std::fabs(x - 1) < 1e-8) return Fail("an exponent of 1: nothing changes");
  const bool palette = DibColorCount(dib) != 0;
  if (!palette && DibHeader(dib)->biBitCount != 24)
    return DepthNotTaken(DibHeader(dib)->biBitCount, "24 bits and images with a colour table");
  // Chosen so that 255 maps to itself. For x = 2, c is 255 and level 128 becomes 16384 / 255 +
  // 0.5, truncated to 64.
  const double c = std::pow(255.0, x) / 255;
  uint8_t t[256];
  for (int i = 0; i < 256; ++i) t[i] = Clamp(TruncSafe(std::pow(static_cast<double>(i), x) / c + 0.5));
  ApplyTable(dib, palette, t);
  return 1;
}

int DibApplyCurves(void* dib, const int32_t tables[4][256]) {
  if (!dib) return NoImage();
  if (!tables) return Fail("no tables");
  const Rows r(dib);
  uint8_t t[4][256];
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 256; ++i) t[k][i] = static_cast<uint8_t>(tables[k][i] & 0xFF);
  // Table 0 applies to all channels, and 1, 2 and 3 to red, green and blue. This step runs after
  // table 0, so blue ends as t[3][t[0][b]]; swapping the two steps would change the result.
  auto perChannel = [&](uint8_t& b, uint8_t& g, uint8_t& rd) {
    b = t[3][b];
    g = t[2][g];
    rd = t[1][rd];
  };
  if (r.bits == 24) {
    ApplyTable(dib, false, t[0]);
    ForEachPixel24(dib, perChannel);
    return 1;
  }
  // At these depths only the common table 0 is used; the three channel tables have no effect.
  if (r.bits == 1 || r.bits == 4) {
    ApplyTable(dib, true, t[0]);
    return 1;
  }
  // 8 bits only with a full table; others are not taken.
  if (r.bits != 8 || DibColorCount(dib) != 256)
    return DepthNotTaken(r.bits, "1, 4, 8 bits with 256 colours and 24 bits");
  RGBQUAD* c = DibColors(dib);
  bool grey = true;
  // The table counts as grey only if all 256 entries have equal channels; one coloured entry sends
  // the whole table down the colour path.
  for (int k = 0; k < 256; ++k) grey = grey && c[k].rgbBlue == c[k].rgbGreen && c[k].rgbGreen == c[k].rgbRed;
  for (int k = 0; k < 256; ++k) {
    if (grey) {
      c[k] = RGBQUAD{t[0][k], t[0][k], t[0][k], 0};
    } else {
      c[k] = RGBQUAD{t[0][c[k].rgbBlue], t[0][c[k].rgbGreen], t[0][c[k].rgbRed], 0};
      perChannel(c[k].rgbBlue, c[k].rgbGreen, c[k].rgbRed);
    }
  }
  return 1;
}

namespace {

// Hue shifted by s and reduced to 0 <= h < 360.
double ShiftHue(double h, double s) {
  // fmod keeps the sign of its first argument, so a negative sum needs the turn added below.
  double v = std::fmod(h + s, 360.0);
  if (v < 0) v += 360;
  // A tiny negative v, such as -1e-20, rounds to exactly 360 when 360 is added; this brings it
  // back to 0.
  if (v >= 360) v -= 360;
  return v;
}

double Unit(double v) { return std::clamp(v, 0.0, 1.0); }

// i / 255.0 for every sample value.
struct UnitTable {
  double v[256];
  UnitTable() {
    for (int i = 0; i < 256; ++i) v[i] = i / 255.0;
  }
};

// Recent colours and what an adjustment made of them, direct-mapped by a hash of the colour.
class ColourCache {
 public:
  // 2^18 slots of 8 bytes, 2 MB, are filled for each cache, so it belongs outside the pixel loop.
  ColourCache() : slots_(kSize, kEmpty) {}
  // Replaces the colour by its cached result; false when it is not cached.
  bool Find(uint8_t& b, uint8_t& g, uint8_t& r) const {
    const uint32_t key = Key(b, g, r);
    const uint64_t e = slots_[Slot(key)];
    // The upper half holds the full source colour, so two colours that hash to one slot are told
    // apart and a collision is only a miss.
    if (static_cast<uint32_t>(e >> 32) != key) return false;
    b = static_cast<uint8_t>(e);
    g = static_cast<uint8_t>(e >> 8);
    r = static_cast<uint8_t>(e >> 16);
    return true;
  }
  void Put(uint8_t b0, uint8_t g0, uint8_t r0, uint8_t b, uint8_t g, uint8_t r) {
    const uint32_t key = Key(b0, g0, r0);
    // The source colour goes in the upper 32 bits, the result in the lower 24. A colour already in
    // the slot is overwritten, which costs a recomputation later but cannot give a wrong result.
    slots_[Slot(key)] = uint64_t{key} << 32 | uint32_t{r} << 16 | uint32_t{g} << 8 | b;
  }

 private:
  static constexpr size_t kBits = 18;
  static constexpr size_t kSize = size_t{1} << kBits;
  // A key has at most 24 bits, so the upper half of an empty slot, 0xFFFFFFFF, matches none.
  static constexpr uint64_t kEmpty = ~uint64_t{0};  // its key half is no colour
  static uint32_t Key(uint8_t b, uint8_t g, uint8_t r) { return uint32_t{r} << 16 | uint32_t{g} << 8 | b; }
  // The product wraps at 32 bits and its top 18 bits pick the slot, which spreads neighbouring
  // colours and keeps the index below kSize.
  static size_t Slot(uint32_t key) { return (key * 2654435761u) >> (32 - kBits); }
  std::vector<uint64_t> slots_;
};

}  // namespace

int DibAdjustColor(void* dib, int mode, double c1, double c2, double c3) {
  if (!dib) return NoImage();
  if (mode < kAdjustRgb || mode > kAdjustHls) return Fail("colour model " + std::to_string(mode) + " is not 0..3");
  if (DibColorCount(dib) == 0 && DibHeader(dib)->biBitCount != 24)
    return DepthNotTaken(DibHeader(dib)->biBitCount, "24 bits and images with a colour table");
  // No change asked for counts as success here, unlike in DibGamma and DibAdjustHms, which report
  // it as a failure.
  if (c1 == 0 && c2 == 0 && c3 == 0) return 1;
  const int64_t t1 = TruncSafe(c1), t2 = TruncSafe(c2), t3 = TruncSafe(c3);
  // Turns a negative hue shift into the equal positive one, -30 into 330. Only one turn is added,
  // so the kernel below still has to test the range.
  const double shift = c1 < 0 ? c1 + 360 : c1;
  if (mode == kAdjustRgb || mode == kAdjustCmyk) {
    // More cyan, magenta or yellow means less red, green or blue, hence the opposite sign: c1 = 20
    // takes red 100 to 120 in RGB and to 80 in CMYK.
    const int sign = mode == kAdjustRgb ? 1 : -1;
    uint8_t tr[256], tg[256], tb[256];
    for (int i = 0; i < 256; ++i) {
      tr[i] = Clamp(i + sign * t1);
      tg[i] = Clamp(i + sign * t2);
      tb[i] = Clamp(i + sign * t3);
    }
    return ForEachColourByCount(dib, [&](uint8_t& b, uint8_t& g, uint8_t& r) {
      r = tr[r];
      g = tg[g];
      b = tb[b];
    });
  }
  // The pixels by the vector kernel, where the parameters keep hue + shift within one turn each way.
  if (mode == kAdjustHls && DibColorCount(dib) == 0 && std::isfinite(c2) && std::isfinite(c3) && shift >= 0 && shift < 360) {
    // Built on the first call and only read afterwards, so later calls share it and the pointer
    // passed to the kernel stays valid.
    static const UnitTable unit;
    const rows::HlsShift a{shift, 1 + c2 / 100, 1 + c3 / 100, c3 / 100, c3 < 0, unit.v};
    const rows::Kernels& k = rows::Active();
    const Rows px(dib);
    for (int y = 0; y < px.height; ++y) k.hlsShift(px.row(y), static_cast<size_t>(px.width), a);
    return 1;
  }
  // The hue-based models cost a conversion each way per colour; pixels of one colour take it from a cache.
  ColourCache cache;
  // The cache lives for this call only, because its results hold for one mode and one set of
  // amounts.
  if (mode == kAdjustHsi) {
    return ForEachColourByCount(dib, [&](uint8_t& b, uint8_t& g, uint8_t& r) {
      if (cache.Find(b, g, r)) return;
      // The originals are saved first: the conversion overwrites b, g and r, and Put needs the old
      // colour as its key.
      const uint8_t b0 = b, g0 = g, r0 = r;
      double h, s, i;
      RgbToHsi(r, g, b, h, s, i);
      h = ShiftHue(h, shift);
      // A negative amount scales and a positive one adds: -50 takes 0.8 to 0.4, +50 takes 0.3 to
      // 0.8. Scaling leaves a grey grey, while adding gives it saturation.
      s = Unit(c2 < 0 ? s * (1 + c2 / 100) : s + c2 / 100);
      i = Unit(i + c3 / 100);
      // Without saturation the hue has no meaning, so the grey is set directly, rounded: i = 0.5
      // gives 128.
      if (s == 0) {
        const double v = i * 255 + 0.5;
        r = g = b = static_cast<uint8_t>(std::min(255, static_cast<int>(v)));
      } else {
        HsiToRgb(h, s, i, r, g, b);
      }
      cache.Put(b0, g0, r0, b, g, r);
    });
  }
  // Reached in the HLS mode for images with a colour table and for amounts the kernel's condition
  // turned away. It passes the raw amounts, not the normalised shift.
  return ForEachColourByCount(dib, [&](uint8_t& b, uint8_t& g, uint8_t& r) {
    if (cache.Find(b, g, r)) return;
    const uint8_t b0 = b, g0 = g, r0 = r;
    ref::AdjustHlsColour(b, g, r, c1, c2, c3);
    cache.Put(b0, g0, r0, b, g, r);
  });
}

void DibAdjustHighlights(void* dib, int amount) {
  if (!dib || amount == 0) return;
  // The result is dropped, so an image with neither a colour table nor 24-bit pixels stays as it
  // is. The callback gets blue first, but the pixel function takes red first.
  ForEachColourByCount(dib, [&](uint8_t& b, uint8_t& g, uint8_t& r) { ShiftBrightPixel(amount, r, g, b); });
}

void DibAdjustShadows(void* dib, int amount) {
  if (!dib || amount == 0) return;
  ForEachColourByCount(dib, [&](uint8_t& b, uint8_t& g, uint8_t& r) { ShiftDarkPixel(amount, r, g, b); });
}

int DibAdjustHms(void* dib, int highlight, int midtone, int shadow) {
  if (!dib) return NoImage();
  if (highlight == 0 && midtone == 0 && shadow == 0) return Fail("all three amounts are 0: nothing changes");
  if (DibColorCount(dib) == 0 && DibHeader(dib)->biBitCount != 24)
    return DepthNotTaken(DibHeader(dib)->biBitCount, "24 bits and images with a colour table");
  // The steps run one after another, each on the previous one's output, so their order affects the
  // result. A zero amount returns at once inside its step.
  DibAdjustHighlights(dib, highlight);
  // The midtone amount: a second shadow step.
  DibAdjustShadows(dib, midtone);
  DibAdjustShadows(dib, shadow);
  return 1;
}

namespace {

struct Histograms {
  // Zeroed by the initialiser, which Count relies on because it only adds.
  int64_t h[3][256] = {};  // blue, green, red
  // How many colours were counted, which is also the sum of each channel's 256 counts; clip
  // fractions are taken of it.
  int64_t n = 0;
};

// Counts of blue, green and red: of the table entries (each once) or of the pixels (palette pixels through
// their entry).
bool Count(const void* dib, bool entries, Histograms& out) {
  // Rows wants a non-const pointer; the image is only read here.
  const Rows r(const_cast<void*>(dib));
  if (IsPalette(r.bits) && entries) {
    const RGBQUAD* c = DibColors(dib);
    const uint16_t n = DibColorCount(dib);
    for (uint16_t i = 0; i < n; ++i) {
      ++out.h[0][c[i].rgbBlue];
      ++out.h[1][c[i].rgbGreen];
      ++out.h[2][c[i].rgbRed];
    }
    out.n = n;
    return true;
  }
  if (IsPalette(r.bits)) {
    const std::array<RGBQUAD, 256> t = PaddedTable(dib);
    // Pixels are counted by index first and the totals then spread over the entries' channels,
    // which saves a table lookup per pixel. Entries may share a level, hence the += below.
    int64_t perIndex[256] = {};
    for (int y = 0; y < r.height; ++y)
      for (int x = 0; x < r.width; ++x) ++perIndex[IndexAt(r.row(y), x, r.bits)];
    for (int i = 0; i < 256; ++i) {
      out.h[0][t[static_cast<size_t>(i)].rgbBlue] += perIndex[i];
      out.h[1][t[static_cast<size_t>(i)].rgbGreen] += perIndex[i];
      out.h[2][t[static_cast<size_t>(i)].rgbRed] += perIndex[i];
    }
  } else if (r.bits == 24) {
    for (int y = 0; y < r.height; ++y) {
      const uint8_t* p = r.row(y);
      for (int x = 0; x < r.width; ++x, p += 3) {
        ++out.h[0][p[0]];
        ++out.h[1][p[1]];
        ++out.h[2][p[2]];
      }
    }
  } else {
    // Callers in this file check the depth first and so ignore this result.
    return false;
  }
  out.n = int64_t{r.width} * r.height;
  return true;
}

// A count from a fraction of n, truncated.
int64_t ClipCount(int64_t n, double fraction) {
  const double v = static_cast<double>(n) * fraction;
  if (!(v == v)) return 0;
  // The bound stays within int64_t, so the conversion is defined even for an infinite fraction.
  return static_cast<int64_t>(std::clamp(v, -1e18, 1e18));
}

// Smallest k with C[k] > lowCount (0 if none), largest k with C[k] <= highCount (< when strict; 255 if none).
void ClipLevels(const int64_t h[256], int64_t lowCount, int64_t highCount, bool strict, int& lo, int& hi) {
  int64_t c = 0;
  lo = 0;
  hi = 255;
  bool haveLo = false;
  // Stays -1 if even level 0 exceeds highCount; hi then keeps its default of 255.
  int lastHi = -1;
  for (int k = 0; k < 256; ++k) {
    c += h[k];
    if (!haveLo && c > lowCount) {
      lo = k;
      haveLo = true;
    }
    // With 10 pixels at level 50, 80 at 100 and 10 at 200, a highCount of 95 gives hi = 199, the
    // last level before the sum reaches 100. A highCount of 100 gives 255, but 199 when strict,
    // since the full sum is no longer below it.
    if (strict ? c < highCount : c <= highCount) lastHi = k;
  }
  if (lastHi >= 0) hi = lastHi;
}

// The stretch table; a range of one level is stretched as if hi were one above.
void StretchTable(int lo, int hi, uint8_t t[256]) {
  if (hi == lo) ++hi;
  // For lo = 50 and hi = 200, level 100 becomes 50 * 255 / 150 = 85. If hi is below lo, each v
  // meets one of the first two tests, so the division is not reached and the table is a plain cut
  // at lo.
  for (int v = 0; v < 256; ++v) t[v] = v < lo ? 0 : v > hi ? 255 : Clamp((v - lo) * 255 / (hi - lo));
}

}  // namespace

int DibStretchRange(void* dib, int& low, int& high) {
  if (!dib) return NoImage();
  const int bits = DibHeader(dib)->biBitCount;
  if (!IsPalette(bits) && bits != 24) return DepthNotTaken(bits, "1, 4, 8 and 24 bits");
  // StretchTable would widen its own copies anyway; doing it here lets the caller see the range
  // that was used.
  if (high == low) ++high;
  uint8_t t[256];
  StretchTable(low, high, t);
  ApplyTable(dib, IsPalette(bits), t);
  return 1;
}

int DibAutoLevel(void* dib, double lowFraction, double highFraction) {
  if (!dib) return NoImage();
  const int bits = DibHeader(dib)->biBitCount;
  if (!IsPalette(bits) && bits != 24) return DepthNotTaken(bits, "1, 4, 8 and 24 bits");
  Histograms hs;
  // For a palette image each table entry counts once, however many pixels use it, so the clip
  // fractions refer to entries.
  Count(dib, true, hs);
  uint8_t t[3][256];
  for (int ch = 0; ch < 3; ++ch) {
    int lo, hi;
    // Each channel gets its own range and table, so a colour cast can shift; DibAutoContrast uses
    // one table for all three.
    ClipLevels(hs.h[ch], ClipCount(hs.n, lowFraction), ClipCount(hs.n, highFraction), false, lo, hi);
    StretchTable(lo, hi, t[ch]);
  }
  auto apply = [&](uint8_t& b, uint8_t& g, uint8_t& r) {
    b = t[0][b];
    g = t[1][g];
    r = t[2][r];
  };
  if (IsPalette(bits)) ForEachEntry(dib, apply);
  else ForEachPixel24(dib, apply);
  return 1;
}

int DibAutoContrast(void* dib, double lowFraction, double highFraction) {
  if (!dib) return NoImage();
  const Rows r(dib);
  if (!IsPalette(r.bits) && r.bits != 24) return DepthNotTaken(r.bits, "1, 4, 8 and 24 bits");
  Histograms hs;
  // Here palette images are counted by their pixels, so an entry no pixel uses has no weight.
  Count(dib, false, hs);
  int lo = 255, hi = 0;
  for (int ch = 0; ch < 3; ++ch) {
    int l, h;
    ClipLevels(hs.h[ch], ClipCount(hs.n, lowFraction), ClipCount(hs.n, highFraction), IsPalette(r.bits), l, h);
    // The common range runs from the lowest low to the highest high, so no channel is clipped
    // harder than its own limits ask.
    lo = std::min(lo, l);
    hi = std::max(hi, h);
  }
  // This leaves before anything is written, so the image is intact on failure.
  if (lo == hi) return Fail("the levels coincide: nothing to stretch");
  uint8_t t[256];
  StretchTable(lo, hi, t);
  if (r.bits == 24) {
    ApplyTable(dib, false, t);
    return 1;
  }
  // The table stays; each index takes the entry nearest to its stretched colour.
  const std::optional<Palette> palette = DibCreatePalette(dib);
  if (!palette) return Fail("the colour table gives no palette");
  const NearestIndex nearest(*palette);
  // Padded to 256 entries, so the map below is filled for any index a pixel can hold.
  const std::array<RGBQUAD, 256> table = PaddedTable(dib);
  uint8_t to[256];
  for (int i = 0; i < 256; ++i) {
    const RGBQUAD& c = table[static_cast<size_t>(i)];
    to[i] = static_cast<uint8_t>(nearest.Find(t[c.rgbRed], t[c.rgbGreen], t[c.rgbBlue]));
  }
  for (int y = 0; y < r.height; ++y) {
    uint8_t* row = r.row(y);
    // The index is read before the same position is written, and neighbouring pixels that share a
    // byte are handled in turn, so remapping in place works.
    for (int x = 0; x < r.width; ++x) SetIndexAt(row, x, r.bits, to[IndexAt(row, x, r.bits)]);
  }
  return 1;
}

int DibAutoRange(void* dib, int& low, int& high) {
  if (!dib) return NoImage();
  const int bits = DibHeader(dib)->biBitCount;
  if (!IsPalette(bits) && bits != 24) return DepthNotTaken(bits, "1, 4, 8 and 24 bits");
  Histograms hs;
  Count(dib, true, hs);
  int lo = 255, hi = 255;
  for (int ch = 0; ch < 3; ++ch) {
    int l, h;
    ClipLevels(hs.h[ch], ClipCount(hs.n, 0.5 / 100), ClipCount(hs.n, 99.5 / 100), false, l, h);
    lo = std::min(lo, l);
    hi = std::min(hi, h);
  }
  // A range of one level is stretched as the manual range stretches it.
  if (hi == lo) ++hi;
  uint8_t t[256];
  StretchTable(lo, hi, t);
  ApplyTable(dib, IsPalette(bits), t);
  // Written only on success, after the widening above, so the caller gets the range that was
  // applied.
  low = lo;
  high = hi;
  return 1;
}

namespace {

float MonoLuminance(const RGBQUAD& c) { return 0.3f * c.rgbRed + 0.59f * c.rgbGreen + 0.11f * c.rgbBlue; }

// tieFrom settles a luminance equal to the threshold. At threshold 128 a tie is white for 1-bit
// images, which pass 128, and black for the other depths, which pass 129.
bool White(float l, int t, int tieFrom) {
  const auto ft = static_cast<float>(t);
  if (l > ft) return true;
  if (l < ft) return false;
  return t >= tieFrom;
}

}  // namespace

int DibThresholdToMono(void** slot, int threshold) {
  if (!slot || !*slot) return NoImage();
  const Rows s(*slot);
  if (s.bits != 1 && s.bits != 4 && s.bits != 8 && s.bits != 24) return DepthNotTaken(s.bits, "1, 4, 8 and 24 bits");
  BITMAPINFOHEADER h;
  std::memcpy(&h, *slot, sizeof h);
  // Depth and colour count are set before the stride is computed from this header. Two entries
  // make the 8 bytes of table allocated below.
  h.biBitCount = 1;
  h.biClrUsed = 2;
  const size_t pixels = static_cast<size_t>(DibStride(&h)) * static_cast<size_t>(s.height);
  Block b(static_cast<uint8_t*>(std::calloc(1, 40 + 8 + pixels)));
  if (!b) return NoMemory();
  std::memcpy(b.get(), &h, sizeof h);
  RGBQUAD* table = DibColors(b.get());
  table[0] = RGBQUAD{0, 0, 0, 0};
  table[1] = RGBQUAD{255, 255, 255, 0};
  const Rows d(b.get());
  const std::array<RGBQUAD, 256> src = PaddedTable(*slot);
  if (s.bits == 1) {
    // The entries themselves become black or white; the bits stay.
    for (int i = 0; i < 2; ++i) table[i] = White(MonoLuminance(src[static_cast<size_t>(i)]), threshold, 128)
                                              ? RGBQUAD{255, 255, 255, 0}
                                              : RGBQUAD{0, 0, 0, 0};
    // Both images have 1 bit per pixel and the same width, so their strides match and whole rows
    // can be copied.
    for (int y = 0; y < s.height; ++y) std::memcpy(d.row(y), s.row(y), d.stride);
  } else {
    bool indexWhite[256];
    // Settles each index once, so palette pixels need only a lookup; 24-bit pixels are judged one
    // by one.
    for (int i = 0; i < 256; ++i) indexWhite[i] = White(MonoLuminance(src[static_cast<size_t>(i)]), threshold, 129);
    for (int y = 0; y < s.height; ++y) {
      const uint8_t* in = s.row(y);
      uint8_t* out = d.row(y);
      for (int x = 0; x < s.width; ++x) {
        bool white;
        if (s.bits == 24) white = White(MonoLuminance(RGBQUAD{in[3 * x], in[3 * x + 1], in[3 * x + 2], 0}), threshold, 129);
        else white = indexWhite[IndexAt(in, x, s.bits)];
        // The leftmost pixel is the top bit: x = 10 sets 0x20 in byte 1. Only white is written,
        // since calloc already made the rest index 0, black.
        if (white) out[x >> 3] = static_cast<uint8_t>(out[x >> 3] | (0x80 >> (x & 7)));
      }
    }
  }
  std::free(*slot);
  *slot = b.release();
  return 1;
}

int DibHistogram(const void* dib, int32_t counts[256], int channel) {
  if (!dib) return NoImage();
  if (!counts) return Fail("nowhere to put the counts");
  // Cleared before the depth and channel checks, so those failures leave zeros and not old counts.
  std::fill(counts, counts + 256, 0);
  const Rows r(const_cast<void*>(dib));
  if (!IsPalette(r.bits) && r.bits != 24) return DepthNotTaken(r.bits, "1, 4, 8 and 24 bits");
  if (channel < 1 || channel > 4) return Fail("channel " + std::to_string(channel) + " is not 1..4");
  // Channel 4 is the grey level with the weights DibToGrey uses, truncated the same way, so it
  // matches the histogram of the converted image.
  auto level = [channel](uint8_t b, uint8_t g, uint8_t rd) {
    switch (channel) {
      case 1: return static_cast<int>(rd);
      case 2: return static_cast<int>(g);
      case 3: return static_cast<int>(b);
      default: return (11 * b + 59 * g + 30 * rd) / 100;
    }
  };
  const std::array<RGBQUAD, 256> t = PaddedTable(dib);
  for (int y = 0; y < r.height; ++y) {
    const uint8_t* p = r.row(y);
    for (int x = 0; x < r.width; ++x) {
      if (r.bits == 24) {
        ++counts[level(p[3 * x], p[3 * x + 1], p[3 * x + 2])];
      } else {
        const RGBQUAD& c = t[static_cast<size_t>(IndexAt(p, x, r.bits))];
        ++counts[level(c.rgbBlue, c.rgbGreen, c.rgbRed)];
      }
    }
  }
  return 1;
}

int DibMedianLevel(const void* dib) {
  if (!dib) return NoImage();
  const Rows r(const_cast<void*>(dib));
  if (!IsPalette(r.bits) && r.bits != 24) return DepthNotTaken(r.bits, "1, 4, 8 and 24 bits");
  int64_t hist[256] = {};
  const std::array<RGBQUAD, 256> t = PaddedTable(dib);
  for (int y = 0; y < r.height; ++y) {
    const uint8_t* p = r.row(y);
    for (int x = 0; x < r.width; ++x) {
      const RGBQUAD c = r.bits == 24 ? RGBQUAD{p[3 * x], p[3 * x + 1], p[3 * x + 2], 0}
                                     : t[static_cast<size_t>(IndexAt(p, x, r.bits))];
      // The luminance is truncated, not rounded, to pick its level.
      ++hist[static_cast<int>(MonoLuminance(c))];
    }
  }
  int64_t c[256];
  int64_t sum = 0;
  // c[k] becomes the number of pixels at level k or below.
  for (int k = 0; k < 256; ++k) c[k] = sum += hist[k];
  const int64_t half = (int64_t{r.width} * r.height) / 2;
  // Starting at 1 keeps c[j - 1] valid, and stopping at 255 bounds the search. Of the two levels
  // around the half count the nearer wins: with half = 50, c[99] = 40 and c[100] = 70, the
  // distances are 10 and 20, so 99 is returned. A tie goes to j.
  int j = 1;
  while (j < 255 && c[j] <= half) ++j;
  if (r.bits == 24) return std::llabs(half - c[j - 1]) < std::llabs(c[j] - half) ? j - 1 : j;
  return half - c[j - 1] < c[j] - half ? j - 1 : j;
}

void HslColor::Compute() {
  // Red is the lowest byte, the order of a COLORREF and the reverse of an RGBQUAD.
  const int r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const float d = static_cast<float>(mx - mn);
  lightness = static_cast<float>(mx + mn) / 510.0f;
  // A grey has no hue, and d = 0 would be a divisor below.
  if (mx == mn) {
    hue = 0;
    saturation = 0;
  } else {
    // Colour (200, 100, 50) has a sum of 250, so lightness is 0.49 and saturation 150 / 250 = 0.6.
    // Its hue is 60 * (6 + 50 / 150) = 380, reduced to 20.
    saturation = lightness <= 0.5f ? d / static_cast<float>(mx + mn) : d / static_cast<float>(510 - (mx + mn));
    // The 6 keeps hues just below red positive. If two channels share the maximum, the later line
    // wins, but both give the same hue after reduction: red and green equal give 420 and 60.
    if (r == mx) hue = 60.0f * (6.0f + static_cast<float>(g - b) / d);
    if (g == mx) hue = 60.0f * (2.0f + static_cast<float>(b - r) / d);
    if (b == mx) hue = 60.0f * (4.0f + static_cast<float>(r - g) / d);
    // Exactly 360 is left alone, so pure red has hue 360 while greys have 0.
    if (hue > 360.0f) hue -= 360.0f;
  }
  computed = true;
}

int HslChannelValue(float m1, float m2, float h) {
  // Corrects by a single turn, so h has to lie within one turn of 0..360.
  if (h > 360) h -= 360;
  else if (h < 0) h += 360;
  float v;
  // The channel climbs from m1 to m2 over 60 degrees, holds for 120, falls back over 60 and rests
  // at m1. With m1 = 0.2 and m2 = 0.8, h = 30 gives 0.5, returned as 127.
  if (h < 60) v = m1 + (m2 - m1) * h / 60;
  else if (h < 180) v = m2;
  else if (h < 240) v = m1 + (m2 - m1) * (240 - h) / 60;
  else v = m1;
  // The clamp only keeps the conversion to int defined; the result can lie outside 0..255 if m1 or
  // m2 lies outside 0..1.
  return static_cast<int>(std::clamp(v * 255, -1e9f, 1e9f));
}
