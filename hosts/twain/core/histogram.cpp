/*
 * Reduces camera histograms to 256 bins, hands them from one thread to another and does the
 * arithmetic behind the level markers. HistogramSlots keeps its hand-over state in one atomic
 * word: Put claims a slot, copies into it and then publishes it, while Take copies out and then
 * frees it. The level functions take a LevelRange by value and return the changed one, so they
 * share no state. HitMarker finds its markers through EditValues and PlotX, on the scale that
 * PlotValue reads backwards.
 */
#include "core/histogram.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace brivo::twain {

void BinHistogram(const int32_t* counts, uint32_t flag, HistogramArrays* out) {
  std::memset(out, 0, sizeof *out);
  // The low byte is the bit depth, held to 8..16 so the shift cannot go negative: 12 bits give
  // 4096 bins and a shift of 4, so counts 16 to 31 add up in bin 1.
  const uint32_t bits = std::clamp<uint32_t>(flag & 0xFF, 8, 16);
  const bool mono = (flag & 0x8000) != 0;
  const size_t bins = size_t{1} << bits;
  const uint32_t shift = bits - 8;
  auto bin = [&](const int32_t* plane, float* dst) {
    for (size_t i = 0; i < bins; ++i) dst[i >> shift] += static_cast<float>(plane[i]);
  };
  if (mono) {
    bin(counts, out->y);
    std::memcpy(out->r, out->y, sizeof out->y);
    std::memcpy(out->g, out->y, sizeof out->y);
    std::memcpy(out->b, out->y, sizeof out->y);
    return;
  }
  bin(counts, out->r);
  bin(counts + bins, out->g);
  bin(counts + 2 * bins, out->b);
  std::memcpy(out->y, out->g, sizeof out->g);
}

int HistogramSlots::Put(const HistogramArrays& h) {
  uint32_t st = state_.load(std::memory_order_acquire);
  int s = -1;
  // A failed exchange reloads st, so the slot is chosen afresh from the current bits. Filling slot
  // 0 from idle takes the state from 0 to 4, then to 1.
  do {
    // A slot neither waiting nor being written.
    s = !(st & 0x5u) ? 0 : !(st & 0xAu) ? 1 : -1;
    if (s < 0) return -1;
  } while (!state_.compare_exchange_weak(st, st | (4u << s), std::memory_order_acq_rel));
  slots_[s] = h;
  // Written: no longer being written, now waiting.
  state_.fetch_xor((4u << s) | (1u << s), std::memory_order_acq_rel);
  return s;
}

void HistogramSlots::Take(int slot, HistogramArrays* out) {
  *out = slots_[slot & 1];
  // Freed after the copy; clearing the bit earlier would let Put overwrite the slot while it is
  // being read.
  state_.fetch_and(~(1u << (slot & 1)), std::memory_order_acq_rel);
}

void EditValues(const LevelRange& r, int channel, unsigned* left, unsigned* right) {
  if (channel == 4) {
    *left = std::min({r.low[0], r.low[1], r.low[2]});
    *right = std::max({r.high[0], r.high[1], r.high[2]});
  } else {
    *left = r.low[channel];
    *right = r.high[channel];
  }
}

LevelRange ApplyTyped(LevelRange r, int channel, bool left, unsigned long value) {
  const auto v = static_cast<uint16_t>(std::min<unsigned long>(value, 255));
  if (channel == 4) {
    // The opposite outer value stays put and all three colours get the same range, ordered by min
    // and max.
    const uint16_t m = left ? std::max({r.high[0], r.high[1], r.high[2]}) : std::min({r.low[0], r.low[1], r.low[2]});
    for (int c = 0; c < 3; ++c) {
      r.low[c] = std::min(v, m);
      r.high[c] = std::max(v, m);
    }
    return r;
  }
  (left ? r.low : r.high)[channel] = v;
  if (r.high[channel] < r.low[channel]) std::swap(r.low[channel], r.high[channel]);
  return r;
}

LevelRange ApplyDrag(LevelRange r, int channel, bool lowMarker, unsigned v) {
  const auto value = static_cast<uint16_t>(std::min(v, 255u));
  uint16_t* moved = lowMarker ? r.low : r.high;
  if (channel == 4) {
    for (int c = 0; c < 3; ++c) moved[c] = value;
    return r;
  }
  moved[channel] = value;
  if (r.high[channel] < r.low[channel]) std::swap(r.low[channel], r.high[channel]);
  // Keeps the markers apart: 128/128 becomes 127/129, while at the ends 0/0 becomes 0/1 and
  // 255/255 becomes 254/255.
  if (r.low[channel] == r.high[channel]) {
    if (r.low[channel] > 0) --r.low[channel];
    if (r.high[channel] < 255) ++r.high[channel];
  }
  return r;
}

unsigned PlotValue(int32_t x, int32_t left, int32_t width) {
  if (width <= 0) return 0;
  const double v = (x - left) * 255.0 / width;
  return static_cast<unsigned>(std::clamp(static_cast<int>(v), 0, 255));
}

int32_t PlotX(unsigned value, int32_t left, int32_t width) {
  return left + static_cast<int32_t>(int64_t{value} * width / 255);
}

int HitMarker(const LevelRange& r, int channel, int32_t x, int32_t y, int32_t left, int32_t top, int32_t right,
              int32_t bottom, int32_t w) {
  if (y < top || y >= bottom) return -1;
  unsigned lo = 0, hi = 0;
  EditValues(r, channel == 4 ? 4 : channel, &lo, &hi);
  const int32_t width = right - left;
  const int32_t xl = PlotX(lo, left, width), xh = PlotX(hi, left, width);
  if (x >= xl - w && x < xl + w) return 0;
  if (x >= xh - w && x < xh + w) return 1;
  return -1;
}

std::vector<std::array<int32_t, 2>> CurvePoints(const float values[256], int32_t left, int32_t top, int32_t right,
                                                int32_t bottom) {
  const float m = *std::max_element(values, values + 256);
  std::vector<std::array<int32_t, 2>> points;
  // Also avoids dividing by a zero peak below.
  if (!(m > 0)) return points;
  const double width = right - left, height = bottom - top;
  for (int i = 0; i < 256; ++i)
    points.push_back({left + static_cast<int32_t>(i * (width / 255)),
                      bottom - static_cast<int32_t>(static_cast<double>(values[i] / m) * height) - 1});
  return points;
}

}  // namespace brivo::twain
