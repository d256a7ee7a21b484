#include "edf/align.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace edf {
namespace {

// Nearest-cell turns about the plane centre: cosine and sine in 1/2048, doubled centred coordinates, with
// wrap-around.
struct Turn {
  int wp, hp;
  int64_t cs, sn;
  Turn(int w, int h, double angle) : wp(w), hp(h), cs(Cosine(angle)), sn(Sine(angle)) {}
  static int64_t Cosine(double angle) { return std::lround(std::cos(angle) * 2048); }
  static int64_t Sine(double angle) { return std::lround(std::sin(angle) * 2048); }
  uint32_t Wrapped(const uint32_t* src, int64_t nx, int64_t ny) const {
    int64_t sx = (nx >> 12) % wp, sy = (ny >> 12) % hp;
    if (sx < 0) sx += wp;
    if (sy < 0) sy += hp;
    return src[static_cast<size_t>(sy) * wp + static_cast<size_t>(sx)];
  }
  // Columns from .. to - 1 of row y of `src` turned into `out` (a whole row). The numerators step by twice
  // the cosine and sine from one column to the next; the row goes in runs of columns that read one source row
  // inside the plane (long runs for the small angles of a stack), each cell of a run one load.
  void Row(const uint32_t* src, int y, uint32_t* __restrict out, int from = 0, int to = -1) const {
    if (to < 0) to = wp;
    const int64_t y2 = int64_t{2} * y - hp, ix = 2 * cs, iy = -2 * sn;
    const int64_t right = int64_t{wp} << 12;
    int64_t nx = -int64_t{wp} * cs + y2 * sn + int64_t{wp} * 2048 + 2048 + from * ix;
    int64_t ny = y2 * cs + int64_t{wp} * sn + int64_t{hp} * 2048 + 2048 + from * iy;
    for (int x = from; x < to;) {
      const int64_t sx = nx >> 12, sy = ny >> 12;
      if (sx < 0 || sx >= wp || sy < 0 || sy >= hp) {
        out[x++] = Wrapped(src, nx, ny);
        nx += ix;
        ny += iy;
        continue;
      }
      int64_t run = to - x;
      if (ix > 0) run = std::min(run, (right - nx + ix - 1) / ix);
      if (ix < 0) run = std::min(run, nx / -ix + 1);
      if (iy < 0) run = std::min(run, (ny - (sy << 12)) / -iy + 1);
      if (iy > 0) run = std::min(run, (((sy + 1) << 12) - 1 - ny) / iy + 1);
      const uint32_t* row = src + static_cast<size_t>(sy) * wp;
      if (ix == 4096) {
        // A cosine of one (in 1/2048, below about 1.27 degrees): the run is a copy.
        std::memcpy(out + x, row + sx, static_cast<size_t>(run) * 4);
        x += static_cast<int>(run);
        nx += ix * run;
      } else {
        for (const int end = x + static_cast<int>(run); x < end; ++x, nx += ix) out[x] = row[nx >> 12];
      }
      ny += iy * run;
    }
  }
};

// A registration pyramid: level 0 is an image plane, each further level halves both sides (2 x 2 means)
// while both sides of the level before exceed 32.
struct RegPyramid {
  std::vector<const uint32_t*> level;
  std::vector<int> w, h;
  // Of an earlier image's pyramid: each level's cells at the samples of the cost, row by row (see SampleGrid).
  std::vector<std::vector<uint32_t>> grid;
  int Top() const { return static_cast<int>(level.size()) - 1; }
};

// Where the cost samples the earlier image of a pair: a fixed grid, whatever the shift and scale tried.
struct CostGrid {
  int stepX, stepY, x0, x1, y0, y1, columns = 0, rows = 0;
  CostGrid(int w, int h, bool circle, int cx = 0, int cy = 0, int r = 0)
      : stepX(std::max(2, w / 1000)), stepY(std::max(2, h / 1000)) {
    if (!circle) {
      x0 = w / 32;
      x1 = w - w / 32 - 1;
      y0 = h / 32;
      y1 = h - h / 32 - 1;
    } else {
      x0 = cx - r;
      x1 = cx + r - 1;
      y0 = cy - r;
      y1 = cy + r - 1;
    }
    if (x1 < x0 || y1 < y0) return;
    columns = (x1 - x0) / stepX + 1;
    rows = (y1 - y0) / stepY + 1;
  }
};

// The samples of the (square) cost on each level of an earlier image's pyramid, gathered once: the search
// measures every shift, scale and turn it tries against them, and reading them side by side costs a fraction
// of picking them out of the whole level each time.
void SampleGrid(EdfFusionContext& c, RegPyramid& p) {
  p.grid.resize(p.level.size());
  for (size_t k = 0; k < p.level.size(); ++k) {
    const int w = p.w[k];
    const CostGrid g(w, p.h[k], false);
    std::vector<uint32_t>& out = p.grid[k];
    out.resize(static_cast<size_t>(g.columns) * g.rows);
    const uint32_t* plane = p.level[k];
    c.Rows(kJobRegistrationHalve, c.Share(kJobRegistrationHalve, p.h[k]), 0, g.rows, [&, w](int i) {
      const uint32_t* row = plane + static_cast<size_t>(g.y0 + i * g.stepY) * w + g.x0;
      uint32_t* o = out.data() + static_cast<size_t>(i) * g.columns;
      for (int j = 0; j < g.columns; ++j) o[j] = row[static_cast<size_t>(j) * g.stepX];
    });
  }
}

// The rounded mean of four cells' colours (flag 0); blue and red summed side by side in one word (each sum
// takes 10 bits).
inline uint32_t MeanCell(uint32_t a0, uint32_t a1, uint32_t b0, uint32_t b1) {
  constexpr uint32_t kOuter = 0x00FF00FFu;
  const uint32_t br = (a0 & kOuter) + (a1 & kOuter) + (b0 & kOuter) + (b1 & kOuter);
  const uint32_t g = (a0 >> 8 & 0xFFu) + (a1 >> 8 & 0xFFu) + (b0 >> 8 & 0xFFu) + (b1 >> 8 & 0xFFu);
  return ((br + 0x00020002u) >> 2 & kOuter) | ((g + 2) >> 2) << 8;
}

// The further levels of a pyramid whose last level is in place, from `offset` cells into `store`.
void ExtendPyramid(EdfFusionContext& c, uint32_t* store, size_t offset, RegPyramid& p) {
  while (p.w.back() > 32 && p.h.back() > 32) {
    const int sw = p.w.back(), w = sw / 2, h = p.h.back() / 2;
    const uint32_t* src = p.level.back();
    uint32_t* dst = store + offset;
    c.Rows(kJobRegistrationHalve, c.Share(kJobRegistrationHalve, h), 0, h, [&, sw, w](int y) {
      const uint32_t* a = src + static_cast<size_t>(2 * y) * sw;
      const uint32_t* b = a + sw;
      uint32_t* out = dst + static_cast<size_t>(y) * w;
      for (int x = 0; x < w; ++x) out[x] = MeanCell(a[2 * x], a[2 * x + 1], b[2 * x], b[2 * x + 1]);
    });
    p.level.push_back(dst);
    p.w.push_back(w);
    p.h.push_back(h);
    offset += static_cast<size_t>(w) * h;
  }
}

void BuildPyramid(EdfFusionContext& c, const uint32_t* plane, uint32_t* store, RegPyramid& p) {
  p.level.assign(1, plane);
  p.w.assign(1, c.paddedWidth);
  p.h.assign(1, c.paddedHeight);
  ExtendPyramid(c, store, 0, p);
  SampleGrid(c, p);
}

// `plane` turned into `turned` and its pyramid, level 1 taken from each pair of turned rows while they are at
// hand.
void BuildTurnedPyramid(EdfFusionContext& c, const uint32_t* plane, double angle, uint32_t* turned, uint32_t* store,
                        RegPyramid& p) {
  const Turn t(c.paddedWidth, c.paddedHeight, angle);
  const int wp = t.wp, hp = t.hp;
  p.level.assign(1, turned);
  p.w.assign(1, wp);
  p.h.assign(1, hp);
  const bool halve = wp > 32 && hp > 32;
  const int w = wp / 2, h = hp / 2;
  // Columns x0 .. x1 - 1 (x0 even) of row pair y.
  auto pair = [&, wp, hp, w, h](int y, int x0, int x1) {
    uint32_t* a = turned + static_cast<size_t>(2 * y) * wp;
    uint32_t* b = a + wp;
    t.Row(plane, 2 * y, a, x0, x1);
    if (2 * y + 1 < hp) t.Row(plane, 2 * y + 1, b, x0, x1);
    if (!halve || y >= h) return;
    uint32_t* out = store + static_cast<size_t>(y) * w;
    for (int x = x0 / 2, end = std::min(w, x1 / 2); x < end; ++x)
      out[x] = MeanCell(a[2 * x], a[2 * x + 1], b[2 * x], b[2 * x + 1]);
  };
  const int pairs = (hp + 1) / 2;
  if (t.cs == 2048) {
    // A row reads a few source rows in long runs.
    c.Rows(kJobRotateNearest, c.Share(kJobRotateNearest, hp), 0, pairs, [&](int y) { pair(y, 0, wp); });
  } else {
    // A row crosses into another source row every few cells, each time a line from memory, hundreds of rows
    // apart over the whole row. In tiles of 64 rows by 128 columns the lines a row reads lie beside those the
    // row above it read, and the turn takes under half the time.
    constexpr int kTilePairs = 32, kTileColumns = 128;
    c.Rows(kJobRotateNearest, c.Share(kJobRotateNearest, hp), 0, (pairs + kTilePairs - 1) / kTilePairs, [&](int block) {
      const int first = block * kTilePairs, last = std::min(pairs, first + kTilePairs);
      for (int x0 = 0; x0 < wp; x0 += kTileColumns)
        for (int y = first; y < last; ++y) pair(y, x0, std::min(wp, x0 + kTileColumns));
    });
  }
  if (!halve) return;
  p.level.push_back(store);
  p.w.push_back(w);
  p.h.push_back(h);
  ExtendPyramid(c, store, static_cast<size_t>(w) * h, p);
}

inline int Nearest(float v) { return static_cast<int>(v + 0.5f); }

inline int64_t CellCost(uint32_t prev, uint32_t cur) {
  int64_t sum = 0;
  for (int ch = 0; ch < 3; ++ch) {
    const int d = static_cast<int>(CellByte(prev, ch)) - static_cast<int>(CellByte(cur, ch));
    sum += (d * d) >> 4;
  }
  return sum;
}

// The earlier image's cells of one row of samples: picked out of its level at x0, x0 + step, ..., or side by
// side in its sample grid.
struct Strided {
  const uint32_t* row;
  int x0, step;
  uint32_t operator()(int j) const { return row[x0 + j * step]; }
#if defined(__SSE2__)
  __m128i Four(int j) const {
    const uint32_t* p = row + x0 + j * step;
    return _mm_set_epi32(static_cast<int>(p[3 * step]), static_cast<int>(p[2 * step]), static_cast<int>(p[step]),
                         static_cast<int>(p[0]));
  }
#endif
};
struct Gathered {
  const uint32_t* row;
  uint32_t operator()(int j) const { return row[j]; }
#if defined(__SSE2__)
  __m128i Four(int j) const { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + j)); }
#endif
};

// The cost of one row of samples: previous cells as `earlier` gives them, current cells as `fetch` gives them,
// for samples first .. last. Four samples at a time in 16-bit lanes where the processor has them: a squared
// byte difference fits 16 bits unsigned and a sixteenth of it a signed lane.
template <typename Earlier, typename Fetch>
int64_t RowCost(const Earlier& earlier, const Fetch& fetch, int first, int last) {
  int64_t sum = 0;
  int j = first;
#if defined(__SSE2__)
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF), zero = _mm_setzero_si128(), ones = _mm_set1_epi16(1);
  __m128i acc = _mm_setzero_si128();
  for (; j + 3 <= last; j += 4) {
    const __m128i p = _mm_and_si128(earlier.Four(j), colour);
    const __m128i q = _mm_and_si128(_mm_set_epi32(static_cast<int>(fetch(j + 3)), static_cast<int>(fetch(j + 2)),
                                                  static_cast<int>(fetch(j + 1)), static_cast<int>(fetch(j))),
                                    colour);
    const __m128i dl = _mm_sub_epi16(_mm_unpacklo_epi8(p, zero), _mm_unpacklo_epi8(q, zero));
    const __m128i dh = _mm_sub_epi16(_mm_unpackhi_epi8(p, zero), _mm_unpackhi_epi8(q, zero));
    const __m128i sl = _mm_srli_epi16(_mm_mullo_epi16(dl, dl), 4), sh = _mm_srli_epi16(_mm_mullo_epi16(dh, dh), 4);
    acc = _mm_add_epi32(acc, _mm_add_epi32(_mm_madd_epi16(sl, ones), _mm_madd_epi16(sh, ones)));
  }
  alignas(16) int32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
  sum = int64_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3];
#endif
  for (; j <= last; ++j) sum += CellCost(earlier(j), fetch(j));
  return sum;
}

// The cost below; `grid`, when given, holds the samples of `previous` (its sample grid, see SampleGrid).
int64_t Cost(EdfFusionContext& c, const uint32_t* current, const uint32_t* previous, const uint32_t* grid, int w,
             int h, int dx, int dy, float s, bool circle) {
  if (!c.Running()) return kInvalidCost;
  if (std::abs(dx) > w / 8 || std::abs(dy) > h / 8) return kInvalidCost;
  const float inverse = 1.0f / s;
  if (!(inverse >= 0.95f && inverse <= 1.05f)) return kInvalidCost;
  int colMin, colMax, rowMin, rowMax, cx = 0, cy = 0, r = 0;
  if (!circle) {
    const int wq = w - w / 32;
    colMin = wq / 16;
    colMax = wq * 15 / 16;
    rowMin = h / 16;
    rowMax = h * 15 / 16;
  } else {
    cx = w / 2 - w / 32;
    cy = h / 2 - h / 32;
    r = (h < w ? cy : cx) - std::min(w, h) / 16;
    colMin = rowMin = 2;
    colMax = (cx + r) * 17 / 16;
    rowMax = (cy + r) * 17 / 16;
  }
  const CostGrid g(w, h, circle, cx, cy, r);
  const int64_t radius2 = int64_t{r} * r;
  const int x0 = g.x0, y0 = g.y0, stepX = g.stepX, stepY = g.stepY, columns = g.columns, rows = g.rows;
  colMax = std::min(colMax, w - 1);
  rowMax = std::min(rowMax, h - 1);
  if (rows == 0) return 0;
  if (circle) grid = nullptr;
  thread_local std::vector<int> sourceColumn;
  sourceColumn.resize(columns);
  for (int j = 0; j < columns; ++j) {
    const int x = x0 + j * stepX;
    const float v = static_cast<float>(x - dx - w / 2) / s + static_cast<float>(w / 2);
    sourceColumn[j] = std::clamp(Nearest(v), colMin, colMax);
  }
  std::array<int64_t, 4> partial{};
  const std::vector<int>& table = sourceColumn;  // filled by this thread, read by the bands
  // A small level is summed sooner on one thread than the bands can be woken.
  const int share = int64_t{rows} * columns < 32768 ? 1 : c.Share(kJobCost, h);
  c.bands.Run(circle ? kJobCircleCost : kJobCost, share, [&](int band, int count) {
    int64_t sum = 0;
    for (int i = band; i < rows; i += count) {
      const int y = y0 + i * stepY;
      const float v = static_cast<float>(y - dy - h / 2) / s + static_cast<float>(h / 2);
      const int sy = std::clamp(Nearest(v), rowMin, rowMax);
      // The circle's samples of this row are one run of columns.
      int first = 0, last = columns - 1;
      if (circle) {
        const int64_t dy2 = int64_t{y - cy} * (y - cy);
        while (first <= last && int64_t{x0 + first * stepX - cx} * (x0 + first * stepX - cx) + dy2 > radius2) ++first;
        while (last >= first && int64_t{x0 + last * stepX - cx} * (x0 + last * stepX - cx) + dy2 > radius2) --last;
      }
      const uint32_t* crow = current + static_cast<size_t>(sy) * w;
      const auto fetch = [crow, t = table.data()](int j) { return crow[t[j]]; };
      if (grid)
        sum += RowCost(Gathered{grid + static_cast<size_t>(i) * columns}, fetch, first, last);
      else
        sum += RowCost(Strided{previous + static_cast<size_t>(y) * w, x0, stepX}, fetch, first, last);
    }
    partial[band] = sum;
  });
  return partial[0] + partial[1] + partial[2] + partial[3];
}

}  // namespace

int64_t EdfRegistrationCost(EdfFusionContext& c, const uint32_t* current, const uint32_t* previous, int w, int h,
                            int dx, int dy, float s, bool circle) {
  return Cost(c, current, previous, nullptr, w, h, dx, dy, s, circle);
}

namespace {

struct Search {
  int dx = 0, dy = 0;
  float s = 1.0f;
};

// Shift and scale of `cur` against `prev`, coarse to fine.
Search SearchShiftScale(EdfFusionContext& c, const RegPyramid& cur, const RegPyramid& prev) {
  Search r;
  int level = std::min(cur.Top(), prev.Top());
  // The walk comes back to shifts and scales it has measured on this level; each is measured once.
  struct Measured {
    int dx, dy;
    float s;
    int64_t cost;
  };
  std::vector<Measured> measured;
  int measuredLevel = level;
  auto cost = [&](int dx, int dy, float s) {
    if (measuredLevel != level) {
      measured.clear();
      measuredLevel = level;
    }
    for (const Measured& m : measured)
      if (m.dx == dx && m.dy == dy && m.s == s) return m.cost;
    const uint32_t* grid = static_cast<size_t>(level) < prev.grid.size() ? prev.grid[level].data() : nullptr;
    const int64_t v = Cost(c, cur.level[level], prev.level[level], grid, cur.w[level], cur.h[level], dx, dy, s, false);
    if (c.Running()) measured.push_back({dx, dy, s, v});
    return v;
  };
  // One round of shift tries (x then y); true when a try was taken.
  auto shiftTries = [&](int64_t& best) {
    bool taken = false;
    const int x = r.dx;
    for (int d : {x - 1, x + 1}) {
      const int64_t v = cost(d, r.dy, r.s);
      if (v < best) {
        best = v;
        r.dx = d;
        taken = true;
      }
    }
    const int y = r.dy;
    for (int d : {y - 1, y + 1}) {
      const int64_t v = cost(r.dx, d, r.s);
      if (v < best) {
        best = v;
        r.dy = d;
        taken = true;
      }
    }
    return taken;
  };
  for (; level >= 0 && c.Running(); --level) {
    for (;;) {
      int64_t best = cost(r.dx, r.dy, r.s);
      while (c.Running() && shiftTries(best)) {
      }
      if (!c.Running()) return r;
      const float m = static_cast<float>(std::max(cur.w[level], cur.h[level]));
      const float step = (m + 2.0f) / m - 1.0f;
      float bestScale = r.s;
      int64_t lowest = best;
      for (float t = r.s + step;; t += step) {
        const int64_t v = cost(r.dx, r.dy, t);
        if (v >= lowest) break;
        lowest = v;
        bestScale = t;
      }
      int64_t last = best;
      for (float t = r.s - step;; t -= step) {
        const int64_t v = cost(r.dx, r.dy, t);
        if (v > last || v >= kInvalidCost) break;
        if (v < lowest) {
          lowest = v;
          bestScale = t;
        }
        last = v;
      }
      if (lowest < best) {
        r.s = bestScale;
        continue;
      }
      break;
    }
    if (level > 0) {
      r.dx *= 2;
      r.dy *= 2;
    }
  }
  level = 0;
  int64_t best = cost(r.dx, r.dy, r.s);
  while (c.Running() && shiftTries(best)) {
  }
  return r;
}

// Bilinear colour of a cell position (0 <= x < w - 1, 0 <= y < h - 1).
inline void Bilinear(const uint32_t* plane, int w, float x, float y, float out[3]) {
  const int ix = static_cast<int>(x), iy = static_cast<int>(y);
  const float fx = x - static_cast<float>(ix), fy = y - static_cast<float>(iy);
  const uint32_t* r0 = plane + static_cast<size_t>(iy) * w + ix;
  const uint32_t* r1 = r0 + w;
  const float w00 = (1 - fx) * (1 - fy), w01 = fx * (1 - fy), w10 = (1 - fx) * fy, w11 = fx * fy;
  for (int ch = 0; ch < 3; ++ch)
    out[ch] = static_cast<float>(CellByte(r0[0], ch)) * w00 + static_cast<float>(CellByte(r0[1], ch)) * w01 +
              static_cast<float>(CellByte(r1[0], ch)) * w10 + static_cast<float>(CellByte(r1[1], ch)) * w11;
}

// The samples of `previous` for the smooth cost below: a sparser grid than the coarse cost's (this cost is
// evaluated many times per image), each sample taken bilinearly at a fixed pseudo-random offset within its
// cell. They do not depend on the transform, so they are taken once per pair of images. Samples lie on the
// image's own cells, as do the cells they are compared with: the plane's border mirrors the image, and its
// content moves against the image's under a scale or turn, which pulled the scale found towards 1 (by about
// half of a stack's drift of 0.05 % per frame) and the shift towards 0.
struct FineSamples {
  int columns = 0, rows = 0;
  float left = 0, top = 0, right = 0, bottom = 0;  // where a position in `current` counts: the image's cells
  std::vector<float> x, y;   // where each sample lies, row by row
  std::vector<float> colour; // its three channels
  // Of each sample, the kNear x kNear cells of the later image about where the starting transform takes it,
  // from (nearX, nearY) on. The refinement seldom moves a sample by a cell, so the cost finds its cells here,
  // side by side, instead of in two lines of a plane far larger than the caches (in the plane when it moved).
  static constexpr int kNear = 4;
  std::vector<uint32_t> near;
  std::vector<int32_t> nearX, nearY;
};

FineSamples TakeFineSamples(const EdfFusionContext& c, const uint32_t* previous, int w) {
  FineSamples f;
  const int m = c.margin, iw = c.width, ih = c.height;
  const int stepX = std::max(2, iw / 400), stepY = std::max(2, ih / 400);
  const int x0 = m + iw / 32, x1 = m + iw - iw / 32 - 2, y0 = m + ih / 32, y1 = m + ih - ih / 32 - 2;
  if (x1 < x0 || y1 < y0) return f;
  f.left = static_cast<float>(m);
  f.top = static_cast<float>(m);
  f.right = static_cast<float>(m + iw - 1);
  f.bottom = static_cast<float>(m + ih - 1);
  f.columns = (x1 - x0) / stepX + 1;
  f.rows = (y1 - y0) / stepY + 1;
  const size_t n = static_cast<size_t>(f.columns) * f.rows;
  f.x.resize(n);
  f.y.resize(n);
  f.colour.resize(3 * n);
  size_t k = 0;
  for (int i = 0; i < f.rows; ++i) {
    const int y = y0 + i * stepY;
    for (int x = x0; x <= x1; x += stepX, ++k) {
      const uint32_t hash = (static_cast<uint32_t>(x) * 2654435761u) ^ (static_cast<uint32_t>(y) * 2246822519u);
      f.x[k] = static_cast<float>(x) + static_cast<float>(hash >> 22) / 1024.0f;
      f.y[k] = static_cast<float>(y) + static_cast<float>((hash >> 12) & 1023u) / 1024.0f;
      Bilinear(previous, w, f.x[k], f.y[k], &f.colour[3 * k]);
    }
  }
  return f;
}

#if defined(__SSE2__)
// The cells of `current` near each sample under the starting transform (see FineSamples; the vector form of
// the cost reads them).
void TakeNearCells(FineSamples& f, const uint32_t* current, int w, int h, double dx, double dy, double s,
                   double angle) {
  constexpr int n = FineSamples::kNear;
  if (w < n || h < n || !(s > 0)) return;
  const size_t count = f.x.size();
  f.near.resize(count * n * n);
  f.nearX.resize(count);
  f.nearY.resize(count);
  const double cs = std::cos(angle) / s, sn = std::sin(angle) / s, hx = w / 2, hy = h / 2;
  for (size_t k = 0; k < count; ++k) {
    const double qx = static_cast<double>(f.x[k]) - dx - hx, qy = static_cast<double>(f.y[k]) - dy - hy;
    const double sx = qx * cs + qy * sn + hx, sy = qy * cs - qx * sn + hy;
    // The cell left of (above) the position and one more either side.
    const int ox = std::isfinite(sx) ? std::clamp(static_cast<int>(std::floor(sx)) - 1, 0, w - n) : 0;
    const int oy = std::isfinite(sy) ? std::clamp(static_cast<int>(std::floor(sy)) - 1, 0, h - n) : 0;
    f.nearX[k] = ox;
    f.nearY[k] = oy;
    uint32_t* out = &f.near[k * n * n];
    for (int r = 0; r < n; ++r)
      std::memcpy(out + r * n, current + static_cast<size_t>(oy + r) * w + ox, n * sizeof(uint32_t));
  }
}
#endif

// The mean squared colour difference between the samples of `previous` and `current` mapped through shift,
// scale and angle, sampled bilinearly. The nearest-cell cost moves only where a sample crosses half a cell,
// so it cannot see a scale or turn below about a pixel at the edge; this one is smooth in both. Interpolating
// only `current` would soften it by an amount that depends on the transform, and a softer frame matches a
// more blurred neighbour better: hence the offsets of the samples of `previous`, which soften both sides
// equally whatever the transform.
double FineCost(EdfFusionContext& c, const uint32_t* current, const FineSamples& f, int w, int h, double dx,
                double dy, double s, double angle) {
  constexpr double kNone = 1e300;
  if (!c.Running() || !(s > 0) || f.rows == 0) return kNone;
  const float cs = static_cast<float>(std::cos(angle) / s), sn = static_cast<float>(std::sin(angle) / s);
  const float hx = static_cast<float>(w / 2), hy = static_cast<float>(h / 2);
  const float fdx = static_cast<float>(dx), fdy = static_cast<float>(dy);
  std::array<double, 4> sums{};
  std::array<int64_t, 4> counts{};
  c.bands.Run(kJobCost, c.Share(kJobCost, h), [&](int band, int share) {
    double sum = 0;
    int64_t count = 0;
#if defined(__SSE2__)
    // Four of the band's rows at a time, one in each lane: each lane sums its own row's squared differences in
    // the row's order, as one row at a time would, but the four sums do not wait on each other. A sample
    // outside adds nothing (a sum of squares plus zero is the sum itself) and is not counted.
    const __m128 vcs = _mm_set1_ps(cs), vsn = _mm_set1_ps(sn), vhx = _mm_set1_ps(hx), vhy = _mm_set1_ps(hy);
    const __m128 vdx = _mm_set1_ps(fdx), vdy = _mm_set1_ps(fdy), one = _mm_set1_ps(1.0f);
    const __m128 vminX = _mm_set1_ps(f.left), vminY = _mm_set1_ps(f.top);
    const __m128 vmaxX = _mm_set1_ps(f.right), vmaxY = _mm_set1_ps(f.bottom);
    const __m128i bytes = _mm_set1_epi32(0xFF);
    const size_t columns = static_cast<size_t>(f.columns);
    const size_t near = f.near.empty() ? 0 : static_cast<size_t>(FineSamples::kNear);
    const uint32_t* nearCells = f.near.data();
    for (int i = band; i < f.rows; i += 4 * share) {
      int live = 0;
      const float *x[4], *y[4], *a[4];
      size_t first[4];  // the index of the lane's row's first sample
      for (int lane = 0; lane < 4; ++lane) {
        int row = i + lane * share;
        if (row < f.rows)
          ++live;
        else
          row = i;  // a lane without a row of its own repeats the first; its sums are dropped
        first[lane] = static_cast<size_t>(row) * columns;
        x[lane] = &f.x[static_cast<size_t>(row) * columns];
        y[lane] = &f.y[static_cast<size_t>(row) * columns];
        a[lane] = &f.colour[3 * static_cast<size_t>(row) * columns];
      }
      __m128 rowSum = _mm_setzero_ps();
      __m128i rowCount = _mm_setzero_si128();
      for (size_t k = 0; k < columns; ++k) {
        const __m128 px = _mm_set_ps(x[3][k], x[2][k], x[1][k], x[0][k]);
        const __m128 py = _mm_set_ps(y[3][k], y[2][k], y[1][k], y[0][k]);
        const __m128 qx = _mm_sub_ps(_mm_sub_ps(px, vdx), vhx), qy = _mm_sub_ps(_mm_sub_ps(py, vdy), vhy);
        __m128 sx = _mm_add_ps(_mm_add_ps(_mm_mul_ps(qx, vcs), _mm_mul_ps(qy, vsn)), vhx);
        __m128 sy = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(qy, vcs), _mm_mul_ps(qx, vsn)), vhy);
        const __m128 inside = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(sx, vminX), _mm_cmplt_ps(sx, vmaxX)),
                                         _mm_and_ps(_mm_cmpge_ps(sy, vminY), _mm_cmplt_ps(sy, vmaxY)));
        const int inMask = _mm_movemask_ps(inside);
        if (inMask == 0) continue;
        sx = _mm_and_ps(sx, inside);  // a sample outside reads cell 0
        sy = _mm_and_ps(sy, inside);
        const __m128i ix = _mm_cvttps_epi32(sx), iy = _mm_cvttps_epi32(sy);
        const __m128 fx = _mm_sub_ps(sx, _mm_cvtepi32_ps(ix)), fy = _mm_sub_ps(sy, _mm_cvtepi32_ps(iy));
        const __m128 gx = _mm_sub_ps(one, fx), gy = _mm_sub_ps(one, fy);
        const __m128 w00 = _mm_mul_ps(gx, gy), w01 = _mm_mul_ps(fx, gy), w10 = _mm_mul_ps(gx, fy), w11 = _mm_mul_ps(fx, fy);
        alignas(16) int32_t cx[4], cy[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(cx), ix);
        _mm_store_si128(reinterpret_cast<__m128i*>(cy), iy);
        // The four lanes' cells from their samples' near cells when all have them there (a lane outside reads
        // any, as it reads cell 0 of the plane below), else from the plane.
        const uint32_t* r[4];
        size_t down = near;
        for (int lane = 0; lane < 4 && down; ++lane) {
          const size_t sample = first[lane] + k;
          if (!(inMask >> lane & 1)) {
            r[lane] = nearCells + sample * near * near;
            continue;
          }
          const int ox = cx[lane] - f.nearX[sample], oy = cy[lane] - f.nearY[sample];
          if (ox < 0 || oy < 0 || ox > static_cast<int>(near) - 2 || oy > static_cast<int>(near) - 2)
            down = 0;
          else
            r[lane] = nearCells + (sample * near + static_cast<size_t>(oy)) * near + static_cast<size_t>(ox);
        }
        if (!down) {
          for (int lane = 0; lane < 4; ++lane) r[lane] = current + static_cast<size_t>(cy[lane]) * w + cx[lane];
          down = static_cast<size_t>(w);
        }
        const uint32_t *r0 = r[0], *r1 = r[1], *r2 = r[2], *r3 = r[3];
        auto cells = [](const uint32_t* p0, const uint32_t* p1, const uint32_t* p2, const uint32_t* p3, size_t o) {
          return _mm_set_epi32(static_cast<int>(p3[o]), static_cast<int>(p2[o]), static_cast<int>(p1[o]),
                               static_cast<int>(p0[o]));
        };
        const __m128i v00 = cells(r0, r1, r2, r3, 0), v01 = cells(r0, r1, r2, r3, 1);
        const __m128i v10 = cells(r0, r1, r2, r3, down), v11 = cells(r0, r1, r2, r3, down + 1);
        for (int ch = 0; ch < 3; ++ch) {
          const __m128i shift = _mm_cvtsi32_si128(8 * ch);
          auto channel = [&](__m128i v) { return _mm_cvtepi32_ps(_mm_and_si128(_mm_srl_epi32(v, shift), bytes)); };
          const __m128 b = _mm_add_ps(
              _mm_add_ps(_mm_add_ps(_mm_mul_ps(channel(v00), w00), _mm_mul_ps(channel(v01), w01)),
                         _mm_mul_ps(channel(v10), w10)),
              _mm_mul_ps(channel(v11), w11));
          const size_t o = 3 * k + static_cast<size_t>(ch);
          const __m128 d = _mm_sub_ps(_mm_set_ps(a[3][o], a[2][o], a[1][o], a[0][o]), b);
          rowSum = _mm_add_ps(rowSum, _mm_and_ps(_mm_mul_ps(d, d), inside));
        }
        rowCount = _mm_sub_epi32(rowCount, _mm_castps_si128(inside));
      }
      alignas(16) float sums4[4];
      alignas(16) int32_t counts4[4];
      _mm_store_ps(sums4, rowSum);
      _mm_store_si128(reinterpret_cast<__m128i*>(counts4), rowCount);
      for (int lane = 0; lane < live; ++lane) {
        sum += static_cast<double>(sums4[lane]);
        count += counts4[lane];
      }
    }
#else
    for (int i = band; i < f.rows; i += share) {
      float rowSum = 0;
      for (size_t k = static_cast<size_t>(i) * f.columns, end = k + f.columns; k < end; ++k) {
        const float qx = f.x[k] - fdx - hx, qy = f.y[k] - fdy - hy;
        const float sx = qx * cs + qy * sn + hx, sy = qy * cs - qx * sn + hy;
        if (!(sx >= f.left && sx < f.right && sy >= f.top && sy < f.bottom)) continue;
        float b[3];
        Bilinear(current, w, sx, sy, b);
        const float* a = &f.colour[3 * k];
        for (int ch = 0; ch < 3; ++ch) rowSum += (a[ch] - b[ch]) * (a[ch] - b[ch]);
        ++count;
      }
      sum += static_cast<double>(rowSum);
    }
#endif
    sums[band] = sum;
    counts[band] = count;
  });
  const int64_t count = counts[0] + counts[1] + counts[2] + counts[3];
  return count ? (sums[0] + sums[1] + sums[2] + sums[3]) / static_cast<double>(count) : kNone;
}

// Shift, scale (and angle) of the coarse search refined below its steps on the smooth cost: walks of the given
// step while the cost falls, then a parabola through the bracket, once more at a quarter of the step. The
// shift comes out to a fraction of a cell: a drift of less than a cell per frame would otherwise be missed in
// every pair and add up over the stack. Images that match exactly stay as found.
void RefineShiftScaleAngle(EdfFusionContext& c, const uint32_t* current, const uint32_t* previous, int w, int h,
                           double& dxFound, double& dyFound, float& scale, double& angle, double scaleStep,
                           double angleStep) {
  struct Fit {
    double dx, dy, s, a, cost;
  };
  FineSamples samples = TakeFineSamples(c, previous, w);
#if defined(__SSE2__)
  TakeNearCells(samples, current, w, h, dxFound, dyFound, static_cast<double>(scale), angle);
#endif
  auto costOf = [&](const Fit& f) { return FineCost(c, current, samples, w, h, f.dx, f.dy, f.s, f.a); };
  auto line = [&](Fit& f, double Fit::*p, double step) {
    const double finest = step / 4;
    for (int iteration = 0; iteration < 16 && step >= finest && c.Running(); ++iteration) {
      Fit l = f, r = f;
      l.*p -= step;
      r.*p += step;
      l.cost = costOf(l);
      r.cost = costOf(r);
      if (l.cost < f.cost && l.cost <= r.cost) {
        f = l;
        continue;
      }
      if (r.cost < f.cost) {
        f = r;
        continue;
      }
      const double denominator = l.cost + r.cost - 2 * f.cost;
      if (denominator > 0) {
        Fit k = f;
        k.*p += step * (l.cost - r.cost) / (2 * denominator);
        k.cost = costOf(k);
        if (k.cost < f.cost) f = k;
      }
      step /= 4;
    }
  };
  // One sweep: each parameter along its line, then the sweep's move repeated while the cost falls. The
  // parameters are coupled where only part of a frame is sharp (a turn about the centre moves a sharp side
  // as a shift does), and the cost's valley runs across the parameters' lines: sweeps of single lines alone
  // crept along it and stopped far off (0.6 px in a pair whose left side alone was sharp).
  auto sweep = [&](Fit& f) {
    const Fit before = f;
    line(f, &Fit::dx, 0.5);
    line(f, &Fit::dy, 0.5);
    line(f, &Fit::s, scaleStep);
    if (angleStep > 0) line(f, &Fit::a, angleStep);
    const Fit move{f.dx - before.dx, f.dy - before.dy, f.s - before.s, f.a - before.a, 0};
    for (int k = 0; k < 8 && c.Running(); ++k) {
      Fit t{f.dx + move.dx, f.dy + move.dy, f.s + move.s, f.a + move.a, 0};
      t.cost = costOf(t);
      if (!(t.cost < f.cost)) break;
      f = t;
    }
  };
  // Sweeps until one gains little, at most four.
  auto polish = [&](Fit f) {
    for (int r = 0; r < 4 && c.Running(); ++r) {
      const double before = f.cost;
      sweep(f);
      if (r > 0 && !(f.cost < before * (1 - 1e-4))) break;
    }
    return f;
  };
  Fit best{dxFound, dyFound, static_cast<double>(scale), angle, 0};
  best.cost = costOf(best);
  if (!(best.cost > 0) || best.cost >= 1e300) return;
  const double start = best.cost;
  // The shift walks in half cells while the cost falls, so a coarse shift a cell off comes right here too.
  best = polish(best);
  // What moves no cell by a twentieth is rounding, not drift, and not worth a warp.
  const double reach = std::max(w, h) / 2.0;
  const double moved = std::max({std::fabs(best.dx - dxFound), std::fabs(best.dy - dyFound),
                                 std::fabs(best.s - static_cast<double>(scale)) * reach, std::fabs(best.a - angle) * reach});
  if (!c.Running() || !(best.cost < start) || moved < 0.05) return;
  dxFound = best.dx;
  dyFound = best.dy;
  scale = static_cast<float>(best.s);
  angle = best.a;
}

// The plane into `scratch`, over the band threads.
void CopyPlane(EdfFusionContext& c, int job, const uint32_t* plane, uint32_t* scratch) {
  const size_t wp = static_cast<size_t>(c.paddedWidth);
  c.bands.Run(job, c.Share(job, c.paddedHeight), [&](int band, int count) {
    for (int y = band; y < c.paddedHeight; y += count) std::memcpy(scratch + y * wp, plane + y * wp, wp * 4);
  });
}

// Both warps resample with a Lanczos filter of three lobes (6 x 6 cells) and round: a bilinear filter softens
// fine texture at every fractional position (a cubic one still by a dB or so), and truncating each byte
// darkens the image by half a step, both against the image never warped (the last).
constexpr int kPhases = 256;  // fractions of a cell: a position within 1/512 of one
constexpr int kTaps = 6;      // cells -2 .. 3 about the one left of and above the position
struct TapWeights {
  // w0 and w1, w2 and w3, w4 and w5 as two 16-bit lanes, each pair in all four 32-bit lanes
  alignas(16) int32_t pair[kTaps / 2][4];
  int16_t w[kTaps];  // in 1/16384, summing to 16384
};

const TapWeights* TapTable() {
  static const std::vector<TapWeights> table = [] {
    std::vector<TapWeights> t(kPhases + 1);
    constexpr double kPi = 3.14159265358979323846;
    auto lanczos = [&](double x) {
      x = std::fabs(x);
      if (x < 1e-12) return 1.0;
      if (x >= 3) return 0.0;
      return 3 * std::sin(kPi * x) * std::sin(kPi * x / 3) / (kPi * kPi * x * x);
    };
    for (int p = 0; p <= kPhases; ++p) {
      const double f = static_cast<double>(p) / kPhases;
      double k[kTaps], total = 0;
      for (int q = 0; q < kTaps; ++q) total += k[q] = lanczos(f - (q - 2));
      int sum = 0;
      for (int q = 0; q < kTaps; ++q) sum += t[p].w[q] = static_cast<int16_t>(std::lround(k[q] / total * 16384));
      const int big = f < 0.5 ? 2 : 3;
      t[p].w[big] = static_cast<int16_t>(t[p].w[big] + 16384 - sum);  // flat stays flat
      for (int q = 0; q < kTaps; q += 2)
        for (int lane = 0; lane < 4; ++lane)
          t[p].pair[q / 2][lane] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(t[p].w[q])) |
                                                        static_cast<uint32_t>(static_cast<uint16_t>(t[p].w[q + 1])) << 16);
    }
    return t;
  }();
  return table.data();
}

inline int Phase(double fraction) { return static_cast<int>(fraction * kPhases + 0.5); }
inline int64_t Fixed(double v) { return std::llround(v * 4294967296.0); }
// The phase of a position in 1/2^32 of a cell past cell `cell` (its integer part).
inline int FixedPhase(int64_t at, int cell) {
  static_assert(kPhases == 256, "eight bits of the fraction");
  return static_cast<int>(((at + (int64_t{1} << 23)) >> 24) - (int64_t{cell} << 8));
}
// The cell at or left of v (within int range), without a call to floor.
inline int Below(double v) {
  const int i = static_cast<int>(v);
  return v < i ? i - 1 : i;
}

// The filter runs in two passes, across source rows and then down the columns of those rows: 12 taps a cell
// instead of 36. A row across keeps each channel in 1/64 of a step (16 bits whatever the bytes); the pass
// down sums in 1/2^20, rounds and clamps. All in integers, so the vector forms give the bytes of the plain ones.
using Across = int16_t;  // four per cell: blue, green, red and a lane for the flags

inline void AcrossCell(const uint32_t* row, const int columns[kTaps], const TapWeights& wx, Across* out) {
  for (int ch = 0; ch < 4; ++ch) {
    int32_t sum = 0;
    for (int q = 0; q < kTaps; ++q) sum += wx.w[q] * static_cast<int32_t>(row[columns[q]] >> (8 * ch) & 0xFFu);
    out[ch] = static_cast<Across>((sum + 128) >> 8);
  }
}

inline uint32_t DownCell(const Across* const rows[kTaps], const TapWeights& wy) {
  uint32_t cell = 0;
  for (int ch = 0; ch < 3; ++ch) {
    int32_t sum = 0;
    for (int j = 0; j < kTaps; ++j) sum += wy.w[j] * rows[j][ch];
    cell |= static_cast<uint32_t>(std::clamp((sum + (1 << 19)) >> 20, 0, 255)) << (8 * ch);
  }
  return cell;
}

#if defined(__SSE2__)
inline __m128i Pair(const TapWeights& t, int k) { return _mm_load_si128(reinterpret_cast<const __m128i*>(t.pair[k])); }

// Two neighbouring cells' bytes interleaved and widened: each 32-bit lane of a pairwise product with a pair
// of weights is one channel.
inline __m128i Interleaved(__m128i twoCells) {
  return _mm_unpacklo_epi8(_mm_unpacklo_epi8(twoCells, _mm_srli_si128(twoCells, 4)), _mm_setzero_si128());
}

// Across for the six cells from p on.
inline __m128i AcrossSums(const uint32_t* p, const TapWeights& wx) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i u = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 4));
  const __m128i sum =
      _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(Interleaved(v), Pair(wx, 0)),
                                  _mm_madd_epi16(Interleaved(_mm_srli_si128(v, 8)), Pair(wx, 1))),
                    _mm_madd_epi16(Interleaved(u), Pair(wx, 2)));
  return _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(128)), 8);
}

inline uint32_t DownCellVector(const Across* const rows[kTaps], const TapWeights& wy) {
  __m128i sum = _mm_setzero_si128();
  for (int j = 0; j < kTaps; j += 2) {
    const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[j]));
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[j + 1]));
    sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), Pair(wy, j / 2)));
  }
  const __m128i v = _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(1 << 19)), 20);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(v, v), _mm_setzero_si128()))) &
         0x00FFFFFFu;
}
#endif

inline uint32_t Down(const Across* const rows[kTaps], const TapWeights& wy, bool simd) {
#if defined(__SSE2__)
  if (simd) return DownCellVector(rows, wy);
#endif
  return DownCell(rows, wy);
}

// The rows across of one band, a window of them kept as the band goes down its rows (the rows a row of the
// result reads only move down with it).
class AcrossRows {
 public:
  AcrossRows(int width, int count) : width_(width), count_(count), cells_(static_cast<size_t>(width) * 4 * count) {}
  Across* Row(int r) { return cells_.data() + static_cast<size_t>(((r % count_) + count_) % count_) * width_ * 4; }
  // Rows first .. last made (by make(r, row)) unless made already.
  template <typename Make>
  void Need(int first, int last, const Make& make) {
    if (!started_ || first > next_ || first < next_ - count_) next_ = first;
    started_ = true;
    for (; next_ <= last; ++next_) make(next_, Row(next_));
  }

 private:
  int width_, count_;
  std::vector<Across> cells_;
  int next_ = 0;
  bool started_ = false;
};

// Rows first .. first + rows - 1 in one run per band, so that each band's window moves down.
void BandRuns(EdfFusionContext& c, int job, int first, int rows, const std::function<void(int from, int to)>& body) {
  if (rows <= 0) return;
  c.bands.Run(job, c.Share(job, rows), [&](int index, int count) {
    body(first + static_cast<int>(int64_t{rows} * index / count), first + static_cast<int>(int64_t{rows} * (index + 1) / count));
  });
}

}  // namespace

// Mode 1's warp: the image into the last image's geometry through shift Dx, Dy and scale S, with per-column
// tables computed once.
void EdfWarpShiftScale(EdfFusionContext& c, uint32_t* plane, uint32_t* scratch, double dxTotal, double dyTotal,
                       double scale, bool simd) {
  const int wp = c.paddedWidth, hp = c.paddedHeight, m = c.margin, w = c.width, h = c.height;
  CopyPlane(c, kJobWarpShiftScale, plane, scratch);
  std::fill_n(plane, c.PaddedCells(), Cell(0, 0, 0, kFlagOutside));
  const TapWeights* weights = TapTable();
  struct Column {
    int x0, phase;
    bool outside;
  };
  std::vector<Column> columns(wp);
  // The source cell and its fraction in phases; clamped to the image (marked outside) before the conversion,
  // so no scale can take it out of range.
  auto place = [&](float u, int size, int& x0, bool& outside) {
    outside = false;
    if (!(u >= static_cast<float>(m))) {
      x0 = m;
      outside = true;
      if (x0 <= size + m - 2) return 0;
    } else if (u >= static_cast<float>(size + m - 1)) {
      x0 = std::max(m, size + m - 2);
      outside = true;
      return 0;
    } else {
      x0 = static_cast<int>(u);
    }
    if (x0 > size + m - 2) {
      x0 = std::max(m, size + m - 2);
      outside = true;
      return 0;
    }
    return Phase(static_cast<double>(u - static_cast<float>(x0)));
  };
  for (int x = 0; x < wp; ++x) {
    const float u = static_cast<float>((x - dxTotal - wp / 2) * scale + wp / 2);
    columns[x].phase = place(u, w, columns[x].x0, columns[x].outside);
  }
  BandRuns(c, kJobWarpShiftScale, m, h, [&](int from, int to) {
    AcrossRows across(wp, kTaps + 2);
    // Row r across at the columns' positions; taps past the plane (an image of one column) clamped.
    auto make = [&](int r, Across* out) {
      const uint32_t* row = scratch + static_cast<size_t>(std::clamp(r, 0, hp - 1)) * wp;
      for (int x = m; x < m + w; ++x) {
        const Column& col = columns[x];
#if defined(__SSE2__)
        if (simd && col.x0 >= 2 && col.x0 + 3 < wp) {
          const __m128i v = AcrossSums(row + col.x0 - 2, weights[col.phase]);
          _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * x), _mm_packs_epi32(v, v));
          continue;
        }
#endif
        int at[kTaps];
        for (int k = 0; k < kTaps; ++k) at[k] = std::clamp(col.x0 - 2 + k, 0, wp - 1);
        AcrossCell(row, at, weights[col.phase], out + 4 * x);
      }
    };
    for (int y = from; y < to; ++y) {
      if (((y - from) & 15) == 0 && !c.Running()) return;
      const float t = static_cast<float>((y - dyTotal - hp / 2) * scale + hp / 2);
      int y0;
      bool rowOutside;
      const TapWeights& wy = weights[place(t, h, y0, rowOutside)];
      across.Need(y0 - 2, y0 + 3, make);
      const Across* rows[kTaps];
      for (int k = 0; k < kTaps; ++k) rows[k] = across.Row(y0 - 2 + k);
      const uint32_t* r0 = scratch + static_cast<size_t>(y0) * wp;
      const uint32_t* r1 = r0 + (y0 + 1 < hp ? wp : 0);
      uint32_t* out = plane + static_cast<size_t>(y) * wp;
      for (int x = m; x < m + w; ++x) {
        const Column& col = columns[x];
        const Across* at[kTaps];
        for (int k = 0; k < kTaps; ++k) at[k] = rows[k] + 4 * x;
        uint32_t flag = (rowOutside || col.outside) ? kFlagOutside : 0u;
        flag |= CellFlag(r0[col.x0]) | CellFlag(r0[col.x0 + 1]) | CellFlag(r1[col.x0]) | CellFlag(r1[col.x0 + 1]);
        out[x] = Down(at, wy, simd) | (flag & 0xFFu) << 24;
      }
    }
  });
  EdfMirrorBorder(c, plane);
}

// Mode 2's warp: rotation by h radians, scale and shift, with wrap-around. Source column X = a x + b y + c0,
// row Y = d x + e y + g of the result's cell (x, y). Across source row Y (an integer) the pass samples the
// column where that row meets the result's row through (x, Y): X' = A x + B Y + C; down, the result's cell
// takes its column at Y. A turn past 60 degrees leaves the passes far apart; it is taken cell by cell.
void EdfWarpRotate(EdfFusionContext& c, uint32_t* plane, uint32_t* scratch, double dxTotal, double dyTotal, double scale,
                   double angle, bool simd) {
  const int wp = c.paddedWidth, hp = c.paddedHeight;
  CopyPlane(c, kJobWarpRotate, plane, scratch);
  const TapWeights* weights = TapTable();
  const double sn = std::sin(angle), cs = std::cos(angle);
  const double halfW = wp / 2, halfH = hp / 2;
  const double a = cs / scale, b = sn / scale, d = -sn / scale, e = cs / scale;
  const double c0 = halfW - dxTotal - halfW * a - halfH * b, g = halfH - dyTotal - halfW * d - halfH * e;
  const double slope = 1 / (scale * cs), lean = sn / cs, start = c0 - lean * g;
  auto index = [](int i, int size) { return ((i % size) + size) % size; };
  // Flag 16 where the position or its next cells wrap, else the flags of the four cells about it (the rows
  // across carry their share of it in the flag lane).
  auto flagAt = [&](double px, double py) {
    if (!(px >= 0 && px < wp && py >= 0 && py < hp)) return uint32_t{kFlagOutside};
    const int ix = static_cast<int>(px), iy = static_cast<int>(py);
    if (ix + 1 >= wp || iy + 1 >= hp) return uint32_t{kFlagOutside};
    const uint32_t* p = scratch + static_cast<size_t>(iy) * wp + ix;
    return uint32_t{CellFlag(p[0])} | CellFlag(p[1]) | CellFlag(p[wp]) | CellFlag(p[wp + 1]);
  };
  auto wrapped = [](double v, int size) {
    if (v >= 0 && v < size) return v;
    v = std::isfinite(v) ? std::fmod(v, static_cast<double>(size)) : 0.0;
    if (v < 0) v += size;
    return v >= size ? 0.0 : v;
  };
  if (cs < 0.5) {
    c.Rows(kJobWarpRotate, c.Share(kJobWarpRotate, hp), 0, hp, [&](int y) {
      for (int x = 0; x < wp; ++x) {
        const double px = a * x + b * y + c0, py = d * x + e * y + g;
        const double cc = wrapped(px, wp), dd = wrapped(py, hp);
        const int ix = static_cast<int>(cc), iy = static_cast<int>(dd);
        const int fx = Phase(cc - ix), fy = Phase(dd - iy);
        Across cells[kTaps][4];
        const Across* rows[kTaps];
        int columns[kTaps];
        for (int k = 0; k < kTaps; ++k) columns[k] = index(ix - 2 + k, wp);
        for (int k = 0; k < kTaps; ++k) {
          AcrossCell(scratch + static_cast<size_t>(index(iy - 2 + k, hp)) * wp, columns, weights[fx], cells[k]);
          rows[k] = cells[k];
        }
        plane[static_cast<size_t>(y) * wp + x] = DownCell(rows, weights[fy]) | flagAt(px, py) << 24;
      }
    });
    return;
  }
  // The rows a result row reads span |d| wp of them, and the filter's six.
  const int window = static_cast<int>(std::ceil(std::fabs(d) * wp)) + kTaps + 6;
  // Positions step along a row in 1/2^32 of a cell, in integers.
  const int64_t slope32 = Fixed(slope), d32 = Fixed(d);
  BandRuns(c, kJobWarpRotate, 0, hp, [&](int from, int to) {
    AcrossRows across(wp, window);
    auto make = [&](int r, Across* out) {
      const uint32_t* row = scratch + static_cast<size_t>(index(r, hp)) * wp;
      int64_t at32 = Fixed(lean * r + start);
      for (int x = 0; x < wp; ++x, at32 += slope32) {
        const int ix = static_cast<int>(at32 >> 32);
        const TapWeights& wx = weights[FixedPhase(at32, ix)];
        // The flag lane: 16 where the column wraps, else the flags of the two cells about it.
        const bool inside = ix >= 0 && ix + 1 < wp;
        const Across flag = static_cast<Across>(inside ? CellFlag(row[ix]) | CellFlag(row[ix + 1]) : kFlagOutside);
#if defined(__SSE2__)
        if (simd && ix >= 2 && ix + 3 < wp) {
          const __m128i v = AcrossSums(row + ix - 2, wx);
          _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * x), _mm_packs_epi32(v, v));
          out[4 * x + 3] = flag;
          continue;
        }
#endif
        int at[kTaps];
        for (int k = 0; k < kTaps; ++k) at[k] = index(ix - 2 + k, wp);
        AcrossCell(row, at, wx, out + 4 * x);
        out[4 * x + 3] = flag;
      }
    };
    for (int y = from; y < to; ++y) {
      if (((y - from) & 15) == 0 && !c.Running()) return;
      const double rowY = e * y + g;
      const double y0 = rowY, y1 = d * (wp - 1) + rowY;
      // A cell more either side than the filter's: the stepped positions below may round across a cell.
      across.Need(Below(std::min(y0, y1)) - 3, Below(std::max(y0, y1)) + 4, make);
      uint32_t* out = plane + static_cast<size_t>(y) * wp;
      const Across* base[kTaps] = {};
      int baseRow = std::numeric_limits<int>::min();  // the row whose window `base` holds; it changes rarely
      int64_t down32 = Fixed(rowY);
      for (int x = 0; x < wp; ++x, down32 += d32) {
        const int iy = static_cast<int>(down32 >> 32);
        if (iy != baseRow) {
          for (int k = 0; k < kTaps; ++k) base[k] = across.Row(iy - 2 + k);
          baseRow = iy;
        }
        const Across* rows[kTaps];
        for (int k = 0; k < kTaps; ++k) rows[k] = base[k] + 4 * x;
        // Flag 16 where the position or its next cells wrap, else the flags of the four cells about it.
        const uint32_t flag = iy >= 0 && iy + 1 < hp ? static_cast<uint32_t>(rows[2][3] | rows[3][3]) & 0xFFu : kFlagOutside;
        out[x] = Down(rows, weights[FixedPhase(down32, iy)], simd) | flag << 24;
      }
    }
  });
}

namespace {

// The coarse search's scale step at full resolution.
double ScaleStep(const EdfFusionContext& c) {
  const double m = std::max(c.paddedWidth, c.paddedHeight);
  return (m + 2) / m - 1;
}

// What one band of the registration works in: both pyramids of the pair it measures (the earlier image's in
// the first half of its plane, the later one's in the second) and, for the rotation search, the turned image.
struct Lane {
  uint32_t* prevStore = nullptr;
  uint32_t* curStore = nullptr;
  uint32_t* rotated = nullptr;
  RegPyramid prev, cur;
  int prevOf = -1;  // the image whose pyramid `prev` holds
};

// The lanes of the registration, their planes taken here (the store is not shared between threads). The pairs
// are independent (each image against the one before as it was taken), so with enough of them each band
// measures whole pairs, its passes on its own thread: far fewer wake-ups than every pass split over the
// bands, and the same results, since a pass run inside a band is split as the bands would split it. With
// fewer pairs than that the bands would stand idle, and the pairs go one after another, each split.
bool MakeLanes(EdfFusionContext& c, bool rotation, std::vector<Lane>& lanes) {
  const int pairs = c.planeCount - 1, threads = c.bands.Threads();
  const int count = threads > 1 && pairs >= std::max(2, threads - 1) ? std::min(threads, pairs) : 1;
  lanes.assign(count, Lane{});
  const size_t half = c.PaddedCells() / 2;  // a pyramid above level 0 takes a third of the plane's cells
  for (int k = 0; k < count; ++k) {
    Lane& l = lanes[k];
    l.prevStore = c.store.AcquireWork(kRegistration0 + k);
    if (!l.prevStore) return false;
    l.curStore = l.prevStore + half;
    if (rotation && !(l.rotated = c.store.AcquireWork(kRegistrationRotated0 + k))) return false;
  }
  return true;
}

// measure(i, lane) for every image i > 0, on the lanes, and then idle(lane), when given, on each lane that
// finds no pair left: from the last image down, so that the earliest lanes to run out of pairs find the later
// images' work done. False when memory ran out.
bool MeasurePairs(EdfFusionContext& c, std::vector<Lane>& lanes, const std::function<void(int, Lane&)>& measure,
                  const std::function<void(Lane&)>& idle = nullptr) {
  const int n = c.planeCount;
  std::atomic<int> next{1};
  std::atomic<bool> failed{false};
  auto work = [&](Lane& l) {
    try {
      for (int k; c.Running() && !failed.load() && (k = next.fetch_add(1)) < n;) measure(idle ? n - k : k, l);
      if (idle && c.Running() && !failed.load()) idle(l);
    } catch (const std::bad_alloc&) {
      failed = true;
    }
  };
  if (lanes.size() == 1) {
    work(lanes[0]);
  } else {
    c.bands.Run(kJobRegistrationPairs, static_cast<int>(lanes.size()), [&](int band, int) { work(lanes[band]); });
  }
  return !failed.load();
}

bool RegisterShiftScale(EdfFusionContext& c, std::vector<Registration>& reg) {
  uint32_t* scratch = c.store.AcquireWork(kWarpScratch);
  std::vector<Lane> lanes;
  if (!scratch || !MakeLanes(c, false, lanes)) return false;
  const int n = c.planeCount;
  std::vector<uint32_t*> planes(n);
  for (int i = 0; i < n; ++i)
    if (!(planes[i] = c.store.AcquireImage(i))) return false;
  const bool measured = MeasurePairs(c, lanes, [&](int i, Lane& l) {
    if (l.prevOf != i - 1) BuildPyramid(c, planes[i - 1], l.prevStore, l.prev);
    BuildPyramid(c, planes[i], l.curStore, l.cur);
    const Search s = SearchShiftScale(c, l.cur, l.prev);
    double angle = 0.0, dx = s.dx, dy = s.dy;
    float scale = s.s;
    RefineShiftScaleAngle(c, planes[i], planes[i - 1], c.paddedWidth, c.paddedHeight, dx, dy, scale, angle,
                          ScaleStep(c), 0.0);
    reg[i].dx = dx;
    reg[i].dy = dy;
    reg[i].scale = scale;
    // This image's pyramid serves as the earlier one of the next pair, if this lane takes it.
    std::swap(l.prev, l.cur);
    std::swap(l.prevStore, l.curStore);
    l.prevOf = i;
  });
  if (!measured) return false;
  for (int e = n - 2; e >= 0 && c.Running(); --e) {
    double dxTotal = 0, dyTotal = 0, scale = 1.0;
    for (int k = e + 1; k < n; ++k) {
      dxTotal -= reg[k].dx;
      dyTotal -= reg[k].dy;
      scale *= static_cast<double>(reg[k].scale);
    }
    if (dxTotal == 0 && dyTotal == 0 && scale >= 0.9999 && scale <= 1.0001) continue;
    EdfWarpShiftScale(c, planes[e], scratch, dxTotal, dyTotal, scale);
  }
  return true;
}

bool RegisterRotate(EdfFusionContext& c, int largest, std::vector<Registration>& reg) {
  uint32_t* scratch = c.store.AcquireWork(kWarpScratch);
  std::vector<Lane> lanes;
  if (!scratch || !MakeLanes(c, true, lanes)) return false;
  const int n = c.planeCount;
  std::vector<uint32_t*> planes(n);
  for (int i = 0; i < n; ++i)
    if (!(planes[i] = c.store.AcquireImage(i))) return false;
  // Plane e is read by pairs e and e + 1 and goes by the transforms of pairs e + 1 .. n - 1: it may be warped
  // once pairs e .. n - 1 are measured (plane 0 once all are). A lane with no pair left warps what it may
  // while others still measure, in its own turned plane; the rest is warped over the bands after.
  const std::unique_ptr<std::atomic<bool>[]> pairDone(new std::atomic<bool>[n]{});
  std::vector<char> warpTaken(n, 0);
  std::mutex warpLock;
  auto warp = [&](int e, uint32_t* into) {
    double dxTotal = 0, dyTotal = 0, product = 1.0, angle = 0.0;
    for (int k = e + 1; k < n; ++k) {
      dxTotal -= reg[k].dx;
      dyTotal -= reg[k].dy;
      product *= static_cast<double>(reg[k].scale);
      angle -= reg[k].angle;
    }
    // Angle and scale as measured: truncated to hundredths of a degree and ten-thousandths they would move the
    // corners of a large image by a third of a cell, more than the measurement errs.
    const double scale = 1.0 / product;
    if (dxTotal == 0 && dyTotal == 0 && scale == 1.0 && angle == 0.0) return;
    EdfWarpRotate(c, planes[e], into, dxTotal, dyTotal, scale, angle);
  };
  auto idle = [&](Lane& l) {
    for (;;) {
      int e = -1;
      {
        const std::lock_guard<std::mutex> hold(warpLock);
        // Once every pair is measured, what is left goes faster split over the bands.
        bool all = true;
        for (int j = 1; all && j < n; ++j) all = pairDone[j].load(std::memory_order_acquire);
        for (int k = n - 2; k >= 0 && e < 0 && !all; --k) {
          bool ready = !warpTaken[k];
          for (int j = std::max(k, 1); ready && j < n; ++j) ready = pairDone[j].load(std::memory_order_acquire);
          if (ready) e = k;
        }
        if (e >= 0) warpTaken[e] = 1;
      }
      if (e < 0 || !c.Running()) return;
      warp(e, l.rotated);
    }
  };
  const bool measured = MeasurePairs(c, lanes, [&](int i, Lane& l) {
    // The image is measured against the one before as it was taken.
    BuildPyramid(c, planes[i - 1], l.prevStore, l.prev);
    struct Eval {
      int64_t cost = kInvalidCost;
      Search s;
    };
    // An angle is seen only through its cosine and sine in 1/2048, so the finer steps of the search come back
    // to turns already measured: each is measured once.
    struct Seen {
      int64_t cs, sn;
      Eval e;
    };
    std::vector<Seen> seen;
    auto evaluate = [&](double phi) {
      const int64_t cs = Turn::Cosine(phi), sn = Turn::Sine(phi);
      for (const Seen& m : seen)
        if (m.cs == cs && m.sn == sn) return m.e;
      Eval e;
      BuildTurnedPyramid(c, planes[i], phi, l.rotated, l.curStore, l.cur);
      e.s = SearchShiftScale(c, l.cur, l.prev);
      e.cost = EdfRegistrationCost(c, l.rotated, planes[i - 1], c.paddedWidth, c.paddedHeight, e.s.dx, e.s.dy,
                                   e.s.s, true);
      if (c.Running()) seen.push_back({cs, sn, e});
      return e;
    };
    double angle = 0.0;
    double step = static_cast<double>(static_cast<float>(largest) * 7.284f / 36000.0f);
    Eval centre = evaluate(angle);
    // A centre that matches exactly cannot be bettered.
    for (int pass = 0; pass < 100 && c.Running() && centre.cost > 0; ++pass) {
      const Eval left = evaluate(angle - step), right = evaluate(angle + step);
      if (!c.Running()) break;
      const int64_t cl = left.cost, cc = centre.cost, cr = right.cost;
      int64_t lowest = cc;
      bool centreLowest = true;
      if (cl < lowest) {
        lowest = cl;
        centreLowest = false;
      }
      if (cr < lowest) {
        lowest = cr;
        centreLowest = false;
      }
      if (!centreLowest) {
        const bool toLeft = lowest == cl;
        angle += toLeft ? -step : step;
        centre = toLeft ? left : right;
      }
      // Parabolic refinement through the three costs of this pass; the next pass compares with the lowest
      // cost of this one.
      const double denominator = static_cast<double>(cl) + static_cast<double>(cr) - 2.0 * static_cast<double>(lowest);
      if (denominator != 0.0) {
        const double k = static_cast<double>(cl - cr) * (step / 2) / denominator + angle;
        if (k > angle - step / 2 && k < angle + step / 2) {
          angle = k;
          step /= 2;
        }
      }
      if (centreLowest) step /= 2;
      const double tolerance = static_cast<double>(cc) / 1000.0;
      if (step * 360000.0 / 6.28318 < 1.0) break;
      if (std::fabs(static_cast<double>(cl - cc)) <= tolerance && std::fabs(static_cast<double>(cr - cc)) <= tolerance)
        break;
    }
    double dx = centre.s.dx, dy = centre.s.dy;
    float scale = centre.s.s;
    RefineShiftScaleAngle(c, planes[i], planes[i - 1], c.paddedWidth, c.paddedHeight, dx, dy, scale, angle,
                          ScaleStep(c), std::max(step, 0.02 * 3.14159265358979 / 180));
    reg[i].dx = dx;
    reg[i].dy = dy;
    reg[i].scale = scale;
    reg[i].angle = angle;
    pairDone[i].store(true, std::memory_order_release);
  }, lanes.size() > 1 ? std::function<void(Lane&)>(idle) : nullptr);
  if (!measured) return false;
  for (int e = n - 2; e >= 0 && c.Running(); --e)
    if (!warpTaken[e]) warp(e, scratch);
  return true;
}

}  // namespace

void EdfBalanceBrightness(EdfFusionContext& c) {
  const int wp = c.paddedWidth, hp = c.paddedHeight, n = c.planeCount;
  if (n <= 0) return;
  const int stepX = wp / 100 + 1, stepY = hp / 100 + 1;
  std::vector<std::array<int64_t, 3>> sums(n);
  for (int i = 0; i < n; ++i) {
    const uint32_t* p = c.store.AcquireImage(i);
    std::array<int64_t, 3> s{};
    for (int y = 0; y < hp; y += stepY)
      for (int x = 0; x < wp; x += stepX)
        for (int ch = 0; ch < 3; ++ch) s[ch] += CellByte(p[static_cast<size_t>(y) * wp + x], ch);
    for (auto& v : s)
      if (v == 0) v = 1;
    sums[i] = s;
    c.store.ReleaseImage(i);
  }
  const std::array<int64_t, 3> ref = sums[n - 1];
  for (int i = 0; i < n && c.Running(); ++i) {
    std::array<int64_t, 3> gain;
    std::array<std::array<uint8_t, 256>, 3> table;
    for (int ch = 0; ch < 3; ++ch) {
      gain[ch] = (ref[ch] * 65536 + sums[i][ch] / 2) / sums[i][ch];
      for (int j = 0; j < 256; ++j) table[ch][j] = static_cast<uint8_t>(std::min<int64_t>(255, (j * gain[ch] + 32768) / 65536));
    }
    uint32_t* p = c.store.AcquireImage(i);
    c.Rows(kJobOther, c.Share(kJobOther, hp), 0, hp, [&](int y) {
      uint32_t* row = p + static_cast<size_t>(y) * wp;
      for (int x = 0; x < wp; ++x) {
        const uint32_t v = row[x];
        const uint8_t b = CellByte(v, 0), g = CellByte(v, 1), r = CellByte(v, 2);
        uint32_t out;
        if (table[0][b] == 255 || table[1][g] == 255 || table[2][r] == 255) {
          // Saturating channels are scaled together, so the hue stays.
          const int64_t sb = gain[0] * b / 65536, sg = gain[1] * g / 65536, sr = gain[2] * r / 65536;
          const int64_t e = std::max<int64_t>({sb, sg, sr, 1});
          auto scaled = [&](int64_t s) { return static_cast<uint32_t>(std::min<int64_t>(255, s * 255 / e)); };
          out = scaled(sb) | scaled(sg) << 8 | scaled(sr) << 16;
        } else {
          out = uint32_t{table[0][b]} | uint32_t{table[1][g]} << 8 | uint32_t{table[2][r]} << 16;
        }
        row[x] = out | (v & 0xFF000000u);
      }
    });
    c.store.ReleaseImage(i);
  }
}

bool EdfAlign(EdfFusionContext& c, int mode, int maxAngle, std::vector<Registration>* found) {
  EdfBalanceBrightness(c);
  if (!c.Running()) return true;
  std::vector<Registration> reg(std::max(c.planeCount, 1));
  const bool ok = mode == EdfAlignShiftScale ? RegisterShiftScale(c, reg) : RegisterRotate(c, maxAngle * 10, reg);
  if (!ok) return false;
  if (c.Running())
    for (int i = 0; i < c.planeCount; ++i) EdfMirrorBorder(c, c.store.AcquireImage(i));
  if (found) *found = reg;
  return true;
}

}  // namespace edf
