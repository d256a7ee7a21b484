// The histogram page's logic: the hand-over of histograms from the camera's
// thread to the page's through two slots, the level-range rules of typed
// values and dragged markers, and the plot's geometry.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace brivo::twain {

// Four arrays of 256 values: luminance, red, green, blue.
struct HistogramArrays {
  float y[256], r[256], g[256], b[256];
};

// A histogram of the camera library's callback (counts of 2^bits bins per
// plane: one plane for a monochrome image, else red, green, blue) in 256 bins
// each; a grey image's luminance is its green plane.
void BinHistogram(const int32_t* counts, uint32_t flag, HistogramArrays* out);

// Written by the camera's threads, read by the page's: a histogram goes into
// slot 0, or slot 1 while slot 0 still waits to be taken; with both waiting it
// is dropped (the page shows the one it takes next). A slot is written only
// while nobody reads it: bit s is set while slot s waits, bit s + 2 while it
// is being written.
class HistogramSlots {
 public:
  // Camera thread: stores the histogram; answers the slot to announce, or -1.
  int Put(const HistogramArrays& h);
  // Page thread: copies the slot out and frees it.
  void Take(int slot, HistogramArrays* out);
  uint32_t State() const { return state_.load(); }

 private:
  std::atomic<uint32_t> state_{0};
  HistogramArrays slots_[2]{};
};

// Channels: 0 blue, 1 green, 2 red, 3 grey, 4 the three colour channels.
struct LevelRange {
  uint16_t low[4] = {0, 0, 0, 0};
  uint16_t high[4] = {255, 255, 255, 255};
  bool operator==(const LevelRange&) const = default;
};
// The two edits' values of a channel (all three colours: the smallest low
// and the largest high).
void EditValues(const LevelRange& r, int channel, unsigned* left, unsigned* right);
// A typed left or right value (clamped to 0..255).
LevelRange ApplyTyped(LevelRange r, int channel, bool left, unsigned long value);
// A dragged marker released at value v (0..255).
LevelRange ApplyDrag(LevelRange r, int channel, bool lowMarker, unsigned v);
// A value at plot x, and the x of a value, over a plot of that left and width.
unsigned PlotValue(int32_t x, int32_t left, int32_t width);
int32_t PlotX(unsigned value, int32_t left, int32_t width);
// The marker of the range at (x, y): 0 low, 1 high, -1 none (the low one tested first).
int HitMarker(const LevelRange& r, int channel, int32_t x, int32_t y, int32_t left, int32_t top, int32_t right,
              int32_t bottom, int32_t halfWidth);
// A curve's points over the plot (none when the values are all zero).
std::vector<std::array<int32_t, 2>> CurvePoints(const float values[256], int32_t left, int32_t top, int32_t right,
                                                int32_t bottom);

}  // namespace brivo::twain
