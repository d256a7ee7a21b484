// The row kernels of rows.h, written once and compiled twice (rows_base.cpp, rows_avx2.cpp) inside the
// namespace ROWS_NAMESPACE. Plain loops the compiler vectorises, and a 32-byte vector type for the sorting
// networks. Integer arithmetic, and floating arithmetic only where it gives exact results (see finish and
// sobel).
//
// The larger medians' sorting networks take most of the body's compile time. Each is compiled in a unit of its
// own, which the build makes by defining ROWS_PART 1 to 6 before rows_base.cpp or rows_avx2.cpp; those two
// files alone are part 0, which holds the kernel table.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#include "imageops/rows.h"

#ifdef __AVX2__
#include <immintrin.h>
#endif

#ifndef ROWS_PART
#define ROWS_PART 0
#endif

namespace imageops::rows::ROWS_NAMESPACE {
namespace {

// The vector of the processor the body is compiled for: 32 bytes with AVX2, else 16.
using V = uint8_t __attribute__((vector_size(ROWS_VECTOR_BYTES)));
constexpr size_t kLanes = ROWS_VECTOR_BYTES;

inline V Load(const uint8_t* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void Store(uint8_t* p, V v) { std::memcpy(p, &v, sizeof v); }
inline V Min(V a, V b) { return a < b ? a : b; }
inline V Max(V a, V b) { return a < b ? b : a; }
inline uint8_t Min(uint8_t a, uint8_t b) { return std::min(a, b); }
inline uint8_t Max(uint8_t a, uint8_t b) { return std::max(a, b); }

void MinInto(uint8_t* __restrict acc, const uint8_t* __restrict src, size_t n) {
  for (size_t i = 0; i < n; ++i) acc[i] = std::min(acc[i], src[i]);
}
void MaxInto(uint8_t* __restrict acc, const uint8_t* __restrict src, size_t n) {
  for (size_t i = 0; i < n; ++i) acc[i] = std::max(acc[i], src[i]);
}
void MinPair(uint8_t* __restrict out, const uint8_t* __restrict src, size_t off, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = std::min(src[i], src[i + off]);
}
void MaxPair(uint8_t* __restrict out, const uint8_t* __restrict src, size_t off, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = std::max(src[i], src[i + off]);
}
void Min2(uint8_t* __restrict out, const uint8_t* __restrict a, const uint8_t* __restrict b, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = std::min(a[i], b[i]);
}
void Max2(uint8_t* __restrict out, const uint8_t* __restrict a, const uint8_t* __restrict b, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = std::max(a[i], b[i]);
}
void MinKeep(uint8_t* row, const uint8_t* __restrict a, const uint8_t* __restrict b, uint8_t neutral, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const uint8_t v = std::min(a[i], b[i]);
    row[i] = v != neutral ? v : row[i];
  }
}
void MaxKeep(uint8_t* row, const uint8_t* __restrict a, const uint8_t* __restrict b, uint8_t neutral, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const uint8_t v = std::max(a[i], b[i]);
    row[i] = v != neutral ? v : row[i];
  }
}
void MinKeepInto(uint8_t* row, uint8_t* __restrict acc, const uint8_t* __restrict a, const uint8_t* __restrict b,
                 uint8_t neutral, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    acc[i] = std::min(acc[i], b[i]);
    const uint8_t v = std::min(a[i], acc[i]);
    row[i] = v != neutral ? v : row[i];
  }
}
void MaxKeepInto(uint8_t* row, uint8_t* __restrict acc, const uint8_t* __restrict a, const uint8_t* __restrict b,
                 uint8_t neutral, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    acc[i] = std::max(acc[i], b[i]);
    const uint8_t v = std::max(a[i], acc[i]);
    row[i] = v != neutral ? v : row[i];
  }
}
void KeepUnless(uint8_t* row, const uint8_t* __restrict m, uint8_t neutral, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const uint8_t v = m[i];
    row[i] = v != neutral ? v : row[i];
  }
}

void Rank(uint8_t* out, const uint8_t* const* rows, int side, int step, size_t n, const Comparator* net, size_t count,
          int p) {
  V v[128] = {};
  const size_t s = static_cast<size_t>(step);
  size_t i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    size_t k = 0;
    for (int r = 0; r < side; ++r)
      for (int c = 0; c < side; ++c) v[k++] = Load(rows[r] + i + s * static_cast<size_t>(c));
    for (size_t j = 0; j < count; ++j) {
      const V a = v[net[j].a], b = v[net[j].b];
      v[net[j].a] = Min(a, b);
      v[net[j].b] = Max(a, b);
    }
    Store(out + i, v[p]);
  }
  // The tail one sample at a time through the same network.
  uint8_t u[128];
  for (; i < n; ++i) {
    size_t k = 0;
    for (int r = 0; r < side; ++r)
      for (int c = 0; c < side; ++c) u[k++] = rows[r][i + s * static_cast<size_t>(c)];
    for (size_t j = 0; j < count; ++j) {
      const uint8_t a = u[net[j].a], b = u[net[j].b];
      u[net[j].a] = std::min(a, b);
      u[net[j].b] = std::max(a, b);
    }
    out[i] = u[p];
  }
}

// Applies a network to vectors in place.
inline void Network(V* v, const Comparator* net, size_t count) {
  for (size_t j = 0; j < count; ++j) {
    const V a = v[net[j].a], b = v[net[j].b];
    v[net[j].a] = Min(a, b);
    v[net[j].b] = Max(a, b);
  }
}
inline void Network(uint8_t* u, const Comparator* net, size_t count) {
  for (size_t j = 0; j < count; ++j) {
    const uint8_t a = u[net[j].a], b = u[net[j].b];
    u[net[j].a] = std::min(a, b);
    u[net[j].b] = std::max(a, b);
  }
}

void RankSorted(uint8_t* out, const uint8_t* const* rows, int side, int step, size_t n, const RankPlan& plan,
                uint8_t* planes) {
  const size_t s = static_cast<size_t>(step);
  const size_t sd = static_cast<size_t>(side);
  const size_t len = n + (sd - 1) * s;
  const Comparator* cols = plan.columns.data();
  const size_t colCount = plan.columns.size();
  // Every column position's samples, sorted, into the planes.
  V v[128] = {};
  uint8_t u[128];
  size_t j = 0;
  for (; j + kLanes <= len; j += kLanes) {
    for (size_t r = 0; r < sd; ++r) v[r] = Load(rows[r] + j);
    Network(v, cols, colCount);
    for (size_t k = 0; k < sd; ++k) Store(planes + k * len + j, v[k]);
  }
  for (; j < len; ++j) {
    for (size_t r = 0; r < sd; ++r) u[r] = rows[r][j];
    Network(u, cols, colCount);
    for (size_t k = 0; k < sd; ++k) planes[k * len + j] = u[k];
  }
  const Comparator* merge = plan.merge.data();
  const size_t mergeCount = plan.merge.size();
  size_t i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    for (size_t c = 0; c < sd; ++c)
      for (size_t k = 0; k < sd; ++k) v[c * sd + k] = Load(planes + k * len + i + s * c);
    Network(v, merge, mergeCount);
    Store(out + i, v[plan.slot]);
  }
  for (; i < n; ++i) {
    for (size_t c = 0; c < sd; ++c)
      for (size_t k = 0; k < sd; ++k) u[c * sd + k] = planes[k * len + i + s * c];
    Network(u, merge, mergeCount);
    out[i] = u[plan.slot];
  }
}

// The median of 3 × 3: with every column sorted (lo <= mid <= hi), the median of the nine is the median of
// the largest lo, the median mid and the smallest hi of the three columns. Each vector of windows sorts its
// three columns in registers (sorting each column three times costs less than planes written and read
// back); the last windows go through the planes. The bottom row is copied to `keep` on the way. Written in
// vectors: left to the compiler, the pairs of min and max become compares and blends.
template <typename T>
inline void SortColumn(T a, T b, T c, T& lo, T& mid, T& hi) {
  const T l = Min(a, b), h = Max(a, b);
  lo = Min(l, c);
  const T m = Max(l, c);
  mid = Min(m, h);
  hi = Max(m, h);
}
template <typename T>
inline T MedianOfSorted(T lo0, T lo1, T lo2, T mid0, T mid1, T mid2, T hi0, T hi1, T hi2) {
  const T maxLo = Max(Max(lo0, lo1), lo2);
  const T minHi = Min(Min(hi0, hi1), hi2);
  const T medMid = Max(Min(mid0, mid1), Min(Max(mid0, mid1), mid2));
  const T x = Min(maxLo, medMid), y = Max(maxLo, medMid);
  return Max(x, Min(y, minHi));
}

void Median3(uint8_t* __restrict out, const uint8_t* const* rows, int step, size_t n, uint8_t* __restrict planes,
             uint8_t* __restrict keep) {
  const size_t s = static_cast<size_t>(step);
  const size_t len = n + 2 * s;
  uint8_t* __restrict lo = planes;
  uint8_t* __restrict mid = planes + len;
  uint8_t* __restrict hi = planes + 2 * len;
  const uint8_t* __restrict r0 = rows[0];
  const uint8_t* __restrict r1 = rows[1];
  const uint8_t* __restrict r2 = rows[2];
  size_t j = 0;
  for (; j + 2 * s + kLanes <= len; j += kLanes) {
    V l0, m0, h0, l1, m1, h1, l2, m2, h2;
    const V c = Load(r2 + j);
    Store(keep + j, c);
    SortColumn(Load(r0 + j), Load(r1 + j), c, l0, m0, h0);
    SortColumn(Load(r0 + j + s), Load(r1 + j + s), Load(r2 + j + s), l1, m1, h1);
    SortColumn(Load(r0 + j + 2 * s), Load(r1 + j + 2 * s), Load(r2 + j + 2 * s), l2, m2, h2);
    Store(out + j, MedianOfSorted(l0, l1, l2, m0, m1, m2, h0, h1, h2));
  }
  const size_t done = j;
  for (; j + kLanes <= len; j += kLanes) {
    const V c = Load(r2 + j);
    Store(keep + j, c);
    V l, m, h;
    SortColumn(Load(r0 + j), Load(r1 + j), c, l, m, h);
    Store(lo + j, l);
    Store(mid + j, m);
    Store(hi + j, h);
  }
  for (; j < len; ++j) {
    keep[j] = r2[j];
    SortColumn(r0[j], r1[j], r2[j], lo[j], mid[j], hi[j]);
  }
  size_t i = done;
  for (; i + kLanes <= n; i += kLanes)
    Store(out + i, MedianOfSorted(Load(lo + i), Load(lo + i + s), Load(lo + i + 2 * s), Load(mid + i),
                                  Load(mid + i + s), Load(mid + i + 2 * s), Load(hi + i), Load(hi + i + s),
                                  Load(hi + i + 2 * s)));
  for (; i < n; ++i)
    out[i] = MedianOfSorted(lo[i], lo[i + s], lo[i + 2 * s], mid[i], mid[i + s], mid[i + 2 * s], hi[i], hi[i + s],
                            hi[i + 2 * s]);
}

// Two rows of 3 × 3 medians: the windows of rows y and y + 1 share rows y and y + 1, so each column sorts
// that pair once and adds row y - 1 for the first window and row y + 2 for the second. In place: rows[1]
// and rows[2] are the rows out0 and out1 lie in (out = row + step), so each vector of windows is stored
// only after the next one's samples are loaded, and the last windows (fewer than a vector) are made before
// the last vector is stored. rows[2] is copied to `keep` on the way; rows[0] and rows[3] are not written.
template <typename T>
inline void AddToSorted(T a, T b, T c, T& lo, T& mid, T& hi) {
  lo = Min(a, c);
  hi = Max(b, c);
  mid = Max(a, Min(b, c));
}
template <typename T>
inline void MedianPairAt(const T (&r)[3][4], T& m0, T& m1) {
  T lo[2][3], mid[2][3], hi[2][3];
  for (size_t c = 0; c < 3; ++c) {
    const T a = Min(r[c][1], r[c][2]), b = Max(r[c][1], r[c][2]);
    AddToSorted(a, b, r[c][0], lo[0][c], mid[0][c], hi[0][c]);
    AddToSorted(a, b, r[c][3], lo[1][c], mid[1][c], hi[1][c]);
  }
  m0 = MedianOfSorted(lo[0][0], lo[0][1], lo[0][2], mid[0][0], mid[0][1], mid[0][2], hi[0][0], hi[0][1], hi[0][2]);
  m1 = MedianOfSorted(lo[1][0], lo[1][1], lo[1][2], mid[1][0], mid[1][1], mid[1][2], hi[1][0], hi[1][1], hi[1][2]);
}

void Median3Pair(uint8_t* out0, uint8_t* out1, const uint8_t* const* rows, int step, size_t n, uint8_t* __restrict keep) {
  const size_t s = static_cast<size_t>(step);
  auto load = [&](auto& r, size_t j, auto at) {
    for (size_t c = 0; c < 3; ++c)
      for (size_t k = 0; k < 4; ++k) r[c][k] = at(rows[k] + j + s * c);
  };
  size_t j = 0;
  V pending0{}, pending1{};
  for (; j + kLanes <= n; j += kLanes) {
    V r[3][4];
    load(r, j, [](const uint8_t* p) { return Load(p); });
    if (j) {
      Store(out0 + j - kLanes, pending0);
      Store(out1 + j - kLanes, pending1);
    }
    Store(keep + j, r[0][2]);
    MedianPairAt(r, pending0, pending1);
  }
  // The last windows as one more vector ending at n, where the stores so far have left its samples as they
  // were (they end step bytes past the pending vector's start); else one at a time.
  const bool overlap = j && n - j >= s;
  uint8_t tail0[kLanes], tail1[kLanes];
  V last0{}, last1{};
  if (overlap) {
    V r[3][4];
    load(r, n - kLanes, [](const uint8_t* p) { return Load(p); });
    MedianPairAt(r, last0, last1);
  } else {
    for (size_t i = j; i < n; ++i) {
      uint8_t r[3][4];
      load(r, i, [](const uint8_t* p) { return *p; });
      MedianPairAt(r, tail0[i - j], tail1[i - j]);
    }
  }
  std::memcpy(keep + j, rows[2] + j, n + 2 * s - j);
  if (j) {
    Store(out0 + j - kLanes, pending0);
    Store(out1 + j - kLanes, pending1);
  }
  if (overlap) {
    Store(out0 + n - kLanes, last0);
    Store(out1 + n - kLanes, last1);
  } else {
    std::memcpy(out0 + j, tail0, n - j);
    std::memcpy(out1 + j, tail1, n - j);
  }
}

// The median of side × side windows through the plan made while compiling, unrolled, so that the samples
// stay in registers and the comparators whose output the median does not read vanish. Up to 5 × 5, as for
// 3 × 3, each vector of windows sorts its own columns and the last windows go through the planes; wider
// windows share the sorted columns of the planes (sorting each column side times would cost more).
template <int Side>
constexpr FixedRankPlan kMedianPlan = MakeRankPlan(Side, (Side * Side - 1) / 2);

template <typename T>
inline void Exchange(T& a, T& b) {
  const T x = a, y = b;
  a = Min(x, y);
  b = Max(x, y);
}
template <const FixedRankPlan& Plan, typename T, size_t... I>
inline void SortBy(T* v, std::index_sequence<I...>) {
  (Exchange(v[Plan.columns[I].a], v[Plan.columns[I].b]), ...);
}
// In blocks of 128 comparators: some compilers refuse longer folds.
constexpr size_t kFoldBlock = 128;
template <const FixedRankPlan& Plan, size_t Base, typename T, size_t... I>
inline void MergeBlock(T* v, std::index_sequence<I...>) {
  ((Base + I < Plan.mergeCount ? Exchange(v[Plan.merge[Base + I].a], v[Plan.merge[Base + I].b]) : void()), ...);
}
template <const FixedRankPlan& Plan, typename T, size_t... B>
inline void MergeBlocks(T* v, std::index_sequence<B...>) {
  (MergeBlock<Plan, B * kFoldBlock>(v, std::make_index_sequence<kFoldBlock>()), ...);
}
// The plan's column sort over v[0 .. length), and its merge over the sorted columns.
template <const FixedRankPlan& Plan, typename T>
inline void SortColumn(T* v) {
  SortBy<Plan>(v, std::make_index_sequence<Plan.columnCount>());
}
template <const FixedRankPlan& Plan, typename T>
inline void MergeColumns(T* v) {
  MergeBlocks<Plan>(v, std::make_index_sequence<(Plan.mergeCount + kFoldBlock - 1) / kFoldBlock>());
}

template <int Side>
void MedianOf(uint8_t* __restrict out, const uint8_t* const* rows, int step, size_t n, uint8_t* __restrict planes) {
  constexpr const FixedRankPlan& plan = kMedianPlan<Side>;
  constexpr size_t sd = Side;
  const size_t s = static_cast<size_t>(step);
  const size_t len = n + (sd - 1) * s;
  size_t j = 0;
  for (; Side <= 5 && j + kLanes <= n; j += kLanes) {
    V v[sd * sd];
    for (size_t c = 0; c < sd; ++c) {
      for (size_t r = 0; r < sd; ++r) v[c * sd + r] = Load(rows[r] + j + s * c);
      SortColumn<plan>(v + c * sd);
    }
    MergeColumns<plan>(v);
    Store(out + j, v[plan.slot]);
  }
  const size_t done = j;
  // Every column position's samples, sorted, into the planes.
  for (; j + kLanes <= len; j += kLanes) {
    V v[sd];
    for (size_t r = 0; r < sd; ++r) v[r] = Load(rows[r] + j);
    SortColumn<plan>(v);
    for (size_t k = 0; k < sd; ++k) Store(planes + k * len + j, v[k]);
  }
  for (; j < len; ++j) {
    uint8_t u[sd];
    for (size_t r = 0; r < sd; ++r) u[r] = rows[r][j];
    SortColumn<plan>(u);
    for (size_t k = 0; k < sd; ++k) planes[k * len + j] = u[k];
  }
  size_t i = done;
  for (; i + kLanes <= n; i += kLanes) {
    V v[sd * sd];
    for (size_t c = 0; c < sd; ++c)
      for (size_t k = 0; k < sd; ++k) v[c * sd + k] = Load(planes + k * len + i + s * c);
    MergeColumns<plan>(v);
    Store(out + i, v[plan.slot]);
  }
  for (; i < n; ++i) {
    uint8_t u[sd * sd];
    for (size_t c = 0; c < sd; ++c)
      for (size_t k = 0; k < sd; ++k) u[c * sd + k] = planes[k * len + i + s * c];
    MergeColumns<plan>(u);
    out[i] = u[plan.slot];
  }
}
void Median5(uint8_t* out, const uint8_t* const* rows, int step, size_t n, uint8_t* planes) {
  MedianOf<5>(out, rows, step, n, planes);
}

// Two rows of Side × Side medians (element p = (Side² - 1) / 2) share the Side - 1 rows between them: of
// those samples only elements p - Side..p can be the median of a window that adds Side more (for 11 × 11,
// 49..60 of 110), so one merge keeps those for both windows. Each window then sorts its own row of Side (b)
// and takes element Side of the kept ones (a) and b together: the least of a[Side] and max(a[t - 1],
// b[Side - t]) over t = 1..Side.
template <int Side>
constexpr int kMedianAt = (Side * Side - 1) / 2;
template <int Side>
constexpr FixedRankPlan kSharedPair = MakeSelectPlan(Side - 1, Side, kMedianAt<Side> - Side, kMedianAt<Side>);

template <typename T>
inline T LoadAs(const uint8_t* p) {
  if constexpr (sizeof(T) == 1) return *p;
  else return Load(p);
}
// The Side samples of a window's row, sorted, into b.
template <int Side, typename T>
inline void SortedRow(T* b, const uint8_t* row, size_t s) {
  for (size_t c = 0; c < Side; ++c) b[c] = LoadAs<T>(row + s * c);
  SortColumn<kMedianPlan<Side>>(b);
}
// Element Side of a (Side + 1 sorted) and b (Side sorted) together.
template <int Side, typename T>
inline T MedianWithSorted(const T* a, const T* b) {
  T m = a[Side];
  for (size_t t = 1; t <= Side; ++t) m = Min(m, Max(a[t - 1], b[Side - t]));
  return m;
}
template <int Side, typename T>
inline T MedianWithRow(const T* a, const uint8_t* row, size_t s) {
  T b[Side];
  SortedRow<Side>(b, row, s);
  return MedianWithSorted<Side>(a, b);
}
template <typename T>
inline void Put(uint8_t* out, T v) {
  if constexpr (sizeof(T) == 1) *out = v;
  else Store(out, v);
}
// The samples of rows[first..first + count) at every column position, sorted by the plan's column sort,
// into count planes of len bytes.
template <const FixedRankPlan& Plan, size_t Count>
inline void SortedPlanes(uint8_t* __restrict planes, const uint8_t* const* rows, size_t first, size_t len) {
  size_t j = 0;
  for (; j + kLanes <= len; j += kLanes) {
    V v[Count];
    for (size_t r = 0; r < Count; ++r) v[r] = Load(rows[first + r] + j);
    SortColumn<Plan>(v);
    for (size_t k = 0; k < Count; ++k) Store(planes + k * len + j, v[k]);
  }
  for (; j < len; ++j) {
    uint8_t u[Count];
    for (size_t r = 0; r < Count; ++r) u[r] = rows[first + r][j];
    SortColumn<Plan>(u);
    for (size_t k = 0; k < Count; ++k) planes[k * len + j] = u[k];
  }
}
template <int Side, typename T>
inline void MedianPairAt(uint8_t* out0, uint8_t* out1, const uint8_t* const* rows, size_t s, size_t len,
                         const uint8_t* planes, size_t i) {
  constexpr const FixedRankPlan& plan = kSharedPair<Side>;
  constexpr size_t sd = Side;
  T v[sd * (sd - 1)];
  for (size_t c = 0; c < sd; ++c)
    for (size_t k = 0; k + 1 < sd; ++k) v[c * (sd - 1) + k] = LoadAs<T>(planes + k * len + i + s * c);
  MergeColumns<plan>(v);
  T a[sd + 1];
  for (size_t e = 0; e <= sd; ++e) a[e] = v[plan.elements[e]];
  const T m0 = MedianWithRow<Side>(a, rows[0] + i, s), m1 = MedianWithRow<Side>(a, rows[sd] + i, s);
  Put(out0 + i, m0);
  Put(out1 + i, m1);
}
template <int Side>
void MedianPair(uint8_t* __restrict out0, uint8_t* __restrict out1, const uint8_t* const* rows, int step, size_t n,
                uint8_t* __restrict planes) {
  const size_t s = static_cast<size_t>(step);
  const size_t len = n + (Side - 1) * s;
  SortedPlanes<kSharedPair<Side>, Side - 1>(planes, rows, 1, len);
  size_t i = 0;
  for (; i + kLanes <= n; i += kLanes) MedianPairAt<Side, V>(out0, out1, rows, s, len, planes, i);
  for (; i < n; ++i) MedianPairAt<Side, uint8_t>(out0, out1, rows, s, len, planes, i);
}

// Two rows of 5 × 5 medians share four rows: of those 20 samples only elements 7..12 can be the median of
// a window that adds 5 more. Each vector of windows sorts its shared columns in registers, as MedianOf<5>
// does, merges them once for both windows and adds each window's own row.
template <typename T>
inline void Median5PairAt(uint8_t* out0, uint8_t* out1, const uint8_t* const* rows, size_t s, size_t i) {
  T v[20];
  for (size_t c = 0; c < 5; ++c) {
    for (size_t k = 0; k < 4; ++k) v[c * 4 + k] = LoadAs<T>(rows[k + 1] + i + s * c);
    SortColumn<kSharedPair<5>>(v + c * 4);
  }
  MergeColumns<kSharedPair<5>>(v);
  T a[6];
  for (size_t e = 0; e < 6; ++e) a[e] = v[kSharedPair<5>.elements[e]];
  const T m0 = MedianWithRow<5>(a, rows[0] + i, s), m1 = MedianWithRow<5>(a, rows[5] + i, s);
  Put(out0 + i, m0);
  Put(out1 + i, m1);
}
void Median5Pair(uint8_t* __restrict out0, uint8_t* __restrict out1, const uint8_t* const* rows, int step, size_t n) {
  const size_t s = static_cast<size_t>(step);
  size_t i = 0;
  for (; i + kLanes <= n; i += kLanes) Median5PairAt<V>(out0, out1, rows, s, i);
  for (; i < n; ++i) Median5PairAt<uint8_t>(out0, out1, rows, s, i);
}

// Four rows share the Side - 3 rows between them, whose elements p - 3 Side..p are all that can reach the
// median of a window that adds 3 Side more (for 11 × 11, 27..60 of 88). Each pair of the four adds its two
// rows of common samples to those (in sorted rows of Side) and keeps elements 2 Side..3 Side of them (what
// the pair kernel's merge keeps), and each window its last row.
template <int Side>
constexpr FixedRankPlan kSharedQuad =
    MakeSelectPlan(Side - 3, Side, kMedianAt<Side> - 3 * Side, kMedianAt<Side>);
template <int Side>
constexpr FixedRankPlan kPairOfFour = MakeMergePlan({3 * Side + 1, Side, Side}, 3, 2 * Side, 3 * Side);

template <int Side, typename T>
inline void PairOfFour(uint8_t* out0, uint8_t* out1, const T* common, const T* b0, const T* b1, const T* last0,
                       const T* last1) {
  constexpr size_t sd = Side, kept = 3 * sd + 1;
  T w[kept + 2 * sd];
  for (size_t e = 0; e < kept; ++e) w[e] = common[e];
  for (size_t c = 0; c < sd; ++c) {
    w[kept + c] = b0[c];
    w[kept + sd + c] = b1[c];
  }
  MergeColumns<kPairOfFour<Side>>(w);
  T a[sd + 1];
  for (size_t e = 0; e <= sd; ++e) a[e] = w[kPairOfFour<Side>.elements[e]];
  Put(out0, MedianWithSorted<Side>(a, last0));
  Put(out1, MedianWithSorted<Side>(a, last1));
}
template <int Side, typename T>
inline void MedianQuadAt(uint8_t* const* out, const uint8_t* const* rows, size_t s, size_t len,
                         const uint8_t* planes, size_t i) {
  constexpr const FixedRankPlan& plan = kSharedQuad<Side>;
  constexpr size_t sd = Side, kept = 3 * sd + 1;
  T v[sd * (sd - 3)];
  for (size_t c = 0; c < sd; ++c)
    for (size_t k = 0; k + 3 < sd; ++k) v[c * (sd - 3) + k] = LoadAs<T>(planes + k * len + i + s * c);
  MergeColumns<plan>(v);
  T common[kept];
  for (size_t e = 0; e < kept; ++e) common[e] = v[plan.elements[e]];
  // Rows 0..2 and Side..Side + 2 of the Side + 3, sorted.
  T b[6][sd];
  for (size_t r = 0; r < 3; ++r) {
    SortedRow<Side>(b[r], rows[r] + i, s);
    SortedRow<Side>(b[3 + r], rows[sd + r] + i, s);
  }
  PairOfFour<Side>(out[0] + i, out[1] + i, common, b[1], b[2], b[0], b[3]);
  PairOfFour<Side>(out[2] + i, out[3] + i, common, b[3], b[4], b[2], b[5]);
}
template <int Side>
void MedianQuad(uint8_t* const* out, const uint8_t* const* rows, int step, size_t n, uint8_t* __restrict planes) {
  const size_t s = static_cast<size_t>(step);
  const size_t len = n + (Side - 1) * s;
  SortedPlanes<kSharedQuad<Side>, Side - 3>(planes, rows, 3, len);
  size_t i = 0;
  for (; i + kLanes <= n; i += kLanes) MedianQuadAt<Side, V>(out, rows, s, len, planes, i);
  for (; i < n; ++i) MedianQuadAt<Side, uint8_t>(out, rows, s, len, planes, i);
}

void MulAdd8(int32_t* __restrict acc, const uint8_t* __restrict src, int32_t w, size_t n) {
  for (size_t i = 0; i < n; ++i) acc[i] += w * static_cast<int32_t>(src[i]);
}
void MulAdd32(int32_t* __restrict acc, const int32_t* __restrict src, int32_t w, size_t n) {
  for (size_t i = 0; i < n; ++i) acc[i] += w * src[i];
}
void MulAdd16x32(int32_t* __restrict acc, const int16_t* __restrict src, int32_t w, size_t n) {
  for (size_t i = 0; i < n; ++i) acc[i] += w * static_cast<int32_t>(src[i]);
}

inline uint8_t Clamp(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }
inline uint8_t Clamp(int64_t v) { return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255)); }

// A single-precision quotient truncated is the integer quotient while |acc| < 2^24 and |wsum| <= 2^23: its
// rounding error stays below the distance 1 / |wsum| from any integer.
template <typename Acc>
void FinishAny(uint8_t* __restrict out, const Acc* __restrict acc, const uint8_t* __restrict orig, size_t n,
               int32_t wsum, int32_t strength, int32_t boost) {
  const float d = static_cast<float>(wsum);
  // A kernel file's boost may be any 32-bit value, as may the quotient of a wide sum whose weights nearly cancel.
  // A 16-bit sum leaves room in 32 bits for every boost that still changes a byte, so the boost is held to
  // 2^16 there (the same bytes); a wide sum adds in 64 bits.
  using Wide = std::conditional_t<(sizeof(Acc) < 4), int32_t, int64_t>;
  const Wide b = sizeof(Acc) < 4 ? std::clamp(boost, -(1 << 16), 1 << 16) : boost;
  if (strength == 10) {
    if (wsum != 0 && wsum != 1)
      for (size_t i = 0; i < n; ++i) out[i] = Clamp(Wide{static_cast<int32_t>(static_cast<float>(acc[i]) / d)} + b);
    else
      for (size_t i = 0; i < n; ++i) out[i] = Clamp(Wide{acc[i]} + b);
    return;
  }
  // The strength's product in 64 bits, for the same reasons.
  for (size_t i = 0; i < n; ++i) {
    const int64_t v = wsum != 0 ? static_cast<int32_t>(static_cast<float>(acc[i]) / d) : acc[i];
    const int64_t o = orig[i];
    out[i] = Clamp(o + (v - o) * strength / 10 + boost);
  }
}
void Finish(uint8_t* out, const int32_t* acc, const uint8_t* orig, size_t n, int32_t wsum, int32_t strength, int32_t boost) {
  FinishAny(out, acc, orig, n, wsum, strength, boost);
}

// The square root in single precision truncates to the same integer as in double precision for every sum of
// two squares below 2^24 whose root is under 256, and every larger root clamps to 255 either way.
void Sobel(uint8_t* __restrict out, const uint8_t* below, const uint8_t* mid, const uint8_t* above, int step,
           size_t n) {
  const ptrdiff_t s = step;  // signed: the first sample's left neighbour lies before the row's pointer
  size_t i = 0;
#ifdef __AVX2__
  // Sixteen samples at a time: the gradients in 16 bits (|g| <= 1020), gx² + gy² of each pair by one
  // multiply-add of the interleaved gradients, the root in single precision; the packs saturate at 255.
  auto at = [](const uint8_t* p) { return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); };
  for (; i + 16 <= n; i += 16) {
    const __m256i bl = at(below + i - s), b0 = at(below + i), br = at(below + i + s);
    const __m256i ml = at(mid + i - s), mr = at(mid + i + s);
    const __m256i al = at(above + i - s), a0 = at(above + i), ar = at(above + i + s);
    const __m256i gy = _mm256_sub_epi16(_mm256_add_epi16(_mm256_add_epi16(bl, br), _mm256_add_epi16(b0, b0)),
                                        _mm256_add_epi16(_mm256_add_epi16(al, ar), _mm256_add_epi16(a0, a0)));
    const __m256i gx = _mm256_sub_epi16(_mm256_add_epi16(_mm256_add_epi16(br, ar), _mm256_add_epi16(mr, mr)),
                                        _mm256_add_epi16(_mm256_add_epi16(bl, al), _mm256_add_epi16(ml, ml)));
    const __m256i lo = _mm256_unpacklo_epi16(gx, gy), hi = _mm256_unpackhi_epi16(gx, gy);
    auto root = [](__m256i pairs) {
      const __m256 sum = _mm256_cvtepi32_ps(_mm256_madd_epi16(pairs, pairs));
      return _mm256_cvttps_epi32(_mm256_sqrt_ps(sum));
    };
    const __m256i words = _mm256_packs_epi32(root(lo), root(hi));  // samples 0..15, lane by lane
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_castsi256_si128(bytes));
  }
#endif
  for (; i < n; ++i) {
    const ptrdiff_t k = static_cast<ptrdiff_t>(i);
    const int32_t bl = below[k - s], b0 = below[k], br = below[k + s];
    const int32_t ml = mid[k - s], mr = mid[k + s];
    const int32_t al = above[k - s], a0 = above[k], ar = above[k + s];
    const int32_t gy = bl + 2 * b0 + br - al - 2 * a0 - ar;
    const int32_t gx = br + 2 * mr + ar - bl - 2 * ml - al;
    const float m = std::sqrt(static_cast<float>(gx * gx + gy * gy));
    out[i] = m >= 255.0f ? 255 : static_cast<uint8_t>(static_cast<int32_t>(m));
  }
}

void MulAdd8x16(int16_t* __restrict acc, const uint8_t* __restrict src, int16_t w, size_t n) {
  for (size_t i = 0; i < n; ++i) acc[i] = static_cast<int16_t>(acc[i] + w * static_cast<int16_t>(src[i]));
}
void MulAdd16(int16_t* __restrict acc, const int16_t* __restrict src, int16_t w, size_t n) {
  for (size_t i = 0; i < n; ++i) acc[i] = static_cast<int16_t>(acc[i] + w * src[i]);
}
void PairAdd16(int16_t* __restrict out, const int16_t* __restrict a, size_t off, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<int16_t>(a[i] + a[i + off]);
}
void Add16(int16_t* __restrict acc, const int16_t* __restrict a, size_t n) {
  for (size_t i = 0; i < n; ++i) acc[i] = static_cast<int16_t>(acc[i] + a[i]);
}
void Sub16(int16_t* __restrict acc, const int16_t* __restrict a, size_t n) {
  for (size_t i = 0; i < n; ++i) acc[i] = static_cast<int16_t>(acc[i] - a[i]);
}
void Widen16(int16_t* __restrict out, const uint8_t* __restrict src, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = src[i];
}
// The divisor of Finish16's multiplication.
struct Divisor16 {
  uint32_t shift, m;
  explicit Divisor16(int32_t wsum) {
    int l = 0;
    while ((1 << l) < wsum) ++l;
    shift = static_cast<uint32_t>(15 + l);
    m = static_cast<uint32_t>(((uint64_t{1} << shift) + static_cast<uint64_t>(wsum) - 1) / static_cast<uint64_t>(wsum));
  }
  uint8_t Finish(int32_t a, int32_t boost) const {
    const uint32_t mag = static_cast<uint32_t>(a < 0 ? -a : a);
    const int32_t q = static_cast<int32_t>((mag * m) >> shift);
    return Clamp((a < 0 ? -q : q) + std::clamp(boost, -(1 << 16), 1 << 16));  // |q| < 2^15: the same bytes
  }
};

// Sums of 16 bits divide by a multiplication: for |a| < 2^15 and 2 <= d < 2^15, with l = ceil(log2 d) and
// m = ceil(2^(15 + l) / d), |a| / d = (|a| m) >> (15 + l) exactly (Granlund and Montgomery), and the sign
// is put back for the quotient that truncates towards zero.
void Finish16(uint8_t* __restrict out, const int16_t* __restrict acc, const uint8_t* orig, size_t n, int32_t wsum,
              int32_t strength, int32_t boost) {
  if (strength != 10 || wsum < 2 || wsum >= (1 << 15)) {
    FinishAny(out, acc, orig, n, wsum, strength, boost);
    return;
  }
  const Divisor16 d(wsum);
  for (size_t i = 0; i < n; ++i) out[i] = d.Finish(acc[i], boost);
}
template <int T>
void TapsOf(int16_t* __restrict out, const uint8_t* __restrict src, const int16_t* w, size_t step, size_t n) {
  int16_t f[T];
  for (int t = 0; t < T; ++t) f[t] = w[t];
  for (size_t i = 0; i < n; ++i) {
    int16_t v = 0;
    for (int t = 0; t < T; ++t) v = static_cast<int16_t>(v + f[t] * static_cast<int16_t>(src[i + step * static_cast<size_t>(t)]));
    out[i] = v;
  }
}
// The weighted sum of T rows at each sample, handed to put(i, sum).
template <int T, typename Put>
inline void RowTapsWith(const int16_t* const* rows, const int16_t* w, size_t n, Put put) {
  int16_t f[T];
  const int16_t* __restrict r[T];
  for (int t = 0; t < T; ++t) {
    f[t] = w[t];
    r[t] = rows[t];
  }
  for (size_t i = 0; i < n; ++i) {
    int16_t v = 0;
    for (int t = 0; t < T; ++t) v = static_cast<int16_t>(v + f[t] * r[t][i]);
    put(i, v);
  }
}
// Calls f.template operator()<T>() for the tap count T (1 to 16).
template <typename F>
void ByTaps(int taps, F f) {
  switch (taps) {
#define ROWS_TAPS(T) \
  case T: f.template operator()<T>(); return;
    ROWS_TAPS(1) ROWS_TAPS(2) ROWS_TAPS(3) ROWS_TAPS(4) ROWS_TAPS(5) ROWS_TAPS(6) ROWS_TAPS(7) ROWS_TAPS(8)
    ROWS_TAPS(9) ROWS_TAPS(10) ROWS_TAPS(11) ROWS_TAPS(12) ROWS_TAPS(13) ROWS_TAPS(14) ROWS_TAPS(15) ROWS_TAPS(16)
#undef ROWS_TAPS
    default: return;
  }
}
// Written in vectors: left to the compiler, the selections become compares and blends.
template <int T, bool Dilate>
inline V ExtremeOf(const uint8_t* const* f, size_t i) {
  V v = Load(f[0] + i);
  for (int t = 1; t < T; ++t) v = Dilate ? Max(v, Load(f[t] + i)) : Min(v, Load(f[t] + i));
  return v;
}
template <int T, bool Dilate>
inline uint8_t ExtremeOf1(const uint8_t* const* f, size_t i) {
  uint8_t v = f[0][i];
  for (int t = 1; t < T; ++t) v = Dilate ? std::max(v, f[t][i]) : std::min(v, f[t][i]);
  return v;
}
template <int T, bool Dilate>
void KeepManyOf(uint8_t* row, const uint8_t* const* from, uint8_t neutral, size_t n) {
  const uint8_t* f[T];
  for (int t = 0; t < T; ++t) f[t] = from[t];
  V none;
  for (size_t k = 0; k < kLanes; ++k) none[k] = neutral;
  size_t i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    const V v = ExtremeOf<T, Dilate>(f, i);
    Store(row + i, v != none ? v : Load(row + i));
  }
  for (; i < n; ++i) {
    const uint8_t v = ExtremeOf1<T, Dilate>(f, i);
    row[i] = v != neutral ? v : row[i];
  }
}
template <int T, bool Dilate>
void ManyOf(uint8_t* __restrict out, const uint8_t* const* from, size_t n) {
  const uint8_t* f[T];
  for (int t = 0; t < T; ++t) f[t] = from[t];
  size_t i = 0;
  for (; i + kLanes <= n; i += kLanes) Store(out + i, ExtremeOf<T, Dilate>(f, i));
  for (; i < n; ++i) out[i] = ExtremeOf1<T, Dilate>(f, i);
}
template <int T>
void SumOf(int16_t* __restrict out, const uint8_t* const* from, size_t n) {
  const uint8_t* f[T];
  for (int t = 0; t < T; ++t) f[t] = from[t];
  for (size_t i = 0; i < n; ++i) {
    int16_t v = 0;
    for (int t = 0; t < T; ++t) v = static_cast<int16_t>(v + f[t][i]);
    out[i] = v;
  }
}
void Sum8x16(int16_t* out, const uint8_t* const* from, int count, size_t n) {
  ByTaps(count, [&]<int T>() { SumOf<T>(out, from, n); });
}
void MinKeepMany(uint8_t* row, const uint8_t* const* from, int count, uint8_t neutral, size_t n) {
  ByTaps(count, [&]<int T>() { KeepManyOf<T, false>(row, from, neutral, n); });
}
void MaxKeepMany(uint8_t* row, const uint8_t* const* from, int count, uint8_t neutral, size_t n) {
  ByTaps(count, [&]<int T>() { KeepManyOf<T, true>(row, from, neutral, n); });
}
void MinMany(uint8_t* out, const uint8_t* const* from, int count, size_t n) {
  ByTaps(count, [&]<int T>() { ManyOf<T, false>(out, from, n); });
}
void MaxMany(uint8_t* out, const uint8_t* const* from, int count, size_t n) {
  ByTaps(count, [&]<int T>() { ManyOf<T, true>(out, from, n); });
}
void Taps8x16(int16_t* out, const uint8_t* src, const int16_t* w, int taps, size_t step, size_t n) {
  if (taps == 0) std::fill(out, out + n, int16_t{0});
  ByTaps(taps, [&]<int T>() { TapsOf<T>(out, src, w, step, n); });
}
void RowTaps16(int16_t* out, const int16_t* const* rows, const int16_t* w, int taps, size_t n) {
  if (taps == 0) std::fill(out, out + n, int16_t{0});
  ByTaps(taps, [&]<int T>() { RowTapsWith<T>(rows, w, n, [out](size_t i, int16_t v) { out[i] = v; }); });
}
void SlideFinish16(uint8_t* __restrict out, int16_t* __restrict acc, const int16_t* __restrict a, const int16_t* __restrict b,
                   size_t n, int32_t wsum, int32_t boost) {
  const Divisor16 d(wsum);
  for (size_t i = 0; i < n; ++i) {
    const int16_t v = static_cast<int16_t>(static_cast<int16_t>(acc[i] + a[i]) - b[i]);
    acc[i] = v;
    out[i] = d.Finish(v, boost);
  }
}
#ifdef __AVX2__
// Divisor16::Finish on sixteen lanes of 16 bits: |a| < 2^16 and m < 2^16, so the product's high half shifted
// by shift - 16 is the quotient; the boost, held to 16 bits, saturates where the byte is 0 or 255 anyway.
struct Divisor16x16 {
  __m256i m, boost;
  __m128i shift;
  Divisor16x16(const Divisor16& d, int32_t b)
      : m(_mm256_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(d.m)))),
        boost(_mm256_set1_epi16(static_cast<int16_t>(std::clamp(b, -32768, 32767)))),
        shift(_mm_cvtsi32_si128(static_cast<int>(d.shift - 16))) {}
  __m256i Finish(__m256i a) const {
    const __m256i q = _mm256_srl_epi16(_mm256_mulhi_epu16(_mm256_abs_epi16(a), m), shift);
    return _mm256_adds_epi16(_mm256_sign_epi16(q, a), boost);
  }
  // Thirty-two lanes to bytes, clamped to 0..255.
  static void Store(uint8_t* out, __m256i lo, __m256i hi) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8));
  }
};
template <int T>
void RowTapsFinishOf(uint8_t* out, const int16_t* const* rows, const int16_t* w, size_t n, const Divisor16& d, int32_t boost) {
  __m256i f[T];
  const int16_t* r[T];
  for (int t = 0; t < T; ++t) {
    f[t] = _mm256_set1_epi16(w[t]);
    r[t] = rows[t];
  }
  const Divisor16x16 v(d, boost);
  auto sum = [&](size_t i) {
    __m256i s = _mm256_setzero_si256();
    for (int t = 0; t < T; ++t)
      s = _mm256_add_epi16(s, _mm256_mullo_epi16(f[t], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r[t] + i))));
    return s;
  };
  size_t i = 0;
  for (; i + 32 <= n; i += 32) Divisor16x16::Store(out + i, v.Finish(sum(i)), v.Finish(sum(i + 16)));
  const int16_t* rest[T];
  for (int t = 0; t < T; ++t) rest[t] = r[t] + i;
  RowTapsWith<T>(rest, w, n - i, [out = out + i, &d, boost](size_t j, int16_t x) { out[j] = d.Finish(x, boost); });
}
#endif

void RowTapsFinish16(uint8_t* out, const int16_t* const* rows, const int16_t* w, int taps, size_t n, int32_t wsum,
                     int32_t boost, int16_t* scratch) {
  if (taps == 0 || wsum < 2 || wsum >= (1 << 15)) {
    RowTaps16(scratch, rows, w, taps, n);
    Finish16(out, scratch, nullptr, n, wsum, 10, boost);
    return;
  }
  const Divisor16 d(wsum);
#ifdef __AVX2__
  ByTaps(taps, [&]<int T>() { RowTapsFinishOf<T>(out, rows, w, n, d, boost); });
#else
  ByTaps(taps, [&]<int T>() { RowTapsWith<T>(rows, w, n, [out, &d, boost](size_t i, int16_t v) { out[i] = d.Finish(v, boost); }); });
#endif
}

// In place too: each group of eight (32 with AVX2) is read before it is written.
void Lookup(uint8_t* out, const uint8_t* src, const uint8_t* table, size_t n) {
  size_t i = 0;
#ifdef __AVX2__
  // The table as sixteen rows of sixteen: each row looked up by the low nibbles, kept where the high nibble
  // is the row's.
  __m256i rowsOf[16];
  for (int k = 0; k < 16; ++k)
    rowsOf[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * k)));
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  for (; i + 32 <= n; i += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    const __m256i lo = _mm256_and_si256(x, nibble);
    const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble);
    __m256i r = _mm256_shuffle_epi8(rowsOf[0], lo);
    for (int k = 1; k < 16; ++k)
      r = _mm256_blendv_epi8(r, _mm256_shuffle_epi8(rowsOf[k], lo), _mm256_cmpeq_epi8(hi, _mm256_set1_epi8(static_cast<char>(k))));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), r);
  }
#endif
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, src + i, 8);
    uint64_t r = 0;
    for (int k = 0; k < 8; ++k) r |= uint64_t{table[(w >> (8 * k)) & 0xFF]} << (8 * k);
    std::memcpy(out + i, &r, 8);
  }
  for (; i < n; ++i) out[i] = table[src[i]];
}

void Above(uint8_t* out, const uint8_t* src, uint8_t t, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = src[i] > t ? 255 : 0;
}

// Cubic convolution with parameter -1, as the plain body evaluates it.
inline float Cubic(float t) {
  const float a = std::fabs(t);
  if (a < 1) return 1.0f - 2.0f * a * a + a * a * a;
  if (a < 2) return 4.0f - 8.0f * a + 5.0f * a * a - a * a * a;
  return 0.0f;
}
inline uint8_t ClampTruncF(float v) { return !(v > 0) ? 0 : v >= 255 ? 255 : static_cast<uint8_t>(static_cast<int>(v)); }

// Pixel i's source point, truncated (u, v) and what is left (fx, fy); whether it lies inside.
inline bool SourcePoint(const SampleRow& r, size_t i, int& u, int& v, float& fx, float& fy) {
  const float dx = static_cast<float>(r.dx0 + static_cast<int>(i));
  const float sx = dx * r.c + r.dys + r.halfW;
  const float sy = r.halfH - (r.dyc - dx * r.s);
  u = static_cast<int>(sx);
  v = static_cast<int>(sy);
  fx = sx - static_cast<float>(u);
  fy = sy - static_cast<float>(v);
  return u >= 0 && u < r.width && v >= 0 && v < r.height;
}

void SampleSpan(const SampleRow& r, size_t n, size_t& first, size_t& end) {
  first = 0;
  end = n;
  // Each bound holds on one side of a point, found by bisection.
  auto bound = [&](auto holds) {
    if (first >= end) return;
    const bool a = holds(0), b = holds(n - 1);
    if (a == b) {
      if (!a) first = end = 0;
      return;
    }
    size_t lo = 0, hi = n - 1;  // holds(lo) == a, holds(hi) == b
    while (hi - lo > 1) {
      const size_t mid = lo + (hi - lo) / 2;
      (holds(mid) == a ? lo : hi) = mid;
    }
    if (b) first = std::max(first, hi);
    else end = std::min(end, hi);
  };
  auto point = [&](size_t i) {
    int u, v;
    float fx, fy;
    SourcePoint(r, i, u, v, fx, fy);
    return std::pair<int, int>(u, v);
  };
  if (n) {
    bound([&](size_t i) { return point(i).first >= 0; });
    bound([&](size_t i) { return point(i).first < r.width; });
    bound([&](size_t i) { return point(i).second >= 0; });
    bound([&](size_t i) { return point(i).second < r.height; });
  }
  if (first >= end) first = end = 0;
}

// One pixel in plain code: the definition the vector code below follows operation for operation.
inline void SampleOne(uint8_t* out, const SampleRow& r, size_t i) {
  int u, v;
  float fx, fy;
  if (!SourcePoint(r, i, u, v, fx, fy)) return;
  const int ch = r.channels;
  auto at = [&](int x, int y, int c) {
    x = std::clamp(x, 0, r.width - 1);
    y = std::clamp(y, 0, r.height - 1);
    return static_cast<float>(r.base[static_cast<size_t>(y) * r.stride + static_cast<size_t>(ch * x + c)]);
  };
  for (int c = 0; c < ch; ++c) {
    float value;
    if (!r.bicubic) {
      const float w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy, w11 = fx * fy;
      value = w00 * at(u, v, c) + w10 * at(u + 1, v, c) + w01 * at(u, v + 1, c) + w11 * at(u + 1, v + 1, c);
    } else {
      const float cw[4] = {Cubic(fx + 1), Cubic(fx), Cubic(1 - fx), Cubic(2 - fx)};
      const float rw[4] = {Cubic(fy + 1), Cubic(fy), Cubic(1 - fy), Cubic(2 - fy)};
      value = 0;
      for (int j = 0; j < 4; ++j) {
        float row = 0;
        for (int k = 0; k < 4; ++k) row += cw[k] * at(u - 1 + k, v - 1 + j, c);
        value += rw[j] * row;
      }
    }
    out[ch * static_cast<std::ptrdiff_t>(i) + c] = ClampTruncF(value);
  }
}

#ifdef __AVX2__
inline __m256 CubicV(__m256 t) {
  const __m256 a = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), t);
  const __m256 aa = _mm256_mul_ps(a, a), aaa = _mm256_mul_ps(aa, a);
  const __m256 one = _mm256_add_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(2.0f), a), a)), aaa);
  const __m256 two = _mm256_sub_ps(_mm256_add_ps(_mm256_sub_ps(_mm256_set1_ps(4.0f), _mm256_mul_ps(_mm256_set1_ps(8.0f), a)),
                                                 _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(5.0f), a), a)),
                                   aaa);
  const __m256 lt1 = _mm256_cmp_ps(a, _mm256_set1_ps(1.0f), _CMP_LT_OQ), lt2 = _mm256_cmp_ps(a, _mm256_set1_ps(2.0f), _CMP_LT_OQ);
  return _mm256_blendv_ps(_mm256_and_ps(two, lt2), one, lt1);
}

// Eight pixels: each neighbour's samples come from one 32-bit gather (its bytes 1..3 for three channels, byte
// 3 for one: the gathers start before the sample, inside the block, so that none reads past its last row).
void SampleEight(uint8_t* out, const SampleRow& r, size_t i) {
  const __m256 across = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(r.dx0 + static_cast<int>(i)),
                                                             _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
  const __m256 sx = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(across, _mm256_set1_ps(r.c)), _mm256_set1_ps(r.dys)),
                                  _mm256_set1_ps(r.halfW));
  const __m256 sy = _mm256_sub_ps(_mm256_set1_ps(r.halfH),
                                  _mm256_sub_ps(_mm256_set1_ps(r.dyc), _mm256_mul_ps(across, _mm256_set1_ps(r.s))));
  const __m256i u = _mm256_cvttps_epi32(sx), v = _mm256_cvttps_epi32(sy);
  const __m256 fx = _mm256_sub_ps(sx, _mm256_cvtepi32_ps(u)), fy = _mm256_sub_ps(sy, _mm256_cvtepi32_ps(v));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i maxX = _mm256_set1_epi32(r.width - 1), maxY = _mm256_set1_epi32(r.height - 1);
  const __m256i stride = _mm256_set1_epi32(static_cast<int32_t>(r.stride));
  const int ch = r.channels;
  const __m256i chv = _mm256_set1_epi32(ch), back = _mm256_set1_epi32(ch == 3 ? 1 : 3);
  const int* base = reinterpret_cast<const int*>(r.base);
  auto column = [&](int dx) { return _mm256_mullo_epi32(_mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(u, _mm256_set1_epi32(dx)), zero), maxX), chv); };
  auto line = [&](int dy) { return _mm256_mullo_epi32(_mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(v, _mm256_set1_epi32(dy)), zero), maxY), stride); };
  auto gather = [&](__m256i rowOff, __m256i colOff) {
    return _mm256_i32gather_epi32(base, _mm256_sub_epi32(_mm256_add_epi32(rowOff, colOff), back), 1);
  };
  auto channel = [&](__m256i g, int c) {
    const int shift = ch == 3 ? 8 * (c + 1) : 24;
    return _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(g, shift), _mm256_set1_epi32(0xFF)));
  };
  const __m256i minus1 = _mm256_set1_epi32(-1);
  const __m256i insideMask =
      _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi32(u, minus1), _mm256_cmpgt_epi32(_mm256_set1_epi32(r.width), u)),
                       _mm256_and_si256(_mm256_cmpgt_epi32(v, minus1), _mm256_cmpgt_epi32(_mm256_set1_epi32(r.height), v)));
  const int insideBits = _mm256_movemask_ps(_mm256_castsi256_ps(insideMask));
  if (!insideBits) return;
  __m256 value[3];
  const __m256 one = _mm256_set1_ps(1.0f);
  // Where no inside pixel's neighbour columns are clamped, each source row gives all of a pixel's neighbours
  // in one load: 4 bytes from column u - 1 for one channel; for three, 8 bytes ending at pixel u + 1
  // (bilinear) or two of 8 bytes from pixel u - 1 and ending at pixel u + 2 (bicubic). Plain loads: they
  // beat the gather instructions on the processors measured.
  const int lastU = ch == 3 && !r.bicubic ? r.width - 2 : r.width - 3;
  const __m256i interior = _mm256_and_si256(_mm256_cmpgt_epi32(u, zero), _mm256_cmpgt_epi32(_mm256_set1_epi32(lastU + 1), u));
  if (!_mm256_movemask_epi8(_mm256_andnot_si256(interior, insideMask))) {
    const __m256i uu = _mm256_blendv_epi8(_mm256_set1_epi32(1), u, insideMask);  // the lanes not stored read column 1
    // Samples k of every lane as floats, from the loads of one source row.
    const int taps = r.bicubic ? 4 : 2;
    auto fetchRow = [&](int dy, __m256 (*s)[3]) {
      const __m256i y = line(dy);
      if (ch == 1) {
        alignas(32) int32_t at[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(at), _mm256_add_epi32(y, _mm256_sub_epi32(uu, _mm256_set1_epi32(1))));
        auto d = [&](int k) { int32_t w; std::memcpy(&w, r.base + at[k], 4); return w; };
        const __m256i g = _mm256_setr_epi32(d(0), d(1), d(2), d(3), d(4), d(5), d(6), d(7));
        for (int k = 0; k < taps; ++k) {
          const int b = r.bicubic ? k : k + 1;
          s[k][0] = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(g, 8 * b), _mm256_set1_epi32(0xFF)));
        }
        return;
      }
      const __m256i u3 = _mm256_mullo_epi32(uu, chv);
      // Pixels 0, 1, 4, 5 in the first vector and 2, 3, 6, 7 in the second, so that each 128-bit half of the
      // shuffled result holds four pixels in order.
      for (int part = 0; part < (r.bicubic ? 2 : 1); ++part) {
        const int from = !r.bicubic ? -2 : part == 0 ? -3 : 1;
        alignas(32) int32_t at[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(at), _mm256_add_epi32(_mm256_add_epi32(y, u3), _mm256_set1_epi32(from)));
        auto q = [&](int k) { uint64_t w; std::memcpy(&w, r.base + at[k], 8); return static_cast<long long>(w); };
        const __m256i qa = _mm256_setr_epi64x(q(0), q(1), q(4), q(5));
        const __m256i qb = _mm256_setr_epi64x(q(2), q(3), q(6), q(7));
        const int lead = from == -3 ? 0 : 2;  // the byte of the first pixel's blue in each element
        for (int k = 0; k < 2; ++k)
          for (int c = 0; c < 3; ++c) {
            const char b = static_cast<char>(lead + 3 * k + c), z = static_cast<char>(0x80);
            const __m256i ma = _mm256_setr_epi8(b, z, z, z, static_cast<char>(b + 8), z, z, z, z, z, z, z, z, z, z, z,
                                                b, z, z, z, static_cast<char>(b + 8), z, z, z, z, z, z, z, z, z, z, z);
            const __m256i mb = _mm256_setr_epi8(z, z, z, z, z, z, z, z, b, z, z, z, static_cast<char>(b + 8), z, z, z,
                                                z, z, z, z, z, z, z, z, b, z, z, z, static_cast<char>(b + 8), z, z, z);
            s[2 * part + k][c] =
                _mm256_cvtepi32_ps(_mm256_or_si256(_mm256_shuffle_epi8(qa, ma), _mm256_shuffle_epi8(qb, mb)));
          }
      }
    };
    if (!r.bicubic) {
      const __m256 gx = _mm256_sub_ps(one, fx), gy = _mm256_sub_ps(one, fy);
      const __m256 w00 = _mm256_mul_ps(gx, gy), w10 = _mm256_mul_ps(fx, gy), w01 = _mm256_mul_ps(gx, fy), w11 = _mm256_mul_ps(fx, fy);
      __m256 top[2][3], s[2][3];
      fetchRow(0, top);
      fetchRow(1, s);
      for (size_t c = 0; c < static_cast<size_t>(ch); ++c)
        value[c] = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(w00, top[0][c]), _mm256_mul_ps(w10, top[1][c])),
                                               _mm256_mul_ps(w01, s[0][c])),
                                 _mm256_mul_ps(w11, s[1][c]));
    } else {
      const __m256 cw[4] = {CubicV(_mm256_add_ps(fx, one)), CubicV(fx), CubicV(_mm256_sub_ps(one, fx)),
                            CubicV(_mm256_sub_ps(_mm256_set1_ps(2.0f), fx))};
      const __m256 rw[4] = {CubicV(_mm256_add_ps(fy, one)), CubicV(fy), CubicV(_mm256_sub_ps(one, fy)),
                            CubicV(_mm256_sub_ps(_mm256_set1_ps(2.0f), fy))};
      for (int c = 0; c < ch; ++c) value[c] = _mm256_setzero_ps();
      for (int j = 0; j < 4; ++j) {
        __m256 s[4][3];
        fetchRow(j - 1, s);
        for (size_t c = 0; c < static_cast<size_t>(ch); ++c) {
          __m256 row = _mm256_setzero_ps();
          for (size_t k = 0; k < 4; ++k) row = _mm256_add_ps(row, _mm256_mul_ps(cw[k], s[k][c]));
          value[c] = _mm256_add_ps(value[c], _mm256_mul_ps(rw[j], row));
        }
      }
    }
  } else if (!r.bicubic) {
    const __m256 gx = _mm256_sub_ps(one, fx), gy = _mm256_sub_ps(one, fy);
    const __m256 w00 = _mm256_mul_ps(gx, gy), w10 = _mm256_mul_ps(fx, gy), w01 = _mm256_mul_ps(gx, fy), w11 = _mm256_mul_ps(fx, fy);
    const __m256i x0 = column(0), x1 = column(1), y0 = line(0), y1 = line(1);
    const __m256i g00 = gather(y0, x0), g10 = gather(y0, x1), g01 = gather(y1, x0), g11 = gather(y1, x1);
    for (int c = 0; c < ch; ++c)
      value[c] = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(w00, channel(g00, c)), _mm256_mul_ps(w10, channel(g10, c))),
                                             _mm256_mul_ps(w01, channel(g01, c))),
                               _mm256_mul_ps(w11, channel(g11, c)));
  } else {
    const __m256 cw[4] = {CubicV(_mm256_add_ps(fx, one)), CubicV(fx), CubicV(_mm256_sub_ps(one, fx)),
                          CubicV(_mm256_sub_ps(_mm256_set1_ps(2.0f), fx))};
    const __m256 rw[4] = {CubicV(_mm256_add_ps(fy, one)), CubicV(fy), CubicV(_mm256_sub_ps(one, fy)),
                          CubicV(_mm256_sub_ps(_mm256_set1_ps(2.0f), fy))};
    const __m256i xs[4] = {column(-1), column(0), column(1), column(2)};
    for (int c = 0; c < ch; ++c) value[c] = _mm256_setzero_ps();
    for (int j = 0; j < 4; ++j) {
      const __m256i y = line(j - 1);
      __m256 row[3] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()};
      for (int k = 0; k < 4; ++k) {
        const __m256i g = gather(y, xs[k]);
        for (int c = 0; c < ch; ++c) row[c] = _mm256_add_ps(row[c], _mm256_mul_ps(cw[k], channel(g, c)));
      }
      for (int c = 0; c < ch; ++c) value[c] = _mm256_add_ps(value[c], _mm256_mul_ps(rw[j], row[c]));
    }
  }
  const bool all = insideBits == 0xFF;
  if (ch == 1 && all) {
    // Eight grey levels at once.
    const __m256i q = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(value[0], _mm256_setzero_ps()), _mm256_set1_ps(255.0f)));
    const __m128i w = _mm_packus_epi32(_mm256_castsi256_si128(q), _mm256_extracti128_si256(q, 1));
    const __m128i b8 = _mm_packus_epi16(w, w);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), b8);
    return;
  }
  __m256i q[3];
  for (int c = 0; c < ch; ++c)  // max with 0 first: a NaN lane takes the 0.
    q[c] = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(value[c], _mm256_setzero_ps()), _mm256_set1_ps(255.0f)));
  if (all && ch == 3) {
    // Per 128-bit half: blue 0..3, green 0..3, red 0..3 (twice) as bytes, then interleaved into four pixels.
    const __m256i packed = _mm256_packus_epi16(_mm256_packus_epi32(q[0], q[1]), _mm256_packus_epi32(q[2], q[2]));
    const __m256i bgr = _mm256_shuffle_epi8(packed, _mm256_setr_epi8(0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, -1, -1, -1, -1,
                                                                      0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, -1, -1, -1, -1));
    uint8_t* o = out + 3 * i;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(bgr));  // bytes 12..15 are rewritten next
    const __m128i high = _mm256_extracti128_si256(bgr, 1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 12), high);
    const uint32_t last = static_cast<uint32_t>(_mm_extract_epi32(high, 2));
    std::memcpy(o + 20, &last, 4);
    return;
  }
  alignas(32) int32_t bytes[3][8];
  for (int c = 0; c < ch; ++c) _mm256_store_si256(reinterpret_cast<__m256i*>(bytes[c]), q[c]);
  for (int k = 0; k < 8; ++k) {
    if (!(insideBits >> k & 1)) continue;
    for (int c = 0; c < ch; ++c) out[ch * static_cast<std::ptrdiff_t>(i + static_cast<size_t>(k)) + c] = static_cast<uint8_t>(bytes[c][k]);
  }
}
#endif

void Sample(uint8_t* out, const SampleRow& r, size_t n) {
  size_t i = 0;
#ifdef __AVX2__
  for (; i + 8 <= n; i += 8) SampleEight(out, r, i);
#endif
  for (; i < n; ++i) SampleOne(out, r, i);
}

inline float CubicTapsSample(const uint8_t* row, const CubicColumns& c, size_t m) {
  float v = 0;
  for (size_t t = 0; t < 4; ++t) v += c.w[t][m] * static_cast<float>(row[c.at[t][m]]);
  return v;
}
void CubicTaps(float* __restrict out, const uint8_t* row, const CubicColumns& c, size_t n) {
  size_t m = 0;
#ifdef __AVX2__
  for (; m + 8 <= n; m += 8) {
    const size_t b = m / 8;
    if (c.base[4 * b] < 0) {
      for (size_t k = m; k < m + 8; ++k) out[k] = CubicTapsSample(row, c, k);
      continue;
    }
    __m256 v = _mm256_setzero_ps();
    for (size_t t = 0; t < 4; ++t) {
      const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c.base[4 * b + t]));
      const __m128i bytes = _mm_shuffle_epi8(window, _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.shuffle.data() + 64 * b + 16 * t)));
      v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_loadu_ps(c.w[t].data() + m), _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes))));
    }
    _mm256_storeu_ps(out + m, v);
  }
#endif
  for (; m < n; ++m) out[m] = CubicTapsSample(row, c, m);
}
void CubicColumn(float* __restrict out, const float* const* s, const float* w, size_t n) {
  const float* __restrict s0 = s[0];
  const float* __restrict s1 = s[1];
  const float* __restrict s2 = s[2];
  const float* __restrict s3 = s[3];
  const float w0 = w[0], w1 = w[1], w2 = w[2], w3 = w[3];
  for (size_t j = 0; j < n; ++j) {
    float v = 0;
    v += w0 * s0[j];
    v += w1 * s1[j];
    v += w2 * s2[j];
    v += w3 * s3[j];
    out[j] = v;
  }
}
void StoreBytes(uint8_t* __restrict out, const float* __restrict v, int step, size_t n) {
  const size_t s = static_cast<size_t>(step);
  size_t j = 0;
#ifdef __AVX2__
  if (s == 1)
    for (; j + 8 <= n; j += 8) {
      // max with 0 first: a NaN lane takes the 0.
      const __m256i q = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(_mm256_loadu_ps(v + j), _mm256_setzero_ps()), _mm256_set1_ps(255.0f)));
      const __m128i w = _mm_packus_epi32(_mm256_castsi256_si128(q), _mm256_extracti128_si256(q, 1));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + j), _mm_packus_epi16(w, w));
    }
#endif
  for (; j < n; ++j) out[s * j] = ClampTruncF(v[j]);
}

void MinPlus(uint16_t* __restrict e, const uint16_t* __restrict a, const uint16_t* __restrict b, uint16_t k2, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const uint16_t v = static_cast<uint16_t>(k2 + std::min(a[i], b[i]));
    e[i] = std::min(e[i], v);
  }
}

// Four pixels at a time in double precision, every branch of the plain conversions taken by all lanes and
// selected, with the same operations in the same order, so that each lane rounds as the plain code does.
constexpr size_t kHlsLanes = 4;
using D4 = double __attribute__((vector_size(8 * kHlsLanes)));
using I4 = int32_t __attribute__((vector_size(4 * kHlsLanes)));

// The larger and smaller of two vectors without NaN (where equal, the values are the same: no -0 reaches
// them).
#ifdef __AVX2__
inline void Larger(D4& out, const D4& a, const D4& b) { out = reinterpret_cast<D4>(_mm256_max_pd(reinterpret_cast<__m256d>(a), reinterpret_cast<__m256d>(b))); }
inline void Smaller(D4& out, const D4& a, const D4& b) { out = reinterpret_cast<D4>(_mm256_min_pd(reinterpret_cast<__m256d>(a), reinterpret_cast<__m256d>(b))); }
#else
inline void Larger(D4& out, const D4& a, const D4& b) { out = a < b ? b : a; }
inline void Smaller(D4& out, const D4& a, const D4& b) { out = b < a ? b : a; }
#endif
// (Vectors of doubles go by reference: the baseline body has no 32-byte registers to pass them in.)
#ifdef __AVX2__
// max(0, v) and min(1, v) return v itself where v is NaN or a zero of either sign, as the comparisons below do.
inline void Clamp01(D4& v) {
  const __m256d lo = _mm256_max_pd(_mm256_setzero_pd(), reinterpret_cast<__m256d>(v));
  v = reinterpret_cast<D4>(_mm256_min_pd(_mm256_set1_pd(1.0), lo));
}
// Clamped to 0..255 and truncated; NaN gives 0 (max gives its second operand for NaN).
inline I4 ByteOf(const D4& s) {
  const __m256d lo = _mm256_max_pd(reinterpret_cast<__m256d>(s), _mm256_setzero_pd());
  return reinterpret_cast<I4>(_mm256_cvttpd_epi32(_mm256_min_pd(lo, _mm256_set1_pd(255.0))));
}
#else
inline void Clamp01(D4& v) { v = v < 0.0 ? D4{} : v > 1.0 ? D4{} + 1.0 : v; }
inline I4 ByteOf(const D4& s) {
  const D4 lo = s > 0.0 ? s : D4{};
  return __builtin_convertvector(lo < 255.0 ? lo : D4{} + 255.0, I4);
}
#endif
// One channel of the way back to RGB: the hue wrapped once, and whether it is on a slope (where the value
// is m1 + slope / 60).
struct HueChannel {
  D4 h, slope;
  decltype(D4{} < D4{}) sloped;
  HueChannel(const D4& m1, const D4& m2, const D4& hue) {
    h = hue > 360.0 ? hue - 360.0 : hue < 0.0 ? hue + 360.0 : hue;
    sloped = (h < 60.0) | ((h >= 180.0) & (h < 240.0));
    slope = (m2 - m1) * (h < 60.0 ? h : 240.0 - h);
  }
  I4 Byte(const D4& m1, const D4& m2, const D4& t) const {
    const D4 v = sloped ? t : h < 180.0 ? m2 : m1;
    return ByteOf(v * 255.0 + 0.5);
  }
};

// To HLS and the adjustment: the shifted hue and the two levels of the way back. Where the adjusted
// saturation is nothing, both levels are the lightness and the hue 0, which gives the lightness's byte on
// every channel.
void HlsLanes(const D4& r, const D4& g, const D4& b, const HlsShift& a, D4& hOut, D4& m1Out, D4& m2Out) {
  D4 mx, mn;
  Larger(mx, r, g);
  Larger(mx, mx, b);
  Smaller(mn, r, g);
  Smaller(mn, mn, b);
  const D4 l = (mx + mn) * 0.5;
  const auto grey = mx == mn;
  const D4 d = mx - mn;
  const D4 s = d / (l < 0.5 ? mx + mn : 2.0 - mx - mn);
  const auto isR = r == mx, isG = g == mx;
  const D4 q = (isR ? g - b : isG ? b - r : r - g) / d;
  D4 hue = (isR ? q : q + (isG ? D4{} + 2.0 : D4{} + 4.0)) * 60.0;
  hue = hue < 0.0 ? hue + 360.0 : hue > 360.0 ? hue - 360.0 : hue;
  const D4 sat = grey ? D4{} : s;
  hue = grey ? D4{} - 1.0 : hue;
  // The adjustment; the remainder of hue + shift by 360, for -1 <= hue + shift < 720.
  const D4 x = hue + a.shift;
  D4 h = x >= 360.0 ? x - 360.0 : x;
  h = h < 0.0 ? h + 360.0 : h;
  h = h >= 360.0 ? h - 360.0 : h;
  D4 l2 = l * a.lightness, s2 = a.scaleSaturation ? sat * a.saturationScale : sat + a.saturationAdd;
  Clamp01(l2);
  Clamp01(s2);
  const D4 m2 = l2 <= 0.5 ? l2 * (1.0 + s2) : l2 + s2 - l2 * s2;
  const D4 m1 = 2.0 * l2 - m2;
  const auto flat = s2 == 0.0;
  hOut = flat ? D4{} : h;
  m1Out = flat ? l2 : m1;
  m2Out = flat ? l2 : m2;
}

// Back to RGB.
void RgbLanes(const D4& h, const D4& m1, const D4& m2, I4& outR, I4& outG, I4& outB) {
  const HueChannel cr(m1, m2, h + 120.0), cg(m1, m2, h), cb(m1, m2, h - 120.0);
  // Three hues a third of a turn apart: one of them is on a slope, and one division serves the pixel, unless
  // rounding at a boundary puts two there.
  const auto count = cr.sloped + cg.sloped + cb.sloped;
  D4 tr, tg, tb;
  bool one = true;
  for (size_t k = 0; k < kHlsLanes; ++k) one = one && count[k] == -1;
  if (one) {
    tr = tg = tb = m1 + (cr.sloped ? cr.slope : cg.sloped ? cg.slope : cb.slope) / 60.0;
  } else {
    tr = m1 + cr.slope / 60.0;
    tg = m1 + cg.slope / 60.0;
    tb = m1 + cb.slope / 60.0;
  }
  outR = cr.Byte(m1, m2, tr);
  outG = cg.Byte(m1, m2, tg);
  outB = cb.Byte(m1, m2, tb);
}

// In stretches: first every pixel's hue and levels, then every pixel's way back, so that the two halves of
// each pixel's long chain of operations overlap with those of other pixels.
constexpr size_t kHlsStretch = 32;

void HlsShiftRow(uint8_t* px, size_t n, const HlsShift& a) {
  D4 hs[kHlsStretch / kHlsLanes], m1s[kHlsStretch / kHlsLanes], m2s[kHlsStretch / kHlsLanes];
  for (size_t start = 0; start < n; start += kHlsStretch) {
    const size_t end = std::min(n, start + kHlsStretch);
    for (size_t i = start, v = 0; i < end; i += kHlsLanes, ++v) {
      const size_t k = std::min(kHlsLanes, end - i);
      D4 r{}, g{}, b{};
#ifdef __AVX2__
      if (k == 4) {
        const uint8_t* p = px + 3 * i;
        const double* u = a.unit;
        b = reinterpret_cast<D4>(_mm256_setr_pd(u[p[0]], u[p[3]], u[p[6]], u[p[9]]));
        g = reinterpret_cast<D4>(_mm256_setr_pd(u[p[1]], u[p[4]], u[p[7]], u[p[10]]));
        r = reinterpret_cast<D4>(_mm256_setr_pd(u[p[2]], u[p[5]], u[p[8]], u[p[11]]));
      } else
#endif
      for (size_t j = 0; j < k; ++j) {
        const uint8_t* p = px + 3 * (i + j);
        b[j] = a.unit[p[0]];
        g[j] = a.unit[p[1]];
        r[j] = a.unit[p[2]];
      }
      HlsLanes(r, g, b, a, hs[v], m1s[v], m2s[v]);
    }
    for (size_t i = start, v = 0; i < end; i += kHlsLanes, ++v) {
      const size_t k = std::min(kHlsLanes, end - i);
      I4 outR, outG, outB;
      RgbLanes(hs[v], m1s[v], m2s[v], outR, outG, outB);
#ifdef __AVX2__
      if (k == 4) {
        // The twelve bytes blue, green, red of four pixels by packing and one shuffle.
        const __m128i bg = _mm_packus_epi32(reinterpret_cast<__m128i>(outB), reinterpret_cast<__m128i>(outG));
        const __m128i rr = _mm_packus_epi32(reinterpret_cast<__m128i>(outR), reinterpret_cast<__m128i>(outR));
        const __m128i bytes = _mm_shuffle_epi8(_mm_packus_epi16(bg, rr), _mm_setr_epi8(0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, -1, -1, -1, -1));
        uint8_t twelve[16];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(twelve), bytes);
        std::memcpy(px + 3 * i, twelve, 12);
        continue;
      }
#endif
      for (size_t j = 0; j < k; ++j) {
        uint8_t* p = px + 3 * (i + j);
        p[0] = static_cast<uint8_t>(outB[j]);
        p[1] = static_cast<uint8_t>(outG[j]);
        p[2] = static_cast<uint8_t>(outR[j]);
      }
    }
  }
}

inline uint8_t BilinearSample(const uint8_t* lo, const uint8_t* hi, float fy, const BilinearColumns& c, size_t m) {
  const float gy = 1 - fy;
  const float w00 = c.gx[m] * gy, w10 = c.fx[m] * gy, w01 = c.gx[m] * fy, w11 = c.fx[m] * fy;
  const size_t a = static_cast<size_t>(c.at0[m]), b = static_cast<size_t>(c.at1[m]);
  return ClampTruncF(w00 * static_cast<float>(lo[a]) + w10 * static_cast<float>(lo[b]) + w01 * static_cast<float>(hi[a]) +
                     w11 * static_cast<float>(hi[b]));
}

#ifdef __AVX2__
// The left and right neighbours of block b's eight samples of a row, as floats.
inline void BilinearPairs(const uint8_t* row, const BilinearColumns& c, size_t b, __m256i leftMask, __m256i rightMask,
                          __m256& left, __m256& right) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c.base[2 * b]));
  const __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c.base[2 * b + 1]));
  const __m256i both = _mm256_inserti128_si256(_mm256_castsi128_si256(a), z, 1);
  left = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(both, leftMask));
  right = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(both, rightMask));
}
// Eight samples weighted and stored as bytes.
inline void BilinearStore(uint8_t* out, __m256 gx, __m256 fx, __m256 gy, __m256 fy, __m256 l0, __m256 l1, __m256 h0,
                          __m256 h1) {
  const __m256 w00 = _mm256_mul_ps(gx, gy), w10 = _mm256_mul_ps(fx, gy), w01 = _mm256_mul_ps(gx, fy), w11 = _mm256_mul_ps(fx, fy);
  const __m256 v = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(w00, l0), _mm256_mul_ps(w10, l1)), _mm256_mul_ps(w01, h0)),
                                 _mm256_mul_ps(w11, h1));
  // No clamping: the weights are at most 1 and add up to about 1, so v < 256 (or NaN, or negative), and
  // the saturating packs take the truncation (INT_MIN for NaN) to 0..255 as the clamp would.
  const __m256i q = _mm256_cvttps_epi32(v);
  const __m128i w = _mm_packus_epi32(_mm256_castsi256_si128(q), _mm256_extracti128_si256(q, 1));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(w, w));
}
inline __m256i BilinearMask(const BilinearColumns& c, size_t b, size_t half) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.shuffle.data() + 64 * b + 32 * half));
}
#endif

void BilinearRow(uint8_t* out, const uint8_t* lo, const uint8_t* hi, float fy, const BilinearColumns& c, size_t n) {
  size_t m = 0;
#ifdef __AVX2__
  const __m256 gy = _mm256_set1_ps(1 - fy), fyv = _mm256_set1_ps(fy);
  for (; m + 8 <= n; m += 8) {
    const size_t b = m / 8;
    if (c.base[2 * b] < 0) {
      for (size_t k = m; k < m + 8; ++k) out[k] = BilinearSample(lo, hi, fy, c, k);
      continue;
    }
    const __m256i left = BilinearMask(c, b, 0), right = BilinearMask(c, b, 1);
    __m256 l0, l1, h0, h1;
    BilinearPairs(lo, c, b, left, right, l0, l1);
    BilinearPairs(hi, c, b, left, right, h0, h1);
    BilinearStore(out + m, _mm256_loadu_ps(c.gx.data() + m), _mm256_loadu_ps(c.fx.data() + m), gy, fyv, l0, l1, h0, h1);
  }
#endif
  for (; m < n; ++m) out[m] = BilinearSample(lo, hi, fy, c, m);
}

void BilinearTwoRows(uint8_t* out0, uint8_t* out1, const uint8_t* lo0, const uint8_t* hi0, float fy0, const uint8_t* lo1,
                     const uint8_t* hi1, float fy1, const BilinearColumns& c, size_t n) {
  size_t m = 0;
#ifdef __AVX2__
  const __m256 gy0 = _mm256_set1_ps(1 - fy0), fyv0 = _mm256_set1_ps(fy0);
  const __m256 gy1 = _mm256_set1_ps(1 - fy1), fyv1 = _mm256_set1_ps(fy1);
  const bool shared = hi0 == lo1;
  for (; m + 8 <= n; m += 8) {
    const size_t b = m / 8;
    if (c.base[2 * b] < 0) {
      for (size_t k = m; k < m + 8; ++k) {
        out0[k] = BilinearSample(lo0, hi0, fy0, c, k);
        out1[k] = BilinearSample(lo1, hi1, fy1, c, k);
      }
      continue;
    }
    const __m256i left = BilinearMask(c, b, 0), right = BilinearMask(c, b, 1);
    __m256 a0, a1, b0, b1, c0, c1, d0, d1;
    BilinearPairs(lo0, c, b, left, right, a0, a1);
    BilinearPairs(hi0, c, b, left, right, b0, b1);
    if (shared) {
      c0 = b0;
      c1 = b1;
    } else {
      BilinearPairs(lo1, c, b, left, right, c0, c1);
    }
    BilinearPairs(hi1, c, b, left, right, d0, d1);
    const __m256 gx = _mm256_loadu_ps(c.gx.data() + m), fx = _mm256_loadu_ps(c.fx.data() + m);
    BilinearStore(out0 + m, gx, fx, gy0, fyv0, a0, a1, b0, b1);
    BilinearStore(out1 + m, gx, fx, gy1, fyv1, c0, c1, d0, d1);
  }
#endif
  for (; m < n; ++m) {
    out0[m] = BilinearSample(lo0, hi0, fy0, c, m);
    out1[m] = BilinearSample(lo1, hi1, fy1, c, m);
  }
}

}  // namespace

// The networks compiled apart: declared in every part, each defined in its own.
namespace part {
void Median7Pair(uint8_t* out0, uint8_t* out1, const uint8_t* const* rows, int step, size_t n, uint8_t* planes);
void Median7Quad(uint8_t* const* out, const uint8_t* const* rows, int step, size_t n, uint8_t* planes);
void Median9Pair(uint8_t* out0, uint8_t* out1, const uint8_t* const* rows, int step, size_t n, uint8_t* planes);
void Median9Quad(uint8_t* const* out, const uint8_t* const* rows, int step, size_t n, uint8_t* planes);
void Median11(uint8_t* out, const uint8_t* const* rows, int step, size_t n, uint8_t* planes);
void Median11Pair(uint8_t* out0, uint8_t* out1, const uint8_t* const* rows, int step, size_t n, uint8_t* planes);
void Median11Quad(uint8_t* const* out, const uint8_t* const* rows, int step, size_t n, uint8_t* planes);
#if ROWS_PART == 1
void Median7Pair(uint8_t* out0, uint8_t* out1, const uint8_t* const* rows, int step, size_t n, uint8_t* planes) {
  MedianPair<7>(out0, out1, rows, step, n, planes);
}
void Median7Quad(uint8_t* const* out, const uint8_t* const* rows, int step, size_t n, uint8_t* planes) {
  MedianQuad<7>(out, rows, step, n, planes);
}
#elif ROWS_PART == 2
void Median9Pair(uint8_t* out0, uint8_t* out1, const uint8_t* const* rows, int step, size_t n, uint8_t* planes) {
  MedianPair<9>(out0, out1, rows, step, n, planes);
}
#elif ROWS_PART == 3
void Median9Quad(uint8_t* const* out, const uint8_t* const* rows, int step, size_t n, uint8_t* planes) {
  MedianQuad<9>(out, rows, step, n, planes);
}
#elif ROWS_PART == 4
void Median11(uint8_t* out, const uint8_t* const* rows, int step, size_t n, uint8_t* planes) {
  MedianOf<11>(out, rows, step, n, planes);
}
#elif ROWS_PART == 5
void Median11Pair(uint8_t* out0, uint8_t* out1, const uint8_t* const* rows, int step, size_t n, uint8_t* planes) {
  MedianPair<11>(out0, out1, rows, step, n, planes);
}
#elif ROWS_PART == 6
void Median11Quad(uint8_t* const* out, const uint8_t* const* rows, int step, size_t n, uint8_t* planes) {
  MedianQuad<11>(out, rows, step, n, planes);
}
#endif
}  // namespace part

#if ROWS_PART == 0
const Kernels kKernels = {ROWS_NAME, MinInto,  MaxInto, MinPair,  MaxPair,   Min2, Max2, MinKeep, MaxKeep,
                          KeepUnless, Rank,  RankSorted, Median3, Median3Pair, Median5, Median5Pair, part::Median7Pair, part::Median7Quad, part::Median9Pair, part::Median9Quad, part::Median11, part::Median11Pair, part::Median11Quad,
                          MulAdd8,   MulAdd32, MulAdd16x32, Sum8x16, Finish,  Sobel,    MulAdd8x16, MulAdd16,  PairAdd16, Add16,
                          Sub16,     Widen16,  Finish16, Taps8x16, RowTaps16, RowTapsFinish16, SlideFinish16, Sample, SampleSpan, CubicTaps, CubicColumn, StoreBytes,
                          Lookup,    Above,    MinPlus,  MinKeepInto, MaxKeepInto, MinKeepMany, MaxKeepMany, MinMany, MaxMany, HlsShiftRow, BilinearRow, BilinearTwoRows};
#endif

}  // namespace imageops::rows::ROWS_NAMESPACE
