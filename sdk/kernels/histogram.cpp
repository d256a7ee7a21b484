/*
 * Counts image samples in two ways: into 256 bins a plane, with luminance, for the pipeline, and
 * into one bin per sample value for a callback. The public functions fix the red and blue sample
 * positions as template arguments and enter a fast body, which picks a loop by mono and samples
 * per pixel. A layout without a fast loop goes to the plain reference loops, which then do the
 * whole job, including the final step. That step is the stored fractions for the pipeline counts
 * and the callback for the others. Nothing is kept between calls except what the caller's pointers
 * refer to.
 */
#include "kernels/histogram.h"

#include <algorithm>
#include <cstring>

#include "kernels/histogram_bodies.h"
#include "kernels/layout.h"

namespace brivo {

namespace {

// Fractions of the processing size, written under the histogram mutex.
void StoreFractions(const HistogramParams& pl, bool mono, const uint32_t* histY, const uint32_t* histR,
                    const uint32_t* histG, const uint32_t* histB) {
  // Both early returns leave the previous fractions as they were: there is nowhere to write, or no
  // positive area to divide by.
  if (pl.fractions == nullptr) return;
  // The product is formed in double, so large sizes cannot overflow int. It is the processing
  // size, not the width and height that were counted, so a plane adds up to 1 only when the two
  // cover the same number of pixels.
  const double area = static_cast<double>(pl.processingWidth) * pl.processingHeight;
  if (area <= 0) return;
  // The lock starts empty and takes the mutex only if there is one. It is then held to the end of
  // the function, so a reader using the same mutex sees all four planes of one frame.
  std::unique_lock<std::mutex> lock;
  if (pl.histMutex != nullptr) lock = std::unique_lock<std::mutex>(*pl.histMutex);
  // In mono the luminance counts stand in for all three channels; histR, histG and histB are not
  // read.
  const uint32_t* src[4] = {histY, mono ? histY : histR, mono ? histY : histG, mono ? histY : histB};
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i < 256; ++i) {
      // For example, 20736 counts in a bin at 1920 x 1080 (2073600 pixels) give 0.01.
      pl.fractions[k][i] = static_cast<float>(src[k][i] / area);
    }
  }
}

// ---- reference bodies ----

template <typename T, int RI, int BI>
void CalcPipelineHistogram(const HistogramParams& pl, bool mono, const T* image, int width, int height, bool store,
                           uint32_t* histY, uint32_t* histR, uint32_t* histG, uint32_t* histB) {
  // The outputs are cleared here, so the caller need not do it, and an empty image yields all
  // zeros. In mono the three channel arrays are left untouched.
  std::memset(histY, 0, 256 * sizeof(uint32_t));
  if (!mono) {
    std::memset(histR, 0, 256 * sizeof(uint32_t));
    std::memset(histG, 0, 256 * sizeof(uint32_t));
    std::memset(histB, 0, 256 * sizeof(uint32_t));
  }
  // Brings deeper samples down to 8 bits: at 12 bits the shift is 4 and 4095 lands in bin 255.
  // Depths below 8 get shift 0, because a negative shift would be undefined.
  const int shift = sizeof(T) == 1 ? 0 : std::clamp(pl.bits - 8, 0, 8);
  const unsigned max = static_cast<unsigned>(MaxSampleValue<T>(pl.bits));
  const size_t pitch = RowPitchOf<T>(width, pl.spp);
  const size_t n = static_cast<size_t>(pl.spp);
  // Bins beyond 255 (samples above the depth) land in bin 255.
  auto bin = [=](unsigned v) { return std::min(v >> shift, 255u); };
  for (int y = 0; y < height; ++y) {
    const T* p = ImageRow(image, pitch, y);
    if (mono) {
      for (int x = 0; x < width; ++x, p += n) ++histY[bin(p[0])];
      continue;
    }
    const double* lr = pl.lumR;
    const double* lg = pl.lumG;
    const double* lb = pl.lumB;
    for (int x = 0; x < width; ++x, p += n) {
      const unsigned r = p[RI];
      const unsigned g = p[1];
      const unsigned b = p[BI];
      // The table index is limited to max because the tables end at the sample depth, while the
      // channel bins below use the unlimited sample.
      const double lum = lr[std::min(r, max)] + lg[std::min(g, max)] + lb[std::min(b, max)];
      // The cast drops the fraction, so a luminance of 199.9 counts as 199. Any faster body has to
      // truncate the same way to give equal counts.
      ++histY[bin(static_cast<unsigned>(lum))];
      ++histR[bin(r)];
      ++histG[bin(g)];
      ++histB[bin(b)];
    }
  }
  if (!store) return;
  StoreFractions(pl, mono, histY, histR, histG, histB);
}

template <typename T, int RI, int BI>
void CountHistogram(const HistogramParams& pl, const T* image, int width, int height, bool mono, int32_t* counts,
                    HistogramCountCallback callback, void* ctx) {
  // Limits the depth to what T can hold, so 1 << bits stays valid. At 10 bits there are 1024 bins,
  // top is 1023, and the planes start at entries 0, 1024 and 2048.
  const int bits = std::clamp(pl.bits, 1, static_cast<int>(sizeof(T) * 8));
  const size_t bins = size_t{1} << bits;
  const unsigned top = static_cast<unsigned>(bins - 1);
  // Only the planes in use are cleared; in mono, entries from bins onwards keep their old content.
  std::memset(counts, 0, (mono ? 1 : 3) * bins * sizeof(int32_t));
  const size_t pitch = RowPitchOf<T>(width, pl.spp);
  const size_t n = static_cast<size_t>(pl.spp);
  int32_t* c0 = counts;
  int32_t* c1 = counts + bins;
  int32_t* c2 = counts + 2 * bins;
  for (int y = 0; y < height; ++y) {
    const T* p = ImageRow(image, pitch, y);
    if (mono) {
      for (int x = 0; x < width; ++x, p += n) ++c0[std::min<unsigned>(p[0], top)];
    } else {
      for (int x = 0; x < width; ++x, p += n) {
        ++c0[std::min<unsigned>(p[RI], top)];
        ++c1[std::min<unsigned>(p[1], top)];
        ++c2[std::min<unsigned>(p[BI], top)];
      }
    }
  }
  // Called before returning, on the calling thread, also for an empty image. The flag for 10 bits
  // is 10 in colour and 0x800A in mono.
  if (callback != nullptr) {
    callback(counts, static_cast<uint32_t>(bits) + (mono ? 0x8000u : 0u), ctx);
  }
}

// ---- fast bodies ----
//
// A run of equal values makes every increment wait for the one before it
// (store to load). Consecutive pixels therefore count into kSub separate
// sub-histograms, summed at the end; the per-frame choices (mono, sample
// order, samples per pixel, whether samples can exceed the depth) are
// template arguments, so the pixel loops hold no tests of them.
constexpr int kSub = 4;

// Bin of a sample: for 8-bit samples the value itself (the shift is 0 and
// 255 the top), else min(v >> shift, 255).
template <typename T>
inline unsigned BinOf(unsigned v, int shift) {
  // The 8-bit branch needs no limit, since v came from a byte and cannot pass 255.
  if constexpr (sizeof(T) == 1) {
    (void)shift;
    return v;
  } else {
    return std::min(v >> shift, 255u);
  }
}

template <typename T, int N>
void PipelineMono(const T* image, size_t pitch, int width, int height, int shift, uint32_t (&sub)[kSub][256]) {
  // Adds to sub without clearing it, so the caller must pass zeroed arrays.
  for (int y = 0; y < height; ++y) {
    const T* p = ImageRow(image, pitch, y);
    int x = 0;
    // Whole groups of four first: a width of 10 makes two groups, and the last two pixels go to
    // sub[0] below. Which sub-histogram gets a pixel does not affect the sum.
    for (; x + kSub <= width; x += kSub, p += kSub * N) {
      for (int k = 0; k < kSub; ++k) ++sub[k][BinOf<T>(p[k * N], shift)];
    }
    for (; x < width; ++x, p += N) ++sub[0][BinOf<T>(p[0], shift)];
  }
}

// Plane 0 luminance, then red, green, blue.
template <typename T, int N, int RI, int BI, bool Clamp>
void PipelineColour(const HistogramParams& pl, const T* image, size_t pitch, int width, int height, int shift,
                    unsigned max, uint32_t (&sub)[kSub][4][256]) {
  const double* const lr = pl.lumR;
  const double* const lg = pl.lumG;
  const double* const lb = pl.lumB;
  auto one = [&](const T* p, uint32_t(&h)[4][256]) {
    unsigned r = p[RI];
    unsigned g = p[1];
    unsigned b = p[BI];
    // The channel bins are taken before the clamp, as in the reference body. This matters below 8
    // bits: with max 63 and shift 0, a 16-bit sample of 100 counts in bin 100, while its luminance
    // is looked up as 63.
    const unsigned br = BinOf<T>(r, shift);
    const unsigned bg = BinOf<T>(g, shift);
    const unsigned bb = BinOf<T>(b, shift);
    if constexpr (Clamp) {
      r = std::min(r, max);
      g = std::min(g, max);
      b = std::min(b, max);
    }
    // Without Clamp the samples index the tables directly, so that variant is valid only when the
    // tables cover every value T can hold.
    const double lum = lr[r] + lg[g] + lb[b];
    // The minimum is needed for 8-bit samples too, since weights that add up to more than 1 can
    // push the luminance past 255.
    ++h[0][std::min(static_cast<unsigned>(lum) >> shift, 255u)];
    ++h[1][br];
    ++h[2][bg];
    ++h[3][bb];
  };
  for (int y = 0; y < height; ++y) {
    const T* p = ImageRow(image, pitch, y);
    int x = 0;
    // Pixel k of each group counts into sub[k]; the pixels left at the end of the row share
    // sub[0].
    for (; x + kSub <= width; x += kSub, p += kSub * N) {
      for (int k = 0; k < kSub; ++k) one(p + k * N, sub[k]);
    }
    for (; x < width; ++x, p += N) one(p, sub[0]);
  }
}

// The multiplying bodies take luminances from 0 up to what 32 bits hold.
bool LumWeightsUsable(const HistogramParams& pl) {
  if (pl.lumWeights == nullptr) return false;
  for (int c = 0; c < 3; ++c) {
    // Written as a negated test so that NaN, which fails every comparison, is rejected as well.
    // With weights up to 1000 the largest 16-bit luminance is 3 * 65535 * 1000 = 196605000, which
    // fits a signed 32-bit lane.
    if (!(pl.lumWeights[c] >= 0.0 && pl.lumWeights[c] <= 1000.0)) return false;
  }
  return true;
}

template <typename T, int RI, int BI>
void PipelineFast(const HistogramParams& pl, bool mono, const T* image, int width, int height, bool store,
                  uint32_t* histY, uint32_t* histR, uint32_t* histG, uint32_t* histB) {
  const int shift = sizeof(T) == 1 ? 0 : std::clamp(pl.bits - 8, 0, 8);
  const unsigned max = static_cast<unsigned>(MaxSampleValue<T>(pl.bits));
  // Clamping is needed only when the depth is below the full range of T; otherwise no sample can
  // exceed max and the variant without it is used.
  const bool clamp = max < static_cast<unsigned>(MaxSampleValue<T>(16));
  const int spp = pl.spp;
  const size_t pitch = RowPitchOf<T>(width, spp);
  // An empty image skips the counting but still reaches the sums below, so the outputs become zero
  // instead of keeping the last frame.
  const bool run = width > 0 && height > 0;
  if (mono) {
    uint32_t sub[kSub][256] = {};
    if (run) {
      switch (spp) {
        case 1:
          PipelineMono<T, 1>(image, pitch, width, height, shift, sub);
          break;
        case 3:
          PipelineMono<T, 3>(image, pitch, width, height, shift, sub);
          break;
        case 4:
          PipelineMono<T, 4>(image, pitch, width, height, shift, sub);
          break;
        default:
          // The reference body clears the outputs and stores the fractions itself, so this returns
          // at once rather than falling through to the sum of the empty sub-histograms.
          return CalcPipelineHistogram<T, RI, BI>(pl, mono, image, width, height, store, histY, histR, histG, histB);
      }
    }
    for (int i = 0; i < 256; ++i) histY[i] = sub[0][i] + sub[1][i] + sub[2][i] + sub[3][i];
  } else {
    uint32_t sub[kSub][4][256] = {};
    // The multiplying body works from lumWeights and never reads the tables, so it is chosen only
    // when the weights are given and in range. A null body, for whatever reason, leads to the
    // table loops below.
    const histogram_detail::ColourBinBody body = run && (spp == 3 || spp == 4) && LumWeightsUsable(pl)
                                                     ? histogram_detail::ChooseColourBinBody(sizeof(T) == 2)
                                                     : nullptr;
    if (body != nullptr) {
      histogram_detail::ColourBinJob job;
      job.image = image;
      job.spp = spp;
      // Only the red position is passed; the body takes blue from sample 2 - ri, which holds
      // because RI and BI are always 0 and 2 or the reverse.
      job.ri = RI;
      job.width = width;
      job.height = height;
      job.pitch = pitch;
      job.shift = shift;
      job.max = max;
      for (int c = 0; c < 3; ++c) job.w[c] = pl.lumWeights[c];
      // The job points at this function's stack array. The body adds to it, and the sums below
      // treat its counts like those of the table loops.
      job.sub = sub;
      body(job);
    } else if (run) {
      // The arguments carry their value in their type, so decltype turns a run-time choice into
      // template arguments. The calls below select one of four instantiations.
      auto go = [&](auto nTag, auto clampTag) {
        PipelineColour<T, decltype(nTag)::value, RI, BI, decltype(clampTag)::value>(pl, image, pitch, width, height,
                                                                                    shift, max, sub);
      };
      using C0 = std::false_type;
      using C1 = std::true_type;
      using N3 = std::integral_constant<int, 3>;
      using N4 = std::integral_constant<int, 4>;
      if (spp == 3) {
        clamp ? go(N3{}, C1{}) : go(N3{}, C0{});
      } else if (spp == 4) {
        clamp ? go(N4{}, C1{}) : go(N4{}, C0{});
      } else {
        return CalcPipelineHistogram<T, RI, BI>(pl, mono, image, width, height, store, histY, histR, histG, histB);
      }
    }
    // This order must match the plane order of the sub-histograms: luminance, red, green, blue.
    uint32_t* out[4] = {histY, histR, histG, histB};
    for (int c = 0; c < 4; ++c) {
      for (int i = 0; i < 256; ++i) {
        out[c][i] = sub[0][c][i] + sub[1][c][i] + sub[2][c][i] + sub[3][c][i];
      }
    }
  }
  // Comes after the sums because it reads the finished outputs; the mutex is therefore not held
  // while pixels are counted.
  if (store) StoreFractions(pl, mono, histY, histR, histG, histB);
}

// 8-bit count histogram: sub-histograms on the stack.
template <int N, int RI, int BI>
void CountByteColour(const uint8_t* image, size_t pitch, int width, int height, uint32_t (&sub)[kSub][3][256]) {
  // Planes here are red, green, blue with no luminance, unlike the pipeline's four. A byte cannot
  // index outside 256 bins, so there is no clamp.
  for (int y = 0; y < height; ++y) {
    const uint8_t* p = ImageRow(image, pitch, y);
    int x = 0;
    for (; x + kSub <= width; x += kSub, p += kSub * N) {
      for (int k = 0; k < kSub; ++k) {
        ++sub[k][0][p[k * N + RI]];
        ++sub[k][1][p[k * N + 1]];
        ++sub[k][2][p[k * N + BI]];
      }
    }
    for (; x < width; ++x, p += N) {
      ++sub[0][0][p[RI]];
      ++sub[0][1][p[1]];
      ++sub[0][2][p[BI]];
    }
  }
}

template <int RI, int BI>
void CountByteFast(const HistogramParams& pl, const uint8_t* image, int width, int height, bool mono,
                   HistogramCountCallback callback, void* ctx) {
  const int spp = pl.spp;
  const size_t pitch = RowPitchOf<uint8_t>(width, spp);
  // Not initialised, because the sums below set every entry that is used. In mono that is just the
  // first 256, so the callback may read one plane only. The array ends with this call, so a
  // callback that needs the counts later must copy them.
  int32_t counts[3 * 256];
  const bool run = width > 0 && height > 0;
  if (mono) {
    uint32_t sub[kSub][256] = {};
    if (run) {
      switch (spp) {
        case 1:
          PipelineMono<uint8_t, 1>(image, pitch, width, height, 0, sub);
          break;
        case 3:
          PipelineMono<uint8_t, 3>(image, pitch, width, height, 0, sub);
          break;
        case 4:
          PipelineMono<uint8_t, 4>(image, pitch, width, height, 0, sub);
          break;
        default: {
          // The copy forces 8 bits so that the fallback uses 256 bins and the same flag as the
          // fast path. With a smaller pl.bits, such as 6, it would fold the values above 63 into
          // bin 63.
          HistogramParams p8 = pl;
          p8.bits = 8;
          return CountHistogram<uint8_t, RI, BI>(p8, image, width, height, mono, counts, callback, ctx);
        }
      }
    }
    for (int i = 0; i < 256; ++i) {
      counts[i] = static_cast<int32_t>(sub[0][i] + sub[1][i] + sub[2][i] + sub[3][i]);
    }
  } else {
    uint32_t sub[kSub][3][256] = {};
    if (run) {
      if (spp == 3) {
        CountByteColour<3, RI, BI>(image, pitch, width, height, sub);
      } else if (spp == 4) {
        CountByteColour<4, RI, BI>(image, pitch, width, height, sub);
      } else {
        HistogramParams p8 = pl;
        p8.bits = 8;
        return CountHistogram<uint8_t, RI, BI>(p8, image, width, height, mono, counts, callback, ctx);
      }
    }
    for (int c = 0; c < 3; ++c) {
      for (int i = 0; i < 256; ++i) {
        // Unsigned sums wrap as the single counters would.
        counts[c * 256 + i] = static_cast<int32_t>(sub[0][c][i] + sub[1][c][i] + sub[2][c][i] + sub[3][c][i]);
      }
    }
  }
  // The depth in the flag is 8 whatever pl.bits says, giving 8 in colour or 0x8008 in mono.
  if (callback != nullptr) callback(counts, 8u + (mono ? 0x8000u : 0u), ctx);
}

// 16-bit count histogram: the planes of up to 65536 bins are the caller's;
// the loop only loses its per-pixel tests.
template <int N, int RI, int BI, bool Mono>
void CountUshortRows(const uint16_t* image, size_t pitch, int width, int height, unsigned top, int32_t* c0, int32_t* c1,
                     int32_t* c2) {
  // Adds to planes the caller has already cleared. In the Mono variant c1 and c2 are never
  // dereferenced.
  for (int y = 0; y < height; ++y) {
    const uint16_t* p = ImageRow(image, pitch, y);
    for (int x = 0; x < width; ++x, p += N) {
      if constexpr (Mono) {
        // The limit keeps the index inside the plane: at 12 bits a sample of 5000 counts in bin
        // 4095.
        ++c0[std::min<unsigned>(p[0], top)];
      } else {
        ++c0[std::min<unsigned>(p[RI], top)];
        ++c1[std::min<unsigned>(p[1], top)];
        ++c2[std::min<unsigned>(p[BI], top)];
      }
    }
  }
}

template <int RI, int BI>
void CountUshortFast(const HistogramParams& pl, const uint16_t* image, int width, int height, bool mono,
                     int32_t* counts, HistogramCountCallback callback, void* ctx) {
  const int bits = std::clamp(pl.bits, 1, 16);
  const size_t bins = size_t{1} << bits;
  const unsigned top = static_cast<unsigned>(bins - 1);
  const int spp = pl.spp;
  // Tested before anything is cleared, since the reference body clears the buffer and makes the
  // callback on its own.
  if (spp != 1 && spp != 3 && spp != 4) {
    return CountHistogram<uint16_t, RI, BI>(pl, image, width, height, mono, counts, callback, ctx);
  }
  std::memset(counts, 0, (mono ? 1 : 3) * bins * sizeof(int32_t));
  const size_t pitch = RowPitchOf<uint16_t>(width, spp);
  int32_t* c0 = counts;
  int32_t* c1 = counts + bins;
  int32_t* c2 = counts + 2 * bins;
  // The buffer is already zero at this point, so an empty image still reports a valid, all-zero
  // histogram.
  if (width > 0 && height > 0) {
    if (mono) {
      switch (spp) {
        case 1:
          CountUshortRows<1, RI, BI, true>(image, pitch, width, height, top, c0, c1, c2);
          break;
        case 3:
          CountUshortRows<3, RI, BI, true>(image, pitch, width, height, top, c0, c1, c2);
          break;
        // The check above has left only 1, 3 and 4, so the default case means four samples per
        // pixel.
        default:
          CountUshortRows<4, RI, BI, true>(image, pitch, width, height, top, c0, c1, c2);
          break;
      }
    } else {
      switch (spp) {
        case 1:
          CountUshortRows<1, RI, BI, false>(image, pitch, width, height, top, c0, c1, c2);
          break;
        case 3:
          CountUshortRows<3, RI, BI, false>(image, pitch, width, height, top, c0, c1, c2);
          break;
        default:
          CountUshortRows<4, RI, BI, false>(image, pitch, width, height, top, c0, c1, c2);
          break;
      }
    }
  }
  // With a null callback the counts simply remain in the caller's buffer.
  if (callback != nullptr) {
    callback(counts, static_cast<uint32_t>(bits) + (mono ? 0x8000u : 0u), ctx);
  }
}

}  // namespace

namespace histogram_detail {

// Gives code outside the unnamed namespace access to the plain loops, so their counts can be
// compared with those of the fast bodies. The run-time bgr flag becomes the red and blue
// positions: 2 and 0 when set, else 0 and 2.
template <typename T>
void PipelineReference(const HistogramParams& pl, bool mono, bool bgr, const T* image, int width, int height,
                       bool store, uint32_t* histY, uint32_t* histR, uint32_t* histG, uint32_t* histB) {
  if (bgr) {
    CalcPipelineHistogram<T, 2, 0>(pl, mono, image, width, height, store, histY, histR, histG, histB);
  } else {
    CalcPipelineHistogram<T, 0, 2>(pl, mono, image, width, height, store, histY, histR, histG, histB);
  }
}
// The template is defined in this source file, so the two sample types other units link against
// are instantiated here. A further type would need its own line.
template void PipelineReference<uint8_t>(const HistogramParams&, bool, bool, const uint8_t*, int, int, bool, uint32_t*,
                                         uint32_t*, uint32_t*, uint32_t*);
template void PipelineReference<uint16_t>(const HistogramParams&, bool, bool, const uint16_t*, int, int, bool,
                                          uint32_t*, uint32_t*, uint32_t*, uint32_t*);

template <typename T>
void CountReference(const HistogramParams& pl, bool mono, bool bgr, const T* image, int width, int height,
                    int32_t* counts, HistogramCountCallback callback, void* ctx) {
  HistogramParams p = pl;
  // Matches the 8-bit fast path, which always counts 256 bins. The caller's buffer must therefore
  // hold 256 entries in mono or 768 in colour, even if pl.bits is smaller.
  if constexpr (sizeof(T) == 1) p.bits = 8;
  if (bgr) {
    CountHistogram<T, 2, 0>(p, image, width, height, mono, counts, callback, ctx);
  } else {
    CountHistogram<T, 0, 2>(p, image, width, height, mono, counts, callback, ctx);
  }
}
template void CountReference<uint8_t>(const HistogramParams&, bool, bool, const uint8_t*, int, int, int32_t*,
                                      HistogramCountCallback, void*);
template void CountReference<uint16_t>(const HistogramParams&, bool, bool, const uint16_t*, int, int, int32_t*,
                                       HistogramCountCallback, void*);

}  // namespace histogram_detail

// Red is sample 0 and blue sample 2. The Bgr twin swaps the two, so histR receives red in both
// cases.
template <typename T>
void PL_CalcHistogramRgb(const HistogramParams& pl, bool mono, const T* image, int width, int height, bool store,
                         uint32_t* histY, uint32_t* histR, uint32_t* histG, uint32_t* histB) {
  PipelineFast<T, 0, 2>(pl, mono, image, width, height, store, histY, histR, histG, histB);
}
template <typename T>
void PL_CalcHistogramBgr(const HistogramParams& pl, bool mono, const T* image, int width, int height, bool store,
                         uint32_t* histY, uint32_t* histR, uint32_t* histG, uint32_t* histB) {
  PipelineFast<T, 2, 0>(pl, mono, image, width, height, store, histY, histR, histG, histB);
}

// The header only declares these templates, so callers elsewhere depend on these four
// instantiations to link.
template void PL_CalcHistogramRgb<uint8_t>(const HistogramParams&, bool, const uint8_t*, int, int, bool, uint32_t*,
                                           uint32_t*, uint32_t*, uint32_t*);
template void PL_CalcHistogramRgb<uint16_t>(const HistogramParams&, bool, const uint16_t*, int, int, bool, uint32_t*,
                                            uint32_t*, uint32_t*, uint32_t*);
template void PL_CalcHistogramBgr<uint8_t>(const HistogramParams&, bool, const uint8_t*, int, int, bool, uint32_t*,
                                           uint32_t*, uint32_t*, uint32_t*);
template void PL_CalcHistogramBgr<uint16_t>(const HistogramParams&, bool, const uint16_t*, int, int, bool, uint32_t*,
                                            uint32_t*, uint32_t*, uint32_t*);

// The count planes come out as red, green, blue for either sample order, because the template
// arguments say where red and blue sit in the pixel.
void CalcHistogramByte(const HistogramParams& pl, const uint8_t* image, int width, int height, bool mono,
                       HistogramCountCallback callback, void* ctx) {
  CountByteFast<0, 2>(pl, image, width, height, mono, callback, ctx);
}
void CalcHistogramBgrByte(const HistogramParams& pl, const uint8_t* image, int width, int height, bool mono,
                          HistogramCountCallback callback, void* ctx) {
  CountByteFast<2, 0>(pl, image, width, height, mono, callback, ctx);
}
// The caller owns counts, and it is overwritten on each call, so two calls must not share one
// buffer at the same time.
void CalcHistogramUshort(const HistogramParams& pl, const uint16_t* image, int width, int height, bool mono,
                         int32_t* counts, HistogramCountCallback callback, void* ctx) {
  CountUshortFast<0, 2>(pl, image, width, height, mono, counts, callback, ctx);
}
void CalcHistogramBgrUshort(const HistogramParams& pl, const uint16_t* image, int width, int height, bool mono,
                            int32_t* counts, HistogramCountCallback callback, void* ctx) {
  CountUshortFast<2, 0>(pl, image, width, height, mono, counts, callback, ctx);
}

}  // namespace brivo
