// Morphology: flat erosion and dilation over point lists, opening and closing, the weighted gradient, the
// binarisation, the distance map and the thinning, behind the morphology page's dispatcher.
#include <algorithm>
#include <cstring>

#include "imageops/border.h"
#include "imageops/dib_rows.h"
#include "imageops/engine.h"
#include "imageops/fast.h"

using namespace imageops;

namespace {

const char16_t* const kElements[] = {u"Square 2x2", u"Row 3x1",    u"Colomn 1x3",  u"Cross 3x3",
                                     u"Circle 5x5", u"Circle 7x7", u"Circle 11x11"};
const char16_t* const kTopHats[] = {u"tophat 3x3", u"tophat 5x5", u"tophat 7x7"};
const char16_t* const kWells[] = {u"well 3x3", u"well 5x5", u"well 7x7"};
const char16_t* const kGradients[] = {u"Square 3x3", u"Square 5x5", u"Square 7x7"};

bool Grey8(void* dib) { return dib && DibHeader(dib)->biBitCount == 8; }

// 0 with the reason an 8-bit operation refuses the image.
int NotGrey8(void* dib) { return dib ? DepthNotTaken(DibHeader(dib)->biBitCount, "8 bits") : NoImage(); }

// The points brought within the image, for kReplicate: a point beyond it reads its edge, as the point at
// the edge does.
std::vector<KernelPoint> Within(const KernelPoint* p, int count, int w, int h) {
  std::vector<KernelPoint> v(p, p + count);
  for (KernelPoint& k : v) {
    k.dx = std::clamp(k.dx, -(w - 1), w - 1);
    k.dy = std::clamp(k.dy, -(h - 1), h - 1);
  }
  return v;
}

// How far points read at (x + sign dx, y + sign dy) reach, at most past the image.
Reach ReachOf(const KernelPoint* p, int count, int sign, int w, int h) {
  int64_t left = 0, right = 0, down = 0, up = 0;
  for (int i = 0; i < count; ++i) {
    const int64_t dx = int64_t{sign} * p[i].dx, dy = int64_t{sign} * p[i].dy;
    left = std::max(left, -dx);
    right = std::max(right, dx);
    down = std::max(down, -dy);
    up = std::max(up, dy);
  }
  auto cap = [](int64_t v, int limit) { return static_cast<int>(std::min<int64_t>(v, limit)); };
  return {cap(left, w), cap(right, w), cap(down, h), cap(up, h)};
}

// A morphological operation over points, written with kInside, in the wanted border mode.
template <typename Op>
int MorphWithBorder(void* dib, const KernelPoint* points, int count, int sign, int passes, Border border, Op op) {
  if (!dib || !points || count <= 0) return op(dib, points, passes);
  const Rows r(dib);
  std::vector<KernelPoint> within;
  if (border == Border::kReplicate) within = Within(points, count, r.width, r.height);
  const KernelPoint* used = within.empty() ? points : within.data();
  return WithBorder(dib, ReachOf(used, count, sign, r.width, r.height), Border::kInside, border, passes,
                    [&](void* d, int n, bool) { return op(d, used, n); });
}

// The weighted dilation (reflected points, maximum of sample + w) or erosion (points as given, minimum of
// sample - w), both modulo 256, w the low byte of the weight. Samples are the pixel bytes when the table
// has 256 entries, else the red of the pixel's entry, and the output the index of the nearest grey.
int MorphWeighted(void* dib, const KernelPoint* points, const int32_t* weights, int count, bool dilate) {
  if (!Grey8(dib)) return NotGrey8(dib);
  if (!points || !weights || count <= 0) return Fail("no points");
  const Rows r(dib);
  Block scratch = ScratchCopy(dib);
  if (!scratch) return NoMemory();
  const Rows s(scratch.get());
  const bool direct = DibColorCount(dib) == 256;
  const std::array<RGBQUAD, 256> table = PaddedTable(dib);
  std::optional<NearestIndex> nearest;
  uint8_t greyIndex[256];
  if (!direct) {
    const std::optional<Palette> palette = DibCreatePalette(dib);
    if (!palette) return Fail("the colour table gives no palette");
    nearest.emplace(*palette);
    for (int v = 0; v < 256; ++v) {
      const auto g = static_cast<uint8_t>(v);
      greyIndex[v] = static_cast<uint8_t>(nearest->Find(g, g, g));
    }
  }
  const int sign = dilate ? -1 : 1;
  for (int y = 0; y < r.height; ++y) {
    uint8_t* out = r.row(y);
    for (int x = 0; x < r.width; ++x) {
      bool any = false;
      int best = 0;
      for (int i = 0; i < count; ++i) {
        const int64_t sx = int64_t{x} + sign * int64_t{points[i].dx}, sy = int64_t{y} + sign * int64_t{points[i].dy};
        if (sx < 0 || sx >= r.width || sy < 0 || sy >= r.height) continue;
        const uint8_t px = s.row(static_cast<int>(sy))[sx];
        const int sample = direct ? px : table[px].rgbRed;
        const uint8_t w = static_cast<uint8_t>(weights[i] & 0xFF);
        const int v = static_cast<uint8_t>(dilate ? sample + w : sample - w);
        if (!any || (dilate ? v > best : v < best)) best = v;
        any = true;
      }
      // A pixel none of whose positions lies inside keeps its value.
      if (any) out[x] = direct ? static_cast<uint8_t>(best) : greyIndex[best];
    }
  }
  return 1;
}


int MorphFlat(void* dib, const KernelPoint* points, int count, int passes, bool dilate, int bpp, Border border) {
  return MorphWithBorder(dib, points, count, 1, passes, border, [&](void* d, const KernelPoint* p, int n) {
    return fast::DibMorphFlat(d, p, count, n, dilate, bpp);
  });
}

}  // namespace

int DibErodeGrey(void* dib, const KernelPoint* points, int count, int passes, Border border) {
  return MorphFlat(dib, points, count, passes, false, 1, border);
}
int DibDilateGrey(void* dib, const KernelPoint* points, int count, int passes, Border border) {
  return MorphFlat(dib, points, count, passes, true, 1, border);
}
int DibErodeColor(void* dib, const KernelPoint* points, int count, int passes, Border border) {
  return MorphFlat(dib, points, count, passes, false, 3, border);
}
int DibDilateColor(void* dib, const KernelPoint* points, int count, int passes, Border border) {
  return MorphFlat(dib, points, count, passes, true, 3, border);
}

namespace {

// Opening (erode, dilate) or closing (dilate, erode) done on a copy, so that a failure of the second step
// leaves the image as it was.
int OpenClose(void* dib, const KERNAL* kernel, int passes, bool open, int bpp, Border border) {
  if (!dib) return NoImage();
  if (!kernel || !KernelIsValid(*kernel)) return Fail("the kernel is not valid");
  PackedDib work = PackedDib::CopyOf(dib);
  if (!work) return NoMemory();
  const KernelPoint* p = kernel->points.data();
  if (!MorphFlat(work.get(), p, kernel->count, passes, !open, bpp, border)) return 0;
  if (!MorphFlat(work.get(), p, kernel->count, passes, open, bpp, border)) return 0;
  std::memcpy(DibBits(dib), work.bits(), Rows(dib).bytes());
  return 1;
}

}  // namespace

int DibOpenGrey(void* dib, const KERNAL* kernel, int passes, Border border) {
  return OpenClose(dib, kernel, passes, true, 1, border);
}
int DibCloseGrey(void* dib, const KERNAL* kernel, int passes, Border border) {
  return OpenClose(dib, kernel, passes, false, 1, border);
}
int DibOpenColor(void* dib, const KERNAL* kernel, int passes, Border border) {
  return OpenClose(dib, kernel, passes, true, 3, border);
}
int DibCloseColor(void* dib, const KERNAL* kernel, int passes, Border border) {
  return OpenClose(dib, kernel, passes, false, 3, border);
}

// The weighted dilation reads its points reflected.
int DibDilateWeighted(void* dib, const KernelPoint* points, const int32_t* weights, int count, Border border) {
  return MorphWithBorder(dib, points, count, -1, 1, border, [&](void* d, const KernelPoint* p, int) {
    return MorphWeighted(d, p, weights, count, true);
  });
}
int DibErodeWeighted(void* dib, const KernelPoint* points, const int32_t* weights, int count, Border border) {
  return MorphWithBorder(dib, points, count, 1, 1, border, [&](void* d, const KernelPoint* p, int) {
    return MorphWeighted(d, p, weights, count, false);
  });
}

int DibSubtractClamped(void* dib, const void* other) {
  if (!Grey8(dib)) return NotGrey8(dib);
  if (!Grey8(const_cast<void*>(other))) return NotGrey8(const_cast<void*>(other));
  const Rows a(dib), b(const_cast<void*>(other));
  if (a.width != b.width || a.height != b.height) return Fail("the two images differ in size");
  for (int y = 0; y < a.height; ++y) {
    uint8_t* pa = a.row(y);
    const uint8_t* pb = b.row(y);
    for (int x = 0; x < a.width; ++x) pa[x] = static_cast<uint8_t>(pa[x] > pb[x] ? pa[x] - pb[x] : 0);
  }
  return 1;
}

int DibMorphGradient(void* dib, const KERNAL* kernel, Border border) {
  if (!Grey8(dib)) return NotGrey8(dib);
  if (!kernel || !KernelIsValid(*kernel)) return Fail("the kernel is not valid");
  // Both halves on copies: the image changes only when all three steps succeeded.
  PackedDib dilated = PackedDib::CopyOf(dib), eroded = PackedDib::CopyOf(dib);
  if (!dilated || !eroded) return NoMemory();
  const KernelPoint* p = kernel->points.data();
  const int32_t* w = kernel->weights.data();
  if (!DibDilateWeighted(dilated.get(), p, w, kernel->count, border) ||
      !DibErodeWeighted(eroded.get(), p, w, kernel->count, border) || !DibSubtractClamped(dilated.get(), eroded.get()))
    return 0;
  std::memcpy(DibBits(dib), dilated.bits(), Rows(dib).bytes());
  return 1;
}

int DibBinarize(void* dib, int threshold) { return fast::DibBinarize(dib, threshold); }
int DibDistance(void* dib, int threshold) { return fast::DibDistance(dib, threshold); }
int DibThin(void* dib, int threshold) { return fast::DibThin(dib, threshold); }

int DibInvertBytes(void* dib) {
  if (!Grey8(dib)) return NotGrey8(dib);
  const Rows r(dib);
  for (int y = 0; y < r.height; ++y) {
    uint8_t* p = r.row(y);
    for (int x = 0; x < r.width; ++x) p[x] = static_cast<uint8_t>(255 - p[x]);
  }
  return 1;
}

int DibMorphology(void* dib, int bitCount, int passes, int strength, int element, int size, int filter,
                  int threshold) {
  if (!dib) return NoImage();
  if (element < 0 || element > 6) return Fail("element " + std::to_string(element) + " is not one of 0..6");
  if (size < 0 || size > 2) return Fail("size " + std::to_string(size) + " is not one of 0..2");
  if (filter < 0 || filter > 9) return Fail("filter " + std::to_string(filter) + " is not one of 0..9");
  if (bitCount != 8 && bitCount != 24) return DepthNotTaken(bitCount, "8 and 24 bits");
  const bool grey = bitCount == 8;
  const KERNAL* e = BuiltinKernelNamed(kElements[element]);
  const int bpp = grey ? 1 : 3;
  if (filter >= 6 && filter <= 8 && !grey) return DepthNotTaken(bitCount, "8 bits for this filter");
  switch (filter) {
    case 0: return MorphFlat(dib, e->points.data(), e->count, passes, false, bpp, Border::kInside);
    case 1: return MorphFlat(dib, e->points.data(), e->count, passes, true, bpp, Border::kInside);
    case 2: return OpenClose(dib, e, passes, true, bpp, Border::kInside);
    case 3: return OpenClose(dib, e, passes, false, bpp, Border::kInside);
    case 4: return DibConvolve(dib, BuiltinKernelNamed(kTopHats[size]), passes, strength);
    case 5: return DibConvolve(dib, BuiltinKernelNamed(kWells[size]), passes, strength);
    case 6: return DibMorphGradient(dib, BuiltinKernelNamed(kGradients[size]));
    case 7: return DibDistance(dib, threshold);
    case 8: return DibThin(dib, threshold);
    default: return Fail("the watershed filter is not computed");
  }
}
