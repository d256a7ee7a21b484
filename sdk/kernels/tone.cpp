/*
 * Builds tone tables and runs images through them. CalcToneCurve composes contrast, brightness,
 * gamma and an optional curve into one table, so the per-pixel cost is a single lookup whatever
 * the settings. GetCurveTable picks the curve, which may be the built-in one, deepened from 8 bits
 * on first use. The apply functions are thin wrappers that fix sample type, channel order and
 * index limit for three shared templates, which rewrite the image in place row by row.
 */
#include "kernels/tone.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "kernels/klog.h"
#include "kernels/layout.h"

namespace brivo {

namespace {

// Steep at the dark end, flat towards white.
constexpr uint8_t kCurve8[256] = {
    0,   0,   1,   1,   3,   4,   6,   8,   10,  12,  14,  16,  19,  21,  23,  25,  27,  29,  31,  33,  35,  38,
    40,  42,  44,  46,  48,  50,  52,  54,  56,  58,  60,  62,  64,  66,  68,  69,  71,  73,  75,  77,  79,  80,
    82,  84,  86,  87,  89,  91,  92,  94,  96,  97,  99,  101, 102, 104, 106, 107, 109, 110, 112, 113, 115, 117,
    118, 120, 121, 122, 124, 125, 127, 128, 130, 131, 132, 134, 135, 137, 138, 139, 141, 142, 143, 145, 146, 147,
    149, 150, 151, 153, 154, 155, 156, 158, 159, 160, 161, 163, 164, 165, 166, 168, 169, 170, 171, 172, 174, 175,
    176, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191, 192, 193, 194, 195, 196, 197,
    198, 199, 199, 200, 201, 202, 203, 204, 205, 206, 206, 207, 208, 209, 210, 210, 211, 212, 213, 213, 214, 215,
    216, 216, 217, 218, 219, 219, 220, 221, 221, 222, 223, 223, 224, 225, 225, 226, 226, 227, 228, 228, 229, 229,
    230, 231, 231, 232, 232, 233, 234, 234, 235, 235, 236, 236, 237, 238, 238, 239, 239, 239, 240, 240, 241, 241,
    241, 242, 242, 243, 243, 243, 244, 244, 244, 245, 245, 245, 246, 246, 246, 247, 247, 247, 248, 248, 248, 249,
    249, 249, 250, 250, 250, 250, 250, 251, 251, 251, 251, 251, 252, 252, 252, 252, 252, 253, 253, 253, 253, 253,
    253, 253, 253, 253, 254, 254, 254, 255, 255, 255, 255, 255, 255, 255};

// Writes eight entries per log line, each line starting with the table name; a 256-entry table
// takes 32 lines. If n is not a multiple of 8, the last line is shorter.
template <typename T>
void LogTable(const char* name, const T* t, size_t n) {
  // The format must match the width of T: %hhu for bytes, %hu for 16-bit samples.
  constexpr const char* kFmt = sizeof(T) == 1 ? "[%u] = %hhu" : "[%u] = %hu";
  std::string line;
  char item[32];
  for (size_t i = 0; i < n; i += 8) {
    line = name;
    line += ": ";
    for (size_t j = i; j < std::min(n, i + 8); ++j) {
      if (j != i) line += ", ";
      std::snprintf(item, sizeof item, kFmt, static_cast<unsigned>(j), t[j]);
      line += item;
    }
    klog::Write(line.c_str());
  }
}

// Each stage is a full table of n entries whose values stay within 0..tmax, which is what lets the
// next stage index with them unchecked. Fractions are truncated at each stage, so the order of the
// stages affects the result.
template <typename T>
void CalcToneCurve(T* dst, int bd, int con, int bri, int gmm, const T* curve) {
  const int maxBits = sizeof(T) == 1 ? 8 : 16;
  // dst and curve need 2^bd entries for the clamped depth, so a bd below 1 still writes two
  // entries.
  bd = std::clamp(bd, 1, maxBits);
  const unsigned tmax = (1u << bd) - 1;
  const size_t n = static_cast<size_t>(tmax) + 1;
  if (klog::TraceOn()) {
    char line[160];
    std::snprintf(line, sizeof line, "%s: bitdepth = %hhu, con = %d, bri = %d, gmm = %d, curve = %d, tmax = %u",
                  "CalcToneCurveLut", static_cast<unsigned char>(bd), con, bri, gmm, curve != nullptr ? 1 : 0, tmax);
    klog::Write(line);
  }
  // Built on settings changes only, never per frame.
  std::vector<T> c(n), b(n), g(n);
  const double top = static_cast<double>(tmax);
  for (size_t i = 0; i < n; ++i) {
    const double v = static_cast<double>(i);
    // Zero contrast needs its own case because the formula is not neutral there: at 12 bits, 1000
    // would become 1000 + 1000 / 255, stored as 1003.
    if (con == 0) {
      c[i] = static_cast<T>(i);
    } else {
      // The shift is proportional to half the range. At 8 bits with con = 50, entry 255 gives 255
      // + (255 - 6400) / 255 = 230.9, stored as 230, and entry 0 falls below zero and is clamped.
      const double x = v + (v - con * (top + 1.0) / 2.0) / 255.0;
      c[i] = static_cast<T>(std::clamp(x, 0.0, top));
    }
  }
  const int b2 = 2 * bri;
  for (size_t i = 0; i < n; ++i) {
    if (b2 == 0) {
      b[i] = static_cast<T>(i);
    } else if (b2 < 0) {
      // Negative brightness scales down in integers, and the division truncates toward zero: bri =
      // -16 and i = 100 give 100 + (-3200 / 255) = 100 - 12 = 88.
      const long long x = static_cast<long long>(i) + (b2 * static_cast<long long>(i)) / 255;
      b[i] = static_cast<T>(std::clamp<long long>(x, 0, tmax));
    } else {
      // Positive brightness divides instead: bri = 16 and i = 100 give 25500 / 223 = 114.3, stored
      // as 114. The divisor is positive only for bri up to 127; b2 is even, so it can't be exactly
      // zero.
      const long double x = static_cast<long double>(i) * 255.0L / (255 - b2);
      b[i] = static_cast<T>(std::clamp<long double>(x, 0.0L, static_cast<long double>(top)));
    }
  }
  for (size_t j = 0; j < n; ++j) {
    // Skipping pow keeps the neutral table exact; dividing by top and multiplying back could round
    // just below j and truncate to j - 1.
    if (gmm == 100) {
      g[j] = static_cast<T>(j);
    } else {
      // Exponents below 1 brighten: at 8 bits with gmm = 50, entry 64 becomes 127. With gmm = 200,
      // entry 128 becomes 64.
      const double x = std::pow(static_cast<double>(j) / top, gmm / 100.0) * top;
      g[j] = static_cast<T>(std::min(x, top));
    }
  }
  const bool tables = klog::TablesOn();
  if (tables) {
    LogTable("LutContrast", c.data(), n);
    LogTable("LutBright", b.data(), n);
    LogTable("LutGamma", g.data(), n);
    if (curve != nullptr) LogTable("CurveLut", curve, n);
  }
  for (size_t j = 0; j < n; ++j) {
    // The min keeps a curve holding values above the depth from producing output past tmax. The
    // curve is still being read while dst fills, so the two must not overlap.
    const T v = g[b[c[j]]];
    dst[j] = curve != nullptr ? std::min<T>(curve[v], static_cast<T>(tmax)) : v;
  }
  if (tables) LogTable("FinalLut", dst, n);
}

// Fritsch-Carlson interpolant of the 8-bit table, scaled to depth n bits.
void BuildDeepCurve(std::vector<uint16_t>& out, int bits) {
  // Slopes at the table points. The harmonic mean of the two neighbouring steps is used when both
  // go the same way; next to a flat step, and at both ends, the slope stays 0, so the interpolant
  // can't overshoot. Entry 4 has steps 2 and 1, giving 2 / (0.5 + 1) = 1.33.
  double m[256] = {};
  for (int i = 1; i <= 254; ++i) {
    const double d = kCurve8[i] - kCurve8[i - 1];
    const double e = kCurve8[i + 1] - kCurve8[i];
    if ((d > 0 && e > 0) || (d < 0 && e < 0)) m[i] = 2.0 / (1.0 / d + 1.0 / e);
  }
  const unsigned top = (1u << bits) - 1;
  out.resize(static_cast<size_t>(top) + 1);
  for (unsigned x = 0; x <= top; ++x) {
    const double u = x * 255.0 / top;
    // At x = top, u is 255; holding i at 254 makes t = 1 on the last segment and keeps i + 1
    // inside the table.
    const int i = std::min(static_cast<int>(u), 254);
    const double t = u - i;
    const double t2 = t * t;
    const double t3 = t2 * t;
    // Cubic Hermite form: end values weighted with end slopes. For 12 bits and x = 1028, u is
    // 64.015, so p lies just above entry 64 (115) at 115.03; scaled by 4095 / 255 and rounded,
    // that is 1847.
    const double p = (2 * t3 - 3 * t2 + 1) * kCurve8[i] + (t3 - 2 * t2 + t) * m[i] +
                     (-2 * t3 + 3 * t2) * kCurve8[i + 1] + (t3 - t2) * m[i + 1];
    const double v = std::floor(p * top / 255.0 + 0.5);
    out[x] = static_cast<uint16_t>(std::clamp(v, 0.0, static_cast<double>(top)));
  }
}

// max must be the last index of lut, since it is the only bound on the read.
template <typename T>
inline T Lookup(const T* lut, unsigned v, unsigned max) {
  return lut[std::min(v, max)];
}

// Touches samples 0..2 of each pixel, so spp must be at least 3; a fourth sample and the row
// padding keep their values.
template <typename T>
void LutRgb(const T* lut, int width, int height, T* image, int spp, unsigned max) {
  const size_t pitch = RowPitchOf<T>(width, spp);
  const size_t n = static_cast<size_t>(spp);
  for (int y = 0; y < height; ++y) {
    T* p = ImageRow(image, pitch, y);
    for (int x = 0; x < width; ++x, p += n) {
      p[0] = Lookup(lut, p[0], max);
      p[1] = Lookup(lut, p[1], max);
      p[2] = Lookup(lut, p[2], max);
    }
  }
}

// Bgr only swaps which table serves samples 0 and 2; green stays in the middle. In mono mode just
// the grey table is read, otherwise just the three colour tables.
template <typename T, bool Bgr>
void ChannelLuts(bool mono, const T* grey, const T* red, const T* green, const T* blue, int width, int height, T* image,
                 int spp, unsigned max) {
  const size_t pitch = RowPitchOf<T>(width, spp);
  const size_t n = static_cast<size_t>(spp);
  const T* lut0 = Bgr ? blue : red;
  const T* lut2 = Bgr ? red : blue;
  for (int y = 0; y < height; ++y) {
    T* p = ImageRow(image, pitch, y);
    if (mono) {
      // The lookup finishes before any of the three stores, so overwriting p[0] does not disturb
      // its own input.
      for (int x = 0; x < width; ++x, p += n) p[0] = p[1] = p[2] = Lookup(grey, p[0], max);
    } else {
      for (int x = 0; x < width; ++x, p += n) {
        p[0] = Lookup(lut0, p[0], max);
        p[1] = Lookup(green, p[1], max);
        p[2] = Lookup(lut2, p[2], max);
      }
    }
  }
}

template <typename T>
void LutMono(const T* lut, int width, int height, T* image, int spp, unsigned max) {
  const size_t pitch = RowPitchOf<T>(width, spp);
  for (int y = 0; y < height; ++y) {
    T* p = ImageRow(image, pitch, y);
    // With one sample per pixel the row is indexed directly; any other spp writes three samples
    // per pixel and so must be at least 3.
    if (spp == 1) {
      for (int x = 0; x < width; ++x) p[x] = Lookup(lut, p[x], max);
    } else {
      const size_t n = static_cast<size_t>(spp);
      for (int x = 0; x < width; ++x, p += n) p[0] = p[1] = p[2] = Lookup(lut, p[0], max);
    }
  }
}

unsigned MaxOf16(int bd) { return static_cast<unsigned>(MaxSampleValue<uint16_t>(bd)); }

}  // namespace

void CalcToneCurveLut(uint8_t* dst, int bd, int con, int bri, int gmm, const uint8_t* curve) {
  CalcToneCurve(dst, bd, con, bri, gmm, curve);
}
void CalcToneCurveLut(uint16_t* dst, int bd, int con, int bri, int gmm, const uint16_t* curve) {
  CalcToneCurve(dst, bd, con, bri, gmm, curve);
}

const uint8_t* BuiltinCurve8() { return kCurve8; }

// The first call builds all four depths, and concurrent callers wait in call_once until they are
// complete. The vectors are not resized afterwards, so the returned pointers stay valid and can be
// shared between threads.
const uint16_t* BuiltinCurve16(int bd) {
  static std::once_flag once;
  static std::vector<uint16_t> tables[4];
  std::call_once(once, [] {
    BuildDeepCurve(tables[0], 10);
    BuildDeepCurve(tables[1], 12);
    BuildDeepCurve(tables[2], 14);
    BuildDeepCurve(tables[3], 16);
  });
  switch (bd) {
    case 10:
      return tables[0].data();
    case 12:
      return tables[1].data();
    case 14:
      return tables[2].data();
    default:
      return tables[3].data();
  }
}

// A mode flag is required before any table is considered. Then an application table wins, then the
// built-in curve, then the computed one, also when both flags are set. The computed pointer is
// passed on as it is, so the result can be null even with its flag set. The caller does not own
// the table.
const void* GetCurveTable(const CurveSettings& pl, int bd) {
  const bool builtin = (pl.processFlags & kCurveBuiltinFlag) != 0;
  const bool computed = (pl.processFlags & kCurveComputedFlag) != 0;
  if (!builtin && !computed) return nullptr;
  if (bd == 8) {
    if (pl.appCurve8 != nullptr) return pl.appCurve8;
    return builtin ? static_cast<const void*>(BuiltinCurve8()) : pl.computedCurve8;
  }
  if (pl.appCurve16 != nullptr) return pl.appCurve16;
  if (computed && !builtin) return pl.computedCurve16;
  return BuiltinCurve16(bd);
}

// A byte can't exceed 255, so the limit never changes an index here, and lut must have all 256
// entries.
void ApplyLutRgbByte(const uint8_t* lut, int width, int height, uint8_t* image, int spp) {
  LutRgb(lut, width, height, image, spp, 255);
}
// bd must be the depth lut was built for, because it sets the highest index read.
void ApplyLutRgbUshort(const uint16_t* lut, int width, int height, uint16_t* image, int spp, int bd) {
  LutRgb(lut, width, height, image, spp, MaxOf16(bd));
}

void ApplyChannelLutsRgbByte(bool mono, const uint8_t* grey, const uint8_t* red, const uint8_t* green,
                             const uint8_t* blue, int width, int height, uint8_t* image, int spp) {
  ChannelLuts<uint8_t, false>(mono, grey, red, green, blue, width, height, image, spp, 255);
}
void ApplyChannelLutsBgrByte(bool mono, const uint8_t* grey, const uint8_t* red, const uint8_t* green,
                             const uint8_t* blue, int width, int height, uint8_t* image, int spp) {
  ChannelLuts<uint8_t, true>(mono, grey, red, green, blue, width, height, image, spp, 255);
}
void ApplyChannelLutsRgbUshort(bool mono, const uint16_t* grey, const uint16_t* red, const uint16_t* green,
                               const uint16_t* blue, int width, int height, uint16_t* image, int spp, int bd) {
  ChannelLuts<uint16_t, false>(mono, grey, red, green, blue, width, height, image, spp, MaxOf16(bd));
}
void ApplyChannelLutsBgrUshort(bool mono, const uint16_t* grey, const uint16_t* red, const uint16_t* green,
                               const uint16_t* blue, int width, int height, uint16_t* image, int spp, int bd) {
  ChannelLuts<uint16_t, true>(mono, grey, red, green, blue, width, height, image, spp, MaxOf16(bd));
}

void ApplyLutMonoByte(const uint8_t* lut, int width, int height, uint8_t* image, int spp) {
  LutMono(lut, width, height, image, spp, 255);
}
void ApplyLutMonoUshort(const uint16_t* lut, int width, int height, uint16_t* image, int spp, int bd) {
  LutMono(lut, width, height, image, spp, MaxOf16(bd));
}

}  // namespace brivo
