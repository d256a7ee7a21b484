// The row kernels of rows.h, written once and compiled twice (rows_base.cpp, rows_avx2.cpp) inside the
// namespace ROWS_NAMESPACE. Plain loops the compiler vectorises, and a 32-byte vector type for the sorting
// networks. Integer arithmetic, and floating arithmetic only where it gives exact results (see finish and
// sobel).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "imageops/rows.h"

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

void MulAdd8(int32_t* __restrict acc, const uint8_t* __restrict src, int32_t w, size_t n) {
  for (size_t i = 0; i < n; ++i) acc[i] += w * static_cast<int32_t>(src[i]);
}
void MulAdd32(int32_t* __restrict acc, const int32_t* __restrict src, int32_t w, size_t n) {
  for (size_t i = 0; i < n; ++i) acc[i] += w * src[i];
}

inline uint8_t Clamp(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// A single-precision quotient truncated is the integer quotient while |acc| < 2^24 and |wsum| <= 2^23: its
// rounding error stays below the distance 1 / |wsum| from any integer.
void Finish(uint8_t* __restrict out, const int32_t* __restrict acc, const uint8_t* __restrict orig, size_t n,
            int32_t wsum, int32_t strength, int32_t boost) {
  const float d = static_cast<float>(wsum);
  if (strength == 10) {
    if (wsum != 0)
      for (size_t i = 0; i < n; ++i) out[i] = Clamp(static_cast<int32_t>(static_cast<float>(acc[i]) / d) + boost);
    else
      for (size_t i = 0; i < n; ++i) out[i] = Clamp(acc[i] + boost);
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    const int32_t v = wsum != 0 ? static_cast<int32_t>(static_cast<float>(acc[i]) / d) : acc[i];
    const int32_t o = orig[i];
    out[i] = Clamp(o + (v - o) * strength / 10 + boost);
  }
}

// The square root in single precision truncates to the same integer as in double precision for every sum of
// two squares below 2^24 whose root is under 256, and every larger root clamps to 255 either way.
void Sobel(uint8_t* __restrict out, const uint8_t* below, const uint8_t* mid, const uint8_t* above, int step,
           size_t n) {
  const size_t s = static_cast<size_t>(step);
  for (size_t i = 0; i < n; ++i) {
    const int32_t bl = below[i - s], b0 = below[i], br = below[i + s];
    const int32_t ml = mid[i - s], mr = mid[i + s];
    const int32_t al = above[i - s], a0 = above[i], ar = above[i + s];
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
void Finish16(uint8_t* __restrict out, const int16_t* __restrict acc, const uint8_t* __restrict orig, size_t n,
              int32_t wsum, int32_t strength, int32_t boost) {
  const float d = static_cast<float>(wsum);
  if (strength == 10) {
    if (wsum == 1)
      for (size_t i = 0; i < n; ++i) out[i] = Clamp(acc[i] + boost);
    else if (wsum != 0)
      for (size_t i = 0; i < n; ++i) out[i] = Clamp(static_cast<int32_t>(static_cast<float>(acc[i]) / d) + boost);
    else
      for (size_t i = 0; i < n; ++i) out[i] = Clamp(acc[i] + boost);
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    const int32_t v = wsum != 0 ? static_cast<int32_t>(static_cast<float>(acc[i]) / d) : acc[i];
    const int32_t o = orig[i];
    out[i] = Clamp(o + (v - o) * strength / 10 + boost);
  }
}
// In place too: each group of eight is read before it is written.
void Lookup(uint8_t* out, const uint8_t* src, const uint8_t* table, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, src + i, 8);
    uint64_t r = 0;
    for (int k = 0; k < 8; ++k) r |= uint64_t{table[(w >> (8 * k)) & 0xFF]} << (8 * k);
    std::memcpy(out + i, &r, 8);
  }
  for (; i < n; ++i) out[i] = table[src[i]];
}

void MinPlus(uint16_t* __restrict e, const uint16_t* __restrict a, const uint16_t* __restrict b, uint16_t k2, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const uint16_t v = static_cast<uint16_t>(k2 + std::min(a[i], b[i]));
    e[i] = std::min(e[i], v);
  }
}

}  // namespace

const Kernels kKernels = {ROWS_NAME, MinInto,  MaxInto, MinPair,  MaxPair,   Min2, Max2, MinKeep, MaxKeep,
                          KeepUnless, Rank,  RankSorted,
                          MulAdd8,   MulAdd32, Finish,  Sobel,    MulAdd8x16, MulAdd16,  PairAdd16, Add16,
                          Sub16,     Widen16,  Finish16, Lookup,  MinPlus};

}  // namespace imageops::rows::ROWS_NAMESPACE
