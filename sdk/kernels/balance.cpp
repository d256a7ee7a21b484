/*
 * Applies per-colour black offsets and white-balance tables to raw Bayer samples, and turns colour
 * averages into gains. Full-frame sweeps and the row-wise path give the same table results; the
 * row path uses AVX2 only for tables that WhiteBalanceFormOf has checked entry by entry against a
 * fixed-point gain. One light model serves both directions: temperature and tint yield gains
 * directly, and gains yield them back by bisection. PL_WhiteBalanceFromAverage builds on both,
 * stores its outcome in the parameters, and only then calls the table and settings callbacks.
 */
#include "kernels/balance.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kernels/cpu.h"
#include "kernels/demosaic.h"

namespace brivo {

namespace {

// Visits the four sites of the 2x2 cell in four sweeps (each every second row
// and column), handing each sweep the filter colour of its site.
template <typename T, typename F>
void ForEachSite(int pattern, int width, int height, T* raw, F&& f) {
  // Returning here also keeps a negative width from becoming a huge size_t in the cast below.
  if (width <= 0 || height <= 0) return;
  const size_t w = static_cast<size_t>(width);
  for (int sy = 0; sy < 2; ++sy) {
    for (int sx = 0; sx < 2; ++sx) {
      // The colour depends only on the site's parity, so one lookup serves the whole sweep. In a
      // frame one column wide the sweeps with sx = 1 visit nothing.
      const int colour = static_cast<int>(BayerColorAt(pattern, sx, sy));
      for (int y = sy; y < height; y += 2) {
        T* row = raw + static_cast<size_t>(y) * w;
        for (int x = sx; x < width; x += 2) f(colour, row[x]);
      }
    }
  }
}

}  // namespace

template <typename T>
void PL_SubtractBlackBalance(int pattern, const T offsets[3], int width, int height, T* raw) {
  ForEachSite(pattern, width, height, raw, [offsets](int c, T& v) {
    // Comparing before subtracting keeps the unsigned sample from wrapping: with offset 50, a
    // sample of 51 becomes 1, while 50 and 30 both become 0.
    const T off = offsets[c];
    v = v > off ? static_cast<T>(v - off) : T{0};
  });
}

void PL_SubtractBlackBalanceByte(int pattern, const uint8_t offsets[3], int width, int height, uint8_t* raw) {
  PL_SubtractBlackBalance<uint8_t>(pattern, offsets, width, height, raw);
}
void PL_SubtractBlackBalanceUshort(int pattern, const uint16_t offsets[3], int width, int height, uint16_t* raw) {
  PL_SubtractBlackBalance<uint16_t>(pattern, offsets, width, height, raw);
}

template <typename T>
void PL_ApplyWhiteBalanceRaw(int pattern, const T* red, const T* green, const T* blue, int width, int height, T* raw) {
  // The order must match the colour numbers from BayerColorAt: 0 red, 1 green, 2 blue. The raw
  // sample is the index, so each table has to cover the full range of T, even when the frame uses
  // fewer bits.
  const T* tables[3] = {red, green, blue};
  ForEachSite(pattern, width, height, raw, [&tables](int c, T& v) { v = tables[c][v]; });
}

// Splits num / den into a whole part and a binary fraction, then compares every table entry with
// that formula. For 168 / 128 in 8 bits, whole is 1 and fraction is 40 * 65536 / 128 = 20480, so
// entry 100 must be 100 + 31 = 131. Any early return leaves exact false, and the caller then looks
// samples up.
template <typename T>
WhiteBalanceForm WhiteBalanceFormOf(const T* table, uint64_t num, uint64_t den) {
  WhiteBalanceForm f;
  constexpr size_t kEntries = sizeof(T) == 1 ? 256 : 65536;
  constexpr int kBits = sizeof(T) == 1 ? 16 : 32;
  // Wholes the bodies' lanes can multiply without overflow.
  constexpr uint64_t kMaxWhole = sizeof(T) == 1 ? 255 : 65535;
  // The limit on whole keeps the lane sums in range: 255 * 255 + 254 = 65279 fits 16 bits. The
  // limit on den keeps rest << 32 below 2^63, so the rounding sum cannot overflow either.
  if (table == nullptr || den == 0 || num / den > kMaxWhole || den > (uint64_t{1} << 31)) return f;
  f.whole = static_cast<uint32_t>(num / den);
  // The fraction rounded up: v * fraction / 2^F then never falls below
  // v * (num % den) / den, and stays within v / 2^F above it.
  const uint64_t rest = num % den;
  // Rounding down would lose exact multiples: for 1 / 3 in 8 bits, 21845 * 3 >> 16 is 0, whereas
  // the rounded-up 21846 gives the correct 1.
  const uint64_t fraction = ((rest << kBits) + den - 1) / den;
  // Rounding up can reach 2^16 for 8-bit tables when rest is just below a den larger than 2^16.
  if (fraction >> kBits) return f;  // does not fit the lanes
  f.fraction = static_cast<uint32_t>(fraction);
  // The last entry stands for the level at which the table saturates; the loop below confirms or
  // rejects that.
  f.top = table[kEntries - 1];
  for (size_t v = 0; v < kEntries; ++v) {
    const uint64_t e = v * f.whole + ((v * f.fraction) >> kBits);
    if (std::min<uint64_t>(e, f.top) != table[v]) return f;
  }
  f.exact = true;
  return f;
}

namespace balance_detail {
int WhiteBalanceRowAvx2(const WhiteBalanceForm& even, const WhiteBalanceForm& odd, const uint8_t* src, uint8_t* dst,
                        int width);
int WhiteBalanceRowAvx2(const WhiteBalanceForm& even, const WhiteBalanceForm& odd, const uint16_t* src, uint16_t* dst,
                        int width);
}  // namespace balance_detail

template <typename T>
void ApplyWhiteBalanceRows(int pattern, const WhiteBalanceTables<T>& t, int width, int y0, int y1, const T* src,
                           size_t srcPitch, T* dst, size_t dstPitch) {
  if (width <= 0) return;
#if defined(__x86_64__) || defined(__i386__)
  // The path is read once per call, so all rows of a call take the same route.
  const bool simd = ActiveCpuPath() == CpuPath::Avx2;
#else
  const bool simd = false;
#endif
  for (int y = y0; y < y1; ++y) {
    // Addresses count from y0 but colours from y itself: with y0 = 1, the first row read is at
    // src, yet it takes the colours of row 1.
    const T* s = src + static_cast<size_t>(y - y0) * srcPitch;
    T* d = dst + static_cast<size_t>(y - y0) * dstPitch;
    const int ce = static_cast<int>(BayerColorAt(pattern, 0, y));
    const int co = static_cast<int>(BayerColorAt(pattern, 1, y));
    int x = 0;
    // One vector mixes both colours of the row, so both forms must be exact. The body returns how
    // many columns it finished, a multiple of 32 or 16 or else 0, so the lookup loop resumes on an
    // even column and le and lo stay aligned.
    if (simd && t.form[ce].exact && t.form[co].exact)
      x = balance_detail::WhiteBalanceRowAvx2(t.form[ce], t.form[co], s, d, width);
    const T* le = t.lut[ce];
    const T* lo = t.lut[co];
    for (; x + 1 < width; x += 2) {
      const T a = le[s[x]];
      const T b = lo[s[x + 1]];
      d[x] = a;
      d[x + 1] = b;
    }
    // With an odd width the last column is an even one, hence the even table.
    if (x < width) d[x] = le[s[x]];
  }
}

// The template bodies are visible only here, so other translation units can link just the sample
// types instantiated explicitly.
template WhiteBalanceForm WhiteBalanceFormOf<uint8_t>(const uint8_t*, uint64_t, uint64_t);
template WhiteBalanceForm WhiteBalanceFormOf<uint16_t>(const uint16_t*, uint64_t, uint64_t);
template void ApplyWhiteBalanceRows<uint8_t>(int, const WhiteBalanceTables<uint8_t>&, int, int, int, const uint8_t*,
                                             size_t, uint8_t*, size_t);
template void ApplyWhiteBalanceRows<uint16_t>(int, const WhiteBalanceTables<uint16_t>&, int, int, int, const uint16_t*,
                                              size_t, uint16_t*, size_t);

template void PL_SubtractBlackBalance<uint8_t>(int, const uint8_t[3], int, int, uint8_t*);
template void PL_SubtractBlackBalance<uint16_t>(int, const uint16_t[3], int, int, uint16_t*);
template void PL_ApplyWhiteBalanceRaw<uint8_t>(int, const uint8_t*, const uint8_t*, const uint8_t*, int, int, uint8_t*);
template void PL_ApplyWhiteBalanceRaw<uint16_t>(int, const uint16_t*, const uint16_t*, const uint16_t*, int, int,
                                                uint16_t*);

void ColorTemperatureToRgb(double t, double* r, double* g, double* b) {
  const double t2 = t * t;
  const double t3 = t2 * t;
  // x is a chromaticity coordinate, fitted as a cubic in 1 / t with separate coefficients per
  // range. At t = 6503 the middle branch gives x of about 0.3127 and y then comes to about 0.3291.
  double x;
  if (t <= 4000) {
    x = 2.7475e8 / t3 - 985980 / t2 + 1174.44 / t + 0.145986;
  } else if (t <= 7000) {
    x = -4.607e9 / t3 + 2967800 / t2 + 99.11 / t + 0.244063;
  } else {
    x = -2.0064e9 / t3 + 1901800 / t2 + 247.48 / t + 0.23704;
  }
  const double y = -3 * x * x + 2.87 * x - 0.275;
  // Scales the colour to luminance 1, which is why the middle term of each row below is a plain
  // constant.
  const double cx = x / y;
  const double cz = (1 - x - y) / y;
  const double rr = 3.24071 * cx - 1.53726 - 0.498571 * cz;
  const double gg = -0.969258 * cx + 1.87599 + 0.0415557 * cz;
  const double bb = 0.0556352 * cx - 0.203996 + 1.05707 * cz;
  // Only the maximum treats a negative red as 0; the red that is returned is divided as it is.
  const double m = std::max({std::max(rr, 0.0), gg, bb});
  *r = rr / m;
  *g = gg / m;
  *b = bb / m;
}

namespace {
int32_t TruncGain(long double v) {
  // Written as a negated comparison so that NaN also yields 0. The upper test catches infinity
  // from a division by zero, since converting an out-of-range value to int32_t is undefined.
  if (!(v > 0.0L)) return 0;
  if (v >= static_cast<long double>(std::numeric_limits<int32_t>::max())) {
    return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(v);
}
}  // namespace

void TempTintToWhiteBalanceGain(int32_t temperature, int32_t tint, int32_t gains[3]) {
  // The neutral pair returns exact unity without depending on how the model's result truncates.
  if (temperature == 6503 && tint == 1000) {
    gains[0] = gains[1] = gains[2] = 256;
    return;
  }
  const int32_t t = std::clamp(temperature, 2000, 15000);
  const int32_t n = std::clamp(tint, 200, 2500);
  double r = 0;
  double g = 0;
  double b = 0;
  ColorTemperatureToRgb(t, &r, &g, &b);
  // A gain is the inverse of the light's share, so the strongest channel gets 256 and weaker ones
  // more. Tint scales green alone: 2000 doubles the green gain that 1000 gives.
  gains[0] = TruncGain(256.0L / static_cast<long double>(r));
  gains[1] = TruncGain(256.0L / (static_cast<long double>(g) / (n / 1000.0L)));
  gains[2] = TruncGain(256.0L / static_cast<long double>(b));
}

bool WhiteBalanceGainToTempTint(int32_t gainR, int32_t gainG, int32_t gainB, int32_t* temperature, int32_t* tint) {
  // Equal gains are neutral at any level. This also takes three zeros, which would otherwise lead
  // to infinity divided by infinity.
  if (gainR == gainG && gainG == gainB) {
    *temperature = 6503;
    *tint = 1000;
    return true;
  }
  const double lr = 256.0 / gainR;
  const double lg = 256.0 / gainG;
  const double lb = 256.0 / gainB;
  const double m = std::min({lr, lg, lb});
  const double nR = lr / m;
  const double nG = lg / m;
  const double nB = lb / m;
  // Green is left out of the search because tint changes it; only the blue to red ratio identifies
  // the temperature.
  const double h = nB / nR;
  double lo = 2000;
  double hi = 15000;
  double t = 8500;
  double r = 1;
  double g = 1;
  double b = 1;
  do {
    ColorTemperatureToRgb(t, &r, &g, &b);
    // The model's blue to red ratio rises with temperature, so a ratio not above the target moves
    // the lower end up. The 13000 K interval falls to 10 K or less after 11 halvings; ratios
    // beyond the range end next to 2000 or 15000.
    if (b / r <= h) {
      lo = t;
    } else {
      hi = t;
    }
    t = (lo + hi) / 2;
  } while (hi - lo > 10);
  *temperature = static_cast<int32_t>(t);
  // Inverts the green formula of TempTintToWhiteBalanceGain. A zero red gain makes this infinite,
  // and the tint is then stored as 0.
  const double tn = 1000.0 * (g / r) / (nG / nR);
  *tint = std::isfinite(tn) ? static_cast<int32_t>(std::clamp(tn, -2e9, 2e9)) : 0;
  // Bisection never leaves 2000..15000, so the tint decides the result here.
  return *temperature >= 2000 && *temperature <= 15000 && *tint >= 200 && *tint <= 2500;
}

// Green is the reference: red and blue gains are the factors that bring their averages up or down
// to it. Note the parameter order, with blueCount last, after the sums.
template <typename T>
void PL_WhiteBalanceFromAverage(WhiteBalanceParams& pl, uint32_t redCount, uint32_t greenCount, double redSum,
                                double greenSum, double blueSum, uint32_t blueCount) {
  // A colour without samples has average 0, which gives unity gains.
  const double aR = redCount != 0 ? redSum / redCount : 0.0;
  const double aG = greenCount != 0 ? greenSum / greenCount : 0.0;
  const double aB = blueCount != 0 ? blueSum / blueCount : 0.0;
  constexpr double kTiny = 1.1920928955078125e-7;  // 2^-23
  int32_t gain[3] = {256, 256, 256};
  if (aR > kTiny && aB > kTiny) {
    const double g = 256.0 * aG * pl.initialGain[1];
    const double red = g / (aR * pl.initialGain[0]);
    const double blue = g / (aB * pl.initialGain[2]);
    const double limit = std::numeric_limits<int32_t>::max();
    // Red and blue are accepted together or not at all. A green average of 0 gives 0 for both and
    // so keeps unity.
    if (red >= 1.0 && red <= limit && blue >= 1.0 && blue <= limit) {
      gain[0] = static_cast<int32_t>(red);
      gain[2] = static_cast<int32_t>(blue);
    }
  }
  if (pl.tempTintMode) {
    // Gains that map into range are kept as measured. Otherwise the pair is clamped and the gains
    // are recomputed from it, so gains and stored pair agree.
    if (!WhiteBalanceGainToTempTint(gain[0], gain[1], gain[2], &pl.temperature, &pl.tint)) {
      pl.temperature = std::clamp(pl.temperature, 2000, 15000);
      pl.tint = std::clamp(pl.tint, 200, 2500);
      TempTintToWhiteBalanceGain(pl.temperature, pl.tint, gain);
    }
    // The gains must be in place before calcLut runs, because the callback receives only ctx.
    std::copy(gain, gain + 3, pl.gain);
    if (pl.calcLut != nullptr) pl.calcLut(pl.ctx);
    if (pl.storeValue != nullptr) {
      pl.storeValue(pl.ctx, "WhiteBalanceTemp", pl.temperature);
      pl.storeValue(pl.ctx, "WhiteBalanceTint", pl.tint);
    }
    return;
  }
  // Green is fixed at 256, so k is at least 256 and never a zero divisor. Gains 512, 256, 256
  // become 128, 64, 64, rounded to nearest.
  const uint64_t k = static_cast<uint64_t>(std::max({gain[0], 256, gain[2]}));
  auto scale = [k](uint64_t v) { return static_cast<int32_t>(std::min<uint64_t>(128, (v * 128 + k / 2) / k)); };
  pl.gain[0] = scale(static_cast<uint64_t>(gain[0]));
  pl.gain[1] = static_cast<int32_t>(std::min<uint64_t>(128, (32768 + k / 2) / k));
  pl.gain[2] = scale(static_cast<uint64_t>(gain[2]));
  if (pl.calcLut != nullptr) pl.calcLut(pl.ctx);
  if (pl.storeValue != nullptr) {
    // Stored values are relative to 128, so the largest gain is stored as 0 and the others at or
    // below it.
    pl.storeValue(pl.ctx, "WBGainR", pl.gain[0] - 128);
    pl.storeValue(pl.ctx, "WBGainG", pl.gain[1] - 128);
    pl.storeValue(pl.ctx, "WBGainB", pl.gain[2] - 128);
  }
}

template void PL_WhiteBalanceFromAverage<uint8_t>(WhiteBalanceParams&, uint32_t, uint32_t, double, double, double,
                                                  uint32_t);
template void PL_WhiteBalanceFromAverage<uint16_t>(WhiteBalanceParams&, uint32_t, uint32_t, double, double, double,
                                                   uint32_t);

}  // namespace brivo
