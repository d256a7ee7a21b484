// The fast bodies. Each gives the bytes of its plain body in reference.cpp; where a fast body cannot promise
// that (a kernel too heavy for exact single-precision division, a window larger than the networks, an image
// whose colour table changes what the bytes mean), it hands the call to the plain body.
#include "imageops/fast.h"

#include <algorithm>
#include <bit>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <numeric>
#include <vector>

#include "imageops/dib_rows.h"
#include "imageops/engine.h"
#include "imageops/equalize_maps.h"
#include "imageops/rows.h"

namespace imageops::fast {

namespace {

const rows::Kernels& K() { return rows::Active(); }

// Pixels of `into` from a block of the same geometry.
void CopyPixels(void* into, const uint8_t* from) {
  const Rows r(into);
  std::memcpy(r.base, from, r.bytes());
}

// The source rows an output row reads, kept as they were before the pass: rows y + lo .. y + hi around
// output row y, loaded one ahead as the rows go up, so that a row is kept before it is overwritten.
template <typename Row>
class RowRing {
 public:
  RowRing(int lo, int hi, Row blank) : lo_(std::min(lo, 0)), size_(std::max(hi, 0) - std::min(lo, 0) + 1),
      rows_(static_cast<size_t>(size_), blank), which_(static_cast<size_t>(size_), -1) {}
  void Reset() { std::fill(which_.begin(), which_.end(), -1); }
  // Loads (with load(row, y)) what output row y can read that is not loaded yet.
  template <typename Load>
  void Advance(int y, int height, Load load) {
    for (int sy = std::max(0, y + lo_); sy <= std::min(height - 1, y + lo_ + size_ - 1); ++sy) {
      const size_t at = static_cast<size_t>(sy % size_);
      if (which_[at] != sy) {
        load(rows_[at], sy);
        which_[at] = sy;
      }
    }
  }
  Row& operator[](int sy) { return rows_[static_cast<size_t>(sy % size_)]; }

 private:
  int lo_, size_;
  std::vector<Row> rows_;
  std::vector<int> which_;
};

}  // namespace

// ---- Rank filter: a sorting network per window, 32 samples at a time ----

int DibRankFilter(void* dib, int size, int passes, int rank) {
  if (!dib || rank < 0 || rank > 100 || size < 1 || passes <= 0) return ref::DibRankFilter(dib, size, passes, rank);
  const int m = (size - 1) / 2;
  const int side = 2 * m + 1;
  if (side > 11) return ref::DibRankFilter(dib, size, passes, rank);
  const Rows r(dib);
  const int n = side * side;
  const int p = rank * (n - 1) / 100;
  const rows::RankPlan& plan = rows::RankPlanFor(side, p);
  const bool colour = r.bits == 24;
  const int step = colour ? 3 : 1;
  const int columns = colour ? r.width : static_cast<int>(std::min<int64_t>(r.width, r.stride));
  if (columns - 2 * m <= 0 || r.height - 2 * m <= 0) return 1;  // no window fits
  const size_t first = static_cast<size_t>(step * m);
  const size_t count = static_cast<size_t>(step) * static_cast<size_t>(columns - 2 * m);
  std::vector<uint8_t> planes(static_cast<size_t>(side) * (count + 2 * first));
  if (side == 3 && p == 4) {
    // Two rows at a time, in place: the kernel keeps the lower of its two rows as it was, for the next two;
    // an odd row goes first, alone, from copies of its rows.
    const size_t bytes = count + 2 * first;
    std::vector<uint8_t> kept(3 * bytes);
    uint8_t *above = kept.data(), *spare = above + bytes, *own = spare + bytes;
    for (int pass = 0; pass < passes; ++pass) {
      std::memcpy(above, r.row(0), bytes);
      int y = 1;
      if ((r.height - 2) % 2) {
        std::memcpy(own, r.row(1), bytes);
        const uint8_t* rows3[3] = {above, own, r.row(2)};
        K().median3(r.row(1) + first, rows3, step, count, planes.data(), spare);
        std::swap(above, own);
        y = 2;
      }
      for (; y + 1 < r.height - 1; y += 2) {
        const uint8_t* rows4[4] = {above, r.row(y), r.row(y + 1), r.row(y + 2)};
        K().median3Pair(r.row(y) + first, r.row(y + 1) + first, rows4, step, count, spare);
        std::swap(above, spare);
      }
    }
    return 1;
  }
  // In place over a ring of the rows as the pass found them; the pixels no window covers keep their values.
  // The 7 × 7, 9 × 9 and 11 × 11 medians make four rows at a time, then two, then one: the ring holds three
  // rows more; the 5 × 5 median makes two, then one: one row more.
  const bool grouped = (side == 7 && p == 24) || (side == 9 && p == 40) || (side == 11 && p == 60);
  const bool paired = side == 5 && p == 12;
  RowRing<std::vector<uint8_t>> ring(-m, grouped ? m + 3 : paired ? m + 1 : m, std::vector<uint8_t>(count + 2 * first));
  auto load = [&](std::vector<uint8_t>& row, int y) { std::memcpy(row.data(), r.row(y), row.size()); };
  const uint8_t* window[14];
  for (int pass = 0; pass < passes; ++pass) {
    ring.Reset();
    for (int y = m; y < r.height - m; ++y) {
      ring.Advance(y, r.height, load);
      for (int k = 0; k < side; ++k) window[k] = ring[y - m + k].data();
      uint8_t* out = r.row(y) + first;
      if (grouped && y + 3 < r.height - m) {
        for (int k = side; k < side + 3; ++k) window[k] = ring[y - m + k].data();
        uint8_t* four[4] = {out, r.row(y + 1) + first, r.row(y + 2) + first, r.row(y + 3) + first};
        (side == 7 ? K().median7Quad : side == 9 ? K().median9Quad : K().median11Quad)(four, window, step, count,
                                                                                      planes.data());
        y += 3;
        continue;
      }
      if (paired && y + 1 < r.height - m) {
        window[side] = ring[y + m + 1].data();
        K().median5Pair(out, r.row(y + 1) + first, window, step, count);
        ++y;
        continue;
      }
      if (grouped && y + 1 < r.height - m) {
        window[side] = ring[y + m + 1].data();
        (side == 7 ? K().median7Pair : side == 9 ? K().median9Pair : K().median11Pair)(
            out, r.row(y + 1) + first, window, step, count, planes.data());
        ++y;
        continue;
      }
      if (side == 5 && p == 12) K().median5(out, window, step, count, planes.data());
      else if (side == 11 && p == 60) K().median11(out, window, step, count, planes.data());
      else K().rankSorted(out, window, side, step, count, plan, planes.data());
    }
  }
  return 1;
}

// ---- Equalisation: the luminance through per-channel tables, no array of doubles ----

namespace {

struct LumaTables {
  double r[256], g[256], b[256];
  LumaTables() {
    for (int i = 0; i < 256; ++i) {
      r[i] = 0.299 * i;
      g[i] = 0.587 * i;
      b[i] = 0.114 * i;
    }
  }
  // As 0.299 red + 0.587 green + 0.114 blue evaluates: the products, then the sums from the left.
  double Y(const uint8_t* px) const { return r[px[2]] + g[px[1]] + b[px[0]]; }
};

const LumaTables& Luma() {
  static const LumaTables t;
  return t;
}

// The luminance level, Y truncated, from whole numbers: Y is exactly s / 1000 with s = 299 red + 587 green +
// 114 blue, and the double sum misses it by far less than 0.001, so its integer part is s / 1000 unless s is
// a multiple of 1000 (every grey among them), where the double sum may fall just below: there it is the
// double sum's.
struct LumaLevels {
  uint32_t r[256], g[256], b[256];
  LumaLevels() {
    for (uint32_t i = 0; i < 256; ++i) {
      r[i] = 299 * i;
      g[i] = 587 * i;
      b[i] = 114 * i;
    }
  }
  int Level(const uint8_t* px) const {
    const uint32_t s = r[px[2]] + g[px[1]] + b[px[0]], q = s / 1000;
    return q * 1000 != s ? static_cast<int>(q) : static_cast<int>(Luma().Y(px));
  }
};

const LumaLevels& Levels() {
  static const LumaLevels t;
  return t;
}

}  // namespace

int DibEqualize(void* dib, ref::Mapping mapping) {
  if (!dib) return NoImage();
  const Rows r(dib);
  if (r.bits != 8 && r.bits != 24) return DepthNotTaken(r.bits, "8 and 24 bits");
  int32_t parts[4][256] = {};
  if (r.bits == 8) {
    for (int y = 0; y < r.height; ++y) {
      const uint8_t* p = r.row(y);
      int x = 0;
      for (; x + 4 <= r.width; x += 4) {
        ++parts[0][p[x]];
        ++parts[1][p[x + 1]];
        ++parts[2][p[x + 2]];
        ++parts[3][p[x + 3]];
      }
      for (; x < r.width; ++x) ++parts[0][p[x]];
    }
  } else {
    const LumaLevels& t = Levels();
    for (int y = 0; y < r.height; ++y) {
      const uint8_t* p = r.row(y);
      int x = 0;
      for (; x + 2 <= r.width; x += 2, p += 6) {
        ++parts[0][t.Level(p)];
        ++parts[1][t.Level(p + 3)];
      }
      for (; x < r.width; ++x, p += 3) ++parts[0][t.Level(p)];
    }
  }
  int32_t count[256];
  for (int v = 0; v < 256; ++v) count[v] = parts[0][v] + parts[1][v] + parts[2][v] + parts[3][v];
  double c[256];
  Cumulative(count, static_cast<double>(r.height), static_cast<double>(r.width), c);
  uint8_t table[256];
  WholeImageTable(c, mapping, r.bits == 24, table);
  const size_t bytes = static_cast<size_t>(r.bits == 8 ? r.width : 3 * r.width);
  for (int y = 0; y < r.height; ++y) K().lookup(r.row(y), r.row(y), table, bytes);
  return 1;
}

int DibEqualizeLocal(void* dib, int window, ref::Mapping mapping) { return ref::DibEqualizeLocal(dib, window, mapping); }

// ---- Convolution: the points as whole-row multiply-adds, separable kernels in two passes, boxes as running
// sums; in place over a ring of the source rows ----

namespace {

// The kernel as a column of row factors times a row of column factors, when it is a full box of that form.
bool Separable(const KERNAL& k, std::vector<int32_t>& rowFactor, std::vector<int32_t>& columnFactor) {
  if (k.count != k.width * k.height) return false;
  std::vector<int32_t> grid(static_cast<size_t>(k.count), 0);
  std::vector<bool> seen(static_cast<size_t>(k.count), false);
  for (int i = 0; i < k.count; ++i) {
    const int c = k.points[static_cast<size_t>(i)].dx + k.xOffset, r = k.yOffset - k.points[static_cast<size_t>(i)].dy;
    const size_t at = static_cast<size_t>(r * k.width + c);
    if (seen[at]) return false;
    seen[at] = true;
    grid[at] = k.weights[static_cast<size_t>(i)];
  }
  // The first row with a weight gives the column factors, divided by their common divisor.
  int first = -1;
  for (int r = 0; r < k.height && first < 0; ++r)
    for (int c = 0; c < k.width; ++c)
      if (grid[static_cast<size_t>(r * k.width + c)] != 0) first = r;
  if (first < 0) return false;
  int32_t g = 0;
  for (int c = 0; c < k.width; ++c) g = std::gcd(g, grid[static_cast<size_t>(first * k.width + c)]);
  columnFactor.assign(static_cast<size_t>(k.width), 0);
  for (int c = 0; c < k.width; ++c) columnFactor[static_cast<size_t>(c)] = grid[static_cast<size_t>(first * k.width + c)] / g;
  const auto nonzero = std::find_if(columnFactor.begin(), columnFactor.end(), [](int32_t v) { return v != 0; });
  if (nonzero == columnFactor.end()) return false;
  const int pivot = static_cast<int>(nonzero - columnFactor.begin());
  rowFactor.assign(static_cast<size_t>(k.height), 0);
  for (int r = 0; r < k.height; ++r) {
    const int32_t w = grid[static_cast<size_t>(r * k.width + pivot)];
    if (w % columnFactor[static_cast<size_t>(pivot)] != 0) return false;
    rowFactor[static_cast<size_t>(r)] = w / columnFactor[static_cast<size_t>(pivot)];
    for (int c = 0; c < k.width; ++c)
      if (int64_t{rowFactor[static_cast<size_t>(r)]} * columnFactor[static_cast<size_t>(c)] != grid[static_cast<size_t>(r * k.width + c)])
        return false;
  }
  return true;
}

constexpr size_t kBlock = 4096;  // samples of an accumulator block, which stays in the first-level cache

// One source row as the pass found it (`raw`, the samples of the computed columns and the kernel's reach
// around them), and for separable kernels its horizontal sums over the computed columns (in 16 or 32 bits).
struct SourceRow {
  std::vector<uint8_t> raw;
  std::vector<int16_t> sum16;
  std::vector<int32_t> sum32;
};

}  // namespace

int DibConvolve(void* dib, const KERNAL* kernel, int passes, int strength) {
  if (!dib) return NoImage();
  if (!kernel || !KernelIsValid(*kernel)) return Fail("the kernel is not valid");
  if (passes <= 0) return Fail("no pass asked for");
  const Rows r(dib);
  if (r.bits != 8 && r.bits != 24) return DepthNotTaken(r.bits, "8 and 24 bits");
  const KERNAL& k = *kernel;
  int64_t absSum = 0;
  for (int32_t w : k.weights) absSum += std::abs(int64_t{w});
  if (255 * absSum >= (int64_t{1} << 24) || strength < -64 || strength > 64)
    return ref::DibConvolve(dib, kernel, passes, strength);
  const bool narrow = 255 * absSum < (int64_t{1} << 15);  // every sum fits 16 bits
  const size_t bpp = static_cast<size_t>(r.bits / 8);
  const int yTop = r.height - 1 - k.yOffset, yBottom = k.height - 1 - k.yOffset;
  const int xFirst = k.xOffset, xLast = r.width - k.width + k.xOffset;
  if (yTop < yBottom || xLast < xFirst) return 1;  // the kernel's box fits nowhere
  int32_t wsum = 0;
  for (int32_t w : k.weights) wsum += w;
  const size_t samples = bpp * static_cast<size_t>(xLast - xFirst + 1);
  const size_t left = bpp * static_cast<size_t>(k.xOffset);               // reach to the left of a sample
  const size_t span = samples + bpp * static_cast<size_t>(k.width - 1);  // raw bytes a source row keeps
  const size_t boxStart = bpp * static_cast<size_t>(xFirst) - left;       // the first of them in the row
  std::vector<int32_t> rowFactor, columnFactor;
  const bool separable = Separable(k, rowFactor, columnFactor);
  // A box of ones whose sums fit 16 bits: running sums across the rows.
  const bool box = separable && narrow && std::all_of(k.weights.begin(), k.weights.end(), [](int32_t w) { return w == 1; });
  // The column factors from the first that is not 0 to the last, for the one-pass row sums.
  std::vector<int16_t> columnTaps;
  size_t columnFirst = 0;
  if (separable && narrow) {
    int first = 0, last = static_cast<int>(columnFactor.size()) - 1;
    while (first <= last && columnFactor[static_cast<size_t>(first)] == 0) ++first;
    while (last >= first && columnFactor[static_cast<size_t>(last)] == 0) --last;
    for (int c = first; c <= last; ++c) columnTaps.push_back(static_cast<int16_t>(columnFactor[static_cast<size_t>(c)]));
    columnFirst = bpp * static_cast<size_t>(std::max(first, 0));
  }
  SourceRow blank;
  blank.raw.assign(span, 0);
  if (separable && narrow) blank.sum16.assign(samples, 0);
  if (separable && !narrow) blank.sum32.assign(samples, 0);
  // Dy of the kernel's rows run from yOffset - height + 1 to yOffset; the box's running sum also takes out
  // the row below its window.
  RowRing<SourceRow> ring(k.yOffset - k.height + 1 - (box ? 1 : 0), k.yOffset, blank);
  std::vector<int16_t> box16, one16;  // the sums of powers of two columns for the box
  // Where no output reads the original pixels (a plain division, rows summed in one pass), the row sums come
  // straight from the image: a source row is loaded before any output row at or above it is written.
  const bool direct = separable && narrow && strength == 10 && wsum >= 2 && wsum < (1 << 15) && (box || k.height <= 8);
  auto load = [&](SourceRow& s, int y) {
    const uint8_t* raw = r.row(y) + boxStart;
    if (!direct) {
      std::memcpy(s.raw.data(), raw, span);
      raw = s.raw.data();
    }
    if (!separable) return;
    // Boxes wider than 8 sum faster from sums of column pairs (up to 16) or over powers of two.
    if (narrow && columnTaps.size() <= (box ? 8u : 16u)) {
      K().taps8x16(s.sum16.data(), raw + columnFirst, columnTaps.data(), static_cast<int>(columnTaps.size()), bpp, samples);
      return;
    }
    if (box && k.width <= 16) {
      // Sums of column pairs, then up to eight of them (and the last column of an odd width) in one pass.
      one16.resize(span);
      box16.resize(span);
      K().widen16(one16.data(), raw, span);
      K().pairAdd16(box16.data(), one16.data(), bpp, span - bpp);
      const int16_t* terms[9];
      int count = 0;
      for (int c = 0; c + 1 < k.width; c += 2) terms[count++] = box16.data() + bpp * static_cast<size_t>(c);
      if (k.width % 2) terms[count++] = one16.data() + bpp * static_cast<size_t>(k.width - 1);
      const int16_t ones[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
      K().rowTaps16(s.sum16.data(), terms, ones, count, samples);
      return;
    }
    if (box) {
      // The sum of width columns from sums over powers of two: w = sum of its binary digits.
      one16.resize(span);
      box16.resize(span);
      K().widen16(one16.data(), raw, span);
      std::fill(s.sum16.begin(), s.sum16.end(), 0);
      size_t covered = 0;
      size_t have = 1;  // columns summed in one16
      for (int bits = k.width; bits; bits >>= 1) {
        if (bits & 1) {
          K().add16(s.sum16.data(), one16.data() + bpp * covered, samples);
          covered += have;
        }
        if (bits > 1) {
          K().pairAdd16(box16.data(), one16.data(), bpp * have, span - bpp * (2 * have - 1));
          std::swap(box16, one16);
          have *= 2;
        }
      }
      return;
    }
    for (int c = 0; c < k.width; ++c) {
      const int32_t f = columnFactor[static_cast<size_t>(c)];
      if (f == 0) continue;
      if (narrow) K().mulAdd8x16(s.sum16.data(), raw + bpp * static_cast<size_t>(c), static_cast<int16_t>(f), samples);
      else K().mulAdd8(s.sum32.data(), raw + bpp * static_cast<size_t>(c), f, samples);
    }
  };
  auto loadSeparable = [&](SourceRow& s, int y) {
    if (separable && !box && !(narrow && columnTaps.size() <= 16)) {
      std::fill(s.sum16.begin(), s.sum16.end(), 0);
      std::fill(s.sum32.begin(), s.sum32.end(), 0);
    }
    load(s, y);
  };
  std::vector<int16_t> acc16(narrow ? std::min(samples, kBlock) : 0), running(box ? samples : 0);
  std::vector<int32_t> acc32(narrow ? 0 : std::min(samples, kBlock));
  // The points of each weight but 0, for sums too wide for 16 bits.
  std::map<int32_t, std::vector<KernelPoint>> byWeight;
  if (!separable && !narrow)
    for (int i = 0; i < k.count; ++i)
      if (k.weights[static_cast<size_t>(i)] != 0) byWeight[k.weights[static_cast<size_t>(i)]].push_back(k.points[static_cast<size_t>(i)]);
  std::vector<int16_t> sum16(byWeight.empty() ? 0 : std::min(samples, kBlock));
  auto at = [&](int y, KernelPoint pt, size_t s0) {
    return ring[y + pt.dy].raw.data() + left + s0 + static_cast<std::ptrdiff_t>(bpp) * pt.dx;
  };
  for (int pass = 0; pass < passes; ++pass) {
    ring.Reset();
    bool haveRunning = false;
    for (int y = yBottom; y <= yTop; ++y) {
      ring.Advance(y, r.height, loadSeparable);
      const uint8_t* own = ring[y].raw.data() + left;
      uint8_t* out = r.row(y) + bpp * static_cast<size_t>(xFirst);
      if (box) {
        // The window's rows are y + yOffset - height + 1 .. y + yOffset.
        const int low = y + k.yOffset - k.height + 1, high = y + k.yOffset;
        if (!haveRunning) {
          std::fill(running.begin(), running.end(), 0);
          for (int sy = low; sy <= high; ++sy) K().add16(running.data(), ring[sy].sum16.data(), samples);
          haveRunning = true;
        } else if (strength == 10 && wsum >= 2 && wsum < (1 << 15)) {
          K().slideFinish16(out, running.data(), ring[high].sum16.data(), ring[low - 1].sum16.data(), samples, wsum, k.boost);
          continue;
        } else {
          K().add16(running.data(), ring[high].sum16.data(), samples);
          K().sub16(running.data(), ring[low - 1].sum16.data(), samples);
        }
        K().finish16(out, running.data(), own, samples, wsum, strength, k.boost);
        continue;
      }
      for (size_t s0 = 0; s0 < samples; s0 += kBlock) {
        const size_t len = std::min(kBlock, samples - s0);
        // Up to eight rows in one pass (the compiler vectorises no more), writing the whole block itself.
        const bool rowTaps = separable && narrow && k.height <= 8;
        if (narrow && !rowTaps) std::fill(acc16.begin(), acc16.begin() + static_cast<std::ptrdiff_t>(len), 0);
        else if (!narrow) std::fill(acc32.begin(), acc32.begin() + static_cast<std::ptrdiff_t>(len), 0);
        if (rowTaps) {
          // Kernel row kr reads source row y + yOffset - kr.
          const int16_t* from[16];
          int16_t w[16];
          int taps = 0;
          for (int kr = 0; kr < k.height; ++kr) {
            const int32_t f = rowFactor[static_cast<size_t>(kr)];
            if (f == 0) continue;
            from[taps] = ring[y + k.yOffset - kr].sum16.data() + s0;
            w[taps++] = static_cast<int16_t>(f);
          }
          if (strength == 10) {
            K().rowTapsFinish16(out + s0, from, w, taps, len, wsum, k.boost, acc16.data());
            continue;
          }
          K().rowTaps16(acc16.data(), from, w, taps, len);
        } else if (separable) {
          for (int kr = 0; kr < k.height; ++kr) {
            const int32_t f = rowFactor[static_cast<size_t>(kr)];
            if (f == 0) continue;
            const SourceRow& s = ring[y + k.yOffset - kr];
            if (narrow) K().mulAdd16(acc16.data(), s.sum16.data() + s0, static_cast<int16_t>(f), len);
            else K().mulAdd32(acc32.data(), s.sum32.data() + s0, f, len);
          }
        } else if (!narrow) {
          // Points of one weight summed in 16 bits, sixteen rows a pass, then multiplied once.
          for (const auto& [w, points] : byWeight) {
            if (points.size() == 1) {
              K().mulAdd8(acc32.data(), at(y, points[0], s0), w, len);
              continue;
            }
            for (size_t p0 = 0; p0 < points.size(); p0 += 16) {
              const uint8_t* from[16];
              const size_t count = std::min<size_t>(16, points.size() - p0);
              for (size_t j = 0; j < count; ++j) from[j] = at(y, points[p0 + j], s0);
              K().sum8x16(sum16.data(), from, static_cast<int>(count), len);
              K().mulAdd16x32(acc32.data(), sum16.data(), w, len);
            }
          }
        } else {
          for (int i = 0; i < k.count; ++i) {
            const KernelPoint pt = k.points[static_cast<size_t>(i)];
            const uint8_t* from = ring[y + pt.dy].raw.data() + left + s0 + static_cast<std::ptrdiff_t>(bpp) * pt.dx;
            const int32_t w = k.weights[static_cast<size_t>(i)];
            if (narrow) K().mulAdd8x16(acc16.data(), from, static_cast<int16_t>(w), len);
            else K().mulAdd8(acc32.data(), from, w, len);
          }
        }
        if (narrow) K().finish16(out + s0, acc16.data(), own + s0, len, wsum, strength, k.boost);
        else K().finish(out + s0, acc32.data(), own + s0, len, wsum, strength, k.boost);
      }
    }
  }
  return 1;
}

// ---- Sobel: whole rows, three original rows kept ----

int DibSobel(void* dib) {
  if (!dib) return NoImage();
  const Rows r(dib);
  if (r.bits != 8 && r.bits != 24) return DepthNotTaken(r.bits, "8 and 24 bits");
  const size_t rowBytes = static_cast<size_t>(r.stride);
  Block keep = Buffer(3 * rowBytes);
  if (!keep) return NoMemory();
  if (r.width < 3 || r.height < 3) return 1;
  const size_t bpp = static_cast<size_t>(r.bits / 8);
  const size_t n = bpp * static_cast<size_t>(r.width - 2);
  // Slot y % 3 holds the original of row y.
  auto slot = [&](int y) { return keep.get() + rowBytes * static_cast<size_t>(y % 3); };
  std::memcpy(slot(0), r.row(0), rowBytes);
  std::memcpy(slot(1), r.row(1), rowBytes);
  for (int y = 1; y <= r.height - 2; ++y) {
    std::memcpy(slot(y + 1), r.row(y + 1), rowBytes);
    uint8_t* out = r.row(y);
    K().sobel(out + bpp, slot(y - 1) + bpp, slot(y) + bpp, slot(y + 1) + bpp, static_cast<int>(bpp), n);
    std::memcpy(out + bpp * static_cast<size_t>(r.width - 1), out + bpp * static_cast<size_t>(r.width - 2), bpp);
    std::memcpy(out, out + bpp, bpp);
  }
  const size_t used = bpp * static_cast<size_t>(r.width);
  std::memcpy(r.row(0), r.row(1), used);
  std::memcpy(r.row(r.height - 1), r.row(r.height - 2), used);
  return 1;
}

// ---- Binarisation of bytes against the level, in place (the scratch copy of the plain body is never read
// where it could differ) ----

int DibBinarize(void* dib, int threshold) {
  if (!dib || DibHeader(dib)->biBitCount != 8 || DibColorCount(dib) != 256) return ref::DibBinarize(dib, threshold);
  const Rows r(dib);
  const int t = threshold * 255 / 100;
  for (int y = 0; y < r.height; ++y) {
    uint8_t* row = r.row(y);
    if (t < 0) std::memset(row, 255, static_cast<size_t>(r.width));
    else if (t >= 255) std::memset(row, 0, static_cast<size_t>(r.width));
    else K().above(row, row, static_cast<uint8_t>(t), static_cast<size_t>(r.width));
  }
  return 1;
}

// ---- Flat morphology: runs of points as doubling extremes of rows, in place ----


// The longest run of a row, and the tallest rectangle, whose extremes go without the running ones.
constexpr int kDirectRun = 11;
constexpr int kDirectSide = 7;
// The same for elements of other shapes, whose rows' extremes of several lengths share the doubling.
constexpr int kDirectShapeRun = 7;

int DibMorphFlat(void* dib, const KernelPoint* points, int count, int passes, bool dilate, int bpp) {
  if (!dib) return NoImage();
  if (!points || count <= 0) return Fail("no points");
  if (passes <= 0) return Fail("no pass asked for");
  const Rows r(dib);
  if (r.bits != 8 * bpp) return DepthNotTaken(r.bits, bpp == 1 ? "8 bits" : "24 bits");
  // The element's rows: for each dy the distinct dx, as runs of consecutive columns. Points that can never
  // lie inside the image add nothing.
  std::map<int, std::vector<int>> byRow;
  int reach = 0;
  for (int i = 0; i < count; ++i) {
    const KernelPoint p = points[i];
    if (p.dx <= -r.width || p.dx >= r.width || p.dy <= -r.height || p.dy >= r.height) continue;
    byRow[p.dy].push_back(p.dx);
    reach = std::max(reach, std::abs(p.dx));
  }
  struct Run {
    int dx0, length;
  };
  std::vector<std::pair<int, std::vector<Run>>> element;
  std::vector<int> lengths;
  for (auto& [dy, xs] : byRow) {
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::vector<Run> runs;
    for (size_t i = 0; i < xs.size();) {
      size_t j = i;
      while (j + 1 < xs.size() && xs[j + 1] == xs[j] + 1) ++j;
      runs.push_back({xs[i], static_cast<int>(j - i + 1)});
      lengths.push_back(static_cast<int>(j - i + 1));
      i = j + 1;
    }
    element.emplace_back(dy, std::move(runs));
  }
  if (element.empty()) return 1;
  std::sort(lengths.begin(), lengths.end());
  lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
  const int longest = lengths.back();
  const uint8_t neutral = dilate ? 0 : 255;
  const size_t b = static_cast<size_t>(bpp);
  const size_t used = b * static_cast<size_t>(r.width);
  const size_t pad = b * static_cast<size_t>(reach);
  const size_t padded = used + 2 * pad;
  // Extremes over 1, 2, 4, ... columns, and over each run length, of every source row an output row needs.
  // Short runs take their extremes straight from the row, one pass a length; longer ones by doubling.
  const bool shortRuns = longest <= kDirectShapeRun;
  std::vector<int> powers;
  for (int q = 1; q <= (shortRuns ? 1 : longest); q <<= 1) powers.push_back(q);
  struct Extremes {
    std::vector<std::vector<uint8_t>> pow;            // by power index
    std::vector<std::vector<uint8_t>> byLength;       // by index in lengths, for lengths that are no power
  };
  Extremes blank;
  blank.pow.assign(powers.size(), std::vector<uint8_t>(padded, neutral));
  blank.byLength.assign(lengths.size(), {});
  for (size_t li = 0; li < lengths.size(); ++li)
    if (shortRuns ? lengths[li] > 1 : (lengths[li] & (lengths[li] - 1)) != 0) blank.byLength[li].assign(padded, neutral);
  RowRing<Extremes> ring(element.front().first, element.back().first, blank);
  auto pair = dilate ? K().maxPair : K().minPair;
  auto into = dilate ? K().maxInto : K().minInto;
  auto many = dilate ? K().maxMany : K().minMany;
  auto load = [&](Extremes& e, int row) {
    std::memcpy(e.pow[0].data() + pad, r.row(row), used);
    if (shortRuns) {
      for (size_t li = 0; li < lengths.size(); ++li) {
        const int len = lengths[li];
        if (len == 1) continue;
        const uint8_t* from[kDirectRun];
        for (int j = 0; j < len; ++j) from[j] = e.pow[0].data() + b * static_cast<size_t>(j);
        many(e.byLength[li].data(), from, len, padded - b * static_cast<size_t>(len - 1));
      }
      return;
    }
    for (size_t q = 1; q < powers.size(); ++q)
      pair(e.pow[q].data(), e.pow[q - 1].data(), b * static_cast<size_t>(powers[q - 1]),
           padded - b * static_cast<size_t>(powers[q] - 1));
    for (size_t li = 0; li < lengths.size(); ++li) {
      const int len = lengths[li];
      if ((len & (len - 1)) == 0) continue;
      const size_t q = static_cast<size_t>(std::upper_bound(powers.begin(), powers.end(), len) - powers.begin()) - 1;
      pair(e.byLength[li].data(), e.pow[q].data(), b * static_cast<size_t>(len - powers[q]), padded - b * static_cast<size_t>(len - 1));
    }
  };
  auto extreme = [&](const Extremes& e, int len) -> const uint8_t* {
    if (len == 1 || (!shortRuns && (len & (len - 1)) == 0)) return e.pow[static_cast<size_t>(std::countr_zero(static_cast<unsigned>(len)))].data();
    return e.byLength[static_cast<size_t>(std::lower_bound(lengths.begin(), lengths.end(), len) - lengths.begin())].data();
  };
  auto two = dilate ? K().max2 : K().min2;
  auto keep = dilate ? K().maxKeep : K().minKeep;
  auto keepInto = dilate ? K().maxKeepInto : K().minKeepInto;
  auto keepMany = dilate ? K().maxKeepMany : K().minKeepMany;
  // A rectangle reaching no row below the output row (so that its rows are read before they are written):
  // rows' extremes, then van Herk / Gil-Werman down the columns, three operations a sample whatever its height.
  const int dy0 = element.front().first, dy1 = element.back().first;
  const int k = dy1 - dy0 + 1;
  bool rectangle = dy1 >= 0 && static_cast<int>(element.size()) == k;
  for (const auto& [dy, runs] : element)
    rectangle = rectangle && runs.size() == 1 && runs[0].dx0 == element.front().second[0].dx0 &&
                runs[0].length == element.front().second[0].length;
  // A rectangle's row extremes over a short run straight from the image row, in one pass.
  const Run run = element.front().second[0];
  const std::ptrdiff_t x0 = static_cast<std::ptrdiff_t>(b) * run.dx0;
  const std::ptrdiff_t last = x0 + static_cast<std::ptrdiff_t>(b) * (run.length - 1);
  const std::ptrdiff_t whole = static_cast<std::ptrdiff_t>(used);
  // Outputs lo .. hi - 1 read only samples of the row; the others go one at a time.
  const std::ptrdiff_t lo = std::min(whole, std::max<std::ptrdiff_t>(0, -x0));
  const std::ptrdiff_t hi = std::max(lo, whole - std::max<std::ptrdiff_t>(0, last));
  const uint8_t* taps[kDirectRun];
  auto across = [&](uint8_t* dest, const uint8_t* src) {
    if (hi > lo) {
      for (int j = 0; j < run.length; ++j) taps[j] = src + lo + x0 + static_cast<std::ptrdiff_t>(b) * j;
      many(dest + lo, taps, run.length, static_cast<size_t>(hi - lo));
    }
    auto one = [&](std::ptrdiff_t i) {
      uint8_t v = neutral;
      for (std::ptrdiff_t at = i + x0; at <= i + last; at += static_cast<std::ptrdiff_t>(b))
        if (at >= 0 && at < whole) v = dilate ? std::max(v, src[at]) : std::min(v, src[at]);
      dest[i] = v;
    };
    for (std::ptrdiff_t i = 0; i < lo; ++i) one(i);
    for (std::ptrdiff_t i = hi; i < whole; ++i) one(i);
  };
  // A short rectangle: then the extremes of its window rows, in one pass too. When the element holds its
  // centre the kept value is never the neutral one.
  if (rectangle && k <= kDirectSide && run.length <= kDirectRun) {
    const bool centred = dy0 <= 0 && run.dx0 <= 0 && run.dx0 + run.length > 0;
    std::vector<std::vector<uint8_t>> window(static_cast<size_t>(k), std::vector<uint8_t>(used));
    const uint8_t* rows[kDirectSide];
    for (int pass = 0; pass < passes; ++pass) {
      int loaded = -1;
      for (int y = 0; y < r.height; ++y) {
        const int first = std::max(0, y + dy0), end = std::min(r.height - 1, y + dy1);
        for (int sy = std::max(loaded + 1, first); sy <= end; ++sy) {
          across(window[static_cast<size_t>(sy % k)].data(), r.row(sy));
          loaded = sy;
        }
        int height = 0;
        for (int sy = first; sy <= end; ++sy) rows[height++] = window[static_cast<size_t>(sy % k)].data();
        if (height == 0) continue;
        if (centred) many(r.row(y), rows, height, used);
        else keepMany(r.row(y), rows, height, neutral, used);
      }
    }
    return 1;
  }
  if (rectangle) {
    std::vector<uint8_t> line(padded, neutral), ping(padded), pong(padded);
    const std::vector<uint8_t> none(used, neutral);
    // Block rows: the suffix extremes of the block under way and the rows of the next one.
    std::vector<std::vector<uint8_t>> suffix(static_cast<size_t>(k), std::vector<uint8_t>(used));
    std::vector<std::vector<uint8_t>> next(static_cast<size_t>(k), std::vector<uint8_t>(used));
    std::vector<uint8_t> prefix(used);
    // Window row i (0 .. height + k - 2) is image row i + dy0.
    auto horizontal = [&](std::vector<uint8_t>& dest, int i) {
      const int sy = i + dy0;
      if (sy < 0 || sy >= r.height) {
        std::memcpy(dest.data(), none.data(), used);
        return;
      }
      const uint8_t* src = r.row(sy);
      if (run.length <= kDirectRun) {
        across(dest.data(), src);
        return;
      }
      const uint8_t* from = line.data();
      uint8_t* to = ping.data();
      size_t span = 1;
      if (run.length <= 2) {
        std::memcpy(line.data() + pad, src, used);
        if (run.length == 1) {
          std::memcpy(dest.data(), line.data() + pad + static_cast<std::ptrdiff_t>(b) * run.dx0, used);
          return;
        }
      } else {
        // The first span of two straight from the image row, its ends met by the neutral margin.
        std::memset(to, neutral, pad - b);
        std::memcpy(to + pad - b, src, b);
        pair(to + pad, src, b, used - b);
        std::memcpy(to + pad + used - b, src + used - b, b);
        std::memset(to + pad + used, neutral, padded - pad - used);
        from = to;
        to = pong.data();
        span = 2;
      }
      // Extremes over doubling spans, the last step straight into the window row.
      while (4 * span <= static_cast<size_t>(run.length) ||
             (2 * span <= static_cast<size_t>(run.length) && 2 * span != static_cast<size_t>(run.length))) {
        pair(to, from, b * span, padded - b * (2 * span - 1));
        from = to;
        to = to == ping.data() ? pong.data() : ping.data();
        span *= 2;
      }
      pair(dest.data(), from + pad + static_cast<std::ptrdiff_t>(b) * run.dx0, b * (static_cast<size_t>(run.length) - span), used);
    };
    for (int pass = 0; pass < passes; ++pass) {
      for (int y = 0; y < r.height; ++y) {
        const int t = y % k;
        uint8_t* row = r.row(y);
        if (t == 0) {
          // The block of window rows y .. y + k - 1: all but its last were read as the last block's next rows.
          if (y == 0)
            for (int i = 0; i + 1 < k; ++i) horizontal(suffix[static_cast<size_t>(i)], i);
          else
            std::swap(suffix, next);
          horizontal(suffix[static_cast<size_t>(k - 1)], y + k - 1);
          for (int i = k - 2; i >= 0; --i)
            into(suffix[static_cast<size_t>(i)].data(), suffix[static_cast<size_t>(i + 1)].data(), used);
          K().keepUnless(row, suffix[0].data(), neutral, used);
          continue;
        }
        // Window rows y .. y + k - 1: the suffix from y in this block, the prefix to y + k - 1 in the next.
        std::vector<uint8_t>& fresh = next[static_cast<size_t>(t - 1)];
        horizontal(fresh, y + k - 1);
        if (t == 1) {
          std::memcpy(prefix.data(), fresh.data(), used);
          keep(row, suffix[1].data(), prefix.data(), neutral, used);
        } else {
          keepInto(row, prefix.data(), suffix[static_cast<size_t>(t)].data(), fresh.data(), neutral, used);
        }
      }
    }
    return 1;
  }
  std::vector<uint8_t> m(used);
  std::vector<const uint8_t*> from;
  for (int pass = 0; pass < passes; ++pass) {
    ring.Reset();
    for (int y = 0; y < r.height; ++y) {
      ring.Advance(y, r.height, load);
      from.clear();
      for (const auto& [dy, runs] : element) {
        const int sy = y + dy;
        if (sy < 0 || sy >= r.height) continue;
        const Extremes& e = ring[sy];
        for (const Run& part : runs) from.push_back(extreme(e, part.length) + pad + static_cast<std::ptrdiff_t>(b) * part.dx0);
      }
      // The row itself is as the pass found it until it is written here.
      uint8_t* row = r.row(y);
      if (from.size() >= 2 && from.size() <= 16) {
        keepMany(row, from.data(), static_cast<int>(from.size()), neutral, used);
      } else if (from.size() == 1) {
        K().keepUnless(row, from[0], neutral, used);
      } else if (from.size() >= 2) {
        const uint8_t* tail = from.back();
        if (from.size() > 2) {
          two(m.data(), from[0], from[1], used);
          for (size_t i = 2; i + 1 < from.size(); ++i) into(m.data(), from[i], used);
          keep(row, m.data(), tail, neutral, used);
        } else {
          keep(row, from[0], tail, neutral, used);
        }
      }
    }
  }
  return 1;
}

// ---- Distance map: the vertical pass over squares clamped where the result saturates ----

int DibDistance(void* dib, int threshold) {
  if (!dib) return NoImage();
  const Rows r(dib);
  if (r.bits != 8) return DepthNotTaken(r.bits, "8 bits");
  // Every distance from 26 on is stored as 255, so squares are needed exactly only below 26² and rows
  // only up to 25 away; larger squares are held at 676, which still gives 255.
  constexpr int kReach = 25;
  constexpr uint16_t kFar = 676;
  const size_t w = static_cast<size_t>(r.width);
  const size_t ringRows = 2 * kReach + 1;
  std::vector<uint16_t> ring(ringRows * w), far(w, kFar), e(w);
  if (!::DibBinarize(dib, threshold)) return 0;
  ref::DistanceAlongRows(dib);
  uint8_t level[kFar + 1];
  for (int v = 0; v <= kFar; ++v) {
    int s = 0;
    while ((s + 1) * (s + 1) <= v) ++s;
    level[v] = static_cast<uint8_t>(std::min(255, s * 10));
  }
  auto squares = [&](int y) -> const uint16_t* {
    if (y < 0 || y >= r.height) return far.data();
    return ring.data() + w * static_cast<size_t>(y % static_cast<int>(ringRows));
  };
  auto load = [&](int y) {
    uint16_t* h = ring.data() + w * static_cast<size_t>(y % static_cast<int>(ringRows));
    const uint8_t* p = r.row(y);
    for (size_t x = 0; x < w; ++x) h[x] = static_cast<uint16_t>(std::min<int>(p[x] * p[x], kFar));
  };
  for (int y = 0; y < std::min(kReach, r.height); ++y) load(y);
  for (int y = 0; y < r.height; ++y) {
    if (y + kReach < r.height) load(y + kReach);
    std::memcpy(e.data(), squares(y), w * sizeof(uint16_t));
    for (int k = 1; k <= kReach; ++k) K().minPlus(e.data(), squares(y - k), squares(y + k), static_cast<uint16_t>(k * k), w);
    uint8_t* p = r.row(y);
    for (size_t x = 0; x < w; ++x) p[x] = level[std::min<uint16_t>(e[x], kFar)];
  }
  return 1;
}

// ---- Thinning: each pass looks again only near the pixels the last one deleted ----

namespace {

// Whether the foreground pixel at `at` (value 0) is deleted, its 5 × 5 neighbourhood read from the image.
bool Deletable(const uint8_t* at, ptrdiff_t stride) {
  int N[5][5];
  for (int m = 0; m < 5; ++m)
    for (int n = 0; n < 5; ++n) N[m][n] = at[(2 - m) * stride + (n - 2)] == 0 ? 1 : 0;
  const int b = N[1][1] + N[1][2] + N[1][3] + N[2][1] + N[2][3] + N[3][1] + N[3][2] + N[3][3];
  if (b < 2 || b > 6) return false;
  auto A = [](const int (&s)[8]) {
    int n = 0;
    for (int i = 0; i < 8; ++i) n += s[i] == 0 && s[(i + 1) % 8] == 1;
    return n;
  };
  const int s1[8] = {N[1][2], N[1][1], N[2][1], N[3][1], N[3][2], N[3][3], N[2][3], N[1][3]};
  if (A(s1) != 1) return false;
  const int s2[8] = {N[0][2], N[0][1], N[1][1], N[2][1], N[2][2], N[2][3], N[1][3], N[0][3]};
  if (N[1][2] * N[2][1] * N[2][3] != 0 && A(s2) == 1) return false;
  const int s3[8] = {N[1][1], N[1][0], N[2][0], N[3][0], N[3][1], N[3][2], N[2][2], N[1][2]};
  if (N[1][2] * N[2][1] * N[3][2] != 0 && A(s3) == 1) return false;
  return true;
}

}  // namespace

int DibThin(void* dib, int threshold) {
  if (!dib) return NoImage();
  const Rows r(dib);
  // Tables of another length binarise to other indexes than 0 and 255.
  if (r.bits != 8 || DibColorCount(dib) != 256) return ref::DibThin(dib, threshold);
  Block before = ScratchCopy(dib);
  if (!before) return NoMemory();
  std::vector<uint8_t> mark;
  std::vector<uint32_t> candidates, next, deleted;
  ::DibInvertBytes(dib);
  if (!::DibBinarize(dib, threshold)) {
    CopyPixels(dib, DibBits(before.get()));
    return 0;
  }
  const ptrdiff_t stride = r.stride;
  if (r.width >= 5 && r.height >= 5) {
    mark.assign(static_cast<size_t>(r.width) * static_cast<size_t>(r.height), 0);
    for (int y = 2; y <= r.height - 3; ++y)
      for (int x = 2; x <= r.width - 3; ++x)
        if (r.row(y)[x] == 0) candidates.push_back(static_cast<uint32_t>(y) * static_cast<uint32_t>(r.width) + static_cast<uint32_t>(x));
    while (!candidates.empty()) {
      deleted.clear();
      // Decisions read the image as the pass found it; the deletions are made after.
      for (uint32_t c : candidates) {
        const int y = static_cast<int>(c / static_cast<uint32_t>(r.width)), x = static_cast<int>(c % static_cast<uint32_t>(r.width));
        const uint8_t* at = r.row(y) + x;
        if (*at == 0 && Deletable(at, stride)) deleted.push_back(c);
      }
      for (uint32_t c : deleted) r.row(static_cast<int>(c / static_cast<uint32_t>(r.width)))[c % static_cast<uint32_t>(r.width)] = 255;
      // Only pixels within two of a deletion can decide otherwise next time.
      next.clear();
      for (uint32_t c : deleted) {
        const int y = static_cast<int>(c / static_cast<uint32_t>(r.width)), x = static_cast<int>(c % static_cast<uint32_t>(r.width));
        for (int yy = std::max(2, y - 2); yy <= std::min(r.height - 3, y + 2); ++yy)
          for (int xx = std::max(2, x - 2); xx <= std::min(r.width - 3, x + 2); ++xx) {
            const uint32_t at = static_cast<uint32_t>(yy) * static_cast<uint32_t>(r.width) + static_cast<uint32_t>(xx);
            if (!mark[at] && r.row(yy)[xx] == 0) {
              mark[at] = 1;
              next.push_back(at);
            }
          }
      }
      for (uint32_t c : next) mark[c] = 0;
      std::sort(next.begin(), next.end());
      candidates.swap(next);
    }
  }
  ::DibInvertBytes(dib);
  return 1;
}

// ---- Quarter and half turns of 8- and 24-bit images in cache-sized tiles ----

int DibRotateExact(void** pdib, int degrees) {
  if (!pdib || !*pdib) return NoImage();
  const Rows s(*pdib);
  if ((s.bits != 8 && s.bits != 24) || (degrees != 90 && degrees != 180 && degrees != 270))
    return ref::DibRotateExact(pdib, degrees);
  const int nw = degrees == 180 ? s.width : s.height, nh = degrees == 180 ? s.height : s.width;
  Block b = BlockForRows(*pdib, nw, nh);
  if (!b) return NoMemory();
  const Rows d(b.get());
  const size_t bpp = static_cast<size_t>(s.bits / 8);
  constexpr int kTile = 64;
  for (int y0 = 0; y0 < nh; y0 += kTile)
    for (int x0 = 0; x0 < nw; x0 += kTile)
      for (int y = y0; y < std::min(nh, y0 + kTile); ++y) {
        uint8_t* out = d.row(y);
        for (int x = x0; x < std::min(nw, x0 + kTile); ++x) {
          int ox, oy;
          TurnedFrom(degrees, x, y, s.width, s.height, ox, oy);
          const uint8_t* in = s.row(oy) + bpp * static_cast<size_t>(ox);
          if (bpp == 1) out[x] = *in;
          else std::memcpy(out + 3 * static_cast<size_t>(x), in, 3);
        }
      }
  std::free(*pdib);
  *pdib = b.release();
  return 1;
}

// ---- Sampled rotation and resizing of 24-bit and grey images, eight pixels at a time ----

namespace {

// 24 bits, or 8 bits whose table is the grey ramp: there the nearest palette index of an interpolated grey
// is the grey itself.
int SampledChannels(const void* dib) {
  const int bits = DibHeader(dib)->biBitCount;
  if (bits == 24) return 3;
  if (bits == 8 && DibIsGrey8(dib)) return 1;
  return 0;
}

}  // namespace

int DibRotate(void** pdib, float angle, int quality) {
  if (!pdib || !*pdib) return NoImage();
  const Rows s(*pdib);
  const Turn t = TurnOf(angle, s.width, s.height);
  if (t.exact > 0) return DibRotateExact(pdib, t.exact);
  const int channels = SampledChannels(*pdib);
  if (t.exact < 0 || !channels) return ref::DibRotate(pdib, angle, quality);
  const float c = t.c, sn = t.s;
  const int nw = t.nw, nh = t.nh;
  Block b = BlockShell(*pdib, nw, nh);
  if (!b) return NoMemory();
  const Rows d(b.get());
  const size_t n = static_cast<size_t>(nw);
  rows::SampleRow row{s.base, s.stride, s.width, s.height, channels, quality != 0, 0, c, sn, 0, 0,
                      static_cast<float>(s.width / 2), static_cast<float>(s.height / 2)};
  auto atRow = [&](int y) {
    const float dy = static_cast<float>(nh / 2 - y);
    row.dys = dy * sn;
    row.dyc = dy * c;
  };
  // The run of each row whose source lies inside; the bytes outside it are white.
  std::vector<std::pair<size_t, size_t>> span(static_cast<size_t>(nh));
  row.dx0 = -(nw / 2);
  const size_t px = static_cast<size_t>(channels);
  for (int y = 0; y < nh; ++y) {
    atRow(y);
    auto& [first, end] = span[static_cast<size_t>(y)];
    K().sampleSpan(row, n, first, end);
    std::memset(d.row(y), 0xFF, px * first);
    std::memset(d.row(y) + px * end, 0xFF, d.stride - px * end);
  }
  // Tiles of the new image, so that the source a tile reads (a slanted band) stays in the caches.
  constexpr size_t kTileW = 64;
  constexpr int kTileH = 128;
  for (int y0 = 0; y0 < nh; y0 += kTileH)
    for (size_t x0 = 0; x0 < n; x0 += kTileW)
      for (int y = y0; y < std::min(nh, y0 + kTileH); ++y) {
        const auto [first, end] = span[static_cast<size_t>(y)];
        const size_t from = std::max(x0, first), to = std::min(x0 + kTileW, end);
        if (from >= to) continue;
        atRow(y);
        row.dx0 = static_cast<int>(from) - nw / 2;
        K().sample(d.row(y) + px * from, row, to - from);
      }
  std::free(*pdib);
  *pdib = b.release();
  return 1;
}

int DibResize(void** pdib, int newWidth, int newHeight, int method) {
  if (!pdib || !*pdib) return NoImage();
  const int channels = SampledChannels(*pdib);
  const Rows s(*pdib);
  if (newWidth == s.width && newHeight == s.height) return Fail("the size is the image's: nothing changes");
  if (newWidth < 1 || newHeight < 1) return Fail("a size below 1 pixel");
  if (method != 1 && method != 2) return Fail("method " + std::to_string(method) + " is not 1 or 2");
  if (!channels) return ref::DibResize(pdib, newWidth, newHeight, method);
  Block b = BlockForRows(*pdib, newWidth, newHeight);
  if (!b) return NoMemory();
  ScaleHeader(*DibHeader(b.get()), *DibHeader(*pdib));
  const Rows d(b.get());
  const float rx = static_cast<float>(s.width) / static_cast<float>(newWidth);
  const float ry = static_cast<float>(s.height) / static_cast<float>(newHeight);
  const size_t n = static_cast<size_t>(newWidth);
  const bool bicubic = method == 2;
  if (!bicubic) {
    // Bilinear: the two neighbours of each sample picked from each of the two source rows.
    std::vector<float> fxs(n);
    std::vector<int32_t> us(n);
    for (size_t j = 0; j < n; ++j) {
      const float sx = static_cast<float>(j) * rx;
      us[j] = static_cast<int>(sx);
      fxs[j] = sx - static_cast<float>(us[j]);
    }
    const rows::BilinearColumns cols = rows::MakeBilinearColumns(us.data(), fxs.data(), n, s.width, channels, s.stride);
    const size_t samples = n * static_cast<size_t>(channels);
    struct Source {
      const uint8_t *lo, *hi;
      float fy;
    };
    auto source = [&](int i) {
      const float sy = static_cast<float>(i) * ry;
      const int vi = static_cast<int>(sy);
      return Source{s.row(std::clamp(vi, 0, s.height - 1)), s.row(std::clamp(vi + 1, 0, s.height - 1)), sy - static_cast<float>(vi)};
    };
    // Two rows at a time: they share the columns' loads.
    int i = 0;
    for (; i + 2 <= newHeight; i += 2) {
      const Source a = source(i), z = source(i + 1);
      K().bilinearTwoRows(d.row(i), d.row(i + 1), a.lo, a.hi, a.fy, z.lo, z.hi, z.fy, cols, samples);
    }
    if (i < newHeight) {
      const Source a = source(i);
      K().bilinearRow(d.row(i), a.lo, a.hi, a.fy, cols, samples);
    }
    std::free(*pdib);
    *pdib = b.release();
    return 1;
  }
  // Bicubic: each source row's weighted sums over the four columns of every sample, made once for the output
  // rows that read the row, then four rows weighted per output row.
  std::array<std::vector<int>, 4> column;
  std::array<std::vector<float>, 4> weight;
  for (size_t t = 0; t < 4; ++t) {
    column[t].resize(n);
    weight[t].resize(n);
  }
  for (size_t j = 0; j < n; ++j) {
    const float sx = static_cast<float>(j) * rx;
    const int u = static_cast<int>(sx);
    const float f = sx - static_cast<float>(u);
    const float w[4] = {CubicWeight(f + 1), CubicWeight(f), CubicWeight(1 - f), CubicWeight(2 - f)};
    for (size_t t = 0; t < 4; ++t) {
      column[t][j] = std::clamp(u - 1 + static_cast<int>(t), 0, s.width - 1);
      weight[t][j] = w[t];
    }
  }
  const int* columns[4] = {column[0].data(), column[1].data(), column[2].data(), column[3].data()};
  const float* weights[4] = {weight[0].data(), weight[1].data(), weight[2].data(), weight[3].data()};
  const rows::CubicColumns cols = rows::MakeCubicColumns(columns, weights, n, channels, s.stride);
  const size_t samples = n * static_cast<size_t>(channels);
  struct Summed {
    int row = -1;
    std::vector<float> sums;
  };
  std::array<Summed, 4> cache;
  auto summed = [&](int y) -> const float* {
    Summed& g = cache[static_cast<size_t>(y % 4)];
    if (g.row != y) {
      g.row = y;
      g.sums.resize(samples);
      K().cubicTaps(g.sums.data(), s.row(y), cols, samples);
    }
    return g.sums.data();
  };
  std::vector<float> value(samples);
  for (int i = 0; i < newHeight; ++i) {
    const float sy = static_cast<float>(i) * ry;
    const int v = static_cast<int>(sy);
    const float fy = sy - static_cast<float>(v);
    const float rw[4] = {CubicWeight(fy + 1), CubicWeight(fy), CubicWeight(1 - fy), CubicWeight(2 - fy)};
    const float* sums[4];
    for (int t = 0; t < 4; ++t) sums[t] = summed(std::clamp(v - 1 + t, 0, s.height - 1));
    K().cubicColumn(value.data(), sums, rw, samples);
    K().storeBytes(d.row(i), value.data(), 1, samples);
  }
  std::free(*pdib);
  *pdib = b.release();
  return 1;
}

}  // namespace imageops::fast
