#include "pipeline/tables.h"

#include <algorithm>
#include <mutex>

#include "core/log.h"
#include "kernels/balance.h"

namespace brivo {

namespace {

int32_t ToPixel(int32_t fraction, int32_t size) {
  if (size <= 0) return 0;
  // A negative fraction is the near edge.
  const uint64_t f = fraction < 0 ? 0 : static_cast<uint64_t>(fraction);
  uint64_t v = (static_cast<uint64_t>(size) * f + 5000000u) / 10000000u;
  if (v > 0xFFFFFFFFu) v = 0;
  const int64_t last = static_cast<int64_t>(size) - 1;
  return static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(v), last));
}

int32_t ToFraction(int32_t pixel, int32_t size) {
  if (size <= 0) return 0;
  const uint64_t p = pixel < 0 ? 0 : static_cast<uint64_t>(pixel);
  uint64_t v = (p * 10000000u + static_cast<uint64_t>(size) / 2) / static_cast<uint64_t>(size);
  if (v > 0xFFFFFFFFu) v = 0;
  return static_cast<int32_t>(std::min<uint64_t>(v, 0x7FFFFFFF));
}

}  // namespace

void FractionToRect(const PipeLineBase* pl, PLRect* out, const PLRect& fraction) {
  PLRect r;
  r.left = ToPixel(fraction.left, pl->procWidth);
  r.right = ToPixel(fraction.right, pl->procWidth);
  r.top = ToPixel(fraction.top, pl->procHeight);
  r.bottom = ToPixel(fraction.bottom, pl->procHeight);
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  *out = r;
}

void RectToFraction(PLRect* out, const PipeLineBase* pl, const PLRect& pixels) {
  out->left = ToFraction(pixels.left, pl->procWidth);
  out->right = ToFraction(pixels.right, pl->procWidth);
  out->top = ToFraction(pixels.top, pl->procHeight);
  out->bottom = ToFraction(pixels.bottom, pl->procHeight);
}

void PL_UpdateColor(PipeLineBase* pl, bool gainsFromSettings) {
  if (!pl) return;
  bool vignet;
  {
    std::lock_guard<std::mutex> lock(pl->settingsMutex);
    const PipeLineSettings& s = pl->settings;
    FractionToRect(pl, &pl->aeRect, s.aeRect);
    FractionToRect(pl, &pl->awbRect, s.awbRect);
    FractionToRect(pl, &pl->abbRect, s.abbRect);
    if (pl->tempTintMode) {
      TempTintToWhiteBalanceGain(static_cast<int32_t>(s.wbFirst), static_cast<int32_t>(s.wbSecond), pl->gain);
    } else {
      // RGB-gain mode: 128 is neutral and the gains stay in 1..255.
      if (gainsFromSettings) {
        pl->gain[0] = static_cast<int32_t>(s.wbFirst & 0xFFFF);
        pl->gain[1] = static_cast<int32_t>(s.wbFirst >> 16);
        pl->gain[2] = static_cast<int32_t>(std::min<uint32_t>(s.wbSecond, 0xFFFF));
      }
      for (int32_t& g : pl->gain) g = std::clamp(g, 1, 255);
    }
    vignet = s.vignetEnable != 0;
  }
  pl->CalcLevelRangeLut();
  pl->CalcWhiteBalanceLut();
  pl->CalcHsbMatrix();
  pl->UpdateToneCurveLut();
  if (vignet) pl->CalcVignetTable();
}

// The table builders of the colour and tone chain. Until it lands the tables
// stay as PL_Init made them (identity), which is the neutral setting.
template <typename T>
void PL_CalcLevelRangeLut(PipeLine<T>&) {}
template <typename T>
void PL_CalcWhiteBalanceLut(PipeLine<T>&) {}
template <typename T>
void PL_CalcHsbMatrix(PipeLine<T>&) {}
template <typename T>
void PL_UpdateToneCurveLut(PipeLine<T>&) {}
template <typename T>
void PL_CalcVignetTable(PipeLine<T>&) {}
template <typename T>
void PL_BuildComputedCurves(PipeLine<T>& pl) {
  pl.curve8.resize(256);
  for (size_t i = 0; i < 256; ++i) pl.curve8[i] = static_cast<uint8_t>(i);
  if (pl.rawBits > 8) {
    const size_t n = size_t{1} << pl.rawBits;
    pl.curveWide.resize(n);
    for (size_t i = 0; i < n; ++i) pl.curveWide[i] = static_cast<uint16_t>(i);
  }
}
template <typename T>
void PL_ProcessBand(PipeLine<T>&, uint32_t) {}

#define BRIVO_PIPELINE_TABLES(T)                              \
  template void PL_CalcLevelRangeLut<T>(PipeLine<T>&);        \
  template void PL_CalcWhiteBalanceLut<T>(PipeLine<T>&);      \
  template void PL_CalcHsbMatrix<T>(PipeLine<T>&);            \
  template void PL_UpdateToneCurveLut<T>(PipeLine<T>&);       \
  template void PL_CalcVignetTable<T>(PipeLine<T>&);          \
  template void PL_BuildComputedCurves<T>(PipeLine<T>&);      \
  template void PL_ProcessBand<T>(PipeLine<T>&, uint32_t);
BRIVO_PIPELINE_TABLES(uint8_t)
BRIVO_PIPELINE_TABLES(uint16_t)
#undef BRIVO_PIPELINE_TABLES

void PL_MatrixFromFixed(const PipeLineBase* pl, double out[9]) {
  std::lock_guard<std::mutex> lock(pl->settingsMutex);
  for (int i = 0; i < 9; ++i) out[i] = pl->combinedMatrix[i] / 16384.0;
}

void PL_SetLevelRange(PipeLineBase* pl, const uint8_t low[4], const uint8_t high[4]) {
  if (!pl) return;
  {
    std::lock_guard<std::mutex> lock(pl->settingsMutex);
    for (int c = 0; c < 4; ++c) {
      const bool ordered = low[c] < high[c];
      pl->settings.levelLow[c] = ordered ? low[c] : 0;
      pl->settings.levelHigh[c] = ordered ? high[c] : 255;
    }
  }
  if (!pl->hasHwLevelRange) pl->CalcLevelRangeLut();
}

// ---------------------------------------------------------------------------
// Exposure.

int PL_SetExpoTime(PipeLineBase* pl, uint32_t time) {
  if (!pl) return 0;
  BRIVO_TRACE("%s: %u", "PL_SetExpoTime", time);
  time = std::clamp(time, pl->timeMin, std::max(pl->timeMin, pl->timeMax));
  std::lock_guard<std::mutex> lock(pl->settingsMutex);
  pl->settings.exposureTime = time;
  pl->expoTime = time;
  pl->lastAppliedTime = time;
  pl->aeFrameCounter = 0;
  pl->aeStatus = 0;
  return 1;
}

// The caller holds the settings mutex (auto exposure runs under it).
uint32_t PL_FlickerRoundExpoTime(const PipeLineBase* pl, uint32_t time) {
  if (!pl) return time;
  const int32_t hz = pl->settings.lightFrequency;
  if (hz >= 2 || hz < 0) return time;
  if (hz == 1) {
    uint32_t n = time / 10000u + (time % 10000u >= 5000u ? 1u : 0u);
    if (n == 0) return 10000u;
    const uint32_t r = n * 10000u;
    return r > pl->timeMax ? (n - 1) * 10000u : r;
  }
  const uint32_t t3 = 3u * time;
  uint32_t n = t3 / 25000u + (t3 % 25000u >= 12500u ? 1u : 0u);
  if (n == 0) return 8333u;
  const uint32_t m = n * 25000u;
  return m / 3u > pl->timeMax ? (m - 25000u) / 3u : m / 3u;
}

void PL_SetAeMaxTimeGain(PipeLineBase* pl, uint32_t maxTime, uint16_t maxGain) {
  if (!pl) return;
  std::lock_guard<std::mutex> lock(pl->settingsMutex);
  if (maxTime != 0) {
    const uint32_t m = std::min(maxTime, pl->timeMax);
    if (pl->timeMin < m) pl->aeTimeMax = m;
  }
  if (maxGain != 0) {
    const uint16_t g = std::min(maxGain, pl->gainMax);
    if (pl->gainMin < g) pl->aeGainMax = g;
  }
}

}  // namespace brivo
