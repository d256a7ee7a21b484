/*
 * Measures the mean brightness of the auto-exposure window and searches for the exposure time and
 * gain that bring it to the target. For a frame, PL_AutoExposureFrame measures, moves the search
 * by at most one step and hands a changed pair to a callback. The search is a state machine in
 * aeStatus: 0 has no reference, 1 has one point, 2 has a dark and a bright point around the
 * target, and 3 and 4 repeat 1 and 2 for gain alone, on references 2 and 3. References, state and
 * settings live in PipeLineBase under settingsMutex, which the step takes itself and its helpers
 * expect to be held.
 */
#include "pipeline/autoexposure.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

#include "base/log.h"
#include "pipeline/tables.h"

namespace brivo {

namespace {

// A mean above this is treated as clipped: it says that the image is too bright but not by how
// much, so such values are not interpolated.
constexpr int32_t kOverExposed = 230;
constexpr const char* kStep = "AutoExposure";

// Assembles a little-endian value byte by byte, so neither the alignment of p nor the host's byte
// order matters. Bytes 2A 01 followed by zeros give 0x012A.
uint64_t LoadU64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// The three window sums a camera with an ISP appends to the image data.
void TrailerSums(const uint8_t* trailer, uint64_t sums[3]) {
  for (int c = 0; c < 3; ++c) sums[c] = LoadU64(trailer + 8 * c);
}

int64_t Luminance(const uint64_t sums[3]) {
  const double l = 0.299 * static_cast<double>(sums[0]) + 0.587 * static_cast<double>(sums[1]) +
                   0.114 * static_cast<double>(sums[2]);
  // Converting a double beyond the int64_t range is undefined; 9.2e18 lies just below 2^63, so
  // larger results are capped before the cast.
  return l >= 9.2e18 ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(l);
}

// Half-open rectangle: right and bottom lie outside it, so left 10 and right 20 cover ten columns.
struct Window {
  int32_t left, top, right, bottom;
  int64_t Area() const { return static_cast<int64_t>(right - left) * (bottom - top); }
  bool Empty() const { return right <= left || bottom <= top; }
};

// Buffer row of window row y: rows are stored bottom-up.
template <typename S>
const S* Row(const void* raw, int32_t width, int32_t height, int32_t y, int32_t samplesPerPixel) {
  // With height 4, window row 0 is buffer row 3. The offset counts samples of type S, not bytes,
  // and is multiplied in size_t to keep large images from overflowing int.
  return static_cast<const S*>(raw) +
         static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) * static_cast<size_t>(samplesPerPixel);
}

// Does no bounds checks; the window must already be clipped to width and height.
template <typename S>
uint64_t SumSamples(const void* raw, int32_t width, int32_t height, const Window& w) {
  uint64_t sum = 0;
  for (int32_t y = w.top; y < w.bottom; ++y) {
    const S* row = Row<S>(raw, width, height, y, 1);
    for (int32_t x = w.left; x < w.right; ++x) sum += row[x];
  }
  return sum;
}

// Exposure limits of one step: the AE time range after anti-flicker rounding,
// the AE gain range and the half mains period.
struct Limits {
  uint32_t tmin, tmax;
  uint16_t gmin, gmax;
  uint32_t period;
  bool dc;
};

// Settings 0 and 1 count as mains light. Every other value counts as DC, which switches off the
// half-period stepping and the gain fine-tuning of states 3 and 4.
bool IsDc(const PipeLineBase* pl) {
  const int32_t hz = pl->settings.lightFrequency;
  return hz != 0 && hz != 1;
}

// Computed afresh on each call, so changed settings take effect at once. The upper limits are
// raised to the lower ones where needed, because std::clamp is undefined when its bounds are
// reversed.
Limits LimitsOf(const PipeLineBase* pl) {
  Limits l;
  l.tmin = PL_FlickerRoundExpoTime(pl, pl->aeTimeMin);
  l.tmax = std::max(l.tmin, PL_FlickerRoundExpoTime(pl, pl->aeTimeMax));
  l.gmin = pl->aeGainMin;
  l.gmax = std::max(pl->aeGainMin, pl->aeGainMax);
  // The smallest time that rounding can return serves as the step between neighbouring
  // flicker-free times.
  l.period = PL_FlickerRoundExpoTime(pl, 1);
  l.dc = IsDc(pl);
  return l;
}

// Policy 0 moves only the time and 2 only the gain. Policy 1 uses up the time before raising the
// gain, and 3 the gain before the time. Larger settings act as 3, which is what the default
// branches below handle.
int PolicyOf(const PipeLineBase* pl) { return std::min<int>(pl->settings.aePolicy, 3); }

uint32_t RoundTime(const PipeLineBase* pl, int64_t t) {
  // Search results can be negative or exceed 32 bits, so they are clamped before the narrowing
  // cast; -500 becomes 0.
  const int64_t c = std::clamp<int64_t>(t, 0, std::numeric_limits<uint32_t>::max());
  return PL_FlickerRoundExpoTime(pl, static_cast<uint32_t>(c));
}

// The range is checked before the cast because converting an out-of-range double to uint16_t is
// undefined. Fractions are dropped: 12.9 gives 12.
uint16_t ClampGain(double g) {
  if (!(g > 0)) return 0;  // also NaN
  return g >= 65535.0 ? uint16_t{65535} : static_cast<uint16_t>(g);
}

// Writes the settings and the pipeline's own copy together so that they agree. The caller holds
// settingsMutex.
void Store(PipeLineBase* pl, uint32_t time, uint16_t gain) {
  pl->settings.exposureTime = time;
  pl->expoTime = time;
  pl->settings.aeGain = gain;
  pl->expoGain = gain;
}

// Gain folded into the time (policy 1): the time that gives the same
// brightness at the minimum gain.
uint32_t FoldGainIntoTime(const PipeLineBase* pl, uint32_t time, uint16_t gain, uint16_t gmin) {
  uint64_t q = 0;
  if (gmin != 0) {
    // Adding gmin / 2 rounds to the nearest value. Time 10000 at gain 200 with a minimum of 100
    // becomes (2000000 + 50) / 100 = 20000.
    q = (static_cast<uint64_t>(time) * gain + gmin / 2) / gmin;
    if (q > 0xFFFFFFFFu) q = 0;
  }
  return PL_FlickerRoundExpoTime(pl, static_cast<uint32_t>(q));
}

// Time folded into the gain (policy 3): the gain that gives the same
// brightness at the minimum time.
uint16_t FoldTimeIntoGain(uint32_t time, uint16_t gain, uint32_t tmin) {
  if (tmin == 0) return 65535;
  // Time 20000 at gain 100 with a minimum time of 10000 gives gain 200. The result may exceed the
  // AE gain range; the range check of the next step then brings it down.
  return ClampGain(static_cast<double>(time) / tmin * gain);
}

// A quantity that the policy does not move keeps its old reference value, so it must not be read
// as belonging to this brightness.
void SetRef(PipeLineBase* pl, int i, int32_t bri, uint32_t time, uint16_t gain, int policy) {
  pl->aeRefBri[i] = bri;
  if (policy != 2) pl->aeRefExpTime[i] = static_cast<int32_t>(time);
  if (policy != 0) pl->aeRefGain[i] = gain;
}

void CopyRef(PipeLineBase* pl, int to, int from) {
  pl->aeRefBri[to] = pl->aeRefBri[from];
  pl->aeRefExpTime[to] = pl->aeRefExpTime[from];
  pl->aeRefGain[to] = pl->aeRefGain[from];
}

// x1 + (T - b1) * (x1 - x0) / (b1 - b0), truncated; 64-bit so that long
// exposure times cannot overflow the product.
int64_t Interpolate(int64_t x0, int64_t x1, int64_t b0, int64_t b1, int64_t target) {
  // Equal brightness gives no slope and would divide by zero, so the second point is returned.
  // Otherwise, times 1000 and 2000 at brightness 80 and 160 with target 120 give 2000 - 40 * 1000
  // / 80 = 1500.
  if (b1 == b0) return x1;
  return x1 + (target - b1) * (x1 - x0) / (b1 - b0);
}

// Next time (64-bit, unrounded where the case leaves it) and gain by the
// state's references. `t` and `g` come in as the current values.
void NextExposure(const PipeLineBase* pl, int policy, int64_t* t, int64_t* g) {
  const Limits L = LimitsOf(pl);
  const int64_t T = pl->settings.aeTarget;
  const int32_t* B = pl->aeRefBri;
  const int32_t* X = pl->aeRefExpTime;
  const int32_t* G = pl->aeRefGain;
  const int64_t P = L.period;
  switch (pl->aeStatus) {
    case 1: {
      // Assumes brightness proportional to exposure: target 120 at brightness 60 gives a factor of
      // 2. The clamp limits one move to a factor of ten either way, and the floor of 1 avoids
      // dividing by zero.
      const double r = std::clamp(static_cast<double>(T) / std::max(B[0], 1), 0.1, 10.0);
      auto scaled = [r](int64_t v) { return static_cast<int64_t>(std::trunc(r * static_cast<double>(v))); };
      // The image is too bright or on target, so exposure is given back in reverse order: policy 1
      // lowers the gain before the time, policy 3 the time before the gain.
      if (r <= 1) {
        switch (policy) {
          case 0:
            *t = RoundTime(pl, scaled(X[0]));
            break;
          case 1:
            if (G[0] == L.gmin) {
              *t = RoundTime(pl, scaled(X[0]));
              *g = L.gmin;
              // Rounding can return the old time, which would leave the search stuck. It is then
              // forced down one half period, for example from 30000 to 20000 with a period of
              // 10000.
              if (!L.dc && *t == X[0]) *t = X[0] - P;
            } else {
              *t = RoundTime(pl, X[0]);
              *g = scaled(G[0]);
            }
            break;
          case 2:
            *g = scaled(G[0]);
            break;
          default:
            if (static_cast<uint32_t>(X[0]) == L.tmin) {
              *g = scaled(G[0]);
              *t = L.tmin;
            } else {
              *g = G[0];
              *t = RoundTime(pl, scaled(X[0]));
            }
            break;
        }
      } else {
        switch (policy) {
          case 0:
            *t = RoundTime(pl, scaled(X[0]));
            break;
          case 1:
            // Too dark: the time grows at minimum gain until it reaches the maximum, and only then
            // does the gain rise.
            if (static_cast<uint32_t>(X[0]) != L.tmax) {
              *t = RoundTime(pl, scaled(X[0]));
              *g = L.gmin;
              // The mirror of the step down: if rounding swallowed the change, go up one half
              // period.
              if (!L.dc && *t == X[0]) *t = X[0] + P;
            } else {
              *t = L.tmax;
              *g = scaled(G[0]);
            }
            break;
          case 2:
            *g = scaled(G[0]);
            break;
          default:
            if (G[0] == L.gmax) {
              *g = L.gmax;
              *t = RoundTime(pl, scaled(X[0]));
            } else {
              *g = scaled(G[0]);
              *t = L.tmin;
            }
            break;
        }
      }
      break;
    }
    case 2: {
      // The bright end is clipped, so its value gives no usable slope. A fixed fraction of the
      // bracket is taken instead: times 1000 and 2000 give 1250, gains 100 and 200 give 150.
      const bool saturated = B[1] > kOverExposed;
      const int64_t ti =
          saturated ? X[0] + (static_cast<int64_t>(X[1]) - X[0]) / 4 : Interpolate(X[0], X[1], B[0], B[1], T);
      const int64_t gi = saturated ? (static_cast<int64_t>(G[0]) + G[1]) / 2 : Interpolate(G[0], G[1], B[0], B[1], T);
      switch (policy) {
        case 0:
          *t = RoundTime(pl, ti);
          break;
        case 1:
          // When the dark end is already at the longest time, more light can come only from gain.
          if (static_cast<uint32_t>(X[0]) == L.tmax) {
            *t = L.tmax;
            *g = gi;
          } else {
            *t = RoundTime(pl, ti);
            *g = L.gmin;
            if (!L.dc) {
              // Keeps the new time off both ends, since repeating one would teach nothing. With a
              // period of 10000 and ends 20000 and 50000, a result of 20000 becomes 30000 and
              // 50000 becomes 40000. If the ends are no more than one period apart, no time lies
              // between them, and the dark end is taken so that state 3 can go on from there.
              if (P >= static_cast<int64_t>(X[1]) - X[0])
                *t = X[0];
              else if (*t == X[0])
                *t = X[0] + P;
              else if (*t == X[1])
                *t = X[1] - P;
            }
          }
          break;
        case 2:
          *g = gi;
          break;
        default:
          if (G[0] != L.gmax) {
            *g = gi;
            *t = L.tmin;
          } else {
            *g = G[0];
            *t = RoundTime(pl, ti);
          }
          break;
      }
      break;
    }
    // The time stays at the dark reference and only the gain is scaled, by at most ten.
    case 3: {
      *t = X[2];
      const double r = std::min(static_cast<double>(T) / std::max(B[2], 1), 10.0);
      *g = static_cast<int64_t>(std::trunc(r * G[2]));
      break;
    }
    // The time is left as it came in; the gain is interpolated between references 2 and 3, or
    // halved between them when the bright one is clipped.
    case 4:
      *g = B[3] > kOverExposed ? (static_cast<int64_t>(G[2]) + G[3]) / 2 : Interpolate(G[2], G[3], B[2], B[3], T);
      break;
    default:
      break;
  }
}

// Takes a search result into the exposure state by policy, within the ranges.
void Apply(PipeLineBase* pl, int policy, int64_t t, int64_t g) {
  const Limits L = LimitsOf(pl);
  uint32_t time = pl->settings.exposureTime;
  uint16_t gain = pl->settings.aeGain;
  // A quantity the policy does not move is passed over and keeps its current setting, even if t or
  // g says otherwise.
  if (policy != 2) time = static_cast<uint32_t>(std::clamp<int64_t>(t, L.tmin, L.tmax));
  if (policy != 0) gain = static_cast<uint16_t>(std::clamp<int64_t>(g, L.gmin, L.gmax));
  // Under DC light the second quantity stays at its minimum until the first is used up. Mains
  // light is exempt because states 3 and 4 need a raised gain at a time below the maximum.
  if (L.dc) {
    if (policy == 1 && time < L.tmax) gain = L.gmin;
    if (policy == 3 && gain < L.gmax) time = pl->aeTimeMin;
  }
  Store(pl, time, gain);
}

void LogState(const PipeLineBase* pl, int32_t nBri) {
  BRIVO_TRACE("%s, nBri = %d, aeStatus = %d, aeRefBri[0] = %d, aeRefBri[1] = %d, aeRefBri[2] = %d, aeRefBri[3] = %d",
              kStep, nBri, pl->aeStatus, pl->aeRefBri[0], pl->aeRefBri[1], pl->aeRefBri[2], pl->aeRefBri[3]);
  BRIVO_TRACE(
      "%s, nBri = %d, aeStatus = %d, aeRefExpTime[0] = %d, aeRefExpTime[1] = %d, aeRefExpTime[2] = %d, "
      "aeRefExpTime[3] = %d",
      kStep, nBri, pl->aeStatus, pl->aeRefExpTime[0], pl->aeRefExpTime[1], pl->aeRefExpTime[2], pl->aeRefExpTime[3]);
  BRIVO_TRACE(
      "%s, nBri = %d, aeStatus = %d, aeRefGain[0] = %d, aeRefGain[1] = %d, aeRefGain[2] = %d, aeRefGain[3] = %d", kStep,
      nBri, pl->aeStatus, pl->aeRefGain[0], pl->aeRefGain[1], pl->aeRefGain[2], pl->aeRefGain[3]);
}

// Restart after a changed condition: applies its result unless it set the
// exposure itself.
void Restart(PipeLineBase* pl, int32_t nBri, int policy) {
  uint32_t time = pl->settings.exposureTime;
  uint16_t gain = pl->settings.aeGain;
  if (!PL_AeRestart(pl, nBri, policy, &time, &gain)) Apply(pl, policy, time, gain);
}

}  // namespace

// ---------------------------------------------------------------------------
// Measurement.

int32_t PL_AeBrightness(const PipeLineBase* pl, const void* raw, const PLRect* roi) {
  // Returns 1 to 255 for a measured frame and -1 if the input, the format or the window allows no
  // measurement.
  if (!pl || !raw) return -1;
  PLRect ae;
  {
    // The lock covers just the copy of the rectangle, so summing a whole frame does not block
    // settings changes.
    std::lock_guard<std::mutex> lock(pl->settingsMutex);
    ae = pl->aeRect;
  }
  const uint8_t format = pl->format;
  const bool rawFormat = format <= kFormatRaw16;
  const bool yuv = format == kFormatPacked16 || format == kFormatPacked12B;
  const bool gmcy = format == kFormatGmcy8 || format == kFormatGmcy12;
  const bool wide = pl->SampleBytes() == 2;
  // Which instance measures which format.
  if (!(rawFormat || (!wide && (yuv || format == kFormatGmcy8)) || (wide && format == kFormatGmcy12))) return -1;

  int32_t width = pl->procWidth;
  int32_t height = pl->procHeight;
  // A raw buffer that comes with a roi holds only that roi, so the roi's size gives the row
  // length.
  if (rawFormat && roi) {
    width = roi->right - roi->left;
    height = roi->bottom - roi->top;
  } else if (yuv || gmcy) {
    width = pl->outWidth;
    height = pl->outHeight;
  }
  Window w{ae.left, ae.top, ae.right, ae.bottom};
  if (roi) {
    if (ae.left < roi->left || ae.right > roi->right || ae.top < roi->top || ae.bottom > roi->bottom) {
      BRIVO_TRACE("%s, bad roi, ae = [%d, %d, %d, %d], roi = [%d, %d, %d, %d]", kStep, ae.left, ae.top, ae.right,
                  ae.bottom, roi->left, roi->top, roi->right, roi->bottom);
      return -1;
    }
    // Moves the window into roi coordinates: a left edge of 150 in a roi that starts at 100
    // becomes 50.
    w = {ae.left - roi->left, ae.top - roi->top, ae.right - roi->left, ae.bottom - roi->top};
  }
  w.left = std::max(w.left, 0);
  w.top = std::max(w.top, 0);
  w.right = std::min(w.right, width);
  w.bottom = std::min(w.bottom, height);
  // Besides bad sizes this rules out an area of zero, by which the sums below are divided.
  if (w.Empty() || width <= 0 || height <= 0) {
    if (rawFormat && wide)
      BRIVO_TRACE("%s, bad aux, w = %d, h = %d, aux = [%d, %d, %d, %d]", kStep, width, height, w.left, w.top, w.right,
                  w.bottom);
    return -1;
  }
  const int64_t area = w.Area();
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  const auto* bytes = static_cast<const uint8_t*>(raw);
  int64_t mean = 0;
  if (rawFormat && wide) {
    int64_t sum;
    if (pl->hasIsp) {
      uint64_t sums[3];
      TrailerSums(bytes + pixels * 2, sums);
      BRIVO_TRACE("%s, %lld, %lld, %lld", "GetAverageIntensityUshort", static_cast<long long>(sums[0]),
                  static_cast<long long>(sums[1]), static_cast<long long>(sums[2]));
      sum = Luminance(sums);
    } else {
      sum = static_cast<int64_t>(SumSamples<uint16_t>(raw, width, height, w));
    }
    // Brings deeper samples to the 8-bit scale: with 12 bits a mean of 3200 is shifted by 4 to
    // 200. The clamp prevents a negative shift below 8 bits.
    mean = (sum / area) >> std::clamp(pl->sampleBits - 8, 0, 8);
    BRIVO_TRACE("%s = %lld", "GetAverageIntensityUshort", static_cast<long long>(mean));
  } else if (rawFormat || yuv) {
    if (pl->hasIsp) {
      uint64_t sums[3];
      TrailerSums(bytes + pixels * (yuv ? 2 : 1), sums);
      // The camera's sums are at the raw depth, so 10-bit data is shifted by 2 before weighting.
      // The cap of 56 keeps the shift below the width of the type.
      if (pl->rawBits > 8)
        for (uint64_t& s : sums) s >>= std::min(pl->rawBits - 8, 56);
      BRIVO_TRACE("%s, %lld, %lld, %lld", yuv ? "GetAverageIntensityYuv" : "GetAverageIntensityByte",
                  static_cast<long long>(sums[0]), static_cast<long long>(sums[1]), static_cast<long long>(sums[2]));
      mean = Luminance(sums) / area;
    } else if (rawFormat) {
      // 64-bit: a full-frame window of a large sensor outgrows 32 bits.
      mean = static_cast<int64_t>(SumSamples<uint8_t>(raw, width, height, w) / static_cast<uint64_t>(area));
    } else {
      int64_t sum = 0;
      for (int32_t y = w.top; y < w.bottom; ++y) {
        const uint8_t* row = Row<uint8_t>(raw, width, height, y, 2);
        // The start is rounded down to an even pixel, so a window from 5 reads from 4, and a pair
        // that crosses the right edge is left out.
        if (format == kFormatPacked16) {
          // Pairs of pixels, luma in bytes 2 and 3 of each 4-byte pair.
          for (int32_t x = w.left & ~1; x + 1 < w.right && x + 1 < width; x += 2)
            sum += pl->yuvLuma[row[2 * x + 2]] + pl->yuvLuma[row[2 * x + 3]];
        } else {
          for (int32_t x = w.left; x < w.right; ++x) sum += pl->yuvLuma[row[2 * x + 1]];
        }
      }
      mean = sum / area;
    }
    BRIVO_TRACE("%s = %lld", yuv ? "GetAverageIntensityYuv" : "GetAverageIntensityByte", static_cast<long long>(mean));
  } else if (format == kFormatGmcy8) {
    // Multiplying by 3 / 2 before dividing by the area keeps the fraction until the end; a mean
    // sample of 100 gives 150.
    mean = static_cast<int64_t>(SumSamples<uint8_t>(raw, width, height, w) * 3 / 2 / static_cast<uint64_t>(area));
  } else {
    // 12-bit GMCY in 16-bit samples: the same scale as the 8-bit one.
    const uint64_t sum = SumSamples<uint16_t>(raw, width, height, w);
    mean = static_cast<int64_t>(sum * 3 / 2 / static_cast<uint64_t>(area)) >> 4;
  }
  const int32_t bri = static_cast<int32_t>(std::clamp<int64_t>(mean, 0, 255));
  // A black frame is reported as 1, which keeps the result clear of zero.
  return bri == 0 ? 1 : bri;
}

// ---------------------------------------------------------------------------
// The search.

bool PL_AeConditionChanged(const PipeLineBase* pl, int32_t nBri, int policy) {
  // Tells whether the scene has changed so much that the stored references no longer explain the
  // new brightness. Takes no lock itself, so the caller holds settingsMutex.
  const int32_t T = pl->settings.aeTarget;
  // Tolerance in brightness levels; mains light gets twice as much as DC.
  const int32_t d = IsDc(pl) ? 2 : 4;
  const int32_t threshold = pl->settings.aeThreshold;
  const int status = pl->aeStatus;
  if (status == 1 || status == 3) {
    const int32_t b0 = pl->aeRefBri[status == 1 ? 0 : 2];
    // A reference above the target leads to a darker exposure, so a brighter image must come from
    // the scene. With b0 180, target 120 and tolerance 4, 185 is a change and 184 is not.
    return b0 > T ? nBri > b0 + d : nBri < b0 - d;
  }
  if (status != 2 && status != 4) return false;
  // The lower index is the dark end of the bracket and the higher one the bright end, in both
  // state 2 and state 4.
  const int lo = status == 2 ? 0 : 2;
  const int hi = lo + 1;
  const int32_t b0 = pl->aeRefBri[lo];
  const int32_t b1 = pl->aeRefBri[hi];
  const int64_t t0 = pl->aeRefExpTime[lo];
  const int64_t t1 = pl->aeRefExpTime[hi];
  const int64_t g0 = pl->aeRefGain[lo];
  const int64_t g1 = pl->aeRefGain[hi];
  const Limits L = LimitsOf(pl);
  // 1. The bracket no longer holds the target or the brightness left it.
  if (b1 < T - d || b0 > T + d || nBri < b0 - d || nBri > b1 + d) return true;
  // 2. A bracket that runs the wrong way for the policy.
  if (status == 2) {
    // The bright end must not have the smaller exposure. Where the policy moves both quantities,
    // the one it raises last decides if it differs: gain for policy 1, time for policy 3.
    bool wrong = false;
    switch (policy) {
      case 0:
        wrong = t1 < t0;
        break;
      case 1:
        wrong = g0 != g1 ? g0 > g1 : t1 < t0;
        break;
      case 2:
        wrong = g0 > g1;
        break;
      default:
        wrong = t0 != t1 ? t0 > t1 : g0 > g1;
        break;
    }
    if (wrong) return true;
  }
  // 3. The last move brought less than a tenth of the remaining distance.
  const int32_t s = std::abs(nBri - pl->aeLastBri);
  // Any movement decides here, and the tests below are not reached. At a distance of 50, a move of
  // 4 gives 0.08 and a restart, while 5 gives 0.1 and goes on. A distance of zero gives infinity,
  // hence false.
  if (s > 0) return static_cast<double>(s) / std::abs(nBri - T) < 0.1;
  // 4. No move since the last step.
  if (nBri > kOverExposed) return true;
  auto timeTest = [&] {
    // A bracket is too wide when its times differ by more than a factor of five: 1000 and 6000
    // restart the search. When the times do not rise, a brightness gap above the threshold cannot
    // come from the exposure.
    if (t0 < t1) return static_cast<double>(t1) / static_cast<double>(t0) > 5;
    if (t1 >= static_cast<int64_t>(pl->aeTimeMax)) return false;
    return b1 - b0 > threshold;
  };
  auto gainRatio = [&] { return static_cast<double>(g1) / static_cast<double>(g0) > 5; };
  auto gainTest = [&] {
    if (g0 < g1) return gainRatio();
    return g1 < L.gmax && b1 - b0 > threshold;
  };
  if (status == 4) return gainTest();
  switch (policy) {
    case 0:
      return timeTest();
    case 1:
      // Once the time is at its maximum and no longer spans a bracket, the gain is the quantity
      // being searched.
      if (t0 >= t1 && t1 >= static_cast<int64_t>(pl->aeTimeMax)) return gainTest();
      return timeTest();
    case 2:
      return gainTest();
    default:
      if (g0 < g1) return gainRatio();
      if (g1 < L.gmax) return b1 - b0 > threshold;
      return timeTest();
  }
}

// Works in 64 bits because a step may go below zero or past the type, then clamps to the types
// alone. It stores nothing and does not apply the AE limits; that is left to Apply.
void PL_AeNextExposure(const PipeLineBase* pl, uint32_t* time, uint16_t* gain, int policy) {
  int64_t t = *time;
  int64_t g = *gain;
  NextExposure(pl, policy, &t, &g);
  *time = static_cast<uint32_t>(std::clamp<int64_t>(t, 0, std::numeric_limits<uint32_t>::max()));
  *gain = static_cast<uint16_t>(std::clamp<int64_t>(g, 0, 65535));
}

// Returns true when it has already stored an exposure. False means that it took the current values
// as reference 0, entered state 1 and merely proposes the next pair through the pointers. Either
// way both pointers are filled.
bool PL_AeRestart(PipeLineBase* pl, int32_t nBri, int policy, uint32_t* time, uint16_t* gain) {
  const Limits L = LimitsOf(pl);
  uint32_t t = pl->settings.exposureTime;
  uint16_t g = pl->settings.aeGain;
  if (nBri > kOverExposed) {
    // Goes straight to the minimum of what the policy may move, since a clipped value is no basis
    // for a scaled step.
    if (policy != 2) t = L.tmin;
    if (policy != 0) g = L.gmin;
    pl->aeStatus = 0;
    Store(pl, t, g);
    *time = t;
    *gain = g;
    return true;
  }
  if (policy == 1 && g != L.gmin && t < L.tmax) {
    Store(pl, FoldGainIntoTime(pl, t, g, L.gmin), L.gmin);
    *time = pl->settings.exposureTime;
    *gain = pl->settings.aeGain;
    return true;
  }
  if (policy == 3 && t != L.tmin && g < L.gmax) {
    Store(pl, L.tmin, FoldTimeIntoGain(t, g, L.tmin));
    *time = pl->settings.exposureTime;
    *gain = pl->settings.aeGain;
    return true;
  }
  pl->aeRefBri[0] = nBri;
  pl->aeRefExpTime[0] = static_cast<int32_t>(t);
  if (policy != 0) pl->aeRefGain[0] = g;
  pl->aeStatus = 1;
  *time = t;
  *gain = g;
  PL_AeNextExposure(pl, time, gain, policy);
  return false;
}

void PL_AutoExposureStep(PipeLineBase* pl, int32_t nBri) {
  if (!pl) return;
  // Held for the whole step. The mutex is not recursive, so nothing called from here may lock it
  // again.
  std::lock_guard<std::mutex> lock(pl->settingsMutex);
  const PipeLineSettings& s = pl->settings;
  const int policy = PolicyOf(pl);
  const Limits L = LimitsOf(pl);
  const int32_t T = s.aeTarget;
  uint32_t time = s.exposureTime;
  uint16_t gain = s.aeGain;

  // 1. Over-exposure: back to the least exposure at once.
  if (nBri > kOverExposed) {
    BRIVO_TRACE("%s, over exposure, nBri = %d, aeStatus = %d", kStep, nBri, pl->aeStatus);
    // A bracket, or a state 1 whose reference was not clipped, still has something to work with,
    // so those cases go on below instead of dropping to the minimum.
    if (pl->aeStatus == 0 || (pl->aeStatus == 1 && pl->aeRefBri[0] > kOverExposed)) {
      if (policy == 2) {
        gain = L.gmin;
      } else {
        time = L.tmin;
        if (policy == 1 || policy == 3) gain = L.gmin;
      }
      Store(pl, time, gain);
      return;
    }
  }
  // 2. Range enforcement; each correction restarts the search.
  auto correct = [&](uint32_t t, uint16_t g) {
    Store(pl, t, g);
    // State 0 discards the references, which belong to an exposure that is no longer set.
    pl->aeStatus = 0;
  };
  if (!L.dc && policy != 2) {
    const uint32_t r = PL_FlickerRoundExpoTime(pl, time);
    // The larger value comes first because unsigned subtraction would wrap. Deviations up to 9 are
    // tolerated: against 10000, a time of 10009 stays and 10010 is corrected.
    if ((time > r ? time - r : r - time) > 9) return correct(r, gain);
  }
  if (policy != 2) {
    if (time < L.tmin) return correct(L.tmin, gain);
    if (time > L.tmax) return correct(L.tmax, gain);
  }
  if (policy != 0) {
    if (gain < L.gmin) return correct(time, L.gmin);
    if (gain > L.gmax) return correct(time, L.gmax);
  }
  // 3. Cadence: a new exposure gets two frames to take effect.
  if (++pl->aeFrameCounter % 3 != 0) return;
  // 4. Stability.
  if (std::abs(nBri - T) < s.aeThreshold) {
    // The comparison is strict: target 120 and threshold 5 accept 116 to 124. With the state at 0,
    // leaving this band later begins a new search from the current exposure.
    pl->aeStatus = 0;
    BRIVO_TRACE("%s, stable now: %d, threshold = %d", kStep, nBri, s.aeThreshold);
    return;
  }
  // 5. One move of the search.
  LogState(pl, nBri);
  // Compares just the quantities that the policy moves, to tell a change made by the search from
  // one in the scene.
  auto unchanged = [&](int ref) {
    const bool sameTime = static_cast<uint32_t>(pl->aeRefExpTime[ref]) == time;
    const bool sameGain = pl->aeRefGain[ref] == gain;
    return policy == 0 ? sameTime : (policy == 2 ? sameGain : sameTime && sameGain);
  };
  switch (pl->aeStatus) {
    case 0:
      // Trades gain for time at equal brightness before any reference is taken, so that the search
      // starts from minimum gain.
      if (policy == 1 && gain != L.gmin && time < L.tmax) {
        Store(pl, FoldGainIntoTime(pl, time, gain, L.gmin), L.gmin);
        return;
      }
      if (policy == 3 && time != L.tmin && gain < L.gmax) {
        Store(pl, L.tmin, FoldTimeIntoGain(time, gain, L.tmin));
        return;
      }
      SetRef(pl, 0, nBri, time, gain, policy);
      pl->aeStatus = 1;
      break;
    case 1:
      if (PL_AeConditionChanged(pl, nBri, policy)) {
        BRIVO_TRACE("%s, condition changed from 1: %d", kStep, nBri);
        return Restart(pl, nBri, policy);
      }
      // The target was crossed from dark to bright: the old reference stays as the dark end and
      // the current point becomes the bright end.
      if (nBri >= T && pl->aeRefBri[0] < T) {
        if (unchanged(0)) {
          // Brightness moved although the exposure did not, so the two points cannot form a
          // bracket; the reference just takes the new value.
          pl->aeRefBri[0] = nBri;
        } else {
          SetRef(pl, 1, nBri, time, gain, policy);
          pl->aeStatus = 2;
          pl->aeLastBri = nBri;
        }
      } else if (nBri >= T) {
        SetRef(pl, 0, nBri, time, gain, policy);
      } else if (pl->aeRefBri[0] > T) {
        if (unchanged(0)) {
          pl->aeRefBri[0] = nBri;
        } else {
          // Crossed from bright to dark: the old point has to move to index 1 before index 0 is
          // overwritten.
          CopyRef(pl, 1, 0);
          SetRef(pl, 0, nBri, time, gain, policy);
          pl->aeStatus = 2;
          pl->aeLastBri = nBri;
        }
      } else {
        SetRef(pl, 0, nBri, time, gain, policy);
      }
      break;
    case 2:
      if (PL_AeConditionChanged(pl, nBri, policy)) {
        BRIVO_TRACE("%s, condition changed from 2: %d", kStep, nBri);
        return Restart(pl, nBri, policy);
      }
      // Replaces the end on the same side of the target, so the bracket keeps the dark point at 0
      // and the bright one at 1.
      SetRef(pl, nBri < T ? 0 : 1, nBri, time, gain, policy);
      // Set after the change test above, which needs the brightness of the previous move.
      pl->aeLastBri = nBri;
      // Entered with times such as 20000 and 30000 at a period of 10000 while running at 20000: no
      // flicker-free time lies between them, so the rest has to come from gain.
      if (policy == 1 && !L.dc &&
          static_cast<int64_t>(pl->aeRefExpTime[1]) - pl->aeRefExpTime[0] == static_cast<int64_t>(L.period) &&
          static_cast<uint32_t>(pl->aeRefExpTime[0]) == time) {
        // The time brackets the target by one half period: fine-tune by gain.
        pl->aeStatus = 3;
        pl->aeRefExpTime[2] = pl->aeRefExpTime[0];
        pl->aeRefBri[2] = nBri;
        pl->aeRefGain[2] = L.gmin;
      }
      break;
    case 3:
    case 4:
      if (policy != 1) {
        // The gain fine-tuning belongs to policy 1; after a change of policy
        // the search starts over rather than stay here for good.
        pl->aeStatus = 0;
        return;
      }
      if (PL_AeConditionChanged(pl, nBri, 1)) {
        BRIVO_TRACE(pl->aeStatus == 3 ? "%s, condition changed from 3: %d" : "%s, condition changed from 4: %d", kStep,
                    nBri);
        return Restart(pl, nBri, 1);
      }
      if (pl->aeStatus == 3) {
        if (nBri < T) {
          // Same as the crossing in state 1, but on references 2 and 3: the old bright point is
          // saved to 3 before the dark one takes its place.
          if (pl->aeRefBri[2] > T && (static_cast<uint32_t>(pl->aeRefExpTime[2]) != time || pl->aeRefGain[2] != gain)) {
            CopyRef(pl, 3, 2);
            pl->aeStatus = 4;
            pl->aeLastBri = nBri;
          }
          SetRef(pl, 2, nBri, time, gain, 1);
        } else if (pl->aeRefBri[2] < T) {
          if (static_cast<uint32_t>(pl->aeRefExpTime[2]) == time && pl->aeRefGain[2] == gain) {
            pl->aeRefBri[2] = nBri;
          } else {
            SetRef(pl, 3, nBri, time, gain, 1);
            pl->aeStatus = 4;
            pl->aeLastBri = nBri;
          }
        } else {
          SetRef(pl, 2, nBri, time, gain, 1);
        }
      } else {
        SetRef(pl, nBri < T ? 2 : 3, nBri, time, gain, 1);
        pl->aeLastBri = nBri;
      }
      break;
    default:
      pl->aeStatus = 0;
      return;
  }
  int64_t t = time;
  int64_t g = gain;
  // Uses the state as just updated, so a bracket formed in this step is already interpolated.
  // Apply then enforces the limits and stores the pair.
  NextExposure(pl, policy, &t, &g);
  Apply(pl, policy, t, g);
}

void PL_AutoExposure(PipeLineBase* pl, const void* raw, const PLRect* roi) {
  const int32_t nBri = PL_AeBrightness(pl, raw, roi);
  // An unmeasurable frame leaves the search alone and does not count toward the three-frame
  // cadence.
  if (nBri < 0) return;
  PL_AutoExposureStep(pl, nBri);
}

// Returns true when a pair differing from the last one applied was passed on. The caller must not
// hold settingsMutex.
bool PL_AeHandOver(PipeLineBase* pl, int32_t statusBefore) {
  if (!pl) return false;
  uint32_t time;
  uint16_t gain;
  {
    std::lock_guard<std::mutex> lock(pl->settingsMutex);
    time = pl->settings.exposureTime;
    gain = pl->settings.aeGain;
    if (time == pl->lastAppliedTime && gain == pl->lastAppliedGain) {
      BRIVO_TRACE("%s: do nothing, new = %u, %hu, old = %u, %hu", "PL_AutoExposure", time, gain, pl->lastAppliedTime,
                  pl->lastAppliedGain);
      // The search has just settled with nothing to apply. Setting 2 lets the next step's
      // increment reach 3, so the following frame is evaluated without waiting.
      if (statusBefore != 0 && pl->aeStatus == 0) pl->aeFrameCounter = 2;
      return false;
    }
    BRIVO_TRACE("%s: do call, new = %u, %hu, old = %u, %hu", "PL_AutoExposure", time, gain, pl->lastAppliedTime,
                pl->lastAppliedGain);
    // After a new exposure the counter runs 1, 2, 3, so two frames pass before the search moves
    // again.
    pl->aeFrameCounter = 0;
    pl->lastAppliedTime = time;
    pl->lastAppliedGain = gain;
  }
  // Called after the lock is released, so the callback can take settingsMutex itself. It receives
  // the gain but not the time, even when only the time has changed.
  if (pl->cb.expoProcBoth) pl->cb.expoProcBoth(gain, pl->cb.ctx);
  return true;
}

void PL_AutoExposureFrame(PipeLineBase* pl, const void* raw, const PLRect* roi) {
  if (!pl) return;
  int32_t before;
  {
    std::lock_guard<std::mutex> lock(pl->settingsMutex);
    // Read before the step, which may reset the state to 0; the hand-over needs the old value to
    // recognise that the search has just ended.
    before = pl->aeStatus;
  }
  PL_AutoExposure(pl, raw, roi);
  PL_AeHandOver(pl, before);
}

}  // namespace brivo
