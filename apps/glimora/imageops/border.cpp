#include "imageops/border.h"

#include <algorithm>
#include <cstring>

#include "imageops/dib_rows.h"

namespace imageops {
namespace {

struct Frame {
  int w, h, bpp;
  size_t row;  // bytes of the pixels of a row
};

Frame FrameOf(const Rows& r) {
  return {r.width, r.height, r.bits / 8, static_cast<size_t>(r.bits / 8) * static_cast<size_t>(r.width)};
}

// The image widened by the reach, every new sample the nearest one of the image.
PackedDib Padded(void* dib, const Reach& a) {
  const Rows r(dib);
  const Frame f = FrameOf(r);
  const int64_t w = int64_t{f.w} + a.left + a.right, h = int64_t{f.h} + a.down + a.up;
  if (w > INT32_MAX || h > INT32_MAX) return {};
  PackedDib p = PackedDib::Create(static_cast<int>(w), static_cast<int>(h), r.bits, DibHeader(dib)->biClrUsed);
  if (!p) return {};
  std::memcpy(DibColors(p.get()), DibColors(dib), 4 * static_cast<size_t>(DibColorCount(dib)));
  const Rows d(p.get());
  const size_t b = static_cast<size_t>(f.bpp);
  for (int y = 0; y < d.height; ++y) {
    const uint8_t* src = r.row(std::clamp(y - a.down, 0, f.h - 1));
    uint8_t* out = d.row(y);
    for (int k = 0; k < a.left; ++k) std::memcpy(out + b * static_cast<size_t>(k), src, b);
    std::memcpy(out + b * static_cast<size_t>(a.left), src, f.row);
    for (int k = 0; k < a.right; ++k)
      std::memcpy(out + b * (static_cast<size_t>(a.left) + static_cast<size_t>(f.w) + static_cast<size_t>(k)),
                  src + b * static_cast<size_t>(f.w - 1), b);
  }
  return p;
}

// The pixels whose window lies inside: columns x0..x1 of rows y0..y1 (empty when x0 > x1 or y0 > y1).
struct Inner {
  int x0, x1, y0, y1;
  bool empty() const { return x0 > x1 || y0 > y1; }
};

Inner InnerOf(const Frame& f, const Reach& a) {
  return {std::min(a.left, f.w), f.w - 1 - std::min(a.right, f.w), std::min(a.down, f.h),
          f.h - 1 - std::min(a.up, f.h)};
}

// Every pixel outside the inner ones from `before`.
void KeepOuter(const Rows& r, const Rows& before, const Frame& f, const Inner& in) {
  const size_t b = static_cast<size_t>(f.bpp);
  for (int y = 0; y < f.h; ++y) {
    if (in.empty() || y < in.y0 || y > in.y1) {
      std::memcpy(r.row(y), before.row(y), f.row);
      continue;
    }
    std::memcpy(r.row(y), before.row(y), b * static_cast<size_t>(in.x0));
    const size_t right = b * static_cast<size_t>(in.x1 + 1);
    std::memcpy(r.row(y) + right, before.row(y) + right, f.row - right);
  }
}

// Every pixel outside the inner ones from the nearest inner one: the columns of the inner rows, then rows.
void CopyOuter(const Rows& r, const Frame& f, const Inner& in) {
  const size_t b = static_cast<size_t>(f.bpp);
  for (int y = in.y0; y <= in.y1; ++y) {
    uint8_t* p = r.row(y);
    for (int x = 0; x < in.x0; ++x) std::memcpy(p + b * static_cast<size_t>(x), p + b * static_cast<size_t>(in.x0), b);
    for (int x = in.x1 + 1; x < f.w; ++x)
      std::memcpy(p + b * static_cast<size_t>(x), p + b * static_cast<size_t>(in.x1), b);
  }
  for (int y = 0; y < in.y0; ++y) std::memcpy(r.row(y), r.row(in.y0), f.row);
  for (int y = in.y1 + 1; y < f.h; ++y) std::memcpy(r.row(y), r.row(in.y1), f.row);
}

}  // namespace

int WithBorder(void* dib, const Reach& reach, Border native, Border wanted, int passes, const BorderRun& run) {
  switch (wanted) {
    case Border::kKeep:
    case Border::kCopy:
    case Border::kInside:
    case Border::kReplicate:
      break;
    default:
      return Fail("unknown border mode " + std::to_string(static_cast<int>(wanted)));
  }
  if (wanted == native || !dib || passes <= 0) return run(dib, passes, false);
  if (wanted == Border::kInside) return Fail("border mode Inside is not taken: the window needs all its samples");
  const Rows r(dib);
  if (r.bits != 8 && r.bits != 24) return run(dib, passes, false);
  const Frame f = FrameOf(r);
  PackedDib work = PackedDib::CopyOf(dib), before;
  if (wanted != Border::kReplicate) before = PackedDib::CopyOf(dib);
  if (!work || (wanted != Border::kReplicate && !before)) return NoMemory();
  const Rows w(work.get());
  const Inner in = InnerOf(f, reach);
  for (int p = 0; p < passes; ++p) {
    if (wanted == Border::kReplicate) {
      PackedDib padded = Padded(work.get(), reach);
      if (!padded) return NoMemory();
      if (!run(padded.get(), 1, true)) return 0;
      const Rows s(padded.get());
      for (int y = 0; y < f.h; ++y)
        std::memcpy(w.row(y), s.row(y + reach.down) + static_cast<size_t>(f.bpp) * static_cast<size_t>(reach.left),
                    f.row);
      continue;
    }
    std::memcpy(before.bits(), work.bits(), w.bytes());
    if (!run(work.get(), 1, false)) return 0;
    const Rows b(before.get());
    if (wanted == Border::kKeep || in.empty())
      KeepOuter(w, b, f, in);
    else
      CopyOuter(w, f, in);
  }
  std::memcpy(r.base, work.bits(), r.bytes());
  return 1;
}

}  // namespace imageops
