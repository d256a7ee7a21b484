// Inside the engine: the row kernels the fast bodies are made of, chosen once at run time (an AVX2 body where
// the processor has it, else the x86-64 baseline body; both compiled from rows_body.h, so both give the same
// bytes). Each works on n elements of plain rows; pointers need no alignment.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace imageops::rows {

// A compare-exchange of a sorting network: the smaller value to a, the larger to b.
struct Comparator {
  uint8_t a = 0, b = 0;
};

// A rank filter's networks when every window column is sorted first: `columns` sorts the side samples of
// one column (ascending), `merge` runs on the side × side sorted samples (input c × side + k is the k-th
// smallest of window column c) and leaves the wanted element at input `slot`.
struct RankPlan {
  std::vector<Comparator> columns;
  std::vector<Comparator> merge;
  int slot = 0;
};

// One row of a sampled rotation: output pixel i lies dx = dx0 + i columns right of the new image's centre
// and dy rows above it (dys = dy × s, dyc = dy × c), and samples the source point sx = (dx × c + dys) +
// halfW, sy = halfH - (dyc - dx × s), each step rounded to single precision as written; u and v are sx and
// sy truncated, fx and fy what is left. The source is width × height pixels, `channels` bytes each (3: blue,
// green, red; 1: an 8-bit grey level), rows `stride` apart from `base`; pixels whose u or v falls outside it
// are not written. Neighbours are clamped into the source one coordinate at a time. Bilinear or bicubic
// (cubic convolution, parameter -1), in single precision evaluated as written.
struct SampleRow {
  const uint8_t* base;
  uint32_t stride;
  int width, height, channels;
  bool bicubic;
  int dx0;
  float c, s, dys, dyc, halfW, halfH;
};

// A colour adjustment in the HLS model: hue + shift (0 <= shift < 360, reduced below 360), lightness ×
// lightness, saturation × saturationScale (scaleSaturation) or + saturationAdd, each clamped to 0..1. unit[i]
// is i / 255.0.
struct HlsShift {
  double shift, lightness, saturationScale, saturationAdd;
  bool scaleSaturation;
  const double* unit;
};

// The columns of a bilinear resize, made once per size: output sample m reads source bytes at0[m] and at1[m]
// (the left and right neighbour, clamped) of two source rows, weighted by gx[m] = 1 - fx[m] and fx[m]. Blocks
// of eight samples whose bytes lie within 16 of a base for each half take two shuffles, straight to 32-bit
// lanes: base holds two per block (-1: the block is read one sample at a time), shuffle 64 bytes per block
// (the left neighbours' 32, then the right ones').
struct BilinearColumns {
  std::vector<int32_t> at0, at1;
  std::vector<float> gx, fx;
  std::vector<int32_t> base;
  std::vector<uint8_t> shuffle;
};
// For output pixels of source column u[j] + fx[j], `channels` bytes each, of a source width pixels wide whose
// rows can be read rowBytes from their start.
BilinearColumns MakeBilinearColumns(const int32_t* u, const float* fx, size_t pixels, int width, int channels,
                                    uint32_t rowBytes);

// The columns of a bicubic resize, made once per size: output sample m is the sum over the taps t of w[t][m] ×
// source byte at[t][m]. Blocks of eight samples whose bytes of each tap lie within 16 of a base take one
// shuffle per tap: base holds four per block (-1 in the first: the block is read one sample at a time),
// shuffle 4 × 16 bytes per block.
struct CubicColumns {
  std::array<std::vector<int32_t>, 4> at;
  std::array<std::vector<float>, 4> w;
  std::vector<int32_t> base;
  std::vector<uint8_t> shuffle;
};
// For output pixels whose tap t reads source column column[t][j] (clamped) with weight weight[t][j],
// `channels` bytes each, of a source whose rows can be read rowBytes from their start.
CubicColumns MakeCubicColumns(const int* const* column, const float* const* weight, size_t pixels, int channels,
                              uint32_t rowBytes);

struct Kernels {
  const char* name;
  // acc[i] = min(acc[i], src[i]), max(...)
  void (*minInto)(uint8_t* acc, const uint8_t* src, size_t n);
  void (*maxInto)(uint8_t* acc, const uint8_t* src, size_t n);
  // out[i] = min(src[i], src[i + off]), max(...)
  void (*minPair)(uint8_t* out, const uint8_t* src, size_t off, size_t n);
  void (*maxPair)(uint8_t* out, const uint8_t* src, size_t off, size_t n);
  // out[i] = min(a[i], b[i]), max(...)
  void (*min2)(uint8_t* out, const uint8_t* a, const uint8_t* b, size_t n);
  void (*max2)(uint8_t* out, const uint8_t* a, const uint8_t* b, size_t n);
  // v = min(a[i], b[i]) (max(...)); row[i] = v unless v is the neutral value
  void (*minKeep)(uint8_t* row, const uint8_t* a, const uint8_t* b, uint8_t neutral, size_t n);
  void (*maxKeep)(uint8_t* row, const uint8_t* a, const uint8_t* b, uint8_t neutral, size_t n);
  // row[i] = m[i] unless m[i] is the neutral value
  void (*keepUnless)(uint8_t* row, const uint8_t* m, uint8_t neutral, size_t n);
  // out[i] = element p, after the network, of the side × side window rows[r][i + step × c]: the window's
  // samples in row-major order are the network's inputs.
  void (*rank)(uint8_t* out, const uint8_t* const* rows, int side, int step, size_t n, const Comparator* net,
               size_t count, int p);
  // The same with the columns sorted once for the whole row: `planes` holds side rows of
  // n + (side - 1) × step bytes.
  void (*rankSorted)(uint8_t* out, const uint8_t* const* rows, int side, int step, size_t n, const RankPlan& plan,
                     uint8_t* planes);
  // The median of each 3 × 3 window (planes: 3 rows of n + 2 × step bytes; rows[2]'s n + 2 × step bytes are
  // copied to keep, which overlaps none of the others), and of each 5 × 5 window (planes: 5 rows of
  // n + 4 × step bytes), and of each 11 × 11 window (planes: 11 rows of n + 10 × step bytes).
  void (*median3)(uint8_t* out, const uint8_t* const* rows, int step, size_t n, uint8_t* planes, uint8_t* keep);
  // The 3 × 3 medians of two rows at once, in place: out0 of rows[0..2] and out1 of rows[1..3], where out0 is
  // rows[1] + step and out1 rows[2] + step; rows[2]'s n + 2 × step bytes as they were are copied to keep.
  void (*median3Pair)(uint8_t* out0, uint8_t* out1, const uint8_t* const* rows, int step, size_t n, uint8_t* keep);
  void (*median5)(uint8_t* out, const uint8_t* const* rows, int step, size_t n, uint8_t* planes);
  // The 5 × 5 medians of two rows at once, out0 of rows[0..4] and out1 of rows[1..5].
  void (*median5Pair)(uint8_t* out0, uint8_t* out1, const uint8_t* const* rows, int step, size_t n);
  // The 7 × 7 and 9 × 9 medians of two and of four rows at once, as median11Pair and median11Quad do
  // (planes: side - 1 and side - 3 rows of n + (side - 1) × step bytes).
  void (*median7Pair)(uint8_t* out0, uint8_t* out1, const uint8_t* const* rows, int step, size_t n,
                      uint8_t* planes);
  void (*median7Quad)(uint8_t* const* out, const uint8_t* const* rows, int step, size_t n, uint8_t* planes);
  void (*median9Pair)(uint8_t* out0, uint8_t* out1, const uint8_t* const* rows, int step, size_t n,
                      uint8_t* planes);
  void (*median9Quad)(uint8_t* const* out, const uint8_t* const* rows, int step, size_t n, uint8_t* planes);
  void (*median11)(uint8_t* out, const uint8_t* const* rows, int step, size_t n, uint8_t* planes);
  // The 11 × 11 medians of two rows at once, out0 of rows[0..10] and out1 of rows[1..11] (planes: 10 rows of
  // n + 10 × step bytes).
  void (*median11Pair)(uint8_t* out0, uint8_t* out1, const uint8_t* const* rows, int step, size_t n,
                       uint8_t* planes);
  // And of four rows at once, out[r] of rows[r..r + 10] (planes: 8 rows of n + 10 × step bytes).
  void (*median11Quad)(uint8_t* const* out, const uint8_t* const* rows, int step, size_t n, uint8_t* planes);
  // acc[i] += w × src[i]
  void (*mulAdd8)(int32_t* acc, const uint8_t* src, int32_t w, size_t n);
  void (*mulAdd32)(int32_t* acc, const int32_t* src, int32_t w, size_t n);
  // acc[i] += w * src[i] for 16-bit src
  void (*mulAdd16x32)(int32_t* acc, const int16_t* src, int32_t w, size_t n);
  // out[i] = sum of from[t][i] over the count (1 to 16) rows
  void (*sum8x16)(int16_t* out, const uint8_t* const* from, int count, size_t n);
  // out[i] = clamp(blend(acc[i] / wsum) + boost): the division truncates (none when wsum is 0); the blend
  // with orig by strength / 10 only when strength is not 10. |acc| < 2^24 and |strength| <= 64.
  void (*finish)(uint8_t* out, const int32_t* acc, const uint8_t* orig, size_t n, int32_t wsum, int32_t strength,
                 int32_t boost);
  // Sobel magnitude of one row: below, mid and above are the rows y - 1, y, y + 1 at the first output
  // sample, samples `step` apart; out[i] = min(255, trunc(sqrt(gx² + gy²))).
  void (*sobel)(uint8_t* out, const uint8_t* below, const uint8_t* mid, const uint8_t* above, int step, size_t n);
  // The same in 16 bits, for kernels whose sums cannot leave them (255 × the sum of the weights' sizes
  // below 2^15): acc[i] += w × src[i]; acc[i] = a[i] + a[i + off]; acc[i] += a[i]; acc[i] -= a[i]; out[i] = src[i].
  void (*mulAdd8x16)(int16_t* acc, const uint8_t* src, int16_t w, size_t n);
  void (*mulAdd16)(int16_t* acc, const int16_t* src, int16_t w, size_t n);
  void (*pairAdd16)(int16_t* out, const int16_t* a, size_t off, size_t n);
  void (*add16)(int16_t* acc, const int16_t* a, size_t n);
  void (*sub16)(int16_t* acc, const int16_t* a, size_t n);
  void (*widen16)(int16_t* out, const uint8_t* src, size_t n);
  void (*finish16)(uint8_t* out, const int16_t* acc, const uint8_t* orig, size_t n, int32_t wsum, int32_t strength,
                   int32_t boost);
  // Up to 16 taps in one pass, sums that fit 16 bits: out[i] = sum of w[t] × src[i + step × t] (bytes), and
  // out[i] = sum of w[t] × rows[t][i].
  void (*taps8x16)(int16_t* out, const uint8_t* src, const int16_t* w, int taps, size_t step, size_t n);
  void (*rowTaps16)(int16_t* out, const int16_t* const* rows, const int16_t* w, int taps, size_t n);
  // rowTaps16 then finish16 in one pass (strength 10), over scratch of n samples.
  void (*rowTapsFinish16)(uint8_t* out, const int16_t* const* rows, const int16_t* w, int taps, size_t n, int32_t wsum,
                          int32_t boost, int16_t* scratch);
  // acc[i] += a[i], acc[i] -= b[i], then finish16 of acc (strength 10, 2 <= wsum < 2^15) in one pass.
  void (*slideFinish16)(uint8_t* out, int16_t* acc, const int16_t* a, const int16_t* b, size_t n, int32_t wsum,
                        int32_t boost);
  // Output pixel i of n of a sampled row (channels bytes each).
  void (*sample)(uint8_t* out, const SampleRow& row, size_t n);
  // The pixels [first, end) of the n of a sampled row whose source point lies inside (end = first = 0 when
  // none): each of sx and sy is monotonic along the row (a product by a constant, then sums, each rounded
  // monotonically), so those pixels are one run.
  void (*sampleSpan)(const SampleRow& row, size_t n, size_t& first, size_t& end);
  // Bicubic resizing by rows of sums made once per source row, evaluated as the per-pixel sampler does:
  // out[j] = (((0 + w0 s0) + w1 s1) + w2 s2) + w3 s3, over the n samples of a source row with the weights
  // and bytes of the columns (cubicTaps) or over rows with one weight per row (cubicColumn); storeBytes:
  // out[step × j] = the clamped and truncated v[j].
  void (*cubicTaps)(float* out, const uint8_t* row, const CubicColumns& c, size_t n);
  void (*cubicColumn)(float* out, const float* const* s, const float* w, size_t n);
  void (*storeBytes)(uint8_t* out, const float* v, int step, size_t n);
  // out[i] = table[src[i]]
  void (*lookup)(uint8_t* out, const uint8_t* src, const uint8_t* table, size_t n);
  // out[i] = 255 when src[i] > t, else 0
  void (*above)(uint8_t* out, const uint8_t* src, uint8_t t, size_t n);
  // e[i] = min(e[i], k2 + min(a[i], b[i]))
  void (*minPlus)(uint16_t* e, const uint16_t* a, const uint16_t* b, uint16_t k2, size_t n);
  // acc[i] = min(acc[i], b[i]), then v = min(a[i], acc[i]) (max(...)); row[i] = v unless v is the neutral value
  void (*minKeepInto)(uint8_t* row, uint8_t* acc, const uint8_t* a, const uint8_t* b, uint8_t neutral, size_t n);
  void (*maxKeepInto)(uint8_t* row, uint8_t* acc, const uint8_t* a, const uint8_t* b, uint8_t neutral, size_t n);
  // v = min of from[t][i] over the count (1 to 16) arrays (max(...)); row[i] = v unless v is the neutral
  // value
  void (*minKeepMany)(uint8_t* row, const uint8_t* const* from, int count, uint8_t neutral, size_t n);
  void (*maxKeepMany)(uint8_t* row, const uint8_t* const* from, int count, uint8_t neutral, size_t n);
  // out[i] = min of from[t][i] over the count (1 to 16) arrays, max(...); out apart from every from
  void (*minMany)(uint8_t* out, const uint8_t* const* from, int count, size_t n);
  void (*maxMany)(uint8_t* out, const uint8_t* const* from, int count, size_t n);
  // n pixels of blue, green, red adjusted in place, in double precision evaluated as the plain conversions
  // are (RgbToHls, HlsToRgb).
  void (*hlsShift)(uint8_t* px, size_t n, const HlsShift& a);
  // n samples of a bilinear resize row between source rows lo and hi (weights 1 - fy and fy), evaluated as
  // the per-pixel sampler does: ((w00 lo0 + w10 lo1) + w01 hi0) + w11 hi1, clamped and truncated.
  void (*bilinearRow)(uint8_t* out, const uint8_t* lo, const uint8_t* hi, float fy, const BilinearColumns& c, size_t n);
  // Two such rows at once, sharing the columns' loads, and the source row between them when hi0 is lo1.
  void (*bilinearTwoRows)(uint8_t* out0, uint8_t* out1, const uint8_t* lo0, const uint8_t* hi0, float fy0,
                          const uint8_t* lo1, const uint8_t* hi1, float fy1, const BilinearColumns& c, size_t n);
};

// The kernels in force.
const Kernels& Active();
// Tests only: run the baseline body even where AVX2 is there; false to choose by the processor again.
void ForceBaseline(bool on);
// Whether this processor runs the AVX2 body.
bool HasAvx2();

// The comparators that place element p of n inputs (ascending) at index p: Batcher's odd-even merge sort of
// the next power of two, without the comparators of the missing inputs (larger than all) and of those the
// element does not depend on. Made once per (n, p).
const std::vector<Comparator>& RankNetwork(int n, int p);
// The plan of element p of a side × side window with sorted columns: Batcher's merge stages over columns
// padded to a power of two (the padding, larger than all, moves by itself and needs no comparator), kept to
// what element p depends on. Made once per (side, p).
const RankPlan& RankPlanFor(int side, int p);

// The same plan in fixed arrays, for windows up to 11 × 11; constexpr, so that a kernel can unroll a plan
// made while compiling. A plan may keep several elements: elements[e] holds element first + e, and slot the
// first of them.
struct FixedRankPlan {
  std::array<Comparator, 64> columns{};
  std::array<Comparator, 1536> merge{};
  size_t columnCount = 0, mergeCount = 0;
  int slot = 0;
  std::array<int, 64> elements{};
};

// The merge of `count` sorted lists (up to 16; lengths[l] samples each, 128 in all, each list up to 256 /
// count padded to a power of two) kept to elements first..last (at most 64) of the whole: Batcher's merge
// stages over the lists padded to a power of two as for RankPlanFor, the inputs list after list.
constexpr FixedRankPlan MakeMergePlan(const std::array<int, 16>& lengths, int count, int first, int last) {
  FixedRankPlan plan;
  int block = 1, wide = 1;
  for (int l = 0; l < count; ++l)
    while (block < lengths[static_cast<size_t>(l)]) block <<= 1;
  while (wide < count) wide <<= 1;
  // Place block × l + k holds sample k of list l, the others the padding. A comparator with the padding on
  // its high place changes nothing; with the padding on its low place it only moves the value down, which
  // is followed here instead of done.
  const int places = block * wide;
  std::array<int, 256> slot{};
  for (int& s : slot) s = -1;
  for (int l = 0, at = 0; l < count; at += lengths[static_cast<size_t>(l++)])
    for (int k = 0; k < lengths[static_cast<size_t>(l)]; ++k) slot[static_cast<size_t>(block * l + k)] = at + k;
  std::array<Comparator, 1536> all{};
  size_t made = 0;
  for (int q = block; q < places; q <<= 1)
    for (int k = q; k >= 1; k >>= 1)
      for (int j = k % q; j + k < places; j += 2 * k)
        for (int i = 0; i < std::min(k, places - j - k); ++i) {
          if ((i + j) / (2 * q) != (i + j + k) / (2 * q)) continue;
          int& lo = slot[static_cast<size_t>(i + j)];
          int& hi = slot[static_cast<size_t>(i + j + k)];
          if (hi < 0) continue;
          if (lo < 0) {
            std::swap(lo, hi);
            continue;
          }
          all[made++] = {static_cast<uint8_t>(lo), static_cast<uint8_t>(hi)};
        }
  std::array<bool, 128> needed{};
  for (int e = first; e <= last; ++e) {
    plan.elements[static_cast<size_t>(e - first)] = slot[static_cast<size_t>(e)];
    needed[static_cast<size_t>(slot[static_cast<size_t>(e)])] = true;
  }
  plan.slot = plan.elements[0];
  for (size_t c = made; c-- > 0;) {
    if (!needed[all[c].a] && !needed[all[c].b]) continue;
    needed[all[c].a] = needed[all[c].b] = true;
    plan.merge[plan.mergeCount++] = all[c];
  }
  for (size_t i = 0, j = plan.mergeCount; i + 1 < j; ++i, --j) std::swap(plan.merge[i], plan.merge[j - 1]);
  return plan;
}

// Elements first..last of `count` columns of `length` samples each, both up to 11: the columns sorted
// (every output of that sort is needed), then merged; the inputs c × length + k.
constexpr FixedRankPlan MakeSelectPlan(int length, int count, int first, int last) {
  std::array<int, 16> lengths{};
  for (int c = 0; c < count; ++c) lengths[static_cast<size_t>(c)] = length;
  FixedRankPlan plan = MakeMergePlan(lengths, count, first, last);
  int block = 1;
  while (block < length) block <<= 1;
  for (int q = 1; q < block; q <<= 1)
    for (int k = q; k >= 1; k >>= 1)
      for (int j = k % q; j + k < block; j += 2 * k)
        for (int i = 0; i < std::min(k, block - j - k); ++i)
          if ((i + j) / (2 * q) == (i + j + k) / (2 * q) && i + j + k < length)
            plan.columns[plan.columnCount++] = {static_cast<uint8_t>(i + j), static_cast<uint8_t>(i + j + k)};
  return plan;
}

constexpr FixedRankPlan MakeRankPlan(int side, int p) { return MakeSelectPlan(side, side, p, p); }

namespace base {
extern const Kernels kKernels;
}
namespace avx2 {
extern const Kernels kKernels;
}

}  // namespace imageops::rows
