#include "edf/pyramid.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace edf {
namespace {

// Fused channel index 0, 1, 2 is red, green, blue; their bytes in a cell.
constexpr int kChannelByte[3] = {kRed, kGreen, kBlue};

// The smoothing kernel of the expansions, in the analysis and in the synthesis alike (sum 16): 1 2 1 / 2 4 2 /
// 1 2 1. One kernel on both sides, so a pyramid collapses back into its image. In 64 bits: the gains of a
// synthesis are not bounded.
inline int64_t Smooth3(const Grid& s, int r, int x) {
  const int32_t* a = s.Row(r - 1) + x;
  const int32_t* b = s.Row(r) + x;
  const int32_t* d = s.Row(r + 1) + x;
  return int64_t{a[-1]} + 2 * int64_t{a[0]} + a[1] + 2 * int64_t{b[-1]} + 4 * int64_t{b[0]} + 2 * int64_t{b[1]} +
         d[-1] + 2 * int64_t{d[0]} + d[1];
}

inline int32_t Saturate(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}
inline uint8_t ClampByte(int64_t v) { return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255)); }

// A grid of level k's geometry over another plane (scratch).
Grid Like(const Grid& g, uint32_t* plane) {
  Grid s = g;
  s.p = reinterpret_cast<int32_t*>(plane);
  return s;
}

// Level k + 1's interior from 2 x 2 means of `src` (level k's geometry).
void Halve(EdfFusionContext& c, int job, const Grid& src, const Grid& dst) {
  const int rows = dst.LastRow() - 1;
  c.Rows(job, c.Share(job, dst.h), 2, rows, [&](int i) {
    const int32_t* __restrict s0 = src.Row(2 * i - 2);
    const int32_t* __restrict s1 = src.Row(2 * i - 1);
    int32_t* __restrict d = dst.Row(i);
    const int last = dst.LastColumn();
    for (int j = 2; j <= last; ++j) d[j] = (s0[2 * j - 2] + s0[2 * j - 1] + s1[2 * j - 2] + s1[2 * j - 1]) / 4;
  });
  FillTwo(dst);
}

// Each interior cell of the coarser level `src` into its 2 x 2 block of `dst` (the finer level's geometry).
void Replicate(EdfFusionContext& c, int job, const Grid& src, const Grid& dst) {
  const int rows = src.LastRow() - 1;
  c.Rows(job, c.Share(job, src.h), 2, rows, [&](int i) {
    const int32_t* __restrict s = src.Row(i);
    int32_t* __restrict d0 = dst.Row(2 * i - 2);
    const int last = src.LastColumn();
    for (int j = 2; j <= last; ++j) d0[2 * j - 2] = d0[2 * j - 1] = s[j];
    if (last >= 2) std::memcpy(dst.Row(2 * i - 1) + 2, d0 + 2, static_cast<size_t>(2 * last - 2) * 4);
  });
  FillTwo(dst);
}

// Level k + 1's interior from 2 x 2 means of level k's 5 x 5 box mean, (sum + 12) / 25, into `next` and
// `gauss`. Each output row takes its two box rows straight from the level (they share four of their five
// rows), so the box mean is never written out as a plane.
void BoxMeanHalve(EdfFusionContext& c, const Grid& level, const Grid& next, const Grid& gauss) {
  const int rows = next.LastRow() - 1;
  const int share = std::min(c.Share(kJobBoxMean, level.h), c.Share(kJobColourHalve, next.h));
  c.Rows(kJobColourHalve, share, 2, rows, [&](int i) {
    const int last = next.LastColumn();
    const int boxEnd = 2 * last - 1;  // last box column read
    thread_local std::vector<int32_t> buffer;
    buffer.resize(4 * static_cast<size_t>(level.w));
    int32_t* __restrict sums0 = buffer.data();
    int32_t* __restrict sums1 = sums0 + level.w;
    int32_t* __restrict box0 = sums1 + level.w;
    int32_t* __restrict box1 = box0 + level.w;
    const int r0 = 2 * i - 2;  // box rows r0 and r0 + 1
    const int32_t* __restrict a = level.Row(r0 - 2);
    const int32_t* __restrict b = level.Row(r0 - 1);
    const int32_t* __restrict m = level.Row(r0);
    const int32_t* __restrict d = level.Row(r0 + 1);
    const int32_t* __restrict e = level.Row(r0 + 2);
    const int32_t* __restrict f = level.Row(r0 + 3);
    for (int x = 0; x <= boxEnd + 2; ++x) {
      const int32_t common = b[x] + m[x] + d[x] + e[x];
      sums0[x] = a[x] + common;
      sums1[x] = common + f[x];
    }
    for (int x = 2; x <= boxEnd; ++x) {
      box0[x] = (sums0[x - 2] + sums0[x - 1] + sums0[x] + sums0[x + 1] + sums0[x + 2] + 12) / 25;
      box1[x] = (sums1[x - 2] + sums1[x - 1] + sums1[x] + sums1[x + 1] + sums1[x + 2] + 12) / 25;
    }
    int32_t* __restrict out = next.Row(i);
    for (int j = 2; j <= last; ++j) out[j] = (box0[2 * j - 2] + box0[2 * j - 1] + box1[2 * j - 2] + box1[2 * j - 1]) / 4;
    if (last >= 2) std::memcpy(gauss.Row(i) + 2, out + 2, static_cast<size_t>(last - 1) * 4);
  });
  FillTwo(next);
  FillTwo(gauss);
}

// Level k minus the smoothed expansion, in place (colour), or its square into `squared`, a plane of the
// level's geometry (grey), rows and columns 1 .. side - 2. The expansion is the coarser level `next` replicated
// into 2 x 2 blocks with two-cell borders; its 3 x 3 sums are taken from `next` directly (rows of level k map
// to rows r / 2 + 1 of `next` once clamped to the interior), so the replicated plane is never written out.
void Laplacian(EdfFusionContext& c, int job, const Grid& level, const Grid& next, const Grid* squared) {
  const int lastRow = level.LastRow(), lastCol = level.LastColumn();
  c.Rows(job, c.Share(job, level.h), 1, level.h - 2, [&](int r) {
    auto coarseRow = [&](int y) { return next.Row(std::clamp(y, 2, lastRow) / 2 + 1); };
    thread_local std::vector<int32_t> columnBuffer, smoothBuffer;
    columnBuffer.resize(next.w);
    smoothBuffer.resize(level.w);
    // Vertical 1 2 1 over the coarser rows, columns 2 .. next's last interior column.
    const int32_t* __restrict a = coarseRow(r - 1);
    const int32_t* __restrict b = coarseRow(r);
    const int32_t* __restrict d = coarseRow(r + 1);
    int32_t* __restrict v = columnBuffer.data();
    const int lastCoarse = next.LastColumn();
    for (int j = 2; j <= lastCoarse; ++j) v[j] = a[j] + 2 * b[j] + d[j];
    // Horizontal 1 2 1 over the replicated columns: x = 2m takes v[m] + 3 v[m + 1], x = 2m + 1 takes
    // 3 v[m + 1] + v[m + 2], wherever x - 1 .. x + 1 lie in the interior.
    int32_t* __restrict s = smoothBuffer.data();
    auto column = [&](int x) { return v[std::clamp(x, 2, lastCol) / 2 + 1]; };
    auto edge = [&](int x) { s[x] = column(x - 1) + 2 * column(x) + column(x + 1); };
    const int last = level.w - 2;
    int x = 1;
    for (; x <= std::min(last, 3); ++x) edge(x);
    // x is even here (4, or past the end).
#if defined(__SSE2__)
    for (; x + 8 <= lastCol; x += 8) {
      const int m = x / 2;
      const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + m));
      const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + m + 1));
      const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + m + 2));
      const __m128i three = _mm_add_epi32(_mm_slli_epi32(v1, 1), v1);
      const __m128i even = _mm_add_epi32(v0, three);
      const __m128i odd = _mm_add_epi32(three, v2);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(s + x), _mm_unpacklo_epi32(even, odd));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(s + x + 4), _mm_unpackhi_epi32(even, odd));
    }
#endif
    for (; x + 2 <= lastCol; x += 2) {
      const int m = x / 2;
      s[x] = v[m] + 3 * v[m + 1];
      s[x + 1] = 3 * v[m + 1] + v[m + 2];
    }
    for (; x <= last; ++x) edge(x);
    int32_t* __restrict row = level.Row(r);
    if (squared) {
      int32_t* __restrict to = squared->Row(r);
      for (int i = 1; i <= last; ++i) {
        const int32_t e = row[i] - s[i] / 16;
        to[i] = e * e;
      }
    } else {
      for (int i = 1; i <= last; ++i) row[i] -= s[i] / 16;
    }
  });
  FillOne(squared ? *squared : level);
}

// The smoothed expansion of level a into level a - 1's geometry (`target`), in scratch B.
Grid Expand(EdfFusionContext& c, const Grid& level, const Grid& target, uint32_t* scratchA, uint32_t* scratchB) {
  const Grid a = Like(target, scratchA);
  const Grid b = Like(target, scratchB);
  Replicate(c, kJobOther, level, a);
  c.Rows(kJobOther, c.Share(kJobColourReplicate, level.h), 1, target.h - 2, [&](int r) {
    int32_t* __restrict out = b.Row(r);
    const int last = target.w - 2;
    for (int x = 1; x <= last; ++x) out[x] = Saturate(Smooth3(a, r, x) / 16);
  });
  FillOne(b);
  return b;
}

void Clear(const EdfFusionContext& c, uint32_t* plane) { std::memset(plane, 0, c.store.Bytes()); }

}  // namespace

Grid Level(const EdfFusionContext& c, uint32_t* plane, int k, int region) {
  const PyramidGeometry& g = c.pyramid;
  Grid out;
  out.w = g.w[k];
  out.h = g.h[k];
  out.rightBorder = g.rightBorder[k];
  out.bottomBorder = g.bottomBorder[k];
  auto* base = reinterpret_cast<int32_t*>(plane);
  out.p = k == 0 ? base : base + static_cast<size_t>(region) * g.regionSize + g.offset[k];
  return out;
}

void FillTwo(const Grid& g) {
  const int lastRow = g.LastRow(), lastCol = g.LastColumn();
  for (int r = 2; r <= lastRow; ++r) {
    int32_t* row = g.Row(r);
    row[0] = row[1] = row[2];
    for (int x = lastCol + 1; x < g.w; ++x) row[x] = row[lastCol];
  }
  const size_t bytes = static_cast<size_t>(g.w) * 4;
  std::memcpy(g.Row(0), g.Row(2), bytes);
  std::memcpy(g.Row(1), g.Row(2), bytes);
  for (int r = lastRow + 1; r < g.h; ++r) std::memcpy(g.Row(r), g.Row(lastRow), bytes);
}

void FillOne(const Grid& g) {
  for (int r = 1; r <= g.h - 2; ++r) {
    int32_t* row = g.Row(r);
    row[0] = row[1];
    if (g.rightBorder == 3) {
      row[g.w - 2] = row[g.w - 1] = row[g.w - 3];
    } else {
      row[g.w - 1] = row[g.w - 2];
    }
  }
  const size_t bytes = static_cast<size_t>(g.w) * 4;
  std::memcpy(g.Row(0), g.Row(1), bytes);
  std::memcpy(g.Row(g.h - 1), g.Row(g.h - 2), bytes);
}

// The activity of a level as the rounded mean of each 3 x 3 neighbourhood of its squared Laplacian
// (`squared`, rows and columns 1 .. side - 2). A single cell's squared Laplacian is as often high where a
// frame is blurred as where it is sharp (near a zero crossing of the sharp frame's own Laplacian): the
// strongest detail then wins at random cell by cell, and fine texture comes out speckled. Over a
// neighbourhood it follows the frame that is in focus there.
void SmoothActivity(EdfFusionContext& c, const Grid& squared, const Grid& level) {
  c.Rows(kJobGreyLaplacian, c.Share(kJobGreyLaplacian, level.h), 1, level.h - 2, [&](int r) {
    thread_local std::vector<int32_t> sums;
    sums.resize(level.w);
    const int32_t* __restrict a = squared.Row(r - 1);
    const int32_t* __restrict b = squared.Row(r);
    const int32_t* __restrict d = squared.Row(r + 1);
    int32_t* __restrict v = sums.data();
    for (int x = 0; x < level.w; ++x) v[x] = a[x] + b[x] + d[x];
    int32_t* __restrict out = level.Row(r);
    const int last = level.w - 2;
    // Squares, so never negative: the unsigned quotient is the same and costs less.
    for (int x = 1; x <= last; ++x)
      out[x] = static_cast<int32_t>(static_cast<uint32_t>(v[x - 1] + v[x] + v[x + 1] + 4) / 9u);
  });
  FillOne(level);
}

bool EdfActivityPyramid(EdfFusionContext& c, const uint32_t* image, uint32_t* level0, uint32_t* pyramid,
                        uint32_t* scratch0, uint32_t* scratch) {
  const int wp = c.paddedWidth;
  const Grid g0 = Level(c, level0, 0);
  c.Rows(kJobGreyLevel0, c.Share(kJobGreyLevel0, g0.h), 0, c.paddedHeight, [&, wp](int y) {
    const uint32_t* src = image + static_cast<size_t>(y) * wp;
    int32_t* dst = g0.Row(y + 2) + 2;
    // In 1/16 of a grey step, as the colour: in whole steps the squared Laplacian of low-contrast detail and
    // shading is 0 or 1 in every frame, and the tie leaves the first (blurred) frame's detail there.
    for (int x = 0; x < wp; ++x) {
      const uint32_t v = src[x];
      dst[x] = static_cast<int32_t>(((CellByte(v, kBlue) + CellByte(v, kGreen) + CellByte(v, kRed)) * 16 + 1) / 3);
    }
  });
  FillTwo(g0);
  for (int k = 0; k <= c.pyramid.top && c.Running(); ++k) {
    const Grid level = Level(c, k == 0 ? level0 : pyramid, k);
    const Grid next = Level(c, pyramid, k + 1);
    // The level is read before it is squared, so the 2 x 2 means need no copy of it.
    Halve(c, kJobGreyHalve, level, next);
    const Grid squared = Like(level, k == 0 ? scratch0 : scratch);
    Laplacian(c, kJobGreyLaplacian, level, next, &squared);
    SmoothActivity(c, squared, level);
  }
  return true;
}

bool EdfColourPyramid(EdfFusionContext& c, const uint32_t* image, int channel, uint32_t* level0,
                      uint32_t* pyramid) {
  const int wp = c.paddedWidth;
  const Grid g0 = Level(c, level0, 0);
  const int job = channel == kRed ? kJobColourLevel0Red : channel == kGreen ? kJobColourLevel0Green
                                                                            : kJobColourLevel0Blue;
  c.Rows(job, c.Share(job, g0.h), 0, c.paddedHeight, [&, wp, shift = 8 * channel](int y) {
    const uint32_t* __restrict src = image + static_cast<size_t>(y) * wp;
    int32_t* __restrict dst = g0.Row(y + 2) + 2;
    for (int x = 0; x < wp; ++x) dst[x] = static_cast<int32_t>((src[x] >> shift & 0xFFu) * 16);
  });
  FillTwo(g0);
  for (int k = 0; k <= c.pyramid.top && c.Running(); ++k) {
    const Grid level = Level(c, k == 0 ? level0 : pyramid, k);
    const Grid next = Level(c, pyramid, k + 1, 0);
    const Grid gauss = Level(c, pyramid, k + 1, 1);
    BoxMeanHalve(c, level, next, gauss);
    Laplacian(c, kJobColourLaplacian, level, next, nullptr);
  }
  return true;
}

bool EdfPrepareFusion(EdfFusionContext& c, bool weighted) {
  c.pyramid = MakePyramidGeometry(c.paddedWidth, c.paddedHeight);
  for (int ci = 0; ci < 3; ++ci) {
    for (FusedRole role : {kFusedLevel0, kFusedPyramid, kFusedMap0}) {
      uint32_t* p = c.store.AcquireWork(FusedPlane(ci, role));
      if (!p) return false;
      Clear(c, p);
    }
  }
  if (!weighted) {
    // The fused activity evolves alike in every channel (it follows the grey activity), so one copy serves
    // all three.
    for (FusedRole role : {kFusedActivity0, kFusedActivity}) {
      uint32_t* p = c.store.AcquireWork(FusedPlane(0, role));
      if (!p) return false;
      Clear(c, p);
    }
  }
  return true;
}

namespace {

struct ImagePlanes {
  uint32_t* image = nullptr;
  uint32_t *activity0 = nullptr, *activity = nullptr, *colour0 = nullptr, *colour = nullptr;
};

bool AcquireImagePlanes(EdfFusionContext& c, int i, ImagePlanes& p) {
  p.image = c.store.AcquireImage(i);
  p.activity0 = c.store.AcquireWork(kImageActivity0);
  p.activity = c.store.AcquireWork(kImageActivity);
  p.colour0 = c.store.AcquireWork(kImageColour0);
  p.colour = c.store.AcquireWork(kImageColour);
  return p.image && p.activity0 && p.activity && p.colour0 && p.colour;
}

void ReleaseImagePlanes(EdfFusionContext& c, int i) {
  c.store.ReleaseImage(i);
  for (int role : {kImageActivity0, kImageActivity, kImageColour0, kImageColour}) c.store.ReleaseWork(role);
}

}  // namespace

bool EdfMergeMax(EdfFusionContext& c, int i) {
  ImagePlanes p;
  bool ok = AcquireImagePlanes(c, i, p);
  uint32_t* fa0 = c.store.AcquireWork(FusedPlane(0, kFusedActivity0));
  uint32_t* fa = c.store.AcquireWork(FusedPlane(0, kFusedActivity));
  ok = ok && fa0 && fa && EdfActivityPyramid(c, p.image, p.activity0, p.activity, p.colour0, p.colour);
  const int32_t mark = i << 16 | 1;
  for (int ci = 0; ok && ci < 3 && c.Running(); ++ci) {
    ok = EdfColourPyramid(c, p.image, kChannelByte[ci], p.colour0, p.colour);
    uint32_t* f0 = c.store.AcquireWork(FusedPlane(ci, kFusedLevel0));
    uint32_t* fp = c.store.AcquireWork(FusedPlane(ci, kFusedPyramid));
    uint32_t* m0 = c.store.AcquireWork(FusedPlane(ci, kFusedMap0));
    ok = ok && f0 && fp && m0;
    // The fused activity is compared in every channel and replaced after the last one.
    const bool update = ci == 2;
    // The first image fills the fused pyramid; later ones replace it where their detail is stronger.
    const bool first = i == 0;
    auto merge = [&](int job, const Grid& f, const Grid* fg, const Grid& map, const Grid& act, const Grid& fact,
                     const Grid& coef, const Grid* gauss) {
      c.Rows(job, c.Share(job, f.h), 0, f.h, [&](int r) {
        int32_t* __restrict fr = f.Row(r);
        int32_t* __restrict mr = map.Row(r);
        const int32_t* __restrict ar = act.Row(r);
        int32_t* __restrict far = fact.Row(r);
        const int32_t* __restrict cr = coef.Row(r);
        const int w = f.w;
        const int32_t m = mark;
        // Written as selects, so that the row runs in vector registers.
        if (first) {
          for (int x = 0; x < w; ++x) {
            const int32_t fv = fr[x], cv = cr[x], mv = mr[x];
            mr[x] = std::abs(fv) < std::abs(cv) ? m : mv;
            fr[x] = cv;
          }
          if (update) std::memcpy(far, ar, static_cast<size_t>(w) * 4);
        } else if (update) {
          for (int x = 0; x < w; ++x) {
            const int32_t fv = fr[x], cv = cr[x], mv = mr[x], oldActivity = far[x], av = ar[x];
            mr[x] = std::abs(fv) < std::abs(cv) ? m : mv;
            const bool take = std::abs(oldActivity) < std::abs(av);
            fr[x] = take ? cv : fv;
            far[x] = take ? av : oldActivity;
          }
        } else {
          for (int x = 0; x < w; ++x) {
            const int32_t fv = fr[x], cv = cr[x], mv = mr[x], oldActivity = far[x], av = ar[x];
            mr[x] = std::abs(fv) < std::abs(cv) ? m : mv;
            fr[x] = std::abs(oldActivity) < std::abs(av) ? cv : fv;
          }
        }
        if (fg) std::memcpy(fg->Row(r), gauss->Row(r), static_cast<size_t>(w) * 4);
      });
    };
    for (int k = c.pyramid.top; ok && k >= 1; --k) {
      const Grid fg = Level(c, fp, k, 1), gauss = Level(c, p.colour, k, 1);
      merge(kJobSelectLevel, Level(c, fp, k, 0), &fg, Level(c, fp, k, 2), Level(c, p.activity, k),
            Level(c, fa, k), Level(c, p.colour, k, 0), &gauss);
    }
    if (ok)
      merge(kJobSelectLevel0, Level(c, f0, 0), nullptr, Level(c, m0, 0), Level(c, p.activity0, 0), Level(c, fa0, 0),
            Level(c, p.colour0, 0), nullptr);
    for (FusedRole role : {kFusedLevel0, kFusedPyramid, kFusedMap0}) c.store.ReleaseWork(FusedPlane(ci, role));
  }
  c.store.ReleaseWork(FusedPlane(0, kFusedActivity0));
  c.store.ReleaseWork(FusedPlane(0, kFusedActivity));
  ReleaseImagePlanes(c, i);
  return ok;
}

bool EdfMergeWeighted(EdfFusionContext& c, int i) {
  ImagePlanes p;
  bool ok = AcquireImagePlanes(c, i, p) && EdfActivityPyramid(c, p.image, p.activity0, p.activity, p.colour0, p.colour);
  for (int ci = 0; ok && ci < 3 && c.Running(); ++ci) {
    ok = EdfColourPyramid(c, p.image, kChannelByte[ci], p.colour0, p.colour);
    uint32_t* f0 = c.store.AcquireWork(FusedPlane(ci, kFusedLevel0));
    uint32_t* fp = c.store.AcquireWork(FusedPlane(ci, kFusedPyramid));
    uint32_t* w0 = c.store.AcquireWork(FusedPlane(ci, kFusedMap0));
    ok = ok && f0 && fp && w0;
    // Each coefficient (in 1/16 of a step) weighs with the cube of its activity, plus 1 so that where no
    // frame has any the coefficients are averaged alike instead of dropped; summed in floats. Weighed by the
    // activity itself, every blurred frame's noise and remnant of detail came into the mean with about a
    // tenth of the sharp frame's weight, and the seven of an eight-frame stack took a third of the finest
    // detail's contrast away (rounded to squared whole steps, with at least 1, and the coefficients to whole
    // steps, they took more); weighed by its square, the remnants at the coarser levels of a stack blurred
    // by up to 12 pixels still took 0.3-0.4 dB. Where no frame is sharp the activities are alike, and the
    // noise is still averaged.
    auto weigh = [&](int job, const Grid& sum, const Grid& weight, const Grid& act, const Grid& coef,
                     const Grid* fg, const Grid* gauss) {
      c.Rows(job, c.Share(job, sum.h), 0, sum.h, [&](int r) {
        float* __restrict sr = reinterpret_cast<float*>(sum.Row(r));
        float* __restrict wr = reinterpret_cast<float*>(weight.Row(r));
        const int32_t* __restrict ar = act.Row(r);
        const int32_t* __restrict cr = coef.Row(r);
        const int w = sum.w;
        for (int x = 0; x < w; ++x) {
          const float a = static_cast<float>(ar[x]);
          const float weightOf = a * a * a + 1.0f;
          sr[x] += weightOf * static_cast<float>(cr[x]);
          wr[x] += weightOf;
        }
        if (fg) std::memcpy(fg->Row(r), gauss->Row(r), static_cast<size_t>(w) * 4);
      });
    };
    for (int k = c.pyramid.top; ok && k >= 1; --k) {
      const Grid fg = Level(c, fp, k, 1), gauss = Level(c, p.colour, k, 1);
      weigh(kJobWeighLevel, Level(c, fp, k, 0), Level(c, fp, k, 2), Level(c, p.activity, k), Level(c, p.colour, k, 0),
            &fg, &gauss);
    }
    if (ok)
      weigh(kJobWeighLevel0, Level(c, f0, 0), Level(c, w0, 0), Level(c, p.activity0, 0), Level(c, p.colour0, 0),
            nullptr, nullptr);
    for (FusedRole role : {kFusedLevel0, kFusedPyramid, kFusedMap0}) c.store.ReleaseWork(FusedPlane(ci, role));
  }
  ReleaseImagePlanes(c, i);
  return ok;
}

namespace {

// Gains of synthesis level a (integer arithmetic, divisions truncating toward zero).
int64_t DetailGain(int a, int total) { return a < 4 ? 100 + int64_t{total - 100} * (12 - a) / 12 : 100; }
int64_t BackgroundGainMax(int a, int top, int background) {
  return std::abs(a - top) < 4 ? 100 : 100 + int64_t{a} * (background - 100) * a / (int64_t{top} * top);
}
int64_t BackgroundGainWeighted(int a, int top, int background) {
  return std::abs(a - top) < 2 ? 100 : 100 + int64_t{background - 100} * a / (8 * int64_t{top});
}

// The fused level 0 of one channel into its byte of the fused colour plane: v x numerator / 1600, rounded
// (truncated, every fused image came out darker by about half a step).
void WriteChannel(EdfFusionContext& c, const Grid& level0, int channel, int64_t numerator) {
  uint32_t* fused = c.store.AcquireWork(kFusedColour);
  const int wp = c.paddedWidth;
  const int shift = 8 * channel;
  c.Rows(kJobOther, c.Share(kJobOther, level0.h), 0, c.paddedHeight, [&](int y) {
    const int32_t* src = level0.Row(y + 2) + 2;
    uint32_t* dst = fused + static_cast<size_t>(y) * wp;
    auto put = [&](int x, uint32_t b) {
      dst[x] = (dst[x] & ~(0xFFu << shift) & 0x00FFFFFFu) | b << shift | uint32_t{kFlagImage} << 24;
    };
    // At 100 (the starting value) the same bytes by a shift, without a 64-bit division per cell.
    if (numerator == 100) {
      for (int x = 0; x < wp; ++x) put(x, ClampByte((int64_t{src[x]} + 8) >> 4));
    } else {
      for (int x = 0; x < wp; ++x) put(x, ClampByte((numerator * src[x] + 800) / 1600));
    }
  });
  c.store.ReleaseWork(kFusedColour);
}

template <typename Combine>
void CombineLevel(EdfFusionContext& c, const Grid& target, const Grid& expanded, Combine combine) {
  c.Rows(kJobOther, c.Share(kJobColourLaplacian, target.h), 0, target.h, [&](int r) {
    int32_t* __restrict t = target.Row(r);
    const int32_t* __restrict e = expanded.Row(r);
    const int w = target.w;
    for (int x = 0; x < w; ++x) t[x] = combine(t[x], e[x], r, x);
  });
}

}  // namespace

bool EdfSynthesizeMax(EdfFusionContext& c, int detail, int total, int background) {
  uint32_t* sa = c.store.AcquireWork(kScratchA);
  uint32_t* sb = c.store.AcquireWork(kScratchB);
  if (!sa || !sb) return false;
  const int top = c.pyramid.top;
  for (int ci = 0; ci < 3 && c.Running(); ++ci) {
    // The fused planes are not read after the synthesis, so it works on them in place.
    uint32_t* f0 = c.store.AcquireWork(FusedPlane(ci, kFusedLevel0));
    uint32_t* fp = c.store.AcquireWork(FusedPlane(ci, kFusedPyramid));
    if (!f0 || !fp) return false;
    // The top level: its Gaussian (the coarsest detail is in it already).
    const Grid topLevel = Level(c, fp, top, 0), topGauss = Level(c, fp, top, 1);
    for (size_t i = 0; i < topLevel.Cells(); ++i) topLevel.p[i] = Saturate(int64_t{topGauss.p[i]} * background / 100);
    for (int a = top; a >= 1; --a) {
      const Grid target = a > 1 ? Level(c, fp, a - 1, 0) : Level(c, f0, 0);
      const Grid e = Expand(c, Level(c, fp, a, 0), target, sa, sb);
      const int64_t l = DetailGain(a, total);
      if (a > 1) {
        const int64_t g = BackgroundGainMax(a, top, background);
        CombineLevel(c, target, e, [&](int32_t t, int32_t x, int, int) { return Saturate(g * x / 100 + l * t / 100); });
      } else {
        CombineLevel(c, target, e, [&](int32_t t, int32_t x, int, int) { return Saturate(l * t / 100 + x); });
      }
    }
    WriteChannel(c, Level(c, f0, 0), kChannelByte[ci], detail);
    c.store.ReleaseWork(FusedPlane(ci, kFusedLevel0));
    c.store.ReleaseWork(FusedPlane(ci, kFusedPyramid));
  }
  c.store.ReleaseWork(kScratchA);
  c.store.ReleaseWork(kScratchB);
  return true;
}

bool EdfSynthesizeWeighted(EdfFusionContext& c, int detail, int total, int background) {
  uint32_t* sa = c.store.AcquireWork(kScratchA);
  uint32_t* sb = c.store.AcquireWork(kScratchB);
  if (!sa || !sb) return false;
  const int top = c.pyramid.top;
  for (int ci = 0; ci < 3 && c.Running(); ++ci) {
    uint32_t* f0 = c.store.AcquireWork(FusedPlane(ci, kFusedLevel0));
    uint32_t* fp = c.store.AcquireWork(FusedPlane(ci, kFusedPyramid));
    uint32_t* w0 = c.store.AcquireWork(FusedPlane(ci, kFusedMap0));
    if (!f0 || !fp || !w0) return false;
    // The top level: its Gaussian (the coarsest detail is in it already).
    const Grid topLevel = Level(c, fp, top, 0), topGauss = Level(c, fp, top, 1);
    for (size_t i = 0; i < topLevel.Cells(); ++i) topLevel.p[i] = Saturate(int64_t{topGauss.p[i]} * background / 100);
    for (int a = top; a >= 1; --a) {
      const Grid target = a > 1 ? Level(c, fp, a - 1, 0) : Level(c, f0, 0);
      const Grid weight = a > 1 ? Level(c, fp, a - 1, 2) : Level(c, w0, 0);
      const Grid e = Expand(c, Level(c, fp, a, 0), target, sa, sb);
      const int64_t l = DetailGain(a, total);
      const int64_t b = a > 1 ? BackgroundGainWeighted(a, top, background) : 100;
      // The weighted mean (the float sums of the merge) times the detail gain, rounded, in 1/16 of a step
      // like the rest of the synthesis.
      const float gain = static_cast<float>(l) / 100.0f;
      CombineLevel(c, target, e, [&](int32_t t, int32_t x, int r, int col) {
        const float w = std::bit_cast<float>(weight.At(r, col));
        const float mean = w > 0.0f ? std::bit_cast<float>(t) / w * gain : 0.0f;
        return Saturate(std::llround(mean) + b * x / 100);
      });
    }
    WriteChannel(c, Level(c, f0, 0), kChannelByte[ci], detail);
    for (FusedRole role : {kFusedLevel0, kFusedPyramid, kFusedMap0}) c.store.ReleaseWork(FusedPlane(ci, role));
  }
  c.store.ReleaseWork(kScratchA);
  c.store.ReleaseWork(kScratchB);
  return true;
}

}  // namespace edf
